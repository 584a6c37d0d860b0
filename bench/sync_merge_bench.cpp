// The sync's three-way merge of two 100,000-row copies of expenses.csv
// against merge_by_timestamp on the same tables (target <= 3x), and how long
// a tiny store operation of the window waits on the store lock while a sync
// merges a 100,000-row file (target <= 50 ms), against the same operation
// with no sync running. One run prints both figures with their references.
#include "core/base/usable_cpus.h"
#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/firebase_sync_engine.h"
#include "core/cloud/remote_table_codec.h"
#include "core/cloud/sync_merge.h"
#include "core/http/http_client.h"
#include "core/store/data_manager.h"
#include "core/table/csv_codec.h"
#include "core/table/table_merge.h"
#include "expense_file_generator.h"
#include "support/firebase_stand_in.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 100000;

Table expenses(unsigned seed)
{
    Table table = read_csv_bytes(bench::generate_expense_csv(kRows, seed)).table;
    // Makes these columns DateTime, the kind of value edited_elsewhere writes into created_at.
    for (const QString& name : {u"date"_s, u"created_at"_s, u"updated_at"_s})
        table.convert_column(table.column_index(name), ColumnKind::DateTime);
    return table;
}

// The other copy: every 100th row edited, every 100th deleted, 1,000 rows new.
Table edited_elsewhere(const Table& base)
{
    // Drops rows 7, 107, 207 and so on: 1,000 of 100,000.
    Table remote = base.filter([](const Table&, qsizetype row) { return row % 100 != 7; });
    const int notes = remote.column_index(u"notes"_s);
    // Counts rows after the deletion, so the edits drift against the base: row 100 here is base
    // row 101, and row 4900 is base row 4950. That one is also edited in the local copy, in
    // another column, so some rows are changed on both sides.
    for (qsizetype row = 0; row < remote.row_count(); row += 100)
        remote.set_cell(row, notes, Cell(u"edited elsewhere"_s));
    const int id = remote.column_index(u"id"_s);
    const int created = remote.column_index(u"created_at"_s);
    std::vector<Cell> cells(size_t(remote.column_count()));
    for (int extra = 0; extra < 1000; ++extra) {
        // New rows borrow the contents of the first 1,000 base rows; only the id and created_at
        // are replaced.
        for (int column = 0; column < remote.column_count(); ++column)
            cells[size_t(column)] = base.cell(extra, column);
        // The new ids run from 100001 to 101000, above the row count.
        cells[size_t(id)] = Cell(std::int64_t(kRows + 1 + extra));
        // One second apart, so each new row has its own creation time, from 09:00:00 to 09:16:39.
        cells[size_t(created)] = Cell(QDateTime(QDate(2026, 1, 1), QTime(9, 0)).addSecs(extra));
        remote.append_row(cells);
    }
    return remote;
}

