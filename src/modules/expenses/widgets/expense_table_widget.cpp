/*
 * Shows expense rows in a sortable table and turns what the user does there into signals that
 * carry expense ids. Rows come in through show_rows as a shared snapshot plus row positions;
 * populate_table checks a plain table for its columns, wraps it in such a snapshot and takes the
 * same path. The model translates a view row back to an id, and a negative id means there is none
 * to report. Column widths start from fixed values and are widened to fit once new rows are set.
 * Editing, deleting and labelling leave here as requests for the owner to carry out.
 */
#include "modules/expenses/widgets/expense_table_widget.h"

#include "modules/expenses/widgets/expense_table_model.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMenu>
#include <QStyle>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

Q_LOGGING_CATEGORY(lcExpenseTable, "src.modules.expenses.widgets.ExpenseTableWidget")

constexpr int kMinimumWidth = 80;
// Category and sub-category start at 120 so that, beside the statistics
// panel, the table shows every column up to the amount in a 1400 px window.
const int kInitialWidths[] = {0, 100, 80, 120, 120, 100, 100};

} // namespace

// The model has to be set before setup_header, which addresses header sections by column number,
// and before the selectionChanged connection, because setModel installs a new selection model. A
// later setModel would leave that connection on the old one.
ExpenseTableWidget::ExpenseTableWidget(QWidget* parent) : QTableView(parent), model_(new ExpenseTableModel(this))
{
    setObjectName(u"expenseTable"_s);
    setModel(model_);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->setDefaultSectionSize(26);
    verticalHeader()->hide();
    setup_header();
    // Enabling sorting sorts by the current indicator at once, so the indicator is cleared after
    // this call and not before it.
    setSortingEnabled(true);
    // Rows arrive newest first; no column is marked sorted until the user asks.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const qint64 id = model_->id_at(index.row());
        if (id >= 0)
            emit expense_edit_requested(id);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ExpenseTableWidget::on_selection_changed);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = build_context_menu();
        // An item view reports the position in viewport coordinates. Mapping it from the table
        // itself would shift the menu by the height of the header.
        menu->exec(viewport()->mapToGlobal(pos));
        menu->deleteLater();
    });
}

// Needs the model in place, since a resize mode can be set only for a section that exists. The
// starting widths come last, after the modes and the 80 px minimum are in force.
void ExpenseTableWidget::setup_header()
{
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setDefaultSectionSize(120);
    header->setMinimumSectionSize(kMinimumWidth);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(ExpenseTableModel::Id, QHeaderView::Fixed);
    for (int column = ExpenseTableModel::Date; column <= ExpenseTableModel::Amount; ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    // Notes takes whatever width the other columns leave, so it has no entry among the initial
    // widths.
    header->setSectionResizeMode(ExpenseTableModel::Notes, QHeaderView::Stretch);
    setColumnHidden(ExpenseTableModel::Id, true);
    reset_column_widths();
    connect(header, &QHeaderView::sectionDoubleClicked, this, &ExpenseTableWidget::fit_column);
}

void ExpenseTableWidget::populate_table(const Table& table)
{
    static const QStringList needed = {u"id"_s,           u"date"_s,   u"type"_s,  u"category"_s, u"sub_category"_s,
                                       u"transaction_mode"_s, u"amount"_s, u"notes"_s};
    // Cleared before the checks, so an empty or incomplete table leaves no rows of the previous
    // one on screen.
    model_->clear();
    if (!table.has_rows())
        return;
    QStringList missing;
    for (const QString& column : needed) {
        if (!table.has_column(column))
            missing.append(column);
    }
    // One missing column is enough to refuse the table. The names are gathered first so that a
    // single warning lists them together, for example "type, notes".
    if (!missing.isEmpty()) {
        qCWarning(lcExpenseTable).noquote() << u"Warning: Missing columns in expense data: "_s + missing.join(u", "_s);
        return;
    }
    auto snapshot = std::make_shared<ExpenseSnapshot>();
    snapshot->table = table;
    snapshot->index = build_expense_index(table);
    // Shows the table in its own order: three rows give the positions 0, 1, 2.
    std::vector<qsizetype> rows(size_t(table.row_count()));
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = qsizetype(row);
    show_rows(std::move(snapshot), std::move(rows));
}

void ExpenseTableWidget::show_rows(std::shared_ptr<const ExpenseSnapshot> snapshot, std::vector<qsizetype> rows)
{
    // With sorting enabled a change of the indicator makes the view sort its model, so it is
    // cleared while the old rows are still there and the new ones keep the order they came in.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    model_->set_rows(std::move(snapshot), std::move(rows));
    // The application sheet styles the table by its object name.
    setStyleSheet(QString());
    // Has to follow set_rows, because the widths are measured from the snapshot the model holds.
    fit_short_columns();
    viewport()->update();
}

// Goes by the current index, the row with the keyboard focus, and not by the selection. With
// several rows selected it still gives one id, where get_selected_expense_ids gives the whole
// list.
std::optional<qint64> ExpenseTableWidget::get_selected_expense_id() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return std::nullopt;
    const qint64 id = model_->id_at(current.row());
    return id >= 0 ? std::optional(id) : std::nullopt;
}

