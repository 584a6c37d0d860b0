/*
 * Checks the codec that turns a Table into the JSON value kept in the database and back again.
 * Small tables are encoded and their records, columns and metadata inspected, or hand-written JSON
 * is decoded and the resulting cells compared. Decoding and date parsing are separate steps, so
 * the round trip runs encode, JSON text, decode and then parse_store_date_columns before it
 * compares tables. The last tests cover the encoder that writes JSON text directly, holding it
 * against a reference assembled from encode_remote_cell and against encode_remote_table.
 */
#include "core/cloud/remote_table_codec.h"
#include "core/table/table_merge.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    // No zone is given, so the result is in local time, and the expected texts in these tests
    // carry no offset.
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

// Goes through JSON text, as the value does on its way to the database and back.
QJsonValue over_the_wire(const QJsonObject& value)
{
    // Text that failed to parse would give an empty object here, so an encoding error shows up as
    // missing columns or records in the caller's checks.
    return QJsonDocument::fromJson(QJsonDocument(value).toJson(QJsonDocument::Compact)).object();
}

// One column of each plain kind. Between them the two rows hold a midnight date, a date with a
// time, a whole decimal (150.0), a fractional one (99.5) and a missing text, so the round trip
// meets each of these forms.
Table expenses_table()
{
    Table table;
    table.add_column(u"id"_s, ColumnKind::Int);
    table.add_column(u"date"_s, ColumnKind::DateTime);
    table.add_column(u"amount"_s, ColumnKind::Float);
    table.add_column(u"category"_s, ColumnKind::Text);
    table.add_column(u"is_recurring"_s, ColumnKind::Bool);
    table.append_row({Cell(1), Cell(at(2025, 1, 2)), Cell(150.0), Cell(u"Food"_s), Cell(false)});
    table.append_row({Cell(2), Cell(at(2025, 1, 3, 14, 5, 9)), Cell(99.5), Cell(), Cell(true)});
    return table;
}

} // namespace

