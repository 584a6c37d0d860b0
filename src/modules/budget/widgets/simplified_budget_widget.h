#pragma once

// The budget planning page, funded by the month's earned income. Uses the budget models and the income
// widgets.

#include "modules/budget/models/budget_data_model.h"
#include "modules/income/models/income_data_model.h"

#include <QWidget>

#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace kestrova::income {
class ExactAmountSpinBox;
}

namespace kestrova::budget {

// One category's card and its editing state.
struct CategoryCard {
    QFrame* card = nullptr;
    income::ExactAmountSpinBox* planned = nullptr;
    income::ExactAmountSpinBox* actual = nullptr;
    QPushButton* edit_planned = nullptr;
    QPushButton* edit_actual = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* progress_label = nullptr;
    BudgetCategory category;
    bool planned_editing = false;
    bool actual_editing = false;
    QString bar_colour; // the colour the bar's sheet holds, so it is set only on a change
};

// The "💰 Budget Categories" tab: one card per category, the totals, and the
// month's earned income poured into the cards every 30 s.
class SimplifiedBudgetWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimplifiedBudgetWidget)
public:
    static constexpr int kIncomeRefreshMs = 30'000;

    SimplifiedBudgetWidget(BudgetDataModel* budget_model, DataManager* data_manager, QWidget* parent = nullptr);
    ~SimplifiedBudgetWidget() override;

    income::IncomeDataModel* income_model() const { return income_model_.get(); }
    QTimer* income_timer() const { return income_timer_; }
    const std::vector<std::unique_ptr<CategoryCard>>& cards() const { return cards_; }
    CategoryCard* card(const QString& name) const;
    bool empty_note_visible() const;
    QString planned_text() const;
    QString actual_text() const;
    QString remaining_text() const;
    QString total_text() const;

signals:
    // The income files changed and the cards were filled from them again.
    void income_followed();

public slots:
    void load_categories();
    void update_totals();
    void update_actual_from_income();
    void toggle_edit(const QString& name, bool planned);
    void add_category();
    // The dialog's OK with its values: the name trimmed, nothing for an empty one.
    void add_category_from(const QString& name, double planned, bool essential, const QString& description);
    void delete_category(const QString& name);
    void save_budget();
    void reset_budget();

private:
    void setup_ui();
    void add_card(const BudgetCategory& category);
    void remove_card(const QString& name);
    void save_category(CategoryCard& card);
    void show_empty_note(bool shown);
    // The category's row in the file by name: its index and the table, or -1.
    qsizetype find_row(const Table& table, const QString& name) const;

    BudgetDataModel* budget_model_;
    DataManager* data_manager_;
    std::unique_ptr<income::IncomeDataModel> income_model_;
    QTimer* income_timer_ = nullptr;
    // A change of the income files fills the actual amounts shortly after,
    // once per burst of changes, besides the periodic fill.
    QTimer* income_follow_ = nullptr;
    QLabel* total_label_ = nullptr;
    QLabel* planned_label_ = nullptr;
    QLabel* actual_label_ = nullptr;
    QLabel* remaining_label_ = nullptr;
    QVBoxLayout* cards_layout_ = nullptr;
    QLabel* empty_note_ = nullptr;
    std::vector<std::unique_ptr<CategoryCard>> cards_;
};

} // namespace kestrova::budget
