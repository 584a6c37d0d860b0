// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/attendance/dashboard/attendance_analytics_dashboard.h"

#include "core/store/data_manager.h"
#include "modules/attendance/models/attendance_record.h"
#include "kit/common/summary_card_widget.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::attendance;

namespace {

// Fixed clock for the dashboard, so the range filter gives the same result on whichever day the
// test runs.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0));

// True when a figure has no traces and its first annotation carries the placeholder text. The &&
// matters: the annotation is looked up only once the data array is known to be empty.
bool no_data(const QJsonObject& fig)
{
    return fig["data"].toArray().isEmpty()
           && fig["layout"].toObject()["annotations"].toArray()[0].toObject()["text"].toString() == "No data available";
}

TEST(AttendanceDashboard, HolidaysOnlyThenAnEmptyRange)
{
    QTemporaryDir dir;
    DataManager store{dir.path()};
    Table t(attendance_columns());
    // The rows fall on 2026-11-26, 2026-11-25 and 2026-11-24. That is inside "All Time" but well
    // before the seven days up to kNow, so one file serves both halves of the test.
    for (int i = 0; i < 3; ++i) {
        t.append_row({});
        t.set_cell(i, t.column_index("date"), kNow.date().addDays(-20 - i).toString(Qt::ISODate));
        t.set_cell(i, t.column_index("is_holiday"), Cell(true));
        t.set_cell(i, t.column_index("is_unofficial_leave"), Cell(false));
        t.set_cell(i, t.column_index("percentage"), Cell(0.0));
    }
    // Saved before the dashboard is built, because the first checks follow construction with no
    // reload in between.
    store.write_csv(models::AttendanceDataModel::kModule, models::AttendanceDataModel::kRecordsFile, t);
    AttendanceAnalyticsDashboard d(&store, nullptr, [] { return kNow; });
    EXPECT_EQ(d.range_list()->currentText(), "All Time");
    QStringList cards;
    for (const char* key : {"attendance_rate", "working_days", "present_days", "month_progress", "week_progress",
                            "period_attendance"})
        cards << d.card(key)->value_label()->text();
    // With no working day to divide by, each rate has to come out as "0.0%" and not as an
    // undefined number.
    EXPECT_EQ(cards, (QStringList{"0.0%", "0", "0", "0.0%", "0.0%", "0.0%"}));
    // The second text counts 0 days below 75% although all three rows store 0.0, so holidays do
    // not count as poor days.
    EXPECT_EQ(d.insight_texts(),
              (QStringList{"⚠️ Your attendance rate is 0.0%. You need to improve to meet the 75% requirement.",
                           "🎯 Focus on improvement: You have 0 days below 75% attendance. Consistency is key!"}));

    // ASSERT stops the test here on a missing chart, since the pointers are dereferenced below.
    for (const char* name : {"pie_chart", "time_series_chart", "bar_chart", "scatter_chart"})
        ASSERT_NE(d.chart(name), nullptr) << name;
    // Holidays only: the status pie has nothing, the scatter falls back to every record.
    EXPECT_TRUE(no_data(d.chart("pie_chart")->figure()));
    EXPECT_FALSE(no_data(d.chart("scatter_chart")->figure()));

    // No fallback to every record: an empty range is empty.
    d.range_list()->setCurrentText("Last 7 Days");
    EXPECT_EQ(d.current_data().row_count(), 0);
    for (const char* name : {"pie_chart", "time_series_chart", "bar_chart", "scatter_chart"})
        EXPECT_TRUE(no_data(d.chart(name)->figure())) << name;
    EXPECT_EQ(d.insight_texts(), QStringList{"No attendance data available for analysis."});

    d.update_theme("colorwave");
    bool styled = false;
    // One label carrying the theme's colour is enough; the check does not say which label it is.
    for (QLabel* l : d.findChildren<QLabel*>())
        styled |= l->styleSheet().contains("#1a1a2e");
    EXPECT_TRUE(styled);
}

} // namespace
