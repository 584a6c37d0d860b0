// Readability in every theme: the main window is built with every page, each
// page and each of its tabs is shown in turn, and each visible text (labels,
// buttons, check boxes) is measured against what is actually painted behind
// it. Body text needs a contrast of 4.5 : 1, large text 3 : 1. A failure names
// every widget that misses, with its page, tab, object name and text.
#include "core/store/data_manager.h"
#include "shell/application_startup.h"
#include "shell/main_window.h"
#include "shell/sidebar.h"
#include "shell/settings/sync_control_widget.h"
#include "core/cloud/firebase_sync_engine.h"
#include "support/page_walk.h"
#include "modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QTableView>
#include <QCheckBox>
#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using kestrova::test::ModalAnswerer;

namespace kestrova {
namespace {

double channel(double c)
{
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QColor c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor background_of(const QImage& image, const QRect& area)
{
    return testing_support::dominant_colour(image, area);
}

// Of the colours painted in the area, the one that stands out most from the
// background: the core of the glyphs (anti-aliased edges only come closer).
// Colour emoji are pictures, not text: strongly coloured pixels count only
// when the text may be coloured (a strong own colour, or rich text).
QColor text_of(const QImage& image, const QRect& area, QColor background, bool coloured_text)
{
    QColor best = background;
    double highest = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            if (!coloured_text && c.hsvSaturationF() > 0.5 && c.valueF() > 0.25)
                continue;
            const double ratio = contrast(c, background);
            if (ratio > highest) {
                highest = ratio;
                best = c;
            }
        }
    return best;
}

QString plain_text(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

bool has_words(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

struct Failure {
    QString where;
    QString widget;
    double ratio;
    double needed;
};

class ThemeContrastTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        under_walk_ = std::make_unique<testing_support::WindowUnderWalk>(&write_records, u"dark"_s);
        ASSERT_TRUE(under_walk_->ready());
        window_ = under_walk_->window();
    }

    void TearDown() override { under_walk_.reset(); }

    static void write_file(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A few records so that the pages show their rows, cards and lists.
    static void write_records(const QString& data)
    {
        QByteArray expenses = "id,date,amount,category,sub_category,type,payment_mode,notes,created_at,updated_at\n";
        const QDate today = QDate::currentDate();
        for (int i = 1; i <= 40; ++i)
            expenses += QByteArray::number(i) + ',' + today.addDays(-i * 3).toString(u"yyyy-MM-dd"_s).toLatin1()
                        + ',' + QByteArray::number(120 + i * 37) + (i % 2 ? ",Food,Groceries" : ",Bills,Electricity")
                        + (i % 5 ? ",Expense" : ",Income") + ",UPI,note " + QByteArray::number(i)
                        + ",2024-01-01 10:00:00,2024-01-01 10:00:00\n";
        write_file(data + u"/expenses/expenses.csv"_s, expenses);
        write_file(data + u"/budget/budget_categories.csv"_s,
                   "id,name,category_type,planned_amount,actual_amount,description,is_essential,parent_category,"
                   "variance,variance_percentage,remaining_budget,utilization_percentage,is_over_budget\n"
                   "1,Rent,Expense,12000.0,12000.0,,True,,0.0,0.0,0.0,100.0,False\n"
                   "2,Groceries,Expense,6000.0,4200.0,,True,,0.0,0.0,0.0,70.0,False\n");
    }

    void check(const QString& where, const QString& what, const QImage& image, QRect area, bool coloured, bool large)
    {
        area = area.intersected(image.rect());
        if (area.isEmpty())
            return;
        const QColor background = background_of(image, area);
        const QColor ink = text_of(image, area, background, coloured);
        const double ratio = contrast(ink, background);
        const double needed = large ? 3.0 : 4.5;
        if (ratio + 1e-9 < needed)
            failures_.append({where, what + u" "_s + ink.name() + u" on "_s + background.name(), ratio, needed});
    }

    // The calendars paint their weekday header and week numbers themselves:
    // each of those cells is judged as painted.
    void measure_calendar(const QString& where, const QImage& image, QCalendarWidget* calendar)
    {
        auto* view = calendar->findChild<QTableView*>();
        if (!view || !view->isVisible() || !view->model())
            return;
        const QAbstractItemModel* model = view->model();
        QList<QModelIndex> cells;
        for (int column = 1; column < model->columnCount(); ++column)
            cells << model->index(0, column);
        for (int row = 1; row < model->rowCount(); ++row)
            cells << model->index(row, 0);
        for (const QModelIndex& cell : cells) {
            const QString text = model->data(cell).toString();
            const QRect rect = view->visualRect(cell);
            if (!has_words(text) || rect.isEmpty())
                continue;
            check(where, u"calendar '"_s + calendar->objectName() + u"' header \""_s + text + u"\""_s, image,
                  QRect(view->viewport()->mapTo(window_, rect.topLeft()), rect.size()), true, false);
        }
    }

    // Measures every visible text of the window as it is painted now.
    void measure(const QString& where)
    {
        const QImage image = window_->grab().toImage();
        for (QCalendarWidget* calendar : window_->findChildren<QCalendarWidget*>()) {
            if (calendar->isVisible() && !measured_.contains(calendar)) {
                measured_.insert(calendar);
                measure_calendar(where, image, calendar);
            }
        }
        for (QWidget* widget : window_->findChildren<QWidget*>()) {
            if (!widget->isVisible() || !widget->isEnabled() || measured_.contains(widget))
                continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget))
                text = plain_text(label->text());
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text();
            if (!has_words(text))
                continue;
            const QRect visible = widget->visibleRegion().boundingRect();
            // A text cut to less than its letters' height is a matter of size, not of colour.
            if (visible.width() < 4 || visible.height() < QFontMetrics(widget->font()).ascent())
                continue;
            QRect area(widget->mapTo(window_, visible.topLeft()), visible.size());
            area = area.intersected(image.rect());
            if (area.isEmpty())
                continue;
            measured_.insert(widget);
            const QColor own = widget->palette().color(widget->foregroundRole());
            auto* label = qobject_cast<QLabel*>(widget);
            const bool rich = label && label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text());
            const QFont font = widget->font();
            const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
            const bool large = pixels >= 24.0 || (font.bold() && pixels >= 18.66);
            check(where,
                  QString::fromLatin1(widget->metaObject()->className()) + u" '"_s + widget->objectName() + u"' \""_s
                      + text.left(40).simplified() + u"\""_s,
                  image, area, rich || own.hsvSaturationF() > 0.4, large);
        }
    }

