/*
 * Exercises Table and Cell directly: how a column's kind is chosen and widened, how rows are
 * filtered, sorted and grouped, and how copies and views relate to the stored bytes. Many tests
 * start from the small expenses() table, change it or a copy, and compare a whole column at once
 * through column_text. Kinds are compared by name through kind_name so that a failure is readable.
 * Each call to expenses() builds a new table, so a change in one test cannot reach another.
 */
#include "core/table/table.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// The kind's number is the index into the list, so the names must stand in the order in which
// ColumnKind declares them, and a new kind needs its name here too.
std::string kind_name(ColumnKind kind)
{
    const char* names[] = {"Int", "Float", "Bool", "Text", "DateTime", "Mixed"};
    return names[int(kind)];
}

// Cells are joined with "|" and a missing one adds nothing, so 7.0 followed by a gap reads "7.0|".
// An empty text looks the same; use is_missing() or == where the difference matters.
std::string column_text(const Table& table, int column)
{
    std::string out;
    for (qsizetype row = 0; row < table.row_count(); ++row)
        out += (row ? "|" : "") + table.cell(row, column).to_display_text().toStdString();
    return out;
}

// id, category, amount: a small expense table.
Table expenses()
{
    // No kinds are given, so the first row decides them.
    Table table({q("id"), q("category"), q("amount")});
    table.append_row({Cell(1), Cell(q("Food")), Cell(120.5)});
    table.append_row({Cell(2), Cell(q("Travel")), Cell(40.0)});
    table.append_row({Cell(3), Cell(q("Food")), Cell(9.5)});
    // The missing category is there on purpose: sorting must put this row last and grouping must
    // leave it out.
    table.append_row({Cell(4), Cell(), Cell(30.0)});
    return table;
}

} // namespace

TEST(TableTest, FreshColumnsTakeTheFirstValuesKind)
{
    const Table table = expenses();
    EXPECT_EQ(kind_name(table.column_kind(0)), "Int");
    EXPECT_EQ(kind_name(table.column_kind(1)), "Text");
    EXPECT_EQ(kind_name(table.column_kind(2)), "Float");
    EXPECT_EQ(table.cell(0, q("amount")), Cell(120.5));
    EXPECT_TRUE(table.cell(3, 1).is_missing());
    // A row past the end and an unknown column name both read as missing instead of failing.
    EXPECT_TRUE(table.cell(9, 0).is_missing());
    EXPECT_TRUE(table.cell(0, q("nope")).is_missing());
}

// Storing a value of another kind widens the column.
struct WidenCase {
    const char* name;
    // The first value sets the column's kind; the second only fills row 1, which the stored value
    // then replaces.
    std::vector<Cell> start;
    Cell stored;
    ColumnKind kind;
    const char* written; // the column as the writer shows it afterwards
};

// An Int column has no way to hold a gap, so a missing value or NaN turns it into Float, and a
// Bool column turns Mixed for the same reason. Text, DateTime and Float keep their kind with a gap
// in them.
TEST(TableTest, SetCellWidensTheColumnType)
{
    const QDateTime noon(QDate(2025, 1, 2), QTime(12, 0));
    const WidenCase cases[] = {
        {"decimal into Int", {Cell(7), Cell(8)}, Cell(0.5), ColumnKind::Float, "7.0|0.5"},
        {"missing into Int", {Cell(7), Cell(8)}, Cell(), ColumnKind::Float, "7.0|"},
        {"NaN into Int", {Cell(7), Cell(8)}, Cell(std::nan("")), ColumnKind::Float, "7.0|"},
        {"text into Int", {Cell(7), Cell(8)}, Cell(q("x")), ColumnKind::Mixed, "7|x"},
        {"bool into Int", {Cell(7), Cell(8)}, Cell(true), ColumnKind::Mixed, "7|True"},
        {"whole into Float", {Cell(1.5), Cell(2.5)}, Cell(3), ColumnKind::Float, "1.5|3.0"},
        {"missing into Bool", {Cell(true), Cell(false)}, Cell(), ColumnKind::Mixed, "True|"},
        {"bool into Bool", {Cell(true), Cell(false)}, Cell(true), ColumnKind::Bool, "True|True"},
        {"text into DateTime", {Cell(noon), Cell(noon)}, Cell(q("soon")), ColumnKind::Mixed,
         "2025-01-02 12:00:00|soon"},
        {"missing into DateTime", {Cell(noon), Cell(noon)}, Cell(), ColumnKind::DateTime, "2025-01-02 12:00:00|"},
        {"number into Text", {Cell(q("a")), Cell(q("b"))}, Cell(5), ColumnKind::Mixed, "a|5"},
        {"missing into Text", {Cell(q("a")), Cell(q("b"))}, Cell(), ColumnKind::Text, "a|"},
    };
    for (const WidenCase& c : cases) {
        Table table({q("v")});
        for (const Cell& value : c.start)
            table.append_row({value});
        // Row 0 is left alone to show what widening does to a value already there: 7 reads "7.0"
        // once the column is Float, but stays "7" in a Mixed one.
        table.set_cell(1, 0, c.stored);
        EXPECT_EQ(kind_name(table.column_kind(0)), kind_name(c.kind)) << c.name;
        EXPECT_EQ(column_text(table, 0), c.written) << c.name;
    }
}

