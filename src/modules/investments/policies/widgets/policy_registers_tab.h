#pragma once

// The policies tab and its dialogs. Uses the policy models.

#include <QStringList>
#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace kestrova::investments {

class PortfolioBook;
struct LICPolicy;
struct InsurancePolicy;

// The "🏥 General Insurance" register: the page's insurance policies, filtered.
class InsuranceRegister final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InsuranceRegister)
public:
    explicit InsuranceRegister(PortfolioBook& page, QWidget* parent = nullptr);

    void add_policy();
    void edit_selected_policy();
    void delete_selected_policy();
    void on_policy_selected();
    void manage_policy_types();
    void filter_policies();
    void clear_policy_filters();
    void refresh_policy_table();

    QPushButton *add_btn = nullptr, *manage_btn = nullptr, *clear_btn = nullptr, *edit_btn = nullptr,
                *delete_btn = nullptr;
    QComboBox *type_filter = nullptr, *status_filter = nullptr;
    QLineEdit* search_edit = nullptr;
    QTableWidget* table = nullptr;

private:
    void update_type_filter();
    // Saves the policies changed from `before`, or puts `before` back when the save is refused.
    bool save_policies(std::vector<InsurancePolicy> before);

    PortfolioBook& page_;
};

// The "🏛️ LIC Policy Tracking" register, grouped by the family member holding each policy.
class LicRegister final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LicRegister)
public:
    explicit LicRegister(PortfolioBook& page, QWidget* parent = nullptr);

    void add_lic_policy();
    void edit_selected_lic_policy();
    void delete_selected_lic_policy();
    void on_lic_policy_selected();
    void filter_lic_policies();
    void clear_lic_filters();
    void update_lic_family_filter();
    void open_benefit_calculator(int row);
    void refresh_lic_policy_table();

    QPushButton *add_btn = nullptr, *clear_btn = nullptr, *edit_btn = nullptr, *delete_btn = nullptr;
    QComboBox *family_filter = nullptr, *type_filter = nullptr, *status_filter = nullptr;
    QLineEdit* search_edit = nullptr;
    QTableWidget* table = nullptr;

private:
    bool save_policies(std::vector<LICPolicy> before);
    // After an add, edit or delete: save, refill, rebuild the family list.
    void store_change(std::vector<LICPolicy> before);

    PortfolioBook& page_;
};

// The "Policy Tracking" tab: its title over the two registers.
class PolicyTrackingTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PolicyTrackingTab)
public:
    explicit PolicyTrackingTab(PortfolioBook& page, QWidget* parent = nullptr);
    void refresh_tables();

    InsuranceRegister* insurance = nullptr;
    LicRegister* lic = nullptr;
    QTabWidget* sub_tabs = nullptr;
};

} // namespace kestrova::investments
