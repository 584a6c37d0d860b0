/*
 * Callers fill the bar's lists through the populate methods; user input then arrives in the
 * private on_ handlers, which update the filter widget and, except for a preset, end in apply().
 * The create_ methods run once, from the constructor, and set the control pointers that the
 * handlers use without checking. Two members carry state between calls: the flag that silences
 * handlers during construction, and the category selection waiting for its timer.
 */
#pragma once

#include <QDate>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace kestrova::expenses {

class ExpenseFilterWidget;

// The visible filter bar of the expense page: seven boxes that write into
// the page's ExpenseFilterWidget and ask it to apply the state.
class FilterTabWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterTabWidget)

public:
    static constexpr int kSubcategoryDelayMs = 100;

    explicit FilterTabWidget(ExpenseFilterWidget* filter_widget, QWidget* parent = nullptr);

    // Keeps a current choice that is still offered. The refill runs the change handlers, so the
    // filters are applied again.
    void populate_categories(const QStringList& categories, const QStringList& sub_categories);
    void populate_presets(const QStringList& names);

    // The controls, for the page and for tests that drive the bar.
    QComboBox* category_combo() const { return category_combo_; }
    QComboBox* subcategory_combo() const { return subcategory_combo_; }
    QComboBox* preset_combo() const { return preset_combo_; }
    QLabel* active_label() const { return active_label_; }
    QTimer* subcategory_update_timer() const { return subcategory_timer_; }

private:
    QGroupBox* create_date_box();
    QGroupBox* create_transaction_box();
    QGroupBox* create_amount_box();
    QGroupBox* create_category_box();
    QGroupBox* create_subcategory_box();
    QGroupBox* create_preset_box();
    QGroupBox* create_action_box();
    QGroupBox* make_box(const QString& title, int minimum_width);
    QPushButton* small_button(const QString& text, QWidget* parent);

    void apply();
    void on_date_choice(int id);
    void on_last_days();
    void on_date_range();
    void on_transaction_changed();
    void set_all_types(bool ticked);
    void on_amount_choice(int id);
    void on_custom_amount();
    void on_category_changed(const QString& text);
    void on_subcategory_changed(const QString& text);
    void refresh_subcategories(const QStringList& selection);
    void schedule_subcategory_refresh(const QStringList& selection);
    void on_apply_preset();
    void on_clear_all();
    QDate today() const;

    // Not owned; it must outlive the bar's last use of it.
    ExpenseFilterWidget* filter_widget_;
    // True only while the constructor runs.
    bool is_initializing_ = true;
    QTimer* subcategory_timer_ = nullptr;
    // The selection the delayed refresh will use; empty means every category.
    QStringList pending_subcategories_;

    // Button ids are the DateChoice values.
    QButtonGroup* date_group_ = nullptr;
    QSpinBox* last_days_spin_ = nullptr;
    QDateEdit* from_edit_ = nullptr;
    QDateEdit* to_edit_ = nullptr;
    // In the order of transaction_types().
    QCheckBox* type_boxes_[3] = {};
    // Button ids are the AmountChoice values.
    QButtonGroup* amount_group_ = nullptr;
    QDoubleSpinBox* min_spin_ = nullptr;
    QDoubleSpinBox* max_spin_ = nullptr;
    QComboBox* category_combo_ = nullptr;
    QComboBox* subcategory_combo_ = nullptr;
    QComboBox* preset_combo_ = nullptr;
    QLabel* active_label_ = nullptr;
};

} // namespace kestrova::expenses
