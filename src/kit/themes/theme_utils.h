#pragma once

// The themes library of the widget kit: design tokens, palettes, style sheets and chart templates per theme.
// Uses the core and Qt Widgets; no module.

#include <QColor>
#include <QMap>
#include <QString>

class QWidget;

namespace kestrova {

// The application's current_theme property; without it, a window colour
// lightness below 128 means "dark", else "light"; "dark" without an application.
QString get_current_theme();

// Calendar day-state colours of a theme: success, warning, error, neutral and
// their *_text colours; "light" and "colorwave" have their own, any other name the dark ones.
QMap<QString, QString> get_calendar_colors(const QString& theme = QStringLiteral("dark"));

// The state's colour (a state other than the four gives neutral) for a theme
// (the current one when empty).
QColor get_calendar_color_for_state(const QString& state, const QString& theme = {});

// Calendar day-state colour (success, warning, error, neutral; anything else
// neutral) for a theme (the current one when empty), with the given alpha.
QColor get_calendar_color_with_alpha(const QString& state, int alpha = 255, const QString& theme = {});

// Colours a text by meaning: sets the "tone" property ("success", "warning",
// "error", "info", "muted"; empty for none) that each theme's sheet gives a
// shade readable on its backgrounds, and the widget's own sheet (sizes and
// weights, no colour) so that the style takes the new tone at once.
void set_tone(QWidget* widget, const QString& tone, const QString& own_sheet = {});

// Makes the style read the widget's properties again: a dynamic property takes
// part in the sheet's selectors only after a repolish.
void repolish(QWidget* widget);

} // namespace kestrova
