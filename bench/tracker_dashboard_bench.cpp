// Each tracker dashboard's refresh over five years of data against its
// refresh over one week of the same shape, in one run.
#include "core/store/data_manager.h"
#include "modules/attendance/dashboard/attendance_analytics_dashboard.h"
#include "modules/attendance/models/attendance_record.h"
#include "modules/habits/dashboard/habit_analytics_dashboard.h"
#include "modules/todos/dashboard/todo_analytics_dashboard.h"
#include "modules/todos/models/todo_item.h"

#include "kit/common/static_charts.h"
#include "kit/themes/theme_palettes.h"
#include "kit/themes/theme_resources.h"

#include "kit/charts/plotly_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QComboBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace kestrova;

namespace {

// Generates habit, attendance and to-do files through a DataManager and times how long each
// dashboard takes to refresh over them. TRACKER_BENCH defines one benchmark per dashboard and data
// size, each run with the files unchanged and again after a change signal. RatioReporter collects
// the fastest times, and main prints the ratios from them by rebuilding the benchmark names, so a
// renamed benchmark must be renamed there too. Given a screenshot folder, main skips the
// benchmarks and saves pictures of the same dashboards instead. Data and dashboards share the
// fixed moment kNow, so the dates line up on any day.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0));

// Writes twelve records a day, going back from kNow's date, so 1,825 days make 21,900 rows and 7
// days make 84. A fixed formula decides what was done, which keeps runs comparable: on day 0
// habits 5 and 10 are missed, on day 1 habits 3 and 8.
void write_habits(DataManager& store, int days)
{
    Table t(QStringList{QStringLiteral("id"), QStringLiteral("habit_id"), QStringLiteral("habit_name"),
                        QStringLiteral("date"), QStringLiteral("is_completed")});
    int id = 1;
    for (int d = 0; d < days; ++d)
        for (int h = 1; h <= 12; ++h)
            t.append_row({Cell(id++), Cell(h), QStringLiteral("Habit %1").arg(h),
                          kNow.date().addDays(-d).toString(Qt::ISODate), Cell((d * 7 + h) % 5 != 0)});
    store.write_csv(habits::HabitDataModel::kModule, habits::HabitDataModel::kRecordsFile, t);
}

// Writes one row a day, going back from kNow's date. The attended periods cycle through 0, 3 and 6
// of 8, so the percentage goes 0, 37.5, 75 and starts again.
void write_attendance(DataManager& store, int days)
{
    const QStringList columns = attendance::attendance_columns();
    Table t(columns);
    for (int d = 0; d < days; ++d) {
        const int present = (d * 3) % 9;
        std::vector<Cell> row(size_t(columns.size()));
        // Cells are placed by column name, so the order of attendance_columns() does not matter,
        // but each name must be in it: indexOf gives -1 for an unknown one, which as size_t lies
        // far outside the row.
        row[size_t(columns.indexOf(QStringLiteral("date")))] = kNow.date().addDays(-d).toString(Qt::ISODate);
        for (int p = 1; p <= 8; ++p)
            row[size_t(columns.indexOf(QStringLiteral("period_%1").arg(p)))] =
                p <= present ? QStringLiteral("Present") : QStringLiteral("Absent");
        row[size_t(columns.indexOf(QStringLiteral("total_periods")))] = Cell(8);
        row[size_t(columns.indexOf(QStringLiteral("present_periods")))] = Cell(present > 8 ? 8 : present);
        row[size_t(columns.indexOf(QStringLiteral("percentage")))] = Cell((present > 8 ? 8 : present) / 8.0 * 100.0);
        // Day 6 and each seventh day after it is a holiday, so even the one-week file holds one.
        // Its period marks are filled in like any other day's.
        row[size_t(columns.indexOf(QStringLiteral("is_holiday")))] = Cell(d % 7 == 6);
        row[size_t(columns.indexOf(QStringLiteral("is_unofficial_leave")))] = Cell(false);
        t.append_row(row);
    }
    store.write_csv(attendance::models::AttendanceDataModel::kModule,
                    attendance::models::AttendanceDataModel::kRecordsFile, t);
}

// Status changes with each task and priority with every fourth, so 16 tasks in a row cover all 16
// pairings. Columns that are not set keep a default Cell.
void write_todos(DataManager& store, int tasks)
{
    const QStringList columns = todos::todo_columns();
    const QStringList statuses{QStringLiteral("Pending"), QStringLiteral("In Progress"), QStringLiteral("Completed"),
                               QStringLiteral("Cancelled")};
    const QStringList priorities{QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High"),
                                 QStringLiteral("Urgent")};
    Table t(columns);
    for (int i = 0; i < tasks; ++i) {
        std::vector<Cell> row(size_t(columns.size()));
        auto set = [&](const char* name, const Cell& c) { row[size_t(columns.indexOf(QLatin1String(name)))] = c; };
        set("id", Cell(i + 1));
        set("title", QStringLiteral("Task %1").arg(i));
        set("category", QStringLiteral("Work"));
        set("status", statuses[i % 4]);
        set("priority", priorities[(i / 4) % 4]);
        // Spaces the tasks evenly back from kNow over 1,825 days: 5,000 tasks lie 31,536 seconds
        // apart. The product passes the range of a 32-bit int after a few tasks, hence the qint64
        // on the first factor. Due dates fall a week after creation, so the newest tasks are due
        // after kNow.
        const QDateTime created = kNow.addSecs(-qint64(i) * 1825 * 86400 / tasks);
        set("created_at", created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        set("due_date", created.date().addDays(7).toString(Qt::ISODate));
        set("estimated_hours", Cell(1.0 + i % 5));
        set("actual_hours", Cell(double(i % 7)));
        t.append_row(row);
    }
    store.write_csv(QStringLiteral("todos"), QStringLiteral("todo_items.csv"), t);
}

} // namespace

// A refresh as the five-minute timer runs it (the files unchanged), and one
// after the store announced a change to the module (the file read again).
#define TRACKER_BENCH(NAME, DASHBOARD, MODULE, FILL, CHOOSE)                                                     \
    static void NAME(benchmark::State& state)                                                                   \
    {                                                                                                            \
        QTemporaryDir dir;                                                                                       \
        DataManager store{dir.path()};                                                                           \
        FILL;                                                                                                    \
        DASHBOARD dashboard(&store, nullptr, [] { return kNow; });                                               \
        CHOOSE;                                                                                                  \
        const bool changed = state.range(0) != 0;                                                                \
        for (auto _ : state) {                                                                                   \
            if (changed)                                                                                         \
                emit store.data_changed(MODULE, QStringLiteral("write"));                                        \
            dashboard.refresh_data();                                                                            \
        }                                                                                                        \
    }                                                                                                            \
    BENCHMARK(NAME)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(7);

// The fill step runs before the dashboard is built, so the file is there from the start. The last
// argument runs once on the finished dashboard, before timing; here it selects the whole file
// instead of a shorter range. The attendance and to-do uses leave it empty, which is what their
// trailing comma is for.
TRACKER_BENCH(BM_HabitRefreshFiveYears, habits::HabitAnalyticsDashboard, habits::HabitDataModel::kModule,
              write_habits(store, 1825), dashboard.range_list()->setCurrentText(QStringLiteral("All Time")))
TRACKER_BENCH(BM_HabitRefreshOneWeek, habits::HabitAnalyticsDashboard, habits::HabitDataModel::kModule,
              write_habits(store, 7), dashboard.range_list()->setCurrentText(QStringLiteral("All Time")))
TRACKER_BENCH(BM_AttendanceRefreshFiveYears, attendance::AttendanceAnalyticsDashboard,
              attendance::models::AttendanceDataModel::kModule, write_attendance(store, 1825), )
TRACKER_BENCH(BM_AttendanceRefreshOneWeek, attendance::AttendanceAnalyticsDashboard,
              attendance::models::AttendanceDataModel::kModule, write_attendance(store, 7), )
TRACKER_BENCH(BM_TodoRefreshFiveYears, todos::TodoAnalyticsDashboard, QStringLiteral("todos"), write_todos(store, 5000), )
TRACKER_BENCH(BM_TodoRefreshOneWeek, todos::TodoAnalyticsDashboard, QStringLiteral("todos"),
              write_todos(store, 5000 * 7 / 1825), )

namespace {

// Keeps each benchmark's fastest repetition (time per iteration), to print the
// ratios after the run: on a busy machine the fastest is the least disturbed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Called as results come in, so the minimum is built up across calls. The base class still
    // prints its table.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the library also reports mean, median and standard deviation under
            // the same run name. A standard deviation is usually far below any real time and would
            // win as the fastest.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // Gives names like "BM_HabitRefreshFiveYears/0", without the iteration and repetition
            // parts of the full benchmark name. main looks the figures up in this form.
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double ms = run.GetAdjustedRealTime();
            const auto found = seconds.find(name);
            if (found == seconds.end() || ms < found->second)
                seconds[name] = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Holds milliseconds, the unit the benchmarks are registered with.
    std::map<std::string, double> seconds;
};

} // namespace

