/*
 * A modal form for a single transaction, whose mode is settled at construction: with a record it
 * edits, without one it adds. The form reports a successful save through a signal carrying the
 * saved values, and the record it was given stays unchanged as the source for whatever the widgets
 * cannot show.
 */
#pragma once

#include "modules/expenses/models/expense_data_model.h"

#include <QDialog>
#include <QVariantMap>

#include <optional>

class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QDoubleSpinBox;
class QTextEdit;

namespace kestrova::expenses {

// The modal form that adds one transaction or edits a given one.
class ExpenseEntryDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseEntryDialog)

public:
    ExpenseEntryDialog(ExpenseDataModel* data_model, std::optional<ExpenseRecord> expense = std::nullopt,
                       QWidget* parent = nullptr);

    // Decides the window title and, together with the record's id, whether saving updates or adds.
    bool is_edit_mode() const { return expense_.has_value(); }
    // The largest amount the field offers; larger stored amounts are kept unless retyped.
    static constexpr double kMaximumAmount = 999999999999.99;

signals:
    // Emitted only after the model has accepted the record, just before the dialog closes.
    void expense_saved(const QVariantMap& expense);

private:
    void setup_ui();
    void fill_from_record(const ExpenseRecord& record);
    void refill_subcategories(const QString& category);
    void save_expense();
    ExpenseRecord record_from_form() const;
    static void select_or_add(QComboBox* combo, const QString& text);

    // Not owned; it has to outlive the dialog.
    ExpenseDataModel* data_model_;
    std::optional<ExpenseRecord> expense_;
    // Set by the first change of the amount after construction and never reset. While it is false,
    // an edited record keeps its stored amount.
    bool amount_edited_ = false;

    QDateEdit* date_edit_ = nullptr;
    QComboBox* type_combo_ = nullptr;
    QComboBox* category_combo_ = nullptr;
    QComboBox* subcategory_combo_ = nullptr;
    QComboBox* mode_combo_ = nullptr;
    QDoubleSpinBox* amount_spin_ = nullptr;
    QTextEdit* notes_edit_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

} // namespace kestrova::expenses
