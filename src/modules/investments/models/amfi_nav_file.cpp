#include "modules/investments/models/amfi_nav_file.h"

#include <QList>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

QString squeezed(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c.toLower();
    return out;
}

struct Columns {
    int code = 0, name = 3, nav = 4;
};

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
    const QList<QByteArray> lines = body.trimmed().split('\n');
    for (const QByteArray& raw : lines) {
        if (!raw.contains(';'))
            continue;
        const QStringList fields = QString::fromUtf8(raw).split(u';');
        if (squeezed(fields.value(0)) == u"schemecode"_s) {
            Columns found;
            found.name = found.nav = -1;
            for (int i = 0; i < fields.size(); ++i) {
                const QString key = squeezed(fields[i]);
                if (key == u"schemecode"_s)
                    found.code = i;
                else if (key == u"schemename"_s)
                    found.name = i;
                else if (key == u"netassetvalue"_s)
                    found.nav = i;
            }
            if (found.name >= 0 && found.nav >= 0)
                columns = found;
            continue;
        }
        if (fields.size() < 5 || columns.name >= fields.size() || columns.nav >= fields.size())
            continue;
        entries.push_back({fields[columns.code].trimmed(), fields[columns.name].trimmed(), fields[columns.nav].trimmed()});
    }
    return entries;
}

std::optional<double> find_nav(const std::vector<NavFileEntry>& entries, const QString& name)
{
    for (const auto& entry : entries)
        if (entry.scheme_name.contains(name, Qt::CaseInsensitive))
            if (const auto nav = entry.nav())
                return nav;
    return std::nullopt;
}

} // namespace kestrova::investments
