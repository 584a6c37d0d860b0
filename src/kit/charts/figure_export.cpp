/*
 * Picks an output format from the file name's ending and turns a figure into a page or a still
 * image on disk. Pages are assembled here and written at once. Still images are drawn either by Qt
 * Charts or by plotly in a live web page, where a script starts the drawing, a timer polls for its
 * end and the result is fetched as a data URL. The exporter runs one export at a time, and its
 * outcomes reach the caller through finished() from a later event-loop pass.
 */
#include "kit/charts/figure_export.h"

#include "core/base/atomic_file.h"
#include "kit/charts/chart_fallback.h"
#include "kit/charts/web_chart_surface.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace kestrova::charts {

namespace {

// Kinds of content without a directive of their own fall under default-src 'none' and are refused.
// In script-src, 'self' admits plotly.min.js loaded by URL, and 'unsafe-inline' admits both the
// inlined copy and the script that draws the figure.
const QString kSecurityPolicy = QStringLiteral(
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'self' 'unsafe-inline' "
    "'unsafe-eval'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:\">\n");

// The file name is appended directly to the folder, so the base URL has to end in a slash. An
// empty result means there is no local copy.
QString plotly_file()
{
    const QUrl base = plotly_base_url();
    return base.isEmpty() ? QString() : base.toLocalFile() + QStringLiteral("plotly.min.js");
}

} // namespace

std::optional<ExportFormat> export_format_for(const QString& file_name)
{
    const QString lower = file_name.toLower();
    if (lower.endsWith(QLatin1String(".html")))
        return ExportFormat::Html;
    if (lower.endsWith(QLatin1String(".png")))
        return ExportFormat::Png;
    if (lower.endsWith(QLatin1String(".pdf")))
        return ExportFormat::Pdf;
    return std::nullopt;
}

QString local_plotly_script()
{
    return QStringLiteral("<script src=\"plotly.min.js\"></script>\n");
}

// The parts of `page` go in unescaped, so body_style must not contain a double quote. The policy
// stands before page.script because a meta policy only governs what follows it, and the JSON block
// stands before the drawing script because that script reads it as soon as it runs.
QString figure_page_html(const Figure& figure, const FigurePage& page)
{
    const QString body = page.body_style.isEmpty() ? QStringLiteral("<body>\n")
                                                   : QStringLiteral("<body style=\"%1\">\n").arg(page.body_style);
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n") + kSecurityPolicy + page.script
           + page.head_style + QStringLiteral("</head>\n") + body
           + QStringLiteral("<div id=\"chart\" class=\"plotly-graph-div\"></div>\n"
                            "<script type=\"application/json\" id=\"figure\">")
           + QString::fromStdString(script_safe_json(figure))
           + QStringLiteral("</script>\n<script>\n"
                            "(function () {\n"
                            "  if (!window.Plotly) { console.log('kestrova-chart-error: plotly.js not loaded'); return; }\n"
                            "  var figure = JSON.parse(document.getElementById('figure').textContent);\n"
                            "  Plotly.newPlot('chart', figure.data, figure.layout, {responsive: true, displaylogo: false})\n"
                            "    .then(function () { console.log('kestrova-chart-ready'); },\n"
                            "          function (e) { console.log('kestrova-chart-error: ' + e); });\n"
                            "})();\n</script>\n</body>\n</html>\n");
}