namespace {

// With "--screenshots DIR": each dashboard's overview and every chart in every
// view, in the three themes, over a year of habits, a semester of attendance
// and 200 tasks. Run it on a display (xvfb-run) to see the web charts.
void wait_drawn(tracker_charts::ChartHost* host)
{
    // Only a chart_rendered that arrives after the connect counts. The caller therefore selects
    // the chart and calls this without running the event loop in between; a signal missed that way
    // would cost the full 20 seconds. When the time runs out the picture is taken as it stands.
    bool ready = false;
    const auto connection = QObject::connect(host->plot(), &charts::PlotlyWidget::chart_rendered, host,
                                             [&ready] { ready = true; });
    QElapsedTimer waited;
    waited.start();
    while (!ready && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The lambda writes to a local variable, so the connection must be gone before this function
    // returns; a later render would otherwise write to a dead stack slot.
    QObject::disconnect(connection);
    // The page paints after plotly reports.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Turns each run of other characters into one underscore, so "Last 30 Days" becomes
// "last_30_days". Empty text stays empty, as for a chart without a view box.
QString file_part(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return text.toLower();
}

// Saves the overview of each dashboard per theme and, when charts is true, each chart in each of
// its views. The folder must exist already, because saving a pixmap does not create one.
int save_screenshots(const QString& folder, bool charts)
{
    QTemporaryDir dir;
    DataManager store{dir.path()};
    write_habits(store, 365);
    write_attendance(store, 120);
    write_todos(store, 200);
    init_theme_resources();
    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("colorwave")}) {
        // Palette, sheet, property and chart theme are set before the dashboards are built, and
        // the dashboards are built anew for each theme, so nothing drawn under the last theme
        // carries over.
        qApp->setPalette(theme_palette(theme));
        qApp->setStyleSheet(read_theme_sheet(theme));
        qApp->setProperty("current_theme", theme);
        configure_static_chart_theme(theme);
        habits::HabitAnalyticsDashboard habit(&store, nullptr, [] { return kNow; });
        habit.update_theme(theme);
        attendance::AttendanceAnalyticsDashboard attendance(&store, nullptr, [] { return kNow; });
        attendance.update_theme(theme);
        todos::TodoAnalyticsDashboard todo(&store, nullptr, [] { return kNow; });
        const std::pair<QString, tracker_charts::TrackerDashboardFrame*> pages[] = {
            {QStringLiteral("habit"), &habit}, {QStringLiteral("attendance"), &attendance}, {QStringLiteral("todo"), &todo}};
        for (const auto& [name, page] : pages) {
            page->resize(1280, 1000);
            page->show();
            QCoreApplication::processEvents();
            page->grab().save(QStringLiteral("%1/trackerdash-%2-%3.png").arg(folder, name, theme));
            if (!charts)
                continue;
            QTabWidget* top = page->tab_widget();
            // Starts at 1 because tab 0 is in front when the overview picture is taken above.
            for (int t = 1; t < top->count(); ++t) {
                top->setCurrentIndex(t);
                auto* inner = qobject_cast<QTabWidget*>(top->widget(t));
                // A tab that holds no inner tab widget gives a null pointer here and is passed
                // over.
                for (int c = 0; inner && c < inner->count(); ++c) {
                    auto* host = qobject_cast<tracker_charts::ChartHost*>(inner->widget(c));
                    if (!host)
                        continue;
                    QComboBox* views = host->findChild<QComboBox*>();
                    // A chart without a combo box still gets one pass, for its only view.
                    for (int v = 0; v < (views ? views->count() : 1); ++v) {
                        // Bringing the chart's tab forward shows its first view. Choosing index 0
                        // in a box already at 0 would emit no change, so the box is used from the
                        // second view on.
                        if (v == 0)
                            inner->setCurrentIndex(c);
                        else
                            views->setCurrentIndex(v);
                        wait_drawn(host);
                        const QString view = views ? views->currentText() : QString();
                        page->grab().save(QStringLiteral("%1/trackerdash-%2-%3-%4-%5.png")
                                              .arg(folder, name, theme, host->objectName(), file_part(view)));
                    }
                }
            }
            page->hide();
        }
    }
    return 0;
}

} // namespace

