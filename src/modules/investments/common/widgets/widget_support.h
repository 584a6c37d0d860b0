#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QTableWidgetItem>

#include <functional>
#include <vector>

class QDialog;
class QTableWidget;
class QWidget;

namespace kestrova::investments {

// The record id every table row carries, so row actions find their record
// whatever order the user has sorted the table into.
inline constexpr int kRecordIdRole = Qt::UserRole + 1;

QTableWidgetItem* text_item(const QString& text, qint64 id = 0);
QTableWidgetItem* number_item(const QString& text, qint64 id = 0); // right-aligned
// The id of the selected row, 0 when none.
qint64 selected_record_id(const QTableWidget* table);
// Fills a sortable table: sorting off while rows go in, back on afterwards.
void begin_fill(QTableWidget* table, int rows);
void end_fill(QTableWidget* table, bool sortable);
void setup_record_table(QTableWidget* table, const QStringList& headers, bool sortable);

// Paints a cell's own background and text colours, which the themes' item
// rules would otherwise cover (they paint every item transparent and white).
void use_cell_colours(QTableWidget* table);

// The record of a list with that id, or none.
template <class R>
R* find_by_id(std::vector<R>& list, qint64 id)
{
    for (auto& r : list)
        if (r.id == id)
            return &r;
    return nullptr;
}

// How the page asks and tells the user; tests replace them. Every text is plain text.
struct UserPrompts {
    std::function<bool(QWidget*, const QString& title, const QString& question)> ask_yes_no;
    std::function<void(QWidget*, QMessageBox::Icon, const QString& title, const QString& text)> tell;
    std::function<bool(QDialog&)> run_dialog; // true when accepted
    static UserPrompts interactive();
};

} // namespace kestrova::investments
