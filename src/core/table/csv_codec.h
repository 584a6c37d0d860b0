#pragma once

#include "core/table/table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kestrova {

enum class CsvStatus { Ok, NoColumns, ParseError, InvalidUtf8 };

struct CsvReadResult {
    CsvStatus status = CsvStatus::Ok;
    Table table;
    QString error; // the reason, for ParseError and InvalidUtf8
    qsizetype line = 0; // for ParseError and InvalidUtf8: the file's line (from 1) where reading stopped
};

// RFC 4180 reading: a header row, quoted fields with doubled quotes, embedded
// commas and line breaks, CRLF or LF, a UTF-8 byte-order mark tolerated.
// Column kinds are inferred from the values (Int, Float, Bool, Text; see column_inference.h).
CsvReadResult read_csv_bytes(QByteArrayView bytes);

// Where `bytes` first stops being UTF-8, for readers of their own formats: the
// reason and the line (from 1); an empty reason when every byte is well formed.
struct Utf8Fault {
    QString reason;
    qsizetype line = 0;
};
Utf8Fault first_utf8_fault(QByteArrayView bytes);

// Writes header and rows: fields quoted only where they hold a comma, a quote
// or a line break; whole numbers in digits; decimals in the shortest form that
// reads back, always with a point ("150.0"); booleans "True"/"False"; missing
// cells empty. A date-time column is written as %Y-%m-%d when every value is
// at midnight, else as %Y-%m-%d %H:%M:%S; a date-time among texts always in full.
QByteArray write_csv_bytes(const Table& table, QByteArrayView line_end = "\n");

} // namespace kestrova