// The environment is set before QApplication because Qt chooses its platform plugin there.
// Screenshots use the real display if there is one; without it they run offscreen and only the
// overviews are saved, as the charts flag is then false.
int main(int argc, char** argv)
{
    const bool screenshots = argc == 3 && QByteArray(argv[1]) == "--screenshots";
    if (!screenshots || qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (screenshots)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QApplication app(argc, argv);
    if (screenshots)
        return save_screenshots(QString::fromLocal8Bit(argv[2]), !qEnvironmentVariableIsEmpty("DISPLAY"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The suffix is the benchmark's argument: /0 for unchanged files, /1 for a refresh after a
    // change signal. A name that did not run, for example because of a filter, reads as 0 from the
    // map, and the test on the week's figure then drops the line instead of dividing by zero.
    for (const char* family : {"Habit", "Attendance", "Todo"}) {
        const std::string name = std::string("BM_") + family;
        const double all = reporter.seconds[name + "RefreshFiveYears/0"];
        const double week = reporter.seconds[name + "RefreshOneWeek/0"];
        if (week > 0)
            std::printf("%s refresh: five years %.3f ms, one week %.3f ms (reference), ratio %.2f, target 1.50\n",
                        family, all, week, all / week);
        const double all_read = reporter.seconds[name + "RefreshFiveYears/1"];
        const double week_read = reporter.seconds[name + "RefreshOneWeek/1"];
        if (week_read > 0)
            std::printf("%s refresh after a change (file read again): five years %.2f ms, one week %.2f ms, ratio %.2f\n",
                        family, all_read, week_read, all_read / week_read);
    }
    benchmark::Shutdown();
    return 0;
}
