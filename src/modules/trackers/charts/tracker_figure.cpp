/*
 * Builds plotly figures as plain JSON objects of the form {data, layout} and prepares them for a
 * page. Small helpers make the titles, axes, number arrays and marker traces, and make_figure
 * joins them into one figure. Colours are kept out of these pieces for the most part: apply_theme
 * writes them into a finished figure afterwards, and figure_json then turns the result into text
 * for a script element. Text from the user has to pass through plot_text on its way in, because
 * the title and axis helpers take their text as given.
 */
#include "modules/trackers/charts/tracker_figure.h"

#include "core/base/script_safe.h"
#include "kit/charts/chart_text.h"
#include "kit/charts/day_ticks.h"

#include <QHash>
#include <QJsonDocument>

#include <algorithm>

namespace kestrova::tracker_charts {

ThemeColors tracker_theme_colors(const QString& theme)
{
    if (theme == u"dark")
        return {QStringLiteral("#1e1e1e"), QStringLiteral("#252526"), QStringLiteral("#3e3e42"),
                QStringLiteral("#ffffff")};
    if (theme == u"colorwave")
        return {QStringLiteral("#0a0a1a"), QStringLiteral("#1a1a2e"), QStringLiteral("#4a3c5a"),
                QStringLiteral("#ffffff")};
    return {QStringLiteral("#ffffff"), QStringLiteral("#f9f9f9"), QStringLiteral("#e0e0e0"), QStringLiteral("#000000")};
}

ThemeColors todo_theme_colors(const QString& theme)
{
    return tracker_theme_colors(theme == u"light" ? QStringLiteral("light") : QStringLiteral("dark"));
}

// Nested QJsonObject values come out as copies, so each one is read, changed and put back into its
// parent; without the write-back the change would be lost. The base font and the title font keep
// settings such as their size because just the colour is set, while the legend, tick and axis
// title fonts are replaced whole.
QJsonObject apply_theme(QJsonObject figure, const ThemeColors& colors)
{
    QJsonObject layout = figure.value(QStringLiteral("layout")).toObject();
    layout[QStringLiteral("plot_bgcolor")] = colors.secondary_background;
    layout[QStringLiteral("paper_bgcolor")] = colors.background;
    const QJsonObject font{{QStringLiteral("color"), colors.text}};
    QJsonObject base_font = layout.value(QStringLiteral("font")).toObject();
    base_font[QStringLiteral("color")] = colors.text;
    layout[QStringLiteral("font")] = base_font;
    // The title has to be an object such as {"text": ...}. For a plain string toObject() returns
    // an empty object, and the title's text would be dropped here. The same holds for the axis
    // titles below.
    QJsonObject title = layout.value(QStringLiteral("title")).toObject();
    QJsonObject title_font = title.value(QStringLiteral("font")).toObject();
    title_font[QStringLiteral("color")] = colors.text;
    title[QStringLiteral("font")] = title_font;
    layout[QStringLiteral("title")] = title;
    QJsonObject legend = layout.value(QStringLiteral("legend")).toObject();
    legend[QStringLiteral("font")] = font;
    layout[QStringLiteral("legend")] = legend;
    // A layout that names no axes still gets both entries, so that the loop below finds them and
    // the default axes take the theme's grid and text colours too.
    if (!layout.contains(QStringLiteral("xaxis")))
        layout[QStringLiteral("xaxis")] = QJsonObject();
    if (!layout.contains(QStringLiteral("yaxis")))
        layout[QStringLiteral("yaxis")] = QJsonObject();
    // keys() returns a list of its own, so writing to layout inside the loop does not disturb the
    // iteration. Matching on the prefix also catches numbered axes such as "yaxis2".
    for (const QString& key : layout.keys()) {
        if (!key.startsWith(u"xaxis") && !key.startsWith(u"yaxis"))
            continue;
        QJsonObject axis = layout.value(key).toObject();
        axis[QStringLiteral("gridcolor")] = colors.border;
        // Long labels and second axes grow the margins instead of overlapping the titles.
        axis[QStringLiteral("automargin")] = true;
        axis[QStringLiteral("tickfont")] = font;
        QJsonObject axis_title = axis.value(QStringLiteral("title")).toObject();
        axis_title[QStringLiteral("font")] = font;
        axis[QStringLiteral("title")] = axis_title;
        layout[key] = axis;
    }
    figure[QStringLiteral("layout")] = layout;
    return figure;
}

QJsonObject no_data_figure(const QString& title, bool attendance_margins)
{
    // With no traces the axes would show an invented range, so grid, tick labels and zero line are
    // switched off. The note is placed in paper coordinates, where 0.5 by 0.5 is the middle of the
    // plot area whatever the axis ranges are.
    const QJsonObject bare{{QStringLiteral("showgrid"), false}, {QStringLiteral("showticklabels"), false},
                           {QStringLiteral("zeroline"), false}};
    QJsonObject layout{
        {QStringLiteral("title"), QJsonObject{{QStringLiteral("text"), plot_text(title)}}},
        {QStringLiteral("height"), 400},
        {QStringLiteral("showlegend"), false},
        {QStringLiteral("xaxis"), bare},
        {QStringLiteral("yaxis"), bare},
        {QStringLiteral("annotations"),
         QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("No data available")},
                                {QStringLiteral("xref"), QStringLiteral("paper")},
                                {QStringLiteral("yref"), QStringLiteral("paper")},
                                {QStringLiteral("x"), 0.5},
                                {QStringLiteral("y"), 0.5},
                                {QStringLiteral("showarrow"), false},
                                {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 16},
                                                                     {QStringLiteral("color"), QStringLiteral("grey")}}}}}},
    };
    if (attendance_margins)
        layout[QStringLiteral("margin")] = QJsonObject{{QStringLiteral("l"), 60}, {QStringLiteral("r"), 40},
                                                       {QStringLiteral("t"), 80}, {QStringLiteral("b"), 60}};
    return QJsonObject{{QStringLiteral("data"), QJsonArray()}, {QStringLiteral("layout"), layout}};
}

