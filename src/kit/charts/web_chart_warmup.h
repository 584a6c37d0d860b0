#pragma once

#include "kit/charts/web_chart_surface.h"

class QWidget;

namespace kestrova::charts {

// The web engine warmed ahead of the first chart. Loading the web module,
// starting the engine's processes and parsing plotly.js take longer than
// drawing a chart, so they happen once, after the main window is on screen:
// one hidden chart view, a hidden child of the main window, loads the local
// plotly page, draws a small trace of each kind and waits. The first
// PlotlyWidget that needs a view adopts it and hands it its figure with
// Plotly.react; another hidden view is then warmed for the next chart.

// Warms on the first event-loop pass after `window`'s first paint (never
// before it: start-up does not map the web engine).
void warm_web_charts_after_first_paint(QWidget* window);

// Makes the hidden view now, inside `window` (or, without one, the window
// named before or a hidden one of its own), if none is waiting, a window of
// the application is on screen, no fallback is forced and the web module
// loads. From then on one hidden view is kept ready for the next chart.
void warm_web_charts(QWidget* window = nullptr);

// Whether a hidden view is waiting, and whether its page has drawn (plotly.js loaded).
bool warm_web_chart_waiting();
bool warm_web_chart_ready();

struct AdoptedSurface {
    WebChartSurface* surface = nullptr; // now a child of the adopting widget; nullptr when none waited
    bool page_ready = false;            // its page holds plotly.js: figures go to Plotly.react
};
// Hands the waiting view to `parent`, with its callbacks cleared.
AdoptedSurface adopt_warm_web_surface(QWidget* parent);

} // namespace kestrova::charts
