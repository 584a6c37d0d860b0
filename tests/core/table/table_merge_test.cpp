/*
 * Builds small local and remote tables, puts them together and checks which version of a row
 * survives and where it lands. Most tests make both sides with make_table, call merge_by_timestamp
 * once and turn the result into id and text pairs with ids_and, so one comparison covers row order
 * and kept values together. Others read single cells, where a missing value or an exact kind
 * matters. The tests for tables_equal and combine_tables work on literal tables in the same way,
 * and no state is shared between tests.
 */
#include "core/table/table_merge.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

// A larger d is a later stamp, which lets the tests below speak of day 2 or day 6. It must stay
// within 1 to 31, since the month is fixed and QDate is invalid beyond that.
QDateTime day(int d, int hh = 0)
{
    return QDateTime(QDate(2025, 1, d), QTime(hh, 0));
}

struct Column {
    QString name;
    ColumnKind kind;
};

// Columns go in before rows and with a stated kind, so a kind does not hang on the first value
// stored. The cells of a row are matched to the columns by position.
Table make_table(const std::vector<Column>& columns, const std::vector<std::vector<Cell>>& rows)
{
    Table table;
    for (const Column& column : columns)
        table.add_column(column.name, column.kind);
    for (const auto& row : rows)
        table.append_row(row);
    return table;
}

// The ids of the table in row order, with the text of one other column.
std::vector<std::pair<qint64, QString>> ids_and(const Table& table, const QString& column)
{
    // An id that does not read as a whole number shows as -1, which no expected list holds, so it
    // fails the comparison. The other column is compared as display text, which hides its kind.
    std::vector<std::pair<qint64, QString>> out;
    for (qsizetype row = 0; row < table.row_count(); ++row)
        out.emplace_back(table.cell(row, u"id"_s).to_int().value_or(-1),
                         table.cell(row, column).to_display_text());
    return out;
}

using Rows = std::vector<std::pair<qint64, QString>>;

} // namespace

// Id 1 is newer locally (day 5 against 2) and id 2 is newer remotely (day 6 against 1), so neither
// side can win as a whole. Ids 3 and 4 exist on one side only and must both survive.
TEST(MergeByTimestamp, UpdatedAtKeepsTheLatestVersionOfEachId)
{
    const std::vector<Column> columns{{u"id"_s, ColumnKind::Int}, {u"note"_s, ColumnKind::Text},
                                      {u"updated_at"_s, ColumnKind::DateTime}};
    const Table local = make_table(columns, {{Cell(1), Cell(u"local one"_s), Cell(day(5))},
                                             {Cell(2), Cell(u"local two"_s), Cell(day(1))},
                                             {Cell(4), Cell(u"local only"_s), Cell(day(3))}});
    const Table remote = make_table(columns, {{Cell(1), Cell(u"remote one"_s), Cell(day(2))},
                                              {Cell(2), Cell(u"remote two"_s), Cell(day(6))},
                                              {Cell(3), Cell(u"remote only"_s), Cell(day(4))}});

    const Table merged = merge_by_timestamp(local, remote);

    // Ascending updated_at of the survivors: 4 on day 3, 3 on day 4, 1 on day 5, 2 on day 6.
    EXPECT_EQ(ids_and(merged, u"note"_s),
              (Rows{{4, u"local only"_s}, {3, u"remote only"_s}, {1, u"local one"_s}, {2, u"remote two"_s}}));
    EXPECT_EQ(merged.columns(), local.columns());
}

