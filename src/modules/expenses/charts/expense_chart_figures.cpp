#include "modules/expenses/charts/expense_chart_figures.h"

#include "core/base/number_format.h"
#include "modules/expenses/models/expense_record.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

namespace kestrova::expenses::charts {

using kestrova::charts::utf8;

namespace {

const char* kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

int column_or_throw(const Table& table, const char* name)
{
    const int column = table.column_index(QString::fromLatin1(name));
    if (column < 0)
        throw std::runtime_error(std::string("column '") + name + "' not found");
    return column;
}

// The date and time of a `date` cell; nothing for a missing or unreadable one.
std::optional<QDateTime> stamp_of(const Table& table, qsizetype row, int column)
{
    const CellView v = table.view(row, column);
    if (v.kind() == CellKind::DateTime)
        return QDateTime(v.date(), QTime::fromMSecsSinceStartOfDay(v.msecs_of_day()));
    if (v.kind() == CellKind::Text) {
        const QString text = v.text().toString().trimmed();
        if (const auto d = parse_expense_date(text.left(10))) {
            const QTime t = text.size() > 10 ? QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
            return QDateTime(*d, t.isValid() ? t : QTime(0, 0));
        }
    }
    return std::nullopt;
}

std::optional<double> amount_of(const Table& table, qsizetype row, int column)
{
    const CellView v = table.view(row, column);
    if (v.is_number()) {
        const double x = v.kind() == CellKind::Int ? double(v.int_value()) : v.float_value();
        return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
    }
    if (v.kind() == CellKind::Text) {
        bool ok = false;
        const double x = v.text().toString().toDouble(&ok);
        return ok && std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
    }
    return std::nullopt;
}

QString month_key(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM"));
}

// The key of one row, or nothing.
class KeyReader {
public:
    KeyReader(const Table& table, GroupKey key) : table_(table), key_(key)
    {
        switch (key) {
        case GroupKey::Category: column_ = column_or_throw(table, "category"); break;
        case GroupKey::SubCategory: column_ = column_or_throw(table, "sub_category"); break;
        case GroupKey::TransactionMode: column_ = column_or_throw(table, "transaction_mode"); break;
        default: column_ = column_or_throw(table, "date"); break;
        }
    }

    std::optional<QString> operator()(qsizetype row) const
    {
        if (key_ == GroupKey::Category || key_ == GroupKey::SubCategory || key_ == GroupKey::TransactionMode) {
            const CellView v = table_.view(row, column_);
            if (v.is_missing())
                return std::nullopt;
            return v.kind() == CellKind::Text ? v.text().toString() : v.to_cell().to_display_text();
        }
        const auto stamp = stamp_of(table_, row, column_);
        if (!stamp)
            return std::nullopt;
        if (key_ == GroupKey::Month)
            return month_key(stamp->date());
        if (key_ == GroupKey::Weekday)
            return QString::fromLatin1(kWeekdays[stamp->date().dayOfWeek() - 1]);
        return QString::number(stamp->time().hour());
    }

private:
    const Table& table_;
    GroupKey key_;
    int column_ = -1;
};

void sort_by_value(std::vector<std::pair<QString, double>>& sums, bool descending)
{
    std::stable_sort(sums.begin(), sums.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.second > b.second : a.second < b.second;
    });
}

Figure labels_of(const std::vector<std::pair<QString, double>>& sums)
{
    Figure out = Figure::array();
    for (const auto& [k, v] : sums)
        out.push_back(utf8(k));
    return out;
}

Figure values_of(const std::vector<std::pair<QString, double>>& sums)
{
    Figure out = Figure::array();
    for (const auto& [k, v] : sums)
        out.push_back(v);
    return out;
}

Figure centred_title(const QString& title)
{
    return {{"text", utf8(title)}, {"x", 0.5}, {"font", {{"size", 16}}}};
}

} // namespace

