/*
 * Holds the style values of three themes as constant records and hands them out in two forms: a
 * typed record chosen by theme name, or a nested map keyed by text. The shared groups are copied
 * into each theme's record during static initialisation, so they have to stay above the records in
 * this file. Lists of member pointers let one template turn any of the group records into a map.
 */
#include "kit/themes/design_tokens.h"

#include <initializer_list>
#include <utility>

namespace kestrova {

using namespace Qt::StringLiterals;

namespace {

// The groups other than colours are the same in every theme, shadows aside.
const TypographyTokens kTypography{
    u"Arial, sans-serif"_s, u"Consolas, Monaco, monospace"_s,
    u"10px"_s, u"11px"_s, u"12px"_s, u"14px"_s, u"16px"_s, u"18px"_s,
    u"normal"_s, u"500"_s, u"bold"_s,
    u"1.2"_s, u"1.4"_s, u"1.6"_s,
};

const SpacingTokens kSpacing{u"4px"_s, u"8px"_s, u"16px"_s, u"24px"_s, u"32px"_s, u"48px"_s};

// Three widths come first, then four radii: the two 3px values belong to width_thick and
// radius_sm.
const BorderTokens kBorders{u"1px"_s, u"2px"_s, u"3px"_s, u"3px"_s, u"4px"_s, u"8px"_s, u"16px"_s};

const ShadowTokens kNeutralShadows{
    u"0 1px 2px rgba(0, 0, 0, 0.1)"_s, u"0 2px 4px rgba(0, 0, 0, 0.1)"_s,
    u"0 4px 8px rgba(0, 0, 0, 0.15)"_s, u"0 8px 16px rgba(0, 0, 0, 0.2)"_s,
};

// Same offsets and blurs as the neutral set, tinted with the theme's accent: 194, 24, 91 is
// #c2185b, the accent_primary of COLORWAVE_TOKENS. A new accent has to be carried over here by
// hand.
const ShadowTokens kColorwaveShadows{
    u"0 1px 2px rgba(194, 24, 91, 0.2)"_s, u"0 2px 4px rgba(194, 24, 91, 0.3)"_s,
    u"0 4px 8px rgba(194, 24, 91, 0.4)"_s, u"0 8px 16px rgba(194, 24, 91, 0.5)"_s,
};

// An entry is a key and a pointer to a QString member of Record, so the compiler rejects a list
// used with another record type.
template <typename Record>
using Fields = std::initializer_list<std::pair<const char*, QString Record::*>>;

// Each key repeats its member's name, which nothing enforces. A field added to ColorTokens without
// a row here still compiles and is then absent from tokens_to_dict.
const Fields<ColorTokens> kColorFields{
    {"primary_background", &ColorTokens::primary_background},
    {"primary_surface", &ColorTokens::primary_surface},
    {"primary_surface_variant", &ColorTokens::primary_surface_variant},
    {"primary_border", &ColorTokens::primary_border},
    {"accent_primary", &ColorTokens::accent_primary},
    {"accent_primary_hover", &ColorTokens::accent_primary_hover},
    {"accent_primary_pressed", &ColorTokens::accent_primary_pressed},
    {"accent_secondary", &ColorTokens::accent_secondary},
    {"text_primary", &ColorTokens::text_primary},
    {"text_secondary", &ColorTokens::text_secondary},
    {"text_disabled", &ColorTokens::text_disabled},
    {"text_inverse", &ColorTokens::text_inverse},
    {"success", &ColorTokens::success},
    {"success_hover", &ColorTokens::success_hover},
    {"warning", &ColorTokens::warning},
    {"warning_hover", &ColorTokens::warning_hover},
    {"error", &ColorTokens::error},
    {"error_hover", &ColorTokens::error_hover},
    {"info", &ColorTokens::info},
    {"info_hover", &ColorTokens::info_hover},
    {"hover_overlay", &ColorTokens::hover_overlay},
    {"focus_ring", &ColorTokens::focus_ring},
    {"selection_background", &ColorTokens::selection_background},
    {"selection_text", &ColorTokens::selection_text},
};

const Fields<TypographyTokens> kTypographyFields{
    {"font_family", &TypographyTokens::font_family},
    {"font_family_mono", &TypographyTokens::font_family_mono},
    {"size_xs", &TypographyTokens::size_xs},
    {"size_sm", &TypographyTokens::size_sm},
    {"size_base", &TypographyTokens::size_base},
    {"size_lg", &TypographyTokens::size_lg},
    {"size_xl", &TypographyTokens::size_xl},
    {"size_xxl", &TypographyTokens::size_xxl},
    {"weight_normal", &TypographyTokens::weight_normal},
    {"weight_medium", &TypographyTokens::weight_medium},
    {"weight_bold", &TypographyTokens::weight_bold},
    {"line_height_tight", &TypographyTokens::line_height_tight},
    {"line_height_normal", &TypographyTokens::line_height_normal},
    {"line_height_relaxed", &TypographyTokens::line_height_relaxed},
};

const Fields<SpacingTokens> kSpacingFields{
    {"xs", &SpacingTokens::xs}, {"sm", &SpacingTokens::sm}, {"base", &SpacingTokens::base},
    {"lg", &SpacingTokens::lg}, {"xl", &SpacingTokens::xl}, {"xxl", &SpacingTokens::xxl},
};

const Fields<BorderTokens> kBorderFields{
    {"width_thin", &BorderTokens::width_thin}, {"width_base", &BorderTokens::width_base},
    {"width_thick", &BorderTokens::width_thick}, {"radius_sm", &BorderTokens::radius_sm},
    {"radius_base", &BorderTokens::radius_base}, {"radius_lg", &BorderTokens::radius_lg},
    {"radius_xl", &BorderTokens::radius_xl},
};

const Fields<ShadowTokens> kShadowFields{
    {"sm", &ShadowTokens::sm}, {"base", &ShadowTokens::base},
    {"lg", &ShadowTokens::lg}, {"xl", &ShadowTokens::xl},
};

template <typename Record>
TokenGroup to_group(const Record& record, const Fields<Record>& fields)
{
    TokenGroup group;
    // record.*member reads the field that the row points to. QMap sorts by key, so the order of
    // the rows does not show in the result, and a repeated key would keep the later value.
    for (const auto& [name, member] : fields)
        group.insert(QString::fromLatin1(name), record.*member);
    return group;
}

} // namespace

// The colours are matched to ColorTokens by position, four to a row: surfaces and border, accents,
// texts, success and warning, error and info, then overlay, focus ring and selection. Swapping two
// still compiles, and leaving one out shifts the rest and leaves the last field empty without an
// error.
const DesignTokens DARK_TOKENS{
    {
        u"#1e1e1e"_s, u"#252526"_s, u"#2d2d30"_s, u"#3e3e42"_s,
        u"#0e639c"_s, u"#1177bb"_s, u"#094771"_s, u"#4e4e52"_s,
        u"#ffffff"_s, u"#cccccc"_s, u"#999999"_s, u"#000000"_s,
        u"#4caf50"_s, u"#45a049"_s, u"#ff9800"_s, u"#f57c00"_s,
        u"#f44336"_s, u"#d32f2f"_s, u"#2196f3"_s, u"#1976d2"_s,
        u"rgba(255, 255, 255, 0.1)"_s, u"#0e639c"_s, u"#0e639c"_s, u"#ffffff"_s,
    },
    kTypography, kSpacing, kBorders, kNeutralShadows,
};

// The overlay is black at 5% to darken light surfaces, where the dark theme lightens with white at
// 10%. info, focus_ring and selection_background repeat accent_primary as literals of their own,
// so a changed accent has to be changed in each.
const DesignTokens LIGHT_TOKENS{
    {
        u"#ffffff"_s, u"#f9f9f9"_s, u"#f0f0f0"_s, u"#e0e0e0"_s,
        u"#0078d4"_s, u"#106ebe"_s, u"#005a9e"_s, u"#c0c0c0"_s,
        u"#000000"_s, u"#666666"_s, u"#999999"_s, u"#ffffff"_s,
        u"#107c10"_s, u"#0e6e0e"_s, u"#ff8c00"_s, u"#e67e00"_s,
        u"#d13438"_s, u"#b52d32"_s, u"#0078d4"_s, u"#106ebe"_s,
        u"rgba(0, 0, 0, 0.05)"_s, u"#0078d4"_s, u"#0078d4"_s, u"#ffffff"_s,
    },
    kTypography, kSpacing, kBorders, kNeutralShadows,
};

const DesignTokens COLORWAVE_TOKENS{
    {
        u"#0a0a1a"_s, u"#1a1a2e"_s, u"#2d1b3d"_s, u"#4a3c5a"_s,
        u"#c2185b"_s, u"#e91e63"_s, u"#ad1457"_s, u"#7b1fa2"_s,
        u"#ffffff"_s, u"#e0e0e0"_s, u"#888888"_s, u"#0a0a1a"_s,
        u"#4caf50"_s, u"#66bb6a"_s, u"#ff6b35"_s, u"#ff8a65"_s,
        u"#f44336"_s, u"#ef5350"_s, u"#00bcd4"_s, u"#26c6da"_s,
        u"rgba(194, 24, 91, 0.1)"_s, u"#00bcd4"_s, u"#c2185b"_s, u"#ffffff"_s,
    },
    kTypography, kSpacing, kBorders, kColorwaveShadows,
};

// The match is exact and case-sensitive: "Light" or an empty name gives the dark record. The
// reference is to a constant that lives as long as the program, so no copy is needed to keep it.
const DesignTokens& get_tokens(const QString& theme)
{
    if (theme == u"light")
        return LIGHT_TOKENS;
    if (theme == u"colorwave")
        return COLORWAVE_TOKENS;
    return DARK_TOKENS;
}

// Builds a new map on each call, so changing the result leaves the record untouched. For
// LIGHT_TOKENS, "spacing" then "base" gives "16px".
TokenDict tokens_to_dict(const DesignTokens& tokens)
{
    return {
        {u"colors"_s, to_group(tokens.colors, kColorFields)},
        {u"typography"_s, to_group(tokens.typography, kTypographyFields)},
        {u"spacing"_s, to_group(tokens.spacing, kSpacingFields)},
        {u"borders"_s, to_group(tokens.borders, kBorderFields)},
        {u"shadows"_s, to_group(tokens.shadows, kShadowFields)},
    };
}

} // namespace kestrova