QJsonObject error_figure(const QString& message)
{
    // Starts from the empty figure for its height and bare axes, then removes the blank title and
    // replaces the "No data available" note with the failure.
    QJsonObject fig = no_data_figure(QString(), false);
    QJsonObject layout = fig[QStringLiteral("layout")].toObject();
    layout.remove(QStringLiteral("title"));
    QJsonObject note{{QStringLiteral("xref"), QStringLiteral("paper")},
                     {QStringLiteral("yref"), QStringLiteral("paper")},
                     {QStringLiteral("x"), 0.5},
                     {QStringLiteral("y"), 0.5},
                     {QStringLiteral("showarrow"), false}};
    // The bold tags and the line break are meant as markup, so just the message is escaped.
    // Escaping the joined string would show the tags as typed.
    note[QStringLiteral("text")] = QString(QStringLiteral("<b>⚠️ Chart Error</b><br>") + plot_text(message));
    note[QStringLiteral("font")] = QJsonObject{{QStringLiteral("size"), 14}, {QStringLiteral("color"), QStringLiteral("#dc3545")}};
    layout[QStringLiteral("annotations")] = QJsonArray{note};
    fig[QStringLiteral("layout")] = layout;
    return fig;
}

namespace {

// Spreads the colours evenly from 0 to 1 as [position, colour] pairs. With 11 colours the second
// one sits at 1/10 = 0.1 and the last at 10/10 = 1. It needs at least two colours, since the
// position is divided by the count minus one.
QJsonArray stops(std::initializer_list<const char*> colours)
{
    QJsonArray scale;
    const qsizetype last = qsizetype(colours.size()) - 1;
    qsizetype i = 0;
    for (const char* colour : colours) {
        scale.append(QJsonArray{double(i) / double(last), QString::fromLatin1(colour)});
        ++i;
    }
    return scale;
}

} // namespace

