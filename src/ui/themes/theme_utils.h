#pragma once

#include <QColor>
#include <QString>

namespace kestrova {

// The application's current_theme property; without it, a window colour
// lightness below 128 means "dark", else "light"; "dark" without an application.
QString get_current_theme();

// Calendar day-state colour (success, warning, error, neutral; anything else
// neutral) for a theme (the current one when empty), with the given alpha.
QColor get_calendar_color_with_alpha(const QString& state, int alpha = 255, const QString& theme = {});

} // namespace kestrova
