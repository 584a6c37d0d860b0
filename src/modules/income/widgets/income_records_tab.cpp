/*
 * Shows the stored income records in a sortable table and lets the user add, edit or delete one.
 * Data goes from the model through gather, which makes display texts, to show_rows, which puts
 * them in rows_; the table reads them through the sorting proxy sorted_. Row numbers in this class
 * are therefore positions as shown, and edit and delete find their record by the id in a hidden
 * column. A save or delete does not reload the table here: it emits records_changed and leaves the
 * reload to the listener.
 */
#include "modules/income/widgets/income_records_tab.h"

#include "modules/income/widgets/income_entry_dialog.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"
#include "kit/common/coloured_item_delegate.h"
#include "kit/common/header_fit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <numeric>

namespace kestrova::income {

// show_failure logs under this category, so logging rules can filter its messages by this name.
Q_LOGGING_CATEGORY(lcIncomeRecords, "src.modules.income.widgets.income_records_tab.IncomeRecordsTab")

IncomeRecordsTab::IncomeRecordsTab(IncomeDataModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Income Records"), this);
    title->setObjectName(QStringLiteral("incomeRecordsTitle"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(14);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch();
    auto* add_button = new QPushButton(QStringLiteral("Add Record"), this);
    add_button->setObjectName(QStringLiteral("incomeAddRecordButton"));
    edit_button_ = new QPushButton(QStringLiteral("Edit"), this);
    edit_button_->setObjectName(QStringLiteral("incomeEditRecordButton"));
    delete_button_ = new QPushButton(QStringLiteral("Delete"), this);
    delete_button_->setObjectName(QStringLiteral("incomeDeleteRecordButton"));
    for (QPushButton* button : {add_button, edit_button_, delete_button_}) {
        button->setMinimumHeight(35);
        header->addWidget(button);
    }
    // No row is selected yet; on_record_selection_changed switches the two buttons from here on.
    edit_button_->setEnabled(false);
    delete_button_->setEnabled(false);
    layout->addLayout(header);

    rows_ = new IncomeRecordsModel(this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(rows_);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("incomeRecordsTable"));
    table_->setModel(sorted_);
    // The status tints are the cells' own: colorwave's item rule would drop them and leave black on its rows.
    table_->setItemDelegateForColumn(IncomeRecordsModel::Status, new ColouredItemDelegate(table_));
    // Hidden, not left out: edit and delete read the record's id from this column.
    table_->setColumnHidden(IncomeRecordsModel::Id, true);
    // Indexed by column number, so the leading 0 merely fills the hidden id's place. Notes has no
    // width because it is the last section and stretches.
    const int widths[] = {0, 100, 80, 80, 80, 80, 100, 80, 80, 100};
    for (int column = IncomeRecordsModel::Date; column < IncomeRecordsModel::Notes; ++column)
        table_->setColumnWidth(column, widths[column]);
    table_->horizontalHeader()->setStretchLastSection(true);
    keep_headers_whole(table_); // "Shadow Fax" whole, not "ɜhadow Fa"
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setSortingEnabled(true);
    layout->addWidget(table_);

    connect(add_button, &QPushButton::clicked, this, &IncomeRecordsTab::add_income_record);
    connect(edit_button_, &QPushButton::clicked, this, &IncomeRecordsTab::edit_selected_record);
    connect(delete_button_, &QPushButton::clicked, this, &IncomeRecordsTab::delete_selected_record);
    // This must come after setModel, which gives the table a new selection model. Both signals are
    // needed because current_row looks at the current index and at the selection, and Qt can
    // change one before the other.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IncomeRecordsTab::on_record_selection_changed);
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &IncomeRecordsTab::on_record_selection_changed);
    connect(table_, &QTableView::doubleClicked, this, &IncomeRecordsTab::edit_selected_record);
}

std::vector<IncomeRecordsModel::RowTexts> IncomeRecordsTab::gather(IncomeDataModel& model)
{
    const Table& records = model.get_all_income_records();
    std::vector<IncomeRecord> rows = IncomeRecord::all_from_table(records, model.now());
    // Being stable, the sort leaves records of the same date in the order the table gave them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const IncomeRecord& a, const IncomeRecord& b) { return a.date > b.date; });
    std::vector<IncomeRecordsModel::RowTexts> texts;
    texts.reserve(rows.size());
    for (const IncomeRecord& record : rows)
        texts.push_back(IncomeRecordsModel::row_texts(record));
    return texts;
}

void IncomeRecordsTab::load_records_data()
{
    std::vector<IncomeRecordsModel::RowTexts> rows;
    try {
        // The rows are gathered in full before a widget is touched, so a failure leaves the table
        // with the rows it had.
        rows = gather(*model_);
    } catch (const std::exception& error) {
        show_failure(QString::fromUtf8(error.what()));
        return;
    }
    show_rows(std::move(rows));
}

void IncomeRecordsTab::show_rows(std::vector<IncomeRecordsModel::RowTexts> rows)
{
    // With sorting off, setSortIndicator below just moves the header's arrow; switching sorting on
    // again then sorts by that arrow.
    table_->setSortingEnabled(false);
    rows_->set_rows(std::move(rows));
    // Sorting comes back on by date, newest first, whatever column was clicked last.
    table_->horizontalHeader()->setSortIndicator(IncomeRecordsModel::Date, Qt::DescendingOrder);
    table_->setSortingEnabled(true);
    // The model reset clears the selection without emitting selectionChanged, so the buttons have
    // to be brought up to date by hand.
    on_record_selection_changed();
}

void IncomeRecordsTab::show_failure(const QString& reason)
{
    table_->setSortingEnabled(true);
    qCWarning(lcIncomeRecords).noquote() << QStringLiteral("❌ Error loading records: ") + reason;
    show_warning(this, QStringLiteral("Error"), QStringLiteral("Failed to load records: ") + reason);
}

int IncomeRecordsTab::row_count() const
{
    return sorted_->rowCount();
}

QString IncomeRecordsTab::cell_text(int row, int column) const
{
    // An index out of range comes back invalid, and its data reads as an empty string.
    return sorted_->index(row, column).data().toString();
}

void IncomeRecordsTab::select_row(int row)
{
    table_->selectRow(row);
}

// The current row counts if it is also selected. A row the user has deselected can stay current,
// and then the result is -1, which disables Edit and Delete.
int IncomeRecordsTab::current_row() const
{
    const QModelIndex current = table_->selectionModel()->currentIndex();
    return current.isValid() && table_->selectionModel()->isRowSelected(current.row(), {}) ? current.row() : -1;
}

void IncomeRecordsTab::on_record_selection_changed()
{
    const bool has_row = current_row() >= 0;
    edit_button_->setEnabled(has_row);
    delete_button_->setEnabled(has_row);
}

// No record means a new entry, a record means editing that one. The dialog lives on the stack, so
// exec has to block until it closes. A save is reported by the dialog's signal, not by exec's
// result.
void IncomeRecordsTab::open_dialog(std::optional<IncomeRecord> record)
{
    IncomeEntryDialog dialog(model_, std::move(record), this);
    connect(&dialog, &IncomeEntryDialog::income_saved, this, [this] { emit records_changed(); });
    dialog.exec();
}

void IncomeRecordsTab::add_income_record()
{
    open_dialog(std::nullopt);
}

void IncomeRecordsTab::edit_selected_record()
{
    const int row = current_row();
    if (row < 0)
        return;
    bool ok = false;
    // A row stored without an id has an empty cell here, which fails to parse, and the edit ends
    // quietly.
    const qint64 id = cell_text(row, IncomeRecordsModel::Id).toLongLong(&ok);
    if (!ok)
        return;
    // The record is read afresh by id, since the cells hold formatted texts. If it no longer
    // exists, no dialog opens.
    if (auto record = model_->get_income_record_by_id(id))
        open_dialog(std::move(record));
}

void IncomeRecordsTab::delete_selected_record()
{
    const int row = current_row();
    if (row < 0)
        return;
    bool ok = false;
    const qint64 id = cell_text(row, IncomeRecordsModel::Id).toLongLong(&ok);
    // The id and date are copied out before the question is asked, so the answer applies to the
    // row that was named in it.
    const QString date_cell = cell_text(row, IncomeRecordsModel::Date);
    const QString date = date_cell.isEmpty() ? QStringLiteral("Unknown") : date_cell;
    if (!ask_yes_no(this, QStringLiteral("Confirm Delete"),
                    QStringLiteral("Are you sure you want to delete the income record for ") + date + u'?'))
        return;
    // A bad id is tested inside the call, so it skips the model and ends in the same failure
    // message as a refused delete.
    const StoreOutcome outcome =
        run_capturing(model_->data_manager(), [&] { return ok && model_->delete_income_record(id); });
    if (outcome.ok) {
        show_info(this, QStringLiteral("Success"), QStringLiteral("Record deleted successfully!"));
        // Sent on success alone; after a failure the table stays as it is.
        emit records_changed();
    } else {
        show_warning(this, QStringLiteral("Error"), with_reason(QStringLiteral("Failed to delete record!"), outcome.message));
    }
}

} // namespace kestrova::income
