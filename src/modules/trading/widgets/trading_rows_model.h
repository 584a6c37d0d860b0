#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QVariant>

class QTableView;
class QWidget;

namespace kestrova::trading {

// One shown cell: its text, the value it sorts by (the text when empty), and
// an optional colour and weight.
struct ShownCell {
    QString text;
    QVariant sort_key;
    QColor colour;
    bool bold = false;
};
using ShownRow = QList<ShownCell>;

// A read-only table filled in one go, so views paint only the visible rows.
class TradingRowsModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingRowsModel)
public:
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit TradingRowsModel(QStringList headers, QObject* parent = nullptr);
    void set_rows(QList<ShownRow> rows);
    const ShownRow& row_at(int row) const { return rows_.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList headers_;
    QList<ShownRow> rows_;
};

// A view of the model: whole rows selectable, no editing, the last column
// stretched; sortable ones sort by each cell's value through a proxy.
QTableView* make_rows_view(TradingRowsModel* model, QWidget* parent, bool sortable = false);

// Cell helpers shared by the tabs.
ShownCell text_cell(const QString& text, const QColor& colour = {}, bool bold = false);
ShownCell number_cell(const QString& text, double value, const QColor& colour = {}, bool bold = false);
// Green at 0 or more, red below.
ShownCell money_cell(double value, const QString& text);
QColor status_colour(const QString& status); // COMPLETE, CANCELLED, REJECTED, OPEN, TRIGGER PENDING

} // namespace kestrova::trading
