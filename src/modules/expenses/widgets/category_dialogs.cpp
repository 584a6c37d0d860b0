/*
 * Provides three modal dialogs: one manages the category pairs of one type, one edits a single
 * pair, and one asks for a label for selected expenses. In the first, buttons, double clicks and
 * the context menu all end in a row's id, which goes to the data model; after a successful change
 * the table is reloaded and categories_updated is emitted. The edit dialog does not write to the
 * model: its caller reads the two values after acceptance and performs the update. The label
 * dialog checks its input but stores nothing. The dialogs use the data model pointer without
 * checking it, so the model must exist and outlive them.
 */
#include "modules/expenses/widgets/category_dialogs.h"

#include "modules/expenses/widgets/message_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

// The id is stored on the item in column 0. It moves with that item when the table is sorted, so
// row_of and current_id can rely on it where a row number would go stale.
constexpr int kIdRole = Qt::UserRole + 1;

// Just the first letter changes, so "expense" becomes "Expense"; the stored type itself stays in
// lower case.
QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// Accepts a real boolean or the texts true, 1 and yes in any case, with surrounding spaces
// ignored. Anything else, an empty cell included, counts as inactive.
bool active_cell(const Cell& cell)
{
    if (cell.kind() == CellKind::Bool)
        return cell.bool_value();
    const QString text = cell.to_display_text().trimmed().toLower();
    return text == u"true" || text == u"1" || text == u"yes";
}

// Without the editable flag a double click cannot open the cell's inline editor, leaving it to the
// edit dialog. The item has no owner until setItem hands it to the table.
QTableWidgetItem* plain_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// ---- CategoryManagementDialog ------------------------------------------------

CategoryManagementDialog::CategoryManagementDialog(ExpenseDataModel* data_model, const QString& category_type,
                                                   QWidget* parent)
    : QDialog(parent), data_model_(data_model), category_type_(category_type)
{
    // Widgets are created first, then signals are connected, and the data is loaded last, because
    // loading and titling use the table and the group box.
    setModal(true);
    setMinimumSize(600, 500);
    auto* layout = new QVBoxLayout(this);

    auto* type_group = new QGroupBox(u"Category Type"_s, this);
    auto* type_layout = new QHBoxLayout(type_group);
    type_layout->addWidget(new QLabel(u"Show:"_s, type_group));
    type_combo_ = new QComboBox(type_group);
    // These texts are also the values category_type_ is compared with and passed to the model, so
    // they must not be capitalised or translated for display.
    type_combo_->addItems({u"expense"_s, u"income"_s});
    // A combo box that is not editable selects the matching entry, so category_type should be one
    // of the two above. The signal is connected later, which keeps this from triggering a load
    // before the table exists.
    type_combo_->setCurrentText(category_type_);
    type_layout->addWidget(type_combo_);
    type_layout->addStretch();
    layout->addWidget(type_group);

    // Created without a title; retitle() sets it and changes it again when the type changes.
    add_group_ = new QGroupBox(this);
    auto* form = new QFormLayout(add_group_);
    category_edit_ = new QLineEdit(add_group_);
    subcategory_edit_ = new QLineEdit(add_group_);
    form->addRow(u"Category:"_s, category_edit_);
    form->addRow(u"Sub-category:"_s, subcategory_edit_);
    auto* add_button = new QPushButton(u"Add Category"_s, add_group_);
    form->addRow(add_button);
    layout->addWidget(add_group_);

    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(u"expenseCategoryTable"_s);
    table_->setHorizontalHeaderLabels({u"Category"_s, u"Sub-category"_s, u"Active"_s, u"Actions"_s});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setSortingEnabled(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->verticalHeader()->setDefaultSectionSize(34); // room for the row's buttons under every sheet
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout;
    auto* edit_button = new QPushButton(u"Edit Selected"_s, this);
    auto* delete_button = new QPushButton(u"Delete Selected"_s, this);
    auto* close = new QPushButton(u"Close"_s, this);
    buttons->addWidget(edit_button);
    buttons->addWidget(delete_button);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(type_combo_, &QComboBox::currentTextChanged, this, &CategoryManagementDialog::set_type);
    connect(add_button, &QPushButton::clicked, this, &CategoryManagementDialog::add_category);
    connect(edit_button, &QPushButton::clicked, this, &CategoryManagementDialog::edit_selected);
    connect(delete_button, &QPushButton::clicked, this, &CategoryManagementDialog::delete_selected);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The lambda ignores the row and column of the signal: the double click has already made that
    // cell current, and edit_selected works from the current row.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { edit_selected(); });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Columns 2 and 3 hold widgets and no items, so itemAt finds something just over the two
        // text columns; elsewhere no menu opens.
        if (!table_->itemAt(pos))
            return;
        // The menu is a child of the dialog, so without deleteLater each right click would leave
        // another one behind until the dialog is destroyed.
        QMenu* menu = build_context_menu();
        menu->exec(table_->viewport()->mapToGlobal(pos));
        menu->deleteLater();
    });
    retitle();
    load_categories();
}

