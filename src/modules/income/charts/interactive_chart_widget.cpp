/*
 * Takes a chart from table to screen and on to an exported file. update_chart() stores the table,
 * draw() has the subclass build a figure, themes and keeps it, and show_page() gives it to the web
 * view or parks it in pending_ while no window is on screen. showEvent(), eventFilter() and
 * show_pending() bring a parked figure out later. If the library or the web engine is missing, a
 * notice takes the place of the view. A subclass adds its controls before finish_controls(), so
 * that the export button ends the row.
 */
#include "modules/income/charts/interactive_chart_widget.h"

#include "kit/charts/figure_export.h"
#include "kit/charts/web_charts_loader.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QEvent>

#include <exception>

Q_LOGGING_CATEGORY(lcIncomeCharts, "src.modules.income.charts.interactive_chart_widget.InteractiveChartWidget")

using namespace Qt::StringLiterals;

namespace kestrova::income::charts {

using kestrova::charts::ChartMode;

// Lightness runs from 0 to 255, so a window colour of #2b2b2b (43) gives dark and #f0f0f0 (240)
// gives light.
QString resolve_chart_theme(const QString& requested)
{
    const QVariant app_theme = qApp ? qApp->property("current_theme") : QVariant();
    // A property set to an empty string counts as no theme, the same as one never set.
    if (app_theme.isValid() && !app_theme.toString().isEmpty())
        return app_theme.toString();
    // Nothing names a theme: the palette tells a dark desktop from a light one.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? u"dark"_s : u"light"_s;
}

InteractiveChartWidget::InteractiveChartWidget(QWidget* parent, const QString& theme, const QString& export_prefix)
    : QWidget(parent), current_theme_(resolve_chart_theme(theme)), export_prefix_(export_prefix)
{
    // During this constructor metaObject() still answers for the base class, so the log does not
    // name the subclass being built.
    qCInfo(lcIncomeCharts).noquote() << QString::fromLatin1(metaObject()->className()) + u" theme: "_s + current_theme_;
    const ThemeColors c = theme_colors(current_theme_);
    // The name ties the style rule to this widget and keeps the border off its children. A QWidget
    // subclass paints such a rule only with WA_StyledBackground set.
    setObjectName(u"interactiveChart"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#interactiveChart { border: 1px solid %1; border-radius: 4px; }"_s.arg(c.border));
    setMinimumSize(300, 200);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* frame = new QFrame(this);
    frame->setStyleSheet(u"QFrame { border: 1px solid %1; border-radius: 4px; padding: 5px; }"_s.arg(c.border));
    controls_ = new QHBoxLayout(frame);
    layout->addWidget(frame);

    area_ = new QStackedWidget(this);
    area_->setMinimumSize(300, 200);
    area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    blank_ = new QWidget(area_);
    blank_->setAttribute(Qt::WA_StyledBackground);
    blank_->setStyleSheet(u"background-color: %1;"_s.arg(c.background));
    // Added first, so the stack shows this page until a notice or the web view takes over.
    area_->addWidget(blank_);
    notice_ = new QLabel(area_);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setStyleSheet(
        u"color: #ff9800; font-size: 12px; padding: 20px; border: 1px solid %1; border-radius: 4px;"_s.arg(c.border));
    area_->addWidget(notice_);
    layout->addWidget(area_, 1);

    exporter_ = new kestrova::charts::FigureExporter(this);
    connect(exporter_, &kestrova::charts::FigureExporter::finished, this, [this](const QString& path, const QString& error) {
        if (!error.isEmpty()) {
            qCWarning(lcIncomeCharts).noquote() << u"Export failed: "_s + error;
            if (report_export_)
                QMessageBox::warning(this, u"Export Chart"_s, u"Export failed: "_s + error);
        } else {
            qCInfo(lcIncomeCharts).noquote() << u"Chart exported to "_s + path;
        }
        // Cleared before the signal goes out, so an export started from a connected slot does not
        // inherit the message box.
        report_export_ = false;
        emit export_finished(path, error);
    });

    // In both notice cases pending_ stays empty, so showEvent() has nothing to wait for and makes
    // no view.
    if (kestrova::charts::plotly_base_url().isEmpty()) {
        library_missing_ = true;
        show_notice(u"Interactive charts require the Plotly charting library (plotly.min.js), "
                    u"which is missing beside the application."_s);
    } else if (kestrova::charts::forced_chart_mode() != ChartMode::Auto) {
        web_missing_ = true;
        show_notice(u"Interactive charts require QWebEngineWidgets."_s);
    } else {
        // The first chart names the subclass, known only once construction is over.
        pending_.emplace(Figure::object(), PageKind::Theme);
        waiting_ = true;
    }
}

InteractiveChartWidget::~InteractiveChartWidget() = default;

void InteractiveChartWidget::finish_controls()
{
    controls_->addStretch();
    auto* button = new QPushButton(u"Export Chart"_s, controls_->parentWidget());
    connect(button, &QPushButton::clicked, this, &InteractiveChartWidget::on_export_clicked);
    controls_->addWidget(button);
}

QString InteractiveChartWidget::default_export_name() const
{
    return export_prefix_ + QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s) + u".html"_s;
}

QString InteractiveChartWidget::notice_text() const
{
    return area_->currentWidget() == notice_ ? notice_->text() : QString();
}

void InteractiveChartWidget::show_notice(const QString& text)
{
    notice_->setText(text);
    area_->setCurrentWidget(notice_);
}

void InteractiveChartWidget::update_chart(const Table& table)
{
    // Stored before drawing, so redraw() works on the new table even if build_figure() throws
    // here.
    current_data_ = table;
    QString first_row;
    if (table.has_rows())
        for (int c = 0; c < table.column_count(); ++c)
            first_row += (c ? u", "_s : QString()) + table.cell(0, c).to_display_text();
    qCDebug(lcIncomeCharts).noquote() << u"%1 rows, columns %2; first row: %3"_s.arg(table.row_count())
                                             .arg(table.columns().join(u", "_s), first_row);
    draw();
}

void InteractiveChartWidget::reset_chart()
{
    current_data_ = Table();
    // Without a figure, a later export reports an error instead of writing the forgotten chart.
    current_fig_.reset();
    if (library_missing_ || web_missing_)
        return;
    // The subclass name is known by now, so if this figure has to be parked it is later shown as
    // it is, with waiting_ off.
    Figure waiting = waiting_figure(chart_class_name(), current_theme_);
    theme_income_figure(waiting, current_theme_);
    show_page(waiting, PageKind::Theme);
}

void InteractiveChartWidget::redraw()
{
    // Qt does not support exceptions leaving a slot, so a failure after a control change ends
    // here, while update_chart() calls draw() directly and lets it through.
    try {
        draw();
    } catch (const std::exception& error) {
        qCWarning(lcIncomeCharts).noquote() << u"Error updating chart: "_s + QString::fromUtf8(error.what());
    }
}

void InteractiveChartWidget::draw()
{
    if (!current_data_.has_rows() || library_missing_)
        return;
    // Charts that can do without a view go on and build their figure for export; show_page() then
    // returns at once.
    if (web_missing_ && !draws_without_web_view())
        return;
    std::optional<ChartFigure> built = build_figure(current_data_);
    if (!built)
        return;
    // Themed before it is kept, so the screen and the export start from the same figure.
    theme_income_figure(built->figure, current_theme_);
    current_fig_ = built->figure;
    current_page_ = built->page;
    show_page(built->figure, built->page);
}

void InteractiveChartWidget::show_page(const Figure& figure, PageKind kind)
{
    if (web_missing_ || library_missing_)
        return;
    // Creation fails either because no window is on screen yet, which is worth waiting for, or
    // because there is no web engine, in which case pending_ has already been cleared. A newer
    // figure replaces a parked one, so just the latest is shown.
    if (!web_ && !try_create_surface()) {
        if (!web_missing_) { // kept until the window is on screen
            pending_.emplace(figure, kind);
            waiting_ = false;
        }
        return;
    }
    pending_.reset();
    waiting_ = false;
    // Plotly.react() needs a page of the same kind that has reported ready. A figure arriving
    // while a page is still loading takes the other branch and replaces the whole page.
    if (page_ready_ && page_kind_ == kind) {
        // plotly.js is already loaded in the page: hand it the new figure as data.
        web_->run_script(u"(function () { var figure = "_s + QString::fromStdString(kestrova::charts::script_safe_json(figure))
                             + u"; Plotly.react('chart', figure.data, figure.layout)"
                               u".then(function () { console.log('kestrova-chart-ready'); },"
                               u" function (e) { console.log('kestrova-chart-error: ' + e); }); })();"_s,
                         {});
    } else {
        // Off until the new page logs kestrova-chart-ready; meanwhile export_chart() passes the
        // exporter a null view.
        page_ready_ = false;
        page_kind_ = kind;
        web_->set_page(kestrova::charts::figure_page_html(
                           figure, chart_page(kind, current_theme_, kestrova::charts::local_plotly_script())),
                       kestrova::charts::plotly_base_url());
    }
    area_->setCurrentWidget(web_->widget());
    web_->widget()->show();
    web_->widget()->update();
}

bool InteractiveChartWidget::try_create_surface()
{
    // The missing flags are never cleared, so a failed creation is final. Having no window on
    // screen sets neither flag, and a later call may succeed.
    if (web_ || web_missing_ || library_missing_)
        return web_ != nullptr;
    // The web engine is mapped only once a window of the application is on screen.
    if (!kestrova::charts::application_window_exposed())
        return false;
    web_ = kestrova::charts::web_charts_available() ? kestrova::charts::create_web_surface(area_) : nullptr;
    if (!web_) {
        // Set before the redraw() below, so the nested draw() stops at the top of show_page()
        // instead of coming back here.
        web_missing_ = true;
        current_fig_.reset();
        pending_.reset();
        show_notice(u"Interactive charts require QWebEngineWidgets."_s);
        // Charts that draw without a view still keep their figure for export.
        if (draws_without_web_view())
            redraw();
        return false;
    }
    QWidget* view = web_->widget();
    view->setMinimumSize(300, 200);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setStyleSheet(u"background-color: %1; border: none;"_s.arg(theme_colors(current_theme_).background));
    area_->addWidget(view);
    // The page answers through its console. A ready message allows Plotly.react() from then on and
    // emits chart_shown(), also after a redraw within the same page.
    web_->on_console = [this](const QString& message) {
        emit console_message(message);
        if (message == u"kestrova-chart-ready"_s) {
            page_ready_ = true;
            emit chart_shown();
        } else if (message.startsWith(u"kestrova-chart-error"_s)) {
            qCWarning(lcIncomeCharts).noquote() << message;
        }
    };
    connect(view, &QObject::destroyed, this, [this] {
        web_ = nullptr;
        page_ready_ = false;
    });
    return true;
}

void InteractiveChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!pending_ || web_)
        return;
    // The view is made once the window is on screen, which may come after this show.
    if (QWindow* handle = window()->windowHandle(); handle && handle != watched_window_) {
        // The widget may have moved to another top-level window since its last show, and one
        // window at a time is watched.
        if (watched_window_)
            watched_window_->removeEventFilter(this);
        watched_window_ = handle;
        handle->installEventFilter(this);
    }
    // Posted so that the show can finish first. If the window is still not exposed by then, the
    // Expose event caught in eventFilter() starts another try.
    QTimer::singleShot(0, this, &InteractiveChartWidget::show_pending);
}

