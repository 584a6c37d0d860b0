#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrova::investments {

// One scheme line of the AMFI NAV file.
struct NavFileEntry {
    QString scheme_code;
    QString scheme_name;
    QString nav_text;
    QString isin_payout;   // ISIN for payout or growth, when the file has the column
    QString isin_reinvest; // ISIN for reinvestment, when the file has the column
    QString date_text;     // the NAV date as written ("13-Dec-2024")
    QString heading;       // the last line without ";" before this one (category or fund house)
    std::optional<double> nav() const; // the NAV when its text reads as a number
};

// A scheme line as views into the file's bytes (UTF-8), each field trimmed;
// a field whose column the file does not have is empty.
struct NavLine {
    QByteArrayView code, payout, reinvest, name, nav, date;
    QByteArrayView heading; // the last line without ";" before this one
};

// Reads NAVAll.txt: semicolon-separated lines, with section and blank lines
// between them. The columns are found by the file's header line
// ("Scheme Code;...;Net Asset Value;Date", case and blanks ignored); without
// one, the scheme name is the fourth field, the NAV the fifth and the date the
// sixth. A line too short for the columns found is skipped. The file is read
// in place: `line` gets views that live as long as `body`.
void scan_nav_file(QByteArrayView body, const std::function<void(const NavLine&)>& line);

// The scheme lines as records.
std::vector<NavFileEntry> parse_nav_file(const QByteArray& body);

// A NAV field as a finite number ("21.5432"); absent for "N.A.", "1,234.56" and the like.
std::optional<double> read_nav_number(QByteArrayView text);

// The NAV of the first line whose scheme name contains `name` (case ignored)
// and whose NAV reads as a number.
std::optional<double> find_nav(const std::vector<NavFileEntry>& entries, const QString& name);

} // namespace kestrova::investments
