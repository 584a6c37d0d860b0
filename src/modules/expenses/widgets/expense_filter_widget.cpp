/*
 * Holds the active expense filters and produces the filtered table from the data model. Setters
 * and clear methods for single filters only change active_filters_; a separate apply call runs the
 * query, stores the table in last_result_ and emits filters_changed. Small tables are filtered in
 * the calling thread, large ones in a FilterWorkerThread whose result arrives by signal. Presets
 * are looked up by name and build up the same filter state step by step. Errors are logged, not
 * passed on to the caller.
 */
#include "modules/expenses/widgets/expense_filter_widget.h"

#include "modules/expenses/widgets/filter_worker_thread.h"

#include <QLoggingCategory>

#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

Q_LOGGING_CATEGORY(lcExpenseFilter, "src.modules.expenses.widgets.ExpenseFilterWidget")

QList<FilterPreset> default_presets()
{
    // Each entry gives name, date key, types, categories and amount range. The name is also the
    // lookup key of apply_preset_by_name(), so renaming one affects callers. An empty category
    // list means no category restriction, and AmountRange{200.0, std::nullopt} has a lower bound
    // but no upper one.
    return {
        {u"This Month's Food Expenses"_s, u"this_month"_s, {u"Expense"_s}, {u"Food & Dining"_s, u"Groceries"_s}, {}},
        {u"Last 30 Days Income"_s, u"last_30_days"_s, {u"Income"_s}, {}, {}},
        {u"High Value Expenses (>₹200)"_s, u"this_month"_s, {u"Expense"_s}, {}, AmountRange{200.0, std::nullopt}},
        {u"This Week's Shopping"_s, u"this_week"_s, {u"Expense"_s}, {u"Shopping"_s, u"Online Stores"_s}, {}},
        {u"Monthly Transportation"_s, u"this_month"_s, {u"Expense"_s}, {u"Transportation"_s, u"Fuel"_s}, {}},
    };
}

} // namespace

// Loading the categories can fail without stopping construction, since populate_categories()
// catches the exception.
ExpenseFilterWidget::ExpenseFilterWidget(ExpenseDataModel* data_model, QWidget* parent)
    : QWidget(parent), data_model_(data_model), presets_(default_presets())
{
    populate_categories();
}

ExpenseFilterWidget::~ExpenseFilterWidget()
{
    // The worker is a child of this widget and would be destroyed with it. Destroying a QThread
    // that still runs aborts the program, so it has to finish first.
    wait_for_worker();
}

QStringList ExpenseFilterWidget::preset_names() const
{
    QStringList names;
    for (const FilterPreset& preset : presets_)
        names.append(preset.name);
    return names;
}

void ExpenseFilterWidget::set_date_range(const QDate& start_date, const QDate& end_date)
{
    active_filters_.date_filter = DateRange{u"range"_s, start_date, end_date};
}

void ExpenseFilterWidget::clear_date_filters()
{
    active_filters_.date_filter.reset();
}

// Stored as given: an empty list stays a set filter, unlike in set_category_filter(), where an
// empty list removes the filter. Pass std::nullopt to remove this one.
void ExpenseFilterWidget::set_transaction_types(const std::optional<QStringList>& types)
{
    active_filters_.transaction_types = types;
}

void ExpenseFilterWidget::clear_transaction_type_filters()
{
    active_filters_.transaction_types.reset();
}

// Either bound may be missing, which leaves that side open.
void ExpenseFilterWidget::set_amount_range(std::optional<double> minimum, std::optional<double> maximum)
{
    active_filters_.amount_range = AmountRange{minimum, maximum};
}

void ExpenseFilterWidget::clear_amount_filters()
{
    active_filters_.amount_range.reset();
}

void ExpenseFilterWidget::set_category_filter(const QStringList& categories)
{
    if (categories.isEmpty())
        active_filters_.categories.reset();
    else
        active_filters_.categories = categories;
}

void ExpenseFilterWidget::clear_category_filter()
{
    active_filters_.categories.reset();
}

void ExpenseFilterWidget::set_subcategory_filter(const QStringList& sub_categories)
{
    if (sub_categories.isEmpty())
        active_filters_.sub_categories.reset();
    else
        active_filters_.sub_categories = sub_categories;
}

void ExpenseFilterWidget::clear_subcategory_filter()
{
    active_filters_.sub_categories.reset();
}

// Chooses the path by the number of processed rows: up to kDirectRows the query runs here, above
// that apply_threaded() decides. If reading the snapshot throws, filters_changed is still emitted,
// so listeners are not left waiting.
void ExpenseFilterWidget::apply_filters_immediately()
{
    try {
        if (data_model_->processed_snapshot()->index.rows > kDirectRows)
            apply_threaded();
        else
            apply_directly();
    } catch (const std::exception& error) {
        qCCritical(lcExpenseFilter).noquote() << u"Error applying filters: "_s + QString::fromUtf8(error.what());
        emit filters_changed();
    }
}

