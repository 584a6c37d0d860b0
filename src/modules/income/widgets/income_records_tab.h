#pragma once

#include "modules/income/models/income_data_model.h"
#include "modules/income/widgets/income_records_model.h"

#include <QWidget>

class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace kestrova::income {

// The "All Records" tab: every stored record, newest first, with Add, Edit and Delete.
class IncomeRecordsTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomeRecordsTab)
public:
    explicit IncomeRecordsTab(IncomeDataModel* model, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    int row_count() const;
    QString cell_text(int row, int column) const; // as shown, after any sorting
    void select_row(int row);
    QPushButton* edit_button() const { return edit_button_; }
    QPushButton* delete_button() const { return delete_button_; }

    // The table's rows, newest first, worked out from the model without a
    // widget (so on any thread, over a model of its own). Throws on a failure.
    static std::vector<IncomeRecordsModel::RowTexts> gather(IncomeDataModel& model);
    void show_rows(std::vector<IncomeRecordsModel::RowTexts> rows);
    // Reports a failure of gather as the tab does.
    void show_failure(const QString& reason);

public slots:
    void load_records_data(); // gather and show over the tab's model
    void add_income_record();
    void edit_selected_record();
    void delete_selected_record();
    void on_record_selection_changed();

signals:
    // A record was saved or deleted: the page runs its full refresh.
    void records_changed();

private:
    void open_dialog(std::optional<IncomeRecord> record);
    int current_row() const;

    IncomeDataModel* model_;
    IncomeRecordsModel* rows_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
};

} // namespace kestrova::income