GroupKey group_key_of(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("sub-category"))
        return GroupKey::SubCategory;
    if (t == QLatin1String("transaction mode"))
        return GroupKey::TransactionMode;
    if (t == QLatin1String("monthly") || t == QLatin1String("month"))
        return GroupKey::Month;
    return GroupKey::Category;
}

QString group_label(GroupKey key)
{
    switch (key) {
    case GroupKey::Category: return QStringLiteral("Category");
    case GroupKey::SubCategory: return QStringLiteral("Sub-Category");
    case GroupKey::TransactionMode: return QStringLiteral("Transaction Mode");
    case GroupKey::Month: return QStringLiteral("Month");
    case GroupKey::Weekday: return QStringLiteral("Day of Week");
    case GroupKey::Hour: return QStringLiteral("Hour of Day");
    }
    return {};
}

std::vector<std::pair<QString, double>> sum_by(const Table& table, GroupKey key)
{
    const KeyReader read_key(table, key);
    const int amount = column_or_throw(table, "amount");
    std::vector<std::pair<QString, double>> sums;
    QHash<QString, size_t> index;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto value = amount_of(table, row, amount);
        const auto k = read_key(row);
        if (!value || !k)
            continue;
        auto it = index.constFind(*k);
        if (it == index.cend()) {
            it = index.insert(*k, sums.size());
            sums.push_back({*k, 0.0});
        }
        sums[*it].second += *value;
    }
    return sums;
}

const std::vector<const char*>& set3_colours()
{
    static const std::vector<const char*> colours = {"#8dd3c7", "#ffffb3", "#bebada", "#fb8072", "#80b1d3", "#fdb462",
                                                     "#b3de69", "#fccde5", "#d9d9d9", "#bc80bd", "#ccebc5", "#ffed6f"};
    return colours;
}

const std::vector<const char*>& pastel_colours()
{
    static const std::vector<const char*> colours = {"rgb(102, 197, 204)", "rgb(246, 207, 113)", "rgb(248, 156, 116)",
                                                     "rgb(220, 176, 242)", "rgb(135, 197, 95)",  "rgb(158, 185, 243)",
                                                     "rgb(254, 136, 177)", "rgb(201, 219, 116)", "rgb(139, 224, 164)",
                                                     "rgb(180, 151, 231)", "rgb(179, 179, 179)"};
    return colours;
}

Figure pie_figure(const Table& table, bool sub_categories, const QString& title)
{
    auto sums = sum_by(table, sub_categories ? GroupKey::SubCategory : GroupKey::Category);
    sort_by_value(sums, true);
    const size_t limit = sub_categories ? 15 : 10;
    if (sums.size() > limit) {
        double rest = 0;
        for (size_t i = limit - 1; i < sums.size(); ++i)
            rest += sums[i].second;
        sums.resize(limit - 1);
        if (rest > 0)
            sums.push_back({QStringLiteral("Others"), rest});
    }
    const auto& palette = sub_categories ? pastel_colours() : set3_colours();
    Figure colours = Figure::array();
    for (size_t i = 0; i < sums.size(); ++i)
        colours.push_back(palette[i % palette.size()]);
    Figure trace = {{"type", "pie"},
                    {"labels", labels_of(sums)},
                    {"values", values_of(sums)},
                    {"hole", 0.3},
                    {"textinfo", "label+percent"},
                    {"textposition", "auto"},
                    {"marker", {{"colors", colours}, {"line", {{"width", 2}}}}},
                    {"hovertemplate", "<b>%{label}</b><br>Amount: ₹%{value:,.0f}<br>Percentage: %{percent}<br><extra></extra>"}};
    return {{"data", Figure::array({trace})},
            {"layout",
             {{"title", centred_title(title)},
              {"font", {{"size", 12}}},
              {"showlegend", true},
              {"legend", {{"orientation", "v"}, {"x", 1.05}, {"y", 0.5}, {"yanchor", "middle"}}}}}};
}

