/*
 * Reads, seeds and changes the expense categories, going to the store on each call instead of
 * keeping a copy in the model. Queries pass through get_categories and pick columns by name.
 * Adding and updating first compare the category, sub-category and type with every stored row,
 * active or not, and refuse a duplicate. Deleting is refused while an expense still carries the
 * pair. Refusals are sent out through report and return false; otherwise the store's own result is
 * returned.
 */
#include "modules/expenses/models/expense_data_model.h"

#include "core/store/data_manager.h"
#include "core/store/default_rows.h"
#include "modules/expenses/models/expense_model_log.h"

#include <QSet>

#include <algorithm>
#include <exception>

namespace kestrova::expenses {

namespace {

// The names are UTF-16 literals, turned into QString when the rows are seeded. Each entry must
// fill all five slots, as the seeding loop visits every slot without a check for null.
struct DefaultCategory {
    const char16_t* category;
    const char16_t* sub_categories[5];
};

// Order matters: ids are numbered along this list, so the twelve entries of five give ids 1 to 60,
// with Transportation / Fuel at 6. Moving or inserting an entry changes the ids of those after it.
// A sub-category may stand under several categories, as Groceries does; only the pair is unique.
const DefaultCategory kDefaults[] = {
    {u"Food & Dining", {u"Restaurants", u"Groceries", u"Fast Food", u"Coffee", u"Delivery"}},
    {u"Transportation", {u"Fuel", u"Public Transport", u"Taxi/Uber", u"Parking", u"Maintenance"}},
    {u"Shopping", {u"Clothing", u"Electronics", u"Books", u"Home & Garden", u"Groceries"}},
    {u"Entertainment", {u"Movies", u"Games", u"Sports", u"Hobbies", u"Subscriptions"}},
    {u"Bills & Utilities", {u"Electricity", u"Water", u"Internet", u"Phone", u"Insurance"}},
    {u"Healthcare", {u"Doctor", u"Pharmacy", u"Dental", u"Vision", u"Fitness"}},
    {u"Education", {u"Courses", u"Books", u"Supplies", u"Tuition", u"Certification"}},
    {u"Travel", {u"Flights", u"Hotels", u"Car Rental", u"Activities", u"Food"}},
    {u"Personal Care", {u"Haircut", u"Cosmetics", u"Spa", u"Clothing", u"Accessories"}},
    {u"Gifts & Donations", {u"Gifts", u"Charity", u"Tips", u"Religious", u"Social"}},
    {u"Business", {u"Office Supplies", u"Software", u"Equipment", u"Travel", u"Meals"}},
    {u"Other", {u"Miscellaneous", u"Unexpected", u"Emergency", u"Investment", u"Savings"}},
};

// Whole seconds, largest unit first, so that stamps compare in time order as plain text.
QString stamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The flag may come back from the file as a bool, a number or text, so each kind is read its own
// way. The number 2 and the text " Yes " count as active; the text "on" and any kind not listed
// count as inactive.
bool is_active(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Bool: return cell.bool_value();
    case CellKind::Int: return cell.int_value() != 0;
    case CellKind::Float: return cell.float_value() != 0;
    case CellKind::Text: {
        const QString text = cell.text_value().trimmed().toLower();
        return text == u"true" || text == u"1" || text == u"yes";
    }
    default: return false;
    }
}

// Names and types are compared through this text, exactly and with case, so "travel" and "Travel"
// are different categories.
QString text(const Table& table, qsizetype row, int column)
{
    return table.cell(row, column).to_display_text();
}

// The row of a category id, -1 when absent.
qsizetype row_of_id(const Table& table, qint64 id)
{
    const int column = table.column_index(QStringLiteral("id"));
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        // Compared as numbers, so an id read as 7.0 still matches 7. A cell that gives no number
        // is passed over, and the first match wins.
        const auto value = table.cell(row, column).to_double();
        if (value && *value == double(id))
            return row;
    }
    return -1;
}

