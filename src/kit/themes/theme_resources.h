#pragma once

#include <QString>

namespace kestrova {

// Registers the style sheet resources of this static library; safe to call often.
void init_theme_resources();

// The style sheet text of "dark", "light" or "colorwave"; empty for any other name
// or when the resource cannot be read.
QString read_theme_sheet(const QString& theme);

} // namespace kestrova