// Needs add_group_ to exist and category_type_ to be up to date, so callers set the type first.
void CategoryManagementDialog::retitle()
{
    setWindowTitle(u"Manage "_s + capitalised(category_type_) + u" Categories"_s);
    add_group_->setTitle(u"Add New "_s + capitalised(category_type_) + u" Category"_s);
}

void CategoryManagementDialog::set_type(const QString& type)
{
    // Stored before the two calls because both read it.
    category_type_ = type;
    retitle();
    load_categories();
}

// Rebuilds the whole table from the model, so it also serves to discard a change on screen that
// the model refused.
void CategoryManagementDialog::load_categories()
{
    // With sorting on, setting the item in the sort column could move the new row at once, and the
    // following calls with row `r` would then fill a different row.
    table_->setSortingEnabled(false);
    table_->setRowCount(0);
    // The default pairs of a new install carry no type and are expense
    // categories: the expense list shows them with the typed expense pairs.
    const Table all = data_model_->get_categories();
    const int type_column = all.column_index(u"category_type"_s);
    const bool untyped_belong = category_type_ == u"expense";
    // Matches the type exactly after trimming. With "expense" selected, the rows typed "expense",
    // "nan" or left empty are shown; with "income", just those typed "income".
    const Table categories = all.filter([&](const Table& t, qsizetype row) {
        const Cell cell = t.cell(row, type_column);
        const QString type = cell.is_missing() ? QString() : cell.to_display_text().trimmed();
        return type == category_type_ || (untyped_belong && (type.isEmpty() || type == u"nan"));
    });
    const int id_column = categories.column_index(u"id"_s);
    for (qsizetype row = 0; row < categories.row_count(); ++row) {
        const qint64 id = categories.cell(row, id_column).to_int().value_or(-1);
        // The table was emptied above and grows by one row per pass, so new rows are appended at
        // the end.
        const int r = table_->rowCount();
        table_->insertRow(r);
        QTableWidgetItem* name = plain_item(categories.cell(row, u"category"_s).to_display_text());
        // Goes on the item in column 0, where row_of and current_id look for it.
        name->setData(kIdRole, id);
        table_->setItem(r, 0, name);
        table_->setItem(r, 1, plain_item(categories.cell(row, u"sub_category"_s).to_display_text()));
        auto* active = new QCheckBox(table_);
        // Set before the signal is connected, so filling the table does not write each status back
        // to the model.
        active->setChecked(active_cell(categories.cell(row, u"is_active"_s)));
        // Each control acts on its own pair by id, wherever sorting moves the row.
        connect(active, &QCheckBox::toggled, this, [this, id](bool checked) {
            // The box has already changed on screen at this point. If the model refuses, reloading
            // brings back the stored status.
            if (data_model_->toggle_category_status(id, checked)) {
                emit categories_updated();
            } else {
                show_message(this, QMessageBox::Warning, u"Error"_s, u"Failed to update category status"_s);
                load_categories();
            }
        });
        // The table takes ownership of the cell widget and disposes of it when the row is removed,
        // so a reload needs no cleanup of its own.
        table_->setCellWidget(r, 2, active);
        auto* actions = new QWidget(table_);
        auto* actions_layout = new QHBoxLayout(actions);
        actions_layout->setContentsMargins(2, 0, 2, 0);
        auto* edit = new QPushButton(u"Edit"_s, actions);
        auto* remove = new QPushButton(u"Del"_s, actions);
        for (QPushButton* button : {edit, remove}) {
            // Narrow buttons with little padding let both fit side by side in the fixed row height
            // of 34 pixels.
            button->setMaximumWidth(50);
            button->setStyleSheet(u"QPushButton { padding: 2px 4px; min-height: 0px; }"_s);
        }
        connect(edit, &QPushButton::clicked, this, [this, id] { edit_category(id); });
        connect(remove, &QPushButton::clicked, this, [this, id] { delete_category(id); });
        actions_layout->addWidget(edit);
        actions_layout->addWidget(remove);
        table_->setCellWidget(r, 3, actions);
    }
    // Switching sorting back on sorts the finished rows at once by the column chosen in the
    // header.
    table_->setSortingEnabled(true);
}

