/*
 * Draws a table of expenses as an interactive chart, with the figure worked out on a worker so
 * that the window stays responsive. The shared base keeps the table behind a shared pointer to
 * const and asks the subclass for a figure maker, a function holding the present control settings
 * by value. A new table, a theme or a control change leads to draw_off_thread, which runs that
 * maker and draws its result. A running number, redraws_, decides whether a finished figure is
 * still wanted. The subclasses add their controls and turn them into a maker.
 */
#include "modules/expenses/charts/interactive_expense_charts.h"

#include "kit/common/off_thread.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>

#include <exception>
#include <optional>
#include <utility>

Q_LOGGING_CATEGORY(lcInteractiveExpenseCharts, "src.modules.expenses.charts.InteractiveExpenseCharts")

namespace kestrova::expenses {

using namespace kestrova::expenses::charts;

// Sameness is judged by address, not by content: redraw_current_data passes the kept table itself
// back through here, and that must not cost a copy.
void InteractiveExpenseChart::update_chart(const Table& data, const QString& title)
{
    // A redraw of the table already kept (theme, controls) keeps it; another is copied once.
    update_chart(shown_data_ && &data == shown_data_.get() ? shown_data_ : std::make_shared<const Table>(data), title);
}

void InteractiveExpenseChart::update_chart(std::shared_ptr<const Table> data, const QString& title)
{
    // A null pointer becomes an empty table, so draw_off_thread can dereference the kept table
    // without a test.
    shown_data_ = data ? std::move(data) : std::make_shared<const Table>();
    if (!shown_data_->has_rows()) {
        ++redraws_; // a figure still being made would draw what this clears
        clear_chart();
        return;
    }
    // The controls are read here, before the work leaves the window's thread; the maker carries
    // their values with it.
    draw_off_thread(figure_maker(title));
}

// Before the first table a shared empty one stands in, so callers need no null test. The reference
// belongs to the kept table and should not be held across a later update_chart or show_made, which
// may release it.
const Table& InteractiveExpenseChart::shown_data() const
{
    static const Table none;
    return shown_data_ ? *shown_data_ : none;
}

// Goes through the subclass's one-argument form, so the default title is used rather than one
// given earlier.
void InteractiveExpenseChart::redraw_current_data()
{
    if (shown_data_)
        update_chart(*shown_data_);
}

// The base redraws only a table of its own; this chart keeps its table shared.
// The figure is made from it on a worker, as for a change of the chart's own
// controls: a theme switch never makes figures on the window's thread, and
// the new theme's colours go on when the figure is drawn.
void InteractiveExpenseChart::update_theme(const QString& theme)
{
    PlotlyWidget::update_theme(theme);
    // Does nothing while there are no rows, so a theme may be set before the first table arrives.
    redraw_on_change();
}

// Stores the table together with the finished figure, so that a later control or theme change
// redraws from the same rows. It draws at once, without a worker, and does not emit redrawn().
void InteractiveExpenseChart::show_made(std::shared_ptr<const Table> data, const charts::Figure& figure)
{
    ++redraws_; // a redraw still under way would draw what this replaces
    shown_data_ = data ? std::move(data) : std::make_shared<const Table>();
    if (!shown_data_->has_rows()) {
        clear_chart();
        return;
    }
    PlotlyWidget::update_chart(figure);
}

void InteractiveExpenseChart::redraw_on_change()
{
    // No new number is taken here: whoever stored an empty table has already outdated the figures
    // under way.
    if (!shown_data_ || !shown_data_->has_rows())
        return;
    draw_off_thread(figure_maker(default_title()));
}

// Grouping 100,000 rows holds the window too long: the figure is made on a
// worker from the kept table and the controls' settings, and only the latest
// one asked for is shown.
void InteractiveExpenseChart::draw_off_thread(FigureMaker make)
{
    // Two quick changes may take numbers 4 and 5; when the figure of 4 is done, redraws_ is 5 and
    // it is dropped, whichever finishes first.
    const quint64 redraw = ++redraws_;
    // The worker's function holds its own share of the table, so replacing shown_data_ meanwhile
    // does not pull the rows away. It touches neither the widget nor its controls; those belong to
    // the window's thread.
    run_off_thread(
        this,
        [data = shown_data_, make = std::move(make)]() -> std::pair<std::optional<charts::Figure>, QString> {
            try {
                return {make(*data), QString()};
            } catch (const std::exception& error) {
                // An exception is carried back as text, with no figure beside it, so that the
                // other function can decide whether it still matters.
                return {std::nullopt, QString::fromUtf8(error.what())};
            }
        },
        [this, redraw](std::pair<std::optional<charts::Figure>, QString> made) {
            // Tested before the failure check, so an outdated redraw that failed is not logged
            // either.
            if (redraw != redraws_)
                return;
            if (!made.first) {
                // As a failed redraw on the window's thread: the last drawing stays.
                qCWarning(lcInteractiveExpenseCharts).noquote() << QStringLiteral("Error updating chart: ") + made.second;
                return;
            }
            PlotlyWidget::update_chart(*made.first);
            emit redrawn();
        });
}

// Subclasses append their controls to the returned frame's layout through an unchecked cast to
// QHBoxLayout, so the layout must stay of that type.
QWidget* InteractiveExpenseChart::make_control_row()
{
    auto* frame = new QFrame(this);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 5, 10, 5);
    insert_controls(frame);
    return frame;
}