TEST(RemoteCellEncoding, EachKindMapsToItsJsonForm)
{
    struct Case {
        const char* name;
        Cell cell;
        QJsonValue expected;
    };
    // JSON has no number for NaN or infinity, so both are expected as null, the same as a missing
    // cell. A midnight date still carries its 00:00:00, which keeps one text form for all
    // date-times.
    const Case cases[] = {
        {"missing", Cell(), QJsonValue(QJsonValue::Null)},
        {"whole", Cell(42), QJsonValue(qint64(42))},
        {"decimal", Cell(2.25), QJsonValue(2.25)},
        {"nan", Cell(std::numeric_limits<double>::quiet_NaN()), QJsonValue(QJsonValue::Null)},
        {"infinite", Cell(std::numeric_limits<double>::infinity()), QJsonValue(QJsonValue::Null)},
        {"bool", Cell(true), QJsonValue(true)},
        {"text", Cell(u"Chai ☕"_s), QJsonValue(u"Chai ☕"_s)},
        {"midnight date", Cell(at(2025, 3, 4)), QJsonValue(u"2025-03-04 00:00:00"_s)},
        {"date-time", Cell(at(2025, 3, 4, 23, 59, 1)), QJsonValue(u"2025-03-04 23:59:01"_s)},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
    // which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(encode_remote_cell(c.cell), c.expected) << c.name;
}

TEST(RemoteTableEncoding, RecordsColumnsAndMetadata)
{
    const QDateTime uploaded = at(2025, 5, 6, 7, 8, 9);
    const QJsonObject value = encode_remote_table(expenses_table(), uploaded);

    // The column order is checked through this array because a QJsonObject keeps its keys sorted
    // and so cannot carry the order itself.
    EXPECT_EQ(value.value(u"columns"_s).toArray(),
              (QJsonArray{u"id"_s, u"date"_s, u"amount"_s, u"category"_s, u"is_recurring"_s}));
    const QJsonArray records = value.value(u"records"_s).toArray();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject second = records[1].toObject();
    EXPECT_EQ(second.value(u"id"_s), QJsonValue(qint64(2)));
    EXPECT_EQ(second.value(u"date"_s), QJsonValue(u"2025-01-03 14:05:09"_s));
    EXPECT_EQ(second.value(u"amount"_s), QJsonValue(99.5));
    // A missing cell is written as an explicit null under its key, not left out of the record.
    EXPECT_TRUE(second.contains(u"category"_s));
    EXPECT_TRUE(second.value(u"category"_s).isNull());
    EXPECT_EQ(second.value(u"is_recurring"_s), QJsonValue(true));

    const QJsonObject metadata = value.value(u"metadata"_s).toObject();
    EXPECT_EQ(metadata.value(u"row_count"_s).toInteger(), 2);
    EXPECT_EQ(metadata.value(u"column_count"_s).toInteger(), 5);
    // With zero milliseconds the stamp has no fraction. A stamp with 417 ms, used in the JSON text
    // test below, ends in .417000 instead.
    EXPECT_EQ(metadata.value(u"uploaded_at"_s).toString(), u"2025-05-06T07:08:09"_s);
    EXPECT_EQ(metadata.value(u"backend"_s).toString(), u"direct_firebase"_s);
    // The empty key is a marker for tables without rows, so its mere presence here would be wrong.
    EXPECT_FALSE(metadata.contains(u"empty"_s));
}

TEST(RemoteTableEncoding, TableWithoutRowsGivesTheEmptyMarker)
{
    // Columns but no rows: the marker still carries no columns.
    const Table header_only(QStringList{u"id"_s, u"amount"_s});
    const QJsonObject value = encode_remote_table(header_only, at(2025, 1, 1, 10));

    EXPECT_EQ(value.value(u"records"_s).toArray(), QJsonArray());
    EXPECT_EQ(value.value(u"columns"_s).toArray(), QJsonArray());
    const QJsonObject metadata = value.value(u"metadata"_s).toObject();
    EXPECT_EQ(metadata.value(u"row_count"_s).toInteger(), 0);
    // The table has two columns, yet the count is 0, in step with the empty columns array.
    EXPECT_EQ(metadata.value(u"column_count"_s).toInteger(), 0);
    EXPECT_EQ(metadata.value(u"empty"_s), QJsonValue(true));
    EXPECT_EQ(metadata.value(u"backend"_s).toString(), u"direct_firebase"_s);
}

TEST(RemoteTableDecoding, ReadsRecordsUnderTheListedColumns)
{
    // The list names the columns in an order that differs from the sorted keys of the records. The
    // first record has a key outside the list, and the second has only an id, so one input covers
    // order, extra keys and absent keys.
    const QJsonObject value{
        {u"columns"_s, QJsonArray{u"name"_s, u"id"_s, u"score"_s}},
        {u"records"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"name"_s, u"a"_s}, {u"score"_s, 2.5},
                                              {u"stray"_s, u"dropped"_s}},
                                  QJsonObject{{u"id"_s, 2}}}},
    };
    const RemoteTable remote = decode_remote_table(over_the_wire(value));

    EXPECT_TRUE(remote.recognised);
    EXPECT_EQ(remote.table.columns(), (QStringList{u"name"_s, u"id"_s, u"score"_s}));
    ASSERT_EQ(remote.table.row_count(), 2);
    EXPECT_EQ(remote.table.cell(0, u"name"_s), Cell(u"a"_s));
    EXPECT_EQ(remote.table.cell(0, u"id"_s), Cell(1));
    // Whole JSON numbers (1 and 2) give an Int column, not a Float one.
    EXPECT_EQ(remote.table.column_kind(1), ColumnKind::Int);
    EXPECT_EQ(remote.table.cell(0, u"score"_s), Cell(2.5));
    // A key absent from a record reads as a missing cell, so every row still spans all the listed
    // columns.
    EXPECT_TRUE(remote.table.cell(1, u"name"_s).is_missing());
    EXPECT_TRUE(remote.table.cell(1, u"score"_s).is_missing());
}

TEST(RemoteTableDecoding, OlderDataFormAndUnknownValues)
{
    // Here the rows stand under "data" instead of "records", and the decoder must accept both.
    const QJsonObject older{{u"columns"_s, QJsonArray{u"id"_s}},
                            {u"data"_s, QJsonArray{QJsonObject{{u"id"_s, 7}}}}};
    const RemoteTable from_data = decode_remote_table(over_the_wire(older));
    EXPECT_TRUE(from_data.recognised);
    ASSERT_EQ(from_data.table.row_count(), 1);
    EXPECT_EQ(from_data.table.cell(0, u"id"_s), Cell(7));

    // With neither key present the decoder reports recognised as false and returns a table without
    // rows or columns. Callers can thus tell an unknown value from a valid empty table by the
    // flag, not by the row count.
    const RemoteTable neither = decode_remote_table(QJsonObject{{u"rows"_s, QJsonArray{1, 2}}});
    EXPECT_FALSE(neither.recognised);
    EXPECT_EQ(neither.table.row_count(), 0);
    EXPECT_EQ(neither.table.column_count(), 0);
}

