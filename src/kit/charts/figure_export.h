#pragma once

#include "kit/charts/chart_figure.h"

#include <QByteArrayView>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>

class QTimer;

namespace kestrova::charts {

class WebChartSurface;

// Figures written to files: a page that stands alone (plotly.js inside it), or
// a still image as PNG or PDF.
enum class ExportFormat { Html, Png, Pdf };

// The format a file name asks for by its ending (any case); nothing for any other ending.
std::optional<ExportFormat> export_format_for(const QString& file_name);

// What surrounds the figure on a chart page.
struct FigurePage {
    QString script;     // the <script> element that brings plotly.js
    QString head_style; // a <style> block placed just before </head>, or empty
    QString body_style; // the body's inline style, or empty
};

// `<script src="plotly.min.js">`, resolved against the page's base URL (the local copy).
QString local_plotly_script();

// A whole page that draws `figure` (held as script-safe JSON) and logs
// "kestrova-chart-ready" or "kestrova-chart-error: ..." to the console.
QString figure_page_html(const Figure& figure, const FigurePage& page);

// plotly.min.js as an inline <script> element; `error` says why it could not be read.
struct InlineScript {
    QString element;
    QString error;
};
InlineScript inline_plotly_script();

// Each writer returns an error text, empty on success. Every write goes through
// a temporary file beside the target and a rename, so a failure leaves any
// earlier file at the path as it was.
QString write_export_file(const QString& path, QByteArrayView bytes);
// The page of `page` with plotly.js inline instead of `page.script`.
QString write_standalone_html(const QString& path, const Figure& figure, FigurePage page);
// `format` Png or Pdf (one page the size of the image).
QString write_figure_image(const QString& path, const QImage& image, ExportFormat format);

// The pixel size of still exports: the figure's layout height (500 when unset) and its width, or 1000.
QSize export_image_size(const Figure& figure);

// The figure drawn by Qt Charts (its first trace, see chart_fallback.h) at `size`;
// a null image for a figure Qt Charts cannot draw.
QImage render_with_qt_charts(const Figure& figure, const QString& theme, const QSize& size);

// Writes one figure in the format its file name asks for and reports once with
// finished(). Still images come from plotly itself in `surface` (a page with
// plotly.js loaded) or, without a surface, from Qt Charts.
class FigureExporter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FigureExporter)
public:
    explicit FigureExporter(QObject* parent = nullptr, int poll_ms = 50, int attempts = 600);
    ~FigureExporter() override;

    void start(const Figure& figure, const QString& path, const FigurePage& page, WebChartSurface* surface,
               const QString& theme);
    bool busy() const { return busy_; }

signals:
    void finished(const QString& path, const QString& error);

private:
    void poll();
    void fetch_image();
    void finish(const QString& error);
    void finish_later(const QString& error);

    QTimer* timer_ = nullptr;
    int attempts_ = 0;
    int left_ = 0;
    bool busy_ = false;
    QString token_;
    QString path_;
    ExportFormat format_ = ExportFormat::Png;
    WebChartSurface* surface_ = nullptr;
    QPointer<QWidget> surface_view_; // gone when the view (and with it the surface) was deleted
};

} // namespace kestrova::charts
