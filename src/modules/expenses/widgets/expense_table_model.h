#pragma once

#include "modules/expenses/models/expense_data_model.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace kestrova::expenses {

// The transactions shown by the table: a view over chosen rows of a shared
// snapshot, so a filter change costs the row list, not one item per cell.
class ExpenseTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseTableModel)

public:
    enum Column { Id, Date, Type, Category, SubCategory, Mode, Amount, Notes, ColumnCount };
    enum Role { IdRole = Qt::UserRole + 1, SortRole };

    explicit ExpenseTableModel(QObject* parent = nullptr);

    // Shows `rows` of the snapshot (all rows when empty is not meant: pass them), newest first.
    void set_rows(std::shared_ptr<const ExpenseSnapshot> snapshot, std::vector<qsizetype> rows);
    void clear();
    qint64 id_at(int row) const; // -1 when the row has no whole-number id
    const std::shared_ptr<const ExpenseSnapshot>& snapshot() const { return snapshot_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorts by value: amounts as numbers, dates as dates, texts as texts.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static QString date_text(std::int64_t day);
    static QString amount_text(double amount);
    static QString notes_text(const QString& notes);

private:
    QString text(qsizetype row, Column column) const;

    std::shared_ptr<const ExpenseSnapshot> snapshot_;
    std::vector<qsizetype> rows_;
    int columns_[ColumnCount] = {};
};

} // namespace kestrova::expenses
