// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/attendance/analytics/attendance_figures.h"

#include "modules/trackers/charts/tracker_figure.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::attendance::analytics;

namespace {

// The time series takes this date as an argument, which keeps its window independent of the clock.
const QDate kToday(2026, 12, 16);

// One record per (days ago, present periods of 8); -1 for a holiday.
Table records_of(const QList<std::pair<int, int>>& days, const QString& semester = "1")
{
    QStringList columns{"date"};
    for (int p = 1; p <= 8; ++p)
        columns << QString("period_%1").arg(p);
    // The cells below are appended in exactly this order, so a new column needs a cell at the same
    // position.
    columns << "total_periods" << "present_periods" << "percentage" << "is_holiday" << "is_unofficial_leave"
            << "semester" << "academic_year";
    Table t(columns);
    for (const auto& [ago, present] : days) {
        std::vector<Cell> row{kToday.addDays(-ago).toString(Qt::ISODate)};
        for (int p = 0; p < 8; ++p)
            row.push_back(present < 0 ? QString("Holiday") : p < present ? QString("Present") : QString("Absent"));
        // A holiday is given as -1; clamping it to 0 keeps the count and the percentage from going
        // negative.
        const int n = std::max(0, present);
        row.insert(row.end(), {Cell(8), Cell(n), Cell(n / 8.0 * 100.0), Cell(present < 0), Cell(false), semester,
                               QString("2026-2027")});
        t.append_row(row);
    }
    return t;
}

// A key absent at some step reads as an empty object, so a figure without a title gives an empty
// string.
QString title_of(const QJsonObject& fig)
{
    return fig["layout"].toObject()["title"].toObject()["text"].toString();
}

QJsonObject trace(const QJsonObject& fig, int i = 0)
{
    return fig["data"].toArray()[i].toObject();
}

// Needs both signs, no traces and the placeholder note, so a figure that is merely blank does not
// pass. The annotation is read only once the trace list is known to be empty.
bool is_no_data(const QJsonObject& fig)
{
    return fig["data"].toArray().isEmpty() &&
           fig["layout"].toObject()["annotations"].toArray()[0].toObject()["text"].toString() == "No data available";
}

TEST(AttendanceFigures, HolidaysOnlyStatusPieIsEmptyWhilePeriodsStillCount)
{
    const Table holidays = records_of({{1, -1}, {2, -1}});
    const QJsonObject status = attendance_pie_figure(holidays, "Attendance Status");
    EXPECT_TRUE(is_no_data(status));
    // The placeholder carries the general title, not the one of the requested chart, which appears
    // below once there is data.
    EXPECT_EQ(title_of(status), "Attendance Analytics Chart");
    EXPECT_EQ(status["layout"].toObject()["margin"].toObject()["l"].toInt(), 60);
    // One full day, one partial, one with no periods and a holiday: the first three fill a slice
    // each and the holiday is not counted, giving 1, 1, 1.
    const QJsonObject mixed = attendance_pie_figure(records_of({{1, 8}, {2, 4}, {3, 0}, {4, -1}}), "Attendance Status");
    EXPECT_EQ(title_of(mixed), "Attendance Status Distribution");
    EXPECT_EQ(trace(mixed)["values"].toArray(), (QJsonArray{1.0, 1.0, 1.0}));
    EXPECT_EQ(trace(mixed)["marker"].toObject()["colors"].toArray()[2].toString(), "#DC143C");
    const QJsonObject periods = attendance_pie_figure(records_of({{1, 8}, {2, 4}}), "Period-wise");
    // Period 1 was attended on both days, period 8 only on the day with 8 periods, hence 2 and 1.
    EXPECT_EQ(trace(periods)["values"].toArray()[0].toDouble(), 2.0);
    EXPECT_EQ(trace(periods)["values"].toArray()[7].toDouble(), 1.0);
}

TEST(AttendanceFigures, MonthlyBarsAscendingTopFiveWeakestFirst)
{
    QList<std::pair<int, int>> days;
    // Steps of 31 days back from 16 December land on 15 November, 15 October, 14 September and so
    // on to 13 June, so each record falls in its own month and is that month's whole rate.
    for (int m = 0; m < 7; ++m)
        days.append({m * 31, m + 1}); // seven months at 12.5%, 25%, ... 87.5%, newest the weakest
    AttendanceBarOptions options;
    // The sorting comes before the cut: ascending order with a limit of 5 keeps the five lowest
    // rates, 12.5 to 62.5, and drops 75 and 87.5.
    options.descending = false;
    options.top = 5;
    const QJsonObject fig = attendance_bar_figure(records_of(days), options);
    EXPECT_EQ(title_of(fig), "Monthly Attendance Rates (Top 5)");
    const QJsonArray ys = trace(fig)["y"].toArray();
    ASSERT_EQ(ys.size(), 5);
    EXPECT_EQ(ys[0].toDouble(), 12.5);
    EXPECT_EQ(ys[4].toDouble(), 62.5);
    EXPECT_EQ(trace(fig)["text"].toArray()[0].toString(), "12.5%");
    EXPECT_EQ(trace(fig)["marker"].toObject()["color"].toString(), "#2E8B57");
}

TEST(AttendanceFigures, TimeSeriesCountsBackFromTodayAndAggregates)
{
    AttendanceTimeSeriesOptions options;
    // A record 40 days old lies outside the default window, so the chart has nothing to show even
    // though the table is not empty.
    EXPECT_TRUE(is_no_data(attendance_time_series_figure(records_of({{40, 8}}), options, kToday)));
    // Wednesday 16th at 100, Tuesday 15th at 50, Monday 14th at 0: one weekly point of 50.
    const Table t = records_of({{0, 8}, {1, 4}, {2, 0}, {7, 8}});
    QJsonObject fig = attendance_time_series_figure(t, options, kToday);
    // Without aggregation each of the four records is a point, which is enough for the trend line
    // that follows as the second trace.
    EXPECT_EQ(trace(fig)["y"].toArray().size(), 4);
    EXPECT_EQ(trace(fig, 1)["name"].toString(), "Trend");
    options.aggregation = "Weekly";
    fig = attendance_time_series_figure(t, options, kToday);
    // A week is labelled with its Monday. The record of 9 December stands alone in the week of the
    // 7th at 100; the other three average (100 + 50 + 0) / 3 = 50.
    EXPECT_EQ(trace(fig)["x"].toArray(), (QJsonArray{"2026-12-07", "2026-12-14"}));
    EXPECT_EQ(trace(fig)["y"].toArray(), (QJsonArray{100.0, 50.0}));
    // The trace at index 1 changes its meaning here: with the trend line left out, the bars move
    // up into its place.
    EXPECT_EQ(trace(fig, 1)["type"].toString(), "bar"); // two points: no trend
    EXPECT_EQ(fig["layout"].toObject()["yaxis"].toObject()["domain"].toArray(), (QJsonArray{0.47, 1.0})  /* the upper part clear of the lower part's title */);
}

TEST(AttendanceFigures, HostileSemesterTextStaysData)
{
    // The semester is free text that ends up in a chart label, so it is given markup here to see
    // how it is carried through.
    const Table t = records_of({{1, 8}}, "</script><img src=x onerror=alert(1)>");
    const QJsonObject fig = attendance_pie_figure(t, "Semester-wise");
    // Looks at the serialized form, where a raw '<' could end a surrounding script element if the
    // JSON were placed in a page.
    EXPECT_FALSE(tracker_charts::figure_json(fig).contains('<'));
    // The label itself holds the entities, so the text is still there to read but no longer forms
    // a tag.
    EXPECT_TRUE(trace(fig)["labels"].toArray()[0].toString().startsWith("Sem &lt;/script&gt;"));
}

// The groups are the trace names in drawing order, and first_xs holds the x values of the first
// trace alone.
struct ScatterCase {
    AttendanceScatterOptions options;
    const char* title;
    QStringList groups;
    QList<double> first_xs;
};

class AttendanceScatter : public ::testing::TestWithParam<ScatterCase> {};

// Wednesday 16th at 8 of 8, Tuesday 15th at 4, a holiday on the 14th, Wednesday 9th at 2.
TEST_P(AttendanceScatter, WorkingDaysGroupedAndTitled)
{
    const ScatterCase& c = GetParam();
    // The holiday row has to disappear, leaving three points. The percentages are 100, 50 and 25.
    const QJsonObject fig = attendance_scatter_figure(records_of({{0, 8}, {1, 4}, {2, -1}, {7, 2}}), c.options);
    EXPECT_EQ(title_of(fig), c.title);
    QStringList groups;
    for (const QJsonValue& t : fig["data"].toArray())
        groups << t.toObject()["name"].toString();
    // List equality also fixes the order: groups appear in the order in which the records first
    // mention them.
    EXPECT_EQ(groups, c.groups);
    QList<double> xs;
    for (const QJsonValue& x : trace(fig)["x"].toArray())
        xs << x.toDouble();
    EXPECT_EQ(xs, c.first_xs);
    EXPECT_EQ(fig["layout"].toObject()["height"].toInt(), 500);
}

// Fills the options by position, so the arguments must stay in the order in which the options
// struct declares its fields.
AttendanceScatterOptions scatter(const char* x, const char* y, const char* color, const char* size = "total_periods")
{
    return {x, y, color, size};
}

// In the second case the x value 2 stands for Wednesday, counting from Monday as 0. The Wednesday
// group holds the 16th and the 9th, hence {2, 2}, and the 15th forms the Tuesday group.
INSTANTIATE_TEST_SUITE_P(
    Fields, AttendanceScatter,
    ::testing::Values(
        ScatterCase{{}, "Attendance Correlation: Present Periods vs Percentage", {"2026-12"}, {8, 4, 2}},
        ScatterCase{scatter("day_of_week", "day_of_month", "weekday"),
                    "Attendance Correlation: Day Of Week vs Day Of Month", {"Wednesday", "Tuesday"}, {2, 2}},
        ScatterCase{scatter("percentage", "present_periods", "holiday_status", "percentage"),
                    "Attendance Correlation: Percentage vs Present Periods", {"Working Day"}, {100, 50, 25}},
        ScatterCase{scatter("total_periods", "percentage", "semester"),
                    "Attendance Correlation: Total Periods vs Percentage", {"1"}, {8, 8, 8}}));

TEST(AttendanceScatterEdges, HolidaysOnlyUseEveryRecordAndMissingFieldsColourNothing)
{
    // Holidays are normally dropped, but with nothing else in the table they are all plotted, so
    // the chart shows two points instead of the placeholder.
    const QJsonObject holidays = attendance_scatter_figure(records_of({{1, -1}, {2, -1}}), scatter("present_periods", "percentage", "holiday_status"));
    ASSERT_EQ(holidays["data"].toArray().size(), 1);
    EXPECT_EQ(trace(holidays)["name"].toString(), "Holiday");
    EXPECT_EQ(trace(holidays)["x"].toArray().size(), 2);

    // This table has no semester column although the call below colours by it. The points then
    // form one trace without a name, and the legend is switched off because it would have nothing
    // to tell apart.
    Table bare(QStringList{"date", "present_periods", "total_periods", "percentage"});
    bare.append_row({kToday.toString(Qt::ISODate), Cell(6), Cell(8), Cell(75.0)});
    const QJsonObject plain = attendance_scatter_figure(bare, scatter("present_periods", "percentage", "semester"));
    ASSERT_EQ(plain["data"].toArray().size(), 1);
    EXPECT_FALSE(trace(plain).contains("name"));
    EXPECT_FALSE(plain["layout"].toObject()["showlegend"].toBool());

    // No records at all is the case that does give the placeholder, in contrast to the table of
    // holidays above.
    EXPECT_TRUE(is_no_data(attendance_scatter_figure(records_of({}), {})));
}

} // namespace
