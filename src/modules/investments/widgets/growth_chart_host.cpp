/*
 * Switches one widget between a text label and a line chart by means of a stacked layout. The
 * label exists from construction, while the chart view is created by the first figure that has
 * something to draw and is then reused. Figures in any other state are turned into a page and
 * shown as plain text. Each drawn figure gets a new chart, which replaces the previous one in the
 * view.
 */
#include "modules/investments/widgets/growth_chart_host.h"

#include "core/base/number_format.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QStackedLayout>
#include <QTextDocument>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

GrowthChartHost::GrowthChartHost(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(400);
    stack_ = new QStackedLayout(this);
    text_ = new QLabel;
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setStyleSheet(u"QLabel { border: 2px dashed #888; color: #888; padding: 20px; font-size: 12pt; }"_s);
    text_->setText(u"📈 Portfolio Growth Chart\nReady to display your investment growth over time\n"
                   u"Click \"📊 Refresh Growth Chart\" to load the chart."_s);
    stack_->addWidget(text_);
}

void GrowthChartHost::show_page(const QString& html)
{
    // The label is set to plain text, so the markup is removed by a text document first; otherwise
    // the tags would be displayed.
    QTextDocument doc;
    doc.setHtml(html);
    text_->setText(doc.toPlainText().trimmed());
    stack_->setCurrentWidget(text_);
}

QString GrowthChartHost::shown_text() const { return text_->text(); }

void GrowthChartHost::show_figure(const GrowthFigure& figure)
{
    if (figure.state != GrowthChartState::Chart) {
        show_page(growth_empty_page(figure.state));
        return;
    }
    if (!view_) {
        view_ = new QChartView;
        view_->setRenderHint(QPainter::Antialiasing);
        stack_->addWidget(view_);
    }
    auto* chart = new QChart;
    chart->setTitle(u"📈 Individual Investment Growth Over Time"_s);
    chart->setBackgroundBrush(QColor(u"#1e1e1e"_s));
    chart->setTitleBrush(Qt::white);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setLabelColor(Qt::white);
    auto* x = new QDateTimeAxis;
    x->setFormat(u"yyyy-MM-dd"_s);
    x->setTitleText(u"Date"_s);
    auto* y = new QValueAxis;
    y->setTitleText(u"Investment Value (₹)"_s);
    y->setLabelFormat(u"%.0f"_s);
    for (auto* axis : {static_cast<QAbstractAxis*>(x), static_cast<QAbstractAxis*>(y)}) {
        axis->setLabelsColor(Qt::white);
        axis->setTitleBrush(Qt::white);
        axis->setGridLineColor(QColor(u"#444"_s));
    }
    // Both axes must belong to the chart before a series can be attached to them.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    double low = 0, high = 0;
    // The first point sets all four bounds, so a figure whose values all lie above zero does not
    // inherit the starting 0 as its low.
    bool first = true;
    QDateTime start, end;
    for (const auto& trace : figure.traces) {
        auto* series = new QLineSeries;
        series->setName(trace.name);
        series->setPointsVisible(true);
        QPen pen(QColor(trace.colour));
        pen.setWidth(2);
        series->setPen(pen);
        for (const auto& [when, value] : trace.points) {
            const QDateTime at = when.to_datetime();
            // The date axis works on milliseconds since the epoch, so each time is converted to
            // that number.
            series->append(double(at.toMSecsSinceEpoch()), value);
            if (first || value < low) low = value;
            if (first || value > high) high = value;
            if (first || at < start) start = at;
            if (first || at > end) end = at;
            first = false;
        }
        // A series has to be in the chart before attachAxis(), otherwise it cannot be tied to the
        // chart's axes.
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // Points that all share one moment would give the axis zero width, so the range is stretched
    // to one day.
    if (start == end)
        end = start.addDays(1);
    x->setRange(start, end);
    // Zero stays in view unless values go below it, and the top gets 5% headroom: a high of 1000
    // gives 1050. With no positive value the top is 1.
    y->setRange(std::min(0.0, low), high > 0 ? high * 1.05 : 1.0);
    // setChart() hands the previous chart back to the caller's ownership, so it is deleted here,
    // after the swap, while the view owns the new one.
    QChart* old = view_->chart();
    view_->setChart(chart);
    delete old;
    traces_ = int(figure.traces.size());
    stack_->setCurrentWidget(view_);
}

} // namespace kestrova::investments