// Exactly one of the two fields is filled, so callers can decide by `error` alone.
InlineScript inline_plotly_script()
{
    const QString path = plotly_file();
    if (path.isEmpty())
        return {{}, QStringLiteral("plotly.min.js is missing beside the application")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    const QByteArray script = file.readAll();
    // Inline, the script's text must not be able to close its own element.
    if (script.isEmpty() || script.contains("</script") || script.contains("</SCRIPT") || script.contains("<!--"))
        return {{}, QStringLiteral("%1 cannot be placed inside a page").arg(path)};
    return {QStringLiteral("<script>") + QString::fromUtf8(script) + QStringLiteral("</script>\n"), {}};
}

QString write_export_file(const QString& path, QByteArrayView bytes)
{
    if (path.isEmpty())
        return QStringLiteral("no file name given");
    // A folder cannot be replaced by a file, so it is refused before a temporary file is made.
    if (QFileInfo(path).isDir())
        return QStringLiteral("%1 is a folder").arg(path);
    const QString temp = path + QStringLiteral(".tmp");
    const atomic_file::ReplaceResult result = atomic_file::replace_file(path, temp, bytes);
    // The temporary file is removed only when the target was not replaced. An error reported
    // despite a replacement still reaches the caller.
    if (!result.error.isEmpty() && !result.replaced)
        QFile::remove(temp); // no half-written file left beside the user's
    return result.error;
}

// `page` is taken by value, so swapping its script for the inline one leaves the caller's page as
// it was. Nothing is written when plotly.js cannot be inlined.
QString write_standalone_html(const QString& path, const Figure& figure, FigurePage page)
{
    InlineScript script = inline_plotly_script();
    if (!script.error.isEmpty())
        return script.error;
    page.script = std::move(script.element);
    return write_export_file(path, figure_page_html(figure, page).toUtf8());
}

QString write_figure_image(const QString& path, const QImage& image, ExportFormat format)
{
    if (image.isNull())
        return QStringLiteral("there is no image to write");
    // The image is encoded in memory first, so an encoding failure never touches the file at
    // `path`.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == ExportFormat::Png) {
        if (!image.save(&buffer, "PNG"))
            return QStringLiteral("the image could not be encoded as PNG");
    } else if (format == ExportFormat::Pdf) {
        QPdfWriter pdf(&buffer);
        constexpr int kDpi = 96;
        pdf.setResolution(kDpi);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Converts pixels to points at 96 dots per inch: an image 1000 pixels wide gives 1000 * 72
        // / 96 = 750 points, which is 1000 dots again at that resolution. ExactMatch keeps Qt from
        // swapping the size for a similar standard paper size.
        pdf.setPageSize(QPageSize(QSizeF(image.width() * 72.0 / kDpi, image.height() * 72.0 / kDpi), QPageSize::Point,
                                  QString(), QPageSize::ExactMatch));
        QPainter painter;
        if (!painter.begin(&pdf))
            return QStringLiteral("the PDF could not be started");
        painter.drawImage(QRect(QPoint(0, 0), pdf.pageLayout().paintRectPixels(kDpi).size()), image);
        // Ending the painter completes the PDF, which must happen before the buffer is closed and
        // its bytes are written out.
        painter.end();
    } else {
        return QStringLiteral("a page is not an image format");
    }
    buffer.close();
    return write_export_file(path, bytes);
}

QSize export_image_size(const Figure& figure)
{
    int width = 1000, height = 500;
    // Each key is checked before it is read, because operator[] on a const JSON object must not be
    // given a missing key.
    if (figure.contains("layout") && figure["layout"].is_object()) {
        const Figure& layout = figure["layout"];
        // Width and height are judged separately: a missing, non-numeric or below-10 value keeps
        // its default, and fractions are cut off. A layout with width 640.7 and height 9 gives 640
        // x 500.
        if (layout.contains("width") && layout["width"].is_number() && layout["width"].get<double>() >= 10)
            width = int(layout["width"].get<double>());
        if (layout.contains("height") && layout["height"].is_number() && layout["height"].get<double>() >= 10)
            height = int(layout["height"].get<double>());
    }
    return {width, height};
}

QImage render_with_qt_charts(const Figure& figure, const QString& theme, const QSize& size)
{
    QChart* chart = qt_chart_from_figure(figure, theme);
    if (!chart)
        return {};
    QChartView view(chart); // takes the chart
    view.setRenderHint(QPainter::Antialiasing);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show(); // lays the chart out without putting a window on screen
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
    image.fill(QColor(chart_colors(theme).background));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.render(&painter);
    // The painter has to let go of the image before the image is returned.
    painter.end();
    return image;
}

// ---- exporter ----

FigureExporter::FigureExporter(QObject* parent, int poll_ms, int attempts)
    : QObject(parent), timer_(new QTimer(this)), attempts_(attempts)
{
    timer_->setInterval(poll_ms);
    connect(timer_, &QTimer::timeout, this, &FigureExporter::poll);
}

FigureExporter::~FigureExporter() = default;

// State is reset before the signal, so busy() already reads false in the slots.
void FigureExporter::finish(const QString& error)
{
    timer_->stop();
    busy_ = false;
    surface_ = nullptr;
    emit finished(path_, error);
}

// busy_ stays true until the queued call runs, so a start() in between is refused. The timer is
// tied to this object, and nothing is emitted if it is deleted first.
void FigureExporter::finish_later(const QString& error)
{
    // Callers see finished() after start() returned, whatever the path taken.
    QTimer::singleShot(0, this, [this, error] { finish(error); });
}

