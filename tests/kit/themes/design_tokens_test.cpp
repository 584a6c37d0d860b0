/*
 * Checks the design tokens of the dark, light and colorwave themes: which set a theme name
 * selects, and how a set is flattened into a dictionary of groups holding string values. The path
 * under test runs from a theme name through the lookup to a shared constant set, and from there to
 * the dictionary. Some tests compare the constants directly, others go through the dictionary, so
 * that a field left out of the conversion is noticed as well.
 */
#include "kit/themes/design_tokens.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// The token is a key in the "colors" group, spelled as the dictionary spells it.
struct ColourCase {
    const char* theme;
    const char* token;
    const char* value;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.theme << "/" << c.token; }

class ColourTokenTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTokenTest, DictHoldsThemeValue)
{
    const ColourCase& c = GetParam();
    const TokenDict dict = tokens_to_dict(get_tokens(QString::fromLatin1(c.theme)));
    // value() gives an empty string for an unknown group or token, so a misspelt key shows up as a
    // mismatch with the expected colour.
    EXPECT_EQ(dict.value(u"colors"_s).value(QString::fromLatin1(c.token)), QString::fromLatin1(c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Themes, ColourTokenTest,
    ::testing::Values(ColourCase{"dark", "primary_background", "#1e1e1e"},
                      ColourCase{"dark", "accent_secondary", "#4e4e52"},
                      ColourCase{"dark", "hover_overlay", "rgba(255, 255, 255, 0.1)"},
                      ColourCase{"dark", "selection_text", "#ffffff"},
                      ColourCase{"light", "primary_surface", "#f9f9f9"},
                      ColourCase{"light", "accent_primary_pressed", "#005a9e"},
                      ColourCase{"light", "success", "#107c10"},
                      ColourCase{"light", "error_hover", "#b52d32"},
                      ColourCase{"colorwave", "text_inverse", "#0a0a1a"},
                      ColourCase{"colorwave", "warning", "#ff6b35"},
                      ColourCase{"colorwave", "info_hover", "#26c6da"},
                      ColourCase{"colorwave", "focus_ring", "#00bcd4"},
                      // Any other name reads the dark set.
                      ColourCase{"sepia", "accent_primary", "#0e639c"},
                      ColourCase{"", "text_secondary", "#cccccc"}));

// Compares addresses, not contents: the lookup must return a reference to the shared constant, so
// callers pay for no copy and may keep the reference.
TEST(DesignTokensTest, UnknownThemeGivesTheSharedDarkSet)
{
    EXPECT_EQ(&get_tokens(u"neon"_s), &DARK_TOKENS);
    EXPECT_EQ(&get_tokens(), &DARK_TOKENS);
    EXPECT_EQ(&get_tokens(u"light"_s), &LIGHT_TOKENS);
    EXPECT_EQ(&get_tokens(u"colorwave"_s), &COLORWAVE_TOKENS);
}

TEST(DesignTokensTest, DictHasEveryGroupAndField)
{
    const TokenDict dict = tokens_to_dict(DARK_TOKENS);
    // List equality depends on order, and the expected names are alphabetical, so the dictionary
    // has to hand out its keys sorted.
    EXPECT_EQ(dict.keys(), (QStringList{u"borders"_s, u"colors"_s, u"shadows"_s, u"spacing"_s, u"typography"_s}));
    // The counts catch a field that is added or dropped in the conversion; a new colour token
    // means changing 24 here.
    EXPECT_EQ(dict.value(u"colors"_s).size(), 24);
    EXPECT_EQ(dict.value(u"typography"_s).size(), 14);
    EXPECT_EQ(dict.value(u"spacing"_s).keys(),
              (QStringList{u"base"_s, u"lg"_s, u"sm"_s, u"xl"_s, u"xs"_s, u"xxl"_s}));
    EXPECT_EQ(dict.value(u"borders"_s).size(), 7);
    EXPECT_EQ(dict.value(u"shadows"_s).keys(), (QStringList{u"base"_s, u"lg"_s, u"sm"_s, u"xl"_s}));
}

TEST(DesignTokensTest, SharedGroupsAreTheSameInEveryTheme)
{
    // Loops over pointers because an initializer list of the sets themselves would copy all three.
    for (const DesignTokens* tokens : {&DARK_TOKENS, &LIGHT_TOKENS, &COLORWAVE_TOKENS}) {
        const TokenDict dict = tokens_to_dict(*tokens);
        // The dictionary is const, so reading with [] cannot insert an entry for a misspelt key.
        EXPECT_EQ(dict[u"typography"_s][u"font_family"_s], u"Arial, sans-serif"_s);
        EXPECT_EQ(dict[u"typography"_s][u"font_family_mono"_s], u"Consolas, Monaco, monospace"_s);
        EXPECT_EQ(dict[u"typography"_s][u"size_xxl"_s], u"18px"_s);
        EXPECT_EQ(dict[u"typography"_s][u"weight_medium"_s], u"500"_s);
        EXPECT_EQ(dict[u"typography"_s][u"line_height_relaxed"_s], u"1.6"_s);
        EXPECT_EQ(dict[u"spacing"_s][u"xxl"_s], u"48px"_s);
        EXPECT_EQ(dict[u"borders"_s][u"width_thick"_s], u"3px"_s);
        EXPECT_EQ(dict[u"borders"_s][u"radius_sm"_s], u"3px"_s);
        EXPECT_EQ(dict[u"borders"_s][u"radius_xl"_s], u"16px"_s);
    }
}

// Colorwave tints its shadows with rgb(194, 24, 91), which is #c2185b, where the dark and light
// samples use black. The strength grows with the size, from 0.2 at sm to 0.5 at xl.
TEST(DesignTokensTest, ColorwaveHasItsOwnShadows)
{
    EXPECT_EQ(DARK_TOKENS.shadows.lg, u"0 4px 8px rgba(0, 0, 0, 0.15)"_s);
    EXPECT_EQ(LIGHT_TOKENS.shadows.xl, u"0 8px 16px rgba(0, 0, 0, 0.2)"_s);
    EXPECT_EQ(COLORWAVE_TOKENS.shadows.sm, u"0 1px 2px rgba(194, 24, 91, 0.2)"_s);
    EXPECT_EQ(COLORWAVE_TOKENS.shadows.xl, u"0 8px 16px rgba(194, 24, 91, 0.5)"_s);
}

} // namespace
} // namespace kestrova
