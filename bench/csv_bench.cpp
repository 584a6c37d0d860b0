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

constexpr int kRowCounts[] = {10000, 100000};

struct BenchFiles {
    QTemporaryDir dir;
    QString path(int rows) const { return dir.filePath(QStringLiteral("expenses_%1.csv").arg(rows)); }
    QString out_path(int rows) const { return dir.filePath(QStringLiteral("written_%1.csv").arg(rows)); }
};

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

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Table read_file(const QString& path)
{
    return read_csv_bytes(file_bytes(path)).table;
}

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
    const Table table = read_file(files().path(rows));
    for (auto _ : state)
        write_file(table, files().out_path(rows));
    state.SetBytesProcessed(state.iterations() * QFile(files().out_path(rows)).size());
}
BENCHMARK(BM_WriteCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

template <typename Action>
double best_seconds(int repetitions, Action&& action)
{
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
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        std::fprintf(stderr, "pandas timing failed: %s\n", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

bool report_target(const char* what, double ours, double limit, const char* unit, double target_text)
{
    const bool ok = ours <= limit;
    std::printf("  %-7s %10.2f %s   limit %10.2f %s   (target %s %.0f)   %s\n", what, ours, unit, limit, unit,
                unit[0] == 'x' ? "<=" : "<= 1/", target_text, ok ? "PASS" : "FAIL");
    return ok;
}

bool report_targets()
{
    bool all_ok = true;
    const std::size_t cpus = std::size_t(usable_cpus::count());
    const double read_target = cpus == 1 ? 5 : 10;
    std::printf("\nTargets against pandas (best of several runs; %zu CPUs usable%s):\n", cpus,
                cpus == 1 ? ", the one-CPU read target" : "");
    for (const int rows : kRowCounts) {
        const QString path = files().path(rows);
        const double size = double(QFile(path).size());
        Table table;
        const double read = best_seconds(7, [&] { table = read_file(path); });
        const double write = best_seconds(7, [&] { write_file(table, files().out_path(rows)); });
        const double memory_ratio = double(table.memory_bytes()) / size;
        const QJsonObject pandas = pandas_times(path);
        const double pandas_read = pandas.value(QStringLiteral("read_seconds")).toDouble();
        const double pandas_write = pandas.value(QStringLiteral("write_seconds")).toDouble();
        if (pandas_read <= 0 || pandas_write <= 0) {
            std::printf("expenses.csv, %d rows: read %.2f ms, write %.2f ms, memory %.2fx file; no pandas reference "
                        "(install python3-pandas), targets not checked\n",
                        rows, read * 1e3, write * 1e3, memory_ratio);
            continue;
        }
        std::printf("expenses.csv, %d rows, %.1f MB; pandas %s read %.1f ms, write %.1f ms\n", rows, size / 1e6,
                    qPrintable(pandas.value(QStringLiteral("pandas_version")).toString()), pandas_read * 1e3,
                    pandas_write * 1e3);
        std::printf("  ratios: read 1/%.1f of pandas, write 1/%.1f of pandas, memory %.2fx file\n",
                    pandas_read / read, pandas_write / write, memory_ratio);
        all_ok &= report_target("read", read * 1e3, pandas_read * 1e3 / read_target, "ms", read_target);
        all_ok &= report_target("write", write * 1e3, pandas_write * 1e3 / 8, "ms", 8);
        all_ok &= report_target("memory", memory_ratio, 4.0, "x ", 4);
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
