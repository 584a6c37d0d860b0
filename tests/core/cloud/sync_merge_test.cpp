#include "core/cloud/sync_merge.h"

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

std::optional<QSet<QString>> base_of(const QList<Row>& rows, bool with_created_at = true)
{
    const std::optional<QStringList> keys = table_row_keys(table_of(rows, with_created_at));
    return QSet<QString>(keys->begin(), keys->end());
}

} // namespace

TEST(SyncMerge, RowsAreMatchedByIdAndCreationStampAndDeletionsStayDeleted)
{
    const Row one{1, 1, 9, u"one"_s};
    const Row two{2, 2, 9, u"two"_s};
    struct Case {
        const char* name;
        QList<Row> local, remote;
        std::optional<QList<Row>> base; // the rows both held at the last sync
        bool local_unchanged;
        QStringList merged;
    };
    const Case cases[] = {
        {"one row edited on both sides: the later edit wins, wherever it is",
         {{1, 1, 15, u"local later"_s}}, {{1, 1, 11, u"remote earlier"_s}}, QList<Row>{one}, false,
         {u"1:local later"_s}},
        {"the remote edit is the later", {{1, 1, 10, u"local"_s}}, {{1, 1, 12, u"remote"_s}}, QList<Row>{one}, false,
         {u"1:remote"_s}},
        {"the same stamp keeps the remote version", {{1, 1, 10, u"local"_s}}, {{1, 1, 10, u"remote"_s}},
         QList<Row>{one}, false, {u"1:remote"_s}},
        {"local file unchanged since the last sync: the remote version", {{1, 1, 20, u"local"_s}},
         {{1, 1, 10, u"remote"_s}}, QList<Row>{one}, true, {u"1:remote"_s}},
        {"deleted here since the last sync", {one}, {one, two}, QList<Row>{one, two}, false, {u"1:one"_s}},
        {"deleted elsewhere since the last sync", {one, two}, {one}, QList<Row>{one, two}, true, {u"1:one"_s}},
        {"everything deleted elsewhere", {one, two}, {}, QList<Row>{one, two}, true, {}},
        {"without a record nothing counts as deleted", {one, two}, {one}, std::nullopt, false,
         {u"1:one"_s, u"2:two"_s}},
        {"two new rows with one id: the incoming one takes the next free id", {one, {2, 5, 9, u"laptop"_s}},
         {one, {2, 6, 9, u"desktop"_s}}, QList<Row>{one}, false, {u"1:one"_s, u"3:desktop"_s, u"2:laptop"_s}},
        {"two new rows with one id and one stamp are still two rows", {one, {2, 5, 9, u"laptop"_s}},
         {one, {2, 5, 9, u"desktop"_s}}, QList<Row>{one}, false, {u"1:one"_s, u"3:desktop"_s, u"2:laptop"_s}},
        {"a row the other side gave a new id is one row", {one, {2, 5, 9, u"mine"_s}},
         {one, {2, 6, 9, u"theirs"_s}, {3, 5, 9, u"mine"_s}}, QList<Row>{one, {2, 5, 9, u"mine"_s}}, false,
         {u"1:one"_s, u"2:theirs"_s, u"3:mine"_s}},
        {"the remote order first, then the rows only here", {{5, 5, 9, u"five"_s}, one},
         {one, {4, 4, 9, u"four"_s}}, QList<Row>{one}, false, {u"1:one"_s, u"4:four"_s, u"5:five"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Table local = table_of(c.local);
        const Table remote = table_of(c.remote);
        const std::optional<QSet<QString>> base = c.base ? base_of(*c.base) : std::nullopt;
        EXPECT_EQ(rows_of(merge_for_sync({local, remote, base, c.local_unchanged})), c.merged);
    }
}

TEST(SyncMerge, WithoutCreationStampsTheIdAloneNamesTheRow)
{
    const Table local = table_of({{1, 1, 9, u"old"_s}, {2, 2, 9, u"local two"_s}}, false);
    const Table remote = table_of({{1, 1, 14, u"edited"_s}, {2, 3, 9, u"remote two"_s}}, false);
    const std::optional<QSet<QString>> base = base_of({{1, 1, 9, u"old"_s}}, false);

    // Same id, one row: no new ids; the later updated_at wins each.
    EXPECT_EQ(rows_of(merge_for_sync({local, remote, base, false})), (QStringList{u"1:edited"_s, u"2:remote two"_s}));
}

TEST(SyncMerge, ColumnsOfBothSidesAreKeptAndRowKeysNeedAnId)
{
    Table local = table_of({{1, 1, 9, u"one"_s}});
    Table remote = table_of({{2, 2, 9, u"two"_s}});
    remote.add_column(u"note"_s);
    remote.set_cell(0, remote.column_index(u"note"_s), Cell(u"from elsewhere"_s));

    const Table merged = merge_for_sync({local, remote, std::nullopt, false});
    EXPECT_EQ(merged.columns(), (QStringList{u"id"_s, u"created_at"_s, u"updated_at"_s, u"what"_s, u"note"_s}));
    EXPECT_EQ(merged.cell(0, u"note"_s).to_display_text(), u"from elsewhere"_s);
    EXPECT_TRUE(merged.cell(1, u"note"_s).is_missing());

    Table no_id;
    no_id.add_column(u"category"_s);
    EXPECT_FALSE(table_row_keys(no_id).has_value());
    // 2, 2.0 and "2" are one id.
    Table texts;
    texts.add_column(u"id"_s);
    texts.append_row({Cell(u"2"_s)});
    Table floats;
    floats.add_column(u"id"_s, ColumnKind::Float);
    floats.append_row({Cell(2.0)});
    EXPECT_EQ(table_row_keys(texts), table_row_keys(floats));
}