TEST(RemoteTableDecoding, StoreDateColumnsParseAsTheStoreReadsThem)
{
    Table table;
    table.add_column(u"created_at"_s, ColumnKind::Text);
    table.add_column(u"note"_s, ColumnKind::Text);
    table.append_row({Cell(u"2025-02-03 04:05:06"_s), Cell(u"2025-02-03"_s)});
    // This has the shape of a date, but February has no 30th day, so it must not roll over into
    // March.
    table.append_row({Cell(u"2025-02-30"_s), Cell(u"kept"_s)});
    table.append_row({Cell(u"2025-02-04"_s), Cell()});

    parse_store_date_columns(table);

    // A text that is not a date stays text, as in the file it came from.
    EXPECT_EQ(table.column_kind(0), ColumnKind::Mixed);
    EXPECT_EQ(table.cell(0, 0), Cell(at(2025, 2, 3, 4, 5, 6)));
    EXPECT_EQ(table.cell(1, 0), Cell(u"2025-02-30"_s));
    // A date without a time becomes midnight of that day.
    EXPECT_EQ(table.cell(2, 0), Cell(at(2025, 2, 4)));
    // Columns outside the store's date columns are left as texts.
    EXPECT_EQ(table.column_kind(1), ColumnKind::Text);
    // The text would parse as a date, but the choice goes by column name, so it stays as it was.
    EXPECT_EQ(table.cell(0, 1), Cell(u"2025-02-03"_s));
}

TEST(RemoteTableRoundTrip, EncodedTableReadsBackEqual)
{
    const Table original = expenses_table();
    RemoteTable remote = decode_remote_table(over_the_wire(encode_remote_table(original, at(2025, 1, 1))));
    // Dates travel as JSON strings, so the date column has to be turned back into date-times
    // before it can equal the original.
    parse_store_date_columns(remote.table);

    EXPECT_TRUE(tables_equal(original, remote.table));
    // 150.0 comes back as the whole number 150; the value is kept.
    EXPECT_EQ(remote.table.cell(0, u"amount"_s).to_double(), 150.0);
    EXPECT_EQ(remote.table.cell(1, u"date"_s), Cell(at(2025, 1, 3, 14, 5, 9)));
}

namespace {

// The database value built value by value, as the codec's cell rule gives it.
QJsonObject reference_value(const Table& table)
{
    // Metadata is left out, so the caller must take it from the parsed value before comparing the
    // two.
    QJsonArray records;
    QJsonArray columns;
    for (const QString& name : table.columns())
        columns.append(name);
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        QJsonObject record;
        // Every column gets a key, with null for a missing cell, so got and want can be compared
        // key by key.
        for (int column = 0; column < table.column_count(); ++column)
            record.insert(table.column_name(column), encode_remote_cell(table.cell(row, column)));
        records.append(record);
    }
    return QJsonObject{{u"records"_s, records}, {u"columns"_s, columns}};
}

