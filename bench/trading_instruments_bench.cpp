// The broker's instrument list (about 100k rows a day) read into the list the
// order form searches, against the core CSV reader alone on the same bytes.

#include "core/table/csv_codec.h"
#include "modules/trading/models/trading_records.h"

#include <QByteArray>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// Data rows only, the header not counted. report_target() compares the parsed list's size with
// this number, so both follow a change here.
constexpr int kRows = 100000;

const QByteArray& instruments_csv()
{
    // Built once on the first call and shared from then on, so both readers get the same bytes.
    static const QByteArray csv = [] {
        QByteArray out = "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,"
                         "lot_size,instrument_type,segment,exchange\n";
        // The longest row this loop can make is 87 bytes, so 90 a row also leaves room for the
        // header and the buffer never has to grow while rows are appended.
        out.reserve(kRows * 90);
        for (int i = 0; i < kRows; ++i) {
            // Two rows in three are options. Row 0 is a future with an empty expiry and strike 0;
            // row 1 is NIFTY26JAN20050CE at 1.05 with strike 20050; row 2 is a PE.
            const bool option = i % 3 != 0;
            out += QByteArray::number(100000 + i) + ',' + QByteArray::number(400 + i) + ",NIFTY26JAN"
                + QByteArray::number(20000 + (i % 400) * 50) + (option ? (i % 2 ? "CE" : "PE") : "FUT") + ",\"NIFTY\","
                + QByteArray::number(double(i % 1000) + 0.05, 'f', 2) + ',' + (option ? "2026-01-29" : "") + ','
                + QByteArray::number(option ? 20000 + (i % 400) * 50 : 0) + ",0.05,75,"
                + (option ? (i % 2 ? "CE" : "PE") : "FUT") + ",NFO-OPT,NFO\n";
        }
        return out;
    }();
    return csv;
}

void BM_ReadCsv(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrova::read_csv_bytes(instruments_csv()));
    state.SetBytesProcessed(state.iterations() * instruments_csv().size());
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

void BM_InstrumentsFromCsv(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrova::trading::instruments_from_csv(instruments_csv()));
    state.SetBytesProcessed(state.iterations() * instruments_csv().size());
}
BENCHMARK(BM_InstrumentsFromCsv)->Unit(benchmark::kMillisecond);

// What a caller pays that wants every row as a record (the search never does).
void BM_EveryInstrumentRecord(benchmark::State& state)
{
    // Parsed outside the loop, so only the conversion to records is timed.
    const kestrova::trading::InstrumentList list = kestrova::trading::instruments_from_csv(instruments_csv());
    for (auto _ : state)
        benchmark::DoNotOptimize(list.records());
}
BENCHMARK(BM_EveryInstrumentRecord)->Unit(benchmark::kMillisecond);

template <typename Action>
double best_seconds(int repetitions, Action&& action)
{
    // Starts above any real duration, so the first run always replaces it.
    double best = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

bool report_target()
{
    const double reference = best_seconds(7, [] { benchmark::DoNotOptimize(kestrova::read_csv_bytes(instruments_csv())); });
    std::size_t rows = 0;
    // Keeping the row count proves that the timed parse did the whole job.
    const double ours = best_seconds(7, [&] { rows = std::size_t(kestrova::trading::instruments_from_csv(instruments_csv()).size()); });
    const double ratio = ours / reference;
    // A list that lost rows fails however fast it was. With a reference of 40 ms, the limit is 60
    // ms.
    const bool ok = rows == std::size_t(kRows) && ratio <= 1.5;
    std::printf("\nInstrument list, %d rows, %.1f MB (best of 7):\n", kRows, double(instruments_csv().size()) / 1e6);
    std::printf("  Instrument list %8.1f ms   core read_csv %8.1f ms   ratio %.2f   (target <= 1.50)   %s\n",
                ours * 1e3, reference * 1e3, ratio, ok ? "PASS" : "FAIL");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const bool ok = report_target();
    benchmark::Shutdown();
    // Only report_target() decides the exit code; the registered benchmarks just print.
    return ok ? 0 : 1;
}
