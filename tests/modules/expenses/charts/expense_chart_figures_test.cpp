/*
 * Builds small expense tables by hand and checks the JSON figures drawn from them: pies, time
 * series, bars, heatmaps and scatters, compared with sums worked out from the rows. Most tests
 * call the figure functions directly and need no widget. One test drives the pie and bar widgets
 * instead, where theme and control changes redraw from a worker, so it has to wait for their
 * redraw signal. A parameterised suite repeats the same rows in typed, text and mixed columns and
 * expects identical figures from each.
 */
#include "modules/expenses/charts/expense_chart_figures.h"
#include "modules/expenses/charts/interactive_expense_charts.h"
#include "support/eventually.h"

#include <QComboBox>
#include <QDateEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;
using namespace kestrova::expenses;
using namespace kestrova::expenses::charts;

namespace {

// One expense before it becomes table cells. The names are plain pointers that the row does not
// own, so they must outlive it; string literals do.
struct Row {
    QDateTime when;
    const char* category;
    const char* sub;
    const char* mode;
    double amount;
};

// Turns rows into a table whose column order the cells below must follow, since each appended row
// is matched to the columns by position.
Table table_of(const std::vector<Row>& rows)
{
    Table t({QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("sub_category"),
             QStringLiteral("transaction_mode"), QStringLiteral("amount")});
    for (const Row& r : rows)
        t.append_row({Cell(r.when), Cell(QString::fromUtf8(r.category)), Cell(QString::fromUtf8(r.sub)),
                      Cell(QString::fromUtf8(r.mode)), Cell(r.amount)});
    return t;
}

// Counts days from Saturday 1 March 2025, so day(2) is Monday 3 March. The weekday and week checks
// below depend on this base date.
QDateTime day(int d, int hour = 0)
{
    return QDateTime(QDate(2025, 3, 1).addDays(d), QTime(hour, 0));
}

} // namespace

