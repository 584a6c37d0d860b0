// append_row on expenses.csv (read, backup, fsynced temporary file, rename)
// against a plain read plus fsynced rewrite of the same file; target <= 3x.
#include "core/store/data_manager.h"
#include "expense_file_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace kestrova;

namespace {

const QStringList kColumns = {QStringLiteral("id"),           QStringLiteral("date"),
                              QStringLiteral("amount"),       QStringLiteral("category"),
                              QStringLiteral("sub_category"), QStringLiteral("type"),
                              QStringLiteral("payment_mode"), QStringLiteral("notes"),
                              QStringLiteral("created_at"),   QStringLiteral("updated_at")};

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
    for (auto _ : state) {
        if (!store.append_row(QStringLiteral("expenses"), QStringLiteral("expenses.csv"), row, kColumns))
            state.SkipWithError("append_row failed");
    }
}

// The floor: read the bytes, write them to a temporary file, fsync, rename.
void BM_PlainReadAndSyncedRewrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString data = prepared_data_dir(dir, int(state.range(0)));
    const std::string path = QString(data + QStringLiteral("/expenses/expenses.csv")).toStdString();
    const std::string temp = path + ".tmp";
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes += "0,2025-03-14,250.0,Food & Dining,Coffee,Expense,UPI,\"bench, row\",,\n";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
        std::rename(temp.c_str(), path.c_str());
    }
}

BENCHMARK(BM_AppendRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndSyncedRewrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
