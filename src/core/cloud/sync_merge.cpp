#include "core/cloud/sync_merge.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

namespace {

// Ids read as whole numbers where they are (2, 2.0 and "2" are one id).
QString id_text(const Cell& cell)
{
    if (cell.is_missing())
        return {};
    if (cell.kind() != CellKind::Text || !cell.text_value().trimmed().isEmpty()) {
        if (const auto number = cell.to_double(); number && std::isfinite(*number)
            && *number == std::trunc(*number) && std::abs(*number) < 9.0e15)
            return QString::number(qint64(*number));
    }
    return cell.to_display_text().trimmed();
}

QString row_key(const Table& table, qsizetype row, int id, int created)
{
    QString key = id_text(table.cell(row, id));
    if (created >= 0)
        key += u'\x1f' + table.cell(row, created).to_display_text();
    return key;
}

// Whether `a` is a later stamp than `b`; a missing stamp is the earliest.
bool later_stamp(const Cell& a, const Cell& b)
{
    if (a.is_missing() || (a.kind() == CellKind::Text && a.text_value().isEmpty()))
        return false;
    if (b.is_missing() || (b.kind() == CellKind::Text && b.text_value().isEmpty()))
        return true;
    if (a.kind() == CellKind::DateTime && b.kind() == CellKind::DateTime)
        return a.datetime_value() > b.datetime_value();
    return a.to_display_text() > b.to_display_text();
}

// The same values in every column the two rows share.
bool same_values(const Table& local, qsizetype l, const Table& remote, qsizetype r)
{
    for (int column = 0; column < local.column_count(); ++column) {
        const int other = remote.column_index(local.column_name(column));
        if (other >= 0 && local.cell(l, column).to_display_text() != remote.cell(r, other).to_display_text())
            return false;
    }
    return true;
}

} // namespace

SyncRowKeys::SyncRowKeys(const Table& local, const Table& remote)
    : local_(local)
    , remote_(remote)
    , id_local_(local.column_index(u"id"_s))
    , id_remote_(remote.column_index(u"id"_s))
    , created_local_(local.column_index(u"created_at"_s))
    , created_remote_(remote.column_index(u"created_at"_s))
{
}

QString SyncRowKeys::local_key(qsizetype row) const
{
    return row_key(local_, row, id_local_, with_created_at() ? created_local_ : -1);
}

QString SyncRowKeys::remote_key(qsizetype row) const
{
    return row_key(remote_, row, id_remote_, with_created_at() ? created_remote_ : -1);
}

std::optional<QStringList> table_row_keys(const Table& table)
{
    const int id = table.column_index(u"id"_s);
    if (id < 0)
        return std::nullopt;
    const int created = table.column_index(u"created_at"_s);
    QStringList keys;
    keys.reserve(table.row_count());
    for (qsizetype row = 0; row < table.row_count(); ++row)
        keys << row_key(table, row, id, created);
    return keys;
}

