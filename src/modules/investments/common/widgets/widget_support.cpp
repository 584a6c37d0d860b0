/*
 * Builds and runs the record tables shared by the investment tabs: their columns, cells that carry
 * a record id, the edit and delete buttons, and the prompts shown to the user. A tab calls
 * setup_record_table once; each refill then goes through begin_fill, the tab's own setItem calls
 * and end_fill, in that order. The id that text_item stores is read back from column 0 by
 * selected_record_id, so a row still leads to its record after sorting. Colours set by tinted are
 * drawn by the delegate that use_cell_colours installs.
 */
#include "modules/investments/common/widgets/widget_support.h"

#include "kit/common/header_fit.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrova::investments {

QTableWidgetItem* tinted(QTableWidgetItem* item, const QString& background, const QString& text)
{
    item->setBackground(QColor(background));
    item->setForeground(QColor(text));
    return item;
}

QLabel* section_title(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    return label;
}

RowButtons row_buttons(QVBoxLayout* layout, const QString& edit_text, const QString& delete_text, QWidget* tail)
{
    auto* row = new QHBoxLayout;
    RowButtons b{new QPushButton(edit_text), new QPushButton(delete_text)};
    // Both buttons start disabled, as a new table has no selection; enable_on_selection switches
    // them from then on.
    b.edit->setEnabled(false);
    b.remove->setEnabled(false);
    row->addWidget(b.edit);
    row->addWidget(b.remove);
    row->addStretch();
    if (tail)
        row->addWidget(tail);
    layout->addLayout(row);
    return b;
}

void enable_on_selection(QTableWidget* table, RowButtons buttons)
{
    // The table is also the context object, so the connection ends with it. The button pointers
    // are copied into the lambda and must stay valid while the table can still signal.
    QObject::connect(table, &QTableWidget::itemSelectionChanged, table, [table, buttons] {
        const bool any = !table->selectedItems().isEmpty();
        buttons.edit->setEnabled(any);
        buttons.remove->setEnabled(any);
    });
}

// An id of 0 marks a row without a record, such as a totals row: selected_record_id gives the same
// 0 when nothing is selected.
QTableWidgetItem* text_item(const QString& text, qint64 id)
{
    auto* item = new QTableWidgetItem(text);
    item->setData(kRecordIdRole, id);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QTableWidgetItem* number_item(const QString& text, qint64 id)
{
    auto* item = text_item(text, id);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

namespace {

class CellColourDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant background = index.data(Qt::BackgroundRole);
        // Cells without a background of their own, and selected cells, take the standard painting,
        // so the selection highlight stays visible on coloured cells.
        if (!background.isValid() || (option.state & QStyle::State_Selected)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->fillRect(option.rect, background.value<QBrush>());
        const QVariant foreground = index.data(Qt::ForegroundRole);
        painter->setPen(foreground.isValid() ? foreground.value<QBrush>().color() : QColor(0x21, 0x21, 0x21));
        const QVariant font = index.data(Qt::FontRole);
        if (font.isValid())
            painter->setFont(font.value<QFont>());
        const QRect text_rect = option.rect.adjusted(4, 0, -4, 0);
        const int alignment = index.data(Qt::TextAlignmentRole).isValid() ? index.data(Qt::TextAlignmentRole).toInt()
                                                                          : int(Qt::AlignLeft | Qt::AlignVCenter);
        // The text is shortened with the metrics of the painter's font, so the font has to be set
        // first. A cell 100 pixels wide leaves 92 for the text after the 4 pixel margins.
        painter->drawText(text_rect, alignment,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text_rect.width()));
        painter->restore();
    }
};

} // namespace

void use_cell_colours(QTableWidget* table)
{
    // A view does not own its delegate, so the table is passed as the parent that will delete it.
    table->setItemDelegate(new CellColourDelegate(table));
}

qint64 selected_record_id(const QTableWidget* table)
{
    const auto rows = table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return 0;
    const QTableWidgetItem* item = table->item(rows.first().row(), 0);
    return item ? item->data(kRecordIdRole).toLongLong() : 0;
}

void begin_fill(QTableWidget* table, int rows)
{
    // With sorting on, setting an item in the sort column could move its row mid-fill, and the
    // next cells would land in another record's row.
    table->setSortingEnabled(false);
    table->clearContents();
    table->setRowCount(rows);
}

void end_fill(QTableWidget* table, bool sortable)
{
    table->setSortingEnabled(sortable);
}

void setup_record_table(QTableWidget* table, const QStringList& headers, bool sortable)
{
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(sortable);
    table->verticalHeader()->setVisible(false);
    // The last column is left out because it stretches: with three headers, columns 0 and 1 fit
    // their contents and column 2 takes the rest.
    for (int c = 0; c + 1 < headers.size(); ++c)
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    keep_headers_whole(table);
}

UserPrompts UserPrompts::interactive()
{
    UserPrompts prompts;
    prompts.ask_yes_no = [](QWidget* parent, const QString& title, const QString& question) {
        QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::PlainText);
        // Pressing Enter straight away answers No, so a deletion needs a deliberate Yes.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    prompts.tell = [](QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    prompts.run_dialog = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    return prompts;
}

} // namespace kestrova::investments