// The result is an array of stops for the scales listed here and a plain string for other names,
// which is why the return type is QJsonValue. A name not listed is passed on unchanged, so
// plotly.js itself has to know it.
QJsonValue color_scale(const QString& name)
{
    if (name == u"RdYlGn")
        return stops({"#a50026", "#d73027", "#f46d43", "#fdae61", "#fee08b", "#ffffbf", "#d9ef8b", "#a6d96a",
                      "#66bd63", "#1a9850", "#006837"});
    // plotly.js's own Blues and Reds run from dark to light, so the best
    // value would read as the faintest: shipped light-to-dark instead.
    if (name == u"Blues")
        return stops({"#f7fbff", "#deebf7", "#c6dbef", "#9ecae1", "#6baed6", "#4292c6", "#2171b5", "#08519c", "#08306b"});
    if (name == u"Reds")
        return stops({"#fff5f0", "#fee0d2", "#fcbba1", "#fc9272", "#fb6a4a", "#ef3b2c", "#cb181d", "#a50f15", "#67000d"});
    if (name == u"Plasma")
        return stops({"#0d0887", "#46039f", "#7201a8", "#9c179e", "#bd3786", "#d8576b", "#ed7953", "#fb9f3a",
                      "#fdca26", "#f0f921"});
    return name; // Viridis: built into plotly.js, dark to bright
}

QString plot_text(const QString& text)
{
    return charts::chart_text(text);
}

QJsonArray plot_texts(const QList<QString>& texts)
{
    QJsonArray out;
    for (const QString& text : texts)
        out.append(plot_text(text));
    return out;
}

QByteArray figure_json(const QJsonObject& figure)
{
    const QByteArray raw = QJsonDocument(figure).toJson(QJsonDocument::Compact);
    // The string view borrows raw's bytes, so raw has to stay alive until the call returns. The
    // escaping works on the finished JSON text and thus covers keys as well as values.
    return QByteArray::fromStdString(script_safe_text(std::string_view(raw.constData(), size_t(raw.size()))));
}

// The x values are the positions 0 to n-1, so their mean is (n-1)/2. For {1, 3, 5} the means are 1
// and 3, sxy is 2 + 0 + 2 = 4 and sxx is 1 + 0 + 1 = 2, which gives slope 2 and intercept 3 - 2 *
// 1 = 1.
std::pair<double, double> least_squares(const QList<double>& ys)
{
    const qsizetype n = ys.size();
    // One value gives a flat line through it, and an empty list gives 0 and 0. From two values on,
    // sxx is above zero, so the division below holds.
    if (n < 2)
        return {0.0, n == 1 ? ys[0] : 0.0};
    double mean_x = double(n - 1) / 2.0;
    double mean_y = 0;
    for (double y : ys)
        mean_y += y;
    mean_y /= double(n);
    double sxy = 0, sxx = 0;
    for (qsizetype i = 0; i < n; ++i) {
        sxy += (double(i) - mean_x) * (ys[i] - mean_y);
        sxx += (double(i) - mean_x) * (double(i) - mean_x);
    }
    const double slope = sxy / sxx;
    return {slope, mean_y - slope * mean_x};
}

// Returns as many values as it is given, so the line can share the x values of its data; an empty
// list gives an empty array. For {1, 2, 4} the slope is 1.5 and the line runs through about 0.83,
// 2.33 and 3.83.
QJsonArray fitted_line(const QList<double>& ys)
{
    const auto [slope, intercept] = least_squares(ys);
    QJsonArray out;
    for (qsizetype i = 0; i < ys.size(); ++i)
        out.append(slope * double(i) + intercept);
    return out;
}

// The text goes in unescaped; a title holding names typed by the user has to be passed through
// plot_text first.
QJsonObject titled(const QString& text)
{
    return QJsonObject{{QStringLiteral("text"), text}};
}

QJsonObject titled_axis(const QString& title)
{
    return QJsonObject{{QStringLiteral("title"), titled(title)}};
}

QJsonObject day_axis(const QString& title, const QDate& first, const QDate& last)
{
    QJsonObject axis = titled_axis(title);
    const auto [from, to] = charts::day_range(first, last);
    axis[QStringLiteral("type")] = QStringLiteral("date");
    axis[QStringLiteral("range")] = QJsonArray{from, to};
    axis[QStringLiteral("tick0")] = first.toString(Qt::ISODate);
    // Both end days count, hence the + 1: 1 March to 7 March is 6 days apart but covers 7. A date
    // axis takes its step in milliseconds, so the number of days is multiplied by kDayMs.
    axis[QStringLiteral("dtick")] = charts::day_tick_days(first.daysTo(last) + 1) * charts::kDayMs;
    axis[QStringLiteral("tickformat")] = QStringLiteral("%Y-%m-%d");
    return axis;
}

