#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

namespace kestrova::charts {

// What the chart base needs of a web view. Implemented by the separately
// loaded web module; header-only so that module links nothing of ours.
class WebChartSurface {
public:
    virtual ~WebChartSurface() = default;
    virtual QWidget* widget() = 0;
    // Shows `html`, resolving its relative references against `base` (a local folder).
    virtual void set_page(const QString& html, const QUrl& base) = 0;
    virtual void set_background(const QColor& colour) = 0;
    virtual void run_script(const QString& script, std::function<void(const QVariant&)> done) = 0;

    std::function<void(const QString& message)> on_console;
    std::function<void(bool ok)> on_loaded;
    std::function<void(const QUrl& url)> on_blocked; // a request or navigation that was refused
};

using CreateWebChartSurface = WebChartSurface* (*)(QWidget* parent);
inline constexpr const char* kCreateWebChartSurfaceSymbol = "kestrova_create_web_chart_surface";

} // namespace kestrova::charts
