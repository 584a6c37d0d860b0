/*
 * Turns income records into rows of finished display texts and serves them to a table view.
 * row_texts formats one record without touching the model's state, set_rows swaps in a whole list,
 * and data and headerData answer the view. By then the cells are plain strings, so the status tint
 * is chosen by comparing text.
 */
#include "modules/income/widgets/income_records_model.h"

#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"

#include <QColor>

namespace kestrova::income {

IncomeRecordsModel::IncomeRecordsModel(QObject* parent) : QAbstractTableModel(parent) {}

// The order must follow the Column enum, because text and data index the array by those values:
// Goal is 7, so goal_inc stands eighth. A progress of 87.5 becomes "87.5%", and a record without
// an id gets an empty first cell.
IncomeRecordsModel::RowTexts IncomeRecordsModel::row_texts(const IncomeRecord& record)
{
    return {record.id ? QString::number(*record.id) : QString(), date_text(record.date),
            format_money_plain(record.amount(QStringLiteral("zomato"))), format_money_plain(record.amount(QStringLiteral("swiggy"))),
            format_money_plain(record.amount(QStringLiteral("shadow_fax"))),
            format_money_plain(record.amount(QStringLiteral("other_sources"))), format_money_plain(record.earned),
            format_money_plain(record.goal_inc), format_fixed(record.progress, 1) + u'%', record.status, record.notes};
}

void IncomeRecordsModel::set_rows(std::vector<RowTexts> rows)
{
    // The swap has to sit between the two reset calls, so that views and proxies drop their old
    // indexes before they read rows again.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QString IncomeRecordsModel::text(int row, int column) const
{
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= ColumnCount)
        return {};
    return rows_[size_t(row)][size_t(column)];
}

int IncomeRecordsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int IncomeRecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant IncomeRecordsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString& cell = rows_[size_t(index.row())][size_t(index.column())];
    if (role == Qt::DisplayRole)
        return cell;
    if (index.column() == Status && (role == Qt::BackgroundRole || role == Qt::ForegroundRole)) {
        // The match is exact, and a status outside these three stays untinted. Black text goes
        // with the pale fills to stay readable under a dark theme.
        const QString background = cell == u"Exceeded"      ? QStringLiteral("#e8f5e8")
                                   : cell == u"Completed"   ? QStringLiteral("#e3f2fd")
                                   : cell == u"In Progress" ? QStringLiteral("#fff3e0")
                                                            : QString();
        if (background.isEmpty())
            return {};
        return role == Qt::BackgroundRole ? QVariant(QColor(background)) : QVariant(QColor(Qt::black));
    }
    return {};
}

QVariant IncomeRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char16_t* titles[ColumnCount] = {u"ID",    u"Date", u"Zomato",   u"Swiggy", u"Shadow Fax", u"Other",
                                                  u"Total", u"Goal", u"Progress", u"Status", u"Notes"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf16(titles[section]);
    // Row headers fall through to Qt's default, which numbers them from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kestrova::income
