#include "shell/application_startup.h"
#include "shell/optimized_style_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// Two colours a user can tell apart at a glance.
bool contrasts(QColor a, QColor b)
{
    const int difference = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                           std::abs(a.blue() - b.blue());
    return difference >= 90;
}

// A checked and an unchecked button in each kind of container the pages put them in.
struct Pair {
    QString place;
    QAbstractButton* checked = nullptr;
    QAbstractButton* unchecked = nullptr;
};

class IndicatorTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        configure_application(*qApp);
        manager_ = std::make_unique<OptimizedStyleManager>(qApp);
        manager_->apply_theme(QString::fromLatin1(GetParam()), {}, true);

        auto* layout = new QVBoxLayout(&window_);
        add_pair(u"window"_s, layout, false);
        add_pair(u"window radio"_s, layout, true);
        auto* group = new QGroupBox(u"Updates"_s);
        add_pair(u"group box"_s, new QVBoxLayout(group), false);
        layout->addWidget(group);
        auto* frame = new QFrame;
        add_pair(u"frame"_s, new QVBoxLayout(frame), false);
        layout->addWidget(frame);
        auto* area = new QScrollArea;
        auto* inner = new QWidget;
        add_pair(u"scroll area"_s, new QVBoxLayout(inner), false);
        area->setWidget(inner);
        area->setWidgetResizable(true);
        area->setMinimumHeight(90);
        layout->addWidget(area);
        auto* card = new QFrame;
        add_pair(u"habit card"_s, new QVBoxLayout(card), false, u"habitCheckBox"_s);
        layout->addWidget(card);
        window_.resize(320, 560);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        QApplication::processEvents();
        image_ = window_.grab().toImage();
    }

    void TearDown() override
    {
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }

    void add_pair(const QString& place, QVBoxLayout* layout, bool radio, const QString& name = {})
    {
        Pair pair{place};
        if (radio) {
            // Radio buttons of one parent exclude each other unless told otherwise.
            auto* on = new QRadioButton(u"On"_s);
            auto* off = new QRadioButton(u"Off"_s);
            on->setAutoExclusive(false);
            off->setAutoExclusive(false);
            pair.checked = on;
            pair.unchecked = off;
        } else {
            pair.checked = new QCheckBox(u"Remember session on app restart"_s);
            pair.unchecked = new QCheckBox(u"Check for updates on startup"_s);
        }
        pair.checked->setObjectName(name);
        pair.unchecked->setObjectName(name);
        pair.checked->setChecked(true);
        layout->addWidget(pair.checked);
        layout->addWidget(pair.unchecked);
        pairs_.push_back(pair);
    }

    // The indicator's square in window coordinates, as the style lays it out.
    QRect indicator(QAbstractButton* button) const
    {
        QStyleOptionButton option;
        option.initFrom(button);
        const auto element = qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonIndicator
                                                                  : QStyle::SE_CheckBoxIndicator;
        const QRect rect = button->style()->subElementRect(element, &option, button);
        return rect.translated(button->mapTo(&window_, QPoint(0, 0)));
    }

    // What lies behind the button: a pixel between the indicator and the text's edge.
    QColor background(QAbstractButton* button) const
    {
        const QPoint at = button->mapTo(&window_, QPoint(button->width() - 3, 2));
        return image_.pixelColor(at);
    }

    // Share of the indicator's pixels that stand out against a colour.
    double share_contrasting(const QRect& rect, QColor against) const
    {
        int hits = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                hits += contrasts(image_.pixelColor(x, y), against) ? 1 : 0;
        return static_cast<double>(hits) / (rect.width() * rect.height());
    }

    std::unique_ptr<OptimizedStyleManager> manager_;
    QWidget window_;
    std::vector<Pair> pairs_;
    QImage image_;
};

// An unchecked box must still show at least its outline against what is behind it
// (a one-pixel ring is about a fifth of a 16-pixel box).
TEST_P(IndicatorTest, UncheckedIndicatorStandsOutFromBackground)
{
    for (const Pair& pair : pairs_) {
        const QRect rect = indicator(pair.unchecked);
        ASSERT_FALSE(rect.isEmpty()) << pair.place.toStdString();
        EXPECT_GT(share_contrasting(rect, background(pair.unchecked)), 0.04)
            << GetParam() << ": unchecked indicator invisible in " << pair.place.toStdString();
    }
}

// Ticking a box changes much of its indicator, not a pixel or two.
TEST_P(IndicatorTest, CheckedAndUncheckedIndicatorsDiffer)
{
    for (const Pair& pair : pairs_) {
        const QRect on = indicator(pair.checked);
        const QRect off = indicator(pair.unchecked);
        ASSERT_EQ(on.size(), off.size()) << pair.place.toStdString();
        int changed = 0;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x)
                changed += contrasts(image_.pixelColor(on.topLeft() + QPoint(x, y)),
                                     image_.pixelColor(off.topLeft() + QPoint(x, y)))
                               ? 1
                               : 0;
        EXPECT_GT(static_cast<double>(changed) / (on.width() * on.height()), 0.15)
            << GetParam() << ": checked and unchecked look alike in " << pair.place.toStdString();
    }
}

// A checked box carries a mark that stands out from its own fill.
TEST_P(IndicatorTest, CheckedBoxShowsAMark)
{
    for (const Pair& pair : pairs_) {
        if (qobject_cast<QRadioButton*>(pair.checked))
            continue;
        const QRect rect = indicator(pair.checked);
        const QColor fill = image_.pixelColor(rect.left() + 2, rect.bottom() - 2);
        const QRect middle = rect.adjusted(rect.width() / 4, rect.height() / 4, -rect.width() / 4, -rect.height() / 4);
        EXPECT_GT(share_contrasting(middle, fill), 0.1)
            << GetParam() << ": no check mark in " << pair.place.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, IndicatorTest, ::testing::Values("dark", "light", "colorwave"));

// A combo box shows the arrow that says it opens: a mark on its drop-down
// that stands out from the drop-down's own face.
class ComboArrowTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ComboArrowTest, DropDownShowsItsArrow)
{
    configure_application(*qApp);
    OptimizedStyleManager manager(qApp);
    manager.apply_theme(QString::fromLatin1(GetParam()), {}, true);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->addItems({u"Food"_s, u"Bills"_s});
    layout->addWidget(combo);
    window.resize(240, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    const QRect arrow = combo->style()
                            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo)
                            .translated(combo->mapTo(&window, QPoint(0, 0)));
    ASSERT_FALSE(arrow.isEmpty());
    const QColor face = image.pixelColor(arrow.left() + 2, arrow.top() + 2);
    int marked = 0;
    for (int y = arrow.top(); y <= arrow.bottom(); ++y)
        for (int x = arrow.left(); x <= arrow.right(); ++x)
            marked += contrasts(image.pixelColor(x, y), face) ? 1 : 0;
    EXPECT_GE(marked, 12) << GetParam() << ": no arrow on the combo box's drop-down";
    qApp->setStyleSheet({});
    qApp->setPalette(QPalette());
}

INSTANTIATE_TEST_SUITE_P(Themes, ComboArrowTest, ::testing::Values("dark", "light", "colorwave"));

} // namespace
} // namespace kestrova
