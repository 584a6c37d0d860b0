/*
 * Gives each record kind of the investments store its CSV layout and the defaults and derived
 * figures a record is completed with. The store's save and load templates walk the table from
 * fields() to write and read cells, and take empty_header() only when there are no rows at all to
 * save. On load, the cells of a row are read first and prepare() then fills what they left blank,
 * so derived values can rely on the stored ones. The tables and the key list are built once and
 * shared read-only, while prepare() changes only its own record.
 */
#include "modules/investments/common/models/portfolio_records.h"

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// The member's spelling becomes the column name in the file, so renaming a member also renames its
// column, and files written earlier would no longer match it. Expects an alias R for the record
// type in the enclosing function.
#define F(member) field<&R::member>(#member)

// Fills only what is blank, so a second call changes nothing. load_data runs prepare() for
// different rows on several threads at once, so new_record_id and clock::now are called
// concurrently from here.
template <class R>
void stamp_common(R& r)
{
    // On load, a row with an empty id cell has already been given its position as id (the third
    // data row gets 3) before it comes here. A fresh id therefore goes to a record that still has
    // 0, such as one whose id cell reads as 0.
    if (r.id == 0)
        r.id = new_record_id();
    if (!r.created_date)
        r.created_date = clock::now();
    // Lets record types without a last_updated member share this template, as the branch is then
    // not compiled. A time already set is kept, so code that edits a record has to move
    // last_updated itself.
    if constexpr (requires { r.last_updated; }) {
        if (!r.last_updated)
            r.last_updated = clock::now();
    }
}

// The same names in the same order as the header save_data writes above real rows.
template <class R>
QStringList full_header() { return field_names<R>(); }

QStringList id_only() { return {u"id"_s}; }

// Fees raise the cost of a purchase and reduce the proceeds of any other type, an empty one
// included: total 1000 with fees 20 gives 1020 for a buy and 980 otherwise. The comparison ignores
// case, so "buy" and "BUY" work alike.
double net_of(double total, double fees, const QString& type, const QString& buy_word)
{
    return type.compare(buy_word, Qt::CaseInsensitive) == 0 ? total + fees : total - fees;
}

} // namespace

