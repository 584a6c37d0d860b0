/*
 * Checks the income chart builders by feeding them small in-memory tables and reading the Plotly
 * JSON they return. The pie, bar and time series builders add up rows by source or period, while
 * the scatter builder keeps a point per row and groups points into traces. With nothing to draw,
 * the pie, bar and time series results are empty. Pie, bar and scatter label weeks by a
 * Sunday-based week of the year, but the time series uses Monday-to-Sunday spans.
 */
#include "modules/income/charts/income_chart_figures.h"

#include "income_chart_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kestrova;
using namespace kestrova::income::charts;
using kestrova::income::testing::Day;
using kestrova::income::testing::income_table;
using kestrova::income::testing::zomato_day;

namespace {

// get throws when a value is not a string, so a label that turned into a number fails the test
// instead of being converted.
std::vector<std::string> strings(const Figure& values)
{
    std::vector<std::string> out;
    for (const Figure& v : values)
        out.push_back(v.get<std::string>());
    return out;
}

std::vector<double> numbers(const Figure& values)
{
    std::vector<double> out;
    for (const Figure& v : values)
        out.push_back(v.get<double>());
    return out;
}

// A trace without a name gives an empty string, which keeps the result aligned with the data
// array.
std::vector<std::string> trace_names(const Figure& figure)
{
    std::vector<std::string> out;
    for (const Figure& t : figure["data"])
        out.push_back(t.value("name", std::string()));
    return out;
}

std::string title_of(const Figure& figure)
{
    return figure["layout"]["title"]["text"].get<std::string>();
}

} // namespace

// ---- labels ----

struct WeekCase {
    QDate day;
    const char* label;
};

class WeekOfYear : public ::testing::TestWithParam<WeekCase> {};

