/*
 * Turns fund holdings into dated growth records, and those records into the Plotly figure or the
 * dark HTML page that the chart view shows. make_growth_snapshot records the whole portfolio and
 * make_growth_batch the single holdings; both take their amounts from the valuation code, where
 * money is rounded to whole paise before it becomes rupees again. growth_figure groups such
 * records by investment name, orders each group by time and builds the figure; the state it
 * returns tells the caller whether to show that figure or growth_empty_page. The caller supplies
 * the current time and the ids.
 */
#include "modules/investments/portfolio/models/growth_history.h"

#include "core/base/number_format.h"
#include "modules/investments/portfolio/models/portfolio_analysis.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// The body goes in as it is, so a caller has to escape outside text first, as growth_error_page
// does.
QString page(const QString& body)
{
    return u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"background-color:#1e1e1e;"
           u"color:white;font-family:Arial,sans-serif;text-align:center;padding:50px;\">"_s +
           body + u"</body></html>"_s;
}

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) { return text.toStdString(); }

} // namespace

// toHtmlEscaped replaces the angle brackets, the ampersand and the double quote. Escape a text
// once only: a second pass would show the entities themselves on screen.
QString escape_html(const QString& text) { return text.toHtmlEscaped(); }

// The list is built on the first call and the reference stays valid afterwards. growth_figure
// picks a colour with an index modulo 8, so the list must keep at least eight entries, or that
// modulo has to change with it.
const QStringList& growth_colours()
{
    static const QStringList colours{u"#4CAF50"_s, u"#2196F3"_s, u"#FF9800"_s, u"#9C27B0"_s,
                                     u"#F44336"_s, u"#00BCD4"_s, u"#FFEB3B"_s, u"#795548"_s};
    return colours;
}

std::optional<PortfolioGrowthSnapshot> make_growth_snapshot(const std::vector<MutualFundStock>& holdings,
                                                            const std::vector<PortfolioGrowthSnapshot>& snapshots,
                                                            const Stamp& now, qint64 id)
{
    // The whole list is searched, so the snapshots may come in any order. One without a date never
    // blocks the day.
    for (const auto& s : snapshots)
        if (s.snapshot_date && s.snapshot_date->date() == now.date())
            return std::nullopt;
    // The page's one valuation: a holding without a price counts at its cost
    // (the note says so) rather than at ₹0, which would chart a loss that never happened.
    const PortfolioValuation worth = value_portfolio(holdings);
    const double value = to_rupees(worth.investments), invested = to_rupees(worth.invested);
    PortfolioGrowthSnapshot snapshot;
    snapshot.id = id;
    snapshot.snapshot_date = now;
    snapshot.created_date = now;
    snapshot.total_portfolio_value = value;
    snapshot.total_invested = invested;
    // The subtraction is done in paise, before the conversion: whole numbers give an exact
    // difference, which two rupee doubles may not.
    snapshot.total_gains = to_rupees(worth.investments - worth.invested);
    // With nothing invested the percentage is 0 instead of a division by zero. A cost of 200,000
    // paise and a worth of 250,000 give 50,000 / 200,000 × 100 = 25.
    snapshot.gains_percentage =
        worth.invested > 0 ? double(worth.investments - worth.invested) / double(worth.invested) * 100.0 : 0.0;
    snapshot.asset_count = worth.held;
    snapshot.notes = u"Daily snapshot - Portfolio value: "_s + format_money(value);
    if (!worth.at_cost.isEmpty())
        snapshot.notes += u" ("_s + worth.at_cost_note() + u')';
    return snapshot;
}

// Keeps the order of the holdings, which growth_figure's quick group search profits from. Sold
// holdings are left out, so the batch may be empty.
std::vector<IndividualInvestmentGrowth> make_growth_batch(const std::vector<MutualFundStock>& holdings,
                                                          const Stamp& moment, qint64 id_base)
{
    std::vector<IndividualInvestmentGrowth> batch;
    for (const auto& h : holdings) {
        const HoldingWorth worth = holding_worth(h);
        if (!worth.held)
            continue;
        IndividualInvestmentGrowth r;
        // The size counts only the records added so far, so a sold holding leaves no gap: with
        // id_base 100 and the second of three holdings sold, the ids are 100 and 101.
        r.id = id_base + qint64(batch.size());
        r.snapshot_date = moment;
        r.created_date = moment;
        r.investment_name = h.name;
        r.investment_symbol = h.symbol;
        r.units = h.units;
        // This price need not multiply up to current_value: when the holding carries a current
        // amount of its own, holding_value takes that amount and not units × price.
        r.unit_price = h.current_price > 0 ? h.current_price : h.unit_price;
        r.current_value = to_rupees(worth.paise);
        r.invested_amount = to_rupees(worth.cost_paise);
        r.notes = u"Growth snapshot for "_s + h.name;
        if (worth.at_cost)
            r.notes += u" (price unavailable, valued at cost)"_s;
        batch.push_back(r);
    }
    return batch;
}

