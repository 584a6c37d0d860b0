/*
 * Checks that a StepLabel reports the same sizes as a plain QLabel, before and after one change to
 * font, text, margins, style sheet or indent. Both labels get the same text, setup and change, so
 * QLabel itself supplies the expected values and no pixel sizes are written down.
 */
#include "ui/step_label.h"

#include <QFont>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

// A remembered size must never outlive a change of what it was measured from:
// each case changes one input and compares against a plain label.
struct Change {
    const char* name;
    // Taking QLabel& lets one function change both labels.
    std::function<void(QLabel&)> apply;
};

class StepLabelTest : public ::testing::TestWithParam<Change> {
protected:
    static void prepare(QLabel& label)
    {
        label.setWordWrap(true);
        label.setFont(QFont(u"Segoe UI"_s, 10));
    }
    static void expect_same(const QLabel& expected, const StepLabel& actual)
    {
        EXPECT_EQ(expected.sizeHint(), actual.sizeHint());
        EXPECT_EQ(expected.minimumSizeHint(), actual.minimumSizeHint());
        // With word wrap on, the height depends on the width, so narrow and wide cases are
        // compared.
        for (int width : {60, 120, 400})
            EXPECT_EQ(expected.heightForWidth(width), actual.heightForWidth(width)) << width;
    }
};

TEST_P(StepLabelTest, SizesFollowEveryChange)
{
    const QString text = u"🔄 Setting up application styling and visual themes for every page"_s;
    QLabel plain(text);
    StepLabel step(text);
    prepare(plain);
    prepare(step);
    // This also queries the sizes before the change; a value remembered here and wrongly kept
    // would fail the second comparison.
    expect_same(plain, step);

    GetParam().apply(plain);
    GetParam().apply(step);
    expect_same(plain, step);
}

// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, StepLabelTest,
    ::testing::Values(Change{"font", [](QLabel& l) { l.setFont(QFont(u"Segoe UI"_s, 22, QFont::Bold)); }},
                      Change{"text", [](QLabel& l) { l.setText(u"✅ Done"_s); }},
                      Change{"margins", [](QLabel& l) { l.setContentsMargins(20, 8, 20, 8); }},
                      Change{"style_sheet", [](QLabel& l) { l.setStyleSheet(u"QLabel { padding: 12px 30px; font-size: 18pt; }"_s); }},
                      Change{"indent", [](QLabel& l) { l.setIndent(40); }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

} // namespace