TEST(TableTest, TextCellsSurviveOverwrites)
{
    Table table({q("notes")});
    table.append_row({Cell(q("first"))});
    table.append_row({Cell(q("second ₹"))});
    // The new text is longer than the one it replaces, so it does not fit in the old place, and
    // the neighbour with its multi-byte sign must come through unchanged.
    table.set_cell(0, 0, Cell(q("replaced, longer text")));
    EXPECT_EQ(table.cell(0, 0), Cell(q("replaced, longer text")));
    EXPECT_EQ(table.cell(1, 0), Cell(q("second ₹")));
}

TEST(TableTest, FilterTakeAndRemoveRows)
{
    const Table table = expenses();
    const Table food = table.filter([](const Table& t, qsizetype row) { return t.cell(row, 1) == Cell(q("Food")); });
    EXPECT_EQ(column_text(food, 0), "1|3");
    EXPECT_EQ(kind_name(food.column_kind(2)), "Float");
    // Rows come back in the order asked for, repeats included, and a row number past the end is
    // skipped: 3, 0, 0, 42 gives ids 4, 1, 1.
    EXPECT_EQ(column_text(table.take_rows({3, 0, 0, 42}), 0), "4|1|1");

    Table trimmed = table;
    // The test reads from the untouched table, so the row numbers passed in must be those from
    // before the removal. Amounts 9.5 and 30.0 fall below 35, which leaves ids 1 and 2.
    trimmed.remove_rows([&](qsizetype row) { return table.cell(row, 2).float_value() < 35.0; });
    EXPECT_EQ(column_text(trimmed, 0), "1|2");
    EXPECT_EQ(column_text(trimmed, 1), "Food|Travel");
    EXPECT_EQ(table.row_count(), 4);
}

TEST(TableTest, SortIsStableWithMissingLast)
{
    Table table = expenses();
    table.sort_by(1);
    EXPECT_EQ(column_text(table, 0), "1|3|2|4");
    // Descending is not the ascending order reversed: the two Food rows keep their order 1, 3 and
    // the missing category stays last.
    table.sort_by(1, false);
    EXPECT_EQ(column_text(table, 0), "2|1|3|4");
    table.sort_by(2, false);
    EXPECT_EQ(column_text(table, 2), "120.5|40.0|30.0|9.5");

    // In a column of several kinds numbers come before texts, and 1.5 and 2 are ordered by value
    // although one is a decimal and the other whole.
    Table mixed({q("v")});
    for (const Cell& value : {Cell(q("b")), Cell(), Cell(2), Cell(q("a")), Cell(1.5)})
        mixed.append_row({value});
    mixed.sort_by(0);
    EXPECT_EQ(column_text(mixed, 0), "1.5|2|a|b|");
}

// Food adds up to 120.5 + 9.5 = 130.0 and Travel to 40.0. The 30.0 without a category belongs to
// no group. These sums are exact in binary, so a plain comparison works.
TEST(TableTest, GroupSumKeepsFirstSeenOrderAndSkipsMissingKeys)
{
    const auto sums = expenses().group_sum(1, 2);
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_EQ(sums[0].first, Cell(q("Food")));
    EXPECT_EQ(sums[0].second, 130.0);
    EXPECT_EQ(sums[1].first, Cell(q("Travel")));
    EXPECT_EQ(sums[1].second, 40.0);
}

TEST(TableTest, EqualityComparesNamesKindsAndCells)
{
    const Table a = expenses();
    Table b = expenses();
    EXPECT_TRUE(a == b);
    // Writing back the same value in the column's own kind changes nothing that equality looks at.
    b.set_cell(0, 2, Cell(120.5));
    EXPECT_TRUE(a == b);
    b.set_cell(0, 0, Cell(1.0)); // Int column becomes Float: same numbers, other kind
    EXPECT_FALSE(a == b);
    Table c = expenses();
    c.set_cell(3, 1, Cell(q("")));
    EXPECT_FALSE(a == c); // an empty text is not missing
    Table d = expenses();
    d.add_column(q("extra"));
    EXPECT_FALSE(a == d);
}

