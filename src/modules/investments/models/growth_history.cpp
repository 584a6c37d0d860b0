/*
 * Builds the records and pages behind the portfolio growth chart. Holdings become either one
 * snapshot of the whole portfolio or a batch of records per investment; growth_figure later
 * filters such records, groups them by name and produces Plotly JSON. Its state tells the caller
 * whether there is a chart to draw or whether growth_empty_page should supply a message. The
 * functions take the time and the ids as arguments and store nothing themselves, so saving the
 * results is up to the caller.
 */
#include "modules/investments/models/growth_history.h"

#include "core/base/number_format.h"
#include "modules/investments/models/portfolio_analysis.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// The body goes in as raw HTML, so a caller must escape any text that is not fixed markup, as
// growth_error_page does.
QString page(const QString& body)
{
    return u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"background-color:#1e1e1e;"
           u"color:white;font-family:Arial,sans-serif;text-align:center;padding:50px;\">"_s +
           body + u"</body></html>"_s;
}

QString iso(const Stamp& s) { return s.to_datetime().toString(u"yyyy-MM-dd HH:mm:ss"_s); }

} // namespace

QString escape_html(const QString& text) { return text.toHtmlEscaped(); }

// growth_figure picks from this list with a fixed modulus of 8, so shortening it would let that
// index run past the end.
const QStringList& growth_colours()
{
    static const QStringList colours{u"#4CAF50"_s, u"#2196F3"_s, u"#FF9800"_s, u"#9C27B0"_s,
                                     u"#F44336"_s, u"#00BCD4"_s, u"#FFEB3B"_s, u"#795548"_s};
    return colours;
}

// Allows one snapshot per calendar day: if any existing one has the date of now, nothing is
// returned. The whole list is searched, so its order does not matter, and snapshots without a date
// do not block a new one.
std::optional<PortfolioGrowthSnapshot> make_growth_snapshot(const std::vector<MutualFundStock>& holdings,
                                                            const std::vector<PortfolioGrowthSnapshot>& snapshots,
                                                            const Stamp& now, qint64 id)
{
    for (const auto& s : snapshots)
        if (s.snapshot_date && s.snapshot_date->date() == now.date())
            return std::nullopt;
    double value = 0, invested = 0;
    qint64 count = 0;
    // Holdings without units add nothing to the totals and are left out of asset_count.
    for (const auto& h : holdings)
        if (h.units > 0) {
            value += holding_value(h);
            invested += holding_invested(h);
            ++count;
        }
    PortfolioGrowthSnapshot snapshot;
    snapshot.id = id;
    snapshot.snapshot_date = now;
    snapshot.created_date = now;
    snapshot.total_portfolio_value = value;
    snapshot.total_invested = invested;
    snapshot.total_gains = value - invested;
    // Guards against division by zero when nothing was invested. A value of 1200 on 1000 invested
    // gives gains of 200 and 20 percent.
    snapshot.gains_percentage = invested > 0 ? (value - invested) / invested * 100.0 : 0.0;
    snapshot.asset_count = count;
    snapshot.notes = u"Daily snapshot - Portfolio value: "_s + format_money(value);
    return snapshot;
}

// Makes one record for each holding that has units, all with the same moment, so a batch can be
// recognised as one point in time.
std::vector<IndividualInvestmentGrowth> make_growth_batch(const std::vector<MutualFundStock>& holdings,
                                                          const Stamp& moment, qint64 id_base)
{
    std::vector<IndividualInvestmentGrowth> batch;
    for (const auto& h : holdings) {
        if (h.units <= 0)
            continue;
        IndividualInvestmentGrowth r;
        // Ids follow the records made, not the holdings read, so skipped holdings leave no gaps.
        // With an id_base of 100 and three holdings, the second without units, the ids are 100 and
        // 101. The caller must keep that range free.
        r.id = id_base + qint64(batch.size());
        r.snapshot_date = moment;
        r.created_date = moment;
        r.investment_name = h.name;
        r.investment_symbol = h.symbol;
        r.units = h.units;
        // Falls back to the holding's own unit price when no current price is known.
        r.unit_price = h.current_price > 0 ? h.current_price : h.unit_price;
        r.current_value = holding_value(h);
        r.invested_amount = holding_invested(h);
        r.notes = u"Growth snapshot for "_s + h.name;
        batch.push_back(r);
    }
    return batch;
}

