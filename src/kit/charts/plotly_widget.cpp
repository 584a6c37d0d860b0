#include "kit/charts/plotly_widget.h"

#include "kit/charts/chart_fallback.h"
#include "kit/charts/web_chart_warmup.h"

#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <exception>

Q_LOGGING_CATEGORY(lcPlotlyWidget, "src.ui.charts.PlotlyWidget")

namespace kestrova::charts {

PlotlyWidget::PlotlyWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(500, 450);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(5, 5, 5, 5);
    area_ = new QStackedWidget(this);
    area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    text_ = new QLabel(area_);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    area_->addWidget(text_);
    layout_->addWidget(area_, 1);
    mode_label_ = new QLabel(QStringLiteral("📊 Fallback Chart Mode (install the web view component for full interactivity)"), this);
    mode_label_->setAlignment(Qt::AlignCenter);
    mode_label_->setStyleSheet(QStringLiteral("font-size: 10px; padding: 5px;"));
    mode_label_->hide();
    layout_->addWidget(mode_label_);
}

// Web views are made one per event-loop pass. Making one holds the window's
// thread, and its page's first run of plotly.js holds the web engine for
// longer, so a chart on screen takes a warm view at once, other charts on
// screen follow, and charts out of sight wait here until no page is drawing:
// the first chart after a click is not kept waiting behind the views of tabs
// nobody opened yet, and those are made right after it, before they are opened.
struct ViewQueue {
    static constexpr int kStallMs = 2000; // a page that never reports stops holding the others
    static constexpr int kQuickMs = 500;  // nor does a warm one that is slow
    int spare_wait_ms = 8000; // then a view of its own (a warm-up that never finishes)
    static constexpr int kSparePollMs = 20;

    static ViewQueue& instance()
    {
        static ViewQueue queue;
        return queue;
    }

    void add(PlotlyWidget* chart, bool front)
    {
        chart->view_pending_ = true;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), chart), waiting.end());
        if (front)
            waiting.push_front(chart);
        else
            waiting.push_back(chart);
        schedule();
    }

    bool idle() const { return drawing == 0 || since_change.elapsed() >= kStallMs; }

    // Whether a chart on screen makes its view now. For the first chart of
    // the process, the warm view still loading plotly.js (a click soon after
    // the start) is worth waiting for: a new view would load it from the start.
    bool now_for_shown()
    {
        if (warm_web_chart_ready()) {
            spare_wait.invalidate();
            return true;
        }
        if (warm_web_chart_waiting() && !views_made) {
            if (!spare_wait.isValid())
                spare_wait.start();
            if (spare_wait.elapsed() < spare_wait_ms) {
                arm_in(kSparePollMs);
                return false;
            }
        }
        spare_wait.invalidate();
        return idle();
    }

    // `quick`: a page that holds plotly.js already was handed the figure.
    void started(bool quick)
    {
        ++drawing;
        if (quick)
            ++quick_drawing;
        since_change.restart();
    }

    void finished(bool quick)
    {
        drawing = std::max(0, drawing - 1);
        if (quick)
            quick_drawing = std::max(0, quick_drawing - 1);
        since_change.restart();
        if (!waiting.empty())
            schedule();
    }

    void schedule()
    {
        if (scheduled || !QCoreApplication::instance())
            return;
        scheduled = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [this] {
            scheduled = false;
            pump();
        });
    }

    void pump()
    {
        std::erase_if(waiting, [](const QPointer<PlotlyWidget>& chart) { return !chart || !chart->view_pending_; });
        if (waiting.empty()) {
            batch = false;
            return;
        }
        // A chart on screen goes first and waits only for a page that draws
        // with plotly.js loaded (a few frames: a first chart after a click);
        // one view is made per pass, so the window answers in between.
        if (quick_drawing > 0 && since_change.elapsed() < kQuickMs) {
            arm_stall(kQuickMs);
            return;
        }
        const auto shown = std::find_if(waiting.begin(), waiting.end(), [](const auto& chart) { return chart->isVisible(); });
        if (shown != waiting.end()) {
            if (!now_for_shown() && spare_wait.isValid())
                return; // polled until the warm view is ready
            QPointer<PlotlyWidget> chart = *shown;
            waiting.erase(shown);
            chart->view_pending_ = false;
            chart->show_in_new_view(PlotlyWidget::Adopt::Ready);
            if (!waiting.empty())
                schedule();
            return;
        }
        // Those out of sight start once the pages on screen have drawn, and
        // then all of them, one per pass, so they load side by side.
        if (!batch && !idle()) {
            arm_stall();
            return;
        }
        batch = true;
        QPointer<PlotlyWidget> chart = waiting.front();
        waiting.pop_front();
        chart->view_pending_ = false;
        // Out of sight, it leaves the warm view for the next chart on screen.
        chart->show_in_new_view(PlotlyWidget::Adopt::Never);
        schedule();
    }

    void arm_stall(int after_change_ms = kStallMs) { arm_in(int(std::max<qint64>(1, after_change_ms - since_change.elapsed()))); }

    void arm_in(int ms)
    {
        if (!stall) {
            stall = new QTimer(QCoreApplication::instance());
            stall->setSingleShot(true);
            QObject::connect(stall, &QTimer::timeout, QCoreApplication::instance(), [this] { pump(); });
        }
        if (!stall->isActive() || stall->remainingTime() > ms)
            stall->start(ms);
    }

    std::deque<QPointer<PlotlyWidget>> waiting;
    int drawing = 0;       // pages handed a figure that have not drawn it yet
    int quick_drawing = 0; // of which pages that held plotly.js already
    QElapsedTimer since_change;
    QElapsedTimer spare_wait; // since a chart on screen waits for the warm view to load
    bool views_made = false;  // a chart has taken a web view
    bool scheduled = false;
    bool batch = false; // making the views of the charts out of sight
    QTimer* stall = nullptr;
};

