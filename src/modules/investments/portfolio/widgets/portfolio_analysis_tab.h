#pragma once

// The portfolio tabs: analysis, allocation settings, growth chart and record dialogs. Uses the portfolio
// models.

#include "modules/investments/portfolio/models/growth_history.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace kestrova::investments {

class GrowthChartHost;
class PortfolioBook;

// The page's last tab: net worth, allocation against the targets, the
// transaction history with its units corrections, and the growth history.
class PortfolioAnalysisTab : public QWidget {
    Q_OBJECT
public:
    explicit PortfolioAnalysisTab(PortfolioBook& page, QWidget* parent = nullptr);

    void update_net_worth_display();
    void refresh_portfolio_analysis();
    bool create_portfolio_growth_snapshot(bool force);
    // Appends one growth record per held holding and saves them; why nothing
    // was recorded (logged too), empty when the records are saved.
    QString create_individual_investment_growth_records();
    void force_create_individual_growth_records();
    void refresh_transaction_history_table();
    void on_transaction_history_item_changed(QTableWidgetItem* item);
    void refresh_portfolio_growth_table();
    void refresh_portfolio_growth_chart();
    void on_portfolio_analysis_tab_changed(int index);

    QLabel* net_worth_label = nullptr;
    QTableWidget *analysis_table = nullptr, *transaction_table = nullptr, *growth_table = nullptr;
    QComboBox* time_filter = nullptr;
    GrowthChartHost* growth_chart = nullptr;
    QTabWidget *sub_tabs = nullptr, *history_tabs = nullptr;

private:
    void ensure_growth_records();
    std::vector<double> loan_balances();
    PortfolioBook& page_;
    bool filling_ = false;
};

} // namespace kestrova::investments