Figure time_series_figure(const Table& table, Aggregation aggregation, const QDate& from, const QDate& to, const QString& title)
{
    const int date = column_or_throw(table, "date");
    const int amount = column_or_throw(table, "amount");
    std::map<QDate, double> sums; // keyed by the period's first day
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto stamp = stamp_of(table, row, date);
        const auto value = amount_of(table, row, amount);
        if (!stamp || !value)
            continue;
        const QDate d = stamp->date();
        if (d < from || d > to)
            continue;
        QDate key = d;
        if (aggregation == Aggregation::Weekly)
            key = d.addDays(1 - d.dayOfWeek());
        else if (aggregation == Aggregation::Monthly)
            key = QDate(d.year(), d.month(), 1);
        sums[key] += *value;
    }
    if (sums.empty())
        return kestrova::charts::no_data_figure();
    Figure xs = Figure::array(), ys = Figure::array();
    std::vector<double> values;
    for (const auto& [d, v] : sums) {
        if (aggregation == Aggregation::Daily)
            xs.push_back(utf8(d.toString(Qt::ISODate)));
        else if (aggregation == Aggregation::Weekly)
            xs.push_back(utf8(d.toString(Qt::ISODate) + QLatin1Char('/') + d.addDays(6).toString(Qt::ISODate)));
        else
            xs.push_back(utf8(month_key(d)));
        ys.push_back(v);
        values.push_back(v);
    }
    Figure data = Figure::array({{{"type", "scatter"},
                                  {"mode", "lines+markers"},
                                  {"name", "Total Expenses"},
                                  {"x", xs},
                                  {"y", ys},
                                  {"line", {{"color", "#2E86AB"}, {"width", 3}}},
                                  {"marker", {{"size", 6}, {"color", "#A23B72"}}},
                                  {"hovertemplate", "<b>Date:</b> %{x}<br><b>Amount:</b> ₹%{y:,.0f}<br><extra></extra>"}}});
    if (aggregation == Aggregation::Daily && values.size() > 7) {
        Figure avg = Figure::array();
        for (size_t i = 0; i < values.size(); ++i) {
            if (i < 3 || i + 3 >= values.size()) {
                avg.push_back(nullptr);
                continue;
            }
            double s = 0;
            for (size_t j = i - 3; j <= i + 3; ++j)
                s += values[j];
            avg.push_back(s / 7);
        }
        data.push_back({{"type", "scatter"},
                        {"mode", "lines"},
                        {"name", "7-Day Moving Average"},
                        {"x", xs},
                        {"y", avg},
                        {"line", {{"color", "#F18F01"}, {"width", 2}, {"dash", "dash"}}},
                        {"hovertemplate", "<b>Date:</b> %{x}<br><b>7-Day Avg:</b> ₹%{y:,.0f}<br><extra></extra>"}});
    }
    const char* name = aggregation == Aggregation::Daily ? "Daily" : aggregation == Aggregation::Weekly ? "Weekly" : "Monthly";
    return {{"data", data},
            {"layout",
             {{"title", centred_title(title)},
              {"xaxis",
               {{"title", {{"text", std::string(name) + " Period"}}},
                {"showgrid", true},
                {"type", aggregation == Aggregation::Daily ? "date" : "category"},
                {"rangeslider", {{"visible", true}}}}},
              {"yaxis", {{"title", {{"text", "Amount (₹)"}}}, {"showgrid", true}, {"tickformat", ",.0f"}}},
              {"hovermode", "x unified"},
              {"legend", {{"orientation", "h"}, {"yanchor", "bottom"}, {"y", 1.02}, {"xanchor", "right"}, {"x", 1}}}}}};
}