TEST(MergeByTimestamp, CreatedAtOrdersBeforeUpdatedAtWhichBreaksTies)
{
    const std::vector<Column> columns{{u"id"_s, ColumnKind::Int},
                                      {u"created_at"_s, ColumnKind::DateTime},
                                      {u"updated_at"_s, ColumnKind::DateTime},
                                      {u"note"_s, ColumnKind::Text}};
    // Row 2 has day 3 in both stamps, while remote row 3 was created on day 2 and updated on day
    // 8. Sorting by created_at therefore puts 3 before 2, and sorting by updated_at would do the
    // reverse.
    const Table local = make_table(columns, {{Cell(1), Cell(day(1)), Cell(day(9)), Cell(u"local edit"_s)},
                                             {Cell(2), Cell(day(3)), Cell(day(3)), Cell(u"two"_s)},
                                             {Cell(4), Cell(day(4)), Cell(day(4)), Cell(u"local four"_s)}});
    // Row 4 carries the same stamps as its local twin, so only the note tells which side was kept.
    const Table remote = make_table(columns, {{Cell(1), Cell(day(1)), Cell(day(1)), Cell(u"remote old"_s)},
                                              {Cell(3), Cell(day(2)), Cell(day(8)), Cell(u"three"_s)},
                                              {Cell(4), Cell(day(4)), Cell(day(4)), Cell(u"remote four"_s)}});

    const Table merged = merge_by_timestamp(local, remote);

    // Ordered by created_at although updated_at would put 3 last; the edit of
    // row 1 (later updated_at) survives its tie; a full tie goes to the remote row.
    EXPECT_EQ(ids_and(merged, u"note"_s),
              (Rows{{1, u"local edit"_s}, {3, u"three"_s}, {2, u"two"_s}, {4, u"remote four"_s}}));
}

// Neither column is a stamp, so nothing can be compared by time. Local rows followed by remote
// rows give 1a, 2b, 2B, 5e; dropping the local version of id 2 leaves 1a, 2B, 5e.
TEST(MergeByTimestamp, WithoutOrderingColumnTheRemoteRowWinsInCombinedOrder)
{
    const std::vector<Column> columns{{u"id"_s, ColumnKind::Int}, {u"name"_s, ColumnKind::Text}};
    const Table local = make_table(columns, {{Cell(1), Cell(u"a"_s)}, {Cell(2), Cell(u"b"_s)}});
    const Table remote = make_table(columns, {{Cell(2), Cell(u"B"_s)}, {Cell(5), Cell(u"e"_s)}});

    EXPECT_EQ(ids_and(merge_by_timestamp(local, remote), u"name"_s),
              (Rows{{1, u"a"_s}, {2, u"B"_s}, {5, u"e"_s}}));
}

// The merge sees only the rows that are present, so a row deleted on one side looks the same as
// one that side never had. Deletions therefore do not travel through a merge.
TEST(MergeByTimestamp, ARowDeletedLocallyComesBackFromRemote)
{
    const std::vector<Column> columns{{u"id"_s, ColumnKind::Int}, {u"date"_s, ColumnKind::DateTime}};
    const Table local = make_table(columns, {{Cell(1), Cell(day(1))}});
    const Table remote = make_table(columns, {{Cell(1), Cell(day(1))}, {Cell(2), Cell(day(2))}});

    EXPECT_EQ(ids_and(merge_by_timestamp(local, remote), u"date"_s),
              (Rows{{1, u"2025-01-01 00:00:00"_s}, {2, u"2025-01-02 00:00:00"_s}}));
}

TEST(MergeByTimestamp, ColumnsAreUnitedAndCellsARowLacksStayEmpty)
{
    const Table local = make_table({{u"id"_s, ColumnKind::Int}, {u"local_only"_s, ColumnKind::Text}},
                                   {{Cell(1), Cell(u"x"_s)}});
    // The id column stands second here and first in the local table, so cells have to be matched
    // by column name, not by position.
    const Table remote = make_table({{u"remote_only"_s, ColumnKind::Float}, {u"id"_s, ColumnKind::Int}},
                                    {{Cell(2.5), Cell(2)}});

    const Table merged = merge_by_timestamp(local, remote);

    // Local columns keep their order and the remote ones not yet present follow: id, local_only,
    // then remote_only.
    EXPECT_EQ(merged.columns(), (QStringList{u"id"_s, u"local_only"_s, u"remote_only"_s}));
    ASSERT_EQ(merged.row_count(), 2);
    EXPECT_TRUE(merged.cell(0, u"remote_only"_s).is_missing());
    EXPECT_TRUE(merged.cell(1, u"local_only"_s).is_missing());
    EXPECT_EQ(merged.cell(1, u"remote_only"_s), Cell(2.5));
}