TEST(TableTest, ConvertColumnCoercesOrDropsCells)
{
    Table table({q("date"), q("n")});
    table.append_row({Cell(q("2025-03-14 09:15:02")), Cell(q("12"))});
    // Month 13 and "x" cannot be converted. The date column answers by keeping the text, the
    // number column by dropping it.
    table.append_row({Cell(q("2025-13-45")), Cell(q("x"))});
    table.convert_column(0, ColumnKind::DateTime);
    // A text that is not a date keeps its text beside the date-times.
    EXPECT_EQ(kind_name(table.column_kind(0)), "Mixed");
    EXPECT_EQ(table.cell(0, 0), Cell(QDateTime(QDate(2025, 3, 14), QTime(9, 15, 2), Qt::UTC)));
    EXPECT_EQ(table.cell(1, 0), Cell(q("2025-13-45")));
    table.convert_column(1, ColumnKind::Int); // a dropped cell leaves a gap: decimals
    EXPECT_EQ(kind_name(table.column_kind(1)), "Float");
    EXPECT_EQ(column_text(table, 1), "12.0|");
    // The text is made from the Float the column had become, so the original "12" comes back as
    // "12.0".
    table.convert_column(1, ColumnKind::Text);
    EXPECT_EQ(table.cell(0, 1), Cell(q("12.0")));
}

TEST(TableTest, InferredKindFollowsTheReader)
{
    Table table({q("a"), q("b"), q("c")});
    table.append_row({Cell(q("5")), Cell(q("True")), Cell(q("x"))});
    // The leading space and the lower-case "false" must not stop the column from being read as Int
    // or Bool, while a single "x" keeps the third column Text although "1" is a number.
    table.append_row({Cell(q(" 7")), Cell(q("false")), Cell(q("1"))});
    for (int c = 0; c < 3; ++c)
        table.set_column_kind_inferred(c);
    EXPECT_EQ(kind_name(table.column_kind(0)), "Int");
    EXPECT_EQ(column_text(table, 0), "5|7");
    EXPECT_EQ(kind_name(table.column_kind(1)), "Bool");
    EXPECT_EQ(kind_name(table.column_kind(2)), "Text");

    Table typed({q("v")});
    typed.append_row({Cell(q("a"))});
    typed.append_row({Cell(3)});
    // Replacing the only text leaves two whole numbers, yet the column stays Mixed: storing a
    // value does not narrow a kind, and only the new inference brings it to Int.
    typed.set_cell(0, 0, Cell(2));
    EXPECT_EQ(kind_name(typed.column_kind(0)), "Mixed");
    typed.set_column_kind_inferred(0);
    EXPECT_EQ(kind_name(typed.column_kind(0)), "Int");
}

TEST(TableTest, CellConversions)
{
    // Comparing the optional with a plain value also fails when it is empty, so no separate check
    // is needed.
    EXPECT_EQ(Cell(q(" 12.5 ")).to_double(), 12.5);
    EXPECT_EQ(Cell(q("-7.9")).to_int(), -7);
    EXPECT_EQ(Cell(true).to_int(), 1);
    EXPECT_FALSE(Cell(q("abc")).to_double().has_value());
    // The value is far beyond the 64-bit range, so the result is empty rather than a wrapped
    // number.
    EXPECT_FALSE(Cell(1e30).to_int().has_value());
    EXPECT_FALSE(Cell().to_double().has_value());
    EXPECT_EQ(Cell(150.0).to_display_text().toStdString(), "150.0");
    EXPECT_EQ(Cell(QDateTime(QDate(2025, 3, 14), QTime(0, 0))).to_display_text().toStdString(), "2025-03-14 00:00:00");
    EXPECT_FALSE(Cell(1) == Cell(1.0));
    EXPECT_TRUE(Cell() == Cell());
}

TEST(TableTest, MemoryIsCountedAndCompact)
{
    Table table({q("id"), q("notes")});
    // Reserving first keeps spare room from repeated growth out of the measurement.
    table.reserve_rows(10000);
    for (int i = 0; i < 10000; ++i)
        table.append_row({Cell(i), Cell(QStringLiteral("note number %1").arg(i))});
    const std::size_t bytes = table.memory_bytes();
    // 8 bytes per id, 8 per text slot plus about 16 bytes of UTF-8 text.
    EXPECT_GT(bytes, 10000u * 28);
    // A row comes to about 8 + 8 + 16 = 32 bytes. Without the text it would be 16, below the lower
    // bound; the upper bound leaves some 16 bytes for overhead.
    EXPECT_LT(bytes, 10000u * 48);
}

