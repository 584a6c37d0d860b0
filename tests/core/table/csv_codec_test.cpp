/*
 * Pins down how CSV bytes become a typed table and how a table becomes bytes again. Small inputs
 * fix the kind chosen for a column, the treatment of gaps, quotes, headers and damaged input, and
 * the exact text written. Round trips then check that a written table reads back equal. Large
 * generated inputs repeat these checks where the work is split into pieces, so that kinds, errors
 * and rows must come out as in a single pass.
 */
#include "core/table/csv_codec.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;

namespace {

// Uses EXPECT because ASSERT can't return from a function with a result; on a failed read the
// caller still gets the table, and the failure shows the reader's reason.
Table read_ok(QByteArrayView bytes)
{
    CsvReadResult result = read_csv_bytes(bytes);
    EXPECT_EQ(result.status, CsvStatus::Ok) << result.error.toStdString();
    return std::move(result.table);
}

// Indexes by the enumerator's value, so the names must stay in the order of ColumnKind and cover
// its values. Comparing names instead of enumerators makes a failure readable.
std::string kind_name(ColumnKind kind)
{
    const char* names[] = {"Int", "Float", "Bool", "Text", "DateTime", "Mixed"};
    return names[int(kind)];
}

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// One field under a header: the kind and value it reads as.
struct FieldCase {
    // Goes between quotes unescaped, so it must not contain a quote itself.
    const char* field;
    ColumnKind kind;
    Cell value;
};

TEST(CsvReadTest, OneFieldKinds)
{
    // Spaces around a number are ignored, but " True" stays text. The largest 64-bit integer,
    // 9223372036854775807, is still Int, while one more is kept as Text so that no digit is lost.
    // A float too small to represent becomes 0.0, whereas one too large, 1e400, stays Text.
    const FieldCase cases[] = {
        {"5", ColumnKind::Int, Cell(5)},
        {" 5", ColumnKind::Int, Cell(5)},
        {"5 ", ColumnKind::Int, Cell(5)},
        {"\t5", ColumnKind::Int, Cell(5)},
        // A plus sign is kept as written: a number would drop it ("+911234567890").
        {"+5", ColumnKind::Text, Cell(q("+5"))},
        {" +911234567890", ColumnKind::Text, Cell(q(" +911234567890"))},
        {"+1.5", ColumnKind::Text, Cell(q("+1.5"))},
        {"-5", ColumnKind::Int, Cell(-5)},
        {"00012", ColumnKind::Text, Cell(q("00012"))},
        {"08123", ColumnKind::Text, Cell(q("08123"))},
        {" -012", ColumnKind::Text, Cell(q(" -012"))},
        {"00.5", ColumnKind::Text, Cell(q("00.5"))},
        {"0", ColumnKind::Int, Cell(0)},
        {"0.5", ColumnKind::Float, Cell(0.5)},
        {"-0", ColumnKind::Int, Cell(0)},
        {"9223372036854775807", ColumnKind::Int, Cell(std::int64_t(9223372036854775807))},
        {"9223372036854775808", ColumnKind::Text, Cell(q("9223372036854775808"))},
        {"-9223372036854775809", ColumnKind::Text, Cell(q("-9223372036854775809"))},
        {"1e5", ColumnKind::Float, Cell(100000.0)},
        {"1E+05", ColumnKind::Float, Cell(100000.0)},
        {"1.5", ColumnKind::Float, Cell(1.5)},
        {" 1.5 ", ColumnKind::Float, Cell(1.5)},
        {"1.", ColumnKind::Float, Cell(1.0)},
        {"-.5", ColumnKind::Float, Cell(-0.5)},
        {"-0.0", ColumnKind::Float, Cell(-0.0)},
        {"inf", ColumnKind::Float, Cell(HUGE_VAL)},
        {"-Infinity", ColumnKind::Float, Cell(-HUGE_VAL)},
        {"1e-400", ColumnKind::Float, Cell(0.0)},
        {"1e400", ColumnKind::Text, Cell(q("1e400"))},
        {"1.5e", ColumnKind::Text, Cell(q("1.5e"))},
        {"0x10", ColumnKind::Text, Cell(q("0x10"))},
        {"1_000", ColumnKind::Text, Cell(q("1_000"))},
        {"1d5", ColumnKind::Text, Cell(q("1d5"))},
        {".", ColumnKind::Text, Cell(q("."))},
        {"+-5", ColumnKind::Text, Cell(q("+-5"))},
        {"True", ColumnKind::Bool, Cell(true)},
        {"FALSE", ColumnKind::Bool, Cell(false)},
        {"tRuE", ColumnKind::Bool, Cell(true)},
        {" True", ColumnKind::Text, Cell(q(" True"))},
        {"yes", ColumnKind::Text, Cell(q("yes"))},
        {"None", ColumnKind::Text, Cell(q("None"))},
        {"N/A", ColumnKind::Text, Cell(q("N/A"))},
        {"null", ColumnKind::Text, Cell(q("null"))},
        {" ", ColumnKind::Text, Cell(q(" "))},
        {"\xD9\xA1\xD9\xA2", ColumnKind::Text, Cell(q("\xD9\xA1\xD9\xA2"))},
    };
    for (const FieldCase& c : cases) {
        // The field 5 becomes the record "5",1 with its quotes, so the cases also show that
        // quoting does not turn a number into text.
        const QByteArray bytes = QByteArray("a,b\n\"") + QByteArray(c.field) + QByteArray("\",1\n");
        const Table table = read_ok(bytes);
        EXPECT_EQ(kind_name(table.column_kind(0)), kind_name(c.kind)) << c.field;
        EXPECT_EQ(table.cell(0, 0), c.value) << c.field << " read as " << table.cell(0, 0).to_display_text().toStdString();
    }
}

TEST(CsvReadTest, DefaultMissingMarkersAreMissing)
{
    const char* markers[] = {"", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND",
                             "1.#QNAN", "<NA>", "N/A", "NA", "NULL", "NaN", "n/a", "nan", "null"};
    // The 7 in the second row matters: a marker counts as a gap here because the rest of the
    // column is numeric. A column with a gap can't stay Int, so 7 is read as 7.0.
    for (const char* marker : markers) {
        const Table table = read_ok(QByteArray(QByteArray("a,b\n") + marker + ",x\n7,y\n"));
        EXPECT_EQ(kind_name(table.column_kind(0)), "Float") << marker;
        EXPECT_TRUE(table.cell(0, 0).is_missing()) << marker;
        EXPECT_EQ(table.cell(1, 0), Cell(7.0)) << marker;
    }
}

// Columns of several rows: the kind they read as and what writing gives back.
struct ColumnCase {
    const char* body; // rows of the single column "a" (with a second column b)
    ColumnKind kind;
    // The complete output, header included, with booleans and numbers in the writer's own form.
    const char* written;
};

TEST(CsvReadTest, ColumnKindsAndRewrite)
{
    // One row can change how the others are written: 1 beside 2.5 or beside a gap comes back as
    // 1.0. True beside a gap makes the column Mixed, but True beside 1 makes it Text and both stay
    // as typed. An integer beyond 64 bits is Text when alone, yet beside 1.5 it becomes a float
    // and is written as 9.223372036854776e+18.
    const ColumnCase cases[] = {
        {"1,1\n2.5,1\n", ColumnKind::Float, "a,b\n1.0,1\n2.5,1\n"},
        {"1,1\n,1\n", ColumnKind::Float, "a,b\n1.0,1\n,1\n"},
        {"True,1\n,1\n", ColumnKind::Mixed, "a,b\nTrue,1\n,1\n"},
        {"True,1\n1,1\n", ColumnKind::Text, "a,b\nTrue,1\n1,1\n"},
        {"5,1\nx,1\n", ColumnKind::Text, "a,b\n5,1\nx,1\n"},
        {",1\n,1\n", ColumnKind::Float, "a,b\n,1\n,1\n"},
        {"true,1\nFALSE,1\n", ColumnKind::Bool, "a,b\nTrue,1\nFalse,1\n"},
        {"nan,1\n1,1\n", ColumnKind::Float, "a,b\n,1\n1.0,1\n"},
        {"9223372036854775808,1\n1.5,1\n", ColumnKind::Float, "a,b\n9.223372036854776e+18,1\n1.5,1\n"},
        {"2025-01-01,1\nx,1\n", ColumnKind::Text, "a,b\n2025-01-01,1\nx,1\n"},
        {"1e16,1\n0.0001,1\n", ColumnKind::Float, "a,b\n1e+16,1\n0.0001,1\n"},
        // Missing-value words are gaps only among numbers; elsewhere they are the user's text.
        {"N/A,1\nlunch,1\n,1\n", ColumnKind::Text, "a,b\nN/A,1\nlunch,1\n,1\n"},
        {"True,1\nNA,1\n", ColumnKind::Text, "a,b\nTrue,1\nNA,1\n"},
        {"null,1\n#N/A,1\n", ColumnKind::Text, "a,b\nnull,1\n#N/A,1\n"},
        {"NA,1\n2.5,1\n", ColumnKind::Float, "a,b\n,1\n2.5,1\n"},
        // A leading zero anywhere keeps the whole column as written.
        {"08123,1\n560001,1\n", ColumnKind::Text, "a,b\n08123,1\n560001,1\n"},
        {"0,1\n0.5,1\n", ColumnKind::Float, "a,b\n0.0,1\n0.5,1\n"},
    };
    for (const ColumnCase& c : cases) {
        const Table table = read_ok(QByteArray(QByteArray("a,b\n") + c.body));
        EXPECT_EQ(kind_name(table.column_kind(0)), kind_name(c.kind)) << c.body;
        // A Bool column is normalised, so true and FALSE are written as True and False; a Text
        // column gives back its original characters.
        EXPECT_EQ(write_csv_bytes(table).toStdString(), c.written) << c.body;
    }
}

TEST(CsvReadTest, QuotedFieldsFollowRfc4180)
{
    const Table table = read_ok("\xEF\xBB\xBFname,notes\r\n"
                                "\"Smith, J\",\"said \"\"hi\"\"\"\r\n"
                                "plain,\"two\r\nlines\nand\rmore\"\r\n"
                                "x\"y,\"\"\n");
    // The leading byte order mark must not end up in the first name.
    EXPECT_EQ(table.columns(), QStringList({q("name"), q("notes")}));
    ASSERT_EQ(table.row_count(), 3);
    EXPECT_EQ(table.cell(0, 0), Cell(q("Smith, J")));
    EXPECT_EQ(table.cell(0, 1), Cell(q("said \"hi\"")));
    // Line breaks inside quotes are kept byte for byte, whether CRLF, LF or a bare CR.
    EXPECT_EQ(table.cell(1, 1), Cell(q("two\r\nlines\nand\rmore")));
    // A quote in the middle of an unquoted field is an ordinary character.
    EXPECT_EQ(table.cell(2, 0), Cell(q("x\"y")));
    // Quoted or not, an empty field reads as a gap.
    EXPECT_TRUE(table.cell(2, 1).is_missing());
}

TEST(CsvReadTest, LinesBlanksAndShortRows)
{
    // Bare CR ends a row, blank and whitespace-only lines are skipped, short rows are padded.
    const Table table = read_ok("a,b,c\r\n1,2,3\r4,5\n\n  \t\n7,8,9");
    // The three rows are 1,2,3 then 4,5 and 7,8,9; the last one counts although no line break ends
    // it.
    ASSERT_EQ(table.row_count(), 3);
    EXPECT_EQ(kind_name(table.column_kind(0)), "Int");
    // The padding of the short row is a gap in column c, which turns its 3 and 9 into floats,
    // while the full column a stays Int.
    EXPECT_EQ(kind_name(table.column_kind(2)), "Float");
    EXPECT_EQ(table.cell(1, 1), Cell(5));
    EXPECT_TRUE(table.cell(1, 2).is_missing());
    EXPECT_EQ(table.cell(2, 2), Cell(9.0));
}

TEST(CsvReadTest, HeaderNamesAreMadeDistinct)
{
    // The first use of a name keeps it, and a repeat takes the lowest free suffix. In a,a,a.1 the
    // second a can't become a.1, since the header itself uses that name further on, so it becomes
    // a.2.
    const std::pair<const char*, QStringList> cases[] = {
        {"a,a,a.1\n1,2,3\n", {q("a"), q("a.2"), q("a.1")}},
        {"a,a,a\n1,2,3\n", {q("a"), q("a.1"), q("a.2")}},
        {"a.1,a,a\n1,2,3\n", {q("a.1"), q("a"), q("a.2")}},
        {"x,x.1,x,x\n1,2,3,4\n", {q("x"), q("x.1"), q("x.2"), q("x.3")}},
    };
    for (const auto& [bytes, names] : cases)
        EXPECT_EQ(read_ok(bytes).columns(), names) << bytes;
    // An empty name is built from its position counted from 0, hence 0 and 2 around b.
    EXPECT_EQ(read_ok(",b,\n1,2,3\n").columns(), QStringList({q("Unnamed: 0"), q("b"), q("Unnamed: 2")}));
}

TEST(CsvReadTest, HeaderOnlyGivesTextColumnsWithoutRows)
{
    const Table table = read_ok("id,amount\n\n");
    EXPECT_EQ(table.columns(), QStringList({q("id"), q("amount")}));
    EXPECT_EQ(table.row_count(), 0);
    // With no rows there is nothing to infer a kind from, so the column is Text, unlike a column
    // whose rows are empty, which is Float.
    EXPECT_EQ(kind_name(table.column_kind(1)), "Text");
}

// The error text is compared in full, so a change of wording in the reader has to be made here
// too.
struct FailureCase {
    QByteArray bytes;
    CsvStatus status;
    const char* error;
};

TEST(CsvReadTest, FailuresCarryAReason)
{
    const FailureCase cases[] = {
        {"", CsvStatus::NoColumns, "No columns to parse from file"},
        {"\n\n \n", CsvStatus::NoColumns, "No columns to parse from file"},
        {"\xEF\xBB\xBF", CsvStatus::NoColumns, "No columns to parse from file"},
        {"a,b\n1,2\n3,4,5\n", CsvStatus::ParseError, "line 3 has 3 fields where the header has 2"},
        {"a,b\n1,2\n\n\n3,4,5\n", CsvStatus::ParseError,
         "line 5 has 3 fields where the header has 2"},
        {"a,b\n\"1\n\n\",2\n3,4,5\n", CsvStatus::ParseError,
         "line 3 has 3 fields where the header has 2"},
        {"a,b\n\"x\n", CsvStatus::ParseError, "a quoted field opened in row 1 is never closed"},
        {"a,b\n\"x\"y,2\n", CsvStatus::ParseError,
         "unexpected character after a closing quote in line 2"},
        {"a\n\xFF\n", CsvStatus::InvalidUtf8, "byte 0xff at offset 2 is not UTF-8 (invalid start byte)"},
        {"a\n\xC3(\n", CsvStatus::InvalidUtf8,
         "byte 0xc3 at offset 2 is not UTF-8 (invalid continuation byte)"},
        {"a\n\xED\xA0\x80\n", CsvStatus::InvalidUtf8,
         "byte 0xed at offset 2 is not UTF-8 (invalid continuation byte)"},
        {"a\n\xE2\x82", CsvStatus::InvalidUtf8, "byte 0xe2 at offset 2 is not UTF-8 (unexpected end of data)"},
    };
    for (const FailureCase& c : cases) {
        const CsvReadResult result = read_csv_bytes(c.bytes);
        // Compared as int so that a failure prints plain numbers.
        EXPECT_EQ(int(result.status), int(c.status)) << c.bytes.toStdString();
        EXPECT_EQ(result.error.toStdString(), c.error) << c.bytes.toStdString();
    }
}

TEST(CsvWriteTest, QuotesOnlyWhereNeeded)
{
    Table table({q("name"), q("note,s")});
    table.append_row({Cell(q("plain")), Cell(q("a,b"))});
    // A bare CR forces quotes just as LF does, because the reader would end the row there.
    table.append_row({Cell(q("say \"hi\"")), Cell(q("x\ry"))});
    // Spaces at the edges need no quotes here, since the second field keeps the line from being
    // blank.
    table.append_row({Cell(q(" spaced ")), Cell(q("two\nlines"))});
    table.append_row({Cell(), Cell(q("\xE2\x82\xB9 50"))});
    EXPECT_EQ(write_csv_bytes(table).toStdString(),
              "name,\"note,s\"\n"
              "plain,\"a,b\"\n"
              "\"say \"\"hi\"\"\",\"x\ry\"\n"
              " spaced ,\"two\nlines\"\n"
              ",\xE2\x82\xB9 50\n");
    // Five line ends are the header and four rows. The LF inside "two\nlines" is data and stays as
    // it is; converting it would make the count six.
    EXPECT_EQ(write_csv_bytes(table, "\r\n").count("\r\n"), 5);
}

TEST(CsvWriteTest, LoneEmptyFieldsAreQuotedSoTheRowSurvives)
{
    // With a single column, a gap or a cell of spaces would be written as a blank line, which the
    // reader skips, and the row would vanish. Quoting it keeps the row.
    Table table({q("notes")});
    table.append_row({Cell()});
    table.append_row({Cell(q("  "))});
    table.append_row({Cell(q("x"))});
    const QByteArray written = write_csv_bytes(table);
    EXPECT_EQ(written.toStdString(), "notes\n\"\"\n\"  \"\nx\n");
    const Table back = read_ok(written);
    // All three rows come back, the empty one and the one of spaces among them.
    EXPECT_EQ(back.row_count(), 3);
    EXPECT_EQ(back.cell(1, 0), Cell(q("  ")));
}

TEST(CsvWriteTest, DateTimesByColumn)
{
    const QDateTime midnight(QDate(2025, 3, 14), QTime(0, 0));
    const QDateTime morning(QDate(2025, 3, 14), QTime(9, 15, 2));
    Table table({q("date"), q("created_at"), q("notes")});
    // Converted while still empty, so that the rows appended below meet a DateTime column. The
    // third column is left as it is and becomes Mixed once it holds both text and a time.
    table.convert_column(0, ColumnKind::DateTime);
    table.convert_column(1, ColumnKind::DateTime);
    table.append_row({Cell(midnight), Cell(midnight), Cell(q("x"))});
    table.append_row({Cell(), Cell(morning), Cell(midnight)});
    EXPECT_EQ(kind_name(table.column_kind(0)), "DateTime");
    EXPECT_EQ(kind_name(table.column_kind(2)), "Mixed");
    // The format is chosen for the whole column. The first holds only midnight and a gap, so it is
    // written as dates; the second also holds 09:15:02, so its midnight is written with 00:00:00.
    // In the Mixed column even a lone midnight keeps its time.
    EXPECT_EQ(write_csv_bytes(table).toStdString(),
              "date,created_at,notes\n"
              "2025-03-14,2025-03-14 00:00:00,x\n"
              ",2025-03-14 09:15:02,2025-03-14 00:00:00\n");
}

TEST(CsvWriteTest, MixedColumnsWriteEachValueInItsForm)
{
    Table table({q("v"), q("w")});
    // The constant second column keeps the row with the gap from being a lone empty field, which
    // would be quoted.
    for (const Cell& value : {Cell(q("a\"b")), Cell(7), Cell(150.0), Cell(true), Cell(), Cell(1e-05)})
        table.append_row({value, Cell(1)});
    EXPECT_EQ(kind_name(table.column_kind(0)), "Mixed");
    // Each cell is written by its own type: the float 150.0 keeps its .0 while the integer 7 has
    // none, and 1e-05 takes an exponent.
    EXPECT_EQ(write_csv_bytes(table).toStdString(), "v,w\n\"a\"\"b\",1\n7,1\n150.0,1\nTrue,1\n,1\n1e-05,1\n");
}

TEST(CsvRoundTripTest, WrittenTableReadsBackEqual)
{
    // The columns cover the kinds that are easy to lose: a negative zero, a very large float,
    // quoted text with a line break, booleans with a gap (Mixed) and a column of nothing but gaps
    // (Float).
    const QByteArray source = "id,amount,flag,note,maybe,empty\n"
                              "1,10.5,True,\"a, b\",True,\n"
                              "2,-0.0,false,\"multi\nline\",,\n"
                              "3,1e300,TRUE,\"q\"\"uote\",False,\n";
    const Table first = read_ok(source);
    const Table second = read_ok(write_csv_bytes(first));
    EXPECT_TRUE(first == second) << write_csv_bytes(first).toStdString();
    // The two outputs are compared with each other and not with the source, because the first
    // write already changes spellings such as false to False.
    EXPECT_EQ(write_csv_bytes(second), write_csv_bytes(first));
}

// The literal is split before a and b because a hex escape would otherwise take those letters in
// as further digits.
TEST(CsvRoundTripTest, ByteOrderMarksInsideTheDataStay)
{
    // Only the file's own leading mark is dropped; one inside a name or a cell is text.
    const Table first = read_ok("\xEF\xBB\xBF\xEF\xBB\xBF" "a,\xEF\xBB\xBF" "b\nx,\xEF\xBB\xBFy\n");
    EXPECT_EQ(first.column_name(0), QString(QChar(0xFEFF)) + u'a');
    EXPECT_EQ(first.cell(0, 1), Cell(QString(QChar(0xFEFF)) + u'y'));
    // The first name itself begins with a mark. Written bare at the start of the file, it would be
    // dropped on reading as the file's own, so the writer has to protect it for the tables to
    // match.
    EXPECT_TRUE(read_ok(write_csv_bytes(first)) == first) << write_csv_bytes(first).toStdString();
}

// Large inputs are read and written in parallel pieces; the result must be
// that of one pass, whichever way the pieces fall against quoted line breaks.
namespace {

// Quoted notes every seventh row; with line breaks in them, cuts at line
// breaks land inside quoted fields, without them the input splits cleanly.
QByteArray quoted_note(bool line_breaks)
{
    // The field as it stands in the file, with its outer quotes and doubled inner ones. It must
    // stay in step with quoted_note_text, which is the same note after reading.
    return line_breaks ? QByteArray("\"line\n\n\nbreaks, \"\"q\"\"\n\n\"") : QByteArray("\"no breaks, \"\"q\"\"\"");
}

QString quoted_note_text(bool line_breaks)
{
    return line_breaks ? QStringLiteral("line\n\n\nbreaks, \"q\"\n\n") : QStringLiteral("no breaks, \"q\"");
}

// Writes values in exactly the form the writer uses, such as 3.5 and True, so that a read and a
// write can be expected to give back the same bytes. Row 3 is 3,3.5,plain text,True and row 0
// holds the quoted note with False.
QByteArray large_csv(int rows, bool line_breaks = true)
{
    QByteArray out = "id,amount,note,flag\n";
    for (int i = 0; i < rows; ++i) {
        out += QByteArray::number(i) + ',' + QByteArray::number(i) + ".5,";
        out += i % 7 == 0 ? quoted_note(line_breaks) : QByteArray("plain text");
        out += i % 2 ? ",True\n" : ",False\n";
    }
    return out;
}

} // namespace

TEST(CsvLargeInputTest, ReadsAndWritesLargeInputs)
{
    // With line breaks inside quotes the reader must notice its chunks do not
    // line up; without them the chunks are read apart and joined.
    for (const bool line_breaks : {true, false}) {
        const int rows = 40000;
        const Table table = read_ok(large_csv(rows, line_breaks));
        // Cells of fixed rows are read below, so a wrong row count has to stop the test first.
        ASSERT_EQ(table.row_count(), rows) << line_breaks;
        EXPECT_EQ(kind_name(table.column_kind(0)), "Int");
        EXPECT_EQ(kind_name(table.column_kind(1)), "Float");
        EXPECT_EQ(kind_name(table.column_kind(3)), "Bool");
        // Rows 0 and 7000 are multiples of 7 and hold the quoted note; the others hold plain text.
        // 6999 and 7000 are neighbours on either side of that change, and the last row shows that
        // the end of the input arrived.
        for (const int row : {0, 1, 6999, 7000, 23456, 31111, rows - 1}) {
            EXPECT_EQ(table.cell(row, 0), Cell(row)) << row;
            EXPECT_EQ(table.cell(row, 1), Cell(row + 0.5)) << row;
            EXPECT_EQ(table.cell(row, 2), Cell(row % 7 == 0 ? quoted_note_text(line_breaks) : QStringLiteral("plain text")))
                << row;
            EXPECT_EQ(table.cell(row, 3), Cell(row % 2 == 1)) << row;
        }
        // The full comparison covers the rows that were not sampled above.
        EXPECT_EQ(write_csv_bytes(table), large_csv(rows, line_breaks));
    }
}

// The last row of a large input, read in another piece than the rows before
// it, still decides the kind of its column and the value of every row.
struct LateFieldCase {
    // Field n of the final row; the rows before it hold the integers from 0 upwards.
    const char* last;
    ColumnKind kind;
    Cell first; // row 1 as read
    Cell last_read;
};

TEST(CsvLargeInputTest, ALateFieldDecidesTheWholeColumn)
{
    // An empty field or NA turns the whole column into floats, so row 1 reads as 1.0, and a single
    // x turns it into text, so row 1 reads as "1". With 42 the column stays Int, which shows that
    // the size of the input alone changes nothing.
    const LateFieldCase cases[] = {
        {"7.25", ColumnKind::Float, Cell(1.0), Cell(7.25)},
        {"", ColumnKind::Float, Cell(1.0), Cell()},
        {"NA", ColumnKind::Float, Cell(1.0), Cell()},
        {"x", ColumnKind::Text, Cell(QStringLiteral("1")), Cell(QStringLiteral("x"))},
        {"42", ColumnKind::Int, Cell(1), Cell(42)},
    };
    const int rows = 60000;
    for (const LateFieldCase& c : cases) {
        QByteArray bytes = "id,n,note\n";
        for (int i = 0; i < rows - 1; ++i)
            bytes += QByteArray::number(i) + ',' + QByteArray::number(i) + ",plain text\n";
        bytes += QByteArray::number(rows - 1) + ',' + c.last + ",plain text\n";
        const Table table = read_ok(bytes);
        ASSERT_EQ(table.row_count(), rows) << c.last;
        EXPECT_EQ(kind_name(table.column_kind(1)), kind_name(c.kind)) << c.last;
        EXPECT_EQ(table.cell(1, 1), c.first) << c.last;
        const int middle = rows / 2;
        // Row 30000 must follow the late field too, as 30000.0, 30000 or the text "30000", so that
        // a piece in the middle is not left with a kind of its own.
        const Cell middle_read = c.kind == ColumnKind::Float ? Cell(double(middle))
                                 : c.kind == ColumnKind::Int ? Cell(middle)
                                                             : Cell(QString::number(middle));
        EXPECT_EQ(table.cell(middle, 1), middle_read) << c.last;
        EXPECT_EQ(table.cell(rows - 1, 1), c.last_read) << c.last;
        // The id column has no odd field, so a change in n must not spread to it.
        EXPECT_EQ(kind_name(table.column_kind(0)), "Int") << c.last;
    }
}

// Reads one after another, of other widths and lengths, each give their own
// rows only (a read reuses the field lists the one before it left).
TEST(CsvLargeInputTest, EachReadGivesItsOwnRowsOnly)
{
    struct Shape {
        int columns;
        int rows;
    };
    // The widths go from 3 to 2 to 4 and back to 3 while the row counts change as well, so fields
    // or rows left over from an earlier read would show up as extra or wrong cells.
    for (const Shape shape : {Shape{3, 20000}, Shape{2, 30000}, Shape{4, 15000}, Shape{3, 20000}}) {
        QByteArray bytes;
        for (int c = 0; c < shape.columns; ++c)
            bytes += (c ? ",c" : "c") + QByteArray::number(c);
        bytes += '\n';
        for (int row = 0; row < shape.rows; ++row) {
            // The value row * 10 + c is unique while there are at most ten columns: row 2, column
            // 1 holds 21. A cell from another row or column is therefore noticed.
            for (int c = 0; c < shape.columns; ++c)
                bytes += (c ? "," : "") + QByteArray::number(row * 10 + c);
            bytes += '\n';
        }
        const Table table = read_ok(bytes);
        ASSERT_EQ(table.column_count(), shape.columns);
        ASSERT_EQ(table.row_count(), shape.rows);
        for (const int row : {0, shape.rows / 3, shape.rows - 1})
            for (int c = 0; c < shape.columns; ++c)
                EXPECT_EQ(table.cell(row, c), Cell(row * 10 + c)) << shape.columns << " columns, row " << row;
        EXPECT_EQ(write_csv_bytes(table), bytes) << shape.columns;
    }
}

TEST(CsvLargeInputTest, ErrorsNameTheirLineAndPosition)
{
    QByteArray extra_field = large_csv(30000);
    // mid(20) cuts off the header, which is 19 characters and a line feed, so that only data rows
    // follow the faulty one. They show that the error is found in the middle of the input as well
    // as at its end.
    extra_field += "1,2.5,x,True,surplus\n" + large_csv(100).mid(20);
    const int lines = 30000 + 2; // lines count records: the header, then one per row
    EXPECT_EQ(read_csv_bytes(extra_field).error.toStdString(),
              QStringLiteral("line %1 has 5 fields where the header has 4")
                  .arg(lines)
                  .toStdString());

    QByteArray bad_utf8 = large_csv(30000);
    // Two bad bytes are planted, one at three quarters of the input and one just before the final
    // line feed. The earlier one must be reported even if a later piece finds its own first. The
    // generated text is plain ASCII, so 0xFF is an invalid start byte wherever it lands.
    const qsizetype position = bad_utf8.size() * 3 / 4;
    bad_utf8[position] = char(0xFF);
    bad_utf8[bad_utf8.size() - 2] = char(0xFF);
    const CsvReadResult result = read_csv_bytes(bad_utf8);
    EXPECT_EQ(result.status, CsvStatus::InvalidUtf8);
    EXPECT_EQ(result.error.toStdString(),
              QStringLiteral("byte 0xff at offset %1 is not UTF-8 (invalid start byte)")
                  .arg(position)
                  .toStdString());

    // The quote swallows the rest of the input. Its row is counted without the header, which gives
    // 30001, one less than the line number of the same record.
    const QByteArray unclosed = large_csv(30000) + "1,2.5,\"never closed\n";
    EXPECT_EQ(read_csv_bytes(unclosed).error.toStdString(),
              QStringLiteral("a quoted field opened in row %1 is never closed")
                  .arg(lines - 1)
                  .toStdString());
}

namespace {

// Fractions of a second are written back only in a column read with them.
TEST(CsvWriteTest, MillisecondsOnlyWhereTheFileHadThem)
{
    Table read = read_ok("a,b\n2025-03-14 09:15:02.250,2025-03-14 09:15:02\n");
    // Both columns arrive as text and are converted only now, so whether the file had fractions
    // has to be learned from that text.
    read.convert_column(0, ColumnKind::DateTime);
    read.convert_column(1, ColumnKind::DateTime);
    // The same value goes into both columns, so a difference in the output can only come from the
    // columns themselves.
    const QDateTime with_msecs(QDate(2025, 3, 15), QTime(8, 0, 1, 999), Qt::UTC);
    read.append_row({Cell(with_msecs), Cell(with_msecs)});
    // Column a was read with .250 and keeps .999; column b had no fraction, so the .999 is cut off
    // and not rounded up to 08:00:02. The clock time is written as it stands, with no shift for
    // UTC.
    EXPECT_EQ(write_csv_bytes(read).toStdString(),
              "a,b\n2025-03-14 09:15:02.250,2025-03-14 09:15:02\n2025-03-15 08:00:01.999,2025-03-15 08:00:01\n");
}

} // namespace