Figure bar_figure(const Table& table, GroupKey key, bool highest_first, int top, const QString& title)
{
    auto sums = sum_by(table, key);
    sort_by_value(sums, highest_first);
    if (top >= 0 && sums.size() > size_t(top))
        sums.resize(size_t(top));
    Figure text = Figure::array();
    for (const auto& [k, v] : sums)
        text.push_back(utf8(QStringLiteral("₹") + format_grouped(v, 0)));
    const QString label = group_label(key);
    Figure trace = {{"type", "bar"},
                    {"x", labels_of(sums)},
                    {"y", values_of(sums)},
                    {"text", text},
                    {"textposition", "auto"},
                    {"marker", {{"color", values_of(sums)}, {"colorscale", "Viridis"}, {"colorbar", {{"title", {{"text", "Amount (₹)"}}}}}}},
                    {"hovertemplate", "<b>%{x}</b><br>Amount: ₹%{y:,.0f}<br><extra></extra>"}};
    return {{"data", Figure::array({trace})},
            {"layout",
             {{"title", centred_title(title + QStringLiteral(" - ") + label)},
              {"xaxis", {{"title", {{"text", utf8(label)}}}, {"tickangle", sums.size() > 8 ? -45 : 0}}},
              {"yaxis", {{"title", {{"text", "Amount (₹)"}}}, {"tickformat", ",.0f"}}},
              {"showlegend", false}}}};
}

Figure scatter_figure(const Table& table, Metric x, Metric y, GroupKey colour_by, const QString& title)
{
    const KeyReader read_key(table, colour_by);
    const int amount = column_or_throw(table, "amount");
    struct Group {
        QString name;
        double total = 0;
        qsizetype count = 0;
    };
    std::vector<Group> groups;
    QHash<QString, size_t> index;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto k = read_key(row);
        if (!k)
            continue;
        auto it = index.constFind(*k);
        if (it == index.cend()) {
            it = index.insert(*k, groups.size());
            groups.push_back({*k});
        }
        groups[*it].total += amount_of(table, row, amount).value_or(0.0);
        ++groups[*it].count;
    }
    auto metric = [](const Group& g, Metric m) {
        if (m == Metric::Amount)
            return round_half_even(g.total, 2);
        if (m == Metric::Frequency)
            return double(g.count);
        return round_half_even(g.total / double(g.count), 2);
    };
    auto metric_name = [](Metric m) {
        return m == Metric::Amount ? "Amount" : m == Metric::Frequency ? "Frequency" : "Average Amount";
    };
    qsizetype largest = 1;
    for (const Group& g : groups)
        largest = std::max(largest, g.count);
    Figure xs = Figure::array(), ys = Figure::array(), sizes = Figure::array(), colours = Figure::array(),
           names = Figure::array(), hover = Figure::array();
    for (const Group& g : groups) {
        xs.push_back(metric(g, x));
        ys.push_back(metric(g, y));
        sizes.push_back(2 * g.count);
        colours.push_back(round_half_even(g.total, 2));
        names.push_back(utf8(g.name));
        hover.push_back(utf8(QStringLiteral("%1: %2<br>%3: %4<br>Total Amount: ₹%5<br>Frequency: %6")
                                 .arg(QString::fromLatin1(metric_name(x)), format_grouped(metric(g, x), 2),
                                      QString::fromLatin1(metric_name(y)), format_grouped(metric(g, y), 2),
                                      format_grouped(g.total, 2))
                                 .arg(g.count)));
    }
    Figure trace = {{"type", "scatter"},
                    {"mode", "markers"},
                    {"x", xs},
                    {"y", ys},
                    {"text", names},
                    {"customdata", hover},
                    {"hovertemplate", "<b>%{text}</b><br>%{customdata}<extra></extra>"},
                    {"marker",
                     {{"size", sizes},
                      // The reference 2 x largest / 1600 is plotly's area rule (40 px at most); read as
                      // diameters it gives bubbles 1600 px wide that hide the plot.
                      {"sizemode", "area"},
                      {"sizeref", 2.0 * double(largest) / 1600.0},
                      {"sizemin", 4},
                      {"color", colours},
                      {"colorscale", "Viridis"},
                      {"colorbar", {{"title", {{"text", "Total Amount (₹)"}}}}},
                      {"line", {{"width", 2}}}}}};
    return {{"data", Figure::array({trace})},
            {"layout",
             {{"title", centred_title(title)},
              {"xaxis", {{"title", {{"text", metric_name(x)}}}, {"showgrid", true}}},
              {"yaxis", {{"title", {{"text", metric_name(y)}}}, {"showgrid", true}}},
              {"showlegend", false}}}};
}

