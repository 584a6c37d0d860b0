/*
 * Checks the row merge on tables in memory, with no store, engine or server. Compact rows become
 * tables, a past table becomes a base through digest_rows and base_of, and merge_for_sync combines
 * local, remote and base into a merged table with its conflicts. Other cases check what the merge
 * relies on: digests that survive the trip through the database, and a base that can be packed and
 * read back.
 */
#include "core/cloud/sync_merge.h"
#include "core/cloud/remote_table_codec.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

// One row: id, created_at (a day of March), updated_at (an hour of that day), what.
struct Row {
    qint64 id;
    int created_day;
    int updated_hour;
    QString what;
};

QDateTime at(int day, int hour = 9)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0));
}

// Cells must follow the order in which the columns were added, so both tests of with_created_at
// have to agree. Row {1, 1, 12, "on"} becomes id 1, created 1 March 09:00, updated 1 March 12:00:
// the update hour falls on the day of creation.
Table table_of(const QList<Row>& rows, bool with_created_at = true)
{
    Table table;
    table.add_column(u"id"_s, ColumnKind::Int);
    if (with_created_at)
        table.add_column(u"created_at"_s, ColumnKind::DateTime);
    table.add_column(u"updated_at"_s, ColumnKind::DateTime);
    table.add_column(u"what"_s);
    for (const Row& row : rows) {
        std::vector<Cell> cells{Cell(std::int64_t(row.id))};
        if (with_created_at)
            cells.push_back(Cell(at(row.created_day)));
        cells.push_back(Cell(at(row.created_day, row.updated_hour)));
        cells.push_back(Cell(row.what));
        table.append_row(cells);
    }
    return table;
}

// "id:what" per merged row, in order.
QStringList rows_of(const Table& table)
{
    QStringList out;
    for (qsizetype row = 0; row < table.row_count(); ++row)
        out << table.cell(row, u"id"_s).to_display_text() + u':' + table.cell(row, u"what"_s).to_display_text();
    return out;
}

// The flag goes to both calls because the digests must be made for the columns the table really
// has.
std::optional<SyncBase> base_from(const QList<Row>& rows, bool with_created_at = true)
{
    return kestrova::base_of(digest_rows(table_of(rows, with_created_at), with_created_at));
}

// An absent base means the file was never synced, which differs from a base with no rows. Cases
// that leave out conflicts expect none; one is counted only where both sides hold different values
// for the same row and one of them has to give way.
struct MergeCase {
    const char* name;
    std::optional<QList<Row>> base;
    QList<Row> local;
    QList<Row> remote;
    QStringList merged;
    int conflicts = 0;
};

} // namespace

TEST(SyncMerge, ThreeWayRulesHoldRowByRow)
{
    const QList<Row> both{{1, 1, 9, u"one"_s}, {2, 2, 9, u"two"_s}};
    // In the case with id 3 on both sides, the remote row was created on 4 March and the local one
    // on 5 March. The earlier one keeps 3, and the local row moves to 4, the first id neither copy
    // uses.
    const std::vector<MergeCase> cases{
        {"equal copies stay", both, both, both, {u"1:one"_s, u"2:two"_s}},
        // Changed on one side only: that side wins whatever the stamps say.
        {"remote edit with an older stamp wins over an unchanged row", both, both,
         {{1, 1, 8, u"one edited there"_s}, {2, 2, 9, u"two"_s}}, {u"1:one edited there"_s, u"2:two"_s}},
        {"local edit with an older stamp is kept over an unchanged remote", both,
         {{1, 1, 8, u"one edited here"_s}, {2, 2, 9, u"two"_s}}, both, {u"1:one edited here"_s, u"2:two"_s}},
        // Changed on both: the later updated_at, else the remote.
        {"both edited: the later edit wins", both, {{1, 1, 12, u"here"_s}, {2, 2, 9, u"two"_s}},
         {{1, 1, 11, u"there"_s}, {2, 2, 9, u"two"_s}}, {u"1:here"_s, u"2:two"_s}, 1},
        {"both edited with one stamp: the remote wins", both, {{1, 1, 10, u"here"_s}, {2, 2, 9, u"two"_s}},
         {{1, 1, 10, u"there"_s}, {2, 2, 9, u"two"_s}}, {u"1:there"_s, u"2:two"_s}, 1},
        // Deletions against the base.
        {"deleted here stays deleted", both, {{2, 2, 9, u"two"_s}}, both, {u"2:two"_s}},
        {"deleted there is deleted here", both, both, {{1, 1, 9, u"one"_s}}, {u"1:one"_s}},
        {"a row edited here and deleted there is kept", both, {{1, 1, 9, u"one"_s}, {2, 2, 10, u"edited"_s}},
         {{1, 1, 9, u"one"_s}}, {u"1:one"_s, u"2:edited"_s}},
        // New rows, one id given out on both sides: both kept, the later made moves.
        {"new rows on both sides with the same id are both kept", both,
         {{1, 1, 9, u"one"_s}, {2, 2, 9, u"two"_s}, {3, 5, 9, u"mine"_s}},
         {{1, 1, 9, u"one"_s}, {2, 2, 9, u"two"_s}, {3, 4, 9, u"theirs"_s}},
         {u"1:one"_s, u"2:two"_s, u"3:theirs"_s, u"4:mine"_s}},
        // Without a base, one key is one row (seeded defaults share theirs).
        {"no base: equal rows are one row", std::nullopt, both, both, {u"1:one"_s, u"2:two"_s}},
        {"no base: one key with other values takes the later edit", std::nullopt,
         {{1, 1, 9, u"off"_s}}, {{1, 1, 12, u"on"_s}}, {u"1:on"_s}, 1},
        {"no base: rows of one side only are all kept", std::nullopt, {{1, 1, 9, u"one"_s}},
         {{2, 2, 9, u"two"_s}}, {u"2:two"_s, u"1:one"_s}},
    };
    for (const MergeCase& c : cases) {
        const Table local = table_of(c.local);
        const Table remote = table_of(c.remote);
        const std::optional<SyncBase> base = c.base ? base_from(*c.base) : std::nullopt;
        // The expected local_changed is worked out and not listed per case. A local edit that wins
        // leaves the merged rows equal to the local ones, so it is false; a remote row missing
        // here makes it true. Order counts as well.
        const SyncMergeResult result = merge_for_sync({local, remote, base});
        EXPECT_EQ(rows_of(result.merged), c.merged) << c.name;
        EXPECT_EQ(result.conflicts.size(), c.conflicts) << c.name;
        // Rows come in the remote copy's order (the same everywhere), then the local ones it lacks.
        EXPECT_EQ(result.local_changed, rows_of(result.merged) != rows_of(local)) << c.name;
    }
}