// The number counts the Sundays reached so far in the year. The first Sunday of 2025 is 5 January,
// so 4 January is still W00; 2023 began on a Sunday, so its first day is already W01. Saturday 28
// June 2025 closes W25 and the next day opens W26.
TEST_P(WeekOfYear, WeeksStartOnSundayAndTheDaysBeforeTheFirstSundayAreWeekZero)
{
    EXPECT_EQ(week_of_year_label(GetParam().day), QString::fromLatin1(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Days, WeekOfYear,
                         ::testing::Values(WeekCase{QDate(2025, 1, 1), "2025-W00"}, WeekCase{QDate(2025, 1, 4), "2025-W00"},
                                           WeekCase{QDate(2025, 1, 5), "2025-W01"}, WeekCase{QDate(2023, 1, 1), "2023-W01"},
                                           WeekCase{QDate(2024, 12, 31), "2024-W52"},
                                           WeekCase{QDate(2025, 6, 28), "2025-W25"},
                                           WeekCase{QDate(2025, 6, 29), "2025-W26"}));

TEST(SourceChartName, FourFixedNamesAndEachWordCapitalisedOtherwise)
{
    QStringList names;
    // pc_repair becomes PC Repair, where capitalising each word would give Pc Repair. The
    // comparison also pins the order of income_sources.
    for (const QString& s : income::analytics::income_sources())
        names << source_chart_name(s);
    EXPECT_EQ(names, (QStringList{u"Zomato"_s, u"Swiggy"_s, u"Shadow Fax"_s, u"PC Repair"_s, u"Settings"_s, u"Youtube"_s,
                                  u"GP Links"_s, u"ID Sales"_s, u"Other Sources"_s, u"Extra Work"_s}));
}

// ---- theming ----

struct ThemeCase {
    const char* theme;
    const char* paper;
    const char* plot;
    const char* grid;
    const char* text;
};

class IncomeTheme : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(IncomeTheme, PlotOnTheSecondaryBackgroundAndTheFiguresOwnSettingsKept)
{
    const ThemeCase& c = GetParam();
    // The figure has a title, height and margin but no fonts, legend or axes, so theming must add
    // the latter without replacing the former.
    Figure figure = {{"data", Figure::array()},
                     {"layout", {{"title", {{"text", "Kept"}}}, {"height", 500}, {"margin", {{"l", 3}}}}}};
    theme_income_figure(figure, QString::fromLatin1(c.theme));
    const Figure& layout = figure["layout"];
    EXPECT_EQ(layout["paper_bgcolor"], c.paper);
    EXPECT_EQ(layout["plot_bgcolor"], c.plot);
    EXPECT_EQ(layout["font"]["color"], c.text);
    EXPECT_EQ(layout["title"]["font"]["color"], c.text);
    EXPECT_EQ(layout["legend"]["font"]["color"], c.text);
    for (const char* axis : {"xaxis", "yaxis"}) {
        EXPECT_EQ(layout[axis]["gridcolor"], c.grid);
        EXPECT_EQ(layout[axis]["tickfont"]["color"], c.text);
        EXPECT_EQ(layout[axis]["title"]["font"]["color"], c.text);
    }
    // Unlike the expense base: titles, sizes and margins stay; no legend box colours.
    EXPECT_EQ(title_of(figure), "Kept");
    EXPECT_EQ(layout["height"], 500);
    EXPECT_EQ(layout["margin"], Figure({{"l", 3}}));
    EXPECT_FALSE(layout["legend"].contains("bgcolor"));
    EXPECT_FALSE(layout.contains("autosize"));
}

// sepia has no palette of its own and gets the light one. The lambda names each case after its
// theme, since gtest needs unique names without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Themes, IncomeTheme,
                         ::testing::Values(ThemeCase{"dark", "#1e1e1e", "#252526", "#3e3e42", "#ffffff"},
                                           ThemeCase{"light", "#ffffff", "#f9f9f9", "#e0e0e0", "#000000"},
                                           ThemeCase{"colorwave", "#0a0a1a", "#1a1a2e", "#4a3c5a", "#ffffff"},
                                           ThemeCase{"sepia", "#ffffff", "#f9f9f9", "#e0e0e0", "#000000"}),
                         [](const auto& info) { return std::string(info.param.theme); });

TEST(IncomePage, ThemePageCarriesOnlyTheStyleBlockAndThePlainPageNone)
{
    const Figure figure = {{"data", Figure::array()}};
    const QString themed = charts::figure_page_html(figure, chart_page(PageKind::Theme, u"dark"_s, charts::local_plotly_script()));
    const qsizetype style = themed.indexOf(u"<style>"_s);
    ASSERT_GE(style, 0);
    // Equal positions mean the first closing style tag is followed directly by the end of the
    // head. The check above matters, as two failed searches would both give -1 and match.
    EXPECT_EQ(themed.indexOf(u"</style>\n</head>"_s), themed.indexOf(u"</style>"_s));
    EXPECT_TRUE(themed.contains(u"html, body { background-color: #1e1e1e !important;"_s));
    EXPECT_FALSE(themed.contains(u"black"_s));
    EXPECT_TRUE(themed.contains(u"<body>"_s)); // the body tag is not rewritten

    const QString plain = charts::figure_page_html(figure, chart_page(PageKind::Plain, u"dark"_s, charts::local_plotly_script()));
    EXPECT_FALSE(plain.contains(u"<style>"_s));
    EXPECT_TRUE(plain.contains(u"<script src=\"plotly.min.js\">"_s));
}

TEST(WaitingFigure, NamesTheWidgetAndHidesTheAxes)
{
    const Figure f = waiting_figure(u"InteractiveBarChartWidget"_s, u"colorwave"_s);
    EXPECT_EQ(f["layout"]["annotations"][0]["text"], "InteractiveBarChartWidget<br>Waiting for data...");
    EXPECT_EQ(f["layout"]["annotations"][0]["font"]["color"], "#ffffff");
    EXPECT_EQ(title_of(f), "Income Analytics Chart");
    EXPECT_EQ(f["layout"]["xaxis"]["visible"], false);
    EXPECT_EQ(f["layout"]["plot_bgcolor"], "#1a1a2e");
}

// ---- pie ----

TEST(PieFigure, SourceTotalsAboveZeroInTheFixedOrder)
{
    // The first source totals 200 + 100 = 300, pc_repair 30 and gp_links 50; the zero source is
    // dropped. pc_repair comes before the larger gp_links, so slices follow the source list, not
    // the amounts or the input order.
    const Table t = income_table({Day{QDate(2025, 7, 1), {{u"gp_links"_s, 50}, {u"zomato"_s, 200}, {u"swiggy"_s, 0}}},
                                  Day{QDate(2025, 7, 2), {{u"zomato"_s, 100}, {u"pc_repair"_s, 30}}}});
    const auto pie = pie_figure(t, PieView::Source, true);
    ASSERT_TRUE(pie);
    EXPECT_EQ(pie->page, PageKind::Theme);
    const Figure& trace = pie->figure["data"][0];
    EXPECT_EQ(strings(trace["labels"]), (std::vector<std::string>{"Zomato", "PC Repair", "GP Links"}));
    EXPECT_EQ(numbers(trace["values"]), (std::vector<double>{300, 30, 50}));
    EXPECT_EQ(trace["hole"], 0.3);
    EXPECT_EQ(trace["textinfo"], "label+percent");
    EXPECT_EQ(trace["textposition"], "auto");
    EXPECT_EQ(title_of(pie->figure), "Income Distribution by Source");
    EXPECT_EQ(pie->figure["layout"]["height"], 500);

    EXPECT_EQ(pie_figure(t, PieView::Source, false)->figure["data"][0]["textinfo"], "label");
}

TEST(PieFigure, NothingToDrawWhenEverySourceIsZeroOrTheTableIsEmpty)
{
    // This table has a row but no amounts, so no slice is left. The default-constructed table
    // below must also give an empty result rather than fail on a column lookup.
    EXPECT_FALSE(pie_figure(income_table({Day{QDate(2025, 7, 1), {}}}), PieView::Source, true));
    EXPECT_FALSE(pie_figure(Table(), PieView::Monthly, true));
}

TEST(PieFigure, MonthlyOnThePlainPageAndWeeklyByWeekOfYear)
{
    // The rows are out of date order to show that groups are sorted. June holds 40 + 5 and July
    // 100 + 10. By week, Saturday 28 June is in W25, 29 June and 5 July share W26 with 5 + 10, and
    // Sunday 6 July opens W27.
    const Table t = income_table({zomato_day(QDate(2025, 7, 6), 100), zomato_day(QDate(2025, 6, 28), 40),
                                  zomato_day(QDate(2025, 7, 5), 10), zomato_day(QDate(2025, 6, 29), 5)});
    const auto monthly = pie_figure(t, PieView::Monthly, true);
    ASSERT_TRUE(monthly);
    EXPECT_EQ(monthly->page, PageKind::Plain);
    EXPECT_EQ(strings(monthly->figure["data"][0]["labels"]), (std::vector<std::string>{"2025-06", "2025-07"}));
    EXPECT_EQ(numbers(monthly->figure["data"][0]["values"]), (std::vector<double>{45, 110}));
    EXPECT_FALSE(monthly->figure["data"][0].contains("textposition"));
    EXPECT_EQ(title_of(monthly->figure), "Income Distribution by Month");

    const auto weekly = pie_figure(t, PieView::Weekly, true);
    ASSERT_TRUE(weekly);
    EXPECT_EQ(weekly->page, PageKind::Theme);
    EXPECT_EQ(strings(weekly->figure["data"][0]["labels"]), (std::vector<std::string>{"2025-W25", "2025-W26", "2025-W27"}));
    EXPECT_EQ(numbers(weekly->figure["data"][0]["values"]), (std::vector<double>{40, 15, 100}));
}

// ---- time series ----

TEST(TimeSeriesFigure, DaysSumEarnedAndAverageTheGoalWithinTheRangeOnly)
{
    // 1 July has two rows: earnings add up to 300 and goals average (800 + 600) / 2 = 700. The 999
    // of 30 June lies just before the range and must not show, while 4 July, the end date itself,
    // counts.
    const Table t = income_table({zomato_day(QDate(2025, 7, 1), 100, 800), zomato_day(QDate(2025, 7, 1), 200, 600),
                                  zomato_day(QDate(2025, 7, 2), 400, 700), zomato_day(QDate(2025, 6, 30), 999),
                                  zomato_day(QDate(2025, 7, 4), 50, 500)});
    // The first flag asks for the trend and the second for the goal, though the goal trace comes
    // before the trend.
    const auto ts = time_series_figure(t, {Aggregation::Daily, true, true, QDate(2025, 7, 1), QDate(2025, 7, 4)});
    ASSERT_TRUE(ts);
    const Figure& data = ts->figure["data"];
    EXPECT_EQ(trace_names(ts->figure), (std::vector<std::string>{"Income", "Goal", "Trend"}));
    // 3 July has no row and gets no point, not a zero.
    EXPECT_EQ(strings(data[0]["x"]), (std::vector<std::string>{"2025-07-01", "2025-07-02", "2025-07-04"}));
    EXPECT_EQ(numbers(data[0]["y"]), (std::vector<double>{300, 400, 50}));
    EXPECT_EQ(numbers(data[1]["y"]), (std::vector<double>{700, 700, 500}));
    // Least squares through (0, 300), (1, 400), (2, 50): slope -125, intercept 375.
    const std::vector<double> trend = numbers(data[2]["y"]);
    // The fit uses positions 0, 1, 2 and not days, so the gap at 3 July does not change the slope.
    // A wrong size stops the test before the indexing below.
    ASSERT_EQ(trend.size(), 3u);
    EXPECT_DOUBLE_EQ(trend[0], 375);
    EXPECT_DOUBLE_EQ(trend[1], 250);
    EXPECT_DOUBLE_EQ(trend[2], 125);
    EXPECT_EQ(data[2]["line"]["dash"], "dot");
    EXPECT_EQ(title_of(ts->figure), "Income Trends (Daily)");
    EXPECT_EQ(ts->figure["layout"]["xaxis"]["rangeslider"]["visible"], true);
    EXPECT_EQ(ts->figure["layout"]["hovermode"], "x unified");
    // Whole days only: the range spans the data's days and ticks fall a whole day apart.
    EXPECT_EQ(ts->figure["layout"]["xaxis"]["range"], Figure::array({"2025-06-30 12:00:00", "2025-07-04 12:00:00"}));
    // 24 * 60 * 60 * 1000 milliseconds, the unit of Plotly's date ticks. The range above leaves
    // half a day on both sides of the outer points.
    EXPECT_EQ(ts->figure["layout"]["xaxis"]["dtick"], 86400000.0);
    EXPECT_EQ(ts->figure["layout"]["xaxis"]["type"], "date");
}

TEST(TimeSeriesFigure, WeeksRunMondayToSundayAndMonthsSumTheGoal)
{
    // 30 June 2025 is a Monday and 6 July the Sunday ending its week, so both rows fall in one
    // span across two months. Their goals are summed to 500 + 500 = 1000, unlike the daily view,
    // which averages.
    const Table t = income_table({zomato_day(QDate(2025, 6, 30), 100, 500), zomato_day(QDate(2025, 7, 6), 50, 500),
                                  zomato_day(QDate(2025, 7, 7), 10, 300)});
    const auto weekly = time_series_figure(t, {Aggregation::Weekly, false, true, QDate(2025, 6, 1), QDate(2025, 7, 31)});
    ASSERT_TRUE(weekly);
    EXPECT_EQ(strings(weekly->figure["data"][0]["x"]),
              (std::vector<std::string>{"2025-06-30/2025-07-06", "2025-07-07/2025-07-13"}));
    EXPECT_EQ(numbers(weekly->figure["data"][1]["y"]), (std::vector<double>{1000, 300}));
    EXPECT_EQ(trace_names(weekly->figure), (std::vector<std::string>{"Income", "Goal"}));

    const auto monthly = time_series_figure(t, {Aggregation::Monthly, true, false, QDate(2025, 6, 1), QDate(2025, 7, 31)});
    ASSERT_TRUE(monthly);
    EXPECT_EQ(strings(monthly->figure["data"][0]["x"]), (std::vector<std::string>{"2025-06", "2025-07"}));
    EXPECT_EQ(trace_names(monthly->figure), (std::vector<std::string>{"Income", "Trend"}));
    EXPECT_EQ(title_of(monthly->figure), "Income Trends (Monthly)");
}

TEST(TimeSeriesFigure, NoRowInTheRangeDrawsNothingAndOnePointHasNoTrend)
{
    const Table t = income_table({zomato_day(QDate(2025, 7, 1), 100)});
    EXPECT_FALSE(time_series_figure(t, {Aggregation::Daily, true, true, QDate(2025, 7, 2), QDate(2025, 7, 30)}));
    // Start and end may be the same day, as both are inclusive. The trend is requested but left
    // out, since one point does not fix a line; the goal stays.
    const auto one = time_series_figure(t, {Aggregation::Daily, true, true, QDate(2025, 7, 1), QDate(2025, 7, 1)});
    ASSERT_TRUE(one);
    EXPECT_EQ(trace_names(one->figure), (std::vector<std::string>{"Income", "Goal"}));
}

// ---- bars ----

TEST(BarFigure, LowestFirstKeepsTheSmallestMonths)
{
    std::vector<Day> days;
    // 7 and 20 share no factor, so (m * 7) % 20 takes the values 0 to 19 once each and the sums
    // run from 10 to 200 without ties. Values 0 to 4 fall on m = 0, 3, 6, 9 and 12, hence the
    // months expected below. The 15th exists in every month, so addMonths never shortens a date.
    for (int m = 0; m < 20; ++m) // month m earns (m * 7) % 20 * 10: twenty different sums
        days.push_back(zomato_day(QDate(2024, 1, 15).addMonths(m), 10.0 + (m * 7) % 20 * 10));
    const auto bars = bar_figure(income_table(days), {BarType::Monthly, true, 5});
    ASSERT_TRUE(bars);
    const Figure& trace = bars->figure["data"][0];
    EXPECT_EQ(numbers(trace["y"]), (std::vector<double>{10, 20, 30, 40, 50}));
    // The labels are months, so the chart's date axis puts them in calendar order.
    EXPECT_EQ(strings(trace["x"]), (std::vector<std::string>{"2024-01", "2024-04", "2024-07", "2024-10", "2025-01"}));
    EXPECT_EQ(trace["marker"]["color"], "#A23B72");
    EXPECT_EQ(title_of(bars->figure), "Monthly Income");
}

struct BarCase {
    const char* name;
    BarType type;
    const char* colour;
    const char* title;
    const char* x_title;
    const char* y_title;
    std::vector<std::string> x;
};

class BarTypes : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarTypes, HighestFirstWithTheTypesLabelsAndColours)
{
    const BarCase& c = GetParam();
    // By source the sums are 30 + 200 = 230, 70 and 5. By day, the two rows of 6 July join to 205
    // against 100 for 5 July. Those days are a Sunday and a Saturday, so the weekly bars split the
    // same way into W27 and W26.
    const Table t = income_table({Day{QDate(2025, 7, 5), {{u"swiggy"_s, 30}, {u"id_sales"_s, 70}}},
                                  Day{QDate(2025, 7, 6), {{u"swiggy"_s, 200}}},
                                  Day{QDate(2025, 7, 6), {{u"zomato"_s, 5}}}});
    const auto bars = bar_figure(t, {c.type, false, 15});
    ASSERT_TRUE(bars);
    const Figure& trace = bars->figure["data"][0];
    EXPECT_EQ(strings(trace["x"]), c.x);
    EXPECT_EQ(trace["marker"]["color"], c.colour);
    EXPECT_EQ(title_of(bars->figure), c.title);
    EXPECT_EQ(bars->figure["layout"]["xaxis"]["title"]["text"], c.x_title);
    EXPECT_EQ(bars->figure["layout"]["yaxis"]["title"]["text"], c.y_title);
    EXPECT_EQ(bars->figure["layout"]["height"], 500);
}

