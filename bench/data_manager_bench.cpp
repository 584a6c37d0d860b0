// append_row on expenses.csv (read, backup, fsynced temporary file, rename)
// against a plain read plus fsynced rewrite of the same file; target <= 3x.
#include "core/base/usable_cpus.h"
#include "core/store/data_manager.h"
#include "expense_file_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace kestrova;

namespace {

// Compares adding one row to an expenses file through the data manager with the least work a
// durable rewrite needs. Registered benchmarks time each way on its own, and then a report takes
// the median of 21 runs of both and checks their ratio against 3. Each measurement works on a
// freshly generated file in its own temporary folder, so the two never touch the same file. The
// exit status follows the report, not the benchmarks.
const QStringList kColumns = {QStringLiteral("id"),           QStringLiteral("date"),
                              QStringLiteral("amount"),       QStringLiteral("category"),
                              QStringLiteral("sub_category"), QStringLiteral("type"),
                              QStringLiteral("payment_mode"), QStringLiteral("notes"),
                              QStringLiteral("created_at"),   QStringLiteral("updated_at")};

// The caller owns dir and must keep it alive while it uses the returned path, as the folder is
// deleted along with it.
QString prepared_data_dir(QTemporaryDir& dir, int rows)
{
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/expenses"));
    bench::write_expense_file(data + QStringLiteral("/expenses/expenses.csv"), rows);
    return data;
}

void BM_AppendRow(benchmark::State& state)
{
    QTemporaryDir dir;
    DataManager store(prepared_data_dir(dir, int(state.range(0))));
    const RowData row = {{QStringLiteral("date"), QStringLiteral("2025-03-14")},
                         {QStringLiteral("amount"), 250.0},
                         {QStringLiteral("category"), QStringLiteral("Food & Dining")},
                         {QStringLiteral("sub_category"), QStringLiteral("Coffee")},
                         {QStringLiteral("type"), QStringLiteral("Expense")},
                         {QStringLiteral("payment_mode"), QStringLiteral("UPI")},
                         {QStringLiteral("notes"), QStringLiteral("bench, row")}};
    // Each append leaves the file one row longer, so 100 passes take a 10,000-row file to 10,100.
    // The reference below grows in the same way, which keeps the two comparable.
    for (auto _ : state) {
        if (!store.append_row(QStringLiteral("expenses"), QStringLiteral("expenses.csv"), row, kColumns))
            state.SkipWithError("append_row failed");
    }
}

// The floor: read the bytes, add the row's text, write them to a temporary
// file, fsync, rename over the file.
bool plain_read_and_synced_rewrite(const std::string& path)
{
    // The temporary file sits beside the target because rename cannot move a file across file
    // systems.
    const std::string temp = path + ".tmp";
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Ten fields in the order of kColumns. The note is quoted because it holds a comma, and the
    // two timestamps at the end are left empty.
    bytes += "0,2025-03-14,250.0,Food & Dining,Coffee,Expense,UPI,\"bench, row\",,\n";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The steps run from left to right and stop at the first failure. A short write counts as one,
    // and fsync comes before the rename so that the new content is on disk before it takes over
    // the name.
    const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    // After a failed write the rename is skipped and the file at path keeps its old content.
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

void BM_PlainReadAndSyncedRewrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString data = prepared_data_dir(dir, int(state.range(0)));
    // The reference works with plain streams and POSIX calls, so it needs the path as a
    // std::string.
    const std::string path = QString(data + QStringLiteral("/expenses/expenses.csv")).toStdString();
    for (auto _ : state) {
        if (!plain_read_and_synced_rewrite(path))
            state.SkipWithError("write failed");
    }
}

BENCHMARK(BM_AppendRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndSyncedRewrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The median of `runs` timings of `action`, in milliseconds: the median, not
// the best, as fsync times on a shared disk vary from run to run.
template <typename Action>
double median_ms(int runs, Action&& action)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 21 runs this is index 10, with ten timings on either side. An even count would give the
    // upper of the two middle values.
    return times[times.size() / 2];
}

// append_row against the plain read and fsynced rewrite, measured side by
// side in this run; target <= 3x.
bool report_targets()
{
    constexpr double kTarget = 3.0;
    bool all_ok = true;
    std::printf("\nappend_row against a plain read + fsynced rewrite (median of 21 runs each; %zu CPUs usable):\n",
                std::size_t(usable_cpus::count()));
    // Folders and store are made anew for each size, so rows added at 10,000 do not carry over to
    // 100,000.
    for (const int rows : {10000, 100000}) {
        QTemporaryDir dir;
        const QString data = prepared_data_dir(dir, rows);
        DataManager store(data);
        const RowData row = {{QStringLiteral("date"), QStringLiteral("2025-03-14")},
                             {QStringLiteral("amount"), 250.0},
                             {QStringLiteral("category"), QStringLiteral("Food & Dining")},
                             {QStringLiteral("notes"), QStringLiteral("bench, row")}};
        // The 21 runs add to one file, so the last of them starts from 10,020 rows in the smaller
        // case.
        const double append = median_ms(21, [&] {
            store.append_row(QStringLiteral("expenses"), QStringLiteral("expenses.csv"), row, kColumns);
        });
        QTemporaryDir reference_dir;
        // A second file of the same size, so that the reference starts from the same number of
        // rows as append_row did.
        const std::string reference =
            QString(prepared_data_dir(reference_dir, rows) + QStringLiteral("/expenses/expenses.csv")).toStdString();
        const double plain = median_ms(21, [&] { plain_read_and_synced_rewrite(reference); });
        // For example, 9 ms against 4 ms gives 2.25 and passes, while 13 ms against 4 ms gives
        // 3.25 and fails.
        const double ratio = append / plain;
        const bool ok = ratio <= kTarget;
        all_ok &= ok;
        std::printf("  %6d rows: append_row %7.2f ms, reference %7.2f ms, ratio %.2fx (target <= %.0fx)   %s\n", rows,
                    append, plain, ratio, kTarget, ok ? "PASS" : "FAIL");
    }
    return all_ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Called directly, so a benchmark filter on the command line does not leave the target check
    // out.
    const bool ok = report_targets();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