// The value lists have different lengths (8 amounts, 5 texts, 6 mixed cells), so the pairings
// shift from row to row. The quoted column name makes the encoder escape keys as well as values.
Table awkward_table(int rows)
{
    Table table;
    table.add_column(u"id"_s, ColumnKind::Int);
    table.add_column(u"amount"_s, ColumnKind::Float);
    table.add_column(u"note \"quoted\""_s, ColumnKind::Text);
    table.add_column(u"created_at"_s, ColumnKind::DateTime);
    table.add_column(u"flag"_s, ColumnKind::Bool);
    table.add_column(u"mixed"_s, ColumnKind::Mixed);
    const QString texts[] = {u"plain"_s, u"say \"hi\"\\now"_s, u"tab\tand\nline\r\u0001\u001f"_s, u"₹ café 🙂"_s, u""_s};
    const Cell mixed[] = {Cell(u"x"_s), Cell(7), Cell(2.5), Cell(true), Cell(), Cell(at(2025, 3, 14, 9, 15, 2))};
    // These cover negative zero, exponents, the two non-finite values that become null, and a
    // whole number beyond the exact range of a double: the last literal is stored as
    // 9007199254740992.
    const double amounts[] = {150.0, 0.1, -0.0, 1e16, 1.5e-7, std::numeric_limits<double>::infinity(), std::nan(""),
                              9007199254740993.0};
    for (int i = 0; i < rows; ++i) {
        // The cast comes before the multiplication because row 3 already gives 3000000021, too
        // large for a 32-bit int. Row 0 gives the negative id -5. Days stay within 1 to 28, so
        // each month yields a valid date; row 3 has no date, and row 0 has the three-digit year
        // 999.
        table.append_row({Cell(std::int64_t(std::int64_t(i) * 1'000'000'007 - 5)), Cell(amounts[i % 8]), Cell(texts[i % 5]),
                          i % 7 == 3 ? Cell() : Cell(at(i % 11 == 0 ? 999 : 2025, 1 + i % 12, 1 + i % 28, i % 24, 5, 9)),
                          Cell(i % 2 == 0), mixed[i % 6]});
    }
    return table;
}

// Written straight from the columns, the text reads back to exactly the value built value by value.
TEST(RemoteTableJson, TextEqualsTheValueBuiltCellByCell)
{
    const QDateTime uploaded = at(2025, 3, 14, 9, 15, 2).addMSecs(417);
    // Zero rows takes the empty-marker path and one row has no separator between records. Seven
    // rows reach every text, every mixed cell and the missing date at row 3, but not the eighth
    // amount, which the long table covers.
    for (const int rows : {0, 1, 7, 30000}) {
        const Table table = awkward_table(rows);
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(encode_remote_table_json(table, uploaded), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        QJsonObject value = parsed.object();
        // Taking the metadata out leaves only records and columns, so the empty case can compare
        // the whole object and would notice a stray key.
        const QJsonObject metadata = value.take(u"metadata"_s).toObject();
        EXPECT_EQ(metadata.value(u"row_count"_s).toInteger(), rows);
        EXPECT_EQ(metadata.value(u"backend"_s).toString(), u"direct_firebase"_s);
        EXPECT_EQ(metadata.value(u"uploaded_at"_s).toString(), u"2025-03-14T09:15:02.417000"_s);
        EXPECT_EQ(metadata.contains(u"empty"_s), rows == 0);
        if (rows == 0) {
            EXPECT_EQ(value, (QJsonObject{{u"records"_s, QJsonArray()}, {u"columns"_s, QJsonArray()}}));
            continue;
        }
        EXPECT_EQ(metadata.value(u"column_count"_s).toInt(), 6);
        const QJsonObject reference = reference_value(table);
        EXPECT_EQ(value.value(u"columns"_s), reference.value(u"columns"_s));
        const QJsonArray got = value.value(u"records"_s).toArray(), want = reference.value(u"records"_s).toArray();
        ASSERT_EQ(got.size(), want.size());
        // Cells are compared singly so that a failure names the row, the key and both values.
        // ASSERT stops at the first mismatch; 30000 rows of six columns could otherwise print up
        // to 180000 failures.
        for (qsizetype row = 0; row < got.size(); ++row)
            for (const QString& key : want[row].toObject().keys())
                ASSERT_EQ(got[row].toObject().value(key), want[row].toObject().value(key))
                    << row << " " << key.toStdString() << " "
                    << QJsonDocument(QJsonArray{got[row].toObject().value(key), want[row].toObject().value(key)}).toJson(QJsonDocument::Compact).toStdString();
        // Ties the two encoders together: the records read from the text must equal those of the
        // object built in memory.
        EXPECT_EQ(encode_remote_table(table, uploaded).value(u"records"_s), value.value(u"records"_s));
    }
}

// Whole decimals keep their point on the wire, for readers that tell them from whole numbers.
TEST(RemoteTableJson, WholeDecimalsStayDecimals)
{
    Table table;
    table.add_column(u"amount"_s, ColumnKind::Float);
    table.append_row({Cell(150.0)});
    const QByteArray text = encode_remote_table_json(table, at(2025, 1, 1));
    // The raw bytes are searched because a parsed number no longer shows whether it was written as
    // 150 or 150.0.
    EXPECT_TRUE(text.contains("\"amount\":150.0")) << text.toStdString();
}

} // namespace
