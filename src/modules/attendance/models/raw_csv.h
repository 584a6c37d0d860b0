#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova::attendance {

// A CSV file as text fields, untyped, so that rows the store cannot read and
// columns it does not know can be written back exactly as they were.
struct RawCsv {
    QStringList header;
    QList<QStringList> rows; // blank lines are not rows
};

struct RawCsvRead {
    RawCsv csv;
    QString error; // empty when the whole file was read
    qsizetype line = 0; // the line (from 1) a byte that is not UTF-8 stands on
};

// RFC 4180: quoted fields with doubled quotes, commas and line breaks inside
// quotes, CRLF or LF row ends, a UTF-8 byte-order mark tolerated. Invalid
// UTF-8 and a quote left open at the end are errors.
RawCsvRead parse_raw_csv(QByteArrayView bytes);

// One row: fields quoted where they hold a comma, a quote or a line break.
void append_csv_row(QByteArray& out, const QStringList& fields, QByteArrayView line_end = "\r\n");

} // namespace kestrova::attendance