// Keeps the shortest run, since interruptions by the system can only add time. The huge start
// value is replaced by the first run, so runs must be at least 1.
template <typename Work>
double best_ms(int runs, const Work& work)
{
    double best = 1e18;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void print(const char* what, double figure, double reference, double target, const char* unit_note)
{
    const double ratio = reference > 0 ? figure / reference : 0.0;
    // The unit note also picks the rule. An empty one compares the ratio with the target: 6 ms
    // against 2 ms is 3.00 and meets a target of 3. Any other note compares the figure itself with
    // the target.
    std::printf("%-52s %9.2f ms  reference %9.2f ms  ratio %5.2f  target %s %.0f%s  %s\n", what, figure, reference,
                ratio, "<=", target, unit_note, (unit_note[0] ? figure <= target : ratio <= target) ? "ok" : "MISSED");
}

// The longest wait of a tiny locked store step, repeated every millisecond
// while `busy` is true.
double longest_wait_ms(DataManager& store, const std::atomic<bool>& busy)
{
    double longest = 0;
    while (busy.load()) {
        QElapsedTimer timer;
        timer.start();
        { DataManager::StoreLock lock(store); }
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"*.info=false\n*.warning=false\n*.debug=false"_s);
    std::printf("sync merge and store lock (%d rows, %d CPUs usable)\n", kRows, usable_cpus::count());

    // ---- the merge ----
    const Table base = expenses(1);
    Table local = base;
    const int category = local.column_index(u"category"_s);
    // Edits rows 50, 150, 250 and so on, which the other copy never deletes.
    for (qsizetype row = 50; row < local.row_count(); row += 100)
        local.set_cell(row, category, Cell(u"edited here"_s));
    const Table remote = edited_elsewhere(base);
    // The digest of the common starting point is what makes the merge three-way. It is built here,
    // outside the timed part.
    const std::optional<SyncBase> known = base_of(digest_rows(base, true));
    qsizetype merged_rows = 0;
    const double merge = best_ms(7, [&] { merged_rows = merge_for_sync({local, remote, known}).merged.row_count(); });
    const double by_timestamp = best_ms(7, [&] { merge_by_timestamp(local, remote); });
    print("three-way merge of two copies (ms)", merge, by_timestamp, 3, "");
    std::printf("  merged rows: %lld\n", static_cast<long long>(merged_rows));

    // ---- the lock during a sync's merge ----
    testing::FirebaseStandIn stand_in;
    const QString uid = stand_in.add_user(u"bench@example.com"_s, u"secret-pass"_s);
    QTemporaryDir root;
    // Two minutes, so that transferring a 100,000-row table is not cut off by the time-out.
    HttpClient::set_default_timeout_ms(120000);
    DataManager store(root.filePath(u"data"_s));
    DirectFirebaseClientOptions options;
    options.web_config = stand_in.web_config();
    options.working_dir = root.path();
    DirectFirebaseClient client(root.filePath(u"app"_s), options);
    client.set_remember_session(false);
    client.sign_in_with_email_password(u"bench@example.com"_s, u"secret-pass"_s);
    SyncEngineOptions engine_options;
    engine_options.metadata_file = root.filePath(u"sync_metadata.json"_s);
    SecureFirebaseConfig config;
    config.enabled = true;
    engine_options.config = config;
    FirebaseSyncEngine engine(&store, &client, engine_options);
    store.write_csv(u"expenses"_s, u"expenses.csv"_s, local);
    // The account holds the other copy, as an installation of an older version left it.
    stand_in.set_value(u"users/"_s + uid + u"/data/expenses/expenses"_s,
                       encode_remote_table(remote, QDateTime::currentDateTime()));

    // Must be true before the thread starts, or its loop would end at once with a wait of 0.
    std::atomic<bool> busy{true};
    double during = 0;
    std::thread window([&] { during = longest_wait_ms(store, busy); });
    QElapsedTimer sync_timer;
    sync_timer.start();
    const SyncResult synced = engine.sync_file(u"expenses"_s, u"expenses.csv"_s);
    const double sync_ms = sync_timer.nsecsElapsed() / 1e6;
    busy.store(false);
    // The thread writes its result to a plain double, which may be read only after this join.
    window.join();
    if (!synced.ok)
        std::printf("  the sync failed: %s\n", qPrintable(synced.error));

    busy.store(true);
    double idle = 0;
    std::thread quiet([&] { idle = longest_wait_ms(store, busy); });
    // The quiet period lasts as long as the sync did, up to 3 seconds: a longest wait tends to
    // grow with the number of samples, so the spans should be alike.
    std::this_thread::sleep_for(std::chrono::milliseconds(int(std::min(sync_ms, 3000.0))));
    busy.store(false);
    quiet.join();
    // The note " ms" makes 50 a limit on the wait itself, not on the ratio to the idle figure.
    print("longest store-lock wait during a sync's merge (ms)", during, idle, 50, " ms");
    std::printf("  the sync took %.0f ms; merged file rows: %lld\n", sync_ms,
                static_cast<long long>(store.read_csv(u"expenses"_s, u"expenses.csv"_s).row_count()));
    return 0;
}
