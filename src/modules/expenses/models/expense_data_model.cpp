#include "modules/expenses/models/expense_data_model.h"

#include "core/store/data_manager.h"
#include "modules/expenses/models/expense_model_log.h"

#include <QMutexLocker>

#include <exception>

namespace kestrova::expenses {

Q_LOGGING_CATEGORY(lcExpenseModel, "src.modules.expenses.models.ExpenseDataModel")

const QStringList& ExpenseDataModel::default_columns()
{
    return expense_columns();
}

ExpenseDataModel::ExpenseDataModel(DataManager* data_manager, Clock clock)
    : data_manager_(data_manager), clock_(std::move(clock))
{
    ensure_default_categories();
}

void ExpenseDataModel::report(const QString& message)
{
    emit data_manager_->error_occurred(message);
}

bool ExpenseDataModel::cache_fresh() const
{
    return cache_ && cache_time_.isValid() && cache_time_.msecsTo(now()) < cache_valid_msecs;
}

Table ExpenseDataModel::read_normalised()
{
    const Table raw = data_manager_->read_csv(module_name, filename);
    QStringList missing;
    try {
        Table table = normalise_expense_table(raw, now(), &missing);
        if (!missing.isEmpty())
            qCWarning(lcExpenseModel).noquote()
                << QStringLiteral("⚠️ Missing columns in expense data: ") + missing.join(QStringLiteral(", "));
        return table;
    } catch (const std::exception& error) {
        qCCritical(lcExpenseModel).noquote() << QStringLiteral("Error normalizing data: ") + QString::fromUtf8(error.what());
        return raw.column_count() ? raw : Table(expense_columns());
    }
}

Table ExpenseDataModel::get_all_expenses()
{
    const QMutexLocker locker(&mutex_);
    if (cache_fresh())
        return *cache_;
    Table table = read_normalised();
    cache_ = table;
    cache_time_ = now();
    processed_.reset();
    return table;
}

void ExpenseDataModel::invalidate_cache()
{
    const QMutexLocker locker(&mutex_);
    cache_.reset();
    cache_time_ = {};
    processed_.reset();
}

bool ExpenseDataModel::store_record(const std::optional<qint64>& id, const ExpenseRecord& record)
{
    const QStringList problems = record.validate();
    if (!problems.isEmpty()) {
        report(QStringLiteral("Validation errors: ") + problems.join(QStringLiteral(", ")));
        return false;
    }
    const bool stored = id ? data_manager_->update_row(module_name, filename, QVariant(qlonglong(*id)), record.to_dict())
                           : data_manager_->append_row(module_name, filename, record.to_dict(), default_columns());
    if (stored)
        invalidate_cache();
    return stored;
}

bool ExpenseDataModel::add_expense(const ExpenseRecord& record)
{
    return store_record(std::nullopt, record);
}

bool ExpenseDataModel::update_expense(qint64 id, const ExpenseRecord& record)
{
    return store_record(id, record);
}

bool ExpenseDataModel::delete_expense(qint64 id)
{
    const bool deleted = data_manager_->delete_row(module_name, filename, QVariant(qlonglong(id)));
    if (deleted)
        invalidate_cache();
    return deleted;
}

std::optional<ExpenseRecord> ExpenseDataModel::get_expense_by_id(qint64 id)
{
    const Table table = get_all_expenses();
    const int column = table.column_index(QStringLiteral("id"));
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto value = table.cell(row, column).to_double();
        if (value && *value == double(id))
            return ExpenseRecord::from_row(table, row, clock_);
    }
    return std::nullopt;
}

} // namespace kestrova::expenses
