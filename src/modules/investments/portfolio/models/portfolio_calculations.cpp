/*
 * Values a portfolio in whole paise and derives texts, shares and item lists from the result, next
 * to helpers for transactions, fund categories, default settings, goals and loans. holding_worth
 * decides for one holding whether it is held and whether its price or its cost counts;
 * value_portfolio applies it to the list and adds up the totals. Summaries, allocation percentages
 * and integrated items read that valuation instead of adding up amounts themselves, which keeps
 * their totals in agreement. Amounts go back to rupees only on the way out. Functions that take a
 * list by non-const reference change it in place.
 */
#include "modules/investments/portfolio/models/portfolio_calculations.h"

#include "core/base/number_format.h"
#include "modules/investments/common/models/investment_csv_manager.h"

#include <QHash>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Adds the "s" for every count but 1: "1 day ago", "3 days ago".
QString plural(qint64 count, const QString& word)
{
    return QString::number(count) + u' ' + word + (count == 1 ? QString() : u"s"_s) + u" ago"_s;
}

// Zero gets a plus as well. For a negative value no sign is added here, so the one from
// format_money stands alone.
QString signed_money(double value)
{
    return (value >= 0 ? u"+"_s : QString()) + format_money(value);
}

QString signed_percent(double value)
{
    return (value >= 0 ? u"+"_s : QString()) + format_fixed(value, 2) + u'%';
}

} // namespace

// A stored current amount wins over units × price, so code that changes the units has to update
// that amount too. The result is 0 when neither is known.
double holding_value(const MutualFundStock& holding)
{
    return holding.current_amount > 0 ? holding.current_amount : holding.units * holding.current_price;
}

// Rounding, not cutting off, takes care of binary fractions: 0.29 × 100 comes out just below 29 as
// a double, and truncation would lose a paisa.
qint64 to_paise(double rupees)
{
    return qint64(std::llround(rupees * 100));
}

double to_rupees(qint64 paise)
{
    return double(paise) / 100.0;
}

// The one place that decides what a holding counts for. Ten units bought at ₹50 without any price
// give 50,000 paise as cost and as worth, with at_cost set, so they add neither gain nor loss.
HoldingWorth holding_worth(const MutualFundStock& h)
{
    HoldingWorth worth;
    if (h.units <= 0)
        return worth; // sold: worth nothing now, whatever it once cost
    worth.held = true;
    worth.cost_paise = to_paise(h.unit_price > 0 ? h.units * h.unit_price : h.amount);
    if (holding_has_price(h)) {
        worth.paise = to_paise(holding_value(h));
    } else {
        // Without any price the holding is worth what it cost as far as anyone
        // knows; counting it as ₹0 would read as a total loss.
        worth.paise = worth.cost_paise;
        worth.at_cost = true;
    }
    return worth;
}

// Each amount is rounded to paise before it is added, so the totals equal the sum of the single
// entries exactly.
PortfolioValuation value_portfolio(const std::vector<MutualFundStock>& holdings, const std::vector<OwnedAsset>& owned,
                                   const std::vector<CurrentResource>& resources,
                                   const std::vector<double>& loan_balances)
{
    PortfolioValuation v;
    v.holdings.reserve(holdings.size());
    for (const auto& h : holdings) {
        const HoldingWorth worth = holding_worth(h);
        // Sold holdings are stored too: callers use a holding's index in their own list to reach
        // its entry here, and skipping one would shift all that follow.
        v.holdings.push_back(worth);
        if (!worth.held)
            continue;
        ++v.held;
        v.investments += worth.paise;
        v.invested += worth.cost_paise;
        // A held holding goes either into at_cost or into priced, so the two together make up
        // held.
        if (worth.at_cost)
            v.at_cost << h.name;
        else
            ++v.priced;
    }
    for (const auto& a : owned)
        v.owned_assets += to_paise(a.current_value);
    // One lakh is 100,000 rupees: 2.5 lakhs become 250,000 rupees, or 25,000,000 paise.
    for (const auto& r : resources)
        v.resources += to_paise(r.amount_lakhs * 100000);
    for (const double balance : loan_balances)
        v.loans += to_paise(balance);
    return v;
}

