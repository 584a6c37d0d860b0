#pragma once

#include "modules/investments/common/widgets/widget_support.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QTableWidget;

namespace kestrova::investments {

// Edits a list of names in place; the caller passes a copy and takes
// get_categories() back on OK.
class CategoryManagementDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryManagementDialog)
public:
    explicit CategoryManagementDialog(QStringList categories = {}, QWidget* parent = nullptr,
                                      UserPrompts prompts = UserPrompts::interactive());
    QStringList get_categories() const { return categories_; }

    QLineEdit* name_edit() const { return edit_; }
    QTableWidget* table() const { return table_; }
    void add_category();
    void delete_category(int row);

private:
    void refill();

    QStringList categories_;
    UserPrompts prompts_;
    QLineEdit* edit_ = nullptr;
    QTableWidget* table_ = nullptr;
};

} // namespace kestrova::investments