namespace {

// The oldest snapshot a filter keeps; absent for "All Time".
std::optional<Stamp> filter_cutoff(const QString& filter, const Stamp& now)
{
    // An unknown filter text acts like "All Time". The type matters: 30 days are 30 × 24 × 3600 ×
    // 1,000,000 = 2,592,000,000,000 µs, which does not fit in 32 bits.
    qint64 days = 0;
    if (filter == u"Last Month"_s)
        days = 30;
    else if (filter == u"Last Year"_s)
        days = 365;
    else
        return std::nullopt;
    // The window counts back from the exact moment, not from midnight.
    return Stamp{now.usec - days * 24 * 3600 * 1000000LL};
}

// Without a cutoff every record passes, undated ones too. With one, an undated record fails and a
// record exactly at the cutoff passes.
bool kept_by(const IndividualInvestmentGrowth& r, const std::optional<Stamp>& cutoff)
{
    return !cutoff || (r.snapshot_date && *r.snapshot_date >= *cutoff);
}

} // namespace

std::vector<IndividualInvestmentGrowth> apply_time_filter(const std::vector<IndividualInvestmentGrowth>& records,
                                                          const QString& filter, const Stamp& now)
{
    const auto cutoff = filter_cutoff(filter, now);
    if (!cutoff)
        return records;
    std::vector<IndividualInvestmentGrowth> kept;
    for (const auto& r : records)
        if (kept_by(r, cutoff))
            kept.push_back(r);
    return kept;
}

GrowthFigure growth_figure(const std::vector<IndividualInvestmentGrowth>& records, const QString& filter,
                           const Stamp& now)
{
    // The state starts at NoRecords, which is what an empty list returns. Records that exist but
    // are all dropped below give NothingAfterFilter.
    GrowthFigure out;
    if (records.empty())
        return out;
    // Maps a name to its position in out.traces. A position stays right when the vector grows and
    // moves its elements; a pointer would not.
    QHash<QString, qsizetype> groups;
    const auto cutoff = filter_cutoff(filter, now);
    qsizetype last_group = -1;
    for (const auto& r : records) {
        // Under "All Time" kept_by lets undated records through, so the date is tested here as
        // well; the dereference when the point is added relies on it.
        if (r.current_value <= 0 || !r.snapshot_date || !kept_by(r, cutoff))
            continue;
        // Batches list the holdings in the same order each time: the group after
        // the last one is tried before the name is looked up.
        qsizetype group = -1;
        // With traces A, B, C and the last record in C, next is (2 + 1) % 3 = 0, the start of the
        // following batch. A wrong guess costs one comparison, and the lookup below then decides.
        if (!out.traces.empty()) {
            const qsizetype next = (last_group + 1) % qsizetype(out.traces.size());
            if (out.traces[size_t(next)].name == r.investment_name)
                group = next;
        }
        if (group < 0) {
            auto it = groups.constFind(r.investment_name);
            if (it == groups.cend()) {
                it = groups.insert(r.investment_name, qsizetype(out.traces.size()));
                // The size is read before the trace is added: the first trace gets colour 0, and
                // the ninth gets 8 % 8 = 0, the first colour again.
                out.traces.push_back({r.investment_name, growth_colours()[out.traces.size() % 8], {}});
            }
            group = *it;
        }
        last_group = group;
        out.traces[size_t(group)].points.emplace_back(*r.snapshot_date, r.current_value);
    }
    if (out.traces.empty()) {
        out.state = GrowthChartState::NothingAfterFilter;
        return out;
    }
    out.state = GrowthChartState::Chart;
    Json data = Json::array();
    for (auto& trace : out.traces) {
        // Compares the time alone, so the stable sort leaves points of the same moment in the
        // order of their records.
        const auto by_date = [](const auto& a, const auto& b) { return a.first < b.first; };
        // Records are appended batch by batch, so the points are mostly in order already.
        if (!std::is_sorted(trace.points.begin(), trace.points.end(), by_date))
            std::stable_sort(trace.points.begin(), trace.points.end(), by_date);
        Json x = Json::array(), y = Json::array();
        // Reserving is done on the array inside the JSON value, which spares repeated growth for
        // long histories.
        x.get_ref<Json::array_t&>().reserve(trace.points.size());
        y.get_ref<Json::array_t&>().reserve(trace.points.size());
        // Dates as milliseconds of the wall clock on a date axis: read as UTC,
        // they show the wall-clock time as it was recorded.
        for (const auto& [when, value] : trace.points) {
            // Microseconds become milliseconds, so 1,500,000 turns into 1,500; anything below a
            // millisecond is cut off.
            x.push_back(when.usec / 1000);
            y.push_back(value);
        }
        // Plotly reads names and hover texts as markup: a name is shown as typed.
        const std::string name = utf8(escape_html(trace.name));
        const std::string colour = utf8(trace.colour);
        Json t = Json::object();
        t["type"] = "scatter";
        t["mode"] = "lines+markers";
        t["name"] = name;
        t["x"] = std::move(x);
        t["y"] = std::move(y);
        t["line"] = {{"width", 2}, {"color", colour}};
        t["marker"] = {{"size", 4}, {"color", colour}};
        // The name comes from the trace, so a "%{" in it is not read as a placeholder;
        // ",.2f": a comma every three digits and 2 decimals.
        t["hovertemplate"] = "<b>%{fullData.name}</b><br>Date: %{x}<br>Value: ₹%{y:,.2f}<extra></extra>";
        data.push_back(std::move(t));
    }
    Json layout = Json::object();
    layout["title"] = {{"text", "📈 Individual Investment Growth Over Time"},
                       {"x", 0.5},
                       {"xanchor", "center"},
                       {"font", {{"size", 20}, {"family", "Arial, sans-serif"}}}};
    layout["height"] = 600;
    layout["showlegend"] = true;
    // On a scale where 1 is the right edge of the plot area, 1.02 puts the legend just outside it.
    // The right margin of 200 below makes the room, so change the two together.
    layout["legend"] = {{"orientation", "v"}, {"x", 1.02}, {"y", 1}, {"xanchor", "left"}, {"yanchor", "top"}};
    layout["margin"] = {{"l", 60}, {"r", 200}, {"t", 100}, {"b", 60}};
    layout["xaxis"] = {{"title", {{"text", "Date"}}}, {"type", "date"}, {"hoverformat", "%Y-%m-%d %H:%M"}};
    layout["yaxis"] = {{"title", {{"text", "Investment Value (₹)"}}}};
    out.figure = Json::object();
    out.figure["data"] = std::move(data);
    out.figure["layout"] = std::move(layout);
    return out;
}

