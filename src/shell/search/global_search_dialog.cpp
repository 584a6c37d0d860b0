/*
 * Searches the chosen modules on a worker thread and lists the hits in a sortable table.
 * perform_search checks the input and starts a SearchWorker, whose queued signal brings the hits
 * to show_results on the dialog's thread. worker_ is set while a search is under way, which blocks
 * a second one, and is cleared by show_results or stop_worker. open_module reads the hit back from
 * the selected row.
 */
#include "shell/search/global_search_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova {

namespace {

// Built by hand because the static QMessageBox helpers give no way to set the text format. It
// blocks until the user closes the box.
void message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // hits are outside text
    box.exec();
}

} // namespace

GlobalSearchDialog::GlobalSearchDialog(DataManager* data_manager, QWidget* parent)
    : QDialog(parent), data_manager_(data_manager)
{
    setWindowTitle(u"Global Search"_s);
    setModal(true);
    resize(800, 600);
    build_ui();
}

// Covers a dialog destroyed without passing through done(): the worker is its child, and
// destroying a QThread that is still running aborts the program.
GlobalSearchDialog::~GlobalSearchDialog()
{
    stop_worker();
}

void GlobalSearchDialog::build_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    search_edit_ = new QLineEdit(this);
    search_edit_->setPlaceholderText(u"Search across all modules..."_s);
    search_edit_->setFont(QFont(u"Arial"_s, 12));
    connect(search_edit_, &QLineEdit::returnPressed, this, &GlobalSearchDialog::perform_search);
    module_combo_ = new QComboBox(this);
    module_combo_->addItem(u"All Modules"_s);
    module_combo_->addItems(searchable_modules());
    search_button_ = new QPushButton(u"🔍 Search"_s, this);
    // Push buttons in a QDialog are auto-default, so Return in the search field would also click
    // one of them; returnPressed already starts the search.
    search_button_->setAutoDefault(false);
    connect(search_button_, &QPushButton::clicked, this, &GlobalSearchDialog::perform_search);
    row->addWidget(search_edit_);
    row->addWidget(module_combo_);
    row->addWidget(search_button_);
    layout->addLayout(row);

    result_label_ = new QLabel(u"Enter search term and click Search"_s, this);
    result_label_->setStyleSheet(u"color: #666; font-style: italic;"_s);
    layout->addWidget(result_label_);

    table_ = new QTableWidget(0, 5, this);
    table_->setHorizontalHeaderLabels({u"Module"_s, u"Type"_s, u"Title"_s, u"Details"_s, u"Date"_s});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setSortingEnabled(true);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    // open_button_ is created further down, which works because the table has no rows, and so no
    // current cell, until show_results fills it.
    connect(table_, &QTableWidget::currentCellChanged, this,
            [this](int current_row) { open_button_->setEnabled(current_row >= 0); });
    layout->addWidget(table_);

    auto* buttons = new QHBoxLayout;
    open_button_ = new QPushButton(u"Open Module"_s, this);
    open_button_->setEnabled(false);
    open_button_->setAutoDefault(false);
    connect(open_button_, &QPushButton::clicked, this, &GlobalSearchDialog::open_module);
    auto* close = new QPushButton(u"Close"_s, this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(open_button_);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void GlobalSearchDialog::perform_search()
{
    // Disabling the button is not enough, since Return in the search field still gets here during
    // a search.
    if (worker_)
        return;
    const QString term = search_edit_->text().trimmed();
    if (term.isEmpty()) {
        message_box(this, QMessageBox::Warning, u"Search"_s, u"Please enter a search term"_s);
        return;
    }
    // The length is taken after trimming, so " a " counts as 1 and is refused, while "ab" passes.
    if (term.size() < 2) {
        message_box(this, QMessageBox::Warning, u"Search"_s, u"Search term must be at least 2 characters"_s);
        return;
    }
    const QString choice = module_combo_->currentText();
    // The comparison is with the label added in build_ui, so the two texts must stay the same.
    const QStringList modules = choice == u"All Modules"_s ? searchable_modules() : QStringList{choice};
    search_button_->setEnabled(false);
    search_button_->setText(u"🔍 Searching..."_s);
    result_label_->setText(u"Searching..."_s);
    worker_ = new SearchWorker(data_manager_, term, modules, this);
    // Queued, so the slot runs in the dialog's thread; run directly from the worker's thread it
    // would touch widgets there and then wait for its own thread to end.
    connect(worker_, &SearchWorker::search_completed, this, &GlobalSearchDialog::show_results, Qt::QueuedConnection);
    connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
    worker_->start();
}

void GlobalSearchDialog::show_results(const QList<kestrova::SearchResult>& results)
{
    search_button_->setEnabled(true);
    search_button_->setText(u"🔍 Search"_s);
    // With sorting on, setting a cell in the sort column could move the row at once, and the
    // remaining cells would land in another hit's row.
    table_->setSortingEnabled(false);
    table_->setRowCount(0);
    table_->setRowCount(int(results.size()));
    for (int row = 0; row < results.size(); ++row) {
        const SearchResult& r = results[row];
        const QStringList cells{r.module, r.type, r.title, r.details, r.date};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The whole hit travels with the first cell, because after sorting a row number no
            // longer matches its index in results.
            if (column == 0)
                item->setData(Qt::UserRole, QVariant::fromValue(r));
            table_->setItem(row, column, item);
        }
    }
    table_->setSortingEnabled(true);
    result_label_->setText(results.isEmpty() ? u"No results found"_s : u"Found %1 result(s)"_s.arg(results.size()));
    // The result is the worker's last act; let its thread end before it is let go.
    if (worker_)
        worker_->wait();
    // Only the pointer is dropped here; the object goes through the deleteLater tied to its
    // finished signal.
    worker_ = nullptr;
}

void GlobalSearchDialog::open_module()
{
    const int row = table_->currentRow();
    if (row < 0)
        return;
    const auto result = table_->item(row, 0)->data(Qt::UserRole).value<SearchResult>();
    message_box(this, QMessageBox::Information, u"Open Module"_s,
                u"Would open %1 module and highlight item:\n%2"_s.arg(result.module, result.title));
}

void GlobalSearchDialog::stop_worker()
{
    if (!worker_)
        return;
    // Waits for the running search to end and drops its results.
    worker_->disconnect(this);
    worker_->wait();
    // Deleting a QObject also discards a deleteLater still pending for it, so the finished
    // connection cannot delete it twice.
    delete worker_;
    worker_ = nullptr;
}

// Accepting, rejecting and closing a visible dialog all end here, so closing during a search
// blocks until that search is over.
void GlobalSearchDialog::done(int result)
{
    stop_worker();
    QDialog::done(result);
}

} // namespace kestrova
