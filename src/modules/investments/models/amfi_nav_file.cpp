/*
 * Turns the semicolon-separated AMFI price file into entries, one per scheme row. parse_nav_file
 * walks the lines with two pieces of running state: the column layout, which a header row can
 * change, and the latest heading, which is copied into the entries below it. Prices stay as text
 * until nav() is called, so callers can tell a placeholder from a broken number.
 */
#include "modules/investments/models/amfi_nav_file.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Lets header cells match whatever their spacing or case: "Net Asset Value" becomes
// "netassetvalue".
QString squeezed(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c.toLower();
    return out;
}

// The defaults apply until a usable header row is met. Only code, name and price decide how many
// fields a row needs, so by default 5 are enough and the date may be absent.
struct Columns {
    int code = 0, payout = 1, reinvest = 2, name = 3, nav = 4, date = 5;
    int needed() const { return std::max({code, name, nav}) + 1; }
};

QString field(const QStringList& fields, int index) { return index >= 0 ? fields.value(index).trimmed() : QString(); }

} // namespace

std::optional<double> NavFileEntry::nav() const
{
    bool ok = false;
    const double value = nav_text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::vector<NavFileEntry> parse_nav_file(const QByteArray& body)
{
    std::vector<NavFileEntry> entries;
    Columns columns;
    QByteArrayView text(body);
    // A byte order mark would otherwise stick to the first cell and keep the header from being
    // recognised.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QString heading;
    const QList<QByteArray> lines = text.toByteArray().trimmed().split('\n');
    for (const QByteArray& raw : lines) {
        if (!raw.contains(';')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.isEmpty() && !line.startsWith(u"Scheme Code"_s) && !line.startsWith(u"Total"_s))
                heading = line;
            continue;
        }
        const QStringList fields = QString::fromUtf8(raw).split(u';');
        if (squeezed(fields.value(0)) == u"schemecode"_s) {
            Columns found;
            // Columns the header does not name must read as empty, not fall back to their default
            // positions.
            found.name = found.nav = found.payout = found.reinvest = found.date = -1;
            for (int i = 0; i < fields.size(); ++i) {
                const QString key = squeezed(fields[i]);
                if (key == u"schemecode"_s)
                    found.code = i;
                else if (key == u"schemename"_s)
                    found.name = i;
                else if (key == u"netassetvalue"_s)
                    found.nav = i;
                else if (key == u"date"_s)
                    found.date = i;
                else if (key.startsWith(u"isindivpayout"_s) || key.startsWith(u"isingrowth"_s))
                    found.payout = i;
                else if (key.startsWith(u"isindivreinvest"_s))
                    found.reinvest = i;
            }
            // A header without a name or price column is ignored, and the previous layout stays in
            // force.
            if (found.name >= 0 && found.nav >= 0)
                columns = found;
            continue;
        }
        if (fields.size() < columns.needed())
            continue;
        entries.push_back({field(fields, columns.code), field(fields, columns.name), field(fields, columns.nav),
                           field(fields, columns.payout), field(fields, columns.reinvest), field(fields, columns.date),
                           heading});
    }
    return entries;
}

// Returns the first readable price among entries whose name contains the text. A match with a
// price such as "N.A." is passed over and the search goes on.
std::optional<double> find_nav(const std::vector<NavFileEntry>& entries, const QString& name)
{
    for (const auto& entry : entries)
        if (entry.scheme_name.contains(name, Qt::CaseInsensitive))
            if (const auto nav = entry.nav())
                return nav;
    return std::nullopt;
}

} // namespace kestrova::investments
