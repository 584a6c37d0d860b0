/*
 * Filters a snapshot of the expense table away from the caller's thread and sends the kept rows
 * back by signal. A run ends with either the result or an error message.
 */
#include "modules/expenses/widgets/filter_worker_thread.h"

#include <exception>

namespace kestrova::expenses {

FilterWorkerThread::FilterWorkerThread(ExpenseDataModel* data_model, ExpenseFilters filters, QObject* parent)
    : QThread(parent), data_model_(data_model), filters_(std::move(filters))
{
    // Needed for a Table to travel in a queued signal between threads.
    qRegisterMetaType<kestrova::Table>();
}

void FilterWorkerThread::run()
{
    try {
        emit filtering_progress(10);
        const auto snapshot = data_model_->processed_snapshot();
        emit filtering_progress(30);
        const qsizetype rows = snapshot->index.rows;
        const QDate today = data_model_->today();
        std::vector<qsizetype> kept;
        if (rows > kSinglePassRows) {
            for (qsizetype begin = 0; begin < rows; begin += kChunkRows) {
                const std::vector<qsizetype> chunk =
                    matching_rows(snapshot->index, filters_, today, begin, std::min(rows, begin + kChunkRows));
                kept.insert(kept.end(), chunk.begin(), chunk.end());
                // With 5000 rows the chunks start at 0, 2000 and 4000, which reports 30, 54 and
                // 78.
                emit filtering_progress(30 + int(60 * begin / rows));
            }
        } else {
            kept = matching_rows(snapshot->index, filters_, today);
        }
        // The row numbers in kept belong to this snapshot, so the rows are taken from its table.
        Table result = snapshot->table.take_rows(kept);
        emit filtering_progress(100);
        emit filtering_completed(result);
    } catch (const std::exception& error) {
        emit filtering_error(QString::fromUtf8(error.what()));
    }
}

} // namespace kestrova::expenses
