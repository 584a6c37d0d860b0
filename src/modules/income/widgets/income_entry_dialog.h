/*
 * Declares a modal form that adds a day's income or, when given a record, edits it. The
 * constructor prepares and fills the fields, the two slots recompute the live totals and save, and
 * income_saved reports a successful save. The accessors hand out the dialog's own child widgets,
 * which are gone once it is destroyed.
 */
#pragma once

#include "modules/income/models/income_data_model.h"

#include <QDialog>
#include <QVariantMap>

#include <array>
#include <optional>

class QDateEdit;
class QLabel;
class QProgressBar;
class QTextEdit;

namespace kestrova::income {

class ExactAmountSpinBox;

// The one form for a day's income: date, goal, ten sources, notes, live totals.
class IncomeEntryDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomeEntryDialog)
public:
    IncomeEntryDialog(IncomeDataModel* model, std::optional<IncomeRecord> record = std::nullopt,
                      QWidget* parent = nullptr);

    bool is_edit_mode() const { return record_.has_value(); }
    QDateEdit* date_edit() const { return date_edit_; }
    ExactAmountSpinBox* goal_spin() const { return goal_spin_; }
    // The index follows the source order of IncomeRecord::amounts and is not checked; it must lie
    // between 0 and kSourceCount - 1.
    ExactAmountSpinBox* source_spin(int index) const { return source_spins_[size_t(index)]; }
    QTextEdit* notes_edit() const { return notes_edit_; }
    QLabel* total_label() const { return total_label_; }
    QLabel* status_label() const { return status_label_; }
    QProgressBar* progress_bar() const { return progress_bar_; }

public slots:
    void update_calculations();
    void save_income();

signals:
    void income_saved(const QVariantMap& record);

private:
    void setup_ui();
    void load_record();
    IncomeRecord record_from_fields() const;
    void set_suggested_goal(double goal);

    IncomeDataModel* model_;
    // Empty for a new entry. It is never changed after construction, so it keeps the values the
    // dialog was opened with.
    std::optional<IncomeRecord> record_;
    QDateEdit* date_edit_ = nullptr;
    ExactAmountSpinBox* goal_spin_ = nullptr;
    std::array<ExactAmountSpinBox*, kSourceCount> source_spins_{};
    QLabel* total_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* status_label_ = nullptr;
    QTextEdit* notes_edit_ = nullptr;
    double suggested_goal_shown_ = 0.0; // the day's goal as the field shows it, until the user types another
};

} // namespace kestrova::income