TEST(ExpenseChartFigures, PieFoldsPastTenCategoriesIntoOthers)
{
    Table t({QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("amount")});
    // Amounts fall from 100 for K00 to 90 for K10, so the order by size is known and no two slices
    // tie. The zero-padded number keeps the names the same length.
    for (int i = 0; i < 11; ++i)
        t.append_row({Cell(day(0)), Cell(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'))), Cell(100.0 - i)});
    const Figure pie = pie_figure(t, false);
    const Figure& trace = pie["data"][0];
    ASSERT_EQ(trace["labels"].size(), 10u);
    EXPECT_EQ(trace["labels"][9], "Others");
    // Ten slices are kept in all: the nine largest, K00 to K08, and one that joins the two left
    // over, K09 with 91 and K10 with 90, making 181.
    EXPECT_DOUBLE_EQ(trace["values"][9].get<double>(), 91 + 90);
    EXPECT_EQ(trace["labels"][0], "K00");
    EXPECT_DOUBLE_EQ(trace["hole"].get<double>(), 0.3);
    EXPECT_EQ(trace["marker"]["colors"][0], set3_colours()[0]);
    EXPECT_EQ(pie["layout"]["title"]["text"], "Expense Distribution");
}

TEST(ExpenseChartFigures, DailySeriesMovingAverageOnlyWhereTheWindowIsFull)
{
    std::vector<Row> rows;
    // Amounts run 10, 20, up to 80 on eight days in a row, which leaves room for just two full
    // windows of seven days.
    for (int i = 0; i < 8; ++i)
        rows.push_back({day(i), "Food", "x", "Cash", double(10 * (i + 1))});
    rows.push_back({day(40), "Food", "x", "Cash", 999}); // outside the range
    const Figure f = time_series_figure(table_of(rows), Aggregation::Daily, day(0).date(), day(7).date());
    ASSERT_EQ(f["data"].size(), 2u);
    const Figure& avg = f["data"][1]["y"];
    ASSERT_EQ(avg.size(), 8u);
    // The window is centred, so three days at either end lack neighbours and must be null rather
    // than an average over fewer days.
    for (size_t i : {0u, 1u, 2u, 5u, 6u, 7u})
        EXPECT_TRUE(avg[i].is_null()) << i;
    // Day 3 averages days 0 to 6: (10 + 20 + ... + 70) / 7 = 280 / 7 = 40. Day 4 moves the window
    // on by one: 350 / 7 = 50.
    EXPECT_DOUBLE_EQ(avg[3].get<double>(), 40);
    EXPECT_DOUBLE_EQ(avg[4].get<double>(), 50);
    EXPECT_EQ(f["layout"]["xaxis"]["title"]["text"], "Daily Period");

    // 2025-03-01 is a Saturday: its week runs Monday 24 February to Sunday 2 March.
    const Figure weekly = time_series_figure(table_of(rows), Aggregation::Weekly, day(0).date(), day(7).date());
    // The label gives the full week even though the requested range starts on its Saturday.
    EXPECT_EQ(weekly["data"][0]["x"][0], "2025-02-24/2025-03-02");
    // The weekly figure has one trace, without the moving average that the daily one adds.
    EXPECT_EQ(weekly["data"].size(), 1u);
    // A range that holds no rows gives a figure without traces, not an error.
    EXPECT_EQ(time_series_figure(table_of(rows), Aggregation::Daily, QDate(2030, 1, 1), QDate(2030, 2, 1))["data"].size(), 0u);
}

// A daily series ticks on whole days and spans the days of its data, also
// when it holds a single day.
TEST(ExpenseChartFigures, DailySeriesTicksOnWholeDays)
{
    // The offsets of the days that have data, and the axis range expected for them.
    struct Case {
        std::vector<int> days;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {{0}, "2025-02-28 12:00:00", "2025-03-01 12:00:00"},
        {{0, 2}, "2025-02-28 12:00:00", "2025-03-03 12:00:00"},
        {{0, 29}, "2025-02-28 12:00:00", "2025-03-30 12:00:00"},
    };
    for (const Case& c : cases) {
        std::vector<Row> rows;
        for (int d : c.days)
            rows.push_back({day(d, 9), "Food", "x", "Cash", 100});
        // The requested range runs to day 40, well past the data, so the check on the axis fails
        // if it follows the request instead of the rows.
        const Figure f = time_series_figure(table_of(rows), Aggregation::Daily, day(0).date(), day(40).date());
        const Figure& x = f["layout"]["xaxis"];
        // The axis reaches half a day to each side of the first and last day. Data on 1 March
        // alone, though stamped 09:00, gives noon on 28 February to noon on 1 March, so a single
        // day still has a width.
        EXPECT_EQ(x["range"], Figure::array({c.from, c.to})) << c.days.back();
        // The step is in milliseconds, and 86400000 of them make one day. A smaller step or a
        // fraction of a day would put ticks between days and repeat the same date, as the tick
        // format shows no time.
        const double dtick = x["dtick"].get<double>();
        EXPECT_GE(dtick, 86400000.0) << c.days.back();
        EXPECT_EQ(std::fmod(dtick, 86400000.0), 0.0) << c.days.back();
        EXPECT_EQ(x["tickformat"], "%Y-%m-%d");
    }
    // Only daily figures are held to a day step; the monthly one must leave it out.
    EXPECT_FALSE(time_series_figure(table_of({{day(0), "Food", "x", "Cash", 1}}), Aggregation::Monthly, day(0).date(),
                                    day(1).date())["layout"]["xaxis"]
                     .contains("dtick"));
}

TEST(ExpenseChartFigures, BarsLowestFirstCutToTop)
{
    std::vector<Row> rows;
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G"};
    // A gets 7000 and each later name 1000 less, down to 1000 for G, so the rows arrive in the
    // opposite order to the one expected.
    for (int i = 0; i < 7; ++i)
        rows.push_back({day(0), names[i], "x", "Cash", 1000.0 * (7 - i)});
    const Figure f = bar_figure(table_of(rows), GroupKey::Category, false, 5);
    // With false and a limit of 5 the lowest five are kept, so A and B drop out, the two largest.
    // The extra parentheses stop the macro from splitting the braced list at its commas.
    EXPECT_EQ(f["data"][0]["x"], (Figure{"G", "F", "E", "D", "C"}));
    EXPECT_EQ(f["data"][0]["text"][0], "₹1,000");
    EXPECT_EQ(f["data"][0]["text"][4], "₹5,000");
    EXPECT_EQ(f["layout"]["title"]["text"], "Expense Analysis - Category");
    // Few names stand level where they fit; the chart turns them where they would overlap.
    EXPECT_EQ(f["layout"]["xaxis"]["tickangle"], "auto");
    EXPECT_EQ(f["layout"]["xaxis"]["automargin"], true);
    rows.clear();
    static const char* const many[] = {"Groceries", "Rent", "Fuel", "Dining", "Travel", "Books",
                                       "Gifts",     "Pets", "Gym",  "Phone",  "Power",  "Water"};
    // Twelve names all fit under the limit of 15, so the slant is chosen for twelve bars and not
    // for a shortened list.
    for (int i = 0; i < 12; ++i)
        rows.push_back({day(0), many[i], "x", "Cash", 100.0 + i});
    EXPECT_EQ(bar_figure(table_of(rows), GroupKey::Category, true, 15)["layout"]["xaxis"]["tickangle"], -45);
}

TEST(ExpenseChartFigures, HeatmapPivotsWithZeroFillAndWeekdayOrder)
{
    // day(0) Saturday, day(2) Monday.
    const Table t = table_of({{day(0, 9), "Food", "x", "Cash", 10}, {day(2, 18), "Rent", "x", "UPI", 5}, {day(2, 9), "Food", "x", "Cash", 1}});
    const Figure cw = heatmap_figure(t, HeatmapType::CategoryWeekday);
    // Only weekdays that occur in the rows become columns, and they follow the week: Monday comes
    // first although the Saturday row was added before it.
    EXPECT_EQ(cw["data"][0]["x"], (Figure{"Monday", "Saturday"}));
    EXPECT_EQ(cw["data"][0]["y"], (Figure{"Food", "Rent"}));
    // Each inner list is one category across the weekdays. Food has 1 on Monday and 10 on
    // Saturday; Rent has 5 on Monday and no Saturday row, which shows as 0 rather than null.
    EXPECT_EQ(cw["data"][0]["z"], (Figure{{1.0, 10.0}, {5.0, 0.0}}));
    const Figure hw = heatmap_figure(t, HeatmapType::HourWeekday);
    // Hours sort as numbers; sorted as text, 18 would come before 9.
    EXPECT_EQ(hw["data"][0]["y"], (Figure{"9", "18"}));
    EXPECT_EQ(hw["layout"]["yaxis"]["title"]["text"], "Hour of Day");
    // A name that is not recognised falls back to this type instead of failing.
    EXPECT_EQ(heatmap_type_of(QStringLiteral("anything")), HeatmapType::CategoryMonth);
}

TEST(ExpenseChartFigures, ScatterGroupsWithRoundedMetrics)
{
    const Table t = table_of({{day(0), "Food", "x", "Cash", 10.004}, {day(1), "Food", "x", "Cash", 20}, {day(1), "Rent", "x", "UPI", 500}});
    const Figure f = scatter_figure(t, Metric::Amount, Metric::Average, GroupKey::Category);
    const Figure& trace = f["data"][0];
    EXPECT_EQ(trace["text"], (Figure{"Food", "Rent"}));
    // Food sums to 10.004 + 20 = 30.004 and averages 15.002; both lose the thousandths when
    // rounded.
    EXPECT_DOUBLE_EQ(trace["x"][0].get<double>(), 30.0);
    EXPECT_DOUBLE_EQ(trace["y"][0].get<double>(), 15.0);
    // The marker size is twice the row count: two Food rows give 4, one Rent row gives 2. The
    // amounts play no part, or Rent with 500 would be the larger.
    EXPECT_EQ(trace["marker"]["size"], (Figure{4, 2}));
    // The scale follows from the largest size, here 4 / 1600 = 0.0025.
    EXPECT_DOUBLE_EQ(trace["marker"]["sizeref"].get<double>(), 4.0 / 1600);
}

// plotly.js reads labels, categories and names through its HTML-like
// reader: every figure carries the user's names escaped, never as markup.
TEST(ExpenseChartFigures, TypedNamesReachEveryFigureEscaped)
{
    // The category, sub-category and mode of the first row each hold characters that need
    // escaping, so whichever column a figure groups by, it meets one of them.
    const Table t = table_of({{day(0, 9), "<b>Food</b>", "<a href=\"https://x.example\">Bills</a>", "Cash & Card", 120},
                              {day(1, 10), "Rent", "Flat", "UPI", 900}});
    struct Case {
        const char* what;
        Figure figure;
    };
    const Case cases[] = {
        {"category pie", pie_figure(t, false)},
        {"sub-category pie", pie_figure(t, true)},
        {"category bars", bar_figure(t, GroupKey::Category, true, 10)},
        {"sub-category bars", bar_figure(t, GroupKey::SubCategory, true, 10)},
        {"mode bars", bar_figure(t, GroupKey::TransactionMode, true, 10)},
        {"scatter", scatter_figure(t, Metric::Amount, Metric::Frequency, GroupKey::Category)},
        {"heatmap", heatmap_figure(t, HeatmapType::CategoryWeekday)},
    };
    for (const Case& c : cases) {
        // Only the traces are searched, as serialised JSON, so a name is found wherever in them it
        // was put.
        const std::string data = c.figure["data"].dump();
        EXPECT_EQ(data.find("<b>Food"), std::string::npos) << c.what;
        EXPECT_EQ(data.find("<a href"), std::string::npos) << c.what;
        EXPECT_EQ(data.find("Cash & Card"), std::string::npos) << c.what;
        // A figure shows the names of one grouping column, so finding one escaped name is enough.
        // This also guards the checks above, which would pass if the names were simply absent. The
        // backslashes before the quotes come from the JSON text, not from the escaping of the
        // name.
        const bool names_shown = data.find("&lt;b&gt;Food&lt;/b&gt;") != std::string::npos ||
                                 data.find("&lt;a href=\\\"https://x.example\\\"&gt;Bills&lt;/a&gt;") != std::string::npos ||
                                 data.find("Cash &amp; Card") != std::string::npos;
        EXPECT_TRUE(names_shown) << c.what << ": " << data;
    }
}

TEST(ExpenseChartFigures, MissingColumnReachesTheCaller)
{
    Table t({QStringLiteral("amount")});
    // The table has no category column to group by, and the error must come out as an exception
    // rather than as an empty figure.
    EXPECT_THROW(bar_figure(t, GroupKey::Category, true, 5), std::runtime_error);
}

TEST(InteractiveExpenseCharts, UpdateThemeRedrawsWithTheDefaultTitle)
{
    // The chart mode is set outside any one widget and stays in force until the last line of the
    // test puts Auto back.
    kestrova::charts::force_chart_mode(kestrova::charts::ChartMode::Text);
    InteractivePieChartWidget pie;
    const Table t = table_of({{day(0), "Food", "x", "Cash", 10}});
    pie.update_chart(t, QStringLiteral("Expense Distribution by Category"));
    EXPECT_EQ(kestrova::charts::figure_title(pie.shown_figure()), QStringLiteral("Expense Distribution by Category"));
    // The spy is connected before the theme changes, so the signal cannot be missed and the count
    // starts at zero.
    QSignalSpy pie_redrawn(&pie, &InteractiveExpenseChart::redrawn);
    pie.update_theme(QStringLiteral("dark")); // drawn again from a worker
    ASSERT_TRUE(kestrova::testing::eventually([&] { return pie_redrawn.count() == 1; }));
    // The theme redraw does not keep the title passed to update_chart; it goes back to the default
    // one.
    EXPECT_EQ(kestrova::charts::figure_title(pie.shown_figure()), QStringLiteral("Expense Distribution"));
    EXPECT_EQ(pie.shown_figure()["layout"]["paper_bgcolor"], "#1e1e1e");
    // A table without rows replaces the chart with a message, even after a figure has been shown.
    pie.update_chart(Table(), QStringLiteral("x"));
    EXPECT_EQ(pie.fallback_text(), QStringLiteral("No data available"));

    InteractiveBarChartWidget bar;
    bar.update_chart(t);
    QSignalSpy redrawn(&bar, &InteractiveExpenseChart::redrawn);
    bar.top_spin->setValue(7); // a control change draws again, the figure made on a worker
    ASSERT_TRUE(kestrova::testing::eventually([&] { return redrawn.count() == 1; }));
    EXPECT_EQ(bar.shown_figure()["data"][0]["x"], (Figure{"Food"}));
    kestrova::charts::force_chart_mode(kestrova::charts::ChartMode::Auto);
}

namespace {

// The same rows stored the ways a table can hold them: typed columns as the
// expense file is read, texts (as an imported or hand-made file may be), and
// mixed columns that hold both.
enum class Storage { Typed, Texts, Mixed };

// One parameter of the suite; the name becomes part of the test's name in the results.
struct StorageCase {
    const char* name;
    Storage storage;
};

// Builds the typed table first and, for the other storages, rewrites its cells into a second
// table. The three variants therefore start from the same values and differ only in how these are
// held.
Table stored_as(const std::vector<Row>& rows, Storage storage)
{
    Table t;
    t.add_column(QStringLiteral("date"), ColumnKind::DateTime);
    for (const char* name : {"category", "sub_category", "transaction_mode"})
        t.add_column(QString::fromLatin1(name), ColumnKind::Text);
    t.add_column(QStringLiteral("amount"), ColumnKind::Float);
    for (const Row& r : rows)
        t.append_row({Cell(r.when), Cell(QString::fromUtf8(r.category)), Cell(QString::fromUtf8(r.sub)),
                      Cell(QString::fromUtf8(r.mode)), Cell(r.amount)});
    if (storage == Storage::Typed)
        return t;
    // Created from names alone, without declared kinds, so the columns can take texts and typed
    // cells side by side.
    Table out({QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("sub_category"),
               QStringLiteral("transaction_mode"), QStringLiteral("amount")});
    for (qsizetype row = 0; row < t.row_count(); ++row) {
        const QDateTime when = t.cell(row, 0).datetime_value();
        const double amount = t.cell(row, 4).float_value();
        const bool typed = storage == Storage::Mixed && row % 2 == 1; // every other row keeps its typed cells
        // Texts must read back to the same values: the dates in the sample rows have no fractions
        // of a second, and 17 significant digits are enough to restore any double exactly.
        out.append_row({typed ? Cell(when) : Cell(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), t.cell(row, 1),
                        t.cell(row, 2), t.cell(row, 3), typed ? Cell(amount) : Cell(QString::number(amount, 'g', 17))});
    }
    return out;
}

class FigureStorage : public ::testing::TestWithParam<StorageCase> {};

} // namespace

// Each figure reads the same answer from every storage, and rows without a
// date or an amount stay out of the sums.
TEST_P(FigureStorage, SameFiguresFromEveryColumnKind)
{
    // Four dates around the turn of the year, so a week spans two years and months sorted without
    // their year would come out wrong.
    const std::vector<Row> rows = {
        {QDateTime(QDate(2024, 12, 30), QTime(23, 0)), "Food", "Lunch", "Cash", 10},  // Monday
        {QDateTime(QDate(2025, 1, 5), QTime(8, 0)), "Rent", "Flat", "UPI", 500},      // Sunday, same week
        {QDateTime(QDate(2025, 1, 6), QTime(0, 0)), "Food", "Dinner", "UPI", 2.5},    // Monday, next week
        {QDateTime(QDate(2024, 12, 31), QTime(7, 30)), "Travel", "Bus", "Cash", 40},  // Tuesday
    };
    Table t = stored_as(rows, GetParam().storage);
    // A row with neither a readable date nor amount (missing in typed columns, which cannot hold a word).
    const bool typed = GetParam().storage == Storage::Typed;
    // Ghost has a category and a mode but no usable date or amount. It must vanish from the sums
    // yet still count as a row in the scatter below.
    t.append_row({typed ? Cell() : Cell(QStringLiteral("not a date")), Cell(QStringLiteral("Ghost")), Cell(QStringLiteral("x")),
                  Cell(QStringLiteral("Cash")), typed ? Cell() : Cell(QStringLiteral("n/a"))});
    // Confirms that the storages really differ. If the table converted its columns while rows were
    // added, the cases could all test the same thing and still pass.
    const ColumnKind date_kind = t.column_kind(0), amount_kind = t.column_kind(4);
    const bool kinds_as_meant = typed ? (date_kind == ColumnKind::DateTime && amount_kind == ColumnKind::Float)
                                      : (date_kind != ColumnKind::DateTime && amount_kind != ColumnKind::Float);
    ASSERT_TRUE(kinds_as_meant) << int(date_kind) << " " << int(amount_kind);

    const auto sums = sum_by(t, GroupKey::Category);
    // Food is 10 + 2.5 = 12.5, and Ghost gets no entry at all, not one of zero.
    const std::vector<std::pair<QString, double>> expected_sums = {
        {QStringLiteral("Food"), 12.5}, {QStringLiteral("Rent"), 500}, {QStringLiteral("Travel"), 40}};
    EXPECT_EQ(sums, expected_sums);

    const auto months = sum_by(t, GroupKey::Month);
    const std::vector<std::pair<QString, double>> expected_months = {{QStringLiteral("2024-12"), 50}, {QStringLiteral("2025-01"), 502.5}};
    EXPECT_EQ(months, expected_months);

    const Figure weekly = time_series_figure(t, Aggregation::Weekly, QDate(2024, 12, 1), QDate(2025, 1, 31));
    EXPECT_EQ(weekly["data"][0]["x"], (Figure{"2024-12-30/2025-01-05", "2025-01-06/2025-01-12"}));
    // The first week takes Monday 10, Tuesday 40 and Sunday 500, making 550; the Monday after it
    // starts a new week with 2.5.
    EXPECT_EQ(weekly["data"][0]["y"], (Figure{550.0, 2.5}));
    // Both end days count, whatever their time of day, while 30 December and 6 January fall just
    // outside. That leaves 40 and 500 instead of the full months' 50 and 502.5.
    const Figure monthly = time_series_figure(t, Aggregation::Monthly, QDate(2024, 12, 31), QDate(2025, 1, 5));
    EXPECT_EQ(monthly["data"][0]["x"], (Figure{"2024-12", "2025-01"}));
    EXPECT_EQ(monthly["data"][0]["y"], (Figure{40.0, 500.0}));

    // Months in calendar order across the year's end; the Ghost row has no month.
    const Figure cm = heatmap_figure(t, HeatmapType::CategoryMonth);
    EXPECT_EQ(cm["data"][0]["x"], (Figure{"2024-12", "2025-01"}));
    EXPECT_EQ(cm["data"][0]["y"], (Figure{"Food", "Rent", "Travel"}));
    EXPECT_EQ(cm["data"][0]["z"], (Figure{{10.0, 2.5}, {0.0, 500.0}, {40.0, 0.0}}));
    const Figure hw = heatmap_figure(t, HeatmapType::HourWeekday);
    EXPECT_EQ(hw["data"][0]["x"], (Figure{"Monday", "Tuesday", "Sunday"}));
    EXPECT_EQ(hw["data"][0]["y"], (Figure{"0", "7", "8", "23"}));
    // Rows are the hours 0, 7, 8 and 23; columns are Monday, Tuesday and Sunday. The two Mondays
    // share a column but differ in hour, so 2.5 and 10 stay apart.
    EXPECT_EQ(hw["data"][0]["z"], (Figure{{2.5, 0.0, 0.0}, {0.0, 40.0, 0.0}, {0.0, 0.0, 500.0}, {10.0, 0.0, 0.0}}));

    // The scatter counts every row with a key, amount or not.
    const Figure scatter = scatter_figure(t, Metric::Frequency, Metric::Amount, GroupKey::TransactionMode);
    EXPECT_EQ(scatter["data"][0]["text"], (Figure{"Cash", "UPI"}));
    // Cash counts Food, Travel and Ghost, which makes 3, while its amount below is only 10 + 40 =
    // 50.
    EXPECT_EQ(scatter["data"][0]["x"], (Figure{3.0, 2.0}));
    EXPECT_EQ(scatter["data"][0]["y"], (Figure{50.0, 502.5}));
}

// The last argument names each case by its storage instead of by its index. Such names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Storages, FigureStorage,
                         ::testing::Values(StorageCase{"Typed", Storage::Typed}, StorageCase{"Texts", Storage::Texts},
                                           StorageCase{"Mixed", Storage::Mixed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpenseChartFigures, GroupsInTheOrderOfTheirFirstRowWithAnAmount)
{
    Table t({QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("amount")});
    // Late appears first but without an amount, so this row must not earn it the first place in
    // the groups.
    t.append_row({Cell(day(0)), Cell(QStringLiteral("Late")), Cell()});
    t.append_row({Cell(day(0)), Cell(QStringLiteral("Early")), Cell(5.0)});
    t.append_row({Cell(day(1)), Cell(QStringLiteral("Late")), Cell(5.0)});
    // A row without a category is left out, and its 7 is not gathered under an empty name.
    t.append_row({Cell(day(1)), Cell(), Cell(7.0)}); // no category
    const std::vector<std::pair<QString, double>> expected = {{QStringLiteral("Early"), 5}, {QStringLiteral("Late"), 5}};
    EXPECT_EQ(sum_by(t, GroupKey::Category), expected);
    // Equal sums keep that order when sorted for the bars.
    EXPECT_EQ(bar_figure(t, GroupKey::Category, true, 15)["data"][0]["x"], (Figure{"Early", "Late"}));
}