INSTANTIATE_TEST_SUITE_P(
    Types, BarTypes,
    ::testing::Values(
        BarCase{"Source", BarType::Source, "#2E86AB", "Income by Source", "Income Source", "Amount (₹)",
                {"Swiggy", "ID Sales", "Zomato"}},
        BarCase{"Weekly", BarType::Weekly, "#F18F01", "Weekly Income", "Week", "Income (₹)", {"2025-W27", "2025-W26"}},
        BarCase{"Daily", BarType::Daily, "#C73E1D", "Daily Income", "Date", "Income (₹)", {"2025-07-06", "2025-07-05"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarFigure, NoPositiveSourceDrawsNothing)
{
    EXPECT_FALSE(bar_figure(income_table({Day{QDate(2025, 7, 5), {}}}), {BarType::Source, false, 15}));
}

// ---- scatter ----

TEST(ScatterFigure, SourceGroupIsTheLargestSourceWithTheEarlierOnATie)
{
    // The first day is a tie at 300, which goes to the source listed earlier; the second has no
    // income and becomes Other. Traces follow first appearance, so the last row joins the first
    // trace.
    const Table t = income_table({Day{QDate(2025, 7, 1), {{u"zomato"_s, 300}, {u"swiggy"_s, 300}}},
                                  Day{QDate(2025, 7, 2), {}},
                                  Day{QDate(2025, 7, 3), {{u"gp_links"_s, 80}, {u"zomato"_s, 10}}},
                                  Day{QDate(2025, 7, 4), {{u"pc_repair"_s, 90}}},
                                  Day{QDate(2025, 7, 5), {{u"zomato"_s, 20}}}});
    const auto scatter = scatter_figure(t, {u"earned"_s, u"goal_inc"_s, Grouping::Source});
    ASSERT_TRUE(scatter);
    // Names here come from plain capitalising, so gp_links reads Gp Links and not GP Links as in
    // the pie chart.
    EXPECT_EQ(trace_names(scatter->figure), (std::vector<std::string>{"Zomato", "Other", "Gp Links", "Pc Repair"}));
    const Figure& zomato = scatter->figure["data"][0];
    // x is the whole day's earnings, 300 + 300, not just the amount of the source that names the
    // group.
    EXPECT_EQ(numbers(zomato["x"]), (std::vector<double>{600, 20}));
    EXPECT_EQ(numbers(zomato["y"]), (std::vector<double>{1000, 1000}));
    EXPECT_EQ(zomato["customdata"][0][0], "2025-07-01");
    EXPECT_EQ(zomato["mode"], "markers");
    EXPECT_EQ(title_of(scatter->figure), "Income Correlation: Earned vs Goal_Inc");
    EXPECT_EQ(scatter->figure["layout"]["xaxis"]["title"]["text"], "Earned");
    EXPECT_EQ(scatter->figure["layout"]["yaxis"]["title"]["text"], "Goal Inc");
}

TEST(ScatterFigure, MonthAndWeekGroupsAndAMissingMetricColumnFails)
{
    // Unsorted rows show that groups keep the order of first appearance, with July before June and
    // W27 before W25. The pie chart sorts such labels.
    const Table t = income_table({zomato_day(QDate(2025, 7, 6), 100), zomato_day(QDate(2025, 6, 28), 50),
                                  zomato_day(QDate(2025, 7, 5), 10)});
    EXPECT_EQ(trace_names(scatter_figure(t, {u"progress"_s, u"earned"_s, Grouping::Month})->figure),
              (std::vector<std::string>{"2025-07", "2025-06"}));
    EXPECT_EQ(trace_names(scatter_figure(t, {u"earned"_s, u"earned"_s, Grouping::Week})->figure),
              (std::vector<std::string>{"2025-W27", "2025-W25", "2025-W26"}));
    // The table lacks the progress column. Asking for it throws, so a missing column is not
    // mistaken for a table with no data.
    Table no_progress(QStringList{u"date"_s, u"earned"_s, u"goal_inc"_s});
    no_progress.append_row({Cell(u"2025-07-01"_s), Cell(1.0), Cell(2.0)});
    EXPECT_THROW(scatter_figure(no_progress, {u"progress"_s, u"earned"_s, Grouping::Month}), std::exception);
}
