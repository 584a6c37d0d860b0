#pragma once

// Expense models: records, categories, filters and the shared read of expenses.csv. Link only the core.

#include "core/table/table.h"
#include "modules/expenses/models/category_mirror.h"
#include "modules/expenses/models/expense_filters.h"
#include "modules/expenses/models/expense_record.h"
#include "modules/expenses/models/expense_summary.h"

#include <QMutex>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestrova {
class DataManager;
}

namespace kestrova::expenses {

// The processed table with its typed index, shared read-only between the
// model's cache, the filter worker and the views.
struct ExpenseSnapshot {
    Table table;
    ExpenseIndex index;
};

// Transactions and categories of the expense module, read and written through
// the store. Reads are cached for 30 seconds and handed out as copies; the
// cache is safe to use from the filter worker's thread too. Every model over
// one store shares one read of the file (and its index) for as long as the
// store has not changed it and the file on disk is the one that was read.
class ExpenseDataModel {
public:
    explicit ExpenseDataModel(DataManager* data_manager, Clock clock = {});
    ExpenseDataModel(const ExpenseDataModel&) = delete;
    ExpenseDataModel& operator=(const ExpenseDataModel&) = delete;

    static inline const QString module_name = QStringLiteral("expenses");
    static inline const QString filename = QStringLiteral("expenses.csv");
    static inline const QString categories_filename = QStringLiteral("categories.csv");
    static const QStringList& default_columns();
    static const QStringList& categories_columns();
    static constexpr qint64 cache_valid_msecs = 30000;

    DataManager* data_manager() const { return data_manager_; }
    QDateTime now() const { return clock_now(clock_); }
    QDate today() const { return now().date(); }

    // Records.
    Table get_all_expenses();
    bool add_expense(const ExpenseRecord& record);
    bool update_expense(qint64 id, const ExpenseRecord& record);
    bool delete_expense(qint64 id);
    std::optional<ExpenseRecord> get_expense_by_id(qint64 id);
    void invalidate_cache();

    // Queries.
    Table get_processed_expenses();
    std::shared_ptr<const ExpenseSnapshot> processed_snapshot();
    Table get_expenses_by_filters(const ExpenseFilters& filters);
    Table get_expenses_by_date_range(const QDate& start_date, const QDate& end_date);
    ExpenseSummary get_expense_summary();
    // The same figures over any transaction table (a filtered view, for one).
    static ExpenseSummary summary_of(const Table& table, const QDateTime& now);
    static bool has_valid_transaction_data(const Table& table);
    static Table _filter_out_sample_data(const Table& table);

    // Categories.
    Table get_categories(const QString& category_type = {});
    QStringList get_category_list(const QString& category_type = {});
    QStringList get_subcategory_list(const QString& category = {}, const QString& category_type = {});
    bool add_category(const QString& category, const QString& sub_category,
                      const QString& category_type = QStringLiteral("expense"));
    bool update_category(qint64 id, const QString& category, const QString& sub_category,
                         const std::optional<QString>& category_type = std::nullopt);
    bool delete_category(qint64 id);
    bool toggle_category_status(qint64 id, bool is_active);
    void set_category_mirror(std::shared_ptr<CategoryMirror> mirror) { mirror_ = std::move(mirror); }

    // One read of the file that the models over a store share.
    struct SharedRead;

private:
    bool cache_fresh() const; // under mutex_
    void load_cache();        // under mutex_
    Table read_normalised();
    bool store_record(const std::optional<qint64>& id, const ExpenseRecord& record);
    void ensure_default_categories();
    void report(const QString& message);

    DataManager* data_manager_;
    Clock clock_;
    std::shared_ptr<CategoryMirror> mirror_;

    mutable QMutex mutex_; // guards the cache: the filter worker reads it from its thread
    std::shared_ptr<SharedRead> cache_;
    QDateTime cache_time_;
};

// One normalised read of a store's expense file, with the index built when
// first asked for.
struct ExpenseDataModel::SharedRead {
    ExpenseSnapshot snapshot;
    QMutex index_mutex;
    bool indexed = false;
};

} // namespace kestrova::expenses
