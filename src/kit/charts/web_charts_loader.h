#pragma once

#include "kit/charts/web_chart_surface.h"

namespace kestrova::charts {

// Which display the chart views use. Auto: the web view where it can be
// made, else Qt Charts. The others force a fallback (for tests and for
// machines where the web engine misbehaves).
enum class ChartMode { Auto, QtCharts, Text };
void force_chart_mode(ChartMode mode);
ChartMode forced_chart_mode();

// Whether some window of the application is on screen: the web engine is
// mapped only after that.
bool application_window_exposed();

// Whether the web chart module loads (tried once; logs once when it does not).
bool web_charts_available();

// A new web view for a chart, or nullptr when the module is not available.
// Loading the module maps QtWebEngine: call only after the main window has painted.
WebChartSurface* create_web_surface(QWidget* parent);

} // namespace kestrova::charts
