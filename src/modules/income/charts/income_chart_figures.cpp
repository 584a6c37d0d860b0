/*
 * Turns an income table into Plotly figure JSON for the pie, time series, bar and scatter charts,
 * and supplies the theme colours that go with it. The pie and bar builders first reduce the rows
 * to (label, total) pairs, by source column or by date label, while the time series and scatter
 * builders walk the rows themselves. Each builder returns nullopt when nothing is left to draw and
 * throws std::runtime_error when a column it needs is absent. The builders set no page or text
 * colours: theme_income_figure merges those into a finished figure, and chart_page dresses the
 * page around it. No changeable state is kept between calls.
 */
#include "modules/income/charts/income_chart_figures.h"

#include "modules/income/analytics/income_analytics.h"
#include "kit/themes/chart_templates.h"
#include "kit/charts/chart_text.h"
#include "kit/charts/day_ticks.h"

#include <QJsonDocument>

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace kestrova::income::charts {

using analytics::cell_date;
using analytics::cell_number;
using analytics::income_sources;
using kestrova::charts::utf8;

// The braces fill ThemeColors by position: background, secondary background, border, text. All
// four are QStrings, so reordering the struct's fields would swap colours without a compile error.
ThemeColors theme_colors(const QString& theme)
{
    if (theme == u"dark"_s)
        return {u"#1e1e1e"_s, u"#252526"_s, u"#3e3e42"_s, u"#ffffff"_s};
    if (theme == u"colorwave"_s)
        return {u"#0a0a1a"_s, u"#1a1a2e"_s, u"#4a3c5a"_s, u"#ffffff"_s};
    return {u"#ffffff"_s, u"#f9f9f9"_s, u"#e0e0e0"_s, u"#000000"_s};
}

// One arg() call replaces both %1 markers with the background. The literal percent signs of the
// sizes survive because no digit follows them; a digit straight after a percent sign would be read
// as another marker.
QString theme_page_style(const QString& theme)
{
    const QString bg = theme_colors(theme).background;
    return u"<style>\n"
           u"html, body { background-color: %1 !important; margin: 0; padding: 0; width: 100%; height: 100%; }\n"
           u".plotly-graph-div { background-color: %1 !important; width: 100% !important; height: 100% !important; }\n"
           u".js-plotly-plot { width: 100% !important; height: 100% !important; }\n"
           u"</style>\n"_s.arg(bg);
}

// A Plain page gets an empty style string, so the theme name has no effect on it.
kestrova::charts::FigurePage chart_page(PageKind kind, const QString& theme, const QString& script)
{
    return {script, kind == PageKind::Theme ? theme_page_style(theme) : QString(), {}};
}

// Works in place and can be run again on the same figure: a title already turned into an object is
// left as one, and the colours are simply written over. Colours set here replace those of the
// figure, whereas the template is added only if the figure has none.
void theme_income_figure(Figure& figure, const QString& theme)
{
    const ThemeColors c = theme_colors(theme);
    if (!figure.contains("data"))
        figure["data"] = Figure::array();
    Figure& layout = figure["layout"];
    // Indexing a missing key creates a null entry, so this covers both an absent layout and one of
    // the wrong type.
    if (!layout.is_object())
        layout = Figure::object();
    // The process-wide default template supplies what the figure does not set itself.
    if (!layout.contains("template")) {
        const QJsonObject tmpl = default_plotly_template();
        if (!tmpl.isEmpty()) {
            // The Qt JSON object is carried over as compact text and parsed again. With exceptions
            // switched off, text that fails to parse yields a discarded value, and the figure then
            // goes without a template.
            Figure parsed = Figure::parse(QJsonDocument(tmpl).toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
            if (!parsed.is_discarded())
                layout["template"] = Figure{{"layout", std::move(parsed)}};
        }
    }
    const std::string text = utf8(c.text), grid = utf8(c.border);
    layout["plot_bgcolor"] = utf8(c.secondary_background);
    layout["paper_bgcolor"] = utf8(c.background);
    layout["font"]["color"] = text;
    // A title may be a bare string, which cannot hold a font. "Monthly Income" becomes {"text":
    // "Monthly Income"} first; indexing the string by key on the next line would throw.
    if (layout.contains("title") && layout["title"].is_string())
        layout["title"] = Figure{{"text", layout["title"]}};
    layout["title"]["font"]["color"] = text;
    // Both axes are created if missing, so even a pie's layout ends up with xaxis and yaxis
    // entries. Axis titles need the same change from string to object as the main title.
    for (const char* axis : {"xaxis", "yaxis"}) {
        Figure& a = layout[axis];
        if (!a.is_object())
            a = Figure::object();
        a["tickfont"]["color"] = text;
        a["tickcolor"] = text;
        if (a.contains("title") && a["title"].is_string())
            a["title"] = Figure{{"text", a["title"]}};
        a["title"]["font"]["color"] = text;
        // Grid lines share the theme's border colour.
        a["gridcolor"] = grid;
    }
    layout["legend"]["font"]["color"] = text;
}

// An annotation stands in for data: the trace list is empty and both axes are hidden, so only the
// text shows. Paper coordinates run from 0 to 1 across the plot area, which puts 0.5, 0.5 at its
// centre whatever the size. The theme colours are written in directly here.
Figure waiting_figure(const QString& class_name, const QString& theme)
{
    const ThemeColors c = theme_colors(theme);
    const Figure hidden = {{"visible", false}};
    return {{"data", Figure::array()},
            {"layout",
             {{"annotations",
               Figure::array({{{"text", utf8(class_name + u"<br>Waiting for data..."_s)},
                               {"xref", "paper"},
                               {"yref", "paper"},
                               {"x", 0.5},
                               {"y", 0.5},
                               {"showarrow", false},
                               {"font", {{"size", 16}, {"color", utf8(c.text)}}}}})},
              {"title", {{"text", "Income Analytics Chart"}}},
              {"showlegend", false},
              {"xaxis", hidden},
              {"yaxis", hidden},
              {"plot_bgcolor", utf8(c.secondary_background)},
              {"paper_bgcolor", utf8(c.background)},
              {"font", {{"color", utf8(c.text)}}}}}};
}

namespace {

// Lowers the rest of each word as well, so "GP" would become "Gp". Empty parts are kept, so a
// doubled or leading separator is still there after the join.
QString capitalise_words(const QString& text, QChar separator)
{
    QStringList words = text.split(separator);
    for (QString& w : words)
        if (!w.isEmpty())
            w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(separator);
}

// "goal_inc" -> "Goal_Inc" (titles keep the underscore).
QString metric_title(const QString& metric)
{
    return capitalise_words(metric, u'_');
}

// "goal_inc" -> "Goal Inc" (axis titles).
QString metric_axis_title(const QString& metric)
{
    return capitalise_words(QString(metric).replace(u'_', u' '), u' ');
}

// Zero-padded and largest unit first, so sorting the text sorts the days. time_series_figure
// relies on that order and also parses the text back as an ISO date.
QString day_text(const QDate& day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

// Sums of the source columns present, in the fixed order, keeping those above 0.
std::vector<std::pair<QString, double>> source_totals(const Table& table)
{
    std::vector<std::pair<QString, double>> out;
    for (const QString& source : income_sources()) {
        // A source without a column is skipped rather than treated as an error, so a table may
        // carry just some of the sources.
        const int col = table.column_index(source);
        if (col < 0)
            continue;
        double sum = 0;
        for (qsizetype r = 0; r < table.row_count(); ++r)
            sum += cell_number(table, r, col);
        // A total of exactly 0 or below gives no slice or bar. If no source passes, the list is
        // empty and the caller draws nothing.
        if (sum > 0)
            out.emplace_back(source_chart_name(source), sum);
    }
    return out;
}

// For columns a chart cannot do without. Optional ones, such as goal_inc, are looked up with
// column_index and tested for a negative result instead.
int required_column(const Table& table, const QString& name)
{
    const int col = table.column_index(name);
    if (col < 0)
        throw std::runtime_error("the table has no '" + name.toStdString() + "' column");
    return col;
}

// `earned` summed per label of each dated row, labels ascending.
std::vector<std::pair<QString, double>> earned_by(const Table& table, QString (*label)(const QDate&))
{
    const int date_col = required_column(table, u"date"_s);
    const int earned_col = required_column(table, u"earned"_s);
    // The map creates each total at 0 on first use and keeps the labels sorted as text. Rows
    // without a readable date are left out, while totals of 0 or below stay in, unlike in
    // source_totals.
    std::map<QString, double> sums;
    for (qsizetype r = 0; r < table.row_count(); ++r)
        if (const auto day = cell_date(table, r, date_col))
            sums[label(*day)] += cell_number(table, r, earned_col);
    return {sums.begin(), sums.end()};
}

QString day_label(const QDate& day)
{
    return day_text(day);
}

// Keeps the order of the points, as values_of does, so entry i of one array belongs to entry i of
// the other. Plotly pairs them by index alone.
Figure labels_of(const std::vector<std::pair<QString, double>>& points)
{
    Figure out = Figure::array();
    for (const auto& p : points)
        out.push_back(utf8(kestrova::charts::chart_text(p.first)));
    return out;
}

Figure values_of(const std::vector<std::pair<QString, double>>& points)
{
    Figure out = Figure::array();
    for (const auto& p : points)
        out.push_back(p.second);
    return out;
}

} // namespace

// The fixed names cover words that plain capitalising would get wrong: "gp_links" would come out
// as "Gp Links". Any other column goes through capitalise_words, so "some_job" gives "Some Job".
QString source_chart_name(const QString& column)
{
    static const QHash<QString, QString> fixed{{u"gp_links"_s, u"GP Links"_s},
                                               {u"id_sales"_s, u"ID Sales"_s},
                                               {u"pc_repair"_s, u"PC Repair"_s},
                                               {u"shadow_fax"_s, u"Shadow Fax"_s}};
    if (const auto it = fixed.constFind(column); it != fixed.constEnd())
        return *it;
    return capitalise_words(QString(column).replace(u'_', u' '), u' ');
}

// With a zero-based day of the year and Sunday as 0, the division counts the Sundays reached so
// far. Monday 1 January 2024 gives (0 + 7 - 1) / 7 = 0, so "2024-W00"; Sunday 7 January gives (6 +
// 7 - 0) / 7 = 1, so "2024-W01". The padding to two digits keeps the labels in order when sorted
// as text.
QString week_of_year_label(const QDate& day)
{
    const int yday = day.dayOfYear() - 1;
    const int wday = day.dayOfWeek() % 7; // Sunday 0
    const int week = (yday + 7 - wday) / 7;
    return u"%1-W%2"_s.arg(day.year(), 4, 10, QChar(u'0')).arg(week, 2, 10, QChar(u'0'));
}

QString month_label(const QDate& day)
{
    return day.toString(u"yyyy-MM"_s);
}

// ---- pie ----

std::optional<ChartFigure> pie_figure(const Table& table, PieView view, bool percentages)
{
    if (!table.has_rows())
        return std::nullopt;
    std::vector<std::pair<QString, double>> slices;
    const char* title = "Income Distribution by Source";
    PageKind page = PageKind::Theme;
    // The Monthly and Weekly views need the date and earned columns and throw without them. The
    // Source view reads only the source columns and cannot fail that way.
    switch (view) {
    case PieView::Source:
        slices = source_totals(table);
        break;
    case PieView::Monthly:
        slices = earned_by(table, month_label);
        title = "Income Distribution by Month";
        page = PageKind::Plain;
        break;
    case PieView::Weekly:
        slices = earned_by(table, week_of_year_label);
        title = "Income Distribution by Week";
        break;
    }
    if (slices.empty())
        return std::nullopt;
    // The hover format rounds to whole rupees with thousands separators, so 12345.6 shows as
    // ₹12,346. The empty extra tag removes the side box with the trace name.
    Figure trace = {{"type", "pie"},
                    {"labels", labels_of(slices)},
                    {"values", values_of(slices)},
                    {"hole", 0.3},
                    {"hovertemplate", "<b>%{label}</b><br>Amount: ₹%{value:,.0f}<br>Percentage: %{percent}<extra></extra>"},
                    {"textinfo", percentages ? "label+percent" : "label"}};
    if (view == PieView::Source)
        trace["textposition"] = "auto";
    return ChartFigure{{{"data", Figure::array({trace})},
                        {"layout", {{"title", {{"text", title}}}, {"font", {{"size", 12}}}, {"showlegend", true}, {"height", 500}}}},
                       page};
}

// ---- time series ----

std::optional<ChartFigure> time_series_figure(const Table& table, const TimeSeriesOptions& options)
{
    if (!table.has_rows())
        return std::nullopt;
    // Date and earned are required, but a missing goal_inc column only drops the goal line.
    const int date_col = required_column(table, u"date"_s);
    const int earned_col = required_column(table, u"earned"_s);
    const int goal_col = table.column_index(u"goal_inc"_s);
    struct Bucket {
        double earned = 0;
        double goal = 0;
        int rows = 0;
    };
    std::map<QString, Bucket> buckets;
    for (qsizetype r = 0; r < table.row_count(); ++r) {
        const auto day = cell_date(table, r, date_col);
        // Both ends of the range count as inside it. The caller has to set them: a default QDate
        // is null and sorts before every valid day, so a null end would exclude each dated row.
        if (!day || *day < options.from || *day > options.to)
            continue;
        // Weekly keys come from analytics::week_label, not from the week_of_year_label used by the
        // pie and the bars.
        const QString key = options.aggregation == Aggregation::Daily    ? day_text(*day)
                            : options.aggregation == Aggregation::Weekly ? analytics::week_label(*day)
                                                                         : month_label(*day);
        // A bucket exists only once a row has reached it, so rows is at least 1 when the daily
        // goal is divided by it below.
        Bucket& b = buckets[key];
        b.earned += cell_number(table, r, earned_col);
        if (goal_col >= 0)
            b.goal += cell_number(table, r, goal_col);
        ++b.rows;
    }
    if (buckets.empty())
        return std::nullopt;
    Figure x = Figure::array(), income = Figure::array(), goal = Figure::array();
    std::vector<double> values;
    // The map yields its keys in ascending order and the arrays grow together, so one index means
    // the same period in x, income, goal and values. Two rows on one day with a goal of 500 each
    // sum to 1000 and plot as 1000 / 2 = 500.
    for (const auto& [key, b] : buckets) {
        x.push_back(utf8(key));
        income.push_back(b.earned);
        values.push_back(b.earned);
        // A day's goal is the same target on each of its rows; a week's or month's adds the days up.
        goal.push_back(options.aggregation == Aggregation::Daily ? b.goal / b.rows : b.goal);
    }
    Figure data = Figure::array();
    data.push_back({{"type", "scatter"},
                    {"x", x},
                    {"y", income},
                    {"mode", "lines+markers"},
                    {"name", "Income"},
                    {"line", {{"color", "#2E86AB"}, {"width", 3}}},
                    {"marker", {{"size", 8}}},
                    {"hovertemplate", "<b>Date:</b> %{x}<br><b>Income:</b> ₹%{y:,.0f}<extra></extra>"}});
    if (options.goals && goal_col >= 0)
        data.push_back({{"type", "scatter"},
                        {"x", x},
                        {"y", goal},
                        {"mode", "lines"},
                        {"name", "Goal"},
                        {"line", {{"color", "#A23B72"}, {"width", 2}, {"dash", "dash"}}},
                        {"hovertemplate", "<b>Date:</b> %{x}<br><b>Goal:</b> ₹%{y:,.0f}<extra></extra>"}});
    // A slope needs two points, so a single period gets no trend line. Periods are numbered 0, 1,
    // 2 and so on, which means a gap in the dates counts as one step.
    if (options.trend && values.size() >= 2) {
        const double slope = analytics::least_squares_slope(values);
        const double n = double(values.size());
        // The fitted line passes through the mean value at the mean index (n - 1) / 2. For 10, 20,
        // 30 with slope 10 the intercept is 20 - 10 * 2 / 2 = 10, and the line runs 10, 20, 30.
        const double intercept = std::accumulate(values.begin(), values.end(), 0.0) / n - slope * (n - 1) / 2;
        Figure trend = Figure::array();
        for (size_t i = 0; i < values.size(); ++i)
            trend.push_back(intercept + slope * double(i));
        data.push_back({{"type", "scatter"},
                        {"x", x},
                        {"y", trend},
                        {"mode", "lines"},
                        {"name", "Trend"},
                        {"line", {{"color", "#F44336"}, {"width", 2}, {"dash", "dot"}}},
                        {"hovertemplate", "<b>Trend:</b> ₹%{y:,.0f}<extra></extra>"}});
    }
    Figure x_axis = {{"title", {{"text", "Date"}}}, {"rangeslider", {{"visible", true}}}};
    // The early return on empty buckets is what makes begin() and rbegin() valid here. Only the
    // daily keys are meant to be read as dates, hence the test of the aggregation below.
    const QDate first = QDate::fromString(buckets.begin()->first, Qt::ISODate);
    const QDate last = QDate::fromString(buckets.rbegin()->first, Qt::ISODate);
    if (options.aggregation == Aggregation::Daily && first.isValid() && last.isValid()) {
        // Whole days only: no 06:00 or 12:00 ticks between the days, and one day spans its day.
        const auto [from, to] = kestrova::charts::day_range(first, last);
        x_axis["type"] = "date";
        x_axis["range"] = Figure::array({utf8(from), utf8(to)});
        x_axis["tick0"] = utf8(first.toString(Qt::ISODate));
        // Plotly measures the step of a date axis in milliseconds. The + 1 counts both end days: 1
        // May to 10 May is 9 days apart but covers 10. Starting tick0 on the first day puts the
        // ticks on whole days.
        x_axis["dtick"] = kestrova::charts::day_tick_days(first.daysTo(last) + 1) * kestrova::charts::kDayMs;
        x_axis["tickformat"] = "%Y-%m-%d";
    }
    const char* name = options.aggregation == Aggregation::Daily    ? "Daily"
                       : options.aggregation == Aggregation::Weekly ? "Weekly"
                                                                    : "Monthly";
    return ChartFigure{{{"data", data},
                        {"layout",
                         {{"title", {{"text", std::string("Income Trends (") + name + ")"}}},
                          {"xaxis", x_axis},
                          {"yaxis", {{"title", {{"text", "Income (₹)"}}}}},
                          {"hovermode", "x unified"},
                          {"height", 500},
                          {"showlegend", true},
                          {"dragmode", "zoom"}}}},
                       PageKind::Theme};
}

// ---- bars ----

std::optional<ChartFigure> bar_figure(const Table& table, const BarOptions& options)
{
    if (!table.has_rows())
        return std::nullopt;
    struct Kind {
        const char* colour;
        const char* hover;
        const char* title;
        const char* x_title;
        const char* y_title;
    };
    static const char* const kIncomeHover = "<b>%{x}</b><br>Income: ₹%{y:,.0f}<extra></extra>";
    std::vector<std::pair<QString, double>> bars;
    // Each case must fill both bars and kind, since the title, axis names, colour and hover text
    // below are read from kind.
    Kind kind{};
    switch (options.type) {
    case BarType::Source:
        bars = source_totals(table);
        kind = {"#2E86AB", "<b>%{x}</b><br>Amount: ₹%{y:,.0f}<extra></extra>", "Income by Source", "Income Source",
                "Amount (₹)"};
        break;
    case BarType::Monthly:
        bars = earned_by(table, month_label);
        kind = {"#A23B72", kIncomeHover, "Monthly Income", "Month", "Income (₹)"};
        break;
    case BarType::Weekly:
        bars = earned_by(table, week_of_year_label);
        kind = {"#F18F01", kIncomeHover, "Weekly Income", "Week", "Income (₹)"};
        break;
    case BarType::Daily:
        bars = earned_by(table, day_label);
        kind = {"#C73E1D", kIncomeHover, "Daily Income", "Date", "Income (₹)"};
        break;
    }
    if (bars.empty())
        return std::nullopt;
    // Sorting comes before the cut, so the limit keeps the extremes of the chosen direction: 300,
    // 100, 200 with a top of 2 gives 300, 200, or 100, 200 with lowest first. Being stable, it
    // leaves equal amounts in label or source order.
    std::stable_sort(bars.begin(), bars.end(), [&options](const auto& a, const auto& b) {
        return options.lowest_first ? a.second < b.second : a.second > b.second;
    });
    // The clamp comes before the cast because a negative count would turn into a huge unsigned
    // one. A top of 0 or less gives a figure without bars, not nullopt.
    if (bars.size() > size_t(std::max(options.top, 0)))
        bars.resize(size_t(std::max(options.top, 0)));
    return ChartFigure{{{"data", Figure::array({{{"type", "bar"},
                                                  {"x", labels_of(bars)},
                                                  {"y", values_of(bars)},
                                                  {"marker", {{"color", kind.colour}}},
                                                  {"hovertemplate", kind.hover}}})},
                        {"layout",
                         {{"title", {{"text", kind.title}}},
                          {"xaxis", {{"title", {{"text", kind.x_title}}}}},
                          {"yaxis", {{"title", {{"text", kind.y_title}}}}},
                          {"height", 500}}}},
                       PageKind::Theme};
}

// ---- scatter ----

std::optional<ChartFigure> scatter_figure(const Table& table, const ScatterOptions& options)
{
    if (!table.has_rows())
        return std::nullopt;
    // The columns chosen for the axes must exist, even goal_inc or progress. Those two are
    // optional only in their other role, the hover text, where 0 stands in for them.
    const int x_col = required_column(table, options.x);
    const int y_col = required_column(table, options.y);
    const int date_col = required_column(table, u"date"_s);
    const int earned_col = required_column(table, u"earned"_s);
    const int goal_col = table.column_index(u"goal_inc"_s);
    const int progress_col = table.column_index(u"progress"_s);
    std::vector<std::pair<int, QString>> source_cols;
    for (const QString& s : income_sources())
        if (const int c = table.column_index(s); c >= 0)
            source_cols.emplace_back(c, s);

    // An empty label tells the row loop to drop the row. Undated rows are therefore lost when
    // grouping by month or week but kept when grouping by source.
    const auto group_of = [&](qsizetype r, const std::optional<QDate>& day) -> QString {
        if (options.grouping == Grouping::Month)
            return day ? month_label(*day) : QString();
        if (options.grouping == Grouping::Week)
            return day ? week_of_year_label(*day) : QString();
        // The source with the largest amount names the row, so amounts of 200 and 350 pick the
        // second. The strict comparison gives a tie to the earlier source, and a row with nothing
        // above 0 goes to "Other".
        QString best;
        double top = 0;
        for (const auto& [col, name] : source_cols)
            if (const double v = cell_number(table, r, col); v > top) {
                top = v;
                best = name;
            }
        return best.isEmpty() ? u"Other"_s : analytics::source_display_name(best);
    };

    struct Group {
        QString label;
        Figure x = Figure::array(), y = Figure::array(), size = Figure::array(), custom = Figure::array();
    };
    std::vector<Group> groups; // in order of first appearance
    double largest = 0;
    for (qsizetype r = 0; r < table.row_count(); ++r) {
        const auto day = cell_date(table, r, date_col);
        const QString label = group_of(r, day);
        if (label.isEmpty())
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&label](const Group& g) { return g.label == label; });
        if (it == groups.end()) {
            groups.push_back(Group{label});
            // Adding a group may move the vector's storage, so the iterator is taken afresh
            // instead of reusing the old one.
            it = groups.end() - 1;
        }
        const double earned = cell_number(table, r, earned_col);
        largest = std::max(largest, earned);
        it->x.push_back(cell_number(table, r, x_col));
        it->y.push_back(cell_number(table, r, y_col));
        // A marker cannot have a negative area, so a loss counts as size 0 while the hover text
        // still shows the real amount.
        it->size.push_back(std::max(earned, 0.0));
        // The order date, earned, goal_inc, progress is fixed by customdata[0] to customdata[3] in
        // the hover template; change both together.
        it->custom.push_back({day ? utf8(day_text(*day)) : std::string(), earned,
                              goal_col >= 0 ? cell_number(table, r, goal_col) : 0.0,
                              progress_col >= 0 ? cell_number(table, r, progress_col) : 0.0});
    }
    if (groups.empty())
        return std::nullopt;
    // Marker areas scaled so the largest day is 20 px across.
    const double size_ref = largest > 0 ? 2.0 * largest / (20.0 * 20.0) : 1.0;
    Figure data = Figure::array();
    // One trace per group gives each its own colour and legend entry. They share one size scale,
    // so markers can be compared across groups.
    for (const Group& g : groups)
        data.push_back({{"type", "scatter"},
                        {"mode", "markers"},
                        {"name", utf8(kestrova::charts::chart_text(g.label))},
                        {"x", g.x},
                        {"y", g.y},
                        {"customdata", g.custom},
                        {"marker", {{"size", g.size}, {"sizemode", "area"}, {"sizeref", size_ref}, {"sizemin", 4}}},
                        {"hovertemplate", "<b>%{fullData.name}</b><br>date=%{customdata[0]}<br>earned=%{customdata[1]}"
                                          "<br>goal_inc=%{customdata[2]}<br>progress=%{customdata[3]}<extra></extra>"}});
    const QString title = u"Income Correlation: "_s + metric_title(options.x) + u" vs "_s + metric_title(options.y);
    return ChartFigure{{{"data", data},
                        {"layout",
                         {{"title", {{"text", utf8(title)}}},
                          {"xaxis", {{"title", {{"text", utf8(metric_axis_title(options.x))}}}}},
                          {"yaxis", {{"title", {{"text", utf8(metric_axis_title(options.y))}}}}},
                          {"height", 500},
                          {"showlegend", true}}}},
                       PageKind::Theme};
}

} // namespace kestrova::income::charts
