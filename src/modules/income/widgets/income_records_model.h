#pragma once

#include "modules/income/models/income_records.h"

#include <QAbstractTableModel>

#include <array>
#include <vector>

namespace kestrova::income {

// The records tab's rows as display texts, newest first; sorting by a header
// compares these texts, amounts included.
class IncomeRecordsModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomeRecordsModel)
public:
    enum Column { Id, Date, Zomato, Swiggy, ShadowFax, Other, Total, Goal, Progress, Status, Notes, ColumnCount };

    explicit IncomeRecordsModel(QObject* parent = nullptr);

    // One row's display texts, made on any thread.
    using RowTexts = std::array<QString, ColumnCount>;
    static RowTexts row_texts(const IncomeRecord& record);

    void set_rows(std::vector<RowTexts> rows); // in the order given
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<RowTexts> rows_;
};

} // namespace kestrova::income