// The index is the holding's position in the list that was valued. An index out of range, an empty
// portfolio and a holding worth nothing all give 0, so the division never meets a zero total.
// 50,000 of 200,000 paise give 25.
double PortfolioValuation::share_percent(std::size_t index) const
{
    if (index >= holdings.size() || investments <= 0 || holdings[index].paise <= 0)
        return 0.0;
    return double(holdings[index].paise) / double(investments) * 100.0;
}

QString PortfolioValuation::at_cost_note() const
{
    if (at_cost.isEmpty())
        return {};
    return u"price unavailable for %1 holding%2, valued at cost"_s.arg(at_cost.size()).arg(at_cost.size() == 1 ? u""_s : u"s"_s);
}

// Writes to every holding, so a sold one is set to 0, whereas allocation_analysis leaves sold ones
// as they are.
void calculate_portfolio_allocations(std::vector<MutualFundStock>& holdings)
{
    const PortfolioValuation worth = value_portfolio(holdings);
    for (std::size_t i = 0; i < holdings.size(); ++i)
        holdings[i].allocation_percent = worth.share_percent(i);
}

// A stored current amount counts as a price even when current_price is 0, in line with
// holding_value, which would use that amount.
bool holding_has_price(const MutualFundStock& holding)
{
    return holding.current_amount > 0 || (holding.units > 0 && holding.current_price > 0);
}

// Gives the same names in the same order as the at_cost list of value_portfolio, as both apply the
// same two conditions.
QStringList unpriced_holdings(const std::vector<MutualFundStock>& holdings)
{
    QStringList names;
    for (const auto& h : holdings)
        if (h.units > 0 && !holding_has_price(h))
            names << h.name;
    return names;
}

// Lower case first, so "#2E7D32" and "#2e7d32" match. Any colour not listed here, the amber of
// last_price_update_text among them, reads as a warning.
QString colour_tone(const QString& colour)
{
    const QString c = colour.toLower();
    if (c == u"#2e7d32")
        return u"success"_s;
    if (c == u"#c62828")
        return u"error"_s;
    if (c == u"#666" || c == u"#666666")
        return u"muted"_s;
    return u"warning"_s;
}

ColouredText portfolio_summary(const std::vector<MutualFundStock>& holdings)
{
    if (holdings.empty())
        return {u"Total Portfolio Value: ₹0.00"_s, u"#2E7D32"_s};
    const PortfolioValuation worth = value_portfolio(holdings);
    const double current = to_rupees(worth.investments);
    // When every held holding is valued at cost, a gain would always come out as 0 and look like a
    // real result, so the text leaves it out.
    if (!worth.at_cost.isEmpty() && worth.priced == 0)
        return {u"Total Portfolio Value: "_s + format_money(current) + u" at cost (price unavailable)"_s, u"#666666"_s};
    // Holdings at cost add the same amount to both sides, so the gain comes from the priced ones
    // alone. Their cost still counts in the divisor, which makes the percentage smaller.
    const qint64 gain = worth.investments - worth.invested;
    const double percent = worth.invested > 0 ? double(gain) / double(worth.invested) * 100 : 0.0;
    QString text = u"Total Portfolio Value: "_s + format_money(current) + u" ("_s + signed_money(to_rupees(gain)) + u", "_s
                   + signed_percent(percent) + u')';
    if (!worth.at_cost.isEmpty())
        text += u" · "_s + worth.at_cost_note();
    return {text, gain >= 0 ? u"#2E7D32"_s : u"#C62828"_s};
}

