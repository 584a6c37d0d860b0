#pragma once

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace kestrova::charts {

using Figure = nlohmann::ordered_json; // {"data": [...traces], "layout": {...}}

// The colours a chart view uses per theme; any unknown name gets the light set.
struct ChartColors {
    QString background;
    QString border;
    QString text;
};
ChartColors chart_colors(const QString& theme);

// Figure JSON of a QString (UTF-8).
inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Gives the figure the theme's template from the registry, its colours and
// the fixed margins (80, 60, 80, 80, pad 10) in place of the figure's own.
void theme_figure(Figure& figure, const QString& theme);

// The figure as JSON safe inside a <script> block: "<", ">", "&", U+2028 and
// U+2029 written as \u escapes, so no text of the data can end the block.
std::string script_safe_json(const Figure& figure);

// The whole page for a figure: loads plotly.min.js relative to its base URL,
// holds the figure as JSON data and draws it; logs "kestrova-chart-ready"
// (or "kestrova-chart-error: ...") to the console when done.
QString chart_page_html(const Figure& figure, const QString& theme);

// The script that hands a page made by chart_page_html a new figure and
// theme without reloading it (Plotly.react); logs as the page does.
QString chart_update_script(const Figure& figure, const QString& theme);

// A small page for a failure: "Chart Error", "Unable to display chart" and the text, escaped.
QString chart_error_html(const QString& message);

// The no-data figure: no axes, "No data available" in the middle.
Figure no_data_figure();

// The folder holding plotly.min.js beside the executable (or one folder up,
// for the test executables), as a base URL; empty when it is not there.
QUrl plotly_base_url();

// The first trace's type, "" for a figure without traces.
QString first_trace_type(const Figure& figure);
// The figure's title text, or `fallback`.
QString figure_title(const Figure& figure, const QString& fallback = QStringLiteral("Chart"));

} // namespace kestrova::charts
