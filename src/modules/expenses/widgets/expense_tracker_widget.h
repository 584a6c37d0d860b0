#pragma once

// The expense page and its dialogs, filters, table, statistics and summary. Uses the expense models and the
// kit.

#include "core/config/app_config.h"
#include "modules/expenses/models/expense_data_model.h"
#include "kit/common/first_show_load.h"
#include "kit/common/page_contract.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;

namespace kestrova {
class DataManager;
}

namespace kestrova::expenses {

class ExpenseFilterWidget;
class ExpenseStatsWidget;
class ExpenseSummaryWidget;
class ExpenseTableWidget;
class FilterTabWidget;

// The expense page: transactions with their filter bar and statistics, entry
// and category dialogs, and the summary tab.
class ExpenseTrackerWidget final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseTrackerWidget)

public:
    ExpenseTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    ~ExpenseTrackerWidget() override;

    void update_theme(const QString& new_theme) override;
    void refresh_data();
    // The first load, after the page is first shown, with its statistics on screen.
    bool is_loaded() const { return first_load_.loaded() && !statistics_pending_; }
    // Statistics worked out on a worker and not shown yet.
    bool statistics_pending() const { return statistics_pending_; }
    // How the statistics panel's figures are worked out from a table, on a worker;
    // tests watch where it runs.
    using Summariser = std::function<ExpenseSummary(const Table& rows, const QDateTime& now)>;
    void set_summariser(Summariser summariser) { summariser_ = std::move(summariser); }
    void show_status_message(const QString& text);
    void show_loading(const QString& message = QStringLiteral("Processing..."),
                      const QString& status = QStringLiteral("Please wait while the operation completes..."));
    void hide_loading();

    ExpenseDataModel* expense_model() const { return expense_model_.get(); }
    DataManager* data_manager() const { return data_manager_; }
    // The one-off offer of the analyser's recent exports, 2 s after the page is built.
    QTimer* export_check_timer() const { return export_check_timer_; }
    // Makes the summary view ahead, a while after the first load, while the page is on screen.
    QTimer* summary_prepare_timer() const { return summary_prepare_timer_; }
    static constexpr int kSummaryPrepareDelayMs = 500;
    ExpenseFilterWidget* filter_widget() const { return filter_widget_.get(); }
    FilterTabWidget* filter_tabs() const { return filter_tabs_; }
    ExpenseTableWidget* expense_table() const { return expense_table_; }
    ExpenseStatsWidget* stats_widget() const { return stats_widget_; }
    // Built ahead while the page is idle, or when the summary tab is first opened (or asked for
    // here); null if it could not be built.
    ExpenseSummaryWidget* summary_widget();
    QTabWidget* tab_widget() const { return tab_widget_; }
    QLabel* result_limit_label() const { return limit_label_; }

    // The dialogs' entry points, also reached through the header buttons and the table.
    void add_expense();
    void edit_expense(qint64 id);
    void delete_selected();
    void delete_expense_by_id(qint64 id);
    void manage_categories();
    void open_label_dialog(const QList<qint64>& ids);

signals:
    // Statistics asked for are on screen.
    void statistics_shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();
    QWidget* create_header();
    QWidget* create_tracker_tab();
    QWidget* create_summary_tab();
    void build_summary();
    // The summary view is made in two steps, made and then put in its tab
    // (where it is styled); both run while the page stands idle after its
    // first load, so opening the tab only shows it.
    void make_summary();
    void attach_summary();
    void prepare_summary();
    void create_loading_overlay();
    void setup_connections();
    void load_table();
    void update_statistics();
    // The panel's figures for `rows` (the filtered rows when `filter_summary` is given), worked out
    // off the window's thread; a later request supersedes one still under way.
    void request_statistics(const Table& rows, std::optional<QString> filter_summary);
    void populate_filter_lists();
    void on_filters_changed();
    void schedule_refresh();
    void resizeEvent(QResizeEvent* event) override;

    DataManager* data_manager_;
    QTimer* export_check_timer_ = nullptr;
    AppConfig config_;
    std::unique_ptr<ExpenseDataModel> expense_model_;
    std::unique_ptr<ExpenseFilterWidget> filter_widget_;
    FilterTabWidget* filter_tabs_ = nullptr;
    ExpenseTableWidget* expense_table_ = nullptr;
    ExpenseStatsWidget* stats_widget_ = nullptr;
    ExpenseSummaryWidget* summary_widget_ = nullptr;
    QScrollArea* summary_scroll_ = nullptr;
    bool summary_made_ = false;
    bool summary_built_ = false;
    QTimer* summary_prepare_timer_ = nullptr; // made ahead once the page has loaded and is on screen
    QTabWidget* tab_widget_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* categories_button_ = nullptr;
    QLabel* limit_label_ = nullptr;
    QFrame* loading_overlay_ = nullptr;
    QLabel* loading_label_ = nullptr;
    QLabel* loading_status_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
    bool refreshing_ = false;
    Summariser summariser_ = &ExpenseDataModel::summary_of;
    quint64 statistics_requests_ = 0; // only the latest request is shown
    bool statistics_pending_ = false;
    FirstShowLoad first_load_{this, [this] { refresh_data(); }};
    // What the table shows, so re-applying an unchanged filter to unchanged data redraws nothing.
    std::shared_ptr<const ExpenseSnapshot> shown_snapshot_;
    std::optional<ExpenseFilters> shown_filters_;
};

} // namespace kestrova::expenses
