/*
 * Declares a widget tied to a PortfolioBook page through a plain pointer. Rows are addressed by
 * their int position, and the settings as they stood ahead of a change travel by value, so a
 * caller can copy the list first and then move the copy in. The view pointers start as null.
 */
#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

namespace kestrova::investments {

class PortfolioBook;

// The "Allocation Settings" sub-tab: the target allocation rows and the
// monthly savings target card. It edits the page's own list.
class AllocationSettingsWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AllocationSettingsWidget)
public:
    explicit AllocationSettingsWidget(PortfolioBook* page, QWidget* parent = nullptr);

    void load_settings(const std::vector<AllocationSettings>& settings);
    void load_monthly_savings_target(const MonthlySavingsTarget& target);
    void add_allocation_setting();
    void edit_allocation_setting(int row);
    void delete_allocation_setting(int row);
    void refresh_table();
    void update_total_allocation();
    bool save_allocation_settings(std::vector<AllocationSettings> before);
    void edit_monthly_savings_target();
    void update_savings_target_display(double amount);

    QTableWidget* table() const { return table_; }
    QLabel* total_label() const { return total_label_; }
    QLabel* target_amount_label() const { return amount_label_; }

protected:
    // Qt calls this only for objects that had this widget installed as their event filter;
    // returning true stops the event from reaching the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void after_change(std::vector<AllocationSettings> before);

    PortfolioBook* page_;
    std::vector<AllocationSettings> settings_;
    QTableWidget* table_ = nullptr;
    QLabel* total_label_ = nullptr;
    QLabel* amount_label_ = nullptr;
    QWidget* card_ = nullptr;
};

} // namespace kestrova::investments