// Shows the age of the newest price stamp, and how many of the holdings have a stamp at all.
ColouredText last_price_update_text(const std::vector<MutualFundStock>& holdings)
{
    if (holdings.empty())
        return {u"Last Updated: No data"_s, u"#666"_s};
    OptStamp latest;
    int stamped = 0;
    for (const auto& h : holdings)
        if (h.price_last_updated) {
            ++stamped;
            if (!latest || *h.price_last_updated > *latest)
                latest = h.price_last_updated;
        }
    if (!latest)
        return {u"Last Updated: Never"_s, u"#666"_s};
    const qint64 seconds = latest->seconds_until(clock::now());
    // A stamp ahead of the clock gives negative seconds. It counts as 0 days and falls through to
    // "Just now".
    const qint64 days = seconds >= 0 ? seconds / 86400 : 0;
    QString age;
    // Whole units are cut off, not rounded: 90,000 seconds are 1 day. The limits are exclusive, so
    // exactly 3,600 seconds read as "60 minutes ago" and exactly 60 as "Just now".
    if (days > 0)
        age = plural(days, u"day"_s);
    else if (seconds > 3600)
        age = plural(seconds / 3600, u"hour"_s);
    else if (seconds > 60)
        age = plural(seconds / 60, u"minute"_s);
    else
        age = u"Just now"_s;
    const QString colour = days > 1 ? u"#C62828"_s : days == 1 ? u"#FF8F00"_s : u"#2E7D32"_s;
    return {u"Last Updated: %1 (%2/%3 items)"_s.arg(age).arg(stamped).arg(holdings.size()), colour};
}

// Builds the text for display and leaves the stored remarks alone, so the profit part never piles
// up in them.
QString holding_remarks_text(const MutualFundStock& h)
{
    QString text = h.remarks;
    const double pl = h.get_profit_loss();
    // Both amounts must be above 0, because a profit against an unknown cost or value would mean
    // nothing.
    if (h.current_amount > 0 && h.amount > 0 && pl != 0) {
        const QString part = u"P&L: "_s + signed_money(pl) + u" ("_s + signed_percent(h.get_profit_loss_percentage())
                             + u')';
        text = text.isEmpty() ? part : text + u" | "_s + part;
    }
    return text;
}

// Gives each holding that has no transaction yet a first one. A second run adds nothing, since the
// names are then found among the transactions. The result tells whether anything changed; holdings
// change only together with an added transaction.
bool initialize_transaction_history(std::vector<MutualFundStock>& holdings,
                                    std::vector<TransactionHistory>& transactions)
{
    if (holdings.empty())
        return false;
    // Names are compared trimmed and in lower case, the same way on both sides.
    QSet<QString> named;
    for (const auto& t : transactions)
        named.insert(t.asset_name.trimmed().toLower());
    bool appended = false;
    for (auto& h : holdings) {
        if (named.contains(h.name.trimmed().toLower()))
            continue;
        const double price = h.current_price > 0 ? h.current_price : h.unit_price;
        TransactionHistory t;
        t.asset_name = h.name;
        t.symbol = h.symbol;
        t.transaction_date = clock::now();
        t.transaction_type = u"INITIAL"_s;
        t.units_purchased = 1.0;
        t.price_per_unit = t.total_amount = price;
        t.previous_units = 0.0;
        t.new_units = 1.0;
        t.notes = u"Initial entry for "_s + h.name;
        t.prepare();
        transactions.push_back(t);
        // Added at once, so a second holding of the same name in this run does not get another
        // entry.
        named.insert(h.name.trimmed().toLower());
        // A holding without units takes over the one unit of its entry, with cost and current
        // amount both at that unit's price, so it starts without gain or loss.
        if (h.units == 0) {
            h.units = 1.0;
            h.amount = h.current_amount = price;
        }
        appended = true;
    }
    return appended;
}

// The holding must already carry its new units; the old count comes in separately. Going from 10
// to 4 gives a SELL of 6 units. The amount uses the purchase price, unlike
// unit_change_purchase_entry, which prefers the current one.
TransactionHistory unit_change_transaction(const MutualFundStock& h, double old_units)
{
    const double change = h.units - old_units;
    TransactionHistory t;
    t.asset_name = h.name;
    t.symbol = h.symbol;
    t.transaction_date = clock::now();
    t.units_purchased = std::fabs(change);
    t.price_per_unit = h.unit_price;
    t.total_amount = std::fabs(change) * h.unit_price;
    t.transaction_type = change > 0 ? u"BUY"_s : change < 0 ? u"SELL"_s : u"UPDATE"_s;
    t.previous_units = old_units;
    t.new_units = h.units;
    t.notes = u"Units updated from "_s + format_shortest(old_units) + u" to "_s + format_shortest(h.units);
    t.prepare();
    return t;
}

