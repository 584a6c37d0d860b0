#include "modules/todos/analytics/todo_figures.h"

#include "core/base/number_format.h"
#include "modules/attendance/analytics/tracker_figure.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <map>
#include <set>

namespace kestrova::todos::analytics {

using tracker_charts::plot_text;
using tracker_charts::make_figure;
using tracker_charts::titled_axis;
using tracker_charts::plot_texts;

namespace {

QJsonObject centred_title(const QString& text)
{
    return QJsonObject{{QStringLiteral("text"), text},
                       {QStringLiteral("x"), 0.5},
                       {QStringLiteral("xanchor"), QStringLiteral("center")},
                       {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 18},
                                                            {QStringLiteral("family"), QStringLiteral("Arial, sans-serif")}}}};
}

QList<TodoRow> filtered(const Table& items, const QString& status_filter, bool applies)
{
    QList<TodoRow> rows = todo_rows(items);
    if (applies && status_filter != u"All Status")
        rows.removeIf([&](const TodoRow& r) { return r.status != status_filter; });
    return rows;
}

// Counts per value, largest first; ties keep first appearance.
QList<std::pair<QString, int>> value_counts(const QList<TodoRow>& rows, QString TodoRow::*field)
{
    QList<std::pair<QString, int>> counts;
    QHash<QString, int> slot;
    for (const TodoRow& r : rows) {
        const QString& key = r.*field;
        auto found = slot.constFind(key);
        if (found == slot.constEnd()) {
            found = slot.insert(key, int(counts.size()));
            counts.append({key, 0});
        }
        ++counts[*found].second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

QString* field_of(TodoRow& row, const QString& name)
{
    if (name == u"Status")
        return &row.status;
    if (name == u"Priority")
        return &row.priority;
    return &row.category;
}

} // namespace

QString todo_status_colour(const QString& status)
{
    static const QHash<QString, QString> colours = {{QStringLiteral("Completed"), QStringLiteral("#28a745")},
                                                    {QStringLiteral("In Progress"), QStringLiteral("#ffc107")},
                                                    {QStringLiteral("Pending"), QStringLiteral("#6c757d")},
                                                    {QStringLiteral("Cancelled"), QStringLiteral("#dc3545")}};
    return colours.value(status, QStringLiteral("#17a2b8"));
}

QString todo_priority_colour(const QString& priority)
{
    static const QHash<QString, QString> colours = {{QStringLiteral("Urgent"), QStringLiteral("#dc3545")},
                                                    {QStringLiteral("High"), QStringLiteral("#fd7e14")},
                                                    {QStringLiteral("Medium"), QStringLiteral("#ffc107")},
                                                    {QStringLiteral("Low"), QStringLiteral("#28a745")}};
    return colours.value(priority, QStringLiteral("#17a2b8"));
}

QJsonObject todo_no_data_figure()
{
    QJsonObject fig = tracker_charts::no_data_figure(QString(), false);
    QJsonObject layout = fig[QStringLiteral("layout")].toObject();
    QJsonArray notes = layout[QStringLiteral("annotations")].toArray();
    QJsonObject note = notes[0].toObject();
    note[QStringLiteral("text")] = QStringLiteral("📋 No To-Do Data Available<br>Start adding tasks to see analytics!");
    note[QStringLiteral("font")] = QJsonObject{{QStringLiteral("size"), 16}, {QStringLiteral("color"), QStringLiteral("#6c757d")}};
    notes[0] = note;
    layout[QStringLiteral("annotations")] = notes;
    layout.remove(QStringLiteral("title"));
    fig[QStringLiteral("layout")] = layout;
    return fig;
}

QJsonObject todo_pie_figure(const Table& items, const QString& view, const QString& status_filter)
{
    const bool by_status = view == u"Status Distribution";
    const QList<TodoRow> rows = filtered(items, status_filter, !by_status);
    if (rows.isEmpty())
        return todo_no_data_figure();
    QString TodoRow::*field = by_status ? &TodoRow::status
                              : view == u"Priority Distribution" ? &TodoRow::priority
                                                                  : &TodoRow::category;
    const auto counts = value_counts(rows, field);
    QList<QString> labels;
    QJsonArray values, colours;
    for (const auto& [label, n] : counts) {
        labels << label;
        values.append(n);
        colours.append(by_status ? todo_status_colour(label) : todo_priority_colour(label));
    }
    QJsonObject trace{{QStringLiteral("type"), QStringLiteral("pie")},
                      {QStringLiteral("labels"), plot_texts(labels)},
                      {QStringLiteral("values"), values},
                      {QStringLiteral("hole"), 0.3},
                      {QStringLiteral("sort"), false},
                      {QStringLiteral("textinfo"), QStringLiteral("label+percent+value")},
                      {QStringLiteral("hovertemplate"),
                       QStringLiteral("%{label}<br>Count: %{value}<br>Percentage: %{percent}<extra></extra>")}};
    if (field != &TodoRow::category)
        trace[QStringLiteral("marker")] = QJsonObject{{QStringLiteral("colors"), colours}};
    const QString title = by_status ? QStringLiteral("📊 Task Status Distribution")
                          : field == &TodoRow::priority ? QStringLiteral("🎯 Task Priority Distribution")
                                                        : QStringLiteral("📂 Task Category Distribution");
    return make_figure(QJsonArray{trace},
                  QJsonObject{{QStringLiteral("title"), centred_title(title)},
                              {QStringLiteral("height"), 300},
                              {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 12}}},
                              {QStringLiteral("legend"), QJsonObject{{QStringLiteral("orientation"), QStringLiteral("v")},
                                                                     {QStringLiteral("x"), 1.02},
                                                                     {QStringLiteral("y"), 0.5},
                                                                     {QStringLiteral("yanchor"), QStringLiteral("middle")}}},
                              {QStringLiteral("margin"), QJsonObject{{QStringLiteral("l"), 20}, {QStringLiteral("r"), 120},
                                                                     {QStringLiteral("t"), 40}, {QStringLiteral("b"), 20}}}});
}

