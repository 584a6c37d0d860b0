/*
 * Prepares Plotly figures, held as JSON, for display: it applies theme colours and builds the HTML
 * page and the script that later redraws it. theme_figure changes the figure in place;
 * chart_page_html and chart_update_script then embed it as it stands, so theming has to come
 * first. The page remembers its background in window.kestrovaBackground, which the update script
 * compares before restyling. Small helpers read a figure's type and title for other renderers.
 */
#include "kit/charts/chart_figure.h"

#include "core/base/script_safe.h"

#include "kit/themes/chart_templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <map>
#include <mutex>

namespace kestrova::charts {

// Any name other than the two tested gets the light colours, so an unknown theme still yields a
// complete set.
ChartColors chart_colors(const QString& theme)
{
    if (theme == QLatin1String("dark"))
        return {QStringLiteral("#1e1e1e"), QStringLiteral("#3e3e42"), QStringLiteral("#ffffff")};
    if (theme == QLatin1String("colorwave"))
        return {QStringLiteral("#0a0a1a"), QStringLiteral("#4a3c5a"), QStringLiteral("#ffffff")};
    return {QStringLiteral("#ffffff"), QStringLiteral("#e0e0e0"), QStringLiteral("#000000")};
}

namespace {

Figure read_template(const QString& theme, const QString& name)
{
    QJsonObject layout = plotly_template(name);
    // An empty layout is taken to mean that the theme has not been configured yet, so it is
    // configured and read once more. If it is still empty, the empty object returned makes
    // theme_figure leave the template out.
    if (layout.isEmpty()) {
        configure_plotly_theme(theme);
        layout = plotly_template(name);
    }
    if (layout.isEmpty())
        return Figure::object();
    // With exceptions switched off, a parse failure gives a discarded value, which theme_figure
    // tests for.
    return Figure::parse(QJsonDocument(layout).toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
}

// A registered template never changes, so each is converted once, not on every draw.
const Figure& template_of(const QString& theme)
{
    static std::mutex lock;
    static std::map<QString, Figure> cache;
    // Unknown themes share "light_theme", which limits the cache to three entries.
    const QString name = (theme == QLatin1String("dark") || theme == QLatin1String("colorwave") ? theme : QStringLiteral("light"))
                         + QStringLiteral("_theme");
    // Held over both lookup and insertion, so two threads cannot convert the same template. The
    // returned reference outlives the lock: entries are not erased or changed here, and std::map
    // does not move them when others are added.
    const std::lock_guard guard(lock);
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, read_template(theme, name)).first;
    return it->second;
}

// The page's own style: the black-background rules override inline styles a library might set.
QString page_style_css(const QString& bg)
{
    // One arg call fills every %1, so the page, the chart area and the override rules get the same
    // colour.
    return QStringLiteral(
        "html, body { background-color: %1 !important; margin: 0 !important; padding: 0 !important;"
        " width: 100% !important; height: 100% !important; }\n"
        ".plotly-graph-div { background-color: %1 !important; width: 100% !important; height: 100% !important; }\n"
        ".js-plotly-plot { width: 100% !important; height: 100% !important; }\n"
        "[style*=\"background-color: black\"], [style*=\"background-color: #000\"], [style*=\"background-color: rgb(0,0,0)\"],"
        " [style*=\"background: black\"], [style*=\"background: #000\"], [style*=\"background: rgb(0,0,0)\"]"
        " { background-color: %1 !important; }\n").arg(bg);
}

// Shared by the first draw and the redraw, so that an update does not change the chart's
// behaviour.
const char* kPlotConfig = "{responsive: true, displaylogo: false}";

} // namespace

// Explicit colours are written on top of the template because layout values win over template
// values in Plotly. Running it again with another theme replaces the earlier colours.
void theme_figure(Figure& figure, const QString& theme)
{
    const ChartColors c = chart_colors(theme);
    // Done before the reference to the layout is taken: adding a key to the figure afterwards
    // could move its members if the object stores them in a vector, as nlohmann::ordered_json
    // does.
    if (!figure.contains("data"))
        figure["data"] = Figure::array();
    // operator[] adds a missing layout as null, and the next test turns that, or any other
    // non-object, into an empty object so that keys can be set.
    Figure& layout = figure["layout"];
    if (!layout.is_object())
        layout = Figure::object();
    const Figure& tmpl = template_of(theme);
    if (!tmpl.is_discarded() && !tmpl.empty())
        layout["template"] = Figure{{"layout", tmpl}};
    const std::string bg = utf8(c.background), border = utf8(c.border), text = utf8(c.text);
    layout["plot_bgcolor"] = bg;
    layout["paper_bgcolor"] = bg;
    layout["font"]["color"] = text;
    // A string cannot hold a font entry, and indexing it by key would throw. "Sales" therefore
    // becomes an object with "text" set to "Sales" before the colour is added.
    if (layout.contains("title") && layout["title"].is_string())
        layout["title"] = Figure{{"text", layout["title"]}};
    layout["title"]["font"]["color"] = text;
    for (const char* axis : {"xaxis", "yaxis"}) {
        // A missing axis is created here, so both axes carry the theme even when the figure named
        // neither. Their titles need the same change from string to object as the main title.
        Figure& a = layout[axis];
        a["tickfont"]["color"] = text;
        if (a.contains("title") && a["title"].is_string())
            a["title"] = Figure{{"text", a["title"]}};
        a["title"]["font"]["color"] = text;
        a["gridcolor"] = border;
        // Long category names grow the fixed margins instead of being cut off.
        a["automargin"] = true;
    }
    layout["legend"]["font"]["color"] = text;
    layout["legend"]["bgcolor"] = bg;
    layout["legend"]["bordercolor"] = border;
    // Replaces any margins the figure brought along; automargin on the axes can still enlarge
    // them.
    layout["margin"] = Figure{{"l", 80}, {"r", 60}, {"t", 80}, {"b", 80}, {"pad", 10}};
    layout["autosize"] = true;
}

std::string script_safe_json(const Figure& figure)
{
    // Invalid UTF-8 in a label is replaced by U+FFFD; the default handler would throw and the
    // chart would be lost. The output is compact and goes through script_safe_text before it is
    // placed in a script element.
    return script_safe_text(figure.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The script address is relative, so the page must be loaded with plotly_base_url as its base. The
// figure sits in a JSON block that the browser does not run, and the second script parses and
// draws it. The outcome is reported through console messages, "kestrova-chart-ready" or
// "kestrova-chart-error".
QString chart_page_html(const Figure& figure, const QString& theme)
{
    const QString bg = chart_colors(theme).background;
    const QString style = QStringLiteral("<style id=\"kestrova-page-style\">\n") + page_style_css(bg) + QStringLiteral("</style>\n");
    // Here arg applies to the body literal alone, before the figure is appended. Called on the
    // finished string it would also replace a "%1" inside a chart label.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
                          "style-src 'unsafe-inline'; img-src data: blob:; font-src data:\">\n"
                          "<script src=\"plotly.min.js\"></script>\n")
           + style
           + QStringLiteral("</head>\n<body style=\"background-color: %1 !important; margin: 0; padding: 0;\">\n"
                            "<div id=\"chart\" class=\"plotly-graph-div\"></div>\n"
                            "<script type=\"application/json\" id=\"figure\">").arg(bg)
           + QString::fromStdString(script_safe_json(figure))
           + QStringLiteral("</script>\n<script>\n"
                            "(function () {\n"
                            "  window.kestrovaBackground = ") + QString::fromStdString(script_safe_json(Figure(utf8(bg)))) + QStringLiteral(";\n"
                            "  if (!window.Plotly) { console.log('kestrova-chart-error: plotly.js not loaded'); return; }\n"
                            "  var figure = JSON.parse(document.getElementById('figure').textContent);\n"
                            "  Plotly.newPlot('chart', figure.data, figure.layout, ") + QLatin1String(kPlotConfig) + QStringLiteral(")\n"
                            "    .then(function () { console.log('kestrova-chart-ready'); },\n"
                            "          function (e) { console.log('kestrova-chart-error: ' + e); });\n"
                            "})();\n</script>\n</body>\n</html>\n");
}

// Works only in a page built by chart_page_html, as it relies on that page's chart element, style
// element and loaded Plotly. Plotly.react updates the existing drawing instead of building a new
// one.
QString chart_update_script(const Figure& figure, const QString& theme)
{
    const QString bg = chart_colors(theme).background;
    // Dumping the CSS as a JSON string adds the quotes and escapes its quotes and line breaks, so
    // it can stand in the script as a string literal.
    const std::string css = script_safe_json(Figure(utf8(page_style_css(bg))));
    const std::string colour = script_safe_json(Figure(utf8(bg)));
    // Restyling the page makes the browser recompute the style of every
    // element of the drawing: done only when the theme changed.
    return QStringLiteral("(function () {\n"
                          "  var background = ")
           + QString::fromStdString(colour)
           + QStringLiteral(";\n"
                            "  if (window.kestrovaBackground !== background) {\n"
                            "    var style = document.getElementById('kestrova-page-style');\n"
                            "    if (style) style.textContent = ")
           + QString::fromStdString(css)
           + QStringLiteral(";\n    document.body.style.setProperty('background-color', background, 'important');\n"
                            "    window.kestrovaBackground = background;\n"
                            "  }\n  var figure = ")
           + QString::fromStdString(script_safe_json(figure))
           + QStringLiteral(";\n  Plotly.react('chart', figure.data, figure.layout, ") + QLatin1String(kPlotConfig)
           + QStringLiteral(")\n"
                            "    .then(function () { console.log('kestrova-chart-ready'); },\n"
                            "          function (e) { console.log('kestrova-chart-error: ' + e); });\n"
                            "})();\n");
}

// The message is escaped so that characters such as < appear as text and do not become markup.
QString chart_error_html(const QString& message)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                          "<body style=\"background: white; font-family: Arial; display: flex; align-items: center;"
                          " justify-content: center; height: 100vh; margin: 0; color: #d32f2f; font-size: 16px;\">"
                          "<div style=\"text-align: center;\"><h3>Chart Error</h3><p>Unable to display chart</p>"
                          "<small>%1</small></div></body></html>")
        .arg(message.toHtmlEscaped());
}

