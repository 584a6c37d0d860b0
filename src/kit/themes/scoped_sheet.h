#pragma once

#include <QString>

#include <functional>

namespace kestrova {

// The property each widget of the window's themed parts carries the theme it
// wears by; sheets scoped by it never change at a switch, so Qt restyles
// nothing under them.
inline constexpr char kThemeScopeProperty[] = "themeScope";

// The attribute selector of one theme: [themeScope="dark"].
QString theme_scope(const QString& theme);

// Rewrites `sheet` so that each of its rules holds only for widgets that match
// `scope` (an attribute selector) themselves. Every selector gains the same
// weight, so the rules keep their order of precedence.
QString scoped_sheet(const QString& sheet, const QString& scope);

// One sheet for the three themes, each theme's rules scoped by it: a widget
// that sets it once follows every later switch without a new sheet.
QString sheet_for_every_theme(const std::function<QString(const QString& theme)>& sheet_of);

} // namespace kestrova
