/*
 * Presents chosen rows of a shared, read-only snapshot as a flat Qt table. The row list rows_ maps
 * each view row to a snapshot row, and data() goes through it before reading anything. Dates,
 * amounts and names come from the snapshot's index, while ids and notes come from the raw cells.
 * Sorting rearranges only rows_, so the snapshot can be shared, and each change of rows or order
 * is wrapped in a model reset.
 */
#include "modules/expenses/widgets/expense_table_model.h"

#include "core/base/number_format.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

// Both arrays follow the order of the Column enum, which is used as their subscript; a column
// added or moved there must change in both.
const char* const kHeaders[] = {"ID", "Date", "Type", "Category", "Sub-category", "Mode", "Amount", "Notes"};
const char* const kColumns[] = {"id", "date", "type", "category", "sub_category", "transaction_mode", "amount", "notes"};

} // namespace

ExpenseTableModel::ExpenseTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The row numbers are not checked against the snapshot, so the caller must pass only rows it has.
// With a null snapshot the list should be empty too, as in clear(), because rowCount() looks at
// the list alone.
void ExpenseTableModel::set_rows(std::shared_ptr<const ExpenseSnapshot> snapshot, std::vector<qsizetype> rows)
{
    beginResetModel();
    snapshot_ = std::move(snapshot);
    rows_ = std::move(rows);
    if (snapshot_) {
        for (int c = 0; c < ColumnCount; ++c)
            columns_[c] = snapshot_->table.column_index(QString::fromLatin1(kColumns[c]));
        // Stamps are looked up by snapshot row: rows 4, 7, 9 with stamps 20, 30, 20 end up as 7,
        // 4, 9.
        const std::vector<std::int64_t>& stamps = snapshot_->index.stamps;
        // Newest first; rows of one moment keep their order.
        std::stable_sort(rows_.begin(), rows_.end(),
                         [&stamps](qsizetype a, qsizetype b) { return stamps[size_t(a)] > stamps[size_t(b)]; });
    }
    endResetModel();
}

void ExpenseTableModel::clear()
{
    set_rows(nullptr, {});
}

qint64 ExpenseTableModel::id_at(int row) const
{
    if (!snapshot_ || row < 0 || row >= int(rows_.size()))
        return -1;
    const auto id = snapshot_->table.cell(rows_[size_t(row)], columns_[Id]).to_int();
    return id ? *id : -1;
}

int ExpenseTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ExpenseTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ExpenseTableModel::date_text(std::int64_t day)
{
    // Days are Julian day numbers, so 2451545 reads 01/01/2000; kNoDay marks a row without a
    // usable date.
    return day == kNoDay ? QStringLiteral("Invalid Date") : QDate::fromJulianDay(day).toString(QStringLiteral("dd/MM/yyyy"));
}

QString ExpenseTableModel::amount_text(double amount)
{
    // A NaN amount is shown as zero, the same value sort() gives it, so its place in the order
    // agrees with its text.
    return u"\u20B9"_s + format_fixed(std::isnan(amount) ? 0.0 : amount, 2);
}

QString ExpenseTableModel::notes_text(const QString& notes)
{
    // A text of 50 characters stays whole; one of 51 becomes 47 plus three dots, 50 again.
    return notes.size() > 50 ? notes.left(47) + QStringLiteral("...") : notes;
}

QString ExpenseTableModel::text(qsizetype row, Column column) const
{
    // Expects a snapshot row, not a view row, and a non-null snapshot; data() sees to both.
    const ExpenseIndex& index = snapshot_->index;
    switch (column) {
    case Date: return date_text(index.days[size_t(row)]);
    case Amount: return amount_text(index.amounts[size_t(row)]);
    // A negative code means the row has no value here, and must be caught before it is used as a
    // subscript.
    case Type: return index.types[size_t(row)] < 0 ? QString() : index.type_names[index.types[size_t(row)]];
    case Category:
        return index.categories[size_t(row)] < 0 ? QString() : index.category_names[index.categories[size_t(row)]];
    case SubCategory:
        return index.sub_categories[size_t(row)] < 0 ? QString()
                                                     : index.sub_category_names[index.sub_categories[size_t(row)]];
    case Mode: return index.modes[size_t(row)] < 0 ? QString() : index.mode_names[index.modes[size_t(row)]];
    case Notes: return notes_text(cell_text(snapshot_->table, row, columns_[Notes]));
    case Id:
    case ColumnCount: break;
    }
    return cell_text(snapshot_->table, row, columns_[Id]);
}

QVariant ExpenseTableModel::data(const QModelIndex& index, int role) const
{
    if (!snapshot_ || !index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const qsizetype row = rows_[size_t(index.row())];
    const auto column = Column(index.column());
    switch (role) {
    case Qt::DisplayRole: return text(row, column);
    case Qt::TextAlignmentRole:
        if (column == Amount)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ToolTipRole:
        if (column == Notes)
            return cell_text(snapshot_->table, row, columns_[Notes]);
        return {};
    // Passes the view row because id_at() does its own mapping through rows_; passing row would
    // map it twice.
    case IdRole: return id_at(index.row());
    default: return {};
    }
}

QVariant ExpenseTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ExpenseTableModel::sort(int column, Qt::SortOrder order)
{
    if (!snapshot_ || column < 0 || column >= ColumnCount)
        return;
    const ExpenseIndex& index = snapshot_->index;
    const Table& table = snapshot_->table;
    // Descending swaps the operands instead of negating the test, so equal keys still compare as
    // equal and keep their current order both ways.
    const auto by_key = [&](auto key) {
        std::stable_sort(rows_.begin(), rows_.end(), [&](qsizetype a, qsizetype b) {
            return order == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
        });
    };
    // Compares precomputed ranks instead of names. With codes 2, -1, 0 and ranks 1, 2, 0 the keys
    // are 0, -1, 1, so the row without a value comes first when ascending.
    const auto ranked = [](const std::vector<int>& codes, const std::vector<int>& rank) {
        return [&codes, &rank](qsizetype row) { return codes[size_t(row)] < 0 ? -1 : rank[size_t(codes[size_t(row)])]; };
    };
    // A reset rather than a layout change: the order of 100k rows changes wholesale.
    beginResetModel();
    switch (Column(column)) {
    case Date: by_key([&](qsizetype row) { return index.stamps[size_t(row)]; }); break;
    case Amount:
        // NaN compares false with everything, which would break the consistent ordering
        // stable_sort requires, so it counts as 0.
        by_key([&](qsizetype row) { return std::isnan(index.amounts[size_t(row)]) ? 0.0 : index.amounts[size_t(row)]; });
        break;
    case Type: by_key(ranked(index.types, index.type_rank)); break;
    case Category: by_key(ranked(index.categories, index.category_rank)); break;
    case SubCategory: by_key(ranked(index.sub_categories, index.sub_category_rank)); break;
    case Mode: by_key(ranked(index.modes, index.mode_rank)); break;
    case Id: by_key([&](qsizetype row) { return table.cell(row, columns_[Id]).to_double().value_or(0.0); }); break;
    case Notes: {
        // Sized for the whole table because it is indexed by snapshot row, though only listed rows
        // are filled. Reading each full note once spares the comparisons repeated cell lookups.
        std::vector<QString> notes(size_t(table.row_count()));
        for (const qsizetype row : rows_)
            notes[size_t(row)] = cell_text(table, row, columns_[Notes]);
        by_key([&](qsizetype row) { return notes[size_t(row)]; });
        break;
    }
    case ColumnCount: break;
    }
    endResetModel();
}

} // namespace kestrova::expenses