QJsonObject count_axis(const QString& title, double largest)
{
    QJsonObject axis = titled_axis(title);
    axis[QStringLiteral("rangemode")] = QStringLiteral("tozero");
    axis[QStringLiteral("tick0")] = 0;
    axis[QStringLiteral("dtick")] = charts::count_tick(largest);
    axis[QStringLiteral("tickformat")] = QStringLiteral("d");
    return axis;
}

QJsonObject category_axis(const QString& title)
{
    QJsonObject axis = titled_axis(title);
    axis[QStringLiteral("type")] = QStringLiteral("category");
    return axis;
}

QJsonObject make_figure(const QJsonArray& data, const QJsonObject& layout)
{
    return QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("layout"), layout}};
}

// Works in two passes. The first finds the largest size over the points of every group, so that
// marker sizes can be compared between traces; the second sorts the points into groups. The groups
// hold pointers into points, which stays unchanged for the whole call.
QJsonArray grouped_markers(const QList<ScatterPoint>& points, const QString& hover, bool named)
{
    double size_max = 0;
    for (const ScatterPoint& p : points)
        size_max = std::max(size_max, p.size);
    // QHash iterates in no useful order, so the order of first appearance is kept in a list of its
    // own.
    QList<QString> order;
    QHash<QString, QList<const ScatterPoint*>> groups;
    for (const ScatterPoint& p : points) {
        if (!groups.contains(p.group))
            order << p.group;
        groups[p.group].append(&p);
    }
    QJsonArray data;
    for (const QString& g : order) {
        QJsonArray xs, ys, sizes, custom;
        for (const ScatterPoint* p : groups[g]) {
            xs.append(p->x);
            ys.append(p->y);
            // With a largest size of 10, a point of size 5 is drawn at 8 + 22 * 0.5 = 19 px and
            // one of size 10 at 30 px. Negative sizes count as 0 and get 8 px. When no point has a
            // positive size, the markers get a fixed 10 px.
            sizes.append(size_max > 0 ? 8.0 + 22.0 * std::max(0.0, p->size) / size_max : 10.0);
            custom.append(p->custom);
        }
        QJsonObject trace{{QStringLiteral("type"), QStringLiteral("scatter")},
                          {QStringLiteral("mode"), QStringLiteral("markers")},
                          {QStringLiteral("x"), xs},
                          {QStringLiteral("y"), ys},
                          {QStringLiteral("customdata"), custom},
                          {QStringLiteral("marker"), QJsonObject{{QStringLiteral("size"), sizes}}},
                          {QStringLiteral("hovertemplate"), hover}};
        if (named)
            trace[QStringLiteral("name")] = plot_text(g);
        data.append(trace);
    }
    return data;
}

QJsonObject correlation_figure(const QJsonArray& data, const QString& subject, const QString& x_field,
                               const QString& y_field, bool legend)
{
    const QString x_title = field_title(x_field);
    const QString y_title = field_title(y_field);
    // The three texts are filled in by one arg() call, which replaces the markers in a single
    // pass, so a "%2" inside the subject is not replaced again.
    return make_figure(data, QJsonObject{{QStringLiteral("title"),
                                          titled(QStringLiteral("%1 Correlation: %2 vs %3").arg(subject, x_title, y_title))},
                                         {QStringLiteral("height"), 500},
                                         {QStringLiteral("showlegend"), legend},
                                         {QStringLiteral("xaxis"), titled_axis(x_title)},
                                         {QStringLiteral("yaxis"), titled_axis(y_title)}});
}

QString field_title(const QString& field)
{
    // Skipping empty parts guarantees that word[0] exists: "_late__days" gives "Late Days".
    // Letters after the first keep their case.
    QStringList words = field.split(u'_', Qt::SkipEmptyParts);
    for (QString& word : words)
        word[0] = word[0].toUpper();
    return words.join(u' ');
}

QJsonArray numbers(const QList<double>& values)
{
    QJsonArray out;
    for (double v : values)
        out.append(v);
    return out;
}

// Gives the same positions, 0 to count-1, that least_squares assumes, so a fitted line can be
// drawn over them.
QJsonArray indices(qsizetype count)
{
    QJsonArray out;
    for (qsizetype i = 0; i < count; ++i)
        out.append(double(i));
    return out;
}

} // namespace kestrova::tracker_charts
