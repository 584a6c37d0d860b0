#pragma once

#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/common/models/portfolio_records.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrova::investments {

// Units × unit price when the unit price is above 0, else the amount.
double holding_invested(const MutualFundStock& holding);

struct NetWorth {
    double net_worth = 0, total_assets = 0, total_liabilities = 0;
    QString note; // on holdings valued at cost, empty when every held holding has a price
};
NetWorth net_worth_of(const PortfolioValuation& worth);
NetWorth calculate_net_worth(const std::vector<MutualFundStock>& holdings, const std::vector<OwnedAsset>& owned,
                             const std::vector<CurrentResource>& resources, const std::vector<double>& loan_balances);

struct NetWorthLabel {
    QString text, style, tooltip;
};
NetWorthLabel net_worth_label_for(const NetWorth& worth);

struct AnalysisRow {
    QString name, type, category, sub_category, geographic;
    QString ideal, current, difference, difference_amount;
    double difference_value = 0;
    enum class Tint { None, Red, Green };
    Tint difference_tint = Tint::None, amount_tint = Tint::None;
};

// The analysis table's rows, largest difference first; sets each held
// holding's allocation_percent, its share of the investments. The single
// "No Data" row when nothing shows.
std::vector<AnalysisRow> allocation_analysis(std::vector<MutualFundStock>& holdings,
                                             const std::vector<AllocationSettings>& settings, double savings_target);
std::optional<double> category_allocation_for_analysis(const MutualFundStock& holding,
                                                       const std::vector<AllocationSettings>& settings);
QString signed_fixed(double value, int decimals); // "+3.00", "-7.00"

// A units correction typed into the transaction table.
struct UnitsCorrection {
    bool ok = false;
    QString title, message; // the warning when not ok
    double units = 0;
};
// Reads the typed text and checks the holding: only the holding's latest
// transaction may change its units.
UnitsCorrection check_units_correction(const QString& text, const TransactionHistory& transaction,
                                       const std::vector<TransactionHistory>& transactions,
                                       const std::vector<MutualFundStock>& holdings, qsizetype* holding_index);
// Applies a checked correction to the transaction and the holding; the change n − old.
double apply_units_correction(TransactionHistory& transaction, MutualFundStock& holding, double units);

} // namespace kestrova::investments
