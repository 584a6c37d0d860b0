// Reading and writing expenses.csv against the targets set by pandas:
// read <= 1/10 of pandas read_csv (<= 1/5 on one CPU, as under `taskset -c 0`,
// where the reader cannot share out the work), write <= 1/8 of pandas to_csv,
// memory <= 4x the file.
#include "core/base/usable_cpus.h"
#include "core/table/csv_codec.h"
#include "expense_file_generator.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace kestrova;

namespace {

// Measures the reading and writing of generated expense files at two sizes, first as ordinary
// benchmarks and then against pandas on the same files. The files are made once, in a temporary
// folder that both parts share. For the comparison, each size is read and written several times,
// the fastest run is set beside the times a Python script prints as JSON, and each result is
// judged against its own limit. The exit status is 1 when a checked limit is missed.
constexpr int kRowCounts[] = {10000, 100000};

struct BenchFiles {
    QTemporaryDir dir;
    QString path(int rows) const { return dir.filePath(QStringLiteral("expenses_%1.csv").arg(rows)); }
    QString out_path(int rows) const { return dir.filePath(QStringLiteral("written_%1.csv").arg(rows)); }
};

// The files are written on the first call, so a caller has to ask for its path before its timed
// loop starts. The folder lives until the program ends.
BenchFiles& files()
{
    static BenchFiles instance = [] {
        BenchFiles made;
        for (const int rows : kRowCounts)
            bench::write_expense_file(made.path(rows), rows);
        return made;
    }();
    return instance;
}

// A file that cannot be opened gives the same empty array as an empty file. The sizes passed to
// the benchmarks must therefore be among kRowCounts, or an empty read would be timed.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Table read_file(const QString& path)
{
    return read_csv_bytes(file_bytes(path)).table;
}

// The time covers opening, encoding, writing and closing, but there is no fsync, so it does not
// include waiting for the disk.
void write_file(const Table& table, const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(write_csv_bytes(table));
}

void BM_ReadCsv(benchmark::State& state)
{
    const QString path = files().path(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(read_file(path));
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_ReadCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteCsv(benchmark::State& state)
{
    const int rows = int(state.range(0));
    // Read once, outside the loop, so that only the writing is timed.
    const Table table = read_file(files().path(rows));
    for (auto _ : state)
        write_file(table, files().out_path(rows));
    state.SetBytesProcessed(state.iterations() * QFile(files().out_path(rows)).size());
}
BENCHMARK(BM_WriteCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

template <typename Action>
double best_seconds(int repetitions, Action&& action)
{
    // A start value above any real timing, so the first run replaces it. The minimum is kept
    // because other load on the machine can only make a run slower.
    double best = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

QJsonObject pandas_times(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KESTROVA_BENCH_DIR "/pandas_csv.py"), path, QStringLiteral("5")});
    // A script that does not start, runs beyond five minutes or exits with an error gives an empty
    // object. The lookups in report_targets then yield 0, which marks the reference as absent.
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        std::fprintf(stderr, "pandas timing failed: %s\n", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// One timed figure against pandas' time for the same work, measured in this run.
bool report_time(const char* what, int rows, double ours, double pandas, double target)
{
    // With a target of 10 and pandas at 20 ms, 1.8 ms passes (18 <= 20) and 2.1 ms fails (21 >
    // 20).
    const bool ok = ours * target <= pandas;
    std::printf("  %-6s %6d rows %8.2f ms   pandas %8.2f ms   ratio 1/%-5.1f   target <= 1/%.0f (%.2f ms)   %s\n",
                what, rows, ours * 1e3, pandas * 1e3, pandas / ours, target, pandas * 1e3 / target,
                ok ? "PASS" : "FAIL");
    return ok;
}

bool report_memory(int rows, double ratio, double target)
{
    const bool ok = ratio <= target;
    std::printf("  %-6s %6d rows %8.2fx the file%29s   target <= %.0fx   %s\n", "memory", rows, ratio, "", target,
                ok ? "PASS" : "FAIL");
    return ok;
}

bool report_targets()
{
    bool all_ok = true;
    const std::size_t cpus = std::size_t(usable_cpus::count());
    // With pandas at 100 ms the read may take 10 ms, or 20 ms on one CPU.
    const double read_target = cpus == 1 ? 5 : 10;
    std::printf("\nTargets against pandas (best of several runs; %zu CPUs usable%s):\n", cpus,
                cpus == 1 ? ", the one-CPU read target" : "");
    for (const int rows : kRowCounts) {
        const QString path = files().path(rows);
        const double size = double(QFile(path).size());
        Table table;
        // The lambda leaves its last result in table, which the write timing and the memory ratio
        // below then use.
        const double read = best_seconds(7, [&] { table = read_file(path); });
        const double write = best_seconds(7, [&] { write_file(table, files().out_path(rows)); });
        const double memory_ratio = double(table.memory_bytes()) / size;
        const QJsonObject pandas = pandas_times(path);
        const double pandas_read = pandas.value(QStringLiteral("read_seconds")).toDouble();
        const double pandas_write = pandas.value(QStringLiteral("write_seconds")).toDouble();
        // Without a reference this size is only printed and all_ok stays as it was, so a machine
        // without pandas can still exit with 0.
        if (pandas_read <= 0 || pandas_write <= 0) {
            std::printf("expenses.csv, %d rows: read %.2f ms, write %.2f ms, memory %.2fx file; no pandas reference "
                        "(install python3-pandas), targets not checked\n",
                        rows, read * 1e3, write * 1e3, memory_ratio);
            continue;
        }
        std::printf("expenses.csv, %d rows, %.1f MB, against pandas %s:\n", rows, size / 1e6,
                    qPrintable(pandas.value(QStringLiteral("pandas_version")).toString()));
        // The &= calls each report even after a failure, so every line is printed; && would stop
        // at the first miss.
        all_ok &= report_time("read", rows, read, pandas_read, read_target);
        all_ok &= report_time("write", rows, write, pandas_write, 8);
        all_ok &= report_memory(rows, memory_ratio, 4);
    }
    return all_ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const bool ok = report_targets();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
