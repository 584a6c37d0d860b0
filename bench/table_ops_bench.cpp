// What a sync and a page do with a 100k-row expenses.csv, each against the
// store's read_csv of the same file measured in the same run:
//   merge_by_timestamp of two such tables        <= 3x read_csv
//   encoding for the database, plus its JSON     <= 10x read_csv
//   reading every cell once (through CellView)   <= 1x read_csv
// Run under `taskset -c 0` for the single-thread figures (the CSV pool sizes
// itself from the CPUs the process may use).
#include "core/base/usable_cpus.h"
#include "core/cloud/remote_table_codec.h"
#include "core/store/data_manager.h"
#include "core/table/table_merge.h"
#include "expense_file_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace kestrova;

namespace {

// Measures the same operations in two passes over one shared fixture. The registered Google
// benchmarks run first and only print their times. Then report_targets times its own list with
// best_ms and holds three operations against a read_csv time taken in that pass; the other lines
// it prints are for comparison. Only those three verdicts decide the exit code, so a script can
// tell a missed target from a pass.
constexpr int kRows = 100000;

struct Fixture {
    // Declared before the store so that it is destroyed after it: the folder must outlast the
    // object working in it.
    QTemporaryDir dir;
    std::unique_ptr<DataManager> store;
    Fixture()
    {
        const QString data = dir.filePath(QStringLiteral("data"));
        // The folder has to exist before the two files are written into it.
        QDir().mkpath(data + QStringLiteral("/expenses"));
        // The same ids on both sides, other contents: every row meets its twin.
        bench::write_expense_file(data + QStringLiteral("/expenses/expenses.csv"), kRows);
        bench::write_expense_file(data + QStringLiteral("/expenses/remote.csv"), kRows, 77);
        store = std::make_unique<DataManager>(data);
    }
    Table read(const char* file = "expenses.csv") const
    {
        return store->read_csv(QStringLiteral("expenses"), QString::fromLatin1(file));
    }
};

Fixture& fixture()
{
    // Built at the first call, which comes after main has created the application object, and kept
    // until the program exits, so every measurement reads the same two files.
    static Fixture instance;
    return instance;
}

// The value a sync sends, as JSON text: written straight from the columns,
// and (for comparison) built as a JSON object and serialised.
QByteArray encoded_json(const Table& table)
{
    return encode_remote_table_json(table, QDateTime::currentDateTime());
}

// Builds the whole value as a tree of JSON objects before serialising it. Only report_targets
// times this, without a target.
QByteArray encoded_object_json(const Table& table)
{
    const QJsonObject value = encode_remote_table(table, QDateTime::currentDateTime());
    return QJsonDocument(value).toJson(QJsonDocument::Compact);
}

// What a filter or a chart does: look at every cell once.
double visit_by_cell(const Table& table)
{
    // The sum has no meaning of its own. It makes the result depend on the cells, so the compiler
    // cannot drop the reads.
    double sum = 0;
    for (int c = 0; c < table.column_count(); ++c) {
        for (qsizetype row = 0; row < table.row_count(); ++row) {
            const Cell cell = table.cell(row, c);
            switch (cell.kind()) {
            case CellKind::Int: sum += double(cell.int_value()); break;
            case CellKind::Float: sum += cell.float_value(); break;
            // Text adds 1 when it begins with F, so the characters are really looked at; kinds not
            // listed add nothing.
            case CellKind::Text: sum += cell.text_value().startsWith(u'F') ? 1 : 0; break;
            case CellKind::DateTime: sum += cell.datetime_value().date().month(); break;
            default: break;
            }
        }
    }
    return sum;
}

double visit_by_view(const Table& table)
{
    double sum = 0;
    for (int c = 0; c < table.column_count(); ++c) {
        for (qsizetype row = 0; row < table.row_count(); ++row) {
            // Same walk as visit_by_cell, column by column, but through a view in place of a Cell.
            // The two must do matching work per kind for their times to be comparable.
            const CellView cell = table.view(row, c);
            switch (cell.kind()) {
            case CellKind::Int: sum += double(cell.int_value()); break;
            case CellKind::Float: sum += cell.float_value(); break;
            // The size is checked before the first byte is read, as an empty text has none. Text
            // that is not held as UTF-8 adds 0.
            case CellKind::Text: sum += cell.is_utf8() && cell.utf8().size() > 0 && cell.utf8().data()[0] == 'F' ? 1 : 0; break;
            case CellKind::DateTime: sum += cell.date().month(); break;
            default: break;
            }
        }
    }
    return sum;
}

void BM_ReadCsv(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().read());
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

void BM_MergeByTimestamp(benchmark::State& state)
{
    // Both tables are read before the loop, so reading them is not part of the merge time.
    const Table local = fixture().read();
    const Table remote = fixture().read("remote.csv");
    for (auto _ : state)
        benchmark::DoNotOptimize(merge_by_timestamp(local, remote));
}
BENCHMARK(BM_MergeByTimestamp)->Unit(benchmark::kMillisecond);

void BM_EncodeRemoteJson(benchmark::State& state)
{
    const Table table = fixture().read();
    for (auto _ : state)
        benchmark::DoNotOptimize(encoded_json(table));
}
BENCHMARK(BM_EncodeRemoteJson)->Unit(benchmark::kMillisecond);

void BM_EveryCellByCell(benchmark::State& state)
{
    const Table table = fixture().read();
    for (auto _ : state)
        benchmark::DoNotOptimize(visit_by_cell(table));
}
BENCHMARK(BM_EveryCellByCell)->Unit(benchmark::kMillisecond);

void BM_EveryCellByView(benchmark::State& state)
{
    const Table table = fixture().read();
    for (auto _ : state)
        benchmark::DoNotOptimize(visit_by_view(table));
}
BENCHMARK(BM_EveryCellByView)->Unit(benchmark::kMillisecond);

// Returns the shortest of the runs, the one least disturbed by other work on the machine. It needs
// at least one repetition, or the start value of 1e12 comes back.
double best_ms(int repetitions, const std::function<void()>& action)
{
    double best = 1e12;
    for (int i = 0; i < repetitions; ++i) {
        // The steady clock never jumps when the system time is changed, so a span cannot come out
        // negative.
        const auto start = std::chrono::steady_clock::now();
        action();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

bool report(const char* what, double ms, double reference_ms, double target)
{
    // For example, 45 ms against a read of 20 ms is a ratio of 2.25, which passes a target of 3.0
    // and fails one of 1.0. The reference must be above 0.
    const double ratio = ms / reference_ms;
    const bool ok = ratio <= target;
    std::printf("  %-34s %9.2f ms   read_csv %7.2f ms   ratio %6.2fx   target <= %4.1fx   %s\n", what, ms,
                reference_ms, ratio, target, ok ? "PASS" : "FAIL");
    return ok;
}

bool report_targets()
{
    const Table local = fixture().read();
    const Table remote = fixture().read("remote.csv");
    std::printf("\nTargets against read_csv of the same %d-row file (best of several runs, %d CPUs usable):\n",
                kRows, usable_cpus::count());
    // All three verdicts divide by this one figure, so a disturbed reading would shift them all;
    // it gets the most repetitions.
    const double read = best_ms(9, [] { benchmark::DoNotOptimize(fixture().read()); });
    bool ok = true;
    // With &= the right side always runs, unlike with &&, so a failed target does not suppress the
    // measurements after it.
    ok &= report("merge_by_timestamp (2 x 100k rows)", best_ms(5, [&] {
                     benchmark::DoNotOptimize(merge_by_timestamp(local, remote));
                 }), read, 3.0);
    ok &= report("encode for the database + JSON", best_ms(5, [&] { benchmark::DoNotOptimize(encoded_json(local)); }),
                 read, 10.0);
    // Printed directly and not through report, so this line has no target and cannot change the
    // result.
    std::printf("  %-34s %9.2f ms   (for comparison: a JSON object, then QJsonDocument::toJson)\n",
                "encode as QJsonObject + toJson", best_ms(2, [&] { benchmark::DoNotOptimize(encoded_object_json(local)); }));
    ok &= report("every cell once, CellView", best_ms(5, [&] { benchmark::DoNotOptimize(visit_by_view(local)); }),
                 read, 1.0);
    // The copy holds the same cells, so the comparison cannot stop early at a difference.
    const Table copy = local;
    std::printf("  %-34s %9.2f ms   (a sync's check whether anything changed)\n", "tables_equal of two equal tables",
                best_ms(3, [&] { benchmark::DoNotOptimize(tables_equal(local, copy)); }));
    std::printf("  %-34s %9.2f ms   (for comparison: a Cell, and a string, per cell)\n", "every cell once, Table::cell",
                best_ms(3, [&] { benchmark::DoNotOptimize(visit_by_cell(local)); }));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.*=false"));
    // Reads the benchmark library's own options from the command line, so it has to come before
    // the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Runs whatever benchmark filter was given, so the targets are checked even if no registered
    // benchmark was selected.
    const bool ok = report_targets();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
