/*
 * Checks the calendar state colours, the detection of the current theme and the Qt palettes built
 * for the themes. These meet in one place: a calendar colour asked for without a theme uses the
 * current theme, which is read from a property on the application object or, if that is not set,
 * judged from the application palette. Property and palette are global to the process, so the
 * tests that change them share a fixture that resets both. The fixture needs a live QApplication.
 */
#include "kit/themes/theme_palettes.h"
#include "kit/themes/theme_utils.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// The alpha is both the argument and the expected result; the colour is the expected RGB part
// alone.
struct CalendarCase {
    const char* state;
    const char* theme;
    int alpha;
    const char* colour;
};

void PrintTo(const CalendarCase& c, std::ostream* os) { *os << c.theme << "/" << c.state << "/" << c.alpha; }

class CalendarColourTest : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarColourTest, StateColourWithAlpha)
{
    const CalendarCase& c = GetParam();
    const QColor colour = get_calendar_color_with_alpha(QString::fromLatin1(c.state), c.alpha, QString::fromLatin1(c.theme));
    // name() gives #rrggbb without the alpha, which is why the alpha is compared separately. It
    // also lets the row with alpha 0 still check its RGB value.
    EXPECT_EQ(colour.name(), QString::fromLatin1(c.colour));
    EXPECT_EQ(colour.alpha(), c.alpha);
}

// The fallbacks for state and theme are independent: "partial" in the light theme gives the light
// neutral #666666, while "holiday" in the dark theme gives the dark neutral #888888.
INSTANTIATE_TEST_SUITE_P(
    States, CalendarColourTest,
    ::testing::Values(CalendarCase{"success", "light", 200, "#0d7c0d"}, CalendarCase{"warning", "light", 180, "#cc7a00"},
                      CalendarCase{"error", "light", 255, "#c62d31"}, CalendarCase{"neutral", "light", 0, "#666666"},
                      CalendarCase{"success", "colorwave", 200, "#4caf50"},
                      CalendarCase{"warning", "colorwave", 180, "#ff6b35"},
                      CalendarCase{"error", "colorwave", 200, "#f44336"},
                      CalendarCase{"neutral", "colorwave", 180, "#666666"},
                      CalendarCase{"success", "dark", 200, "#00ff00"}, CalendarCase{"warning", "dark", 180, "#ffaa00"},
                      CalendarCase{"error", "dark", 200, "#ff4444"}, CalendarCase{"neutral", "dark", 255, "#888888"},
                      // Other theme names read the dark colours; other states the neutral one.
                      CalendarCase{"success", "sepia", 200, "#00ff00"},
                      CalendarCase{"holiday", "dark", 180, "#888888"},
                      CalendarCase{"partial", "light", 200, "#666666"}));

TEST(CalendarColoursTest, TextColoursPerTheme)
{
    EXPECT_EQ(get_calendar_colors(u"dark"_s).value(u"success_text"_s), u"#000000"_s);
    EXPECT_EQ(get_calendar_colors(u"light"_s).value(u"error_text"_s), u"#ffffff"_s);
    EXPECT_EQ(get_calendar_colors(u"colorwave"_s).value(u"neutral_text"_s), u"#ffffff"_s);
    // Compares the whole maps, so an unknown theme must match the call without an argument in all
    // its entries.
    EXPECT_EQ(get_calendar_colors(u"neon"_s), get_calendar_colors());
    EXPECT_EQ(get_calendar_colors(u"light"_s).size(), 8);
}

TEST(CalendarColoursTest, AlphaDefaultsToOpaque)
{
    // A QColor made from #rrggbb is opaque, and equality includes the alpha, so this confirms 255
    // together with the colour.
    EXPECT_EQ(get_calendar_color_with_alpha(u"error"_s, 255, u"dark"_s), QColor(u"#ff4444"_s));
    // Checks the alpha alone, because with no theme given the colour depends on the current one.
    EXPECT_EQ(get_calendar_color_with_alpha(u"error"_s).alpha(), 255);
}

// Keeps changes to the application object from leaking into later tests, where a leftover theme
// would decide the colours.
class CurrentThemeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Setting a dynamic property to an invalid QVariant removes it, so the next test starts
        // with no recorded theme.
        qApp->setProperty("current_theme", QVariant());
        qApp->setPalette(QPalette());
    }
};