// With no filter set it takes the full processed table and skips the filter query. If the model
// throws, last_result_ keeps its former table and the signal still goes out.
void ExpenseFilterWidget::apply_directly()
{
    try {
        if (!active_filters_.is_empty())
            last_result_ = data_model_->get_expenses_by_filters(active_filters_);
        else
            last_result_ = data_model_->get_processed_expenses();
    } catch (const std::exception& error) {
        qCCritical(lcExpenseFilter).noquote() << u"Error applying filters: "_s + QString::fromUtf8(error.what());
    }
    emit filters_changed();
}

// Starts a worker only if the table exceeds kWorkerRows and there is something to filter;
// otherwise the work is done at once in this thread.
void ExpenseFilterWidget::apply_threaded()
{
    if (data_model_->processed_snapshot()->index.rows > kWorkerRows && !active_filters_.is_empty())
        start_worker();
    else
        apply_directly();
}

// Blocks the calling thread until the running worker ends; returns at once if there is none.
void ExpenseFilterWidget::wait_for_worker()
{
    if (filter_worker_ && filter_worker_->isRunning())
        filter_worker_->wait();
}

void ExpenseFilterWidget::start_worker()
{
    // The old worker has to finish before it is scheduled for deletion below, and this way two
    // workers never run side by side.
    wait_for_worker();
    if (filter_worker_) {
        // Its queued results may still be on their way: drop them with it.
        filter_worker_->disconnect(this);
        filter_worker_->deleteLater();
    }
    filter_worker_ = new FilterWorkerThread(data_model_, active_filters_, this);
    // Passing this as context makes the handler run in the widget's thread, whichever thread
    // emits, so last_result_ is not written from the worker.
    connect(filter_worker_, &FilterWorkerThread::filtering_completed, this, [this](const Table& table) {
        last_result_ = table;
        emit filters_changed();
    });
    connect(filter_worker_, &FilterWorkerThread::filtering_error, this, [this](const QString& message) {
        qCCritical(lcExpenseFilter).noquote() << u"Background filtering error: "_s + message;
        emit filters_changed();
    });
    filter_worker_->start();
}

void ExpenseFilterWidget::show_unfiltered_data()
{
    // Resets the complete filter state, including last_n_days, which clear_date_filters() leaves
    // alone.
    active_filters_ = {};
    emit filters_changed();
}

void ExpenseFilterWidget::clear_all_filters()
{
    show_unfiltered_data();
}

// Applies the preset in stages: date, types, categories, then amount. On the direct path
// filters_changed fires five times, or six with an amount range, so listeners see partly filtered
// results before the final one. An unknown name returns before anything is cleared.
void ExpenseFilterWidget::apply_preset_by_name(const QString& name)
{
    const auto preset = std::find_if(presets_.cbegin(), presets_.cend(),
                                     [&name](const FilterPreset& p) { return p.name == name; });
    if (preset == presets_.cend())
        return;
    try {
        // Starts from an empty state so that, for example, an amount range left from an earlier
        // preset does not narrow this one.
        clear_all_filters();
        active_filters_.date_filter = preset->date_filter;
        if (preset->date_filter == u"last_30_days")
            active_filters_.last_n_days = 30;
        apply_threaded();
        // Walks the application's own list, so the result follows its order and drops names it
        // does not contain.
        QStringList types;
        for (const QString& type : transaction_types()) {
            if (preset->transaction_types.contains(type))
                types.append(type);
        }
        active_filters_.transaction_types = types;
        apply_threaded();
        // Example: for "Food & Dining" and "Groceries" with only "Groceries" known, the filter
        // becomes just "Groceries".
        QStringList found;
        for (const QString& known : known_categories_) {
            if (preset->categories.contains(known))
                found.append(known);
        }
        // None of the preset's categories known: restrict to its own names (usually
        // nothing found) rather than an empty list, which would show everything.
        active_filters_.categories = found.isEmpty() && !preset->categories.isEmpty() ? preset->categories : found;
        apply_threaded();
        if (preset->amount_range) {
            active_filters_.amount_range = preset->amount_range;
            apply_threaded();
        }
        apply_threaded();
    } catch (const std::exception& error) {
        qCCritical(lcExpenseFilter).noquote() << u"Error applying preset: "_s + QString::fromUtf8(error.what());
    }
}

// If the model throws, known_categories_ keeps what it had. With no known names, presets fall back
// to their own category lists.
void ExpenseFilterWidget::populate_categories()
{
    try {
        known_categories_ = data_model_->get_category_list();
    } catch (const std::exception& error) {
        qCCritical(lcExpenseFilter).noquote() << u"Error populating categories: "_s + QString::fromUtf8(error.what());
    }
}

} // namespace kestrova::expenses