// A set has no fixed order, so the names are sorted to give the same list each time. The order is
// by character code: "Zoo" comes before "apple".
QStringList sorted_distinct(const QSet<QString>& names)
{
    QStringList list(names.begin(), names.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// The column order here differs from that of the seeded table, which starts with id, so columns
// are found by name and not by position.
const QStringList& ExpenseDataModel::categories_columns()
{
    static const QStringList columns = {
        QStringLiteral("category"),   QStringLiteral("sub_category"), QStringLiteral("is_active"),
        QStringLiteral("created_at"), QStringLiteral("updated_at"),   QStringLiteral("source"),
        QStringLiteral("id"),         QStringLiteral("category_type"), QStringLiteral("color"),
        QStringLiteral("icon"),       QStringLiteral("ml_parent_id"), QStringLiteral("ml_child_id")};
    return columns;
}

// Runs from the constructor. The callback captures the store pointer and not the model, and does
// its work only if the store calls it.
void ExpenseDataModel::ensure_default_categories()
{
    // Every installation writes the same rows (ids, stamps), so the account's
    // copy and this one meet as one row each; and none while the account's copy may still come.
    data_manager_->seed_default(module_name, categories_filename, [store = data_manager_] {
        Table table({QStringLiteral("id"), QStringLiteral("category"), QStringLiteral("sub_category"),
                     QStringLiteral("is_active"), QStringLiteral("created_at"), QStringLiteral("updated_at")});
        std::int64_t id = 1;
        for (const DefaultCategory& entry : kDefaults) {
            for (const char16_t* sub : entry.sub_categories) {
                const QString category = QString::fromUtf16(entry.category);
                const QString sub_category = QString::fromUtf16(sub);
                // The stamp is derived from the names alone, for example "Travel/Hotels", and not
                // from the clock, which is what keeps it equal between installations.
                const QString created = default_rows::stamp_text(category + u'/' + sub_category);
                table.append_row({Cell(id++), Cell(category), Cell(sub_category), Cell(true), Cell(created),
                                  Cell(created)});
            }
        }
        store->write_csv(module_name, categories_filename, table);
    });
}

// An empty type returns every row, inactive ones included; callers that want only active rows must
// check the flag themselves.
Table ExpenseDataModel::get_categories(const QString& category_type)
{
    Table table = data_manager_->read_csv(module_name, categories_filename, categories_columns());
    if (category_type.isEmpty())
        return table;
    const int column = table.column_index(QStringLiteral("category_type"));
    return table.filter([&](const Table& t, qsizetype row) { return text(t, row, column) == category_type; });
}

// Many rows share one category, so the set reduces them: the five seeded Travel rows give one
// "Travel". A category is listed as long as one of its rows is active.
QStringList ExpenseDataModel::get_category_list(const QString& category_type)
{
    const Table table = get_categories(category_type);
    const int active = table.column_index(QStringLiteral("is_active"));
    const int category = table.column_index(QStringLiteral("category"));
    QSet<QString> names;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        if (is_active(table.cell(row, active)) && !table.cell(row, category).is_missing())
            names.insert(text(table, row, category));
    }
    return sorted_distinct(names);
}

// An empty category gathers the sub-categories of all categories, and a name found under several,
// such as Books, appears once.
QStringList ExpenseDataModel::get_subcategory_list(const QString& category, const QString& category_type)
{
    const Table table = get_categories(category_type);
    const int active = table.column_index(QStringLiteral("is_active"));
    const int category_column = table.column_index(QStringLiteral("category"));
    const int sub = table.column_index(QStringLiteral("sub_category"));
    QSet<QString> names;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        if (!is_active(table.cell(row, active)) || table.cell(row, sub).is_missing())
            continue;
        if (category.isEmpty() || text(table, row, category_column) == category)
            names.insert(text(table, row, sub));
    }
    return sorted_distinct(names);
}

