// The AMFI NAV file of the holding details: reading a 15,000-scheme NAVAll.txt
// against a plain split-and-parse reading, and its cache written and read back
// against the core's CSV writer and reader on the same table and file work.
#include "core/base/atomic_file.h"
#include "core/table/csv_codec.h"
#include "modules/investments/market/models/amfi_data_fetcher.h"

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

QByteArray nav_file()
{
    static const QByteArray body = [] {
        QByteArray out = "Scheme Code;ISIN Div Payout/ ISIN Growth;ISIN Div Reinvestment;Scheme Name;Net Asset Value;Date\r\n\r\n";
        for (int i = 0; i < 15000; ++i) {
            if (i % 50 == 0)
                out += "\r\nFund House " + QByteArray::number(i / 50) + " Mutual Fund\r\n\r\n";
            out += QByteArray::number(100000 + i) + ";INF" + QByteArray::number(900000000 + i) + ";-;Scheme number " +
                   QByteArray::number(i) + " - Direct Plan - Growth Option;" + QByteArray::number(10.0 + i * 0.37, 'f', 4) +
                   ";13-Dec-2024\r\n";
        }
        return out;
    }();
    return body;
}

// What a first reading would do: split into lines and fields, parse the date
// with QDate::fromString.
int reference_parse(const QByteArray& body)
{
    int schemes = 0;
    const QStringList lines = QString::fromUtf8(body).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const QStringList fields = line.split(u';');
        if (fields.size() < 6)
            continue;
        bool ok = false;
        fields[4].trimmed().toDouble(&ok);
        const QDate date = QDate::fromString(fields[5].trimmed(), u"dd-MMM-yyyy"_s);
        schemes += ok && date.isValid();
    }
    return schemes;
}

void BM_AmfiParse(benchmark::State& state)
{
    QTemporaryDir dir;
    AMFIDataFetcher fetcher({QUrl(u"http://127.0.0.1:9"_s), dir.path(), 1000, [] { return QDateTime::currentDateTime(); }});
    for (auto _ : state)
        benchmark::DoNotOptimize(fetcher.parse_nav_text(nav_file()));
    state.counters["schemes"] = double(fetcher.schemes().size());
}
BENCHMARK(BM_AmfiParse)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_AmfiParseReference(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(reference_parse(nav_file()));
}
BENCHMARK(BM_AmfiParseReference)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_AmfiCacheRoundTrip(benchmark::State& state)
{
    QTemporaryDir dir;
    AMFIDataFetcher fetcher({QUrl(u"http://127.0.0.1:9"_s), dir.path(), 1000, [] { return QDateTime::currentDateTime(); }});
    fetcher.parse_nav_text(nav_file());
    for (auto _ : state) {
        fetcher.write_cache();
        benchmark::DoNotOptimize(fetcher.load_cache());
    }
}
BENCHMARK(BM_AmfiCacheRoundTrip)->Unit(benchmark::kMillisecond)->Repetitions(5);

Table cache_table(const AMFIDataFetcher& fetcher)
{
    QFile file(fetcher.cache_file());
    file.open(QIODevice::ReadOnly);
    return read_csv_bytes(file.readAll()).table;
}

// The core's CSV writer and reader on the same table, through the same atomic
// file write and one read of the file: what the store's write_csv and
// read_csv do for one file, less its backup copy.
void BM_AmfiCacheRoundTripReference(benchmark::State& state)
{
    QTemporaryDir dir;
    AMFIDataFetcher fetcher({QUrl(u"http://127.0.0.1:9"_s), dir.path(), 1000, [] { return QDateTime::currentDateTime(); }});
    fetcher.parse_nav_text(nav_file());
    fetcher.write_cache();
    const Table table = cache_table(fetcher);
    const QString path = dir.filePath(u"reference.csv"_s);
    for (auto _ : state) {
        atomic_file::replace_file(path, path + u".tmp"_s, write_csv_bytes(table));
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(read_csv_bytes(file.readAll()));
    }
}
BENCHMARK(BM_AmfiCacheRoundTripReference)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The codec alone, in memory, for comparison: no file is written or read.
void BM_AmfiCacheCodecInMemory(benchmark::State& state)
{
    QTemporaryDir dir;
    AMFIDataFetcher fetcher({QUrl(u"http://127.0.0.1:9"_s), dir.path(), 1000, [] { return QDateTime::currentDateTime(); }});
    fetcher.parse_nav_text(nav_file());
    fetcher.write_cache();
    const Table table = cache_table(fetcher);
    for (auto _ : state) {
        const QByteArray bytes = write_csv_bytes(table);
        benchmark::DoNotOptimize(read_csv_bytes(bytes));
    }
}
BENCHMARK(BM_AmfiCacheCodecInMemory)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    struct Figures : benchmark::ConsoleReporter {
        std::map<std::string, double> ms;
        void ReportRuns(const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns(runs);
            // The fastest of the repetitions, for figure and reference alike: the
            // machine is shared, and that run is the one least disturbed by other work.
            for (const Run& r : runs) {
                if (r.run_type != Run::RT_Iteration)
                    continue;
                const std::string name = r.run_name.function_name;
                const double time = r.GetAdjustedRealTime();
                ms[name] = ms.count(name) ? std::min(ms[name], time) : time;
            }
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* figure, const char* reference, double target) {
        if (!reporter.ms.count(figure) || !reporter.ms.count(reference))
            return;
        const double f = reporter.ms[figure], r = reporter.ms[reference];
        std::printf("%s: %.2f ms, reference %.2f ms, ratio %.3f, target at most %.3f\n", figure, f, r, f / r, target);
    };
    ratio("BM_AmfiParse", "BM_AmfiParseReference", 1.0 / 8.0);
    ratio("BM_AmfiCacheRoundTrip", "BM_AmfiCacheRoundTripReference", 1.5);
    if (reporter.ms.count("BM_AmfiCacheRoundTrip") && reporter.ms.count("BM_AmfiCacheCodecInMemory"))
        std::printf("BM_AmfiCacheRoundTrip against the in-memory codec alone (no file): ratio %.3f (no target)\n",
                    reporter.ms["BM_AmfiCacheRoundTrip"] / reporter.ms["BM_AmfiCacheCodecInMemory"]);
    return 0;
}