// The order of a table is the column order of the saved file, and id must stay first: load_data
// looks at the first entry's column to decide whether a row came without an id.
const std::vector<FieldDesc<CurrentResource>>& CurrentResource::fields()
{
    using R = CurrentResource;
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(category),
        F(amount_lakhs),
        F(allocation_percent),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<AssetLiability>>& AssetLiability::fields()
{
    using R = AssetLiability;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(name),
        F(type),
        F(category),
        F(sub_category),
        F(geographic_classification),
        F(amount),
        F(percentage),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<OwnedAsset>>& OwnedAsset::fields()
{
    using R = OwnedAsset;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(name),
        F(category),
        F(sub_category),
        F(description),
        F(purchase_date),
        F(purchase_value),
        F(current_value),
        F(location),
        F(notes),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<AllocationSettings>>& AllocationSettings::fields()
{
    using R = AllocationSettings;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(category),
        F(sub_category),
        F(geographic_classification),
        F(allocation_percent),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<MonthlySavingsTarget>>& MonthlySavingsTarget::fields()
{
    using R = MonthlySavingsTarget;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(target_amount),
        F(currency),
        F(created_date),
        F(last_updated),
        F(notes)
    };
    return table;
}

const std::vector<FieldDesc<FinancialGoal>>& FinancialGoal::fields()
{
    using R = FinancialGoal;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(goal_name),
        F(current_cost),
        F(years_until_goal),
        F(future_value),
        F(monthly_sip_required),
        F(time_horizon),
        F(action_plan),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<LoanDetails>>& LoanDetails::fields()
{
    using R = LoanDetails;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(loan_name),
        F(outstanding_amount),
        F(interest_rate),
        F(remaining_period_months),
        F(emi_amount),
        F(emi_start_date),
        F(emi_end_date),
        F(last_paid_date),
        F(net_tenure),
        F(loan_holder),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<LoanPayment>>& LoanPayment::fields()
{
    using R = LoanPayment;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(loan_id),
        F(payment_date),
        F(principal_amount),
        F(interest_amount),
        F(total_payment),
        F(remaining_balance),
        F(payment_method),
        F(notes),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<MutualFundStock>>& MutualFundStock::fields()
{
    using R = MutualFundStock;
    // Both the entered and the derived amounts are stored as columns, but prepare() works
    // current_amount out again on load whenever price and units allow it.
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(name),
        F(symbol),
        F(category),
        F(sub_category),
        F(geographic_classification),
        F(unit_price),
        F(current_price),
        F(units),
        F(amount),
        F(current_amount),
        F(allocation_percent),
        F(remarks),
        F(created_date),
        F(last_updated),
        F(price_last_updated)
    };
    return table;
}

const std::vector<FieldDesc<MutualFundPurchaseHistory>>& MutualFundPurchaseHistory::fields()
{
    using R = MutualFundPurchaseHistory;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(fund_id),
        F(transaction_type),
        F(transaction_date),
        F(units),
        F(unit_price),
        F(total_amount),
        F(fees),
        F(net_amount),
        F(notes),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<TransactionHistory>>& TransactionHistory::fields()
{
    using R = TransactionHistory;
    // fees and net_amount come after created_date in the written file. Reading finds cells through
    // the header, so moving an entry changes the layout of the next save, not which cell a member
    // gets.
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(asset_name),
        F(symbol),
        F(transaction_date),
        F(units_purchased),
        F(price_per_unit),
        F(total_amount),
        F(transaction_type),
        F(previous_units),
        F(new_units),
        F(notes),
        F(created_date),
        F(fees),
        F(net_amount),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<InsurancePolicy>>& InsurancePolicy::fields()
{
    using R = InsurancePolicy;
    // coverage_amount and amount_insured, like beneficiaries and nominee, are separate columns
    // that prepare() fills from one another when one side is blank.
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(policy_name),
        F(policy_type),
        F(policy_number),
        F(insurance_provider),
        F(coverage_type),
        F(coverage_amount),
        F(premium_amount),
        F(payment_frequency),
        F(policy_start_date),
        F(valid_till),
        F(premium_due_date),
        F(beneficiaries),
        F(deductible_amount),
        F(current_status),
        F(amount_insured),
        F(nominee),
        F(remarks),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<LICPolicy>>& LICPolicy::fields()
{
    using R = LICPolicy;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(policy_holder_name),
        F(policy_number),
        F(policy_type),
        F(plan_name),
        F(premium_amount),
        F(premium_frequency),
        F(premium_due_date),
        F(policy_start_date),
        F(maturity_date),
        F(sum_assured),
        F(bonus_amount),
        F(surrender_value),
        F(loan_amount),
        F(nominee_name),
        F(nominee_relationship),
        F(current_status),
        F(agent_name),
        F(agent_code),
        F(branch_office),
        F(last_premium_paid_date),
        F(next_premium_due_date),
        F(policy_document_number),
        F(remarks),
        F(base_sum_assured),
        F(additional_coverage),
        F(rider_coverage),
        F(loyalty_addition),
        F(terminal_bonus),
        F(created_date),
        F(last_updated)
    };
    return table;
}

const std::vector<FieldDesc<PortfolioSnapshot>>& PortfolioSnapshot::fields()
{
    using R = PortfolioSnapshot;
    // There is no last_updated column here or in the two growth tables below, so a change to such
    // a row leaves no edit time in the file.
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(category),
        F(item),
        F(amount),
        F(snapshot_date),
        F(created_date)
    };
    return table;
}

const std::vector<FieldDesc<PortfolioGrowthSnapshot>>& PortfolioGrowthSnapshot::fields()
{
    using R = PortfolioGrowthSnapshot;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(snapshot_date),
        F(total_portfolio_value),
        F(total_invested),
        F(total_gains),
        F(gains_percentage),
        F(asset_count),
        F(notes),
        F(created_date)
    };
    return table;
}

const std::vector<FieldDesc<IndividualInvestmentGrowth>>& IndividualInvestmentGrowth::fields()
{
    using R = IndividualInvestmentGrowth;
    static const std::vector<FieldDesc<R>> table{
        F(id),
        F(snapshot_date),
        F(investment_name),
        F(investment_symbol),
        F(units),
        F(unit_price),
        F(current_value),
        F(invested_amount),
        F(notes),
        F(created_date)
    };
    return table;
}
#undef F

// An empty_header() labels a file without data rows. The first save that has rows, or rows held
// back as unreadable, writes the header from fields() instead.
QStringList CurrentResource::empty_header() { return full_header<CurrentResource>(); }
// item_name and item_type are not names from the fields() table, where the columns are name and
// type. No data is ever saved under this header, since rows bring the full one.
QStringList AssetLiability::empty_header()
{
    return {u"id"_s, u"item_name"_s, u"item_type"_s, u"category"_s, u"percentage"_s, u"created_date"_s,
            u"last_updated"_s};
}
QStringList OwnedAsset::empty_header() { return id_only(); }
QStringList AllocationSettings::empty_header() { return id_only(); }
QStringList MonthlySavingsTarget::empty_header() { return id_only(); }
QStringList FinancialGoal::empty_header() { return full_header<FinancialGoal>(); }
QStringList LoanDetails::empty_header()
{
    return {u"id"_s, u"loan_name"_s, u"outstanding_amount"_s, u"interest_rate"_s, u"remaining_period_months"_s,
            u"created_date"_s, u"last_updated"_s};
}
QStringList LoanPayment::empty_header() { return id_only(); }
// Shorter than the table: geographic_classification appears in the file only once there are rows
// to write.
QStringList MutualFundStock::empty_header()
{
    return {u"id"_s, u"name"_s, u"symbol"_s, u"category"_s, u"sub_category"_s, u"unit_price"_s,
            u"current_price"_s, u"units"_s, u"amount"_s, u"current_amount"_s, u"allocation_percent"_s,
            u"remarks"_s, u"created_date"_s, u"last_updated"_s, u"price_last_updated"_s};
}
QStringList MutualFundPurchaseHistory::empty_header() { return id_only(); }
QStringList TransactionHistory::empty_header() { return id_only(); }
QStringList InsurancePolicy::empty_header()
{
    return {u"id"_s, u"policy_name"_s, u"policy_type"_s, u"policy_number"_s, u"valid_till"_s,
            u"premium_amount"_s, u"premium_due_date"_s, u"amount_insured"_s, u"nominee"_s, u"remarks"_s,
            u"created_date"_s, u"last_updated"_s};
}
QStringList LICPolicy::empty_header() { return full_header<LICPolicy>(); }
QStringList PortfolioSnapshot::empty_header() { return full_header<PortfolioSnapshot>(); }
QStringList PortfolioGrowthSnapshot::empty_header() { return full_header<PortfolioGrowthSnapshot>(); }
QStringList IndividualInvestmentGrowth::empty_header() { return full_header<IndividualInvestmentGrowth>(); }

void CurrentResource::prepare() { stamp_common(*this); }
void AssetLiability::prepare() { stamp_common(*this); }
void OwnedAsset::prepare() { stamp_common(*this); }
void AllocationSettings::prepare() { stamp_common(*this); }
void MonthlySavingsTarget::prepare() { stamp_common(*this); }
// Only id and times are filled in. future_value and monthly_sip_required stay as stored and are
// not worked out again from cost and years.
void FinancialGoal::prepare() { stamp_common(*this); }
void LoanDetails::prepare() { stamp_common(*this); }
void LICPolicy::prepare() { stamp_common(*this); }
void PortfolioGrowthSnapshot::prepare()
{
    stamp_common(*this);
    if (!snapshot_date)
        snapshot_date = clock::now();
}
void IndividualInvestmentGrowth::prepare()
{
    stamp_common(*this);
    if (!snapshot_date)
        snapshot_date = clock::now();
}
// A missing snapshot_date takes clock::today() here, while the two growth records above take
// clock::now().
void PortfolioSnapshot::prepare()
{
    stamp_common(*this);
    if (!snapshot_date)
        snapshot_date = clock::today();
}

// Only the date gets a default; total_payment is not summed from principal and interest, and
// remaining_balance stays as given.
void LoanPayment::prepare()
{
    stamp_common(*this);
    if (!payment_date)
        payment_date = clock::today();
}

void MutualFundStock::prepare()
{
    stamp_common(*this);
    // The invested amount is derived only when it is 0, so an entered figure wins over price times
    // units. With unit_price 50 and units 10 it becomes 500.
    if (amount == 0 && unit_price > 0 && units > 0)
        amount = unit_price * units;
    // Unlike amount, this replaces the stored value each time: current_price 60 and 10 units give
    // 600 whatever the file said. Without a price or units the stored figure stays.
    if (current_price > 0 && units > 0)
        current_amount = current_price * units;
}

// Sets the price time that is_price_stale() measures from; prepare() never sets it. The invested
// amount and last_updated are left alone.
void MutualFundStock::update_current_price(double new_price)
{
    current_price = new_price;
    price_last_updated = clock::now();
    if (units > 0)
        current_amount = new_price * units;
}

// If either amount is not positive the result is 0, so a holding with no current value yet does
// not show as a total loss.
double MutualFundStock::get_profit_loss() const
{
    return current_amount > 0 && amount > 0 ? current_amount - amount : 0.0;
}

// An invested 500 now worth 600 gives 100 / 500 * 100 = 20. The check on amount also keeps the
// division away from zero.
double MutualFundStock::get_profit_loss_percentage() const
{
    return amount > 0 ? get_profit_loss() / amount * 100 : 0.0;
}

// A price that was never stamped counts as stale whatever the limit.
bool MutualFundStock::is_price_stale(double max_age_hours) const
{
    if (!price_last_updated)
        return true;
    // The difference is in microseconds, so the hours are scaled to match: 24 hours become
    // 86,400,000,000. A price exactly at the limit is not yet stale.
    return double(clock::now().usec - price_last_updated->usec) > max_age_hours * 3600.0 * 1e6;
}

void MutualFundPurchaseHistory::prepare()
{
    stamp_common(*this);
    if (!transaction_date)
        transaction_date = clock::today();
    // A net amount already present is kept, even if total or fees changed since; to have it
    // derived again it must be set to 0 first. total_amount itself is not derived from units here.
    if (net_amount == 0 && total_amount > 0)
        net_amount = net_of(total_amount, fees, transaction_type, u"buy"_s);
}

void TransactionHistory::prepare()
{
    stamp_common(*this);
    if (!transaction_date)
        transaction_date = clock::now();
    // Must come before the net amount, which is built from this total. 10 units at 25 give 250,
    // and with fees of 5 the net below is 255 for a buy and 245 for any other type.
    if (total_amount == 0 && units_purchased > 0 && price_per_unit > 0)
        total_amount = units_purchased * price_per_unit;
    if (net_amount == 0 && total_amount > 0)
        net_amount = net_of(total_amount, fees, transaction_type, u"BUY"_s);
}

void InsurancePolicy::prepare()
{
    stamp_common(*this);
    // Whichever sum is missing is copied from the other; when both are set they may differ and
    // both stay. As this runs on every load, a 0 saved beside a positive partner comes back as the
    // partner's value.
    if (coverage_amount > 0 && amount_insured == 0)
        amount_insured = coverage_amount;
    else if (amount_insured > 0 && coverage_amount == 0)
        coverage_amount = amount_insured;
    // A nominee is copied over whole, but in the other direction only the part before the first
    // comma is taken: "A, B" gives the nominee "A".
    if (!nominee.isEmpty() && beneficiaries.isEmpty())
        beneficiaries = nominee;
    else if (!beneficiaries.isEmpty() && nominee.isEmpty())
        nominee = beneficiaries.section(u',', 0, 0).trimmed();
}

// The list is kept by hand and not derived from the tables above, so a new record kind has to be
// added here too. It also holds the fund categories key, whose file is stored as plain rows and
// has no fields() table here.
const QStringList& record_store_keys()
{
    static const QStringList keys{
        QString::fromLatin1(CurrentResource::key), QString::fromLatin1(AssetLiability::key),
        QString::fromLatin1(OwnedAsset::key), QString::fromLatin1(AllocationSettings::key),
        QString::fromLatin1(MonthlySavingsTarget::key), QString::fromLatin1(FinancialGoal::key),
        QString::fromLatin1(LoanDetails::key), QString::fromLatin1(LoanPayment::key),
        QString::fromLatin1(MutualFundStock::key), QString::fromLatin1(MutualFundPurchaseHistory::key),
        QString::fromLatin1(TransactionHistory::key), QString::fromLatin1(kFundCategoriesKey),
        QString::fromLatin1(InsurancePolicy::key), QString::fromLatin1(LICPolicy::key),
        QString::fromLatin1(PortfolioSnapshot::key), QString::fromLatin1(PortfolioGrowthSnapshot::key),
        QString::fromLatin1(IndividualInvestmentGrowth::key)};
    return keys;
}

} // namespace kestrova::investments