// The new pair gets the type currently shown, so it appears in the list after the reload. When the
// input is incomplete or the model refuses, the two fields keep their text for another try.
void CategoryManagementDialog::add_category()
{
    const QString category = category_edit_->text().trimmed();
    const QString sub = subcategory_edit_->text().trimmed();
    if (category.isEmpty() || sub.isEmpty()) {
        show_message(this, QMessageBox::Warning, u"Error"_s, u"Both category and sub-category are required"_s);
        return;
    }
    if (!data_model_->add_category(category, sub, category_type_)) {
        show_message(this, QMessageBox::Warning, u"Error"_s, u"Failed to add category"_s);
        return;
    }
    // The fields, the table and the listeners are updated before the success message is shown, so
    // nothing is out of date while it is on screen.
    category_edit_->clear();
    subcategory_edit_->clear();
    load_categories();
    emit categories_updated();
    show_message(this, QMessageBox::Information, u"Success"_s,
                 capitalised(category_type_) + u" category added successfully"_s);
}

// Searches the rows currently shown and returns -1 for an id that is not among them, for example
// after a change of type. It relies on load_categories having set an item in column 0 of each row.
int CategoryManagementDialog::row_of(qint64 id) const
{
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (table_->item(row, 0)->data(kIdRole).toLongLong() == id)
            return row;
    }
    return -1;
}

// Gives no value when no row is current or the row has no item in column 0; the callers then ask
// the user to select something.
std::optional<qint64> CategoryManagementDialog::current_id() const
{
    const int row = table_->currentRow();
    if (row < 0 || !table_->item(row, 0))
        return std::nullopt;
    return table_->item(row, 0)->data(kIdRole).toLongLong();
}

void CategoryManagementDialog::edit_category(qint64 id)
{
    // The row is looked up afresh from the id, because sorting or a reload may have moved it since
    // the button was created.
    const int row = row_of(id);
    if (row < 0)
        return;
    const QString category = table_->item(row, 0)->text();
    const QString sub = table_->item(row, 1)->text();
    std::optional<std::pair<QString, QString>> values;
    // When edit_prompt_ is set, it supplies the values instead of the dialog. Returning no value
    // counts as a cancel, just as rejecting the dialog does.
    if (edit_prompt_) {
        values = edit_prompt_(id, category, sub);
    } else {
        // The dialog lives on the stack, so its values are copied out before it goes out of scope.
        // It gets the type as well, to offer the matching categories.
        CategoryEditDialog dialog(data_model_, category_type_, id, category, sub, this);
        if (dialog.exec() == QDialog::Accepted)
            values = dialog.get_values();
    }
    // A cancelled edit ends here without touching the model, reloading or showing a message.
    if (!values)
        return;
    // Listeners are notified after the model has accepted the change; on failure the table still
    // shows the stored pair and needs no reload.
    if (data_model_->update_category(id, values->first, values->second)) {
        load_categories();
        emit categories_updated();
        show_message(this, QMessageBox::Information, u"Success"_s, u"Category updated successfully"_s);
    } else {
        show_message(this, QMessageBox::Warning, u"Error"_s, u"Failed to update category"_s);
    }
}

