/*
 * Declares one plain struct for each kind of portfolio row, and the KESTROVA_RECORD macro gives
 * each the same static interface: a type name, a file key, field descriptors, an empty header and
 * prepare(). Generic code can therefore handle a kind R through R::fields() and R::key without
 * knowing its members. New records come from new_record(), which runs prepare() on a default-built
 * struct. A member reaches its file only through a descriptor, so a change to a struct has to be
 * matched in that kind's fields().
 */
#pragma once

#include "modules/investments/common/models/record_schema.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

// The record kinds of the portfolio files. Members are the file's columns in
// order; prepare() applies the kind's construction rules, which also run on
// every row read back from a file.
namespace kestrova::investments {

// Type must be the enclosing struct, because its descriptors take a Type reference. The last
// declaration has no semicolon, so each use supplies it. fields(), empty_header() and prepare()
// are only declared here; a new kind needs definitions of those it uses or the program will not
// link.
#define KESTROVA_RECORD(Type, Key)                                     \
    static constexpr const char* type_name = #Type;                   \
    static constexpr const char* key = Key;                           \
    static const std::vector<FieldDesc<Type>>& fields();              \
    static QStringList empty_header();                                \
    void prepare()

struct CurrentResource {
    // 0 cannot clash with an id from new_record_id(), whose results start at 1 or above.
    qint64 id = 0;
    QString category;
    double amount_lakhs = 0.0;
    double allocation_percent = 0.0;
    // An unset stamp is written as an empty cell. That differs from Stamp{0}, which is a real
    // value and is written as 1970-01-01T00:00:00.
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(CurrentResource, "current_resources");
};

struct AssetLiability {
    qint64 id = 0;
    QString name;
    // Descriptors read non-empty cells only, so when a row is read into a fresh record an empty
    // cell leaves this default in place until prepare() runs.
    QString type = QStringLiteral("Asset");
    QString category, sub_category, geographic_classification;
    double amount = 0.0;
    double percentage = 0.0;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(AssetLiability, "asset_liability");
};

struct OwnedAsset {
    qint64 id = 0;
    QString name, category, sub_category, description;
    // A stamp rather than a date, so a purchase on 2 January 2025 is written as
    // 2025-01-02T00:00:00, not as 2025-01-02.
    OptStamp purchase_date;
    double purchase_value = 0.0, current_value = 0.0;
    QString location, notes;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(OwnedAsset, "owned_assets");
};

struct AllocationSettings {
    qint64 id = 0;
    QString category, sub_category, geographic_classification;
    double allocation_percent = 0.0;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(AllocationSettings, "allocation_settings");
};

struct MonthlySavingsTarget {
    qint64 id = 0;
    double target_amount = 3000.0;
    // Not ASCII, so append_text_cell() takes its UTF-8 path for this cell.
    QString currency = QStringLiteral("₹");
    OptStamp created_date, last_updated;
    QString notes;
    KESTROVA_RECORD(MonthlySavingsTarget, "monthly_savings_target");
};

struct FinancialGoal {
    qint64 id = 0;
    QString goal_name;
    double current_cost = 0.0;
    // Whole numbers only: a cell holding 7.5 is read as 7, because read_whole() drops the
    // fraction.
    qint64 years_until_goal = 0;
    double future_value = 0.0, monthly_sip_required = 0.0;
    QString time_horizon = QStringLiteral("Medium Term");
    QString action_plan;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(FinancialGoal, "financial_goals");
};

struct LoanDetails {
    qint64 id = 0;
    QString loan_name;
    double outstanding_amount = 0.0, interest_rate = 0.0;
    qint64 remaining_period_months = 0;
    double emi_amount = 0.0;
    OptStamp emi_start_date, emi_end_date, last_paid_date;
    qint64 net_tenure = 0;
    QString loan_holder;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(LoanDetails, "loan_details");
};

struct LoanPayment {
    qint64 id = 0;
    qint64 loan_id = 0;
    // Holds no time of day: a cell with a time is accepted, but only its date is kept.
    OptDate payment_date;
    double principal_amount = 0.0, interest_amount = 0.0, total_payment = 0.0, remaining_balance = 0.0;
    QString payment_method = QStringLiteral("Cash");
    QString notes;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(LoanPayment, "loan_payment_history");
};

struct MutualFundStock {
    qint64 id = 0;
    QString name, symbol, category, sub_category;
    QString geographic_classification = QStringLiteral("Indian");
    // Decimals are rounded to six places when written, so 1.23456789 units come back from the file
    // as 1.234568.
    double unit_price = 0.0, current_price = 0.0, units = 0.0, amount = 0.0, current_amount = 0.0;
    double allocation_percent = 0.0;
    QString remarks;
    OptStamp created_date, last_updated, price_last_updated;
    KESTROVA_RECORD(MutualFundStock, "mutual_funds_stocks");

