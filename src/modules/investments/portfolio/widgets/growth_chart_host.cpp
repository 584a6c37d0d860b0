/*
 * Shows a stored figure, a rich text page or a fallback notice in one stack, with one of the three
 * in front. A new figure is only kept and marked as pending; drawing waits until the widget is
 * visible in an exposed window, and the show event and a short timer bring it there. The first
 * such moment also tests, once, whether charts can be shown at all, and that answer then decides
 * between chart and notice for the rest of the widget's life.
 */
#include "modules/investments/portfolio/widgets/growth_chart_host.h"

#include "kit/charts/plotly_widget.h"
#include "kit/charts/web_charts_loader.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

Q_LOGGING_CATEGORY(lcGrowthChart, "src.modules.investments.widgets.growth_chart_host")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// The growth chart keeps the dark look of its pages in every theme.
const QString kChartTheme = u"dark"_s;
constexpr int kExposeRetryMs = 50;

} // namespace

GrowthChartHost::GrowthChartHost(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(400);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    page_ = new QLabel;
    page_->setTextFormat(Qt::RichText);
    page_->setAlignment(Qt::AlignCenter);
    page_->setWordWrap(true);
    page_->setStyleSheet(u"QLabel { background-color: #1e1e1e; color: white; font-family: Arial, sans-serif;"
                         u" padding: 50px; }"_s);
    stack_->addWidget(page_);
    placeholder_ = new QLabel(u"📈 Portfolio Growth Chart\n\nThe growth chart needs the charting library (plotly.js) "
                              u"and the web view, and one of them is not available here."_s);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setStyleSheet(u"QLabel { border: 2px dashed #888; color: #888; padding: 20px; font-size: 12pt; }"_s);
    stack_->addWidget(placeholder_);
    // The waiting figure, drawn when the tab is first on screen.
    figure_ = initial_growth_figure();
    pending_ = true;
    page_->setText(u"<h2>📈 Portfolio Growth Chart</h2><p>Ready to display your investment growth over time</p>"
                   u"<p style=\"color:#888;\">Click \"📊 Refresh Growth Chart\" to load the chart.</p>"_s);
}

void GrowthChartHost::show_page(const QString& html)
{
    page_->setText(html);
    stack_->setCurrentWidget(available_ ? page_ : placeholder_);
}

QString GrowthChartHost::shown_text() const
{
    if (stack_->currentWidget() == placeholder_)
        return placeholder_->text();
    QTextDocument doc;
    doc.setHtml(page_->text());
    return doc.toPlainText().trimmed();
}

bool GrowthChartHost::showing_chart() const { return chart_ && stack_->currentWidget() == chart_; }

int GrowthChartHost::trace_count() const
{
    return figure_.contains("data") && figure_["data"].is_array() ? int(figure_["data"].size()) : 0;
}

void GrowthChartHost::show_figure(const GrowthFigure& figure)
{
    if (figure.state != GrowthChartState::Chart) {
        // A state without a chart also drops the waiting figure; left pending, it would cover this
        // page at the next show event.
        figure_ = charts::Figure::object();
        pending_ = false;
        show_page(growth_empty_page(figure.state));
        return;
    }
    figure_ = figure.figure;
    pending_ = true;
    if (isVisible())
        draw_when_on_screen();
}

void GrowthChartHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The zero timer lets the show event finish first. An unchecked host goes on even with nothing
    // pending, so chart_unavailable can be emitted while a text page is in front.
    if (pending_ || !checked_)
        QTimer::singleShot(0, this, &GrowthChartHost::draw_when_on_screen);
}

void GrowthChartHost::draw_when_on_screen()
{
    if ((!pending_ && checked_) || !isVisible())
        return;
    // The web engine loads only once the window is painted.
    const QWindow* handle = window()->windowHandle();
    // A window has no handle until its native side exists, so this polls every 50 ms. Hiding the
    // widget ends the polling at the visibility test above, and the next show event starts it
    // again if needed.
    if (!handle || !handle->isExposed()) {
        QTimer::singleShot(kExposeRetryMs, this, &GrowthChartHost::draw_when_on_screen);
        return;
    }
    if (!checked_)
        check_availability();
    if (pending_)
        draw();
}

void GrowthChartHost::check_availability()
{
    checked_ = true;
    if (charts::forced_chart_mode() == charts::ChartMode::Auto && !charts::plotly_base_url().isEmpty() &&
        charts::web_charts_available())
        return;
    qCWarning(lcGrowthChart).noquote() << u"The growth chart needs plotly.js and the web view; showing the placeholder"_s;
    available_ = false;
    stack_->setCurrentWidget(placeholder_);
    emit chart_unavailable();
}

void GrowthChartHost::draw()
{
    // Cleared ahead of the work, so another timer still queued finds nothing pending and returns.
    pending_ = false;
    if (!available_) {
        stack_->setCurrentWidget(placeholder_);
        return;
    }
    if (!chart_) {
        // Made on the first drawing and reused after that; adding it to the stack gives it a
        // parent, which then owns it.
        chart_ = new charts::PlotlyWidget;
        chart_->setMinimumSize(0, 400);
        chart_->current_theme = kChartTheme;
        stack_->addWidget(chart_);
    }
    stack_->setCurrentWidget(chart_);
    chart_->update_chart(figure_);
}

} // namespace kestrova::investments