// Any filter text other than the two below returns the records unchanged, including those without
// a date. The two time filters drop undated records.
std::vector<IndividualInvestmentGrowth> apply_time_filter(const std::vector<IndividualInvestmentGrowth>& records,
                                                          const QString& filter, const Stamp& now)
{
    qint64 days = 0;
    if (filter == u"Last Month"_s)
        days = 30;
    else if (filter == u"Last Year"_s)
        days = 365;
    else
        return records;
    // Stamps count microseconds. Thirty days come to 2,592,000,000,000 of them, too many for 32
    // bits, which is why days is a qint64. The windows roll back from now and do not follow
    // calendar months; a record exactly at the cutoff is kept.
    const Stamp cutoff{now.usec - days * 24 * 3600 * 1000000LL};
    std::vector<IndividualInvestmentGrowth> kept;
    for (const auto& r : records)
        if (r.snapshot_date && *r.snapshot_date >= cutoff)
            kept.push_back(r);
    return kept;
}

// Groups the filtered records into one trace per investment name, then writes the traces as Plotly
// JSON. No records at all leaves the state at its default, while records that are all dropped give
// NothingAfterFilter, so the two cases can have different messages.
GrowthFigure growth_figure(const std::vector<IndividualInvestmentGrowth>& records, const QString& filter,
                           const Stamp& now)
{
    GrowthFigure out;
    if (records.empty())
        return out;
    QHash<QString, qsizetype> groups;
    for (const auto& r : apply_time_filter(records, filter, now)) {
        // The date is tested here as well because undated records get through when no time filter
        // applies.
        if (r.current_value <= 0 || !r.snapshot_date)
            continue;
        auto it = groups.constFind(r.investment_name);
        if (it == groups.cend()) {
            // The map holds a position, not a pointer, because a growing vector may move its
            // traces. It is stored before the push, when the size equals the new position. Colours
            // follow the order of first appearance, and the ninth investment takes the first
            // colour again (8 % 8 = 0).
            it = groups.insert(r.investment_name, qsizetype(out.traces.size()));
            out.traces.push_back({r.investment_name, growth_colours()[out.traces.size() % 8], {}});
        }
        out.traces[size_t(*it)].points.emplace_back(*r.snapshot_date, r.current_value);
    }
    if (out.traces.empty()) {
        out.state = GrowthChartState::NothingAfterFilter;
        return out;
    }
    out.state = GrowthChartState::Chart;
    QJsonArray data;
    for (auto& trace : out.traces) {
        // Plotly joins points in the order given, so unsorted records would make the line run
        // backwards. The stable sort keeps records with equal times in their input order.
        std::stable_sort(trace.points.begin(), trace.points.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The three arrays run in parallel, one element per point. The plain number in y sets the
        // height, while the formatted text is what the hover box shows.
        QJsonArray x, y, shown;
        for (const auto& [when, value] : trace.points) {
            x.append(iso(when));
            y.append(value);
            shown.append(format_grouped(value, 2));
        }
        // Plotly reads names and hover texts as markup: a name is shown as typed.
        const QString name = escape_html(trace.name);
        // Plotly fills in %{x} and %{customdata} for each point, and the empty extra tag hides the
        // second box that would repeat the trace name.
        data.append(QJsonObject{{u"type"_s, u"scatter"_s},
                                {u"mode"_s, u"lines+markers"_s},
                                {u"name"_s, name},
                                {u"x"_s, x},
                                {u"y"_s, y},
                                {u"customdata"_s, shown},
                                {u"line"_s, QJsonObject{{u"width"_s, 2}, {u"color"_s, trace.colour}}},
                                {u"marker"_s, QJsonObject{{u"size"_s, 4}, {u"color"_s, trace.colour}}},
                                {u"hovertemplate"_s, QJsonValue(u"<b>"_s + name +
                                                                u"</b><br>Date: %{x}<br>Value: ₹%{customdata}<extra></extra>"_s)}});
    }
    // A legend x of 1.02 lies just beyond the right edge of the plot, which ends at 1. The right
    // margin of 200 makes room for it, so the two values belong together.
    const QJsonObject layout{
        {u"title"_s, QJsonObject{{u"text"_s, u"📈 Individual Investment Growth Over Time"_s},
                                 {u"x"_s, 0.5},
                                 {u"xanchor"_s, u"center"_s},
                                 {u"font"_s, QJsonObject{{u"size"_s, 20}, {u"family"_s, u"Arial, sans-serif"_s}}}}},
        {u"height"_s, 600},
        {u"showlegend"_s, true},
        {u"legend"_s, QJsonObject{{u"orientation"_s, u"v"_s}, {u"x"_s, 1.02}, {u"y"_s, 1}, {u"xanchor"_s, u"left"_s},
                                  {u"yanchor"_s, u"top"_s}}},
        {u"margin"_s, QJsonObject{{u"l"_s, 60}, {u"r"_s, 200}, {u"t"_s, 100}, {u"b"_s, 60}}},
        {u"xaxis"_s, QJsonObject{{u"title"_s, QJsonObject{{u"text"_s, u"Date"_s}}}}},
        {u"yaxis"_s, QJsonObject{{u"title"_s, QJsonObject{{u"text"_s, u"Investment Value (₹)"_s}}}}},
    };
    out.figure = QJsonObject{{u"data"_s, data}, {u"layout"_s, layout}};
    return out;
}

// Gives a chart with no traces, only a message. Paper coordinates run from 0 to 1 across the plot,
// so 0.5 and 0.5 centre the text without any data, and the axes are hidden because they would have
// no meaning.
QJsonObject initial_growth_figure()
{
    const QJsonObject hidden{{u"visible"_s, false}};
    return QJsonObject{
        {u"data"_s, QJsonArray{}},
        {u"layout"_s,
         QJsonObject{{u"title"_s, QJsonObject{{u"text"_s, u"Portfolio Growth Chart"_s}}},
                     {u"annotations"_s,
                      QJsonArray{QJsonObject{{u"text"_s, u"📈 Portfolio Growth Chart<br>Waiting for data..."_s},
                                             {u"xref"_s, u"paper"_s}, {u"yref"_s, u"paper"_s}, {u"x"_s, 0.5},
                                             {u"y"_s, 0.5}, {u"showarrow"_s, false},
                                             {u"font"_s, QJsonObject{{u"size"_s, 16}, {u"color"_s, u"gray"_s}}}}}},
                     {u"xaxis"_s, hidden}, {u"yaxis"_s, hidden}, {u"plot_bgcolor"_s, u"#252526"_s},
                     {u"paper_bgcolor"_s, u"#1e1e1e"_s}, {u"font"_s, QJsonObject{{u"color"_s, u"white"_s}}},
                     {u"height"_s, 400}}}};
}

// Only NothingAfterFilter has its own page. Every other state, Chart included, gets the "no growth
// data yet" text, so call this only when there is no chart to show.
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

// The error text may contain characters such as < or &, and page does not escape, so it has to
// happen here.
QString growth_error_page(const QString& error)
{
    return page(u"<h2>📈 Individual Investment Growth Chart</h2><p style=\"color:#f44336;\">Error generating chart: "_s +
                escape_html(error) + u"</p><p style=\"color:#888;\">Please check the logs for more details.</p>"_s);
}

// The spinner is a CSS animation and needs no script, so it can turn before any chart library has
// loaded.
QString growth_loading_page()
{
    return page(u"<style>@keyframes spin{to{transform:rotate(360deg)}}</style>"
                u"<div style=\"margin:40px auto;width:40px;height:40px;border:4px solid #333;border-top-color:#ff9800;"
                u"border-radius:50%;animation:spin 1s linear infinite;\"></div>"
                u"<h2>📈 Loading Portfolio Growth Chart...</h2><p>Generating your investment growth visualization</p>"_s);
}

} // namespace kestrova::investments