Json initial_growth_figure()
{
    const Json hidden = {{"visible", false}};
    // "paper" coordinates run from 0 to 1 over the plot area, so the text sits in the middle
    // without depending on the axes, which are hidden and have no data.
    Json annotation = {{"text", "📈 Portfolio Growth Chart<br>Waiting for data..."},
                       {"xref", "paper"}, {"yref", "paper"}, {"x", 0.5}, {"y", 0.5}, {"showarrow", false},
                       {"font", {{"size", 16}, {"color", "gray"}}}};
    Json layout = Json::object();
    layout["title"] = {{"text", "Portfolio Growth Chart"}};
    // Plotly expects a list of annotations, hence the explicit array around the single one.
    layout["annotations"] = Json::array({annotation});
    layout["xaxis"] = hidden;
    layout["yaxis"] = hidden;
    layout["plot_bgcolor"] = "#252526";
    layout["paper_bgcolor"] = "#1e1e1e";
    layout["font"] = {{"color", "white"}};
    layout["height"] = 400;
    return Json{{"data", Json::array()}, {"layout", layout}};
}

// Every state but NothingAfterFilter gets the "no data yet" text, Chart included, so ask for this
// page only when there is no figure to show.
QString growth_empty_page(GrowthChartState state)
{
    if (state == GrowthChartState::NothingAfterFilter)
        return page(u"<h2>📈 Individual Investment Growth Chart</h2>"
                    u"<p>No meaningful data available for the selected time period.</p>"
                    u"<p style=\"color:#888;\">Only setup records with zero values found. Try updating investment values or creating growth records.</p>"_s);
    return page(u"<h2>📈 Individual Investment Growth Chart</h2>"
                u"<p>No growth data available yet. Click &quot;Create Growth Records&quot; button to generate initial data!</p>"
                u"<p style=\"color:#888;\">Note: Growth records are created automatically when you make changes to your investments.</p>"_s);
}

// The error text is escaped because it may contain markup characters, which would otherwise change
// the page instead of being shown.
QString growth_error_page(const QString& error)
{
    return page(u"<h2>📈 Individual Investment Growth Chart</h2><p style=\"color:#f44336;\">Error generating chart: "_s +
                escape_html(error) + u"</p><p style=\"color:#888;\">Please check the logs for more details.</p>"_s);
}

// The spinner needs no script: one border side has another colour, and the CSS animation turns the
// circle once a second.
QString growth_loading_page()
{
    return page(u"<style>@keyframes spin{to{transform:rotate(360deg)}}</style>"
                u"<div style=\"margin:40px auto;width:40px;height:40px;border:4px solid #333;border-top-color:#ff9800;"
                u"border-radius:50%;animation:spin 1s linear infinite;\"></div>"
                u"<h2>📈 Loading Portfolio Growth Chart...</h2><p>Generating your investment growth visualization</p>"_s);
}

} // namespace kestrova::investments
