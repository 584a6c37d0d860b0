#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kestrova::investments {

// The day's snapshot of the held holdings, those without a price at their
// cost; absent when one exists for today.
std::optional<PortfolioGrowthSnapshot> make_growth_snapshot(const std::vector<MutualFundStock>& holdings,
                                                            const std::vector<PortfolioGrowthSnapshot>& snapshots,
                                                            const Stamp& now, qint64 id);
// One growth record per held holding (at its cost when it has no price), all at one moment; ids id_base, id_base + 1, ...
std::vector<IndividualInvestmentGrowth> make_growth_batch(const std::vector<MutualFundStock>& holdings,
                                                          const Stamp& moment, qint64 id_base);

// "All Time", "Last Month" (30 days) or "Last Year" (365 days).
std::vector<IndividualInvestmentGrowth> apply_time_filter(const std::vector<IndividualInvestmentGrowth>& records,
                                                          const QString& filter, const Stamp& now);

// What the growth chart shows for a set of records.
enum class GrowthChartState { Chart, NoRecords, NothingAfterFilter };
struct GrowthFigure {
    GrowthChartState state = GrowthChartState::NoRecords;
    nlohmann::ordered_json figure; // {"data": [...], "layout": {...}} for Chart
    struct Trace {
        QString name; // as the user typed it (the figure holds it escaped)
        QString colour;
        std::vector<std::pair<Stamp, double>> points;
    };
    std::vector<Trace> traces;
};
GrowthFigure growth_figure(const std::vector<IndividualInvestmentGrowth>& records, const QString& filter,
                           const Stamp& now);
// The waiting figure shown before any data.
nlohmann::ordered_json initial_growth_figure();

const QStringList& growth_colours();
QString escape_html(const QString& text);

// The dark pages of the chart view (complete HTML documents).
QString growth_empty_page(GrowthChartState state);
QString growth_error_page(const QString& error);
QString growth_loading_page();

} // namespace kestrova::investments