void FigureExporter::start(const Figure& figure, const QString& path, const FigurePage& page, WebChartSurface* surface,
                           const QString& theme)
{
    // The refusal carries the new path and leaves the running export's path_ and state alone.
    if (busy_) {
        QTimer::singleShot(0, this, [this, path] {
            emit finished(path, QStringLiteral("another export of this chart is still running"));
        });
        return;
    }
    busy_ = true;
    path_ = path;
    const auto format = export_format_for(path);
    if (!format) {
        finish_later(QStringLiteral("%1 does not end in .html, .png or .pdf").arg(QFileInfo(path).fileName()));
        return;
    }
    format_ = *format;
    if (format_ == ExportFormat::Html) {
        // The page is written before start() returns; only the report is delayed.
        finish_later(write_standalone_html(path, figure, page));
        return;
    }
    const QSize size = export_image_size(figure);
    if (!surface) {
        const QImage image = render_with_qt_charts(figure, theme, size);
        finish_later(image.isNull() ? QStringLiteral("this chart cannot be drawn as an image without the web view")
                                    : write_figure_image(path, image, format_));
        return;
    }
    surface_ = surface;
    surface_view_ = surface->widget();
    // A fresh key for each export keeps its result apart from others on the same page. Id128 gives
    // plain hex digits without braces or dashes.
    token_ = QStringLiteral("__kestrovaExport_") + QUuid::createUuid().toString(QUuid::Id128);
    left_ = attempts_;
    // The figure goes in as data; plotly draws it off screen at the export size, whatever the view's size.
    const QString script
        = QStringLiteral("(function () { var key = '%1'; window[key] = {done: false};"
                         " if (!window.Plotly) { window[key] = {done: true, error: 'plotly.js not loaded'}; return; }"
                         " var figure = %2;"
                         " Plotly.toImage({data: figure.data, layout: figure.layout}, {format: 'png', width: %3, height: %4})"
                         ".then(function (url) { window[key] = {done: true, url: url}; },"
                         " function (e) { window[key] = {done: true, error: String(e)}; }); })();")
              .arg(token_, QString::fromStdString(script_safe_json(figure)))
              .arg(size.width())
              .arg(size.height());
    surface_->run_script(script, {});
    timer_->start();
}

void FigureExporter::poll()
{
    // The guarded widget pointer is tested before surface_ is used, since surface_ itself is a
    // plain pointer that does not notice a deletion.
    if (!surface_view_) {
        finish(QStringLiteral("the chart view was closed before the image was ready"));
        return;
    }
    // With the default 600 attempts, 600 polls ask the page and the 601st gives up; at 50 ms apart
    // that is at least 30 seconds.
    if (--left_ < 0) {
        finish(QStringLiteral("the chart view did not produce the image"));
        return;
    }
    // The timer rests while an answer is outstanding, so questions never overlap. The callback
    // restarts it if the image is not done.
    timer_->stop();
    // The answer may arrive after the exporter is gone, so the callback holds a guarded pointer
    // instead of `this`.
    QPointer<FigureExporter> self(this);
    surface_->run_script(QStringLiteral("(function () { var s = window['%1']; return s ? s.done : false; })()").arg(token_),
                         [self](const QVariant& done) {
                             if (!self || !self->busy_)
                                 return;
                             if (done.toBool())
                                 self->fetch_image();
                             else
                                 self->timer_->start();
                         });
}

void FigureExporter::fetch_image()
{
    if (!surface_view_) {
        finish(QStringLiteral("the chart view was closed before the image was ready"));
        return;
    }
    QPointer<FigureExporter> self(this);
    // Reading the entry also deletes it, so the image text does not stay in the page. The state
    // travels as a JSON string and is parsed again below.
    surface_->run_script(
        QStringLiteral("(function () { var s = window['%1']; delete window['%1']; return JSON.stringify(s); })()").arg(token_),
        [self](const QVariant& value) {
            if (!self || !self->busy_)
                return;
            // An answer that is not a JSON object becomes an empty one, which has neither `error`
            // nor `url` and ends as "no readable image".
            const QJsonObject state = QJsonDocument::fromJson(value.toString().toUtf8()).object();
            if (state.contains(QLatin1String("error"))) {
                self->finish(QStringLiteral("plotly could not draw the image: ") + state.value(QLatin1String("error")).toString());
                return;
            }
            const QString url = state.value(QLatin1String("url")).toString();
            const QLatin1String prefix("data:image/png;base64,");
            QImage image;
            // A missing prefix and undecodable data both leave the image null, so the one check
            // below covers them.
            if (url.startsWith(prefix))
                image.loadFromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG");
            if (image.isNull()) {
                self->finish(QStringLiteral("the chart view returned no readable image"));
                return;
            }
            // The fetched picture is a PNG for either format; for a PDF it is placed on a page as
            // pixels.
            self->finish(write_figure_image(self->path_, image, self->format_));
        });
}

} // namespace kestrova::charts