bool InteractiveChartWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Several Expose events may queue several calls; show_pending() tests pending_ and web_ again,
    // so the surplus ones do nothing.
    if (watched == watched_window_ && event->type() == QEvent::Expose && pending_ && !web_)
        QTimer::singleShot(0, this, &InteractiveChartWidget::show_pending);
    return QWidget::eventFilter(watched, event);
}

void InteractiveChartWidget::show_pending()
{
    // try_create_surface() stands last because it has effects: it may make the view or put up the
    // notice. A hidden widget keeps its figure parked until it is shown again.
    if (!pending_ || web_ || !isVisible() || !try_create_surface())
        return;
    if (watched_window_) {
        watched_window_->removeEventFilter(this);
        watched_window_ = nullptr;
    }
    // This has to be a copy, because show_page() resets pending_ while it still uses the figure.
    auto [figure, kind] = *pending_;
    if (waiting_) {
        figure = waiting_figure(chart_class_name(), current_theme_);
        theme_income_figure(figure, current_theme_);
    }
    show_page(figure, kind);
}

QString InteractiveChartWidget::chart_class_name() const
{
    const QString name = QString::fromLatin1(metaObject()->className());
    // "kestrova::income::charts::InteractivePieChartWidget" becomes "InteractivePieChartWidget".
    // With no colon lastIndexOf() gives -1, and mid(0) keeps the whole name.
    return name.mid(name.lastIndexOf(u':') + 1);
}

