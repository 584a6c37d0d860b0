/*
 * Puts the four income charts behind their on-screen controls. Each constructor adds its lists,
 * check boxes and fields to the row given by controls(), calls finish_controls(), and only then
 * connects the change signals to redraw. Each build_figure reads the controls as they stand, turns
 * them into an options value or plain arguments, and passes the table to the matching builder,
 * which does the drawing work. The controls are the only record of the user's choices, so nothing
 * else has to be kept in step.
 */
#include "modules/income/charts/income_chart_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QSpinBox>

#include <exception>

// Logging filter rules match on this category string, so changing it detaches any rule written for
// it.
Q_LOGGING_CATEGORY(lcIncomePie, "src.modules.income.charts.income_chart_widgets.InteractivePieChartWidget")

using namespace Qt::StringLiterals;

namespace kestrova::income::charts {

namespace {

// The row must already belong to a widget, since its parent becomes the parent of the label and
// the box. The first item added to an empty box becomes the current one, so the order of the items
// sets the default.
QComboBox* add_list(QHBoxLayout* row, const QString& label, const QStringList& items)
{
    auto* parent = row->parentWidget();
    row->addWidget(new QLabel(label, parent));
    auto* box = new QComboBox(parent);
    box->addItems(items);
    row->addWidget(box);
    return box;
}

// Boxes start ticked. The tick is set before the caller connects anything, so it triggers no
// redraw.
QCheckBox* add_check(QHBoxLayout* row, const QString& label)
{
    auto* box = new QCheckBox(label, row->parentWidget());
    box->setChecked(true);
    row->addWidget(box);
    return box;
}

// "Earned" -> earned, "Goal" -> goal_inc, "Progress" -> progress.
QString metric_column(const QString& text)
{
    if (text == u"Goal"_s)
        return u"goal_inc"_s;
    return text.toLower();
}

} // namespace

// ---- pie ----

InteractivePieChartWidget::InteractivePieChartWidget(QWidget* parent, const QString& theme)
    : InteractiveChartWidget(parent, theme, u"income_pie_chart_"_s)
{
    view_ = add_list(controls(), u"View by:"_s, {u"Income Source"_s, u"Monthly"_s, u"Weekly"_s});
    percentages_ = add_check(controls(), u"Show Percentages"_s);
    values_ = add_check(controls(), u"Show Values"_s); // offered, but the slices show labels and percentages only
    finish_controls();
    // Connected last on purpose: filling the list and ticking the boxes also emit these signals,
    // and a redraw at that point could reach controls not yet created.
    connect(view_, &QComboBox::currentTextChanged, this, &InteractivePieChartWidget::redraw);
    connect(percentages_, &QCheckBox::toggled, this, &InteractivePieChartWidget::redraw);
    connect(values_, &QCheckBox::toggled, this, &InteractivePieChartWidget::redraw);
}

// The view is recognised by its displayed text, so the strings here must match the items added in
// the constructor. A text that matches neither Monthly nor Weekly counts as Source. The exception
// caught below can come from a missing date or earned column; the other three widgets let theirs
// pass to the caller.
std::optional<ChartFigure> InteractivePieChartWidget::build_figure(const Table& table)
{
    const QString view = view_->currentText();
    const PieView kind = view == u"Monthly"_s ? PieView::Monthly : view == u"Weekly"_s ? PieView::Weekly : PieView::Source;
    try {
        return pie_figure(table, kind, percentages_->isChecked());
    } catch (const std::exception& error) {
        // The pie logs its own failures and keeps what it showed.
        qCCritical(lcIncomePie).noquote() << u"Error drawing pie chart: "_s + QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

// ---- time series ----

InteractiveTimeSeriesWidget::InteractiveTimeSeriesWidget(QWidget* parent, const QString& theme, const Clock& today)
    : InteractiveChartWidget(parent, theme, u"income_timeseries_"_s)
{
    // An empty clock falls back to the system date. The date is read once, so the fields do not
    // move on if the widget stays open past midnight.
    const QDate now = today ? today() : QDate::currentDate();
    aggregation_ = add_list(controls(), u"Aggregation:"_s, {u"Daily"_s, u"Weekly"_s, u"Monthly"_s});
    trend_ = add_check(controls(), u"Show Trend Line"_s);
    goals_ = add_check(controls(), u"Show Goals"_s);
    controls()->addWidget(new QLabel(u"Date Range:"_s, controls()->parentWidget()));
    // Both ends are included when filtering, so the default range covers 31 days: on 31 May it
    // starts on 1 May.
    start_ = new QDateEdit(now.addDays(-30), controls()->parentWidget());
    end_ = new QDateEdit(now, controls()->parentWidget());
    for (QDateEdit* edit : {start_, end_}) {
        edit->setCalendarPopup(true);
        controls()->addWidget(edit);
    }
    finish_controls();
    connect(aggregation_, &QComboBox::currentTextChanged, this, &InteractiveTimeSeriesWidget::redraw);
    connect(trend_, &QCheckBox::toggled, this, &InteractiveTimeSeriesWidget::redraw);
    connect(goals_, &QCheckBox::toggled, this, &InteractiveTimeSeriesWidget::redraw);
    connect(start_, &QDateEdit::dateChanged, this, &InteractiveTimeSeriesWidget::redraw);
    connect(end_, &QDateEdit::dateChanged, this, &InteractiveTimeSeriesWidget::redraw);
}

std::optional<ChartFigure> InteractiveTimeSeriesWidget::build_figure(const Table& table)
{
    const QString text = aggregation_->currentText().toLower();
    TimeSeriesOptions options;
    options.aggregation = text == u"weekly"_s    ? Aggregation::Weekly
                          : text == u"monthly"_s ? Aggregation::Monthly
                                                 : Aggregation::Daily;
    options.trend = trend_->isChecked();
    options.goals = goals_->isChecked();
    // A start later than the end is passed on as it is; no row can then match, and the builder
    // returns nullopt.
    options.from = start_->date();
    options.to = end_->date();
    return time_series_figure(table, options);
}

// ---- bars ----

InteractiveBarChartWidget::InteractiveBarChartWidget(QWidget* parent, const QString& theme)
    : InteractiveChartWidget(parent, theme, u"income_bar_chart_"_s)
{
    type_ = add_list(controls(), u"Chart Type:"_s, {u"Income Source"_s, u"Monthly"_s, u"Weekly"_s, u"Daily"_s});
    sort_ = add_list(controls(), u"Sort:"_s, {u"Highest First"_s, u"Lowest First"_s});
    controls()->addWidget(new QLabel(u"Show Top:"_s, controls()->parentWidget()));
    top_ = new QSpinBox(controls()->parentWidget());
    // Keeps the count between 5 and 50, so the builder's clamp for zero or negative counts does
    // not come into play from here.
    top_->setRange(5, 50);
    top_->setValue(15);
    controls()->addWidget(top_);
    finish_controls();
    connect(type_, &QComboBox::currentTextChanged, this, &InteractiveBarChartWidget::redraw);
    connect(sort_, &QComboBox::currentTextChanged, this, &InteractiveBarChartWidget::redraw);
    connect(top_, &QSpinBox::valueChanged, this, &InteractiveBarChartWidget::redraw);
}

std::optional<ChartFigure> InteractiveBarChartWidget::build_figure(const Table& table)
{
    const QString type = type_->currentText();
    BarOptions options;
    // Matched on the displayed text, with Source as the fallback, so renaming an item in the
    // constructor without changing it here would quietly show the sources.
    options.type = type == u"Monthly"_s ? BarType::Monthly
                   : type == u"Weekly"_s ? BarType::Weekly
                   : type == u"Daily"_s  ? BarType::Daily
                                         : BarType::Source;
    options.lowest_first = sort_->currentText() == u"Lowest First"_s;
    options.top = top_->value();
    return bar_figure(table, options);
}

// ---- scatter ----

InteractiveScatterPlotWidget::InteractiveScatterPlotWidget(QWidget* parent, const QString& theme)
    : InteractiveChartWidget(parent, theme, u"income_scatter_"_s)
{
    // The two lists differ in order so that the chart opens on Earned against Goal, the same pair
    // as the defaults of ScatterOptions.
    x_ = add_list(controls(), u"X-Axis:"_s, {u"Earned"_s, u"Goal"_s, u"Progress"_s});
    y_ = add_list(controls(), u"Y-Axis:"_s, {u"Goal"_s, u"Earned"_s, u"Progress"_s});
    colour_ = add_list(controls(), u"Color by:"_s, {u"Month"_s, u"Week"_s, u"Source"_s});
    finish_controls();
    for (QComboBox* box : {x_, y_, colour_})
        connect(box, &QComboBox::currentTextChanged, this, &InteractiveScatterPlotWidget::redraw);
}

std::optional<ChartFigure> InteractiveScatterPlotWidget::build_figure(const Table& table)
{
    const QString group = colour_->currentText().toLower();
    ScatterOptions options;
    // Both axes may name the same metric, in which case the points lie on the diagonal. With Goal
    // or Progress chosen, the table must have that column or scatter_figure throws.
    options.x = metric_column(x_->currentText());
    options.y = metric_column(y_->currentText());
    options.grouping = group == u"week"_s ? Grouping::Week : group == u"source"_s ? Grouping::Source : Grouping::Month;
    return scatter_figure(table, options);
}

} // namespace kestrova::income::charts
