#include "kit/charts/plotly_widget.h"

#include "kit/charts/chart_fallback.h"
#include "kit/charts/web_chart_warmup.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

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

PlotlyWidget::~PlotlyWidget() = default;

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
            qCInfo(lcPlotlyWidget).noquote() << QStringLiteral("Setting up WebEngine view for ") + QString::fromLatin1(metaObject()->className());
            // A view warmed after the main window's first paint already holds plotly.js.
            const AdoptedSurface warm = adopt_warm_web_surface(area_);
            web_ = warm.surface ? warm.surface : create_web_surface(area_);
            page_ready_ = warm.surface && warm.page_ready;
            if (web_) {
                area_->addWidget(web_->widget());
                web_->on_console = [this](const QString& message) {
                    emit console_message(message);
                    if (message == QLatin1String("kestrova-chart-ready")) {
                        page_ready_ = true;
                        emit chart_rendered();
                    }
                };
                web_->on_blocked = [this](const QUrl& url) { emit request_blocked(url); };
                QPointer<QWidget> view = web_->widget();
                connect(view, &QObject::destroyed, this, [this] { web_ = nullptr; });
                style_web_view();
            }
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

void PlotlyWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    area_->setCurrentWidget(web_->widget());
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

} // namespace kestrova::charts
