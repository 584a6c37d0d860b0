#include "kit/charts/web_chart_warmup.h"

#include "kit/charts/chart_figure.h"
#include "kit/charts/web_charts_loader.h"
#include "kit/common/first_paint.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcChartWarmup, "src.ui.charts.PlotlyWidget")

namespace kestrova::charts {

namespace {

struct Spare {
    QPointer<QWidget> host;   // the window the charts will show in
    QPointer<QWidget> holder; // never shown; parent of the waiting view
    QPointer<QWidget> view;
    WebChartSurface* surface = nullptr;
    bool ready = false;
    bool keep_warm = false;
};

Spare& spare()
{
    static Spare instance;
    return instance;
}

// The hidden view goes before the web engine shuts down, also where the
// event loop never ran (aboutToQuit is not emitted then).
void release_spare()
{
    delete spare().holder;
}

// One small trace of each kind the charts draw, so that the page has run
// plotly.js's code for all of them (the script engine compiles it on first use).
Figure warm_up_figure()
{
    const Figure xs = {"a", "b", "c"}, ys = {1, 3, 2};
    return {{"data",
             Figure::array({{{"type", "pie"}, {"labels", xs}, {"values", ys}, {"hole", 0.3}, {"textinfo", "label+percent"},
                             {"domain", {{"x", {0.0, 0.2}}}}},
                            {{"type", "bar"}, {"x", xs}, {"y", ys}, {"text", xs}, {"textposition", "auto"}},
                            {{"type", "scatter"}, {"mode", "lines+markers"}, {"x", {"2025-01-01", "2025-01-02", "2025-01-03"}},
                             {"y", ys}, {"xaxis", "x2"}, {"yaxis", "y2"}},
                            {{"type", "heatmap"}, {"x", xs}, {"y", xs}, {"z", {ys, ys, ys}}, {"colorscale", "Viridis"},
                             {"xaxis", "x3"}, {"yaxis", "y3"}}})},
            {"layout",
             {{"xaxis", {{"domain", {0.25, 0.45}}}},
              {"xaxis2", {{"domain", {0.5, 0.7}}, {"type", "date"}}}, {"yaxis2", {{"anchor", "x2"}}},
              {"xaxis3", {{"domain", {0.75, 1.0}}}}, {"yaxis3", {{"anchor", "x3"}}},
              {"hovermode", "x unified"}}}};
}

} // namespace

void warm_web_charts_after_first_paint(QWidget* window)
{
    if (window)
        after_first_paint(window, window, [window] { warm_web_charts(window); });
}

void warm_web_charts(QWidget* window)
{
    Spare& s = spare();
    if (window && window->window() != s.host) {
        s.host = window->window();
        delete s.holder; // and the view it holds: it belongs to another window
        s.surface = nullptr;
        s.ready = false;
    }
    if (s.view || forced_chart_mode() != ChartMode::Auto || !application_window_exposed())
        return;
    const QUrl base = plotly_base_url();
    if (base.isEmpty() || !web_charts_available())
        return;
    s.keep_warm = true;
    if (!s.holder) {
        // A hidden child of the window the charts will show in, so adopting
        // the view later only moves it inside the same window.
        s.holder = new QWidget(s.host);
        s.holder->setAttribute(Qt::WA_DontShowOnScreen);
        s.holder->hide();
        // About the size a chart gets in the window, so plotly seldom lays it out twice.
        s.holder->resize(s.host ? s.host->size() : QSize(900, 600));
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, s.holder, &release_spare);
    }
    WebChartSurface* surface = create_web_surface(s.holder);
    if (!surface)
        return;
    static const bool released_at_exit = [] {
        // Added after the engine's own clean-up routine, so it runs before it.
        qAddPostRoutine(&release_spare);
        return true;
    }();
    Q_UNUSED(released_at_exit);
    s.surface = surface;
    s.view = surface->widget();
    s.view->resize(s.holder->size());
    s.ready = false;
    surface->on_console = [surface](const QString& message) {
        if (spare().surface == surface && message == QLatin1String("kestrova-chart-ready"))
            spare().ready = true;
        else if (message.startsWith(QLatin1String("kestrova-chart-error")))
            qCWarning(lcChartWarmup).noquote() << QStringLiteral("Warming a chart view failed: ") + message;
    };
    qCInfo(lcChartWarmup).noquote() << QStringLiteral("Warming a chart view");
    Figure first = warm_up_figure();
    theme_figure(first, QStringLiteral("light"));
    surface->set_page(chart_page_html(first, QStringLiteral("light")), base);
}

bool warm_web_chart_waiting()
{
    return !spare().view.isNull();
}

bool warm_web_chart_ready()
{
    return warm_web_chart_waiting() && spare().ready;
}

AdoptedSurface adopt_warm_web_surface(QWidget* parent)
{
    Spare& s = spare();
    if (!s.view)
        return {};
    AdoptedSurface adopted{s.surface, s.ready};
    s.surface->on_console = nullptr;
    s.surface->on_loaded = nullptr;
    s.surface->on_blocked = nullptr;
    s.view->setParent(parent);
    s.view = nullptr;
    s.surface = nullptr;
    s.ready = false;
    if (s.keep_warm)
        QTimer::singleShot(0, qApp, [] { warm_web_charts(spare().host); });
    return adopted;
}

} // namespace kestrova::charts
