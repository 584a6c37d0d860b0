// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/habits/analytics/habit_figures.h"

#include "modules/trackers/charts/tracker_figure.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::habits::analytics;

namespace {

// A Wednesday, in the week that starts on Monday 2026-12-14. The weekly labels and the weekday row
// expected below follow from this date, so moving it means working them out again.
const QDate kToday(2026, 12, 16);

struct Rec {
    int days_ago;
    QString name;
    bool done;
    QString category = "Fitness";
};

// Turns the short records into the table the figures read. Each row gets habit_id 1, so habits
// here differ by name alone, and the tests with several habits hold only while the figures group
// by name.
Table records_of(const QList<Rec>& recs, bool with_category = true)
{
    QStringList columns{"date", "habit_id", "habit_name", "is_completed"};
    if (with_category)
        columns << "category";
    Table t(columns);
    for (const Rec& r : recs) {
        std::vector<Cell> row{kToday.addDays(-r.days_ago).toString(Qt::ISODate), Cell(1), r.name, Cell(r.done)};
        if (with_category)
            row.push_back(r.category);
        t.append_row(row);
    }
    return t;
}

QString title_of(const QJsonObject& fig)
{
    return fig["layout"].toObject()["title"].toObject()["text"].toString();
}

QJsonObject trace(const QJsonObject& fig, int i = 0)
{
    return fig["data"].toArray()[i].toObject();
}

bool is_no_data(const QJsonObject& fig)
{
    const QJsonArray notes = fig["layout"].toObject()["annotations"].toArray();
    return fig["data"].toArray().isEmpty() && !notes.isEmpty() &&
           notes[0].toObject()["text"].toString() == "No data available";
}

QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

// Two categories at 90% and 30%: the pie's slices are the rates themselves.
QList<Rec> two_categories()
{
    QList<Rec> recs;
    for (int i = 0; i < 10; ++i) {
        // Run misses only today: 9 of 10 days is 90%.
        recs << Rec{i, "Run", i != 0, "Fitness"};
        // Read is done on days 0, 1 and 2: 3 of 10 is 30%. Over both habits that makes 12 records
        // done and 8 not, the counts of the pie without categories.
        recs << Rec{i, "Read", i < 3, "Learning"};
    }
    return recs;
}

// The options are the defaults. The last check uses a record 40 days old, which the time series'
// default range leaves out although the table is not empty.
TEST(HabitFigures, EveryKindGivesTheNoDataPageForNoRecords)
{
    const Table empty = records_of({});
    for (const QJsonObject& fig :
         {habit_pie_figure(empty, {}), habit_time_series_figure(empty, {}, kToday), habit_bar_figure(empty, {}),
          habit_scatter_figure(empty, {}), habit_heatmap_figure(empty, {}), habit_treemap_figure(empty, {})}) {
        EXPECT_TRUE(is_no_data(fig));
        EXPECT_EQ(title_of(fig), "Habit Analytics Chart");
    }
    // The time series' own range can leave nothing: its empty page, not the last drawing.
    EXPECT_TRUE(is_no_data(habit_time_series_figure(records_of({{40, "Run", true}}), {}, kToday)));
}

struct PieCase {
    QString view;
    bool with_category;
    QString title;
    QStringList labels;
    QList<double> values;
};

class HabitPie : public ::testing::TestWithParam<PieCase> {};

TEST_P(HabitPie, SlicesAndTitle)
{
    const PieCase& c = GetParam();
    const QJsonObject fig = habit_pie_figure(records_of(two_categories(), c.with_category), {c.view, true});
    EXPECT_EQ(title_of(fig), c.title);
    const QJsonObject t = trace(fig);
    EXPECT_EQ(t["type"].toString(), "pie");
    EXPECT_EQ(t["textinfo"].toString(), "label+percent");
    EXPECT_EQ(strings(t["labels"]), c.labels);
    QList<double> values;
    for (const QJsonValue& v : t["values"].toArray())
        values << v.toDouble();
    EXPECT_EQ(values, c.values);
}

// The middle case asks for the category view without the column to serve it, and the pie falls
// back to counting records: 12 done and 8 not, as plain counts instead of rates.
INSTANTIATE_TEST_SUITE_P(Table, HabitPie,
                         ::testing::Values(PieCase{"Category", true, "Habit Completion Rate by Category",
                                                   {"Fitness", "Learning"}, {90.0, 30.0}},
                                           PieCase{"Category", false, "Overall Habit Completion Status",
                                                   {"Completed", "Not Completed"}, {12, 8}},
                                           PieCase{"Individual Habits", true, "Top 10 Habits by Completion Rate",
                                                   {"Run", "Read"}, {90.0, 30.0}}));

TEST(HabitFigures, BarTopNSortsWithNameTies)
{
    QList<Rec> recs;
    const QStringList names{"E", "D", "C", "B", "A", "F"};
    // Each habit gets four records, and h % 3 of them are done. The names are not in alphabetical
    // order, so a tie broken by first appearance would put D before A and show up below.
    for (int h = 0; h < names.size(); ++h)
        for (int i = 0; i < 4; ++i)
            recs << Rec{i, names[h], i < (h % 3)}; // rates 0, 25, 50, 0, 25, 50
    HabitBarOptions options;
    options.top = 3;
    QJsonObject fig = habit_bar_figure(records_of(recs), options);
    EXPECT_EQ(title_of(fig), "Top 3 Habits by Completion Rate");
    // C and F share 50%, then A comes before D at 25%, and the limit of three cuts the rest after
    // sorting.
    EXPECT_EQ(strings(trace(fig)["x"]), (QStringList{"C", "F", "A"}));
    EXPECT_EQ(strings(trace(fig)["text"]), (QStringList{"50.0%", "50.0%", "25.0%"}));
    EXPECT_EQ(trace(fig)["marker"].toObject()["color"].toString(), "#2E8B57");
    // Turning the order round reverses the rates but not the names: B and E at 0% still run
    // alphabetically, then A at 25%.
    options.descending = false;
    fig = habit_bar_figure(records_of(recs), options);
    EXPECT_EQ(strings(trace(fig)["x"]), (QStringList{"B", "E", "A"}));

    options.chart_type = "Streak Comparison";
    fig = habit_bar_figure(records_of(recs), options);
    EXPECT_EQ(strings(trace(fig)["x"]), (QStringList{"E", "D", "C"})); // first appearance, unsorted
    EXPECT_EQ(trace(fig, 1)["name"].toString(), "Best Streak");
    EXPECT_EQ(trace(fig, 1)["marker"].toObject()["color"].toString(), "#FF9800");
}

TEST(HabitFigures, StreakBarsCapTheCurrentStreakAtThirty)
{
    QList<Rec> recs;
    for (int i = 0; i < 40; ++i)
        recs << Rec{i, "Run", true};
    HabitTimeSeriesOptions options;
    // Wide enough for all 40 days, so the 30 expected below comes from the cap on the current
    // streak and not from a shorter range.
    options.range_days = 365;
    const QJsonObject fig = habit_time_series_figure(records_of(recs), options, kToday);
    const QJsonArray data = fig["data"].toArray();
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(data[2].toObject()["name"].toString(), "Run Streak");
    EXPECT_EQ(data[2].toObject()["y"].toArray()[0].toInt(), 30);
    // The best streak is not capped at 30: the same 40 days count in full.
    const QJsonObject bars = habit_bar_figure(records_of(recs), {"Streak Comparison", true, 10, true});
    EXPECT_EQ(trace(bars, 1)["y"].toArray()[0].toInt(), 40);
}

TEST(HabitFigures, TimeSeriesGroupsByWeekAndFitsTheTrendOnTheIndex)
{
    // Three calendar weeks with rates 0, 50 and 100: the fit passes through them.
    QList<Rec> recs{{16, "A", false}, {9, "A", false}, {8, "A", true}, {2, "A", true}};
    HabitTimeSeriesOptions options;
    // 16 days back is Monday 2026-11-30, not done: 0%. 9 and 8 days back are the Monday and
    // Tuesday of the next week, one of two done: 50%. 2 days back is Monday 2026-12-14, done:
    // 100%.
    options.aggregation = "Weekly";
    const QJsonObject fig = habit_time_series_figure(records_of(recs), options, kToday);
    const QJsonObject line = trace(fig, 0);
    EXPECT_EQ(strings(line["x"]), (QStringList{"2026-11-30", "2026-12-07", "2026-12-14"}));
    EXPECT_EQ(line["y"].toArray(), (QJsonArray{0.0, 50.0, 100.0}));
    const QJsonObject trend = trace(fig, 1);
    EXPECT_EQ(trend["name"].toString(), "Trend");
    // With the weeks numbered 0, 1 and 2 the fitted line is 50 times the index, so it gives 50 at
    // the middle one. The tolerance takes up rounding in the fit.
    EXPECT_NEAR(trend["y"].toArray()[1].toDouble(), 50.0, 1e-9);
    const QJsonObject layout = fig["layout"].toObject();
    EXPECT_EQ(layout["yaxis"].toObject()["domain"].toArray(), (QJsonArray{0.47, 1.0})  /* the upper part clear of the lower part's title */);
    EXPECT_EQ(layout["yaxis2"].toObject()["domain"].toArray(), (QJsonArray{0.0, 0.27}));
    EXPECT_EQ(layout["yaxis2"].toObject()["title"].toObject()["text"].toString(), "Streak (days)");
}

TEST(HabitFigures, HeatmapShapes)
{
    QList<Rec> recs;
    for (int i = 0; i < 45; ++i)
        recs << Rec{i, "Run", i % 2 == 0};
    QJsonObject fig = habit_heatmap_figure(records_of(recs), {"Habit vs Day", "Plasma"});
    // 45 days go in and the latest 30 come out, ending with today.
    EXPECT_EQ(trace(fig)["x"].toArray().size(), 30);
    EXPECT_EQ(strings(trace(fig)["x"]).last(), kToday.toString(Qt::ISODate));
    EXPECT_TRUE(trace(fig)["colorscale"].isArray()); // shipped stops
    // One finished habit on a Wednesday: rows run from Monday, so row 2 holds 100 and row 0 reads
    // 0. This scale goes out as a name, where Plasma above is an array.
    fig = habit_heatmap_figure(records_of({{0, "Run", true}}), {"Weekday vs Month", "Viridis"});
    EXPECT_EQ(trace(fig)["y"].toArray().size(), 7);
    EXPECT_EQ(trace(fig)["z"].toArray()[2].toArray()[0].toDouble(), 100.0); // Wednesday
    EXPECT_EQ(trace(fig)["z"].toArray()[0].toArray()[0].toDouble(), 0.0);
    EXPECT_EQ(trace(fig)["colorscale"].toString(), "Viridis");
}

TEST(HabitFigures, TreemapParentsAndValues)
{
    QJsonObject fig = habit_treemap_figure(records_of(two_categories()), {"Category → Habit", "total_records"});
    EXPECT_EQ(title_of(fig), "Habit Treemap: Category → Habit (by Total Records)");
    QJsonObject t = trace(fig);
    EXPECT_EQ(strings(t["labels"]), (QStringList{"Fitness", "Run", "Learning", "Read"}));
    // Parents point at ids such as top/Fitness and not at the bare label; an empty parent marks
    // the top level.
    EXPECT_EQ(strings(t["parents"]), (QStringList{"", "top/Fitness", "", "top/Learning"}));
    EXPECT_EQ(t["values"].toArray(), (QJsonArray{10, 10, 10, 10}));

    // Status -> Category: a category under a status weighs that category's records of that status.
    fig = habit_treemap_figure(records_of(two_categories()), {"Status → Category", "completion_rate"});
    t = trace(fig);
    // Run at 90% falls in the band from 80% up, Read at 30% in the one below 50%. The less-than
    // sign in the label is already escaped.
    EXPECT_EQ(strings(t["labels"]), (QStringList{"High (80%+)", "Fitness", "Low (&lt;50%)", "Learning"}));
    EXPECT_EQ(t["values"].toArray(), (QJsonArray{90.0, 90.0, 30.0, 30.0}));

    fig = habit_treemap_figure(records_of(two_categories()), {"Frequency → Habit", "streak_length"});
    // Both habits have a record on each of ten days in a row, which counts as Daily.
    EXPECT_EQ(strings(trace(fig)["labels"]).first(), "Daily");
    // Unlike the pie, the default treemap has no fallback when the category column is missing.
    EXPECT_TRUE(is_no_data(habit_treemap_figure(records_of(two_categories(), false), {})));
}

TEST(HabitFigures, ScatterTitleAndGroups)
{
    const QJsonObject fig = habit_scatter_figure(records_of(two_categories()), {});
    EXPECT_EQ(title_of(fig), "Habit Correlation: Completion Rate vs Streak Length");
    EXPECT_EQ(fig["layout"].toObject()["xaxis"].toObject()["title"].toObject()["text"].toString(), "Completion Rate");
    EXPECT_EQ(fig["data"].toArray().size(), 2);
    EXPECT_EQ(trace(fig)["x"].toArray()[0].toDouble(), 90.0);
    // Run missed today but was done on days 1 to 9, so this streak of nine need not reach today.
    EXPECT_EQ(trace(fig)["y"].toArray()[0].toDouble(), 9.0);
}

TEST(HabitFigures, HostileNamesStayData)
{
    // Holds a closing script tag, other markup and U+2028, which some JavaScript readers take for
    // a line end inside a string.
    const QString hostile = QStringLiteral("</script><img src=x onerror=alert(1)><b>x</b>\u2028");
    QList<Rec> recs{{0, hostile, true, hostile}, {1, hostile, false, hostile}};
    const Table t = records_of(recs);
    for (const QJsonObject& fig :
         {habit_pie_figure(t, {}), habit_pie_figure(t, {"Individual Habits", true}),
          habit_time_series_figure(t, {}, kToday), habit_bar_figure(t, {}), habit_scatter_figure(t, {}),
          habit_heatmap_figure(t, {"Habit vs Day", "RdYlGn"}), habit_treemap_figure(t, {})}) {
        const QByteArray json = tracker_charts::figure_json(fig);
        // With no raw less-than sign in the bytes, the text cannot close a script element around
        // the JSON.
        EXPECT_FALSE(json.contains('<')) << json.constData();
        EXPECT_FALSE(json.contains("\xE2\x80\xA8"));
        // Read back, the name is there escaped for plotly's markup: shown as written, never as a tag.
        const QString text = QString::fromUtf8(QJsonDocument::fromJson(json).toJson());
        EXPECT_TRUE(text.contains("&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;&lt;b&gt;x&lt;/b&gt;"));
    }
}

} // namespace