namespace {

// The first item becomes the current one, as in any freshly filled combo box, so the order of the
// items also chooses the default setting.
QComboBox* add_combo(QWidget* row, const QString& label, const QStringList& items)
{
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->addWidget(new QLabel(label, row));
    auto* combo = new QComboBox(row);
    combo->addItems(items);
    layout->addWidget(combo);
    return combo;
}

} // namespace

InteractivePieChartWidget::InteractivePieChartWidget(QWidget* parent) : InteractiveExpenseChart(parent)
{
    QWidget* row = make_control_row();
    view_combo = add_combo(row, QStringLiteral("View:"), {QStringLiteral("Category View"), QStringLiteral("Sub-Category View")});
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->addStretch();
    // No part of the application selects a single category, so there is nothing to go back from.
    back_button = new QPushButton(QStringLiteral("← Back to Categories"), row);
    back_button->setEnabled(false);
    layout->addWidget(back_button);
    // Connected after the combo is filled, so filling it asks for no redraw.
    connect(view_combo, &QComboBox::currentTextChanged, this, [this] { redraw_on_change(); });
}

// The view is told by position: index 1 is the sub-category item, so reordering the combo's items
// changes what is drawn.
InteractiveExpenseChart::FigureMaker InteractivePieChartWidget::figure_maker(const QString& title) const
{
    return [sub_categories = view_combo->currentIndex() == 1, title](const Table& data) {
        return pie_figure(data, sub_categories, title);
    };
}