TEST_F(CurrentThemeTest, RecordedThemeWins)
{
    // The palette deliberately disagrees with the recorded theme; the dark palette would otherwise
    // give "dark".
    qApp->setPalette(theme_palette(u"dark"_s));
    qApp->setProperty("current_theme", u"colorwave"_s);
    EXPECT_EQ(get_current_theme(), u"colorwave"_s);
    qApp->setProperty("current_theme", u"light"_s);
    EXPECT_EQ(get_current_theme(), u"light"_s);
}

// Relies on the property being absent, which the fixture's reset ensures after each of its tests.
TEST_F(CurrentThemeTest, WithoutRecordedThemeThePaletteDecides)
{
    qApp->setPalette(theme_palette(u"light"_s));
    EXPECT_EQ(get_current_theme(), u"light"_s);
    qApp->setPalette(theme_palette(u"dark"_s));
    EXPECT_EQ(get_current_theme(), u"dark"_s);
    qApp->setPalette(theme_palette(u"colorwave"_s));
    // A palette tells only light from dark. Colorwave has the dark window colour #0a0a1a, so
    // without the property it is reported as "dark".
    EXPECT_EQ(get_current_theme(), u"dark"_s);
}

// Changes the property between the calls, so a theme remembered from the first call would fail the
// second.
TEST_F(CurrentThemeTest, CalendarColourFollowsTheCurrentThemeWhenNoneIsGiven)
{
    qApp->setProperty("current_theme", u"light"_s);
    EXPECT_EQ(get_calendar_color_with_alpha(u"success"_s, 200).name(), u"#0d7c0d"_s);
    qApp->setProperty("current_theme", u"colorwave"_s);
    EXPECT_EQ(get_calendar_color_for_state(u"warning"_s).name(), u"#ff6b35"_s);
}

// The group matters as well as the role: in the dark palette WindowText is #ffffff when active and
// #999999 when disabled.
struct PaletteCase {
    const char* theme;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    const char* colour;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.theme << "/" << int(c.group) << "/" << int(c.role); }

class ThemePaletteTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(ThemePaletteTest, RoleColour)
{
    const PaletteCase& c = GetParam();
    EXPECT_EQ(theme_palette(QString::fromLatin1(c.theme)).color(c.group, c.role).name(), QString::fromLatin1(c.colour));
}

// The fallback differs from the calendar colours above: an unknown name gives the colorwave
// palette here, but the dark colours there.
INSTANTIATE_TEST_SUITE_P(
    Roles, ThemePaletteTest,
    ::testing::Values(
        PaletteCase{"dark", QPalette::Active, QPalette::Window, "#1e1e1e"},
        PaletteCase{"dark", QPalette::Inactive, QPalette::Base, "#252526"},
        PaletteCase{"dark", QPalette::Active, QPalette::ToolTipBase, "#3e3e42"},
        PaletteCase{"dark", QPalette::Disabled, QPalette::Button, "#3e3e42"},
        PaletteCase{"dark", QPalette::Disabled, QPalette::WindowText, "#999999"},
        PaletteCase{"dark", QPalette::Active, QPalette::WindowText, "#ffffff"},
        PaletteCase{"light", QPalette::Active, QPalette::AlternateBase, "#f9f9f9"},
        PaletteCase{"light", QPalette::Active, QPalette::ToolTipBase, "#ffffcc"},
        PaletteCase{"light", QPalette::Inactive, QPalette::Link, "#0078d4"},
        PaletteCase{"light", QPalette::Disabled, QPalette::Text, "#666666"},
        PaletteCase{"light", QPalette::Active, QPalette::BrightText, "#ff0000"},
        PaletteCase{"colorwave", QPalette::Active, QPalette::Button, "#2d1b3d"},
        PaletteCase{"colorwave", QPalette::Active, QPalette::BrightText, "#f44336"},
        PaletteCase{"colorwave", QPalette::Disabled, QPalette::ButtonText, "#888888"},
        PaletteCase{"colorwave", QPalette::Disabled, QPalette::HighlightedText, "#ffffff"},
        // Any other name takes the colorwave table.
        PaletteCase{"neon", QPalette::Active, QPalette::Window, "#0a0a1a"}));

} // namespace
} // namespace kestrova