// The stamps are texts here. Compared as plain text, an empty stamp would come first, so putting
// it last needs a rule of its own.
TEST(MergeByTimestamp, EmptyStampsSortLastAndEmptyIdsCountAsOne)
{
    const std::vector<Column> columns{{u"id"_s, ColumnKind::Text}, {u"timestamp"_s, ColumnKind::Text},
                                      {u"note"_s, ColumnKind::Text}};
    // The second row has a missing id and its remote counterpart an empty text. Both count as the
    // same blank id, so they compete like versions of one row and the later stamp, 2025-01-03,
    // wins.
    const Table local = make_table(columns, {{Cell(u"7"_s), Cell(u""_s), Cell(u"no stamp"_s)},
                                             {Cell(), Cell(u"2025-01-02"_s), Cell(u"blank id one"_s)}});
    const Table remote = make_table(columns, {{Cell(u"8"_s), Cell(u"2025-01-05"_s), Cell(u"eight"_s)},
                                              {Cell(u""_s), Cell(u"2025-01-03"_s), Cell(u"blank id two"_s)}});

    const Table merged = merge_by_timestamp(local, remote);

    // Four rows go in and the two blank ids fall together, which leaves three, ordered by stamp
    // with the unstamped id 7 at the end.
    ASSERT_EQ(merged.row_count(), 3);
    EXPECT_EQ(merged.cell(0, u"note"_s), Cell(u"blank id two"_s));
    EXPECT_EQ(merged.cell(1, u"note"_s), Cell(u"eight"_s));
    EXPECT_EQ(merged.cell(2, u"note"_s), Cell(u"no stamp"_s));
}

// The cells 3 and 3.0 differ under ==, so ids have to be matched by numeric value. With no stamp
// column the remote row is kept.
TEST(MergeByTimestamp, WholeAndDecimalIdsOfOneValueAreOneId)
{
    const Table local = make_table({{u"id"_s, ColumnKind::Int}, {u"v"_s, ColumnKind::Text}},
                                   {{Cell(3), Cell(u"local"_s)}});
    const Table remote = make_table({{u"id"_s, ColumnKind::Float}, {u"v"_s, ColumnKind::Text}},
                                    {{Cell(3.0), Cell(u"remote"_s)}});

    const Table merged = merge_by_timestamp(local, remote);

    ASSERT_EQ(merged.row_count(), 1);
    EXPECT_EQ(merged.cell(0, u"v"_s), Cell(u"remote"_s));
}

// This comparison is looser than == on tables: number kinds may differ when the values agree, and
// an empty text equals a missing cell. Column order, row count and text against number still
// count.
TEST(TablesEqual, ComparesShapeKindsAndCells)
{
    // The missing name in the second row is what the case with an empty text is held against.
    const Table base = make_table({{u"id"_s, ColumnKind::Int}, {u"name"_s, ColumnKind::Text}},
                                  {{Cell(1), Cell(u"a"_s)}, {Cell(2), Cell()}});
    struct Case {
        const char* name;
        Table other;
        bool equal;
    };
    const Case cases[] = {
        {"same", base, true},
        {"decimal ids of the same value",
         make_table({{u"id"_s, ColumnKind::Float}, {u"name"_s, ColumnKind::Text}},
                    {{Cell(1.0), Cell(u"a"_s)}, {Cell(2.0), Cell()}}),
         true},
        {"empty text equals missing",
         make_table({{u"id"_s, ColumnKind::Int}, {u"name"_s, ColumnKind::Text}},
                    {{Cell(1), Cell(u"a"_s)}, {Cell(2), Cell(u""_s)}}),
         true},
        {"ids as texts",
         make_table({{u"id"_s, ColumnKind::Text}, {u"name"_s, ColumnKind::Text}},
                    {{Cell(u"1"_s), Cell(u"a"_s)}, {Cell(u"2"_s), Cell()}}),
         false},
        {"columns swapped",
         make_table({{u"name"_s, ColumnKind::Text}, {u"id"_s, ColumnKind::Int}},
                    {{Cell(u"a"_s), Cell(1)}, {Cell(), Cell(2)}}),
         false},
        {"one row less",
         make_table({{u"id"_s, ColumnKind::Int}, {u"name"_s, ColumnKind::Text}}, {{Cell(1), Cell(u"a"_s)}}),
         false},
        {"one cell differs",
         make_table({{u"id"_s, ColumnKind::Int}, {u"name"_s, ColumnKind::Text}},
                    {{Cell(1), Cell(u"A"_s)}, {Cell(2), Cell()}}),
         false},
    };
    // Both directions are tried, as the answer must not depend on which table comes first.
    for (const Case& c : cases) {
        EXPECT_EQ(tables_equal(base, c.other), c.equal) << c.name;
        EXPECT_EQ(tables_equal(c.other, base), c.equal) << c.name;
    }
}