// The dates start at the 30 days up to today: with 31 March as today, From shows 1 March and To
// shows 31 March.
InteractiveTimeSeriesWidget::InteractiveTimeSeriesWidget(QWidget* parent, const QDate& today) : InteractiveExpenseChart(parent)
{
    QWidget* row = make_control_row();
    aggregation_combo = add_combo(row, QStringLiteral("Aggregation:"),
                                  {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->addStretch();
    layout->addWidget(new QLabel(QStringLiteral("From:"), row));
    from_date = new QDateEdit(today.addDays(-30), row);
    from_date->setCalendarPopup(true);
    layout->addWidget(from_date);
    layout->addWidget(new QLabel(QStringLiteral("To:"), row));
    to_date = new QDateEdit(today, row);
    to_date->setCalendarPopup(true);
    layout->addWidget(to_date);
    auto* apply = new QPushButton(QStringLiteral("Apply Filter"), row);
    layout->addWidget(apply);
    connect(aggregation_combo, &QComboBox::currentTextChanged, this, [this] { redraw_on_change(); });
    // Editing a date redraws nothing by itself; the button does. An aggregation change also reads
    // both date fields as they stand.
    connect(apply, &QPushButton::clicked, this, [this] { redraw_on_change(); });
}

InteractiveExpenseChart::FigureMaker InteractiveTimeSeriesWidget::figure_maker(const QString& title) const
{
    // Matched by the lower-cased item text; anything but weekly or monthly counts as daily, so a
    // renamed item would quietly fall back to that.
    const QString t = aggregation_combo->currentText().toLower();
    const Aggregation a = t == QLatin1String("weekly") ? Aggregation::Weekly
                          : t == QLatin1String("monthly") ? Aggregation::Monthly
                                                          : Aggregation::Daily;
    return [a, from = from_date->date(), to = to_date->date(), title](const Table& data) {
        return time_series_figure(data, a, from, to, title);
    };
}

InteractiveBarChartWidget::InteractiveBarChartWidget(QWidget* parent) : InteractiveExpenseChart(parent)
{
    QWidget* row = make_control_row();
    group_combo = add_combo(row, QStringLiteral("Group By:"),
                            {QStringLiteral("Category"), QStringLiteral("Sub-Category"), QStringLiteral("Transaction Mode"),
                             QStringLiteral("Monthly")});
    sort_combo = add_combo(row, QStringLiteral("Sort:"), {QStringLiteral("Highest First"), QStringLiteral("Lowest First")});
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->addWidget(new QLabel(QStringLiteral("Show Top:"), row));
    top_spin = new QSpinBox(row);
    // The spin box keeps the number passed to bar_figure between 5 and 50; the start value of 15
    // is set before the signal is connected.
    top_spin->setRange(5, 50);
    top_spin->setValue(15);
    layout->addWidget(top_spin);
    layout->addStretch();
    connect(group_combo, &QComboBox::currentTextChanged, this, [this] { redraw_on_change(); });
    connect(sort_combo, &QComboBox::currentTextChanged, this, [this] { redraw_on_change(); });
    connect(top_spin, &QSpinBox::valueChanged, this, [this] { redraw_on_change(); });
}

// The sort order is true for the text "Highest First" in any case and false for any other, so a
// renamed item would turn the order round.
InteractiveExpenseChart::FigureMaker InteractiveBarChartWidget::figure_maker(const QString& title) const
{
    return [key = group_key_of(group_combo->currentText()),
            highest_first = sort_combo->currentText().toLower() == QLatin1String("highest first"), top = top_spin->value(),
            title](const Table& data) { return bar_figure(data, key, highest_first, top, title); };
}

InteractiveScatterPlotWidget::InteractiveScatterPlotWidget(QWidget* parent) : InteractiveExpenseChart(parent)
{
    QWidget* row = make_control_row();
    x_combo = add_combo(row, QStringLiteral("X-Axis:"),
                        {QStringLiteral("Amount"), QStringLiteral("Frequency"), QStringLiteral("Average Amount")});
    // The items are ordered differently from the X axis so that the first drawing sets amount
    // against frequency, not a measure against itself.
    y_combo = add_combo(row, QStringLiteral("Y-Axis:"),
                        {QStringLiteral("Frequency"), QStringLiteral("Amount"), QStringLiteral("Average Amount")});
    colour_combo = add_combo(row, QStringLiteral("Color By:"),
                             {QStringLiteral("Category"), QStringLiteral("Transaction Mode"), QStringLiteral("Month")});
    static_cast<QHBoxLayout*>(row->layout())->addStretch();
    for (QComboBox* combo : {x_combo, y_combo, colour_combo})
        connect(combo, &QComboBox::currentTextChanged, this, [this] { redraw_on_change(); });
}

// Both choices have a fallback: "Average Amount" matches neither tested name and so gives
// Metric::Average, and a colour text other than transaction mode or month gives the category.
InteractiveExpenseChart::FigureMaker InteractiveScatterPlotWidget::figure_maker(const QString& title) const
{
    auto metric = [](const QString& text) {
        const QString t = text.toLower();
        return t == QLatin1String("amount") ? Metric::Amount : t == QLatin1String("frequency") ? Metric::Frequency : Metric::Average;
    };
    const QString c = colour_combo->currentText().toLower();
    const GroupKey key = c == QLatin1String("transaction mode") ? GroupKey::TransactionMode
                         : c == QLatin1String("month")          ? GroupKey::Month
                                                                : GroupKey::Category;
    return [x = metric(x_combo->currentText()), y = metric(y_combo->currentText()), key, title](const Table& data) {
        return scatter_figure(data, x, y, key, title);
    };
}

InteractiveHeatmapWidget::InteractiveHeatmapWidget(QWidget* parent) : InteractiveExpenseChart(parent)
{
    QWidget* row = make_control_row();
    type_combo = add_combo(row, QStringLiteral("Heatmap Type:"),
                           {QStringLiteral("Category vs Month"), QStringLiteral("Category vs Day of Week"),
                            QStringLiteral("Transaction Mode vs Month"), QStringLiteral("Hour vs Day of Week")});
    static_cast<QHBoxLayout*>(row->layout())->addStretch();
    connect(type_combo, &QComboBox::currentTextChanged, this, [this] { redraw_on_change(); });
}

InteractiveExpenseChart::FigureMaker InteractiveHeatmapWidget::figure_maker(const QString& title) const
{
    // The text is turned into a type while the maker is built, so the worker never reads the combo
    // box.
    return [type = heatmap_type_of(type_combo->currentText()), title](const Table& data) {
        return heatmap_figure(data, type, title);
    };
}

} // namespace kestrova::expenses
