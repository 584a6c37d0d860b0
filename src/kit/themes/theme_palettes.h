#pragma once

#include <QPalette>
#include <QString>

namespace kestrova {

// The application palette of a theme: the dark table for "dark", the light
// table for "light" and the colorwave table for any other name.
QPalette theme_palette(const QString& theme);

} // namespace kestrova
