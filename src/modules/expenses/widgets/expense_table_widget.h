#pragma once

#include "modules/expenses/models/expense_data_model.h"

#include <QList>
#include <QTableView>

#include <optional>

class QMenu;

namespace kestrova::expenses {

class ExpenseTableModel;

// The transaction table of the expense page: reports selections and offers
// the row context menu; the page connects its signals and refills it.
class ExpenseTableWidget final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseTableWidget)

public:
    explicit ExpenseTableWidget(QWidget* parent = nullptr);

    // Replaces all rows with those of a transaction table (columns of expenses.csv).
    void populate_table(const Table& table);
    // The same from a shared snapshot and the rows to show, without copying the table.
    void show_rows(std::shared_ptr<const ExpenseSnapshot> snapshot, std::vector<qsizetype> rows);

    std::optional<qint64> get_selected_expense_id() const;
    QList<qint64> get_selected_expense_ids() const;
    void auto_resize_all_columns();
    void reset_column_widths();

    ExpenseTableModel* table_model() const { return model_; }
    // The context menu for the current selection (shown at the pointer on a right click).
    QMenu* build_context_menu();

signals:
    void expense_selected(qint64 id);
    void expense_edit_requested(qint64 id);
    void expense_delete_requested(qint64 id);
    void expenses_multi_selected(const QList<qint64>& ids);
    void label_requested(const QList<qint64>& ids);

private:
    // Date, type, mode and amount columns at least as wide as the widest text
    // they show in the table's font, so no amount is ever cut.
    void fit_short_columns();

    void setup_header();
    void on_selection_changed();
    void fit_column(int column);

    ExpenseTableModel* model_;
};

} // namespace kestrova::expenses