// The units are stored without a sign, so the type passed in is all that tells a purchase from a
// sale and has to fit the sign of the change.
MutualFundPurchaseHistory unit_change_purchase_entry(const MutualFundStock& h, double change, const QString& type)
{
    MutualFundPurchaseHistory p;
    p.fund_id = h.id;
    p.transaction_type = type;
    p.transaction_date = clock::today();
    p.units = std::fabs(change);
    p.unit_price = h.current_price > 0 ? h.current_price : h.unit_price;
    p.total_amount = p.net_amount = p.units * p.unit_price;
    p.fees = 0.0;
    p.notes = u"Auto-generated from units update: "_s + type + u' ' + format_shortest(std::fabs(change)) + u" units"_s;
    p.prepare();
    return p;
}

QStringList default_fund_categories()
{
    return {u"Equity"_s, u"Debt"_s, u"Hybrid"_s, u"ELSS"_s, u"International"_s, u"Sectoral"_s, u"Index"_s, u"ETF"_s};
}

QStringList default_fund_subcategories()
{
    return {u"Large Cap"_s, u"Mid Cap"_s, u"Small Cap"_s, u"Multi Cap"_s,
            u"Value"_s,     u"Growth"_s,  u"Dividend Yield"_s, u"Contra"_s};
}

QList<PlainRow> fund_category_rows(const QStringList& categories, const QStringList& subcategories)
{
    // Taken once, so all rows of one list carry the same time.
    const QString when = QString::fromLatin1(stamp_cell(clock::now()));
    QList<PlainRow> rows;
    for (const auto& [type, names] : {std::pair{u"category"_s, categories}, {u"subcategory"_s, subcategories}})
        for (const QString& name : names)
            rows.append({{u"type"_s, type}, {u"name"_s, name}, {u"created_date"_s, when}});
    return rows;
}

// Reads what fund_category_rows writes. Rows of any other type are ignored.
void apply_fund_category_rows(const QList<PlainRow>& rows, QStringList& categories, QStringList& subcategories)
{
    QStringList found_categories, found_subcategories;
    for (const PlainRow& row : rows) {
        QString type, name;
        // Columns are found by name, so their order in the file does not matter.
        for (const auto& [column, value] : row) {
            if (column == u"type"_s)
                type = value;
            else if (column == u"name"_s)
                name = value;
        }
        if (type == u"category"_s)
            found_categories << name;
        else if (type == u"subcategory"_s)
            found_subcategories << name;
    }
    // Each list is replaced only when the rows name something for it, so a file holding only
    // categories leaves the subcategories as they were.
    if (!found_categories.isEmpty())
        categories = found_categories;
    if (!found_subcategories.isEmpty())
        subcategories = found_subcategories;
}

// Carries the user's edit, from was to now, over to a file that may have changed meanwhile. With
// A, B, D in the file and an edit from A, B to A, C, B goes, C is added and D stays: A, D, C.
QStringList apply_name_change(QStringList file, const QStringList& was, const QStringList& now)
{
    // If nobody else changed the file, the edited list is taken whole, which also keeps its order.
    if (file == was)
        return now;
    // Only names the user removed are dropped; a name that was not in the earlier list came from
    // elsewhere and is kept.
    file.removeIf([&](const QString& name) { return was.contains(name) && !now.contains(name); });
    for (const QString& name : now)
        if (!was.contains(name) && !file.contains(name))
            file << name;
    return file;
}