namespace {

// Kinds that do not simply join (a text id beside whole numbers, texts beside
// date-times) take the row-by-row path and give the same rules.
TEST(MergeByTimestamp, ColumnsOfDifferentKindsMergeRowByRow)
{
    const Table local = make_table({{u"id"_s, ColumnKind::Int}, {u"created_at"_s, ColumnKind::DateTime}},
                                   {{Cell(1), Cell(day(3))}, {Cell(2), Cell(day(1))}});
    const Table remote = make_table({{u"id"_s, ColumnKind::Text}, {u"created_at"_s, ColumnKind::Text}},
                                    {{Cell(u"1"_s), Cell(u"later"_s)}, {Cell(u"x"_s), Cell(u"2025"_s)}});

    const Table merged = merge_by_timestamp(local, remote);

    // Whole numbers beside texts have no common kind but Mixed, which keeps each id as it was.
    EXPECT_EQ(merged.column_kind(0), ColumnKind::Mixed);
    ASSERT_EQ(merged.row_count(), 4); // the text "1" is not the number 1
    // Date-times come first in time order, day 1 (id 2) before day 3 (id 1). The texts follow in
    // text order, "2025" before "later".
    EXPECT_EQ(merged.cell(0, 0), Cell(2));
    EXPECT_EQ(merged.cell(1, 0), Cell(1));
    EXPECT_EQ(merged.cell(2, 1), Cell(u"2025"_s));
    EXPECT_EQ(merged.cell(3, 1), Cell(u"later"_s));
}

} // namespace

TEST(CombineTables, ASideOfAHeaderAloneTakesTheOtherSidesRowsOfEveryKind)
{
    // A file of a header alone (as a module writes one at its first start)
    // joined with rows of whole numbers, booleans, decimals, texts and stamps.
    const QStringList columns{u"id"_s, u"is_holiday"_s, u"percentage"_s, u"notes"_s, u"created_at"_s};
    // Only names are given, so with no row stored there is no value to set a kind. Joining must
    // not let this side spoil the kinds or values of the other.
    Table header_only(columns);
    Table rows(columns);
    rows.append_row({Cell(std::int64_t(1)), Cell(true), Cell(75.0), Cell(u"Lab"_s),
                     Cell(QDateTime(QDate(2025, 7, 1), QTime(9, 0)))});
    rows.append_row({Cell(std::int64_t(2)), Cell(false), Cell(50.0), Cell(u"Viva"_s),
                     Cell(QDateTime(QDate(2025, 7, 2), QTime(9, 0)))});

    // Runs the join with the empty side first and then second, since either side may be the one
    // without rows. The pairs hold pointers, so the tables are not copied.
    for (const auto& [first, second] : {std::pair{&header_only, &rows}, std::pair{&rows, &header_only}}) {
        const Table joined = combine_tables(*first, *second);
        ASSERT_EQ(joined.row_count(), 2);
        EXPECT_EQ(joined.columns(), columns);
        EXPECT_EQ(joined.cell(1, u"id"_s).to_display_text(), u"2"_s);
        EXPECT_EQ(joined.cell(0, u"is_holiday"_s).to_display_text(), Cell(true).to_display_text());
        EXPECT_EQ(joined.cell(1, u"notes"_s).to_display_text(), u"Viva"_s);
    }
}
