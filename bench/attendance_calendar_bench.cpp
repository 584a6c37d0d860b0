// The month calendar's repaint over five years of attendance days against its
// repaint with only that month's records; target <= 1.2x (a cell looks up a map).
#include "modules/attendance/models/simple_attendance_data_manager.h"
#include "modules/attendance/widgets/custom_attendance_calendar.h"
#include "trackers_bench_report.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTemporaryDir>

using namespace kestrova::attendance;

namespace {

// Times how long a month calendar takes to draw itself when it holds 1,825 daily records and when
// it holds only those of March 2024. Both benchmarks go through one repaint function, which builds
// the records, thins them if asked, fills the calendar and then draws it into a pixmap over and
// over. After the runs, main hands the two figures to a shared reporter with a limit of 1.2 for
// their ratio.
QList<SimpleAttendanceRecord> five_years()
{
    QList<SimpleAttendanceRecord> records;
    const QDate first(2021, 7, 1);
    for (int i = 0; i < 1825; ++i) {
        const QDate date = first.addDays(i);
        auto periods = SimpleAttendanceRecord::default_periods();
        // Day i has i % 9 periods marked present, so the days run from none (i = 0) to eight (i =
        // 8) and then start over.
        for (int p = 0; p < i % 9 && p < 8; ++p)
            periods[size_t(p)] = kPresent;
        records.append(SimpleAttendanceRecord::make(date.toString(QStringLiteral("yyyy-MM-dd")),
                                                    QLocale::c().dayName(date.dayOfWeek()), 1 + (i / 183) % 8,
                                                    QStringLiteral("2025-2026"), periods, i % 31 == 0,
                                                    i % 13 == 0 ? QStringLiteral("note\nline") : QString()));
    }
    return records;
}

void repaint(benchmark::State& state, bool month_only)
{
    QList<SimpleAttendanceRecord> records = five_years();
    if (month_only) {
        // Dates are yyyy-MM-dd text, so a prefix match picks out the month and leaves 31 records.
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const SimpleAttendanceRecord& r) { return !r.date.startsWith(QStringLiteral("2024-03")); }),
                      records.end());
    }
    CustomAttendanceCalendar calendar;
    calendar.resize(600, 400);
    calendar.setCurrentPage(2024, 3);
    calendar.set_attendance_data(records, QStringLiteral("dark"));
    // The calendar is never shown; render draws it into this pixmap of the same size.
    QPixmap target(calendar.size());
    // Font and glyph caches are filled before the clock runs, for whichever variant comes first.
    for (int i = 0; i < 50; ++i)
        calendar.render(&target);
    for (auto _ : state) {
        calendar.render(&target);
        benchmark::DoNotOptimize(target);
    }
}

void BM_CalendarRepaintFiveYears(benchmark::State& state)
{
    repaint(state, false);
}
void BM_CalendarRepaintMonthOnly(benchmark::State& state)
{
    repaint(state, true);
}

BENCHMARK(BM_CalendarRepaintFiveYears)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CalendarRepaintMonthOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_widget_benchmarks(argc, argv, [](const bench::RatioReporter& reporter) {
        // Both names must match the functions registered above, as the compiler does not check
        // these strings.
        bench::RatioReporter::print("calendar repaint, 1,825 days vs the month's records",
                                    reporter.get("BM_CalendarRepaintFiveYears"),
                                    reporter.get("BM_CalendarRepaintMonthOnly"), 1.2);
    });
}