// The last resource takes what is left up to 100, so rounding cannot make the sum drift: three
// equal amounts give 33.33, 33.33 and 33.34. If the total is not positive, all shares are 0.
void recalculate_allocation_percentages(std::vector<CurrentResource>& resources)
{
    if (resources.empty())
        return;
    double total = 0;
    for (const auto& r : resources)
        total += r.amount_lakhs;
    double before_last = 0;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        auto& r = resources[i];
        if (total <= 0)
            r.allocation_percent = 0.0;
        else if (i + 1 < resources.size()) {
            r.allocation_percent = round_half_even(r.amount_lakhs / total * 100, 2);
            // Adds up the rounded shares and not the exact ones, because the remainder has to
            // complete what is shown.
            before_last += r.allocation_percent;
        } else
            r.allocation_percent = 100 - before_last;
        r.last_updated = clock::now();
    }
}

// background and tooltip must not be null, as every path writes both. The returned colour is the
// one for the text.
ColouredText resource_share_total_style(double sum, QString* background, QString* tooltip)
{
    // The margin of 0.01 absorbs the small errors of adding doubles, so a sum such as 99.9999999
    // still counts as 100.
    if (std::fabs(sum - 100) <= 0.01) {
        *background = u"#2d5a2d"_s;
        *tooltip = u"Allocation percentages sum to 100%"_s;
        return {format_fixed(sum, 2) + u'%', u"#90ee90"_s};
    }
    if (sum > 0) {
        *background = u"#5a5a2d"_s;
        *tooltip = u"Allocation percentages sum to "_s + format_fixed(sum, 2) + u"% (not exactly 100%)"_s;
        return {format_fixed(sum, 2) + u'%', u"#ffff90"_s};
    }
    *background = u"#3e3e42"_s;
    *tooltip = u"No allocations defined"_s;
    return {format_fixed(sum, 2) + u'%', u"#cccccc"_s};
}

std::vector<AllocationSettings> default_allocation_settings()
{
    // The percentages add up to 100: 46 + 20 + 6 + 16 + 4 + 8. Category and geography together
    // form the key that the allocation lookups compare, so each pair appears once.
    const std::vector<std::tuple<QString, QString, double>> rows{
        {u"Equity"_s, u"Indian"_s, 46.0}, {u"Equity"_s, u"International"_s, 20.0}, {u"Gold"_s, u"Indian"_s, 6.0},
        {u"Debt"_s, u"Indian"_s, 16.0},   {u"Crypto"_s, u"Indian"_s, 4.0},          {u"Cash"_s, u"Indian"_s, 8.0}};
    std::vector<AllocationSettings> settings;
    for (const auto& [category, geography, percent] : rows) {
        AllocationSettings s;
        s.category = category;
        s.sub_category = u"All"_s;
        s.geographic_classification = geography;
        s.allocation_percent = percent;
        s.prepare();
        settings.push_back(s);
    }
    return settings;
}

bool initialize_default_allocation_settings(std::vector<AllocationSettings>& settings)
{
    // The user's rows are theirs to keep: only a file without rows takes the defaults.
    if (!settings.empty())
        return false;
    settings = default_allocation_settings();
    return true;
}

// Items carry no mark of their origin, so it is read from their content: no amount, no
// sub-category and no geography.
bool is_hand_added_item(const AssetLiability& item)
{
    return item.amount == 0 && item.sub_category.isEmpty() && item.geographic_classification.isEmpty();
}