    void update_current_price(double new_price);
    double get_profit_loss() const;
    double get_profit_loss_percentage() const;
    bool is_price_stale(double max_age_hours = 24) const;
};

struct MutualFundPurchaseHistory {
    qint64 id = 0;
    qint64 fund_id = 0;
    QString transaction_type = QStringLiteral("Buy");
    OptDate transaction_date;
    double units = 0.0, unit_price = 0.0, total_amount = 0.0, fees = 0.0, net_amount = 0.0;
    QString notes;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(MutualFundPurchaseHistory, "mutual_fund_purchase_history");
};

struct TransactionHistory {
    qint64 id = 0;
    QString asset_name, symbol;
    OptStamp transaction_date;
    double units_purchased = 0.0, price_per_unit = 0.0, total_amount = 0.0;
    // Upper case here, while MutualFundPurchaseHistory starts with "Buy"; code that compares the
    // types of both kinds has to allow for the difference.
    QString transaction_type = QStringLiteral("BUY");
    double previous_units = 0.0, new_units = 0.0;
    QString notes;
    OptStamp created_date;
    // These two columns stand between the stamps in this kind, so the usual created and updated
    // pair is split.
    double fees = 0.0, net_amount = 0.0;
    OptStamp last_updated;
    KESTROVA_RECORD(TransactionHistory, "transaction_history");
};

struct InsurancePolicy {
    qint64 id = 0;
    QString policy_name, policy_type, policy_number, insurance_provider, coverage_type;
    double coverage_amount = 0.0, premium_amount = 0.0;
    QString payment_frequency = QStringLiteral("Annual");
    OptDate policy_start_date, valid_till, premium_due_date;
    QString beneficiaries;
    double deductible_amount = 0.0;
    QString current_status = QStringLiteral("Active");
    double amount_insured = 0.0;
    QString nominee, remarks;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(InsurancePolicy, "insurance_policies");
};

struct LICPolicy {
    qint64 id = 0;
    QString policy_holder_name, policy_number, policy_type, plan_name;
    double premium_amount = 0.0;
    QString premium_frequency = QStringLiteral("Annual");
    OptDate premium_due_date, policy_start_date, maturity_date;
    double sum_assured = 0.0, bonus_amount = 0.0, surrender_value = 0.0, loan_amount = 0.0;
    QString nominee_name, nominee_relationship;
    QString current_status = QStringLiteral("Active");
    QString agent_name, agent_code, branch_office;
    OptDate last_premium_paid_date, next_premium_due_date;
    QString policy_document_number, remarks;
    double base_sum_assured = 0.0, additional_coverage = 0.0, rider_coverage = 0.0, loyalty_addition = 0.0,
           terminal_bonus = 0.0;
    OptStamp created_date, last_updated;
    KESTROVA_RECORD(LICPolicy, "lic_policies");
};

struct PortfolioSnapshot {
    qint64 id = 0;
    QString category, item;
    double amount = 0.0;
    // Only the day is kept, so two snapshots of one day carry equal dates; the two growth kinds
    // below use stamps and can tell them apart.
    OptDate snapshot_date;
    OptStamp created_date;
    KESTROVA_RECORD(PortfolioSnapshot, "portfolio_snapshots");
};

struct PortfolioGrowthSnapshot {
    qint64 id = 0;
    OptStamp snapshot_date;
    double total_portfolio_value = 0.0, total_invested = 0.0, total_gains = 0.0, gains_percentage = 0.0;
    qint64 asset_count = 0;
    QString notes;
    OptStamp created_date;
    KESTROVA_RECORD(PortfolioGrowthSnapshot, "portfolio_growth_snapshots");
};

struct IndividualInvestmentGrowth {
    qint64 id = 0;
    OptStamp snapshot_date;
    QString investment_name, investment_symbol;
    double units = 0.0, unit_price = 0.0, current_value = 0.0, invested_amount = 0.0;
    QString notes;
    OptStamp created_date;
    KESTROVA_RECORD(IndividualInvestmentGrowth, "individual_investment_growth");
};

#undef KESTROVA_RECORD

// Plain rows of fund_categories: column name to value, in column order.
using PlainRow = QList<QPair<QString, QString>>;
// Separate from the macro's keys because these rows have no struct, and so no descriptors and no
// prepare().
inline constexpr const char* kFundCategoriesKey = "fund_categories";

// A record as a constructor would build it: defaults, a new id and stamps.
template <class R>
R new_record()
{
    // Every number member above has an initialiser, so prepare() never sees an indeterminate
    // value. Give a new number member one as well.
    R record;
    record.prepare();
    return record;
}

// Every key of the store, in the store's table order.
const QStringList& record_store_keys();

} // namespace kestrova::investments
