/*
 * Works out the net worth label and the allocation table, and checks and applies corrections typed
 * in for a holding's units. Net worth and current shares both rest on a PortfolioValuation, so a
 * held holding without a price counts at its cost in either. allocation_analysis sets the ideal
 * share from the settings against the current share from the valuation, and writes the current
 * share back into the holdings. A correction takes two steps in a fixed order:
 * check_units_correction validates the input and finds the holding, then apply_units_correction
 * changes the records without checking anything itself.
 */
#include "modules/investments/portfolio/models/portfolio_analysis.h"

#include "core/base/number_format.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPortfolioAnalysis, "src.modules.investments.models.portfolio_analysis")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Names that differ only in case, spaces, hyphens or underscores get the same key: "Mid-Cap Fund"
// and "midcap_fund" both become "midcapfund" and share one row of the table.
QString analysis_key(const QString& name)
{
    QString key = name.toLower();
    key.remove(u' ').remove(u'-').remove(u'_');
    return key;
}

QString percent(double value) { return format_fixed(value, 2) + u'%'; }

} // namespace

// Follows the same rule as the cost in holding_worth, but stays in unrounded rupees and does not
// look at whether the holding is still held.
double holding_invested(const MutualFundStock& h) { return h.unit_price > 0 ? h.units * h.unit_price : h.amount; }

NetWorth net_worth_of(const PortfolioValuation& worth)
{
    NetWorth result{to_rupees(worth.net_worth()), to_rupees(worth.total_assets()), to_rupees(worth.loans), {}};
    if (!worth.at_cost.isEmpty())
        result.note = u"Valued at cost (price unavailable): "_s + worth.at_cost.join(u", "_s);
    // noquote() keeps the quotation marks off that a QString otherwise gets in the log. The single
    // arg() call with all six texts fills the places in one pass, so an inserted text is not
    // searched for placeholders.
    qCInfo(lcPortfolioAnalysis).noquote()
        << u"💰 Net Worth Calculation: Mutual Funds: %1, Owned Assets: %2, Current Resources: %3, Total Assets: %4, "
           u"Loans: %5, Net Worth: %6"_s.arg(format_money(to_rupees(worth.investments)),
                                            format_money(to_rupees(worth.owned_assets)),
                                            format_money(to_rupees(worth.resources)), format_money(result.total_assets),
                                            format_money(result.total_liabilities), format_money(result.net_worth));
    return result;
}

NetWorth calculate_net_worth(const std::vector<MutualFundStock>& holdings, const std::vector<OwnedAsset>& owned,
                             const std::vector<CurrentResource>& resources, const std::vector<double>& loan_balances)
{
    return net_worth_of(value_portfolio(holdings, owned, resources, loan_balances));
}

NetWorthLabel net_worth_label_for(const NetWorth& w)
{
    // Zero counts as positive and gets the plus sign and the green style.
    const bool positive = w.net_worth >= 0;
    const QString shown = positive ? u"+"_s + format_money(w.net_worth) : format_money(w.net_worth);
    const QString colours = positive ? u"color: #2E7D32; background-color: #E8F5E8; border: 2px solid #4CAF50;"_s
                                     : u"color: #C62828; background-color: #FFEBEE; border: 2px solid #F44336;"_s;
    QString tooltip = u"Assets: %1\nLiabilities: %2\nNet Worth: %3"_s.arg(format_money(w.total_assets),
                                                                         format_money(w.total_liabilities), shown);
    if (!w.note.isEmpty())
        tooltip += u'\n' + w.note;
    return {u"Net Worth: "_s + shown, colours + u" padding: 5px; border-radius: 5px; font-weight: bold;"_s, tooltip};
}

QString signed_fixed(double value, int decimals)
{
    // The sign is judged on the rounded text and not on the value, so the prefix matches the
    // digits shown and a text with a minus never gets a plus as well.
    const QString text = format_fixed(value, decimals);
    return text.startsWith(u'-') ? text : u"+"_s + text;
}

// The first setting with exactly the same category and geography wins; case and spaces count. An
// absent result means no setting fits, which differs from a setting of 0 percent.
std::optional<double> category_allocation_for_analysis(const MutualFundStock& h,
                                                       const std::vector<AllocationSettings>& settings)
{
    for (const auto& s : settings)
        if (s.category == h.category && s.geographic_classification == h.geographic_classification)
            return s.allocation_percent;
    return std::nullopt;
}