// A copy reads the same bytes as its original (one copy of the rows in
// memory) until either changes; a change shows only in the table changed.
TEST(TableTest, CopiesShareTheirRowsUntilOneChanges)
{
    using Change = void (*)(Table&);
    const std::vector<std::pair<const char*, Change>> changes{
        {"set_cell", [](Table& t) { t.set_cell(0, 1, Cell(q("Rent"))); }},
        {"append_row", [](Table& t) { t.append_row({Cell(5), Cell(q("Rent")), Cell(1.0)}); }},
        {"add_column", [](Table& t) { t.add_column(q("notes")); }},
        {"convert_column", [](Table& t) { t.convert_column(1, ColumnKind::Mixed); }},
        {"sort_by", [](Table& t) { t.sort_by(2); }},
        {"remove_rows", [](Table& t) { t.remove_rows([](qsizetype row) { return row == 0; }); }},
    };
    // Each change must leave the copy unequal to the original, even if only a kind or the row
    // order differs.
    for (const auto& [name, change] : changes) {
        const Table original = expenses();
        Table copy = original;
        EXPECT_EQ(copy.view(0, 1).utf8().data(), original.view(0, 1).utf8().data()) << name;
        change(copy);
        EXPECT_EQ(original, expenses()) << name;
        EXPECT_FALSE(copy == original) << name;
        // The address is taken in column 1 even for changes that touch another column, such as
        // add_column, so a change ends the sharing for that column too.
        EXPECT_NE(copy.view(0, 1).utf8().data(), original.view(0, 1).utf8().data()) << name;
    }
}

namespace {

// A view gives what cell() gives, for every kind of storage.
TEST(TableViewTest, ViewMatchesCellForEveryKind)
{
    Table table({q("id"), q("amount"), q("flag"), q("note"), q("when"), q("mixed")});
    const QDateTime when(QDate(2025, 3, 14), QTime(9, 15, 2, 250), Qt::UTC);
    table.append_row({Cell(1), Cell(2.5), Cell(true), Cell(q("Café")), Cell(when), Cell(q("text"))});
    table.append_row({Cell(2), Cell(), Cell(false), Cell(), Cell(), Cell(7)});
    // The stamp lies 800000 days back, long before 1970, so its count of milliseconds is negative.
    // A division rounding toward zero would give the day after the right one.
    table.append_row({Cell(3), Cell(1.0), Cell(true), Cell(q("")), Cell(when.addDays(-800000)), Cell(when)});
    // The loop goes one row past the end, where view() and cell() must agree as well.
    for (int c = 0; c < table.column_count(); ++c)
        for (qsizetype row = 0; row < table.row_count() + 1; ++row)
            EXPECT_EQ(table.view(row, c).to_cell(), table.cell(row, c)) << c << ":" << row;

    EXPECT_EQ(table.view(0, 3).utf8(), QUtf8StringView("Caf\xC3\xA9"));
    EXPECT_TRUE(table.view(0, 3).text() == QAnyStringView(u"Café"));
    EXPECT_FALSE(table.view(0, 5).is_utf8()); // a text among numbers is held as UTF-16
    EXPECT_TRUE(table.view(0, 5).text() == QAnyStringView(u"text"));
    EXPECT_EQ(table.view(0, 4).date(), QDate(2025, 3, 14));
    // 09:15:02 is 33302 seconds, so the expected value is 33302250 milliseconds.
    EXPECT_EQ(table.view(0, 4).msecs_of_day(), (9 * 3600 + 15 * 60 + 2) * 1000 + 250);
    EXPECT_EQ(table.view(2, 4).date(), QDate(2025, 3, 14).addDays(-800000));
    EXPECT_TRUE(table.view(1, 1).is_missing());
    EXPECT_EQ(table.view(2, 5).date(), QDate(2025, 3, 14));
    EXPECT_TRUE(table.view(-1, 0).is_missing());
    EXPECT_TRUE(table.view(0, 9).is_missing());
}

TEST(TableViewTest, SortRowsByPutsMissingAndOptionallyEmptyTextsLast)
{
    Table table({q("k")});
    for (const char* text : {"b", "", "a", "c"})
        table.append_row({*text ? Cell(q(text)) : Cell(q(""))});
    table.append_row({Cell()});
    std::vector<qsizetype> rows = {0, 1, 2, 3, 4};
    // Only the list of row numbers is reordered; the table stays as it is. By default an empty
    // text sorts as the smallest text, so row 1 leads.
    table.sort_rows_by(rows, 0);
    EXPECT_EQ(rows, (std::vector<qsizetype>{1, 2, 0, 3, 4}));
    rows = {0, 1, 2, 3, 4};
    table.sort_rows_by(rows, 0, true);
    // With the flag set, the empty text moves behind "c" but still comes before the missing cell.
    EXPECT_EQ(rows, (std::vector<qsizetype>{2, 0, 3, 1, 4}));
}

} // namespace