void InteractiveChartWidget::export_chart(const QString& file_name)
{
    if (!current_fig_) {
        qCInfo(lcIncomeCharts).noquote() << u"Chart export not available in fallback mode"_s;
        // Reported from the event loop, so export_finished() comes after export_chart() has
        // returned and the caller has time to start waiting for it.
        QTimer::singleShot(0, this, [this, file_name] {
            const QString error = u"no chart has been drawn yet, so there is nothing to export"_s;
            if (report_export_)
                QMessageBox::warning(this, u"Export Chart"_s, u"Export failed: "_s + error);
            report_export_ = false;
            emit export_finished(file_name, error);
        });
        return;
    }
    exporter_->start(*current_fig_, file_name, chart_page(current_page_, current_theme_, {}),
                     page_ready_ ? web_ : nullptr, current_theme_);
}

void InteractiveChartWidget::on_export_clicked()
{
    const QString name = QFileDialog::getSaveFileName(this, u"Export Chart"_s, default_export_name(),
                                                      u"HTML Files (*.html);;PNG Files (*.png);;PDF Files (*.pdf)"_s);
    if (name.isEmpty())
        return;
    // Set once a name has been chosen, so a cancelled dialog does not make a later export from
    // code open a message box.
    report_export_ = true;
    export_chart(name);
}

} // namespace kestrova::income::charts