QList<qint64> ExpenseTableWidget::get_selected_expense_ids() const
{
    QList<qint64> ids;
    // selectedRows yields one index per selected row, so a row is not counted again for each of
    // its cells.
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        const qint64 id = model_->id_at(index.row());
        if (id >= 0)
            ids.append(id);
    }
    return ids;
}

void ExpenseTableWidget::fit_column(int column)
{
    resizeColumnToContents(column);
    if (columnWidth(column) < kMinimumWidth)
        setColumnWidth(column, kMinimumWidth);
}

void ExpenseTableWidget::auto_resize_all_columns()
{
    for (int column = 0; column < ExpenseTableModel::ColumnCount; ++column) {
        if (!isColumnHidden(column))
            fit_column(column);
    }
}

// Sets the widths outright, so it also takes back what fit_short_columns added, until the next
// show_rows measures again.
void ExpenseTableWidget::reset_column_widths()
{
    for (int column = ExpenseTableModel::Date; column <= ExpenseTableModel::Amount; ++column)
        setColumnWidth(column, kInitialWidths[column]);
}

// Measures the distinct names in the index and the two extreme amounts instead of each cell, which
// keeps the text measuring small for a long table. It only widens, so a column the user has made
// wider stays as it is.
void ExpenseTableWidget::fit_short_columns()
{
    const std::shared_ptr<const ExpenseSnapshot>& snapshot = model_->snapshot();
    if (!snapshot)
        return;
    // The style sheet can change the font, and it is applied when the widget is polished. Without
    // this call the first measurement could use the wrong font.
    ensurePolished();
    const QFontMetrics metrics(font());
    // The cell's own margins and the sort arrow's room in the header.
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 16;
    const auto widest = [&metrics](const QStringList& texts) {
        int width = 0;
        for (const QString& text : texts)
            width = std::max(width, metrics.horizontalAdvance(text));
        return width;
    };
    const ExpenseIndex& index = snapshot->index;
    // Both ends are kept because a minus sign takes room too: 12.5, 1500 and -200 give 1500 and
    // -200. Starting from 0 means that a table without amounts still measures a valid text.
    double largest = 0, lowest = 0;
    for (const double amount : index.amounts) {
        if (std::isnan(amount))
            continue;
        largest = std::max(largest, amount);
        lowest = std::min(lowest, amount);
    }
    const QStringList amounts = {ExpenseTableModel::amount_text(largest), ExpenseTableModel::amount_text(lowest)};
    const struct {
        int column;
        int width;
    } needs[] = {
        {ExpenseTableModel::Date, metrics.horizontalAdvance(ExpenseTableModel::date_text(QDate(2000, 12, 31).toJulianDay()))},
        {ExpenseTableModel::Type, widest(index.type_names)},
        {ExpenseTableModel::Mode, widest(index.mode_names)},
        {ExpenseTableModel::Amount, widest(amounts)},
    };
    QHeaderView* header = horizontalHeader();
    for (const auto& need : needs) {
        const QString title = model_->headerData(need.column, Qt::Horizontal).toString();
        // The title is measured in the header's own font. With a text of 90 px, a title of 60 px
        // and a padding of 22 px the column needs 112 px, so one at 100 px grows and one at 150 px
        // is left alone.
        const int width = std::max({need.width, header->fontMetrics().horizontalAdvance(title)}) + padding;
        if (columnWidth(need.column) < width)
            setColumnWidth(need.column, width);
    }
}

void ExpenseTableWidget::on_selection_changed()
{
    const QList<qint64> ids = get_selected_expense_ids();
    if (ids.size() == 1)
        emit expense_selected(ids.first());
    else if (ids.size() > 1)
        emit expenses_multi_selected(ids);
}

// The menu is a child of the table and would live as long as the table does, so the caller
// disposes of it after use. Without a selected expense it holds just the column entries.
QMenu* ExpenseTableWidget::build_context_menu()
{
    auto* menu = new QMenu(this);
    QMenu* resize = menu->addMenu(u"📏 Column Resize"_s);
    resize->addAction(u"🔧 Auto-resize All Columns"_s, this, &ExpenseTableWidget::auto_resize_all_columns);
    resize->addAction(u"↩️ Reset Column Widths"_s, this, &ExpenseTableWidget::reset_column_widths);
    // The ids are taken when the menu is built and copied into the actions, so these act on the
    // rows the user saw selected even if the selection changes afterwards.
    const QList<qint64> ids = get_selected_expense_ids();
    if (ids.isEmpty())
        return menu;
    menu->addSeparator();
    const QString label = ids.size() == 1 ? u"🏷️ Add Label"_s
                                          : u"🏷️ Add Label to "_s + QString::number(ids.size()) + u" expenses"_s;
    menu->addAction(label, this, [this, ids] { emit label_requested(ids); });
    menu->addSeparator();
    if (ids.size() == 1)
        menu->addAction(u"✏️ Edit"_s, this, [this, ids] { emit expense_edit_requested(ids.first()); });
    // Sends one request per id. The loop runs over the action's own copy, so a receiver may refill
    // the table between two requests.
    menu->addAction(u"🗑️ Delete "_s + QString::number(ids.size()) + u" expense(s)"_s, this, [this, ids] {
        for (const qint64 id : ids)
            emit expense_delete_requested(id);
    });
    return menu;
}

} // namespace kestrova::expenses
