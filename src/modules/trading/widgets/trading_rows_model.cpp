/*
 * Serves ready-made rows of cells to Qt's table views, with text, sort value, colour and weight
 * each answered under its own role. The tabs build rows with the cell helpers and replace the
 * whole content at once. A view made here shows the model directly or, when sortable, through a
 * proxy that orders rows by the sort role.
 */
#include "modules/trading/widgets/trading_rows_model.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

TradingRowsModel::TradingRowsModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers))
{
}

void TradingRowsModel::set_rows(QList<ShownRow> rows)
{
    // The swap has to happen between the two reset calls, so that views drop their old indexes.
    // Selections are lost with each fill.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TradingRowsModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent has no rows; Qt expects this of a table model.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TradingRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant TradingRowsModel::data(const QModelIndex& index, int role) const
{
    // A row may have fewer cells than there are headings: with 5 headings and 3 cells, columns 3
    // and 4 stay blank.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= rows_.at(index.row()).size())
        return {};
    const ShownCell& cell = rows_.at(index.row()).at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case SortRole:
        // As text, "10" would sort before "9"; a numeric key puts 9 first.
        return cell.sort_key.isValid() ? cell.sort_key : QVariant(cell.text);
    case Qt::ForegroundRole:
        // An invalid colour returns nothing, which leaves the choice to the view's palette.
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

QVariant TradingRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers_.size())
        return headers_.at(section);
    // The base class answers the rest, such as row numbers that start at 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

QTableView* make_rows_view(TradingRowsModel* model, QWidget* parent, bool sortable)
{
    auto* view = new QTableView(parent);
    if (sortable) {
        // The proxy belongs to the view, but the view doesn't take ownership of the model. Indexes
        // from a sortable view count proxy rows and must go through mapToSource() before row_at()
        // is used.
        auto* proxy = new QSortFilterProxyModel(view);
        proxy->setSortRole(TradingRowsModel::SortRole);
        proxy->setSourceModel(model);
        view->setModel(proxy);
        view->setSortingEnabled(true);
        // Enabling sorting sorts at once by the header's current column; column -1 undoes that,
        // and rows keep the model's order until a heading is clicked.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        view->setModel(model);
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setVisible(false);
    view->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for each heading (headings are bold in the themes), without measuring every row.
    QFont bold = view->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int c = 0; c < model->columnCount(); ++c) {
        // With a default of 100 pixels, a heading 90 wide gets 122, while one 40 wide would need
        // 72 and so gets 100.
        const int wanted = metrics.horizontalAdvance(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 32;
        view->horizontalHeader()->resizeSection(c, std::max(view->horizontalHeader()->defaultSectionSize(), wanted));
    }
    return view;
}

ShownCell text_cell(const QString& text, const QColor& colour, bool bold)
{
    // The empty sort key makes the cell sort by its text.
    return {text, {}, colour, bold};
}

ShownCell number_cell(const QString& text, double value, const QColor& colour, bool bold)
{
    return {text, value, colour, bold};
}

ShownCell money_cell(double value, const QString& text)
{
    return {text, value, QColor(value >= 0 ? u"#4CAF50"_s : u"#f44336"_s), false};
}

// The match is exact, including case. Any other status gives an invalid colour, so its cell keeps
// the normal text colour.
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