PlotlyWidget::~PlotlyWidget()
{
    page_done();
}

void PlotlyWidget::page_done()
{
    if (!drawing_)
        return;
    drawing_ = false;
    ViewQueue::instance().finished(quick_);
}

void PlotlyWidget::insert_controls(QWidget* controls)
{
    layout_->insertWidget(0, controls);
}

bool PlotlyWidget::may_load_web() const
{
    if (forced_chart_mode() != ChartMode::Auto)
        return false;
    if (web_)
        return true;
    return application_window_exposed();
}

void PlotlyWidget::update_chart(const Figure& figure)
{
    try {
        figure_ = figure;
        theme_figure(figure_, current_theme);
        has_figure_ = true;
        if (forced_chart_mode() == ChartMode::Text) {
            show_text(text_from_figure(figure_));
            return;
        }
        if (may_load_web() && !web_ && web_charts_available()) {
            ViewQueue& queue = ViewQueue::instance();
            const bool on_screen = isVisible();
            if (!on_screen || !queue.now_for_shown()) {
                queue.add(this, on_screen);
                return;
            }
            view_pending_ = false;
            make_web_view(Adopt::Ready);
        }
        if (web_ && forced_chart_mode() == ChartMode::Auto) {
            show_web(figure_);
            return;
        }
        upgrade_pending_ = forced_chart_mode() == ChartMode::Auto && web_charts_available();
        show_qt_chart(figure_);
    } catch (const std::exception& error) {
        show_error(QString::fromUtf8(error.what()));
    }
}

void PlotlyWidget::make_web_view(Adopt adopt)
{
    qCInfo(lcPlotlyWidget).noquote() << QStringLiteral("Setting up WebEngine view for ") + QString::fromLatin1(metaObject()->className());
    // A view warmed after the main window's first paint already holds plotly.js.
    const bool take_warm = adopt == Adopt::Ready && warm_web_chart_ready();
    const AdoptedSurface warm = take_warm ? adopt_warm_web_surface(area_) : AdoptedSurface{};
    web_ = warm.surface ? warm.surface : create_web_surface(area_);
    page_ready_ = warm.surface && warm.page_ready;
    if (!web_)
        return;
    ViewQueue::instance().views_made = true;
    area_->addWidget(web_->widget());
    web_->on_console = [this](const QString& message) {
        emit console_message(message);
        if (message == QLatin1String("kestrova-chart-ready")) {
            page_ready_ = true;
            page_done();
            emit chart_rendered();
        } else if (message.startsWith(QLatin1String("kestrova-chart-error"))) {
            page_done();
        }
    };
    web_->on_blocked = [this](const QUrl& url) { emit request_blocked(url); };
    connect(web_->widget(), &QObject::destroyed, this, [this, surface = web_] {
        if (web_ != surface)
            return; // a view this chart let go of
        web_ = nullptr;
        page_done();
    });
    style_web_view();
}

void PlotlyWidget::show_in_new_view(Adopt adopt)
{
    try {
        if (!web_ && may_load_web())
            make_web_view(adopt);
        if (web_) {
            show_web(figure_);
            return;
        }
        show_qt_chart(figure_);
    } catch (const std::exception& error) {
        show_error(QString::fromUtf8(error.what()));
    }
}

void PlotlyWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (web_ && drawing_ && !page_ready_ && warm_web_chart_ready()) {
        // Shown while its own page still loads plotly.js: the warm view draws it sooner.
        QTimer::singleShot(0, this, [this] {
            if (!web_ || !drawing_ || page_ready_ || !isVisible() || !warm_web_chart_ready())
                return;
            WebChartSurface* loading = web_;
            loading->on_console = nullptr;
            loading->on_blocked = nullptr;
            web_ = nullptr;
            page_done();
            area_->removeWidget(loading->widget());
            loading->widget()->deleteLater();
            show_in_new_view(Adopt::Ready);
        });
        return;
    }
    if (view_pending_ && has_figure_) {
        // Shown while waiting for a view: it goes before those still out of sight.
        QTimer::singleShot(0, this, [this] {
            if (!view_pending_ || !isVisible())
                return;
            if (ViewQueue::instance().now_for_shown()) {
                view_pending_ = false;
                show_in_new_view(Adopt::Ready);
            } else {
                ViewQueue::instance().add(this, true);
            }
        });
        return;
    }
    if (upgrade_pending_ && has_figure_) {
        // After this paint the window is on screen: move the drawing to the web view.
        QTimer::singleShot(0, this, [this] {
            if (upgrade_pending_ && may_load_web()) {
                upgrade_pending_ = false;
                Figure figure = figure_;
                update_chart(figure);
            }
        });
    }
}

void PlotlyWidget::show_web(const Figure& themed)
{
    const QUrl base = plotly_base_url();
    if (base.isEmpty()) {
        show_error(QStringLiteral("plotly.min.js is missing beside the application"));
        return;
    }
    if (page_ready_) {
        // The page already holds plotly.js: hand it the new figure and theme instead of reloading 4 MB of script.
        web_->run_script(chart_update_script(themed, current_theme), {});
    } else {
        web_->set_page(chart_page_html(themed, current_theme), base);
    }
    if (!drawing_) {
        drawing_ = true;
        quick_ = page_ready_;
        ViewQueue::instance().started(quick_);
    }
    area_->setCurrentWidget(web_->widget());
    drop_qt_chart();
    mode_label_->hide();
    display_ = Display::Web;
}

void PlotlyWidget::show_qt_chart(const Figure& themed)
{
    QChart* chart = qt_chart_from_figure(themed, current_theme);
    if (!chart) {
        const QString type = first_trace_type(themed);
        show_text(type.isEmpty() ? QStringLiteral("No data available") : text_from_figure(themed));
        mode_label_->setVisible(!web_charts_available());
        return;
    }
    auto* view = new QChartView(chart, area_);
    view->setRenderHint(QPainter::Antialiasing);
    if (qt_chart_)
        qt_chart_->deleteLater();
    qt_chart_ = view;
    area_->addWidget(view);
    area_->setCurrentWidget(view);
    mode_label_->setVisible(!web_charts_available());
    display_ = Display::QtCharts;
    emit chart_rendered();
}

// The drawing made before the web view took over is not needed again.
void PlotlyWidget::drop_qt_chart()
{
    if (!qt_chart_)
        return;
    area_->removeWidget(qt_chart_);
    qt_chart_->deleteLater();
    qt_chart_ = nullptr;
}

void PlotlyWidget::show_text(const QString& text)
{
    const ChartColors c = chart_colors(current_theme);
    text_->setStyleSheet(QStringLiteral("color: %1; background-color: %2; font-size: 14px;").arg(c.text, c.background));
    text_->setText(text);
    area_->setCurrentWidget(text_);
    display_ = Display::Text;
    emit chart_rendered();
}

void PlotlyWidget::show_error(const QString& message)
{
    qCWarning(lcPlotlyWidget).noquote() << QStringLiteral("Chart Error: ") + message;
    if (web_ && forced_chart_mode() == ChartMode::Auto) {
        page_ready_ = false;
        page_done(); // the error page reports nothing
        web_->set_page(chart_error_html(message), plotly_base_url());
        area_->setCurrentWidget(web_->widget());
        display_ = Display::Web;
        return;
    }
    text_->setStyleSheet(QStringLiteral("color: red; font-size: 14px;"));
    text_->setText(QStringLiteral("Chart Error:\n") + message);
    area_->setCurrentWidget(text_);
    display_ = Display::Text;
}

QString PlotlyWidget::fallback_text() const
{
    return text_->text();
}

void PlotlyWidget::style_web_view()
{
    if (!web_)
        return;
    const ChartColors c = chart_colors(current_theme);
    QWidget* view = web_->widget();
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setMinimumSize(450, 400);
    view->setStyleSheet(QStringLiteral("QWebEngineView, QWebEngineView * { background-color: %1; }"
                                       " QWebEngineView { border: 1px solid %2; border-radius: 4px; }")
                            .arg(c.background, c.border));
    web_->set_background(QColor(c.background));
}

void PlotlyWidget::update_theme(const QString& theme)
{
    current_theme = theme;
    style_web_view();
    mode_label_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; padding: 5px;").arg(chart_colors(theme).text));
    if (!current_data.has_rows())
        return;
    try {
        redraw_current_data();
    } catch (const std::exception& error) {
        qCDebug(lcPlotlyWidget).noquote() << QString::fromUtf8(error.what());
    }
}

void PlotlyWidget::clear_chart()
{
    try {
        update_chart(no_data_figure());
    } catch (const std::exception&) {
    }
}

void set_warm_view_patience(int milliseconds)
{
    ViewQueue::instance().spare_wait_ms = milliseconds;
}

} // namespace kestrova::charts