void CategoryManagementDialog::delete_category(qint64 id)
{
    const int row = row_of(id);
    if (row < 0)
        return;
    // The names come from the table's items, so the question shows the pair as the user sees it,
    // while the deletion itself goes by id.
    const QString question = u"Are you sure you want to delete the category '"_s + table_->item(row, 0)->text()
                             + u" - "_s + table_->item(row, 1)->text() + u"'?\n\nThis action cannot be undone."_s;
    // Any answer but a yes leaves the model and the table as they are.
    if (!ask_question(this, u"Confirm Delete"_s, question))
        return;
    if (data_model_->delete_category(id)) {
        load_categories();
        emit categories_updated();
        show_message(this, QMessageBox::Information, u"Success"_s, u"Category deleted successfully"_s);
    } else {
        show_message(this, QMessageBox::Warning, u"Error"_s, u"Failed to delete category"_s);
    }
}

// Shared by the button, the double click and the context menu; all of them act on the table's
// current row.
void CategoryManagementDialog::edit_selected()
{
    if (const auto id = current_id())
        edit_category(*id);
    else
        show_message(this, QMessageBox::Information, u"No Selection"_s, u"Please select a category to edit"_s);
}

void CategoryManagementDialog::delete_selected()
{
    if (const auto id = current_id())
        delete_category(*id);
    else
        show_message(this, QMessageBox::Information, u"No Selection"_s, u"Please select a category to delete"_s);
}

// The caller has to dispose of the menu, which otherwise lives as long as the dialog. Edit and
// delete act on the current row, not on the position where the menu was opened.
QMenu* CategoryManagementDialog::build_context_menu()
{
    auto* menu = new QMenu(this);
    menu->addAction(u"Edit Category"_s, this, &CategoryManagementDialog::edit_selected);
    menu->addAction(u"Delete Category"_s, this, &CategoryManagementDialog::delete_selected);
    menu->addSeparator();
    menu->addAction(u"Refresh"_s, this, &CategoryManagementDialog::load_categories);
    return menu;
}

// ---- CategoryEditDialog --------------------------------------------------------

