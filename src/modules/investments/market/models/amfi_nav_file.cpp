/*
 * Splits a semicolon-separated NAV file into fields without copying it, and reads NAV numbers.
 * scan_nav_file walks the lines once, carrying two things from line to line: the column layout,
 * replaced by a usable header line, and the latest heading. Scheme lines go to a callback as views
 * into the caller's bytes, and parse_nav_file turns those into records that own their text.
 * Whether a NAV is a number is left to read_nav_number, so lines with "N.A." are passed on too.
 */
#include "modules/investments/market/models/amfi_nav_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kestrova::investments {
namespace {

constexpr int kMaxFields = 32;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

// The field lower-cased without blanks, for matching header names.
bool squeezed_equals(QByteArrayView field, const char* name, bool prefix = false)
{
    // `name` must be lower case without blanks. With `prefix`, text left over in the field is
    // accepted, so "ISIN Div Payout/ ISIN Growth" matches "isindivpayout".
    const char* n = name;
    for (const char c : field) {
        if (blank(c))
            continue;
        if (!*n)
            return prefix;
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (lower != *n++)
            return false;
    }
    return *n == '\0';
}

// The defaults are the layout used until a header is read. needed() covers only code, name and
// NAV: by default max(0, 3, 4) + 1 = 5 fields, so a line without a date still passes, with the
// date empty.
struct Columns {
    int code = 0, payout = 1, reinvest = 2, name = 3, nav = 4, date = 5;
    int needed() const { return std::max({code, name, nav}) + 1; }
};

// A header line gives the columns it names; false when it lacks the name or the NAV.
bool read_header(const std::array<QByteArrayView, kMaxFields>& fields, int count, Columns* columns)
{
    Columns found;
    // -1 marks a column the header lacks; the code column keeps its default of 0. Working on a
    // copy leaves the caller's columns alone when the header is refused.
    found.name = found.nav = found.payout = found.reinvest = found.date = -1;
    for (int i = 0; i < count; ++i) {
        const QByteArrayView key = fields[size_t(i)];
        if (squeezed_equals(key, "schemecode"))
            found.code = i;
        else if (squeezed_equals(key, "schemename"))
            found.name = i;
        else if (squeezed_equals(key, "netassetvalue"))
            found.nav = i;
        else if (squeezed_equals(key, "date"))
            found.date = i;
        else if (squeezed_equals(key, "isindivpayout", true) || squeezed_equals(key, "isingrowth", true))
            found.payout = i;
        else if (squeezed_equals(key, "isindivreinvest", true))
            found.reinvest = i;
    }
    if (found.name < 0 || found.nav < 0)
        return false;
    *columns = found;
    return true;
}

QString text(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

} // namespace

void scan_nav_file(QByteArrayView body, const std::function<void(const NavLine&)>& line)
{
    // A UTF-8 byte order mark would otherwise stick to the first field and hide the header line.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    Columns columns;
    QByteArrayView heading;
    std::array<QByteArrayView, kMaxFields> fields;
    const char* const end = body.data() + body.size();
    const char* at = body.data();
    while (at < end) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        const char* stop = newline ? newline : end;
        const QByteArrayView raw = trimmed(QByteArrayView(at, stop - at));
        // Moves on before any `continue` below, so a skipped line cannot stall the loop.
        at = newline ? newline + 1 : end;
        if (raw.isEmpty())
            continue;
        const char* first_semicolon = static_cast<const char*>(std::memchr(raw.data(), ';', size_t(raw.size())));
        if (!first_semicolon) {
            if (!raw.startsWith("Scheme Code") && !raw.startsWith("Total"))
                heading = raw;
            continue;
        }
        int count = 0;
        const char* field = raw.data();
        const char* const raw_end = raw.data() + raw.size();
        const char* semicolon = first_semicolon;
        while (true) {
            const char* field_end = semicolon ? semicolon : raw_end;
            // Fields past the limit are counted but not stored. A line ending in ";" yields one
            // last empty field.
            if (count < kMaxFields)
                fields[size_t(count)] = trimmed(QByteArrayView(field, field_end - field));
            ++count;
            if (!semicolon)
                break;
            field = semicolon + 1;
            semicolon = static_cast<const char*>(std::memchr(field, ';', size_t(raw_end - field)));
        }
        // A header counts only if its first field is the scheme code. It applies to the lines
        // after it, and a refused one leaves the earlier layout in force.
        if (squeezed_equals(fields[0], "schemecode")) {
            read_header(fields, std::min(count, kMaxFields), &columns);
            continue;
        }
        if (count < columns.needed())
            continue;
        // `fields` is not cleared between lines, so the count test keeps a short line from picking
        // up a field of the line before.
        auto pick = [&](int index) { return index >= 0 && index < count ? fields[size_t(index)] : QByteArrayView(); };
        line({pick(columns.code), pick(columns.payout), pick(columns.reinvest), pick(columns.name), pick(columns.nav),
              pick(columns.date), heading});
    }
}

std::vector<NavFileEntry> parse_nav_file(const QByteArray& body)
{
    std::vector<NavFileEntry> entries;
    scan_nav_file(body, [&](const NavLine& l) {
        entries.push_back({text(l.code), text(l.name), text(l.nav), text(l.payout), text(l.reinvest), text(l.date),
                           text(l.heading)});
    });
    return entries;
}

std::optional<double> read_nav_number(QByteArrayView field)
{
    field = trimmed(field);
    if (field.startsWith('+'))
        field = field.sliced(1);
    if (field.isEmpty() || field.startsWith('+'))
        return std::nullopt;
    double value = 0;
    const char* const end = field.data() + field.size();
    // stop must reach the end, so "1,234.56", which stops at the comma, is refused. from_chars
    // also reads "inf" and "nan", hence the finite test.
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> NavFileEntry::nav() const
{
    return read_nav_number(nav_text.toUtf8());
}

// Matching lines whose NAV does not read are passed over and the search goes on.
std::optional<double> find_nav(const std::vector<NavFileEntry>& entries, const QString& name)
{
    for (const auto& entry : entries)
        if (entry.scheme_name.contains(name, Qt::CaseInsensitive))
            if (const auto nav = entry.nav())
                return nav;
    return std::nullopt;
}

} // namespace kestrova::investments
