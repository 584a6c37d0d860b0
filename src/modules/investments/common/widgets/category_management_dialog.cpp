/*
 * Shows a modal list of names that can be added to and deleted from. Both actions change
 * categories_ first and then call refill(), which rebuilds the table from the list, so row i
 * always shows entry i. Changes reach the list at once and Cancel does not undo them; the caller
 * must look at the dialog's result before using get_categories().
 */
#include "modules/investments/common/widgets/category_management_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

CategoryManagementDialog::CategoryManagementDialog(QStringList categories, QWidget* parent, UserPrompts prompts)
    : QDialog(parent), categories_(std::move(categories)), prompts_(std::move(prompts))
{
    setWindowTitle(u"Manage Categories"_s);
    setModal(true);
    resize(400, 500);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(u"Manage Categories"_s);
    header->setFont(QFont(u"Arial"_s, 14, QFont::Bold));
    layout->addWidget(header);
    auto* row = new QHBoxLayout;
    edit_ = new QLineEdit;
    edit_->setPlaceholderText(u"Enter new category name"_s);
    auto* add = new QPushButton(u"Add"_s);
    connect(add, &QPushButton::clicked, this, &CategoryManagementDialog::add_category);
    row->addWidget(edit_);
    row->addWidget(add);
    layout->addLayout(row);
    table_ = new QTableWidget(0, 2);
    table_->setHorizontalHeaderLabels({u"Category"_s, u"Action"_s});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    refill();
}

void CategoryManagementDialog::add_category()
{
    const QString name = edit_->text().trimmed();
    // Compared after trimming and with case, so "Gold" and "gold" can both be in the list. A
    // refused name stays in the edit field.
    if (name.isEmpty() || categories_.contains(name))
        return;
    categories_.append(name);
    edit_->clear();
    refill();
}

void CategoryManagementDialog::delete_category(int row)
{
    // row is an index into categories_, and an out-of-range one is ignored before the prompt uses
    // it.
    if (row < 0 || row >= categories_.size())
        return;
    if (!prompts_.ask_yes_no(this, u"Delete Category"_s,
                             u"Are you sure you want to delete the category '"_s + categories_[row] + u"'?"_s))
        return;
    categories_.removeAt(row);
    refill();
}

void CategoryManagementDialog::refill()
{
    table_->setRowCount(int(categories_.size()));
    for (int i = 0; i < categories_.size(); ++i) {
        // The table takes ownership of the item and deletes the one it replaces.
        table_->setItem(i, 0, text_item(categories_[i]));
        auto* del = new QPushButton(u"Delete"_s);
        // The button remembers its row number, which is right only until the list changes. That is
        // why each change must be followed by refill(), and why the table must not be sorted on
        // its own.
        connect(del, &QPushButton::clicked, this, [this, i] { delete_category(i); });
        table_->setCellWidget(i, 1, del);
    }
}

} // namespace kestrova::investments