std::vector<AssetLiability> generate_integrated_asset_liability_items(const std::vector<AssetLiability>& current,
                                                                      const std::vector<MutualFundStock>& holdings,
                                                                      const std::vector<LoanDetails>& loans,
                                                                      const std::vector<double>& loan_balances)
{
    const PortfolioValuation worth = value_portfolio(holdings, {}, {}, loan_balances);
    // The base for the percentages is investments plus loans, not the net. With 300,000 invested
    // and 100,000 owed, the loan shows as 25 percent.
    const double total = to_rupees(worth.investments + worth.loans);
    std::vector<AssetLiability> items;
    // An item generated before keeps its id and stamps, and a rebuild that changes
    // nothing gives the same rows: no write, no sync for another computer to merge.
    QHash<QString, QList<const AssetLiability*>> earlier;
    // The separator character keeps the parts of the key apart, so different names and types
    // cannot run together into the same text. The list under each key holds pointers into current,
    // which stays unchanged here.
    for (const auto& item : current)
        if (!is_hand_added_item(item))
            earlier[item.name + u'\x1f' + item.type + u'\x1f' + item.category].append(&item);
    auto add = [&](const QString& name, const QString& type, const QString& category, const QString& sub,
                   const QString& geography, double amount) {
        AssetLiability item;
        item.name = name;
        item.type = type;
        item.category = category;
        item.sub_category = sub;
        item.geographic_classification = geography;
        item.amount = amount;
        item.percentage = total != 0 ? amount / total * 100 : 0.0;
        auto found = earlier.find(name + u'\x1f' + type + u'\x1f' + category);
        if (found != earlier.end() && !found->isEmpty()) {
            // Each old item is used up once. Two holdings with the same key are thus matched with
            // two old items in order, instead of sharing one id.
            const AssetLiability& old = *found->takeFirst();
            item.id = old.id;
            item.created_date = old.created_date;
            // Exact comparison of doubles is intended: unchanged input runs through the same
            // arithmetic and gives the same value, and only then does the old stamp stay.
            if (old.sub_category == sub && old.geographic_classification == geography && old.amount == item.amount
                && old.percentage == item.percentage)
                item.last_updated = old.last_updated;
        }
        item.prepare();
        items.push_back(item);
    };
    for (std::size_t i = 0; i < holdings.size(); ++i) {
        const auto& h = holdings[i];
        add(h.name, u"Asset"_s, h.category, h.sub_category, h.geographic_classification,
            to_rupees(worth.holdings[i].paise));
    }
    // loan_balances runs parallel to loans. A loan beyond its end falls back to the outstanding
    // amount of its own record.
    for (std::size_t i = 0; i < loans.size(); ++i)
        add(loans[i].loan_name, u"Liability"_s, u"Loan"_s, {}, {},
            i < loan_balances.size() ? loan_balances[i] : loans[i].outstanding_amount);
    // A generated loan with nothing left to pay has no amount, sub-category or geography, so on
    // the next rebuild it looks hand-added. This set keeps it from being listed twice.
    QSet<QString> generated;
    for (const auto& item : items)
        generated.insert(item.name + u'\x1f' + item.type + u'\x1f' + item.category);
    for (const auto& item : current)
        if (is_hand_added_item(item) && !generated.contains(item.name + u'\x1f' + item.type + u'\x1f' + item.category))
            items.push_back(item);
    return items;
}

// Returns one share per item in the same order, with 0 for liabilities and for assets without a
// matching setting.
std::vector<double> display_shares(const std::vector<AssetLiability>& items,
                                   const std::vector<AllocationSettings>& settings)
{
    auto pair_key = [](const QString& category, const QString& geography) -> QString { return category + u'\x1f' + geography; };
    QHash<QString, int> group_sizes;
    for (const auto& item : items)
        if (item.type == u"Asset"_s)
            ++group_sizes[pair_key(item.category, item.geographic_classification)];
    std::vector<double> shares;
    for (const auto& item : items) {
        double share = 0.0;
        if (item.type == u"Asset"_s)
            for (const auto& s : settings)
                if (s.category == item.category && s.geographic_classification == item.geographic_classification) {
                    // The setting is split evenly: 20 percent over four items gives 5 each. The
                    // group size is at least 1, since the item itself was counted.
                    share = s.allocation_percent / group_sizes.value(pair_key(item.category, item.geographic_classification));
                    break;
                }
        shares.push_back(share);
    }
    return shares;
}

ColouredText integrated_summary(const PortfolioValuation& worth, qsizetype holdings, qsizetype loans)
{
    // Only investments and loans enter this net worth; owned assets and resources in the valuation
    // are left out.
    const qint64 assets = worth.investments;
    const qint64 net = assets - worth.loans;
    return {u"Assets: "_s + format_money(to_rupees(assets)) + u" | Liabilities: "_s + format_money(to_rupees(worth.loans))
                + u" | Net Worth: "_s + format_money(to_rupees(net))
                + u" | Investments: %1 | Loans: %2"_s.arg(holdings).arg(loans),
            net > 0 ? u"#2E7D32"_s : net < 0 ? u"#C62828"_s : u"#FF8F00"_s};
}

