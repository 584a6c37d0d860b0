/*
 * Declares a shared dialog base and the record dialogs built on it. The base holds the form layout
 * and a helper for the buttons. Each derived dialog takes its record by const pointer, keeps its
 * own record member by value, and returns a record by value, so a result stays usable after the
 * dialog is gone. Widgets appear only as pointers, which is why forward declarations are enough
 * here, while the records need their full header.
 */
#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;
class QTextEdit;

// The record dialogs of the investments page. Each edits a copy of its record
// and hands it back from its getter; the form's widgets are public so tests
// can fill them.
namespace kestrova::investments {

class RecordDialog : public QDialog {
    Q_OBJECT
public:
    RecordDialog(const QString& title, int width, int height, QWidget* parent);

protected:
    QFormLayout* form_ = nullptr;
    // Both arguments have defaults, but a caller that wants cancel_first has to pass save_text
    // too, since C++ defaults fill in from the right.
    void add_buttons(const QString& save_text = QStringLiteral("Save"), bool cancel_first = false);
};

class MutualFundStockDialog final : public RecordDialog {
    Q_OBJECT
public:
    // The two lists arrive by value, so the dialog can change or move them without touching the
    // caller's copies.
    MutualFundStockDialog(const MutualFundStock* fund, QStringList categories, QStringList subcategories,
                          QWidget* parent = nullptr);
    MutualFundStock get_fund();

    // These pointers have no initialisers, so the constructor must set each one before anything
    // reads it.
    QLineEdit *name, *symbol;
    QComboBox *category, *sub_category, *geography;
    QDoubleSpinBox *unit_price, *units, *amount, *allocation;
    QTextEdit* remarks;

private:
    MutualFundStock fund_;
};

class PurchaseTransactionDialog final : public RecordDialog {
    Q_OBJECT
public:
    PurchaseTransactionDialog(const MutualFundPurchaseHistory* entry, const std::vector<MutualFundStock>& funds,
                              QWidget* parent = nullptr);
    MutualFundPurchaseHistory get_transaction();

    QComboBox *fund, *type;
    QDateEdit* date;
    QDoubleSpinBox *units, *unit_price, *total, *fees, *net;
    QLineEdit* notes;

private:
    // Takes and returns nothing, so it works on the dialog's own state; unlike calculate_sip() in
    // GoalPlanningDialog, callers outside cannot run it.
    void recompute_net();
    MutualFundPurchaseHistory entry_;
};

class CurrentResourceDialog final : public RecordDialog {
    Q_OBJECT
public:
    // The list comes by reference and no member keeps it, so a slot that captures it would depend
    // on the caller's vector staying alive.
    CurrentResourceDialog(const CurrentResource* resource, const std::vector<CurrentResource>& all,
                          QWidget* parent = nullptr);
    CurrentResource get_resource();

    QLineEdit* category;
    QDoubleSpinBox *amount, *share;

private:
    CurrentResource resource_;
};

class AssetLiabilityDialog final : public RecordDialog {
    Q_OBJECT
public:
    AssetLiabilityDialog(const AssetLiability* item, const QStringList& categories, QWidget* parent = nullptr);
    AssetLiability get_item();

    QLineEdit* name;
    QComboBox *type, *category;
    QDoubleSpinBox* percentage;

private:
    AssetLiability item_;
};

class OwnedAssetDialog final : public RecordDialog {
    Q_OBJECT
public:
    OwnedAssetDialog(const OwnedAsset* asset, const QStringList& categories, QWidget* parent = nullptr);
    OwnedAsset get_asset();

    QLineEdit *name, *sub_category, *location;
    QComboBox* category;
    QTextEdit *description, *notes;
    QDateEdit* purchase_date;
    QDoubleSpinBox *purchase_value, *current_value;

private:
    OwnedAsset asset_;
};

class AllocationSettingDialog final : public RecordDialog {
    Q_OBJECT
public:
    // With parent defaulted this can be called with one argument; explicit stops a bare settings
    // pointer from turning into a dialog.
    explicit AllocationSettingDialog(const AllocationSettings* setting, QWidget* parent = nullptr);
    AllocationSettings get_setting();

    QComboBox *category, *sub_category, *geography;
    QDoubleSpinBox* percent;

private:
    AllocationSettings setting_;
};

class MonthlySavingsTargetDialog final : public RecordDialog {
    Q_OBJECT
public:
    explicit MonthlySavingsTargetDialog(const MonthlySavingsTarget* target, QWidget* parent = nullptr);
    MonthlySavingsTarget get_target();

    QDoubleSpinBox* amount;
    QTextEdit* notes;

private:
    MonthlySavingsTarget target_;
};

class GoalPlanningDialog final : public RecordDialog {
    Q_OBJECT
public:
    explicit GoalPlanningDialog(const FinancialGoal* goal, QWidget* parent = nullptr);
    void calculate_sip();
    // Not const, like the other getters, so calling it may change the dialog's stored record.
    FinancialGoal get_goal();

    QLineEdit* name;
    QDoubleSpinBox *cost, *future_value, *sip;
    QSpinBox* years;
    QComboBox* horizon;
    QTextEdit* action_plan;

private:
    FinancialGoal goal_;
};

} // namespace kestrova::investments