    static QString describe(const QList<Failure>& failures)
    {
        QStringList lines;
        for (const Failure& f : failures)
            lines << QStringLiteral("%1: %2 ratio %3 (needs %4)")
                         .arg(f.where, f.widget)
                         .arg(f.ratio, 0, 'f', 2)
                         .arg(f.needed, 0, 'f', 1);
        return lines.join(u'\n');
    }

    std::unique_ptr<testing_support::WindowUnderWalk> under_walk_;
    MainWindow* window_ = nullptr;
    QSet<QWidget*> measured_;
    QList<Failure> failures_;
};

TEST_P(ThemeContrastTest, EveryVisibleTextOnEveryPageIsReadable)
{
    const QString theme = QString::fromLatin1(GetParam());
    // Every page built once in the starting theme, then the switch a user makes.
    testing_support::walk_every_page(*window_);
    window_->change_theme(theme);
    QTest::qWait(400);
    testing_support::walk_every_page(*window_, [this, &theme](const QString& page, const QString& tab) {
        measure(theme + u" / "_s + page + (tab.isEmpty() ? QString() : u" / "_s + tab));
    });
    EXPECT_GT(measured_.size(), 200) << "the walk found too few texts to judge the pages";
    EXPECT_TRUE(failures_.isEmpty()) << failures_.size() << " texts below their target contrast in "
                                     << theme.toStdString() << ":\n"
                                     << describe(failures_).toStdString();
}