Table portfolio_export_table(const std::vector<MutualFundStock>& holdings, const std::vector<LoanDetails>& loans,
                             const std::vector<AssetLiability>& items)
{
    Table table({u"Name"_s, u"Type"_s, u"Category"_s, u"Sub-Category"_s, u"Geographic Classification"_s, u"Amount"_s,
                 u"Units"_s, u"Unit Price"_s, u"Current Price"_s, u"Symbol"_s, u"Remarks"_s});
    // Numbers stay numbers, so only texts pass the exporter's formula guard.
    for (const int column : {5, 6, 7, 8})
        table.convert_column(column, ColumnKind::Float);
    // Amount is the stored current amount, not the valuation, so a holding valued at cost
    // elsewhere does not show that cost here.
    for (const auto& h : holdings)
        table.append_row({h.name, u"Asset"_s, h.category, h.sub_category, h.geographic_classification,
                          h.current_amount, h.units, h.unit_price, h.current_price, h.symbol, h.remarks});
    // Each row must supply all eleven cells of the header; empty Cells hold the places a loan has
    // no value for.
    for (const auto& l : loans)
        table.append_row({l.loan_name, u"Liability"_s, u"Loan"_s, Cell(), Cell(), l.outstanding_amount, Cell(), Cell(),
                          Cell(), Cell(),
                          QString(u"Interest: "_s + format_shortest(l.interest_rate) + u"%, EMI: ₹"_s
                                  + format_shortest(l.emi_amount) + u", Remaining: "_s
                                  + QString::number(l.remaining_period_months) + u" months"_s)});
    // Generated items are passed over, because the holdings and loans behind them were already
    // written above.
    for (const auto& item : items)
        if (is_hand_added_item(item) && item.category.toLower() != u"loans"_s)
            table.append_row({item.name, item.type, item.category, Cell(), Cell(), 0.0, Cell(), Cell(), Cell(), Cell(),
                              QString(u"Allocation: "_s + format_shortest(item.percentage) + u'%')});
    return table;
}

// Grows the cost by 7 percent a year and finds the monthly payment that reaches it. A cost of
// 100,000 over 10 years becomes about 196,715, which needs about 855 a month. The formula needs
// years above 0.
GoalProjection project_goal(double current_cost, int years)
{
    // A cost of 0 means no goal amount: nothing to grow and nothing to invest.
    if (current_cost <= 0)
        return {};
    const double future = current_cost * std::pow(1.07, years);
    const double rate = 0.12 / 12;
    // Payments at the end of each month at 1 percent grow to payment × ((1 + rate)^months - 1) /
    // rate; this is that formula solved for the payment.
    const double sip = future * rate / (std::pow(1 + rate, 12.0 * years) - 1);
    // The cap applies to the returned future cost alone. The payment comes from the value before
    // capping and rounding.
    return {std::min(round_half_even(future, 2), 99999999.99), round_half_even(sip, 2)};
}

double calculate_loan_current_balance(const LoanDetails& loan, const std::vector<LoanPayment>& payments)
{
    const LoanPayment* newest = nullptr;
    for (const auto& p : payments) {
        if (p.loan_id != loan.id)
            continue;
        const QDate day = p.payment_date.value_or(QDate());
        // The first payment of the loan is taken even without a date, so there is something to
        // return. After that only a dated payment replaces it, when it is later or the chosen one
        // has no date; on equal dates the earlier in the list stays.
        if (!newest || (day.isValid() && (!newest->payment_date || day > *newest->payment_date)))
            newest = &p;
    }
    return newest ? newest->remaining_balance : loan.outstanding_amount;
}

// Asks the store for the payments on each call. To go through several loans, load them once and
// use the other overload.
double calculate_loan_current_balance(InvestmentCSVManager& store, const LoanDetails& loan)
{
    return calculate_loan_current_balance(loan, store.load_data<LoanPayment>(QString::fromLatin1(LoanPayment::key)));
}

} // namespace kestrova::investments
