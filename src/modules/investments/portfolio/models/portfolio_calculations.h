#pragma once

// Portfolio figures: values, allocation, growth history and analysis. Uses the common models.

#include "core/table/table.h"
#include "modules/investments/common/models/portfolio_records.h"

#include <QString>
#include <QStringList>

#include <vector>

// The figures of the holdings, the net-worth ledger, the allocation targets
// and the goals: pure functions over the record lists.
namespace kestrova::investments {

class InvestmentCSVManager;

struct ColouredText {
    QString text;
    QString colour; // "#RRGGBB"
};

// The tone of a summary's colour ("success", "error", "warning", "muted"): on
// screen the theme's shade of the tone is used, one fixed shade reading in one theme only.
QString colour_tone(const QString& colour);

// ---- the one valuation ----
// Money in whole paise, so that sums and comparisons are exact.
qint64 to_paise(double rupees); // half away from zero
double to_rupees(qint64 paise);

// What every figure of the page counts a holding at: its market value when it
// has a price; what it cost when it has none (and the figure says so); nothing
// once it is sold (no units left).
struct HoldingWorth {
    qint64 paise = 0;
    qint64 cost_paise = 0;
    bool held = false;
    bool at_cost = false;
};
HoldingWorth holding_worth(const MutualFundStock& holding);

// The summary, the holdings table's shares, the analysis, the net worth, the
// overview and the growth snapshot all read this.
struct PortfolioValuation {
    std::vector<HoldingWorth> holdings; // in list order
    qint64 investments = 0;             // the held holdings
    qint64 invested = 0;                // what they cost
    qint64 owned_assets = 0;
    qint64 resources = 0;               // the current resources (savings, deposits), from lakhs
    qint64 loans = 0;                   // current balances
    int held = 0, priced = 0;
    QStringList at_cost;                // names of the held holdings valued at cost
    qint64 total_assets() const { return investments + owned_assets + resources; }
    qint64 net_worth() const { return total_assets() - loans; }
    // A holding's share of the investments, in percent.
    double share_percent(std::size_t index) const;
    // "price unavailable for N holding(s), valued at cost", empty when every held holding has a price.
    QString at_cost_note() const;
};
PortfolioValuation value_portfolio(const std::vector<MutualFundStock>& holdings,
                                   const std::vector<OwnedAsset>& owned = {},
                                   const std::vector<CurrentResource>& resources = {},
                                   const std::vector<double>& loan_balances = {});

// ---- holdings ----
// Sets each holding's allocation_percent to its share of the investments.
void calculate_portfolio_allocations(std::vector<MutualFundStock>& holdings);
double holding_value(const MutualFundStock& holding); // current_amount, else units × current price
// A price is known when the holding has a market value or a current price for its units.
bool holding_has_price(const MutualFundStock& holding);
// Names of the held holdings (units above 0) whose price is not known.
QStringList unpriced_holdings(const std::vector<MutualFundStock>& holdings);
// The summary line; holdings without any price count at their cost and are named as such.
ColouredText portfolio_summary(const std::vector<MutualFundStock>& holdings);
ColouredText last_price_update_text(const std::vector<MutualFundStock>& holdings);
QString holding_remarks_text(const MutualFundStock& holding);

// Start-up: an INITIAL transaction for every holding without one; true when any was added.
bool initialize_transaction_history(std::vector<MutualFundStock>& holdings,
                                    std::vector<TransactionHistory>& transactions);

// The two log entries of a change of units (the second only when the change is not zero).
TransactionHistory unit_change_transaction(const MutualFundStock& holding, double old_units);
MutualFundPurchaseHistory unit_change_purchase_entry(const MutualFundStock& holding, double change,
                                                     const QString& type);

// ---- fund category lists ----
QStringList default_fund_categories();
QStringList default_fund_subcategories();
QList<PlainRow> fund_category_rows(const QStringList& categories, const QStringList& subcategories);
// Replaces each list from the rows when the rows hold names of its type.
void apply_fund_category_rows(const QList<PlainRow>& rows, QStringList& categories, QStringList& subcategories);
// The names of `file` with the change from `was` to `now` applied: names removed
// there go, names added there are appended. A file still as it was gives `now`.
QStringList apply_name_change(QStringList file, const QStringList& was, const QStringList& now);

// ---- resources, assets and liabilities ----
void recalculate_allocation_percentages(std::vector<CurrentResource>& resources);
ColouredText resource_share_total_style(double share_sum, QString* background, QString* tooltip);

std::vector<AllocationSettings> default_allocation_settings();
// Start-up: the defaults when the file held no row; true when the list was filled.
bool initialize_default_allocation_settings(std::vector<AllocationSettings>& settings);

// Items for the holdings and loans, followed by the hand-added items that no generated one replaces.
// Holdings at their worth, loans at their current balances (in loan order).
std::vector<AssetLiability> generate_integrated_asset_liability_items(const std::vector<AssetLiability>& current,
                                                                      const std::vector<MutualFundStock>& holdings,
                                                                      const std::vector<LoanDetails>& loans,
                                                                      const std::vector<double>& loan_balances);
bool is_hand_added_item(const AssetLiability& item);
std::vector<double> display_shares(const std::vector<AssetLiability>& items,
                                   const std::vector<AllocationSettings>& settings);
// The export's rows: holdings, loans, then the hand-added items; no row when there is nothing.
Table portfolio_export_table(const std::vector<MutualFundStock>& holdings, const std::vector<LoanDetails>& loans,
                             const std::vector<AssetLiability>& items);
ColouredText integrated_summary(const PortfolioValuation& worth, qsizetype holdings, qsizetype loans);

// ---- goals ----
struct GoalProjection {
    double future_value_field = 0; // as the dialog shows it, capped at 99,999,999.99
    double monthly_sip = 0;
};
GoalProjection project_goal(double current_cost, int years);

// ---- loans ----
double calculate_loan_current_balance(const LoanDetails& loan, const std::vector<LoanPayment>& payments);
double calculate_loan_current_balance(InvestmentCSVManager& store, const LoanDetails& loan);

} // namespace kestrova::investments