// Its empty data list makes first_trace_type return an empty string, so the Qt fallback gives no
// chart for it and the text fallback its own "No data available".
Figure no_data_figure()
{
    const Figure hidden = {{"showgrid", false}, {"showticklabels", false}, {"zeroline", false}};
    // Paper coordinates run from 0 to 1 across the plot area, so 0.5 and 0.5 centre the note
    // without depending on axis values.
    return {{"data", Figure::array()},
            {"layout",
             {{"showlegend", false},
              {"xaxis", hidden},
              {"yaxis", hidden},
              {"annotations",
               Figure::array({{{"text", "No data available"}, {"xref", "paper"}, {"yref", "paper"}, {"x", 0.5}, {"y", 0.5},
                               {"showarrow", false}, {"font", {{"size", 16}, {"color", "gray"}}}}})}}}};
}

// Looks beside the program first, then one level up, and takes the first folder that holds
// plotly.min.js. An empty URL means neither has it.
QUrl plotly_base_url()
{
    const QDir app(QCoreApplication::applicationDirPath());
    for (const QString& folder : {app.filePath(QStringLiteral("plotly")), app.filePath(QStringLiteral("../plotly"))}) {
        if (QFileInfo::exists(folder + QStringLiteral("/plotly.min.js")))
            return QUrl::fromLocalFile(QDir(folder).canonicalPath() + QLatin1Char('/'));
    }
    return {};
}

// An empty result means there is no trace to draw, and callers test for that before reading
// data[0].
QString first_trace_type(const Figure& figure)
{
    if (!figure.contains("data") || !figure["data"].is_array() || figure["data"].empty())
        return {};
    const Figure& trace = figure["data"][0];
    // A trace without a type counts as "scatter", which is Plotly's own default.
    return QString::fromStdString(trace.value("type", std::string("scatter")));
}

QString figure_title(const Figure& figure, const QString& fallback)
{
    if (!figure.contains("layout"))
        return fallback;
    const Figure& layout = figure["layout"];
    if (!layout.contains("title"))
        return fallback;
    const Figure& title = layout["title"];
    if (title.is_string())
        return QString::fromStdString(title.get<std::string>());
    // An object without "text" gives the fallback. theme_figure leaves such a title on an untitled
    // figure, since it adds a font entry there.
    if (title.is_object() && title.contains("text") && title["text"].is_string())
        return QString::fromStdString(title["text"].get<std::string>());
    return fallback;
}

} // namespace kestrova::charts
