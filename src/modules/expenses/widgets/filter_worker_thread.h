#pragma once

#include "modules/expenses/models/expense_data_model.h"

#include <QMetaType>
#include <QThread>

Q_DECLARE_METATYPE(kestrova::Table)

namespace kestrova::expenses {

// Filters the processed expense table on its own thread, in chunks of 2000
// rows, reporting progress; it works on its own copy of the filter state.
class FilterWorkerThread final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterWorkerThread)

public:
    static constexpr qsizetype kChunkRows = 2000;
    static constexpr qsizetype kSinglePassRows = 1000;

    FilterWorkerThread(ExpenseDataModel* data_model, ExpenseFilters filters, QObject* parent = nullptr);

signals:
    void filtering_progress(int percent);
    void filtering_completed(const kestrova::Table& table);
    void filtering_error(const QString& message);

protected:
    void run() override;

private:
    ExpenseDataModel* data_model_;
    const ExpenseFilters filters_;
};

} // namespace kestrova::expenses