// After a theme change the sidebar lights the current page's entry and no
// other, and that entry stands out from the rest in every theme.
TEST_P(ThemeContrastTest, SidebarLightsOnlyTheCurrentPageAfterASwitch)
{
    const QString theme = QString::fromLatin1(GetParam());
    Sidebar* sidebar = window_->sidebar();
    ASSERT_NE(sidebar, nullptr);
    // Open a page with the mouse, leave the pointer over another entry, then switch.
    SidebarButton* income = sidebar->button(u"income"_s);
    SidebarButton* habits = sidebar->button(u"habits"_s);
    QTest::mouseClick(income, Qt::LeftButton);
    QTest::mouseMove(habits);
    QTest::mouseMove(window_->page_stack(), QPoint(200, 200));
    testing_support::settle();
    window_->change_theme(theme);
    QTest::qWait(400);
    const QImage image = window_->grab().toImage();
    const QColor face_of_sidebar = image.pixelColor(sidebar->mapTo(window_, QPoint(2, sidebar->height() - 80)));
    QStringList lit;
    QColor current_face;
    for (const QString& id : {u"dashboard"_s, u"expenses"_s, u"income"_s, u"habits"_s, u"attendance"_s, u"todos"_s,
                              u"investments"_s, u"budget"_s, u"trading"_s}) {
        SidebarButton* button = sidebar->button(id);
        ASSERT_NE(button, nullptr) << id.toStdString();
        const QColor face = image.pixelColor(button->mapTo(window_, QPoint(4, button->height() / 2)));
        if (id == u"income"_s)
            current_face = face;
        if (contrast(face, face_of_sidebar) > 1.2)
            lit << id + u" "_s + face.name();
    }
    EXPECT_EQ(lit, QStringList{u"income "_s + current_face.name()}) << "sidebar " << face_of_sidebar.name().toStdString();
}

// Settings › Save after a theme change leaves the sidebar as the switch did:
// the current page's entry lit and no other.
TEST_P(ThemeContrastTest, SidebarLightsOnlyTheCurrentPageAfterSettingsSave)
{
    const QString theme = QString::fromLatin1(GetParam());
    Sidebar* sidebar = window_->sidebar();
    QTest::mouseClick(sidebar->button(u"income"_s), Qt::LeftButton);
    QTest::mouseMove(sidebar->button(u"habits"_s));
    QTest::mouseMove(window_->page_stack(), QPoint(200, 200));
    testing_support::settle();
    window_->change_theme(theme);
    QTest::qWait(400);
    ModalAnswerer answerer;
    bool saved = false;
    answerer.on_dialog = [&](QDialog* dialog) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == u"Save"_s) {
                saved = true;
                button->click();
                return;
            }
        dialog->reject();
    };
    QAction* settings = nullptr;
    for (QAction* menu : window_->menuBar()->actions())
        if (menu->text() == u"&Tools"_s)
            for (QAction* entry : menu->menu()->actions())
                if (entry->text() == u"&Settings"_s)
                    settings = entry;
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    testing_support::settle();
    QTest::qWait(300);
    ASSERT_TRUE(saved);
    ASSERT_EQ(window_->config().theme, theme);
    const QImage image = window_->grab().toImage();
    const QColor face_of_sidebar = image.pixelColor(sidebar->mapTo(window_, QPoint(2, sidebar->height() - 80)));
    QStringList lit;
    for (const QString& id : {u"dashboard"_s, u"expenses"_s, u"income"_s, u"habits"_s, u"attendance"_s, u"todos"_s,
                              u"investments"_s, u"budget"_s, u"trading"_s}) {
        SidebarButton* button = sidebar->button(id);
        const QColor face = image.pixelColor(button->mapTo(window_, QPoint(4, button->height() / 2)));
        if (contrast(face, face_of_sidebar) > 1.2)
            lit << id + u" "_s + face.name();
    }
    ASSERT_EQ(lit.size(), 1) << lit.join(u", "_s).toStdString() << "; sidebar " << face_of_sidebar.name().toStdString();
    EXPECT_TRUE(lit.first().startsWith(u"income "_s)) << lit.first().toStdString();
}

