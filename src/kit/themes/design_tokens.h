/*
 * Declares plain records of QString values, one type per group, bundled into one record per theme.
 * Callers pick a theme's record by name and read its fields directly, or flatten it to a map of
 * groups for lookup by text.
 */
#pragma once

#include <QMap>
#include <QString>

namespace kestrova {

// Theme values in style-sheet notation, read by widgets that colour themselves.
struct ColorTokens {
    // The field order matters: the theme records are filled by position, so a field inserted or
    // moved here shifts the values unless they move with it.
    QString primary_background;
    QString primary_surface;
    QString primary_surface_variant;
    QString primary_border;
    QString accent_primary;
    QString accent_primary_hover;
    QString accent_primary_pressed;
    QString accent_secondary;
    QString text_primary;
    QString text_secondary;
    QString text_disabled;
    QString text_inverse;
    QString success;
    QString success_hover;
    QString warning;
    QString warning_hover;
    QString error;
    QString error_hover;
    QString info;
    QString info_hover;
    // In each theme this is an rgba() value with its own alpha, while the other colours are
    // #rrggbb.
    QString hover_overlay;
    QString focus_ring;
    QString selection_background;
    QString selection_text;
};

struct TypographyTokens {
    QString font_family;
    QString font_family_mono;
    QString size_xs;
    QString size_sm;
    QString size_base;
    QString size_lg;
    QString size_xl;
    QString size_xxl;
    // The weights mix words with a number ("normal", "500", "bold"), so they cannot all be parsed
    // as integers.
    QString weight_normal;
    QString weight_medium;
    QString weight_bold;
    QString line_height_tight;
    QString line_height_normal;
    QString line_height_relaxed;
};

struct SpacingTokens {
    QString xs;
    QString sm;
    QString base;
    QString lg;
    QString xl;
    QString xxl;
};

struct BorderTokens {
    QString width_thin;
    QString width_base;
    QString width_thick;
    QString radius_sm;
    QString radius_base;
    QString radius_lg;
    QString radius_xl;
};

struct ShadowTokens {
    QString sm;
    QString base;
    QString lg;
    QString xl;
};

struct DesignTokens {
    ColorTokens colors;
    TypographyTokens typography;
    SpacingTokens spacing;
    BorderTokens borders;
    ShadowTokens shadows;
};

// extern gives these constants one definition shared by the files that include this header; a
// const at namespace scope is otherwise local to its file.
extern const DesignTokens DARK_TOKENS;
extern const DesignTokens LIGHT_TOKENS;
extern const DesignTokens COLORWAVE_TOKENS;

// LIGHT_TOKENS for "light", COLORWAVE_TOKENS for "colorwave", DARK_TOKENS otherwise.
const DesignTokens& get_tokens(const QString& theme = QStringLiteral("dark"));

// Group name (colors, typography, spacing, borders, shadows) -> field name -> value.
using TokenGroup = QMap<QString, QString>;
using TokenDict = QMap<QString, TokenGroup>;
TokenDict tokens_to_dict(const DesignTokens& tokens);

} // namespace kestrova