Table merge_for_sync(const SyncMergeInput& input)
{
    const Table& local = input.local;
    const Table& remote = input.remote;
    const SyncRowKeys keys(local, remote);
    const auto in_base = [&](const QString& key) { return input.base && input.base->contains(key); };

    std::vector<QString> local_keys(size_t(local.row_count()));
    std::vector<QString> remote_keys(size_t(remote.row_count()));
    QHash<QString, qsizetype> local_by_key;
    QHash<QString, qsizetype> remote_by_key;
    for (qsizetype row = 0; row < local.row_count(); ++row) {
        local_keys[size_t(row)] = keys.local_key(row);
        if (!local_by_key.contains(local_keys[size_t(row)]))
            local_by_key.insert(local_keys[size_t(row)], row);
    }
    for (qsizetype row = 0; row < remote.row_count(); ++row) {
        remote_keys[size_t(row)] = keys.remote_key(row);
        if (!remote_by_key.contains(remote_keys[size_t(row)]))
            remote_by_key.insert(remote_keys[size_t(row)], row);
    }

    // A row this side synced that is gone remotely, while a new remote row
    // carries its creation stamp: the other installation gave it another id.
    std::vector<qsizetype> counterpart(size_t(remote.row_count()), -1);
    if (keys.with_created_at() && input.base) {
        const int local_created = local.column_index(u"created_at"_s);
        const int remote_created = remote.column_index(u"created_at"_s);
        QHash<QString, qsizetype> moved;
        for (qsizetype row = 0; row < local.row_count(); ++row) {
            const QString& key = local_keys[size_t(row)];
            const QString created = local.cell(row, local_created).to_display_text();
            if (!created.isEmpty() && in_base(key) && !remote_by_key.contains(key) && !moved.contains(created))
                moved.insert(created, row);
        }
        for (qsizetype row = 0; row < remote.row_count() && !moved.isEmpty(); ++row) {
            const QString& key = remote_keys[size_t(row)];
            if (local_by_key.contains(key) || in_base(key))
                continue;
            const auto found = moved.constFind(remote.cell(row, remote_created).to_display_text());
            if (found != moved.cend()) {
                counterpart[size_t(row)] = found.value();
                moved.erase(found);
            }
        }
    }

    struct Out {
        bool from_local;
        qsizetype row;
        bool incoming;                  // new on the remote side
        qsizetype id_from_remote = -1;  // the id to take from this remote row
        std::optional<std::int64_t> new_id;
    };
    std::vector<Out> out;
    out.reserve(size_t(local.row_count() + remote.row_count()));
    std::vector<bool> local_used(size_t(local.row_count()), false);
    const int local_updated = local.column_index(u"updated_at"_s);
    const int remote_updated = remote.column_index(u"updated_at"_s);
    const auto local_wins = [&](qsizetype l, qsizetype r) {
        if (input.local_unchanged || local_updated < 0)
            return false;
        return later_stamp(local.cell(l, local_updated),
                           remote_updated >= 0 ? remote.cell(r, remote_updated) : Cell());
    };

    for (qsizetype row = 0; row < remote.row_count(); ++row) {
        const QString& key = remote_keys[size_t(row)];
        qsizetype mine = -1;
        bool moved = false;
        if (const auto found = local_by_key.constFind(key); found != local_by_key.cend() && !local_used[size_t(*found)]) {
            // A row can be edited in two places only once both had it: two
            // new rows that merely share id and stamp are two rows.
            const bool both_new = keys.with_created_at() && input.base && !in_base(key)
                                  && !same_values(local, *found, remote, row);
            if (!both_new)
                mine = *found;
        } else if (counterpart[size_t(row)] >= 0) {
            mine = counterpart[size_t(row)];
            moved = true;
        }
        if (mine >= 0) {
            local_used[size_t(mine)] = true;
            if (local_wins(mine, row))
                out.push_back({true, mine, false, moved ? row : -1, std::nullopt});
            else
                out.push_back({false, row, false, -1, std::nullopt});
            continue;
        }
        if (in_base(key))
            continue; // deleted here since the last sync
        out.push_back({false, row, true, -1, std::nullopt});
    }
    for (qsizetype row = 0; row < local.row_count(); ++row) {
        if (local_used[size_t(row)])
            continue;
        const QString& key = local_keys[size_t(row)];
        if (in_base(key) && !remote_by_key.contains(key))
            continue; // deleted on the other side since the last sync
        out.push_back({true, row, false, -1, std::nullopt});
    }

    // A new remote row whose id another kept row holds is a different row
    // made elsewhere with the same next id: it moves to the next free id.
    const int local_id = local.column_index(u"id"_s);
    const int remote_id = remote.column_index(u"id"_s);
    if (keys.with_created_at()) {
        const auto id_of = [&](const Out& o) {
            if (o.id_from_remote >= 0)
                return id_text(remote.cell(o.id_from_remote, remote_id));
            return o.from_local ? id_text(local.cell(o.row, local_id)) : id_text(remote.cell(o.row, remote_id));
        };
        QSet<QString> taken;
        std::int64_t largest = 0;
        for (const Out& o : out) {
            const QString id = id_of(o);
            bool whole = false;
            const qint64 number = id.toLongLong(&whole);
            if (whole)
                largest = std::max<std::int64_t>(largest, number);
            if (!o.incoming)
                taken.insert(id);
        }
        for (Out& o : out) {
            if (!o.incoming)
                continue;
            const QString id = id_of(o);
            if (!id.isEmpty() && taken.contains(id)) {
                o.new_id = ++largest;
                taken.insert(QString::number(*o.new_id));
            } else {
                taken.insert(id);
            }
        }
    }

    Table merged;
    for (int column = 0; column < local.column_count(); ++column)
        merged.add_column(local.column_name(column), local.column_kind(column));
    for (int column = 0; column < remote.column_count(); ++column) {
        if (!merged.has_column(remote.column_name(column)))
            merged.add_column(remote.column_name(column), remote.column_kind(column));
    }
    std::vector<int> from_local;
    std::vector<int> from_remote;
    for (int column = 0; column < merged.column_count(); ++column) {
        from_local.push_back(local.column_index(merged.column_name(column)));
        from_remote.push_back(remote.column_index(merged.column_name(column)));
    }
    const int merged_id = merged.column_index(u"id"_s);
    merged.reserve_rows(qsizetype(out.size()));
    std::vector<Cell> cells(size_t(merged.column_count()));
    for (const Out& o : out) {
        const Table& source = o.from_local ? local : remote;
        const std::vector<int>& map = o.from_local ? from_local : from_remote;
        for (size_t column = 0; column < cells.size(); ++column)
            cells[column] = map[column] >= 0 ? source.cell(o.row, map[column]) : Cell();
        if (o.id_from_remote >= 0)
            cells[size_t(merged_id)] = remote.cell(o.id_from_remote, remote_id);
        if (o.new_id)
            cells[size_t(merged_id)] = Cell(*o.new_id);
        merged.append_row(cells);
    }
    return merged;
}

} // namespace kestrova
