#include "shell/cached_label.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

// A remembered size must never outlive a change of what it was measured from:
// each case changes one input and compares against a plain label.
struct Change {
    const char* name;
    std::function<void(QLabel&)> apply;
};

class CachedLabelTest : public ::testing::TestWithParam<Change> {
protected:
    static void prepare(QLabel& label)
    {
        label.setWordWrap(true);
        label.setFont(QFont(u"Segoe UI"_s, 10));
    }
    static void expect_same(const QLabel& expected, const CachedLabel& actual)
    {
        EXPECT_EQ(expected.sizeHint(), actual.sizeHint());
        EXPECT_EQ(expected.minimumSizeHint(), actual.minimumSizeHint());
        for (int width : {60, 120, 400})
            EXPECT_EQ(expected.heightForWidth(width), actual.heightForWidth(width)) << width;
    }
};

TEST_P(CachedLabelTest, SizesFollowEveryChange)
{
    const QString text = u"🔄 Setting up application styling and visual themes for every page"_s;
    QLabel plain(text);
    CachedLabel step(text);
    prepare(plain);
    prepare(step);
    expect_same(plain, step);

    GetParam().apply(plain);
    GetParam().apply(step);
    expect_same(plain, step);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CachedLabelTest,
    ::testing::Values(Change{"font", [](QLabel& l) { l.setFont(QFont(u"Segoe UI"_s, 22, QFont::Bold)); }},
                      Change{"text", [](QLabel& l) { l.setText(u"✅ Done"_s); }},
                      Change{"margins", [](QLabel& l) { l.setContentsMargins(20, 8, 20, 8); }},
                      Change{"style_sheet", [](QLabel& l) { l.setStyleSheet(u"QLabel { padding: 12px 30px; font-size: 18pt; }"_s); }},
                      Change{"indent", [](QLabel& l) { l.setIndent(40); }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

} // namespace

namespace {

QImage grabbed(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(CachedLabelPaintTest, PaintsExactlyLikeAPlainLabelAlsoAfterChanges)
{
    // Step lines sit on a translucent style-sheet background over a gradient:
    // the remembered painting must not draw that background twice or go stale.
    const QString sheet = u"QLabel { color: #4CAF50; background-color: rgba(76, 175, 80, 0.1); padding: 4px 8px;"
                          u" border-radius: 4px; margin: 1px 0px; font-weight: bold; }"_s;
    auto board = [&](QLabel* label) {
        auto* widget = new QWidget;
        widget->setObjectName(u"board"_s);
        widget->setStyleSheet(u"QWidget#board { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                              u" stop:0 #1e3c72, stop:1 #2a5298); }"_s);
        widget->resize(420, 60);
        label->setParent(widget);
        label->setWordWrap(true);
        label->setStyleSheet(sheet);
        label->setGeometry(10, 10, 400, 40);
        widget->show();
        return std::unique_ptr<QWidget>(widget);
    };
    auto* plain = new QLabel(u"✅ Data storage system ready"_s);
    auto* step = new CachedLabel(u"✅ Data storage system ready"_s);
    const auto plain_board = board(plain);
    const auto step_board = board(step);
    EXPECT_EQ(grabbed(*step_board), grabbed(*plain_board));
    EXPECT_EQ(grabbed(*step_board), grabbed(*plain_board)); // painted again from what it remembered

    for (QLabel* label : {plain, static_cast<QLabel*>(step)})
        label->setText(u"🔄 Setting up data storage system"_s);
    EXPECT_EQ(grabbed(*step_board), grabbed(*plain_board));
    for (QLabel* label : {plain, static_cast<QLabel*>(step)})
        label->setStyleSheet(sheet + u"QLabel { color: #f44336; }"_s);
    EXPECT_EQ(grabbed(*step_board), grabbed(*plain_board));
}

// A line of a list is measured at the width its list gives it, as a plain
// label measures it there; with a fixed height it is not measured at all.
TEST(CachedLabelLines, FillingLineMeasuresAtTheListWidthOnly)
{
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    layout->setContentsMargins(5, 5, 5, 5);
    list.resize(300, 400);
    const QString text = u"🔄 Setting up application styling and visual themes for every page"_s;
    auto* line = new CachedLabel(text, &list);
    line->setWordWrap(true);
    line->set_fills_width(true);
    layout->addWidget(line);
    QLabel plain(text);
    plain.setWordWrap(true);
    EXPECT_TRUE(line->hasHeightForWidth());
    EXPECT_EQ(line->sizeHint(), QSize(290, plain.heightForWidth(290)));

    line->setFixedHeight(30);
    EXPECT_FALSE(line->hasHeightForWidth());
    EXPECT_EQ(line->sizeHint(), QSize(290, 30));
}
