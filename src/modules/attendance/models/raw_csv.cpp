/*
 * Reads CSV bytes into untyped text rows and writes single rows back. The parser checks the UTF-8
 * first, then walks the text once with a small state: inside quotes or not, and whether the
 * current row has shown any content. The first record becomes the header, and on an error no
 * header or rows are returned.
 */
#include "modules/attendance/models/raw_csv.h"

#include "core/table/csv_codec.h"

namespace kestrova::attendance {

RawCsvRead parse_raw_csv(QByteArrayView bytes)
{
    RawCsvRead result;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // The shared check names the line, so the user can find the byte.
    if (const Utf8Fault bad = first_utf8_fault(bytes); !bad.reason.isEmpty()) {
        result.error = bad.reason;
        result.line = bad.line;
        return result;
    }
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool in_quotes = false;
    bool row_has_content = false;
    const qsizetype n = text.size();
    auto end_field = [&] {
        fields.append(field);
        field.clear();
    };
    auto end_row = [&] {
        end_field();
        // A blank line ends as one empty field with no content and is dropped. A line holding just
        // "" is kept as a row, because its quote marked the row as having content.
        if (row_has_content || fields.size() > 1 || !fields.first().isEmpty())
            records.append(fields);
        fields.clear();
        row_has_content = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (in_quotes) {
            if (c == u'"') {
                // Two quotes in a row inside quotes stand for one, so "a""b" reads as a"b. The
                // extra step skips the second, which would otherwise close the field.
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == u'"') {
            in_quotes = true;
            row_has_content = true;
        } else if (c == u',') {
            end_field();
            row_has_content = true;
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is taken as one row end; a CR alone ends a row too.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            end_row();
        } else {
            field.append(c);
        }
    }
    if (in_quotes) {
        result.error = QStringLiteral("unexpected end of data: a quoted field is not closed");
        return result;
    }
    // Keeps a last row that has no line break after it. When the text ends with a break, both
    // tests are false and no extra row appears.
    if (row_has_content || !field.isEmpty())
        end_row();
    if (!records.isEmpty())
        result.csv.header = records.takeFirst();
    result.csv.rows = std::move(records);
    return result;
}

void append_csv_row(QByteArray& out, const QStringList& fields, QByteArrayView line_end)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.append(',');
        const QString& field = fields.at(i);
        const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\n')
                           || field.contains(u'\r');
        if (!quote) {
            out.append(field.toUtf8());
            continue;
        }
        out.append('"');
        // The field a"b,c is written as "a""b,c", which the parser turns back into the same text.
        QString doubled = field;
        doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out.append(doubled.toUtf8());
        out.append('"');
    }
    out.append(line_end);
}

} // namespace kestrova::attendance
