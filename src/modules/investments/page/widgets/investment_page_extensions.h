#pragma once

#include "modules/investments/common/models/portfolio_records.h"

class QWidget;

namespace kestrova::investments {

class InvestmentTrackerWidget;

// What the page needs of its policy, loan and analysis tabs and of the
// holding details dialog. Until those parts exist the placeholder below
// stands in: it shows a notice in each of the three tabs and does nothing else.
class InvestmentPageExtensions {
public:
    virtual ~InvestmentPageExtensions() = default;

    virtual QWidget* build_policy_tab(InvestmentTrackerWidget& page) = 0;
    virtual QWidget* build_loan_tab(InvestmentTrackerWidget& page) = 0;
    virtual QWidget* build_analysis_tab(InvestmentTrackerWidget& page) = 0;

    virtual void fill_policy_tables() = 0;
    virtual void fill_loan_table() = 0;
    virtual void update_net_worth_display() = 0;
    virtual void create_portfolio_growth_snapshot(bool force) = 0;
    virtual void create_initial_individual_growth() = 0;
    virtual void refresh_portfolio_analysis() = 0;
    virtual void open_investment_details(const MutualFundStock& holding) = 0;
};

class PlaceholderPageExtensions final : public InvestmentPageExtensions {
public:
    QWidget* build_policy_tab(InvestmentTrackerWidget& page) override;
    QWidget* build_loan_tab(InvestmentTrackerWidget& page) override;
    QWidget* build_analysis_tab(InvestmentTrackerWidget& page) override;
    void fill_policy_tables() override {}
    void fill_loan_table() override {}
    void update_net_worth_display() override {}
    void create_portfolio_growth_snapshot(bool) override {}
    void create_initial_individual_growth() override {}
    void refresh_portfolio_analysis() override {}
    void open_investment_details(const MutualFundStock&) override {}
};

} // namespace kestrova::investments