TEST(SyncMerge, FileWithoutUpdatedAtTakesTheOnlyChangedSide)
{
    // A goal raised on one computer while the other added an unrelated goal.
    const auto goals = [](const QList<std::pair<int, int>>& rows) {
        Table table;
        table.add_column(u"id"_s, ColumnKind::Int);
        table.add_column(u"daily_goal"_s, ColumnKind::Int);
        for (const auto& [id, goal] : rows)
            table.append_row({Cell(std::int64_t(id)), Cell(std::int64_t(goal))});
        return table;
    };
    const Table before = goals({{1, 1000}});
    // Without updated_at only the base can show who changed a row. Row 1 went from 1000 to 5000
    // here and is unchanged there, so 5000 stands without a conflict, and row 2 is simply new.
    const std::optional<SyncBase> base = kestrova::base_of(digest_rows(before, false));
    const Table here = goals({{1, 5000}});
    const Table there = goals({{1, 1000}, {2, 300}});
    // Swapping the sides must give the same values, which shows that neither local nor remote is
    // favoured when only one of them changed.
    for (const bool local_is_edit : {true, false}) {
        const SyncMergeResult merged = local_is_edit ? merge_for_sync({here, there, base})
                                                     : merge_for_sync({there, here, base});
        EXPECT_EQ(merged.merged.row_count(), 2);
        EXPECT_EQ(merged.merged.cell(0, u"daily_goal"_s).to_int(), 5000);
        EXPECT_TRUE(merged.conflicts.isEmpty());
    }
}

TEST(SyncMerge, DigestsMatchAcrossTheDatabaseRoundTrip)
{
    Table local = table_of({{1, 1, 9, u"one"_s}, {2, 2, 10, u""_s}});
    Table remote = decode_remote_table(encode_remote_table(local, QDateTime::currentDateTime())).table;
    // The dates are parsed before digesting so that both tables hold the same kinds of cell. If
    // the digests differed, a row nobody touched would look edited on the remote side after every
    // upload.
    parse_store_date_columns(remote);
    EXPECT_EQ(digest_rows(local, true), digest_rows(remote, true));

    // Whole and decimal ids, texts of numbers: one id.
    Table texts(QStringList{u"id"_s});
    texts.append_row({Cell(u"2"_s)});
    Table floats;
    floats.add_column(u"id"_s, ColumnKind::Float);
    floats.append_row({Cell(2.0)});
    EXPECT_EQ(digest_rows(texts, false).front().key, digest_rows(floats, false).front().key);
}

TEST(SyncMerge, PackedBaseReadsBack)
{
    const std::vector<RowDigest> digests = digest_rows(table_of({{1, 1, 9, u"one"_s}, {7, 3, 9, u"x"_s}}), true);
    // The packed form must give back the same base as the digests it was made from. Bytes that are
    // no packed base yield no value, which the merge can take as a file without a base.
    EXPECT_EQ(unpack_base(pack_base(digests)), kestrova::base_of(digests));
    EXPECT_FALSE(unpack_base(QByteArray("odd")).has_value());
}

TEST(SyncMerge, RowEditedOnBothSidesKeepsTheLaterLastUpdatedWhereTheFileHasNoUpdatedAt)
{
    // The investments files stamp an edit in last_updated, ISO text with microseconds when not zero.
    const auto holding = [](const QString& units, const QString& last_updated) {
        Table table(QStringList{u"id"_s, u"units"_s, u"created_date"_s, u"last_updated"_s});
        table.append_row({Cell(std::int64_t(1798407020595040)), Cell(units), Cell(u"2026-12-27T21:30:20.595040"_s),
                          Cell(last_updated)});
        return table;
    };
    const Table base = holding(u"150.0"_s, u"2026-12-27T21:30:20"_s);
    const std::optional<SyncBase> known = kestrova::base_of(digest_rows(base, false));
    const Table earlier = holding(u"200.0"_s, u"2026-12-27T22:00:00"_s);
    // Half a second later than the other edit, and with the smaller number of units, so 175.0 can
    // win only by its time.
    const Table later = holding(u"175.0"_s, u"2026-12-27T22:00:00.5"_s);
    // Both orders are needed. If the fraction were ignored the stamps would tie and the remote
    // would win, which goes unnoticed when the later edit is remote but gives 200.0 when it is
    // local.
    for (const auto& [local, remote] : {std::pair{&earlier, &later}, std::pair{&later, &earlier}}) {
        const SyncMergeResult result = merge_for_sync({*local, *remote, known});
        ASSERT_EQ(result.merged.row_count(), 1);
        EXPECT_EQ(result.merged.cell(0, u"units"_s).to_display_text(), u"175.0"_s);
        EXPECT_EQ(result.conflicts.size(), 1);
    }
}