std::vector<AnalysisRow> allocation_analysis(std::vector<MutualFundStock>& holdings,
                                             const std::vector<AllocationSettings>& settings, double target)
{
    struct Entry {
        // Points into the caller's holdings, which must not be resized while the entries are in
        // use.
        const MutualFundStock* holding = nullptr;
        double ideal = 0, current = 0;
        bool has_ideal = false, has_current = false;
    };
    QHash<QString, qsizetype> index;
    std::vector<Entry> entries;
    // Finds or creates the entry for a holding's key. The reference points into a vector that may
    // move when the next entry is added, so use it up before calling this again.
    auto entry_for = [&](const MutualFundStock& h) -> Entry& {
        const QString key = analysis_key(h.name);
        auto it = index.constFind(key);
        if (it == index.cend())
            it = index.insert(key, qsizetype(entries.size())), entries.emplace_back();
        Entry& e = entries[*it];
        e.holding = &h; // the later holding of one key wins
        return e;
    };
    const bool any_held = std::any_of(holdings.begin(), holdings.end(), [](const auto& h) { return h.units > 0; });
    if (any_held && !settings.empty()) {
        // A setting is meant for a whole category and geography, so the held holdings of each pair
        // are counted first, before any share can be split.
        QHash<QPair<QString, QString>, int> group_sizes;
        for (const auto& h : holdings)
            if (h.units > 0)
                ++group_sizes[{h.category, h.geographic_classification}];
        for (const auto& h : holdings) {
            if (h.units <= 0)
                continue;
            const auto p = category_allocation_for_analysis(h, settings);
            Entry& e = entry_for(h);
            // With a setting of 46 percent and two held holdings in the pair, each gets 46 / 2 =
            // 23. The count is at least 1, because this holding was counted itself. A holding
            // without a setting has an ideal of 0.
            e.ideal = p ? *p / group_sizes.value({h.category, h.geographic_classification}) : 0.0;
            e.has_ideal = true;
        }
    }
    // Shares of the investments by the page's one valuation: a loan is a
    // liability, not a part of what the holdings are shares of.
    const PortfolioValuation worth = value_portfolio(holdings);
    // The index i serves both lists, since value_portfolio keeps one entry per holding, sold ones
    // included. Sold holdings are skipped here and keep the allocation_percent they had.
    for (std::size_t i = 0; i < holdings.size(); ++i) {
        auto& h = holdings[i];
        if (h.units <= 0)
            continue;
        const double current = worth.share_percent(i);
        h.allocation_percent = current;
        Entry& e = entry_for(h);
        e.current = current;
        e.has_current = true;
    }
    std::vector<AnalysisRow> rows;
    for (const Entry& e : entries) {
        AnalysisRow row;
        row.name = e.holding->name;
        row.type = u"Asset"_s;
        row.category = e.holding->category;
        row.sub_category = e.holding->sub_category;
        row.geographic = e.holding->geographic_classification;
        row.ideal = percent(e.ideal);
        row.current = percent(e.current);
        // Positive means the holding is below its ideal share. An ideal of 23 and a current share
        // of 30 give -7, and with a target of 100,000 the amount is 100,000 × -7 / 100 = -7,000.
        const double difference = e.ideal - e.current;
        row.difference_value = difference;
        row.difference = signed_fixed(difference, 2) + u'%';
        // Without a positive target there is no amount to work out, and the row shows a plain ₹0.
        const double amount = target > 0 ? target * difference / 100.0 : 0.0;
        row.difference_amount = amount == 0 ? u"₹0"_s : u"₹"_s + (amount > 0 ? u"+"_s : QString()) + format_grouped(amount, 2);
        row.difference_tint = difference > 0 ? AnalysisRow::Tint::Red : difference < 0 ? AnalysisRow::Tint::Green
                                                                                       : AnalysisRow::Tint::None;
        // The tint follows the sign in the text, so the plain ₹0 stays untinted even where the
        // percentage difference is tinted.
        row.amount_tint = row.difference_amount.contains(u'+') ? AnalysisRow::Tint::Red
                          : row.difference_amount.contains(u'-') ? AnalysisRow::Tint::Green
                                                                 : AnalysisRow::Tint::None;
        rows.push_back(row);
    }
    // Rows with equal differences keep the order in which their entries were created.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const AnalysisRow& a, const AnalysisRow& b) { return a.difference_value > b.difference_value; });
    if (rows.empty()) {
        AnalysisRow none;
        none.name = u"No Data"_s;
        none.type = u"Asset"_s;
        none.category = u"No data found"_s;
        none.sub_category = u"Configure Ideal Allocation"_s;
        none.geographic = u"Unknown"_s;
        none.ideal = none.current = none.difference = u"0.00%"_s;
        none.difference_amount = u"₹0"_s;
        rows.push_back(none);
    }
    return rows;
}