CategoryEditDialog::CategoryEditDialog(ExpenseDataModel* data_model, const QString& category_type, qint64 category_id,
                                       const QString& current_category, const QString& current_subcategory,
                                       QWidget* parent)
    : QDialog(parent), data_model_(data_model), category_type_(category_type), category_id_(category_id),
      current_category_(current_category), current_subcategory_(current_subcategory)
{
    // The signals of the category box are connected at the very end, so filling it does not run
    // the handlers; the sub-category list is filled by one direct call instead.
    setModal(true);
    setWindowTitle(u"Edit "_s + capitalised(category_type_) + u" Category"_s);
    setMinimumSize(450, 200);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    category_combo_ = new QComboBox(this);
    subcategory_combo_ = new QComboBox(this);
    for (QComboBox* combo : {category_combo_, subcategory_combo_}) {
        combo->setEditable(true);
        // Pressing Enter on a typed text would otherwise add it to the list, which should keep
        // offering what the model supplied.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    form->addRow(u"Category:"_s, category_combo_);
    form->addRow(u"Sub-category:"_s, subcategory_combo_);
    layout->addLayout(form);
    info_ = new QLabel(u"Select a category to see available subcategories, or type to create new ones."_s, this);
    info_->setProperty("tone", QStringLiteral("muted")); // a grey that reads in every theme
    info_->setStyleSheet(u"font-size: 11px; padding: 5px;"_s);
    info_->setWordWrap(true);
    // The label repeats the category text the user types, so plain text keeps something like "<b>"
    // from being read as formatting.
    info_->setTextFormat(Qt::PlainText);
    layout->addWidget(info_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes through try_accept rather than accept, so incomplete input keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CategoryEditDialog::try_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    categories_ = data_model_->get_category_list(category_type_);
    category_combo_->addItems(categories_);
    // The pair's own category may be absent from the model's list. It is added to the box so that
    // it can be shown, but not to categories_, which on_category_typed uses to tell known
    // categories from new ones.
    if (category_combo_->findText(current_category_) < 0)
        category_combo_->addItem(current_category_);
    category_combo_->setCurrentText(current_category_);
    // Called by hand because the connections follow below; without it the sub-category box would
    // start out empty.
    on_category_changed(current_category_);
    connect(category_combo_, &QComboBox::currentTextChanged, this, &CategoryEditDialog::on_category_changed);
    connect(category_combo_, &QComboBox::editTextChanged, this, &CategoryEditDialog::on_category_typed);
}

void CategoryEditDialog::on_category_changed(const QString& category)
{
    // A blank category has no sub-categories to offer, so the list is emptied and the model is not
    // asked.
    if (category.trimmed().isEmpty()) {
        subcategory_combo_->clear();
        info_->setText(u"Select a category to see available subcategories."_s);
        return;
    }
    const QStringList subs = data_model_->get_subcategory_list(category, category_type_);
    // Read before clear(), which also wipes the text in the editable box.
    const QString remembered = subcategory_combo_->currentText();
    subcategory_combo_->clear();
    subcategory_combo_->addItems(subs);
    if (!subs.isEmpty()) {
        info_->setText(u"Found "_s + QString::number(subs.size()) + u" subcategories for '"_s + category
                       + u"'. Select one or type a new subcategory."_s);
        // Keeps the text already chosen if the new category has it, then tries the pair's original
        // sub-category; otherwise the first entry stays selected. With Bus and Taxi on offer and
        // Bus as the original, a remembered "Taxi" stays, while a remembered "Lunch" gives way to
        // Bus.
        if (subs.contains(remembered))
            subcategory_combo_->setCurrentText(remembered);
        else if (subs.contains(current_subcategory_))
            subcategory_combo_->setCurrentText(current_subcategory_);
        return;
    }
    info_->setText(u"No existing subcategories for '"_s + category + u"'. Type a new subcategory name."_s);
    // The original sub-category is put back just for the original category. For another category
    // without entries the box stays empty, so the old name is not carried over by accident.
    if (category == current_category_ && !current_subcategory_.isEmpty()) {
        subcategory_combo_->addItem(current_subcategory_);
        subcategory_combo_->setCurrentText(current_subcategory_);
    }
}

void CategoryEditDialog::on_category_typed(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Tells a known category from a new one by exact comparison after trimming, so "food" counts
    // as new when the list has "Food".
    if (categories_.contains(trimmed)) {
        // In an editable box currentText is the typed text, so the two differ when there are
        // spaces around it. For " Food" the list is refilled here under "Food"; for "Food" the
        // other connected handler has the exact name already.
        if (trimmed != category_combo_->currentText())
            on_category_changed(trimmed);
        return;
    }
    // A category not in the list has no sub-categories yet, so suggestions left from the previous
    // one are removed.
    subcategory_combo_->clear();
    info_->setText(trimmed.isEmpty()
                       ? u"Select a category to see available subcategories, or type to create new ones."_s
                       : u"Creating new category '"_s + text + u"'. Type a subcategory name."_s);
}

QString CategoryEditDialog::info_text() const
{
    return info_->text();
}

// Both texts are trimmed here, so try_accept checks the same values that the caller later passes
// to the model.
std::pair<QString, QString> CategoryEditDialog::get_values() const
{
    return {category_combo_->currentText().trimmed(), subcategory_combo_->currentText().trimmed()};
}

void CategoryEditDialog::try_accept()
{
    const auto [category, sub] = get_values();
    // Spaces alone count as empty because get_values trims. Returning without accept() leaves the
    // dialog open with the input intact.
    if (category.isEmpty() || sub.isEmpty()) {
        show_message(this, QMessageBox::Warning, u"Error"_s, u"Both category and sub-category are required"_s);
        return;
    }
    accept();
}

// ---- LabelManagementDialog --------------------------------------------------------

LabelManagementDialog::LabelManagementDialog(QList<qint64> ids, ExpenseDataModel* data_model, QWidget* parent)
    : QDialog(parent), ids_(std::move(ids)), data_model_(data_model)
{
    // Taken from the member, because the parameter `ids` has already been moved from in the
    // initialiser list.
    const QString count = QString::number(ids_.size());
    setModal(true);
    setWindowTitle(u"Add Label to "_s + count + u" Expense(s)"_s);
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(u"Adding label to "_s + count + u" expense(s)"_s, this);
    heading->setFont(QFont(u"Arial"_s, 10, QFont::Bold));
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    label_edit_ = new QLineEdit(this);
    label_edit_->setPlaceholderText(u"Enter label name (e.g., 'Business', 'Personal', 'Tax Deductible')"_s);
    colour_combo_ = new QComboBox(this);
    const std::pair<const char16_t*, const char16_t*> colours[] = {
        {u"Default", u"#808080"}, {u"Red", u"#f44336"},    {u"Green", u"#4caf50"}, {u"Blue", u"#2196f3"},
        {u"Orange", u"#ff9800"},  {u"Purple", u"#9c27b0"}, {u"Teal", u"#009688"},  {u"Pink", u"#e91e63"}};
    // The name is what the box displays; the colour code is attached to the entry as its data.
    for (const auto& [name, code] : colours)
        colour_combo_->addItem(QString::fromUtf16(name), QString::fromUtf16(code));
    form->addRow(u"Label:"_s, label_edit_);
    form->addRow(u"Color:"_s, colour_combo_);
    layout->addLayout(form);
    auto* caption = new QLabel(u"Existing Labels:"_s, this);
    caption->setFont(QFont(u"Arial"_s, 10, QFont::Bold));
    layout->addWidget(caption);
    // Starts with no rows and nothing in this dialog adds one, so the double click that copies a
    // label into the field needs rows to act on.
    existing_ = new QTableWidget(0, 3, this);
    existing_->setHorizontalHeaderLabels({u"Label"_s, u"Color"_s, u"Count"_s});
    existing_->setSelectionBehavior(QAbstractItemView::SelectRows);
    existing_->horizontalHeader()->setStretchLastSection(true);
    // Only labels the user has: none are stored in any file yet, so the list
    // is empty rather than filled with made-up names and counts.
    connect(existing_, &QTableWidget::cellDoubleClicked, this,
            [this](int row) { label_edit_->setText(existing_->item(row, 0)->text()); });
    layout->addWidget(existing_, 1);
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton(u"Apply Label"_s, this);
    auto* cancel = new QPushButton(u"Cancel"_s, this);
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(apply, &QPushButton::clicked, this, &LabelManagementDialog::apply_label);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A blank label shows an error and keeps the dialog open. With a label the dialog explains that
// nothing is stored; ids_ is used for the count in that message.
void LabelManagementDialog::apply_label()
{
    const QString label = label_edit_->text().trimmed();
    if (label.isEmpty()) {
        show_message(this, QMessageBox::Warning, u"Error"_s, u"Please enter a label name"_s);
        return;
    }
    // Labels have no place in the data files: say so rather than report them applied.
    show_message(this, QMessageBox::Information, u"Label Not Saved"_s,
                 u"Label '"_s + label + u"' was not saved: labels are not stored yet, so the "_s
                     + QString::number(ids_.size()) + u" selected expense(s) are unchanged."_s);
    // Closes with the Accepted result although no data was written, so a caller must not take that
    // result as a sign that expenses changed.
    accept();
}

} // namespace kestrova::expenses
