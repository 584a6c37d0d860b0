/*
 * Builds the expense dashboard page: six figure cards, three small charts and a few lines of
 * insight text, filled from one table. A refresh runs in two stages: the first reads the table and
 * gathers sums, counts and chart series without touching a widget, and the second writes them to
 * the page. Totals gathered in the first stage are reused by the cards, charts and insights, so
 * the rows are not summed again for each. If gathering fails, the charts are worked out from the
 * table directly, while the cards keep their values and the insights show a fallback sentence. A
 * table without rows resets the page instead.
 */
#include "modules/expenses/charts/interactive_dashboard_widget.h"

#include "core/base/number_format.h"
#include "modules/expenses/analytics/expense_analytics_utils.h"
#include "modules/expenses/analytics/expense_rows_view.h"
#include "modules/expenses/charts/expense_chart_figures.h"
#include "kit/charts/chart_text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <map>

Q_LOGGING_CATEGORY(lcInteractiveDashboard, "src.modules.expenses.charts.InteractiveDashboardWidget")

namespace kestrova::expenses {

using kestrova::charts::Figure;
using kestrova::charts::PlotlyWidget;
using kestrova::charts::utf8;
using namespace kestrova::expenses::charts;
using kestrova::expenses::analytics::largest_key;

// One card with three centred labels, title, value and subtitle. The labels are children of the
// card, so Qt deletes them with it; the dashboard later rewrites the value and, for the daily
// average, the subtitle through the label members.
DashboardKpiCard::DashboardKpiCard(const QString& title, const QString& value, const QString& subtitle, const QString& colour,
                                   QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Box);
    // Scoped by name: a bare QFrame rule would also frame the labels (QLabel is a QFrame).
    setObjectName(QStringLiteral("kpiCard"));
    setStyleSheet(QStringLiteral("QFrame#kpiCard { border: 2px solid %1; border-radius: 10px; background-color: #252526;"
                                 " color: #ffffff; padding: 10px; }").arg(colour));
    auto* layout = new QVBoxLayout(this);
    title_label = new QLabel(title, this);
    title_label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 12px;").arg(colour));
    value_label = new QLabel(value, this);
    value_label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 18px;").arg(colour));
    subtitle_label = new QLabel(subtitle, this);
    subtitle_label->setStyleSheet(QStringLiteral("color: gray; font-size: 10px;"));
    for (QLabel* label : {title_label, value_label, subtitle_label}) {
        label->setTextFormat(Qt::PlainText); // a category name is shown as typed
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
}

// Lays out the cards, charts and insight box in one scrolling column. Widgets get their parents
// here, so Qt owns them and the stored pointers live as long as the dashboard.
InteractiveDashboardWidget::InteractiveDashboardWidget(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(15);
    auto* scroll = new QScrollArea(this);
    // The content follows the width of the view. With the horizontal scroll bar switched off
    // below, a content wider than the view could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);

    auto* kpi_box = new QGroupBox(QStringLiteral("Key Performance Indicators"), content);
    auto* kpi_grid = new QGridLayout(kpi_box);
    kpi_grid->setSpacing(15);
    struct CardDesign {
        const char* key;
        int row, col;
        const char* title;
        const char* value;
        const char* subtitle;
        const char* colour;
    };
    // Each row gives the lookup key, grid position, texts and accent colour of a card. The values
    // are placeholders until the first refresh.
    const CardDesign designs[] = {{"total", 0, 0, "Total Expenses", "₹0", "This Period", "#2E86AB"},
                              {"average", 0, 1, "Average Transaction", "₹0", "Per Transaction", "#A23B72"},
                              {"count", 0, 2, "Total Transactions", "0", "Count", "#F18F01"},
                              {"top_category", 1, 0, "Top Category", "N/A", "Highest Spending", "#C73E1D"},
                              {"frequent_mode", 1, 1, "Most Used Mode", "N/A", "Transaction Mode", "#7209B7"},
                              {"daily_avg", 1, 2, "Daily Average", "₹0", "Per Day", "#16537E"}};
    for (const CardDesign& s : designs) {
        // The titles and values go through UTF-8 because of the ₹ sign; colours and keys are plain
        // ASCII, so Latin-1 is enough.
        auto* card = new DashboardKpiCard(QString::fromUtf8(s.title), QString::fromUtf8(s.value), QString::fromUtf8(s.subtitle),
                                          QString::fromLatin1(s.colour), kpi_box);
        kpi_grid->addWidget(card, s.row, s.col);
        // update_kpis finds the cards by these exact keys and dereferences the result unchecked,
        // so a key changed here must be changed there too.
        kpi_cards.insert(QString::fromLatin1(s.key), card);
    }
    column->addWidget(kpi_box);

    auto* chart_box = new QGroupBox(QStringLiteral("Quick Charts"), content);
    auto* chart_grid = new QGridLayout(chart_box);
    chart_grid->setSpacing(15);
    pie_chart = new PlotlyWidget(chart_box);
    bar_chart = new PlotlyWidget(chart_box);
    line_chart = new PlotlyWidget(chart_box);
    for (PlotlyWidget* chart : {pie_chart, bar_chart, line_chart}) {
        // Set directly, since nothing is drawn yet. update_theme later compares against this value
        // to decide whether a chart has to be redrawn.
        chart->current_theme = current_theme;
        chart->setMinimumHeight(350);
        chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    chart_grid->addWidget(pie_chart, 0, 0);
    chart_grid->addWidget(bar_chart, 0, 1);
    // The line chart takes the whole second row, spanning both columns, below the pie and the
    // bars.
    chart_grid->addWidget(line_chart, 1, 0, 1, 2);
    column->addWidget(chart_box);

    auto* insight_box = new QGroupBox(QStringLiteral("Quick Insights"), content);
    auto* insight_layout = new QVBoxLayout(insight_box);
    insights_label = new QLabel(QStringLiteral("Loading insights..."), insight_box);
    insights_label->setWordWrap(true);
    // Category and payment mode names from the data end up in this text, so markup in a name must
    // not be interpreted.
    insights_label->setTextFormat(Qt::PlainText);
    insights_label->setStyleSheet(QStringLiteral("padding: 10px; background-color: #f0f0f0; border-radius: 5px;"));
    insight_layout->addWidget(insights_label);
    column->addWidget(insight_box);
    column->addStretch();

    // Done once the layout is filled, so that the scroll area sizes a complete page; it also takes
    // ownership of the content.
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

// A chart left in the old theme until the next refresh would stand dark on a
// light page: each shown figure is drawn again in the new theme. The figures
// are small (a few slices, bars and days), so this stays on the window's thread.
void InteractiveDashboardWidget::update_theme(const QString& theme)
{
    current_theme = theme;
    for (PlotlyWidget* chart : {pie_chart, bar_chart, line_chart}) {
        if (chart->current_theme == theme)
            continue;
        chart->update_theme(theme);
        // A chart that has drawn nothing has a null figure and only needs the new theme. Otherwise
        // a copy is handed over, so update_chart does not work from the figure the chart itself is
        // holding.
        if (!chart->shown_figure().is_null())
            chart->update_chart(kestrova::charts::Figure(chart->shown_figure()));
    }
}

// What one pass over the rows yields for the cards and insights. It stands outside the unnamed
// namespace because the widget's own methods take it as a parameter.
struct InteractiveDashboardFigures {
    double total = 0;
    // Rows whose amount could be read; this is the divisor of the average, while the transaction
    // card counts every row.
    qsizetype valid = 0;
    std::map<QString, double> category_sums;
    std::map<QString, qsizetype> category_counts;
    std::map<QString, qsizetype> mode_counts;
    std::map<QString, double> mode_sums;
    std::map<QString, double> weekday_sums;
    // Ordered by date, so the first and last entries give the span of days used for the daily
    // average.
    std::map<QDate, double> daily;
    std::vector<double> amounts; // per row in order, 0 for a missing amount
};

namespace {

using Figures = InteractiveDashboardFigures;


// The amount as Cell::to_double reads it (numeric texts included), read in place.
std::optional<double> number_of(const CellView& cell)
{
    return cell.kind() == CellKind::Text ? cell.to_cell().to_double() : cell.to_double();
}

// `category_sums` and `daily` are the category sums and the daily series the
// mini charts draw too; they are computed once for both.
Figures figures_of(const Table& data, const std::vector<std::pair<QString, double>>& category_sums, const Figure& daily)
{
    Figures f;
    for (const auto& [k, v] : category_sums)
        f.category_sums[k] = v;
    const int category = data.column_index(QStringLiteral("category"));
    const int mode = data.column_index(QStringLiteral("transaction_mode"));
    const int amount = data.column_index(QStringLiteral("amount"));
    // Category and mode may be missing and are then skipped, but without amounts there is nothing
    // to show. The exception is caught in prepare, and its text is kept for the log.
    if (amount < 0)
        throw std::runtime_error("column 'amount' not found");
    // Counted by number per name, named once at the end.
    std::vector<QString> category_names, mode_names;
    // Each distinct name gets a small number that indexes both the name list and the counters,
    // which avoids a map lookup by string on every row.
    analytics::TextIds category_ids(category_names), mode_ids(mode_names);
    std::vector<qsizetype> category_counts, mode_counts;
    std::vector<double> mode_sums;
    f.amounts.reserve(size_t(data.row_count()));
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const auto value = number_of(data.view(row, amount));
        // A row without an amount still takes a place here, so the halves compared in
        // update_insights are split by rows.
        f.amounts.push_back(value.value_or(0.0));
        if (value) {
            f.total += *value;
            ++f.valid;
        }
        if (category >= 0) {
            const std::int32_t id = category_ids.id_of(data.view(row, category));
            if (id >= 0) {
                // A name met for the first time lengthens the name list, so the counters must grow
                // before they are indexed. Old counts are kept and new ones start at zero: the
                // third distinct name has id 2 and needs three counters.
                category_counts.resize(category_names.size(), 0);
                ++category_counts[size_t(id)];
            }
        }
        if (mode >= 0) {
            const std::int32_t id = mode_ids.id_of(data.view(row, mode));
            if (id >= 0) {
                mode_counts.resize(mode_names.size(), 0);
                mode_sums.resize(mode_names.size(), 0.0);
                ++mode_counts[size_t(id)];
                // A row without an amount counts as a use of its mode but adds nothing to the
                // mode's sum.
                mode_sums[size_t(id)] += value.value_or(0.0);
            }
        }
    }
    for (size_t id = 0; id < category_counts.size(); ++id)
        f.category_counts[category_names[id]] = category_counts[id];
    for (size_t id = 0; id < mode_counts.size(); ++id) {
        f.mode_counts[mode_names[id]] = mode_counts[id];
        f.mode_sums[mode_names[id]] = mode_sums[id];
    }
    // This check also protects the reads of the daily figure: without a date column prepare leaves
    // it null, and a constant null figure cannot be indexed by key.
    if (data.has_column(QStringLiteral("date"))) {
        for (const auto& [k, v] : sum_by(data, GroupKey::Weekday))
            f.weekday_sums[k] = v;
        if (!daily["data"].empty())
            for (size_t i = 0; i < daily["data"][0]["x"].size(); ++i)
                f.daily[QDate::fromString(QString::fromStdString(daily["data"][0]["x"][i].get<std::string>()), Qt::ISODate)] =
                    daily["data"][0]["y"][i].get<double>();
    }
    return f;
}

// The daily series over every date, as the mini line chart and the day count read it.
Figure daily_figure(const Table& data)
{
    return time_series_figure(data, Aggregation::Daily, QDate(1, 1, 1), QDate(9999, 12, 31));
}

} // namespace

// Runs both stages in one call. An empty table skips the gathering, as show_prepared then only
// clears the page and never looks at the prepared part.
void InteractiveDashboardWidget::update_dashboard(const Table& data)
{
    show_prepared(data, data.has_rows() ? prepare(data) : Prepared{});
}

// First stage: reads the table and touches no widget. Exceptions derived from std::exception do
// not leave it; they come back as a null figures pointer with the message in error.
InteractiveDashboardWidget::Prepared InteractiveDashboardWidget::prepare(const Table& data)
{
    // The cards and the insights share one reading of the rows.
    Prepared prepared;
    try {
        prepared.category_sums = sum_by(data, GroupKey::Category);
        if (data.has_column(QStringLiteral("date"))) {
            prepared.daily = daily_figure(data);
            prepared.month_sums = sum_by(data, GroupKey::Month);
        }
        // Comes last because it reuses the category sums and daily series computed above.
        prepared.figures = std::make_shared<const Figures>(figures_of(data, prepared.category_sums, prepared.daily));
    } catch (const std::exception& error) {
        // A null pointer is the sign of failure that show_prepared tests. Sums already stored may
        // remain, but they are not used in that case.
        prepared.figures.reset();
        prepared.error = QString::fromUtf8(error.what());
    }
    return prepared;
}

// Second stage. The prepared part must come from this same table, because the row count and the
// check for a date column are still read from the table itself.
void InteractiveDashboardWidget::show_prepared(const Table& data, const Prepared& prepared)
{
    current_data = data;
    if (!data.has_rows()) {
        clear_dashboard();
        return;
    }
    if (!prepared.figures) {
        qCCritical(lcInteractiveDashboard).noquote() << QStringLiteral("Error updating KPIs: ") + prepared.error;
        // Passing null makes the charts compute their own sums, so they can still be drawn when
        // the shared figures could not be built.
        update_mini_charts(data, nullptr);
        qCCritical(lcInteractiveDashboard).noquote() << QStringLiteral("Error updating insights: ") + prepared.error;
        insights_label->setText(QStringLiteral("Unable to generate insights at this time."));
        return;
    }
    // Each of these three steps catches its own exceptions, so a failure in one does not keep the
    // others from updating.
    update_kpis(data, *prepared.figures);
    update_mini_charts(data, &prepared);
    update_insights(*prepared.figures);
}

void InteractiveDashboardWidget::update_kpis(const Table& data, const InteractiveDashboardFigures& f)
{
    try {
        // Both end days count: 1 March to 10 March is 9 days apart, plus 1 gives 10, so a total of
        // 5000 shows a daily average of 500. With no dated spending the divisor is 1.
        const qint64 days = f.daily.empty() ? 1 : std::max<qint64>(1, f.daily.begin()->first.daysTo(f.daily.rbegin()->first) + 1);
        kpi_cards[QStringLiteral("total")]->value_label->setText(format_money(f.total, 0));
        // Divides by the readable amounts only: four rows, one without an amount, with a total of
        // 900 give an average of 300, while the count card shows 4. With no readable amount the
        // average is 0.
        kpi_cards[QStringLiteral("average")]->value_label->setText(format_money(f.valid ? f.total / double(f.valid) : 0.0, 0));
        kpi_cards[QStringLiteral("count")]->value_label->setText(QString::number(data.row_count()));
        kpi_cards[QStringLiteral("top_category")]->value_label->setText(largest_key(f.category_sums));
        kpi_cards[QStringLiteral("frequent_mode")]->value_label->setText(largest_key(f.mode_counts));
        kpi_cards[QStringLiteral("daily_avg")]->value_label->setText(format_money(f.total / double(days), 0));
        // The span from the first to the last day, days without spending included.
        kpi_cards[QStringLiteral("daily_avg")]->subtitle_label->setText(average_basis(days));
    } catch (const std::exception& error) {
        qCCritical(lcInteractiveDashboard).noquote() << QStringLiteral("Error updating KPIs: ") + QString::fromUtf8(error.what());
    }
}

// Draws pie, bars and line in that order, each as soon as its data is ready. An exception on the
// way leaves the charts already drawn in place and is logged.
void InteractiveDashboardWidget::update_mini_charts(const Table& data, const Prepared* prepared)
{
    try {
        const bool dated = prepared && data.has_column(QStringLiteral("date"));
        // A copy, because sorting and cutting to five must not alter the prepared sums.
        auto categories = prepared ? prepared->category_sums : sum_by(data, GroupKey::Category);
        // The stable sort keeps categories with equal sums in the order sum_by delivered them, so
        // the choice at the cut does not vary between refreshes.
        std::stable_sort(categories.begin(), categories.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (categories.size() > 5)
            categories.resize(5);
        Figure labels = Figure::array(), values = Figure::array();
        for (const auto& [k, v] : categories) {
            labels.push_back(utf8(kestrova::charts::chart_text(k)));
            values.push_back(v);
        }
        // The percentages are worked out from the slices given, not from all spending: with sums
        // of 400, 300, 100, 100, 100 and 50 the last is cut, and the first slice shows 40% of
        // 1000.
        pie_chart->update_chart({{"data", Figure::array({{{"type", "pie"}, {"labels", labels}, {"values", values}, {"hole", 0.4},
                                                          {"textinfo", "label+percent"}, {"textposition", "auto"}}})},
                                 {"layout", {{"title", {{"text", "Top 5 Categories"}}}, {"showlegend", false}}}});

        std::map<QString, double> months;
        for (const auto& [k, v] : dated ? prepared->month_sums : sum_by(data, GroupKey::Month))
            months[k] = v;
        Figure mx = Figure::array(), my = Figure::array();
        // The map sorts the months by key, and the last six are kept: with eight months the first
        // two are dropped. The size check keeps std::prev from stepping before the beginning.
        auto start = months.size() > 6 ? std::prev(months.end(), 6) : months.begin();
        for (auto it = start; it != months.end(); ++it) {
            mx.push_back(utf8(it->first));
            my.push_back(it->second);
        }
        // The category axis type makes plotly show the month keys as they are instead of inferring
        // a date axis from them.
        bar_chart->update_chart({{"data", Figure::array({{{"type", "bar"}, {"x", mx}, {"y", my}, {"marker", {{"color", "#2E86AB"}}}}})},
                                 {"layout",
                                  {{"title", {{"text", "Monthly Spending"}}},
                                   {"xaxis", {{"title", {{"text", "Month"}}}, {"type", "category"}}},
                                   {"yaxis", {{"title", {{"text", "Amount (₹)"}}}}}}}});

        const Figure daily = dated ? prepared->daily : daily_figure(data);
        Figure dx = Figure::array(), dy = Figure::array();
        if (!daily["data"].empty()) {
            const Figure& xs = daily["data"][0]["x"];
            const Figure& ys = daily["data"][0]["y"];
            // Dates and sums are parallel arrays, so one index serves both. With 45 points the
            // loop starts at 15; with 30 or fewer it starts at 0, which also keeps the unsigned
            // subtraction from wrapping.
            for (size_t i = xs.size() > 30 ? xs.size() - 30 : 0; i < xs.size(); ++i) {
                dx.push_back(xs[i]);
                dy.push_back(ys[i]);
            }
        }
        line_chart->update_chart({{"data", Figure::array({{{"type", "scatter"}, {"mode", "lines+markers"}, {"x", dx}, {"y", dy},
                                                           {"line", {{"color", "#A23B72"}, {"width", 2}}}, {"marker", {{"size", 4}}}}})},
                                  {"layout",
                                   {{"title", {{"text", "Daily Spending Trend (Last 30 Days)"}}},
                                    {"xaxis", {{"title", {{"text", "Date"}}}}},
                                    {"yaxis", {{"title", {{"text", "Amount (₹)"}}}}}}}});
    } catch (const std::exception& error) {
        qCCritical(lcInteractiveDashboard).noquote() << QStringLiteral("Error updating mini charts: ") + QString::fromUtf8(error.what());
    }
}

// Puts together one line of text per finding and leaves out those that have no data behind them.
void InteractiveDashboardWidget::update_insights(const InteractiveDashboardFigures& f)
{
    try {
        QStringList lines;
        const size_t n = f.amounts.size();
        // A single row would make the half zero and the averages below a division by zero.
        if (n > 1) {
            // Compares the first and last halves in row order. With five rows the half is 2, so
            // rows 0 and 1 are set against rows 3 and 4 and the middle one is left out.
            const size_t half = n / 2;
            double first = 0, last = 0;
            for (size_t i = 0; i < half; ++i) {
                first += f.amounts[i];
                last += f.amounts[n - half + i];
            }
            first /= double(half);
            last /= double(half);
            // A change counts only beyond ten percent: from a first average of 100, more than 110
            // is an increase, less than 90 a decrease, and anything between is stable. Two zero
            // averages are stable too.
            lines << (last > first * 1.1   ? QStringLiteral("📈 Your spending has increased recently.")
                      : last < first * 0.9 ? QStringLiteral("📉 Your spending has decreased recently.")
                                           : QStringLiteral("📊 Your spending pattern is relatively stable."));
        }
        if (!f.weekday_sums.empty())
            lines << QStringLiteral("📅 You spend the most on %1s.").arg(largest_key(f.weekday_sums));
        if (!f.category_counts.empty())
            lines << QStringLiteral("🏷️ Most frequent category: %1").arg(largest_key(f.category_counts));
        // Ranked by money, whereas the mode card ranks by number of uses, so they can differ:
        // three cash rows of 100 and one card row of 1000 give cash on the card and card here.
        if (!f.mode_sums.empty())
            lines << QStringLiteral("💳 Preferred payment mode: %1").arg(largest_key(f.mode_sums));
        insights_label->setText(lines.join(u'\n'));
    } catch (const std::exception& error) {
        qCCritical(lcInteractiveDashboard).noquote() << QStringLiteral("Error updating insights: ") + QString::fromUtf8(error.what());
        insights_label->setText(QStringLiteral("Unable to generate insights at this time."));
    }
}

void InteractiveDashboardWidget::clear_dashboard()
{
    // The text a card currently shows decides whether its zero carries the ₹ sign; subtitles stay
    // as they are. The constant view keeps Qt from detaching the container during the loop.
    for (DashboardKpiCard* card : std::as_const(kpi_cards))
        card->value_label->setText(card->value_label->text().contains(QStringLiteral("₹")) ? QStringLiteral("₹0") : QStringLiteral("0"));
    for (PlotlyWidget* chart : {pie_chart, bar_chart, line_chart})
        chart->clear_chart();
    insights_label->setText(QStringLiteral("No data available for insights."));
}

} // namespace kestrova::expenses
