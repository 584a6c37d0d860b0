#pragma once

#include "modules/expenses/models/expense_data_model.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QWidget>

#include <optional>

namespace kestrova::expenses {

class FilterWorkerThread;

// A named filter of the preset list.
struct FilterPreset {
    QString name;
    QString date_filter; // a period word
    QStringList transaction_types;
    QStringList categories;
    std::optional<AmountRange> amount_range;
};

// The current filter of the expense page: set through the filter bar,
// applied directly or on a worker, announced with filters_changed. It is
// never shown; the page reads the state back and fills its table.
class ExpenseFilterWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseFilterWidget)

public:
    static constexpr int kResultLimit = 5000;
    static constexpr qsizetype kDirectRows = 2000; // filter bar: above this, on the worker
    static constexpr qsizetype kWorkerRows = 500;  // presets: above this, on the worker

    explicit ExpenseFilterWidget(ExpenseDataModel* data_model, QWidget* parent = nullptr);
    ~ExpenseFilterWidget() override;

    ExpenseDataModel* data_model() const { return data_model_; }
    const QList<FilterPreset>& filter_presets() const { return presets_; }
    QStringList preset_names() const;

    void set_date_range(const QDate& start_date, const QDate& end_date);
    void clear_date_filters();
    void set_transaction_types(const std::optional<QStringList>& types);
    void clear_transaction_type_filters();
    void set_amount_range(std::optional<double> minimum, std::optional<double> maximum);
    void clear_amount_filters();
    void set_category_filter(const QStringList& categories);
    void clear_category_filter();
    void set_subcategory_filter(const QStringList& sub_categories);
    void clear_subcategory_filter();

    ExpenseFilters get_current_filters() const { return active_filters_; }
    int get_result_limit() const { return kResultLimit; }
    int get_active_filter_count() const { return active_filters_.key_count(); }

    void apply_filters_immediately();
    void show_unfiltered_data();
    void clear_all_filters();
    void apply_preset_by_name(const QString& name);
    void populate_categories();
    QStringList known_categories() const { return known_categories_; }

    // The rows of the last application (for checks; the page queries the model itself).
    const Table& last_result() const { return last_result_; }
    FilterWorkerThread* filter_worker() const { return filter_worker_; }
    void wait_for_worker();

signals:
    void filters_changed();

private:
    void apply_directly();
    void apply_threaded();
    void start_worker();

    ExpenseDataModel* data_model_;
    ExpenseFilters active_filters_;
    QList<FilterPreset> presets_;
    QStringList known_categories_;
    FilterWorkerThread* filter_worker_ = nullptr;
    Table last_result_;
};

} // namespace kestrova::expenses
