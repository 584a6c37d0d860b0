#include "kit/charts/web_charts_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QWindow>

QT_BEGIN_NAMESPACE
// Set by QGuiApplication under Qt::AA_ShareOpenGLContexts; the web engine needs one.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

Q_LOGGING_CATEGORY(lcWebCharts, "src.ui.charts.PlotlyWidget")

namespace kestrova::charts {

namespace {

ChartMode g_mode = ChartMode::Auto;

// The web engine starts only with a context shared with the application's (also
// where it composites in software). Asking QApplication for one
// (Qt::AA_ShareOpenGLContexts) costs every start; it is made here instead, just
// before the module that needs it is loaded.
bool ensure_share_context()
{
    if (QOpenGLContext::globalShareContext())
        return true;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        delete context;
        return false;
    }
    qt_gl_set_global_share_context(context);
    return true;
}

QStringList module_paths()
{
    const QDir app(QCoreApplication::applicationDirPath());
    return {app.filePath(QStringLiteral(KESTROVA_WEB_CHARTS_MODULE)),
            app.filePath(QStringLiteral("../") + QStringLiteral(KESTROVA_WEB_CHARTS_MODULE))};
}

CreateWebChartSurface load_factory()
{
    static const CreateWebChartSurface factory = []() -> CreateWebChartSurface {
        QString error;
        for (const QString& path : module_paths()) {
            if (!QFile::exists(path))
                continue;
            if (!ensure_share_context()) {
                error = QStringLiteral("no OpenGL context for the web engine on this display");
                break;
            }
            auto* library = new QLibrary(path); // kept loaded for the process's life
            if (auto f = reinterpret_cast<CreateWebChartSurface>(library->resolve(kCreateWebChartSurfaceSymbol)))
                return f;
            error = library->errorString();
            delete library;
        }
        qCWarning(lcWebCharts).noquote()
            << QStringLiteral("QWebEngineView not available. Interactive charts will use alternative display method.");
        if (!error.isEmpty())
            qCDebug(lcWebCharts).noquote() << error;
        return nullptr;
    }();
    return factory;
}

} // namespace

void force_chart_mode(ChartMode mode)
{
    g_mode = mode;
}

ChartMode forced_chart_mode()
{
    return g_mode;
}

bool application_window_exposed()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isExposed())
            return true;
    return false;
}

bool web_charts_available()
{
    return load_factory() != nullptr;
}

WebChartSurface* create_web_surface(QWidget* parent)
{
    const auto factory = load_factory();
    return factory ? factory(parent) : nullptr;
}

} // namespace kestrova::charts
