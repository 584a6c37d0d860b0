/*
 * Finds, repairs and checks the ids of the stored budget categories. Methods that need the table
 * load it through read(), and budget_id_value decides for all of them which cells count as ids.
 * The two repairs change the loaded table in memory and write it back whole, so a failed write is
 * reported as a failed repair. A single row takes another path: ensure_category_has_valid_id gives
 * it a number, then validate_category_for_database checks it against the rows already stored.
 */
#include "modules/budget/models/budget_category_id_manager.h"

#include "modules/budget/models/budget_category.h"

#include <QLoggingCategory>
#include <QObject>
#include <QSet>

#include <algorithm>

namespace kestrova::budget {

Q_LOGGING_CATEGORY(lcBudgetIds, "src.modules.budget.models.budget_category_id_manager.BudgetCategoryIDManager")

namespace {

const QString kModule = QStringLiteral("budget");
const QString kFile = QStringLiteral("budget_categories.csv");
// Bounds only the list of gaps. With ids 1 and 50000 the list stops after 2 to 10001, while the
// maximum and the next free id still come from all rows.
constexpr size_t kMaxListedGaps = 10000;

// The first entry with the key wins. An absent key gives an invalid QVariant, whose text is empty,
// so a missing name fails the same check as a blank one.
QVariant entry(const RowData& row, const QString& key)
{
    for (const auto& [name, value] : row) {
        if (name == key)
            return value;
    }
    return {};
}

// A whole-table write that tells whether it reached the disk.
QString write_checked(DataManager* store, const Table& table)
{
    // An empty text means success; anything else is the reason for the failure, which both repairs
    // pass on in their message.
    return store->write_csv_checked(kModule, kFile, table);
}

// Ids written back as whole numbers, never as "6.0" from a column with a gap.
void store_ids(Table& table, int column, const std::vector<std::int64_t>& ids)
{
    // The list is indexed by row, so it must hold one id for every row of the table.
    for (qsizetype row = 0; row < table.row_count(); ++row)
        table.set_cell(row, column, Cell(ids[size_t(row)]));
    // The conversion comes after the fill, when no cell of the column is blank any more.
    table.convert_column(column, ColumnKind::Int);
}

} // namespace

// The store is borrowed, not owned, and must outlive this object.
BudgetCategoryIDManager::BudgetCategoryIDManager(DataManager* data_manager) : data_manager_(data_manager) {}

Table BudgetCategoryIDManager::read()
{
    return data_manager_->read_csv(kModule, kFile, budget_category_columns());
}

bool BudgetCategoryIDManager::validate_id(const QVariant& id)
{
    return budget_id_value(id).has_value();
}

// Goes one past the largest id and does not reuse gaps: 2 and 7 give 8. The search starts from 0,
// so an empty table or one with only negative ids gives 1. Nothing is reserved, so a second call
// before the row is stored gives the same number.
std::int64_t BudgetCategoryIDManager::get_next_available_id()
{
    const Table table = read();
    const int column = table.column_index(QStringLiteral("id"));
    std::int64_t largest = 0;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        if (const auto id = budget_id_value(table.cell(row, column)))
            largest = std::max(largest, *id);
    }
    return largest + 1;
}

// Works in two passes, because the largest valid id must be known before the first blank is
// filled. Cells 4, blank, 7, blank become 4, 8, 7, 9. Valid ids keep their values, repeats
// included; those are left to compact_id_sequence.
IdRepairResult BudgetCategoryIDManager::assign_missing_ids()
{
    IdRepairResult result;
    Table table = read();
    if (!table.has_rows()) {
        result.success = true;
        result.message = QStringLiteral("No categories found");
        return result;
    }
    const int column = table.column_index(QStringLiteral("id"));
    const int name_column = table.column_index(QStringLiteral("name"));
    std::vector<std::optional<std::int64_t>> ids;
    QSet<std::int64_t> taken;
    std::int64_t largest = 0;
    bool any_valid = false;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        ids.push_back(budget_id_value(table.cell(row, column)));
        if (ids.back()) {
            taken.insert(*ids.back());
            largest = any_valid ? std::max(largest, *ids.back()) : *ids.back();
            any_valid = true;
        }
    }
    std::int64_t next = any_valid ? largest + 1 : 1;
    std::vector<std::int64_t> stored;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        auto& id = ids[size_t(row)];
        if (!id) {
            while (taken.contains(next))
                ++next;
            id = next;
            taken.insert(next);
            ++result.ids_assigned;
            qCInfo(lcBudgetIds).noquote() << QStringLiteral("Assigned ID %1 to category '%2'")
                                                 .arg(next)
                                                 .arg(table.cell(row, name_column).to_display_text());
            ++next;
        }
        stored.push_back(*id);
    }
    // With no id assigned the file is not written at all.
    if (result.ids_assigned > 0) {
        store_ids(table, column, stored);
        if (const QString failure = write_checked(data_manager_, table); !failure.isEmpty()) {
            // The counts are cleared so that no caller reports ids that never reached the disk.
            result = {};
            result.message = QStringLiteral("Error: ") + failure;
            return result;
        }
    }
    result.success = true;
    result.categories_processed = table.row_count();
    result.message = QStringLiteral("Processed %1 categories, assigned %2 new IDs")
                         .arg(result.categories_processed)
                         .arg(result.ids_assigned);
    return result;
}