QJsonObject todo_bar_figure(const Table& items, const QString& view, const QString& status_filter)
{
    const bool unfiltered = view == u"Priority vs Status" || view == u"Status Distribution";
    const QList<TodoRow> rows = filtered(items, status_filter, !unfiltered);
    if (rows.isEmpty())
        return todo_no_data_figure();
    QJsonArray data;
    QJsonObject layout{{QStringLiteral("height"), 400}, {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 12}}}};
    if (view == u"Priority vs Status") {
        std::set<QString> statuses, priorities;
        std::map<std::pair<QString, QString>, int> cross;
        for (const TodoRow& r : rows) {
            statuses.insert(r.status);
            priorities.insert(r.priority);
            ++cross[{r.status, r.priority}];
        }
        const QList<QString> axis_priorities(priorities.begin(), priorities.end());
        for (const QString& status : statuses) {
            QJsonArray ys;
            for (const QString& priority : axis_priorities) {
                const auto found = cross.find({status, priority});
                ys.append(found == cross.end() ? 0 : found->second);
            }
            data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                                    {QStringLiteral("name"), plot_text(status)},
                                    {QStringLiteral("x"), plot_texts(axis_priorities)},
                                    {QStringLiteral("y"), ys},
                                    {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), todo_status_colour(status)}}},
                                    {QStringLiteral("hovertemplate"),
                                     QStringLiteral("%{fullData.name}<br>%{x}<br>Count: %{y}<extra></extra>")}});
        }
        layout[QStringLiteral("barmode")] = QStringLiteral("group");
        layout[QStringLiteral("title")] = centred_title(QStringLiteral("📊 Task Priority vs Status Analysis"));
        layout[QStringLiteral("xaxis")] = titled_axis(QStringLiteral("Priority Level"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Number of Tasks"));
        layout[QStringLiteral("legend")] = QJsonObject{{QStringLiteral("x"), 0}, {QStringLiteral("y"), 1}};
        layout[QStringLiteral("margin")] = QJsonObject{{QStringLiteral("l"), 60}, {QStringLiteral("r"), 20},
                                                       {QStringLiteral("t"), 60}, {QStringLiteral("b"), 60}};
    } else if (view == u"Completion Rate by Category") {
        std::map<QString, std::pair<int, int>> categories;
        for (const TodoRow& r : rows) {
            auto& [done, total] = categories[r.category];
            done += r.status == u"Completed" ? 1 : 0;
            ++total;
        }
        QList<QString> names;
        QJsonArray rates;
        for (const auto& [name, counts] : categories) {
            names << name;
            rates.append(round_half_even(double(counts.first) / counts.second * 100.0, 1));
        }
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                                {QStringLiteral("name"), QStringLiteral("Completion Rate (%)")},
                                {QStringLiteral("x"), plot_texts(names)},
                                {QStringLiteral("y"), rates},
                                {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#28a745")}}}});
        layout[QStringLiteral("title")] = QJsonObject{{QStringLiteral("text"), QStringLiteral("✅ Completion Rate by Category")}};
        layout[QStringLiteral("xaxis")] = titled_axis(QStringLiteral("Category"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Completion Rate (%)"));
    } else {
        const bool by_priority = view == u"Priority Distribution";
        const auto counts = value_counts(rows, by_priority ? &TodoRow::priority : &TodoRow::status);
        QList<QString> names;
        QJsonArray ys, colours;
        for (const auto& [name, n] : counts) {
            names << name;
            ys.append(n);
            colours.append(by_priority ? todo_priority_colour(name) : todo_status_colour(name));
        }
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                                {QStringLiteral("x"), plot_texts(names)},
                                {QStringLiteral("y"), ys},
                                {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), colours}}}});
        layout[QStringLiteral("title")] = QJsonObject{
            {QStringLiteral("text"), by_priority ? QStringLiteral("🎯 Task Priority Distribution") : QStringLiteral("📊 Task Status Distribution")}};
        layout[QStringLiteral("xaxis")] = titled_axis(by_priority ? QStringLiteral("Priority") : QStringLiteral("Status"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Number of Tasks"));
    }
    return make_figure(data, layout);
}

