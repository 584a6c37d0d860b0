/*
 * Declares an expense summary page and the table model behind its searchable rows. The page keeps
 * its full set of rows in all_rows_ and the rows its filter leaves in filtered_rows_, so narrowing
 * the view does not lose the full set. SummaryDataModel holds a Table of its own and narrows and
 * orders it again by search text and sort column, through a list of row numbers. The first load
 * leads to refresh_data, and a timed refresh that falls due while the page is hidden waits for the
 * next show.
 */
#pragma once

#include "core/config/app_config.h"
#include "modules/expenses/models/expense_data_model.h"
#include "kit/common/first_show_load.h"
#include "modules/expenses/models/expense_data_processor.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace kestrova {
class BarChartWidget;
class DataManager;
class LineChartWidget;
class PieChartWidget;
class SummaryCardWidget;
}

namespace kestrova::expenses {

// The rows of the summary's "📋 Data" tab: a searchable, sortable view over a table.
class SummaryDataModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryDataModel)

public:
    // The values count from 0, so ColumnCount comes out as 6 and sizes columns_; a new column has
    // to go before it.
    enum Column { Date, Category, SubCategory, Amount, Mode, Notes, ColumnCount };
    explicit SummaryDataModel(QObject* parent = nullptr);

    void set_table(const Table& table);
    void set_search(const QString& text);
    void sort_by(Column column, bool descending);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString text(qsizetype row, int column) const;
    void rebuild();
    void sort_rows();

    Table table_;
    // Zeroed at first, but 0 is also a valid column number, so an entry means nothing until a
    // table has been set.
    int columns_[ColumnCount] = {};
    QString search_;
    // Date is a real choice as well as the starting value, so this field alone cannot tell whether
    // a sort was asked for; sorted_ is kept beside it.
    Column sort_column_ = Date;
    bool descending_ = false;
    bool sorted_ = false;
    std::vector<qsizetype> rows_;
};

// The "📊 Analytics & Summary" tab: cards, insights, category and trend charts,
// a searchable data table and the export, over the expense rows of its own filter.
class ExpenseSummaryWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseSummaryWidget)

public:
    static constexpr int kRefreshMs = 60000;
    static constexpr int kFilterDelayMs = 500;

    ExpenseSummaryWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr,
                         Clock clock = {});
    ~ExpenseSummaryWidget() override;

    void refresh_data();
    bool is_loaded() const { return first_load_.loaded(); }
    void apply_filters();
    void update_theme(const QString& theme);
    void export_summary();
    void clear_filters();

    // Where the export writes; tests answer instead of the file dialog.
    using PathPrompt = std::function<QString(const QString& proposed)>;
    void set_export_path_prompt(PathPrompt prompt) { path_prompt_ = std::move(prompt); }

    // The widget keeps ownership through its unique_ptr, so a caller must neither delete the
    // result nor hold it beyond the widget's life.
    ExpenseDataModel* expense_model() const { return expense_model_.get(); }
    // An unknown key gives a null pointer and adds no entry to the map, so check the result before
    // using it.
    SummaryCardWidget* card(const QString& key) const { return cards_.value(key); }
    PieChartWidget* category_pie_chart() const { return pie_; }
    BarChartWidget* category_bar_chart() const { return bar_; }
    LineChartWidget* time_line_chart() const { return line_; }
    QLabel* insights_label() const { return insights_; }
    QComboBox* category_combo() const { return category_combo_; }
    QComboBox* period_combo() const { return period_combo_; }
    QDateEdit* from_edit() const { return from_edit_; }
    QDateEdit* to_edit() const { return to_edit_; }
    QSpinBox* max_spin() const { return max_spin_; }
    QLineEdit* search_edit() const { return search_edit_; }
    QComboBox* sort_combo() const { return sort_combo_; }
    QCheckBox* descending_box() const { return descending_; }
    QTableView* data_table() const { return table_view_; }
    QTabWidget* tabs() const { return tabs_; }
    QTimer* filter_timer() const { return filter_timer_; }
    QTimer* refresh_timer() const { return refresh_timer_; }
    QString current_theme() const { return current_theme_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();
    QWidget* create_filters();
    QWidget* create_summary_tab();
    QWidget* create_categories_tab();
    QWidget* create_trends_tab();
    QWidget* create_data_tab();
    void schedule_filter();
    void update_displays(const Table& table);
    void show_no_data();
    // Cards need only the metrics, charts only the rows and insights both, so the metrics must be
    // ready before the cards and insights are updated.
    void update_cards(const SummaryMetrics& metrics);
    void update_charts(const Table& expenses);
    void update_insights(const Table& expenses, const SummaryMetrics& metrics);
    void on_pie_clicked(const QString& category);
    void on_bar_clicked(const QString& label, double value);
    void apply_sort();
    void style_for_theme(const QString& theme);

    DataManager* data_manager_;
    AppConfig config_;
    std::unique_ptr<ExpenseDataModel> expense_model_;
    QString current_theme_;
    // The callback captures this while the members below are not yet initialised, so it must not
    // run until construction is over; refresh_data would otherwise touch unbuilt tables and
    // pointers.
    FirstShowLoad first_load_{this, [this] { refresh_data(); }};
    Table all_rows_;
    Table filtered_rows_; // the rows the filter leaves, of every type: what the export writes
    // Index entries go by row position in all_rows_, so both must be replaced together. They do
    // not fit filtered_rows_: once a filter drops row 0, the old row 1 sits at position 0 there.
    std::shared_ptr<const ExpenseIndex> all_rows_index_; // of all_rows_, built once per refresh
    PathPrompt path_prompt_;
    bool stale_ = false; // a timed refresh came while hidden: the next show refreshes

    QMap<QString, SummaryCardWidget*> cards_;
    PieChartWidget* pie_ = nullptr;
    BarChartWidget* bar_ = nullptr;
    LineChartWidget* line_ = nullptr;
    QLabel* insights_ = nullptr;
    QDateEdit* from_edit_ = nullptr;
    QDateEdit* to_edit_ = nullptr;
    QComboBox* category_combo_ = nullptr;
    QSpinBox* min_spin_ = nullptr;
    QSpinBox* max_spin_ = nullptr;
    QComboBox* period_combo_ = nullptr;
    QLineEdit* search_edit_ = nullptr;
    QComboBox* sort_combo_ = nullptr;
    QCheckBox* descending_ = nullptr;
    QTableView* table_view_ = nullptr;
    SummaryDataModel* table_model_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
    QTimer* filter_timer_ = nullptr;
};

} // namespace kestrova::expenses