// The expense statistics panel wears the theme's faces, not a light card of
// its own, and follows a switch there and back: its background and its
// sections' stand as close to the page as the theme's own panels do.
TEST_P(ThemeContrastTest, ExpenseStatsPanelFollowsTheTheme)
{
    const QString theme = QString::fromLatin1(GetParam());
    window_->switch_module(u"expenses"_s);
    testing_support::settle();
    auto* panel = window_->findChild<QWidget*>(u"expenseStatsPanel"_s);
    ASSERT_NE(panel, nullptr);
    const auto faces = [&] {
        const QImage image = window_->grab().toImage();
        const QRect page(window_->page_stack()->mapTo(window_, QPoint(0, 0)), window_->page_stack()->size());
        QList<QColor> found{background_of(image, page)};
        const QRect area(panel->mapTo(window_, QPoint(0, 0)), panel->size());
        found << background_of(image, area);
        // Sections scrolled partly out of view are judged by what shows.
        for (QWidget* section : panel->findChildren<QWidget*>(u"expenseStatsSection"_s)) {
            const QRect shown = section->visibleRegion().boundingRect();
            if (section->isVisible() && shown.height() > 20)
                found << background_of(image, QRect(section->mapTo(window_, shown.topLeft()), shown.size()));
        }
        return found;
    };
    for (const QString& step : {theme, theme == u"light"_s ? u"dark"_s : u"light"_s, theme}) {
        window_->change_theme(step);
        QTest::qWait(200);
        const QList<QColor> found = faces();
        ASSERT_GE(found.size(), 4) << "the panel shows too few sections";
        const bool dark_page = found.first().lightness() < 128;
        for (qsizetype i = 1; i < found.size(); ++i)
            EXPECT_EQ(found[i].lightness() < 128, dark_page)
                << step.toStdString() << ": face " << i << " " << found[i].name().toStdString() << " on page "
                << found.first().name().toStdString();
    }
}

// Panels that carried a light face of their own in every theme (the trading
// connection panel and its token box, the expense analytics panels, the
// sync tab's backend box) wear the theme's: dark in dark and colorwave.
TEST_P(ThemeContrastTest, PanelsTakeTheThemesFaces)
{
    const QString theme = QString::fromLatin1(GetParam());
    const bool dark = theme != u"light"_s;
    window_->change_theme(theme);
    QTest::qWait(400);
    QHash<QString, QStringList> faces;
    testing_support::walk_every_page(*window_, [&](const QString&, const QString&) {
        const QImage image = window_->grab().toImage();
        for (const QString& name : {u"statusFrame"_s, u"tokenStatusWidget"_s, u"analyticsPanel"_s}) {
            for (QWidget* panel : window_->findChildren<QWidget*>(name)) {
                // Judged over the whole panel: its own face is what most of it shows.
                if (!panel->isVisible() || panel->visibleRegion().isEmpty() || panel->height() < 20)
                    continue;
                const QColor face = background_of(
                    image, QRect(panel->mapTo(window_, QPoint(0, 0)), panel->size()).intersected(image.rect()));
                if ((face.lightness() < 128) != dark)
                    faces[name] << face.name();
                else
                    faces[name];
            }
        }
    });
    auto* box = new QDialog(window_);
    SyncControlWidget* sync = nullptr;
    {
        auto engine = std::make_shared<FirebaseSyncEngine>(under_walk_->store());
        sync = new SyncControlWidget(engine, under_walk_->store(), box);
    }
    auto* backend = sync->findChild<QFrame*>(u"firebaseBackendBox"_s);
    ASSERT_NE(backend, nullptr);
    box->resize(700, 600);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    const QImage dialog = box->grab().toImage();
    const QColor backend_face
        = background_of(dialog, QRect(backend->mapTo(box, QPoint(0, 0)), backend->size()).intersected(dialog.rect()));
    EXPECT_EQ(backend_face.lightness() < 128, dark) << "sync backend box " << backend_face.name().toStdString();
    delete box;
    // The trading page may hold its repaints while the broker keeps it busy:
    // its panels are judged whenever the walk finds them drawn.
    EXPECT_TRUE(faces.contains(u"analyticsPanel"_s)) << "no expense analytics panel shown";
    for (const QString& name : faces.keys()) {
        EXPECT_TRUE(faces[name].isEmpty()) << name.toStdString() << " off the theme: "
                                          << faces[name].join(u", "_s).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeContrastTest, ::testing::Values("light", "dark", "colorwave"));

} // namespace
} // namespace kestrova
