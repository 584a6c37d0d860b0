// The habits page over 12 habits x 1,825 days of records:
//   refresh        <= its cost on an empty records file + 2x one read_csv of the records file
//   toggle         <= 4x (one read_csv + one write_csv of the records file), until card and panels show it
//   delete a habit <= 2x a toggle
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/habits/models/habit_data_model.h"
#include "modules/habits/widgets/habit_card.h"
#include "modules/habits/widgets/habit_panels.h"
#include "modules/habits/widgets/habit_tracker_widget.h"
#include "trackers_bench_report.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

using namespace kestrova;
using namespace kestrova::habits;

namespace {

const QString kModule = QStringLiteral("habits");
const QString kRecords = QStringLiteral("habit_records.csv");

// 12 habits x 1,825 days, ending yesterday so that today's toggles add rows.
Table five_years_of_records()
{
    // Starts from the record model's own column list, so the cells appended below must follow that
    // order.
    Table table(HabitRecord::columns());
    const QDate today = QDate::currentDate();
    const QDateTime stamp = QDateTime::currentDateTime();
    std::int64_t id = 1;
    // Counts down from the oldest day, so dates and ids rise together through the file; 1,825 days
    // of 12 habits end at id 21,900.
    for (int back = 1825; back >= 1; --back) {
        const QDate date = today.addDays(-back);
        for (std::int64_t habit = 1; habit <= 12; ++habit) {
            // Leaves every third habit undone, shifted by one each day: for back = 1825, habit 1
            // gives 1826 % 3 = 2 and is done, habit 2 gives 1827 % 3 = 0 and is not. Each day has
            // 8 of 12 done.
            const bool done = (back + habit) % 3 != 0;
            table.append_row({Cell(id++), Cell(date.toString(QStringLiteral("yyyy-MM-dd"))), Cell(habit),
                              Cell(QStringLiteral("Habit %1").arg(habit)), Cell(done ? 1 : 0), Cell(1), Cell(done),
                              Cell(done ? stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString()),
                              Cell(QString()), Cell(stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                              Cell(stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))});
        }
    }
    for (int column = 0; column < table.column_count(); ++column)
        table.set_column_kind_inferred(column);
    return table;
}

struct Fixture {
    explicit Fixture(bool with_records)
        : data(dir.filePath(QStringLiteral("data")))
    {
        // Built only for what its constructor does with the store; nothing calls it afterwards.
        // The records are written after it and before the page, so the page is constructed over
        // the finished file.
        HabitDataModel seed(&data);
        if (with_records)
            data.write_csv(kModule, kRecords, five_years_of_records());
        page = std::make_unique<HabitTrackerWidget>(&data, config);
        // Keeps a timed refresh from landing inside a measured pass.
        page->refresh_timer()->stop();
    }
    QString records_path() const { return data.get_file_path(kModule, kRecords); }
    // Declaration order matters: data takes its path from dir, and page holds a pointer to data.
    // Destruction runs in reverse, so the page goes first and the directory last.
    QTemporaryDir dir;
    DataManager data;
    AppConfig config;
    std::unique_ptr<HabitTrackerWidget> page;
};

void settle()
{
    // The queued reload after a store change runs here.
    QCoreApplication::sendPostedEvents();
    // Handles what is pending and returns without waiting for later events.
    QCoreApplication::processEvents();
}

// The fixture is built outside the loop, and no events are processed between passes, so the time
// covers what refresh_data does before it returns.
void refresh(benchmark::State& state, bool with_records)
{
    Fixture f(with_records);
    for (auto _ : state)
        f.page->refresh_data();
}
void BM_PageRefreshFiveYears(benchmark::State& state)
{
    refresh(state, true);
}
void BM_PageRefreshEmptyRecords(benchmark::State& state)
{
    refresh(state, false);
}

void BM_ReadRecordsFile(benchmark::State& state)
{
    Fixture f(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.data.read_csv(kModule, kRecords, HabitRecord::columns()));
}

void BM_ReadAndWriteRecordsFile(benchmark::State& state)
{
    Fixture f(true);
    for (auto _ : state)
        f.data.write_csv(kModule, kRecords, f.data.read_csv(kModule, kRecords, HabitRecord::columns()));
}

void BM_Toggle(benchmark::State& state)
{
    Fixture f(true);
    // The records end yesterday, so habit 3 starts today unchecked and the first click must leave
    // it checked; the expected state then flips each pass.
    bool on = true;
    for (auto _ : state) {
        f.page->grid()->card(3)->check_box()->click();
        settle();
        // Fetches the card again instead of keeping the pointer from before settle, since the
        // reload may have replaced it.
        if (f.page->grid()->card(3)->check_box()->isChecked() != on)
            state.SkipWithError("the card does not show the toggle");
        on = !on;
    }
}

void BM_DeleteHabitWithRecords(benchmark::State& state)
{
    Fixture f(true);
    const QString saved = f.dir.filePath(QStringLiteral("records.saved"));
    const QString definitions = f.data.get_file_path(kModule, QStringLiteral("habit_definitions.csv"));
    const QString saved_definitions = f.dir.filePath(QStringLiteral("definitions.saved"));
    // Copies are taken before the first deletion and kept outside the data directory, so each pass
    // can start from the same two files.
    QFile::copy(f.records_path(), saved);
    QFile::copy(definitions, saved_definitions);
    for (auto _ : state) {
        if (!f.page->model()->delete_habit(7))
            state.SkipWithError("delete failed");
        settle();
        // Restoring the files is left out of the measured time.
        state.PauseTiming();
        // QFile::copy refuses to overwrite, so each file is removed before its saved copy goes
        // back.
        QFile::remove(f.records_path());
        QFile::copy(saved, f.records_path());
        QFile::remove(definitions);
        QFile::copy(saved_definitions, definitions);
        state.ResumeTiming();
    }
}

// The function names registered here are the keys main looks up, so a rename must be made in both
// places.
BENCHMARK(BM_PageRefreshFiveYears)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PageRefreshEmptyRecords)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadRecordsFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadAndWriteRecordsFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Toggle)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DeleteHabitWithRecords)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_widget_benchmarks(argc, argv, [](const bench::RatioReporter& reporter) {
        const double read = reporter.get("BM_ReadRecordsFile");
        const double read_write = reporter.get("BM_ReadAndWriteRecordsFile");
        const double toggle = reporter.get("BM_Toggle");
        // The allowance is multiplied into the reference itself: an empty refresh of 10 ms and a
        // read of 40 ms give 90 ms.
        bench::RatioReporter::print("page refresh vs empty-records refresh + 2x read_csv",
                                    reporter.get("BM_PageRefreshFiveYears"),
                                    reporter.get("BM_PageRefreshEmptyRecords") + 2 * read, 1.0);
        bench::RatioReporter::print("toggle until shown vs 4x (read_csv + write_csv)", toggle, 4 * read_write, 1.0);
        // The reference is the measured toggle, not its limit, so a slower toggle also loosens
        // this bound: 80 ms allows 160 ms.
        bench::RatioReporter::print("delete habit with records vs 2x toggle",
                                    reporter.get("BM_DeleteHabitWithRecords"), 2 * toggle, 1.0);
    });
}