QJsonObject todo_treemap_figure(const Table& items, const QString& hierarchy, const QString& size_by,
                                const QString& status_filter)
{
    QList<TodoRow> rows = filtered(items, status_filter, !hierarchy.startsWith(u"Status"));
    const QStringList levels = hierarchy.split(QStringLiteral(" → "));
    if (rows.isEmpty() || levels.size() != 2)
        return todo_no_data_figure();
    const auto weight = [&](const TodoRow& r) -> double {
        if (size_by == u"Estimated Hours")
            return std::max(0.0, r.estimated_hours.value_or(0.0));
        if (size_by == u"Actual Hours")
            return std::max(0.0, r.actual_hours.value_or(0.0));
        return 1.0;
    };
    std::map<QString, QList<std::pair<QString, double>>> tree;
    for (TodoRow& r : rows) {
        const QString top = *field_of(r, levels[0]);
        const QString child = *field_of(r, levels[1]);
        auto& children = tree[top];
        auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.first == child; });
        if (it == children.end()) {
            children.append({child, 0.0});
            it = children.end() - 1;
        }
        it->second += weight(r);
    }
    QJsonArray ids, labels, parents, values;
    for (const auto& [top, children] : tree) {
        const QString top_id = QStringLiteral("top/") + top;
        ids.append(plot_text(top_id));
        labels.append(plot_text(top));
        parents.append(QString());
        values.append(0); // as large as the sum of its children
        for (const auto& [child, value] : children) {
            ids.append(plot_text(top_id + u'/' + child));
            labels.append(plot_text(top + QStringLiteral(" - ") + child));
            parents.append(plot_text(top_id));
            values.append(value);
        }
    }
    const QJsonObject trace{{QStringLiteral("type"), QStringLiteral("treemap")},
                            {QStringLiteral("ids"), ids},
                            {QStringLiteral("labels"), labels},
                            {QStringLiteral("parents"), parents},
                            {QStringLiteral("values"), values},
                            {QStringLiteral("textinfo"), QStringLiteral("label+value+percent parent")},
                            {QStringLiteral("hovertemplate"),
                             QStringLiteral("%{label}<br>Value: %{value}<br>%{percentParent:.1%} of parent<extra></extra>")}};
    return make_figure(QJsonArray{trace},
                  QJsonObject{{QStringLiteral("title"), centred_title(QStringLiteral("🌳 Task %1 & %2 Treemap").arg(levels[0], levels[1]))},
                              {QStringLiteral("height"), 400},
                              {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 12}}},
                              {QStringLiteral("margin"), QJsonObject{{QStringLiteral("l"), 20}, {QStringLiteral("r"), 20},
                                                                     {QStringLiteral("t"), 60}, {QStringLiteral("b"), 20}}}});
}

} // namespace kestrova::todos::analytics
