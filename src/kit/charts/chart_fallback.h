#pragma once

#include "kit/charts/chart_figure.h"

#include <QString>

class QChart;

namespace kestrova::charts {

// A Qt Charts drawing of the figure's first trace (pie, scatter/line, bar);
// nullptr for a figure without traces or of another type.
QChart* qt_chart_from_figure(const Figure& figure, const QString& theme);

// The figure as plain text: its title and the first trace's values, one line each
// (at most `max_lines`), or "Chart type: ..." for a type drawn only on the web.
QString text_from_figure(const Figure& figure, int max_lines = 12);

} // namespace kestrova::charts
