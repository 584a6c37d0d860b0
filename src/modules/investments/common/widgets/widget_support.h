#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QTableWidgetItem>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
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

// The item with its own background and text colours (names or #RRGGBB).
QTableWidgetItem* tinted(QTableWidgetItem* item, const QString& background, const QString& text);

// A tab's bold section heading.
QLabel* section_title(const QString& text);

// The edit and delete buttons under a record table, enabled while a row is selected.
struct RowButtons {
    QPushButton* edit;
    QPushButton* remove;
};
RowButtons row_buttons(QVBoxLayout* layout, const QString& edit_text, const QString& delete_text,
                       QWidget* tail = nullptr);
void enable_on_selection(QTableWidget* table, RowButtons buttons);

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

// Opens the dialog on the record of the table's selected row and, on Save,
// puts the dialog's record in its place; true when the list changed.
template <class R, class Dialog, class Take>
bool edit_selected(const UserPrompts& prompts, QTableWidget* table, std::vector<R>& list,
                   const std::function<Dialog*(R*)>& make, Take take)
{
    // No selection, or a totals row (its items carry no id): nothing to edit.
    const qint64 id = selected_record_id(table);
    R* record = id ? find_by_id(list, id) : nullptr;
    if (!record)
        return false;
    std::unique_ptr<Dialog> dialog(make(record));
    if (!prompts.run_dialog(*dialog))
        return false;
    *find_by_id(list, id) = take(*dialog);
    return true;
}

// Asks, then removes the record of the table's selected row; true when it was removed.
template <class R>
bool delete_selected(const UserPrompts& prompts, QWidget* parent, QTableWidget* table, std::vector<R>& list,
                     const QString& title, const std::function<QString(const R&)>& question)
{
    const qint64 id = selected_record_id(table);
    const R* record = id ? find_by_id(list, id) : nullptr;
    if (!record || !prompts.ask_yes_no(parent, title, question(*record)))
        return false;
    std::erase_if(list, [id](const R& r) { return r.id == id; });
    return true;
}

} // namespace kestrova::investments