// Numbers the rows by position, whatever they held: 5, 5, 9 become 1, 2, 3. Ids kept elsewhere no
// longer match afterwards, and id_mapping is the link from old to new. It is keyed by the old
// text, so a repeated id maps to its last row, here 5 to 2.
IdRepairResult BudgetCategoryIDManager::compact_id_sequence()
{
    IdRepairResult result;
    Table table = read();
    if (!table.has_rows()) {
        result.success = true;
        result.message = QStringLiteral("No categories found");
        return result;
    }
    const int column = table.column_index(QStringLiteral("id"));
    std::vector<std::int64_t> stored;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const std::int64_t new_id = row + 1;
        // The old text has to be taken before store_ids overwrites the column.
        result.id_mapping.insert(table.cell(row, column).to_display_text(), new_id);
        stored.push_back(new_id);
    }
    store_ids(table, column, stored);
    if (const QString failure = write_checked(data_manager_, table); !failure.isEmpty()) {
        result = {};
        result.message = QStringLiteral("Error: ") + failure;
        return result;
    }
    result.success = true;
    result.categories_processed = table.row_count();
    result.message = QStringLiteral("Successfully compacted %1 category IDs").arg(result.categories_processed);
    return result;
}

// Works on its own copy of the row and returns it. A valid id is kept without a look at the table;
// whether it is already in use is for validate_category_for_database to tell.
RowData BudgetCategoryIDManager::ensure_category_has_valid_id(RowData row)
{
    if (validate_id(entry(row, QStringLiteral("id"))))
        return row;
    const std::int64_t id = get_next_available_id();
    bool replaced = false;
    for (auto& [name, value] : row) {
        if (name == u"id") {
            value = QVariant(qlonglong(id));
            replaced = true;
        }
    }
    // A row without an id entry gets one at the front, where add_budget_category reads it for its
    // log line.
    if (!replaced)
        row.prepend({QStringLiteral("id"), QVariant(qlonglong(id))});
    qCInfo(lcBudgetIds).noquote() << QStringLiteral("Assigned ID %1 to category '%2'")
                                         .arg(id)
                                         .arg(entry(row, QStringLiteral("name")).toString());
    return row;
}

// An id already in the table is accepted only under the same name. With 3 stored for Rent, a row
// of 3 and Rent passes, while 3 and Food is refused with a message that names Rent.
std::pair<bool, QString> BudgetCategoryIDManager::validate_category_for_database(const RowData& row)
{
    const QVariant raw_id = entry(row, QStringLiteral("id"));
    const auto id = budget_id_value(raw_id);
    if (!id)
        return {false, QStringLiteral("Invalid ID: ") + raw_id.toString()};
    const QString name = entry(row, QStringLiteral("name")).toString();
    if (name.trimmed().isEmpty())
        return {false, QStringLiteral("Category name is required")};
    const Table table = read();
    const int column = table.column_index(QStringLiteral("id"));
    const int name_column = table.column_index(QStringLiteral("name"));
    for (qsizetype r = 0; r < table.row_count(); ++r) {
        // The wanted id is known to be valid here, so a blank or broken cell, which yields no
        // value, cannot match it.
        if (budget_id_value(table.cell(r, column)) != id)
            continue;
        const QString existing = table.cell(r, name_column).to_display_text();
        if (existing != name)
            return {false, QStringLiteral("ID %1 already exists for category '%2'").arg(*id).arg(existing)};
    }
    return {true, QStringLiteral("Valid")};
}

// Ids 1, 3, 3 and a blank give three valid, one invalid, maximum 3, duplicate 3, gap 2 and next id
// 4.
IdStatistics BudgetCategoryIDManager::get_id_statistics()
{
    IdStatistics stats;
    const Table table = read();
    if (!table.has_rows())
        return stats;
    const int column = table.column_index(QStringLiteral("id"));
    QSet<std::int64_t> seen;
    stats.total_categories = table.row_count();
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto id = budget_id_value(table.cell(row, column));
        if (!id) {
            ++stats.invalid_ids;
            continue;
        }
        ++stats.valid_ids;
        // The first valid id replaces the default 0, so a column of only negative ids reports its
        // real maximum; the gap search, which starts at 1, then finds nothing.
        stats.max_id = stats.valid_ids == 1 ? *id : std::max(stats.max_id, *id);
        // The first occurrence is not listed, so an id held by three rows appears here twice.
        if (seen.contains(*id))
            stats.duplicate_ids.push_back(*id);
        seen.insert(*id);
    }
    // A hand-edited id of many digits must not stall the page: the list is
    // cut, and one gap is all the repair needs to know.
    for (std::int64_t n = 1; n <= stats.max_id && stats.id_gaps.size() < kMaxListedGaps; ++n) {
        if (!seen.contains(n))
            stats.id_gaps.push_back(n);
    }
    stats.next_available_id = stats.valid_ids > 0 ? stats.max_id + 1 : 1;
    return stats;
}

} // namespace kestrova::budget