HeatmapType heatmap_type_of(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("category vs day of week"))
        return HeatmapType::CategoryWeekday;
    if (t == QLatin1String("transaction mode vs month"))
        return HeatmapType::ModeMonth;
    if (t == QLatin1String("hour vs day of week"))
        return HeatmapType::HourWeekday;
    return HeatmapType::CategoryMonth;
}

Figure heatmap_figure(const Table& table, HeatmapType type, const QString& title)
{
    GroupKey row_key = GroupKey::Category, column_key = GroupKey::Month;
    if (type == HeatmapType::CategoryWeekday)
        column_key = GroupKey::Weekday;
    else if (type == HeatmapType::ModeMonth)
        row_key = GroupKey::TransactionMode;
    else if (type == HeatmapType::HourWeekday) {
        row_key = GroupKey::Hour;
        column_key = GroupKey::Weekday;
    }
    const KeyReader read_row(table, row_key), read_column(table, column_key);
    const int amount = column_or_throw(table, "amount");
    std::map<std::pair<QString, QString>, double> cells;
    std::vector<QString> row_names, column_names;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto r = read_row(row), c = read_column(row);
        const auto value = amount_of(table, row, amount);
        if (!r || !c || !value)
            continue;
        cells[{*r, *c}] += *value;
        if (std::find(row_names.begin(), row_names.end(), *r) == row_names.end())
            row_names.push_back(*r);
        if (std::find(column_names.begin(), column_names.end(), *c) == column_names.end())
            column_names.push_back(*c);
    }
    // Pivot order: rows and months sorted; weekdays Monday to Sunday; hours by number.
    if (row_key == GroupKey::Hour)
        std::sort(row_names.begin(), row_names.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    else
        std::sort(row_names.begin(), row_names.end());
    if (column_key == GroupKey::Weekday) {
        auto rank = [](const QString& day) {
            for (int i = 0; i < 7; ++i)
                if (day == QLatin1String(kWeekdays[i]))
                    return i;
            return 7;
        };
        std::sort(column_names.begin(), column_names.end(), [&](const QString& a, const QString& b) { return rank(a) < rank(b); });
    } else
        std::sort(column_names.begin(), column_names.end());
    Figure z = Figure::array(), xs = Figure::array(), ys = Figure::array();
    for (const QString& c : column_names)
        xs.push_back(utf8(c));
    for (const QString& r : row_names) {
        ys.push_back(utf8(r));
        Figure line = Figure::array();
        for (const QString& c : column_names) {
            const auto it = cells.find({r, c});
            line.push_back(it == cells.end() ? 0.0 : it->second);
        }
        z.push_back(line);
    }
    Figure trace = {{"type", "heatmap"},
                    {"x", xs},
                    {"y", ys},
                    {"z", z},
                    {"colorscale", "Viridis"},
                    {"hoverongaps", false},
                    {"hovertemplate", "<b>%{y}</b> - <b>%{x}</b><br>Amount: ₹%{z:,.0f}<br><extra></extra>"},
                    {"colorbar", {{"title", {{"text", "Amount (₹)"}}}}}};
    return {{"data", Figure::array({trace})},
            {"layout",
             {{"title", centred_title(title)},
              {"xaxis", {{"title", {{"text", utf8(group_label(column_key))}}}, {"side", "bottom"}}},
              {"yaxis", {{"title", {{"text", utf8(group_label(row_key))}}}, {"automargin", true}}}}}};
}

} // namespace kestrova::expenses::charts