// holding_index must not be null. It is left untouched when the number is rejected, and may
// already hold a valid position when a later check fails, so go by ok and not by the index.
UnitsCorrection check_units_correction(const QString& text, const TransactionHistory& transaction,
                                       const std::vector<TransactionHistory>& transactions,
                                       const std::vector<MutualFundStock>& holdings, qsizetype* holding_index)
{
    UnitsCorrection result;
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    // "inf" and "nan" read as doubles but are no quantity of units.
    if (!ok || !std::isfinite(n)) {
        result.title = u"Invalid Input"_s;
        result.message = u"Please enter a valid positive number for units.\nError: '%1' is not a number"_s.arg(text);
        return result;
    }
    // Zero passes, since a holding may be sold completely.
    if (n < 0) {
        result.title = u"Invalid Input"_s;
        result.message = u"Please enter a valid positive number for units.\nError: Units cannot be negative"_s;
        return result;
    }
    const QString asset = transaction.asset_name.trimmed();
    *holding_index = -1;
    for (qsizetype i = 0; i < qsizetype(holdings.size()); ++i)
        if (holdings[size_t(i)].name.trimmed().compare(asset, Qt::CaseInsensitive) == 0) {
            *holding_index = i;
            // The first holding with the name wins, and later ones of the same name are not
            // considered.
            break;
        }
    if (*holding_index < 0) {
        result.title = u"Update Failed"_s;
        result.message = u"Could not find corresponding mutual fund/stock for %1"_s.arg(transaction.asset_name);
        return result;
    }
    // Only the newest transaction of the asset says how many units it holds now.
    const TransactionHistory* latest = nullptr;
    // A missing date counts as Stamp{}. When two dates are equal the higher id wins, so of ids 4
    // and 7 at the same moment, 7 is the latest.
    for (const auto& t : transactions)
        if (t.asset_name.trimmed().compare(asset, Qt::CaseInsensitive) == 0)
            if (!latest || t.transaction_date.value_or(Stamp{}) > latest->transaction_date.value_or(Stamp{}) ||
                (t.transaction_date == latest->transaction_date && t.id > latest->id))
                latest = &t;
    // Ids are compared and not addresses, because the transaction passed in need not be an element
    // of the list.
    if (latest && latest->id != transaction.id) {
        result.title = u"Update Failed"_s;
        result.message = u"Only the latest transaction of %1 can change its units."_s.arg(transaction.asset_name);
        return result;
    }
    result.ok = true;
    result.units = n;
    return result;
}

// Expects a value that check_units_correction has accepted, and the holding it found.
double apply_units_correction(TransactionHistory& t, MutualFundStock& holding, double n)
{
    // Read before it is overwritten: both the note and the returned change need the old count.
    const double old = t.new_units;
    t.new_units = n;
    // The transaction is worked out again from the units before it. With 10 before and 15 after, a
    // correction to 12 makes it a BUY of 2, and the function returns 12 - 15 = -3.
    t.units_purchased = std::abs(n - t.previous_units);
    t.total_amount = t.units_purchased * t.price_per_unit;
    t.transaction_type = n > t.previous_units ? u"BUY"_s : n < t.previous_units ? u"SELL"_s : u"UPDATE"_s;
    t.notes = u"Units updated from %1 to %2 via Transaction History"_s.arg(format_shortest(old), format_shortest(n));
    holding.units = n;
    // holding_value prefers current_amount to units × price, so the stored amount has to follow
    // the new units. Without a price it stays, as multiplying by 0 would erase it.
    if (holding.current_price > 0)
        holding.current_amount = n * holding.current_price;
    if (holding.unit_price > 0)
        holding.amount = n * holding.unit_price;
    return n - old;
}

} // namespace kestrova::investments
