/*
 * Three Qt dialogs that work on category pairs and labels through an ExpenseDataModel supplied by
 * the caller. CategoryManagementDialog addresses pairs by numeric id, and its edit step can be
 * answered by a replaceable callback instead of a dialog. CategoryEditDialog hands back its result
 * as a pair of strings, the same type that callback yields. LabelManagementDialog works on a list
 * of transaction ids fixed at construction.
 */
#pragma once

#include "modules/expenses/models/expense_data_model.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;

namespace kestrova::expenses {

// Lists the category pairs of one type and adds, edits, deletes and (de)activates them.
class CategoryManagementDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryManagementDialog)

public:
    CategoryManagementDialog(ExpenseDataModel* data_model, const QString& category_type = QStringLiteral("expense"),
                             QWidget* parent = nullptr);

    QString category_type() const { return category_type_; }
    QTableWidget* table() const { return table_; }
    QLineEdit* category_edit() const { return category_edit_; }
    QLineEdit* subcategory_edit() const { return subcategory_edit_; }
    QComboBox* type_combo() const { return type_combo_; }
    void load_categories();
    void add_category();
    void edit_category(qint64 id);
    void delete_category(qint64 id);
    void edit_selected();
    void delete_selected();
    QMenu* build_context_menu();

    // The edit step asks for the new texts; tests answer for the edit dialog.
    using EditPrompt = std::function<std::optional<std::pair<QString, QString>>(qint64 id, const QString& category,
                                                                                const QString& sub_category)>;
    // Replaces the whole callback. Its answer is optional, so a prompt can return std::nullopt
    // when it has no new texts to offer.
    void set_edit_prompt(EditPrompt prompt) { edit_prompt_ = std::move(prompt); }

signals:
    void categories_updated();

private:
    void set_type(const QString& type);
    void retitle();
    // Empty when there is no id to give, so callers have to test the result before using it.
    std::optional<qint64> current_id() const;
    // Maps an id back to a table position. Ids identify a pair across refills, while a row number
    // holds only until the table is rebuilt.
    int row_of(qint64 id) const;

    // Held as a plain pointer that no destructor here deletes, so the model has to outlive the
    // dialog.
    ExpenseDataModel* data_model_;
    QString category_type_;
    EditPrompt edit_prompt_;
    // The widget pointers start out null, and the public accessors return them as they are, so
    // callers work on the live widgets and not on copies.
    QComboBox* type_combo_ = nullptr;
    QGroupBox* add_group_ = nullptr;
    QLineEdit* category_edit_ = nullptr;
    QLineEdit* subcategory_edit_ = nullptr;
    QTableWidget* table_ = nullptr;
};

// Edits one pair with cascading choice lists.
class CategoryEditDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryEditDialog)

public:
    CategoryEditDialog(ExpenseDataModel* data_model, const QString& category_type, qint64 category_id,
                       const QString& current_category, const QString& current_subcategory, QWidget* parent = nullptr);

    // The pair has the type an EditPrompt returns, so it can be passed on as the prompt's answer
    // without conversion.
    std::pair<QString, QString> get_values() const; // trimmed
    QComboBox* category_combo() const { return category_combo_; }
    QComboBox* subcategory_combo() const { return subcategory_combo_; }
    QString info_text() const;
    void try_accept();

private:
    void on_category_changed(const QString& category);
    void on_category_typed(const QString& text);

    ExpenseDataModel* data_model_;
    QString category_type_;
    qint64 category_id_;
    // The starting texts are kept by value, so they stay as they were at opening even if the
    // caller's strings change.
    QString current_category_;
    QString current_subcategory_;
    QStringList categories_;
    QComboBox* category_combo_ = nullptr;
    QComboBox* subcategory_combo_ = nullptr;
    QLabel* info_ = nullptr;
};

// Names a label for the selected transactions. Labels are not stored in any
// file, and the confirmation says so.
class LabelManagementDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelManagementDialog)

public:
    // Takes the ids by value: a selection that changes later in the caller does not alter which
    // transactions this dialog refers to.
    LabelManagementDialog(QList<qint64> ids, ExpenseDataModel* data_model, QWidget* parent = nullptr);

    QLineEdit* label_edit() const { return label_edit_; }
    QTableWidget* existing_labels() const { return existing_; }
    void apply_label();

private:
    QList<qint64> ids_;
    ExpenseDataModel* data_model_;
    QLineEdit* label_edit_ = nullptr;
    QComboBox* colour_combo_ = nullptr;
    QTableWidget* existing_ = nullptr;
};

} // namespace kestrova::expenses
