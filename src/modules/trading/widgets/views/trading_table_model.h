#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QVariant>

class QGroupBox;
class QSortFilterProxyModel;
class QTableView;
class QWidget;

namespace kestrova::trading {

// One shown cell: its text, the value it sorts by (amounts and dates sort by
// value, not by text) and its colour.
struct TableCell {
    QString text;
    QVariant sort_value; // the text when empty
    QColor colour;       // the view's own when invalid
    bool bold = false;
};
using TableRow = QList<TableCell>;

// The trading tabs' tables: whole rows set at once, so a fill of hundreds of
// rows makes one reset and the view paints only what is visible.
class TradingTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingTableModel)
public:
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit TradingTableModel(QStringList headers, QObject* parent = nullptr);

    void set_headers(const QStringList& headers); // a new layout: the rows go too
    void set_rows(QList<TableRow> rows);
    void set_cell(int row, int column, TableCell cell);
    void clear() { set_rows({}); }
    const QList<TableRow>& rows() const { return rows_; }
    QStringList headers() const { return headers_; }
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList headers_;
    QList<TableRow> rows_;
};

// A read-only table over the model; `sortable` puts a proxy between them that
// sorts by each cell's value. The view stretches its last column.
struct TradingTable {
    TradingTableModel* model = nullptr;
    QSortFilterProxyModel* proxy = nullptr; // absent when not sortable
    QTableView* view = nullptr;

    // The model row shown at the view's current row, -1 without one.
    int current_source_row() const;
};
TradingTable make_trading_table(const QStringList& headers, bool sortable, QWidget* parent);

// A group box titled `title` around `content` alone.
QGroupBox* boxed(const QString& title, QWidget* content, QWidget* parent);

// The money and sign colours of the trading tabs.
QColor gain_colour();
QColor loss_colour();
// Green at 0 or more, red below.
QColor sign_colour(double value);

// A view of an existing model: whole rows selectable, no editing, the last
// column stretched, each column wide enough for its heading; sortable ones
// sort by each cell's value through a proxy.
QTableView* make_rows_view(TradingTableModel* model, QWidget* parent, bool sortable = false);

// Cells in the usual forms.
TableCell text_cell(const QString& text, QColor colour = {}, bool bold = false);
TableCell number_cell(const QString& text, double value, QColor colour = {}, bool bold = false);
// The order and analytics tabs' amounts: green at 0 or more, red below.
TableCell money_cell(double value, const QString& text);
QColor status_colour(const QString& status); // COMPLETE, CANCELLED, REJECTED, OPEN, TRIGGER PENDING

} // namespace kestrova::trading
