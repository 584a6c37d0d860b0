#include "modules/income/widgets/income_records_tab.h"

#include "modules/income/widgets/income_entry_dialog.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <numeric>

namespace kestrova::income {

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
    edit_button_->setEnabled(false);
    delete_button_->setEnabled(false);
    layout->addLayout(header);

    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setObjectName(QStringLiteral("incomeRecordsTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Date"), QStringLiteral("Zomato"),
                                       QStringLiteral("Swiggy"), QStringLiteral("Shadow Fax"), QStringLiteral("Other"),
                                       QStringLiteral("Total"), QStringLiteral("Goal"), QStringLiteral("Progress"),
                                       QStringLiteral("Status"), QStringLiteral("Notes")});
    table_->setColumnHidden(Id, true);
    const int widths[] = {0, 100, 80, 80, 80, 80, 100, 80, 80, 100};
    for (int column = Date; column < Notes; ++column)
        table_->setColumnWidth(column, widths[column]);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setSortingEnabled(true);
    layout->addWidget(table_);

    connect(add_button, &QPushButton::clicked, this, &IncomeRecordsTab::add_income_record);
    connect(edit_button_, &QPushButton::clicked, this, &IncomeRecordsTab::edit_selected_record);
    connect(delete_button_, &QPushButton::clicked, this, &IncomeRecordsTab::delete_selected_record);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &IncomeRecordsTab::on_record_selection_changed);
    connect(table_, &QTableWidget::cellDoubleClicked, this, &IncomeRecordsTab::edit_selected_record);
}

void IncomeRecordsTab::load_records_data()
{
    try {
        const Table& records = model_->get_all_income_records();
        table_->setSortingEnabled(false);
        table_->setRowCount(0);
        if (!records.has_rows()) {
            table_->setSortingEnabled(true);
            on_record_selection_changed();
            return;
        }
        const QDateTime now = model_->now();
        std::vector<IncomeRecord> rows;
        rows.reserve(size_t(records.row_count()));
        for (qsizetype row = 0; row < records.row_count(); ++row)
            rows.push_back(IncomeRecord::from_row(records, row, now));
        std::stable_sort(rows.begin(), rows.end(),
                         [](const IncomeRecord& a, const IncomeRecord& b) { return a.date > b.date; });
        table_->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            const IncomeRecord& record = rows[size_t(r)];
            const QString cells[ColumnCount] = {
                record.id ? QString::number(*record.id) : QString(),
                date_text(record.date),
                rupees(record.amount(QStringLiteral("zomato"))),
                rupees(record.amount(QStringLiteral("swiggy"))),
                rupees(record.amount(QStringLiteral("shadow_fax"))),
                rupees(record.amount(QStringLiteral("other_sources"))),
                rupees(record.earned),
                rupees(record.goal_inc),
                format_fixed(record.progress, 1) + u'%',
                record.status,
                record.notes};
            for (int column = 0; column < ColumnCount; ++column)
                table_->setItem(r, column, new QTableWidgetItem(cells[column]));
            const QString background = record.status == u"Exceeded"      ? QStringLiteral("#e8f5e8")
                                       : record.status == u"Completed"   ? QStringLiteral("#e3f2fd")
                                       : record.status == u"In Progress" ? QStringLiteral("#fff3e0")
                                                                         : QString();
            if (!background.isEmpty()) {
                table_->item(r, Status)->setBackground(QColor(background));
                table_->item(r, Status)->setForeground(QColor(QStringLiteral("#000000")));
            }
        }
        // Sorting comes back on by date, newest first, whatever column was clicked last.
        table_->horizontalHeader()->setSortIndicator(Date, Qt::DescendingOrder);
        table_->setSortingEnabled(true);
        on_record_selection_changed();
    } catch (const std::exception& error) {
        table_->setSortingEnabled(true);
        qCWarning(lcIncomeRecords).noquote() << QStringLiteral("❌ Error loading records: ")
                                                    + QString::fromUtf8(error.what());
        show_warning(this, QStringLiteral("Error"),
                     QStringLiteral("Failed to load records: ") + QString::fromUtf8(error.what()));
    }
}

void IncomeRecordsTab::on_record_selection_changed()
{
    const bool has_row = table_->currentRow() >= 0 && !table_->selectedItems().isEmpty();
    edit_button_->setEnabled(has_row);
    delete_button_->setEnabled(has_row);
}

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
    const int row = table_->currentRow();
    if (row < 0 || !table_->item(row, Id))
        return;
    bool ok = false;
    const qint64 id = table_->item(row, Id)->text().toLongLong(&ok);
    if (!ok)
        return;
    if (auto record = model_->get_income_record_by_id(id))
        open_dialog(std::move(record));
}

void IncomeRecordsTab::delete_selected_record()
{
    const int row = table_->currentRow();
    if (row < 0 || !table_->item(row, Id))
        return;
    bool ok = false;
    const qint64 id = table_->item(row, Id)->text().toLongLong(&ok);
    const QTableWidgetItem* date_item = table_->item(row, Date);
    const QString date = date_item && !date_item->text().isEmpty() ? date_item->text() : QStringLiteral("Unknown");
    if (!ask_yes_no(this, QStringLiteral("Confirm Delete"),
                    QStringLiteral("Are you sure you want to delete the income record for ") + date + u'?'))
        return;
    const StoreOutcome outcome =
        run_capturing(model_->data_manager(), [&] { return ok && model_->delete_income_record(id); });
    if (outcome.ok) {
        show_info(this, QStringLiteral("Success"), QStringLiteral("Record deleted successfully!"));
        emit records_changed();
    } else {
        show_warning(this, QStringLiteral("Error"), with_reason(QStringLiteral("Failed to delete record!"), outcome.message));
    }
}

} // namespace kestrova::income