bool ExpenseDataModel::add_category(const QString& category, const QString& sub_category, const QString& category_type)
{
    // Read without a type filter, so the duplicate check also sees inactive rows.
    const Table table = get_categories();
    const int c = table.column_index(QStringLiteral("category"));
    const int s = table.column_index(QStringLiteral("sub_category"));
    const int t = table.column_index(QStringLiteral("category_type"));
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        if (text(table, row, c) == category && text(table, row, s) == sub_category
            && text(table, row, t) == category_type) {
            report(QStringLiteral("Category/subcategory combination already exists"));
            return false;
        }
    }
    const QString created = stamp(now());
    const RowData row = {{QStringLiteral("category"), category},     {QStringLiteral("sub_category"), sub_category},
                         {QStringLiteral("is_active"), true},        {QStringLiteral("category_type"), category_type},
                         {QStringLiteral("created_at"), created},    {QStringLiteral("updated_at"), created}};
    const bool added = data_manager_->append_row(module_name, categories_filename, row, categories_columns());
    // The mirror is tried only once the store has taken the row. Its failure is logged and leaves
    // the result alone, since the category is already saved.
    if (added && mirror_) {
        try {
            const MirrorResult result = mirror_->add_category_to_both(category, sub_category);
            if (result.ok)
                qCInfo(lcExpenseModel).noquote() << QStringLiteral("✅ Category synced with bank analyzer: %1 - %2")
                                                        .arg(category, sub_category);
            else
                qCWarning(lcExpenseModel).noquote()
                    << QStringLiteral("Failed to sync category with bank analyzer: ") + result.message;
        } catch (const std::exception& error) {
            // An exception from the mirror stops here, so the caller still learns that the row was
            // added.
            qCWarning(lcExpenseModel).noquote()
                << QStringLiteral("Could not sync category with bank analyzer: ") + QString::fromUtf8(error.what());
        }
    }
    return added;
}

// Passing no type keeps the stored one, while an empty string replaces it with an empty type.
// Saving also sets the row active, so editing an inactive category brings it back; created_at is
// not part of the update.
bool ExpenseDataModel::update_category(qint64 id, const QString& category, const QString& sub_category,
                                       const std::optional<QString>& category_type)
{
    const Table table = get_categories();
    const qsizetype found = row_of_id(table, id);
    if (found < 0) {
        report(QStringLiteral("Category not found"));
        return false;
    }
    const int c = table.column_index(QStringLiteral("category"));
    const int s = table.column_index(QStringLiteral("sub_category"));
    const int t = table.column_index(QStringLiteral("category_type"));
    const QString type = category_type.value_or(text(table, found, t));
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        // The row being edited is left out, or saving it with its names unchanged would be refused
        // as its own duplicate.
        if (row != found && text(table, row, c) == category && text(table, row, s) == sub_category
            && text(table, row, t) == type) {
            report(QStringLiteral("Category/subcategory combination already exists"));
            return false;
        }
    }
    const RowData update = {{QStringLiteral("category"), category},
                            {QStringLiteral("sub_category"), sub_category},
                            {QStringLiteral("category_type"), type},
                            {QStringLiteral("is_active"), true},
                            {QStringLiteral("updated_at"), stamp(now())}};
    return data_manager_->update_row(module_name, categories_filename, QVariant(qlonglong(id)), update);
}

// Expenses refer to a category by its names and not by its id, so use is counted by comparing both
// names; the category type plays no part. With no expenses, or an id that is not found, the
// request goes straight to the store.
bool ExpenseDataModel::delete_category(qint64 id)
{
    const Table expenses = get_all_expenses();
    if (expenses.has_rows()) {
        const Table table = get_categories();
        const qsizetype found = row_of_id(table, id);
        if (found >= 0) {
            const QString category = text(table, found, table.column_index(QStringLiteral("category")));
            const QString sub = text(table, found, table.column_index(QStringLiteral("sub_category")));
            const int ec = expenses.column_index(QStringLiteral("category"));
            const int es = expenses.column_index(QStringLiteral("sub_category"));
            qsizetype uses = 0;
            for (qsizetype row = 0; row < expenses.row_count(); ++row)
                uses += text(expenses, row, ec) == category && text(expenses, row, es) == sub;
            // Two expenses under Travel / Hotels give uses = 2, and the row stays.
            if (uses > 0) {
                // Joined, not formatted: a name may itself hold "%1".
                report(QStringLiteral("Cannot delete category '") + category + QStringLiteral(" - ") + sub
                       + QStringLiteral("' as it is being used in ") + QString::number(uses)
                       + QStringLiteral(" expense(s)"));
                return false;
            }
        }
    }
    return data_manager_->delete_row(module_name, categories_filename, QVariant(qlonglong(id)));
}

// Sets the flag to the given value and does not flip it, so repeating a call leaves the same
// status. Expenses are not checked: a category in use can be made inactive, which takes it out of
// the lists but keeps its row.
bool ExpenseDataModel::toggle_category_status(qint64 id, bool is_active)
{
    const RowData update = {{QStringLiteral("is_active"), is_active}, {QStringLiteral("updated_at"), stamp(now())}};
    return data_manager_->update_row(module_name, categories_filename, QVariant(qlonglong(id)), update);
}

} // namespace kestrova::expenses
