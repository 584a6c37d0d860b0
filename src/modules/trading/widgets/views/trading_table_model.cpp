/*
 * Supplies the table model of the trading views, the functions that build views on it, and the
 * cell and colour helpers. Callers make cells with a text, an optional sort value and a colour,
 * and pass whole rows to the model, which serves them by role. A sortable view reads the model
 * through a proxy that sorts by SortRole, so view rows and model rows can differ. Every stored row
 * has as many cells as there are headers, and the cell lookups depend on that.
 */
#include "modules/trading/widgets/views/trading_table_model.h"

#include "kit/common/header_fit.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

TradingTableModel::TradingTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers))
{
}

void TradingTableModel::set_headers(const QStringList& headers)
{
    beginResetModel();
    headers_ = headers;
    // Old rows were sized for the old headers, so they go too. Callers set the headers first and
    // the rows after.
    rows_.clear();
    endResetModel();
}

void TradingTableModel::set_rows(QList<TableRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // Keeps each row as long as the header: three cells under four headers gain an empty one, and
    // extra cells are cut. data() and set_cell() index by column without checking the row's own
    // length.
    for (TableRow& row : rows_)
        row.resize(headers_.size());
    endResetModel();
}

// Changes one cell without a model reset, so selection and scroll position survive. The row is a
// model row, not a row of a sorted view, and a position out of range is ignored.
void TradingTableModel::set_cell(int row, int column, TableCell cell)
{
    if (row < 0 || row >= rows_.size() || column < 0 || column >= headers_.size())
        return;
    rows_[row][column] = std::move(cell);
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
}

QString TradingTableModel::text(int row, int column) const
{
    if (row < 0 || row >= rows_.size() || column < 0 || column >= rows_.at(row).size())
        return {};
    return rows_.at(row).at(column).text;
}

int TradingTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invalid root index has rows, and a cell has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TradingTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant TradingTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TableCell& cell = rows_.at(index.row()).at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case SortRole:
        // Cells without a sort value, such as those from text_cell(), sort by their text.
        return cell.sort_value.isValid() ? cell.sort_value : QVariant(cell.text);
    case Qt::ForegroundRole:
        // An empty QVariant lets the view pick its own text colour.
        return cell.colour.isValid() ? QVariant(cell.colour) : QVariant();
    case Qt::FontRole:
        if (cell.bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant TradingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return {};
    return headers_.at(section);
}

// The model row of the current cell, or -1 without one. In a sorted view the top row may be, say,
// row 4 of the model, so the index goes through the proxy first.
int TradingTable::current_source_row() const
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return -1;
    return proxy ? proxy->mapToSource(current).row() : current.row();
}

// Model and proxy are children of the view and are deleted with it. The proxy stays null in an
// unsortable table.
TradingTable make_trading_table(const QStringList& headers, bool sortable, QWidget* parent)
{
    TradingTable t;
    t.view = new QTableView(parent);
    t.model = new TradingTableModel(headers, t.view);
    if (sortable) {
        t.proxy = new QSortFilterProxyModel(t.view);
        t.proxy->setSortRole(TradingTableModel::SortRole);
        t.proxy->setSourceModel(t.model);
        t.view->setModel(t.proxy);
        t.view->setSortingEnabled(true);
        // Has to follow setSortingEnabled(true), which sorts at once by the header's current
        // section.
        t.view->sortByColumn(-1, Qt::AscendingOrder); // the broker's order until a header is clicked
    } else {
        t.view->setModel(t.model);
    }
    t.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    t.view->setAlternatingRowColors(true);
    t.view->verticalHeader()->setVisible(false);
    t.view->horizontalHeader()->setStretchLastSection(true);
    keep_headers_whole(t.view);
    return t;
}

// Puts a new view on a model the caller already has. The view doesn't take ownership, so the model
// must be kept alive elsewhere. Each sortable view has its own proxy, so two views of one model
// can be sorted differently.
QTableView* make_rows_view(TradingTableModel* model, QWidget* parent, bool sortable)
{
    auto* view = new QTableView(parent);
    if (sortable) {
        auto* proxy = new QSortFilterProxyModel(view);
        proxy->setSortRole(TradingTableModel::SortRole);
        proxy->setSourceModel(model);
        view->setModel(proxy);
        view->setSortingEnabled(true);
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        view->setModel(model);
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setVisible(false);
    view->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for each heading as the theme draws it (bold, padded), without measuring every row.
    keep_headers_whole(view);
    return view;
}

QGroupBox* boxed(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    // The box becomes the owner of the content, whatever parent it had before.
    content->setParent(box);
    layout->addWidget(content);
    return box;
}

QColor gain_colour() { return QColor(0x28, 0xA7, 0x45); }
QColor loss_colour() { return QColor(0xDC, 0x35, 0x45); }
// Zero counts as a gain.
QColor sign_colour(double value) { return value >= 0 ? gain_colour() : loss_colour(); }

TableCell text_cell(const QString& text, QColor colour, bool bold) { return TableCell{text, {}, colour, bold}; }

TableCell number_cell(const QString& text, double value, QColor colour, bool bold)
{
    return TableCell{text, value, colour, bold};
}

// Takes its colour from the value, with 0 as a gain; number_cell() leaves the colour to the
// caller.
TableCell money_cell(double value, const QString& text)
{
    return TableCell{text, value, QColor(value >= 0 ? u"#4CAF50"_s : u"#f44336"_s), false};
}

// Matches the status exactly, including case. Any other status gives an invalid colour, which the
// model treats as no colour.
QColor status_colour(const QString& status)
{
    if (status == "COMPLETE"_L1)
        return QColor(u"#4CAF50"_s);
    if (status == "CANCELLED"_L1)
        return QColor(u"#FF9800"_s);
    if (status == "REJECTED"_L1)
        return QColor(u"#f44336"_s);
    if (status == "OPEN"_L1)
        return QColor(u"#2196F3"_s);
    if (status == "TRIGGER PENDING"_L1)
        return QColor(u"#FF9800"_s);
    return {};
}

} // namespace kestrova::trading
