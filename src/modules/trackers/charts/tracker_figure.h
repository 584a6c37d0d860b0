#pragma once

// What the habit, attendance and to-do figures share: figure helpers and cell readings. Uses the core only;
// no tracker module.

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>

// The pieces every tracker chart figure shares (habits, attendance, to-dos):
// theme colours as data, the theme applied to a figure, the colour scales
// that plotly.js lacks, the first and empty pages, and the figure written as
// JSON that can sit inside a page's script unchanged.
namespace kestrova::tracker_charts {

struct ThemeColors {
    QString background;
    QString secondary_background;
    QString border;
    QString text;
};

// Habits and attendance: light (and any unknown name), dark, colorwave.
ThemeColors tracker_theme_colors(const QString& theme);
// To-dos: light, and the dark colours for every other name (colorwave included).
ThemeColors todo_theme_colors(const QString& theme);

// Plot area, paper, every text and every axis (xaxis, yaxis2, ...) in the theme's colours.
QJsonObject apply_theme(QJsonObject figure, const ThemeColors& colors);

// A figure with no data: "No data available" centred, the title, 400 px, no
// legend, bare axes; the attendance family adds its margins.
QJsonObject no_data_figure(const QString& title, bool attendance_margins);

// The page of a failed drawing: "⚠️ Chart Error" over the failure's text, as written.
QJsonObject error_figure(const QString& message);

// A colour scale for plotly: the built-in name where plotly.js has it,
// else the shipped stops ("RdYlGn", "Plasma").
QJsonValue color_scale(const QString& name);

// Text that plotly shows through its own markup reader: user text is
// escaped so "<b>" shows as written and nothing becomes a link or tag.
QString plot_text(const QString& text);
QJsonArray plot_texts(const QList<QString>& texts);

// Compact JSON with "<", ">", "&", U+2028 and U+2029 escaped, so it can be
// placed inside a <script> element.
QByteArray figure_json(const QJsonObject& figure);

// Least-squares line through (i, ys[i]): slope and intercept; the fitted values at 0..n-1.
std::pair<double, double> least_squares(const QList<double>& ys);
QJsonArray fitted_line(const QList<double>& ys);

// {"text": title}, an axis titled so, and a figure of its data and layout.
QJsonObject titled(const QString& text);
QJsonObject titled_axis(const QString& title);
// An axis of labels: texts such as "2026-08" or "2024" stay labels, in the given order.
QJsonObject category_axis(const QString& title);
QJsonObject make_figure(const QJsonArray& data, const QJsonObject& layout);

// A date axis over the days `first` to `last`: ticks on whole days only (one
// a day or fewer), labelled by date, the range half a day beyond each end.
QJsonObject day_axis(const QString& title, const QDate& first, const QDate& last);
// An axis counting whole things up to `largest`: from zero, whole steps only.
QJsonObject count_axis(const QString& title, double largest);

// A chart of two stacked parts: the upper plot's domain starts high enough
// that its tick labels and axis title stay clear of the lower part's title,
// which sits on top of the lower plot.
inline constexpr double kUpperPartStart = 0.47;
inline constexpr double kLowerPartEnd = 0.27;

// One marker of a correlation scatter: its colour group, position, size
// value (scaled to 8 to 30 px against the largest) and hover data.
struct ScatterPoint {
    QString group;
    double x = 0, y = 0, size = 0;
    QJsonArray custom;
};
// One marker trace per group, in order of first appearance; `named` gives
// each trace its group's name (for the legend).
QJsonArray grouped_markers(const QList<ScatterPoint>& points, const QString& hover, bool named);

// "{subject} Correlation: {X} vs {Y}", 500 px high, its axes titled from the fields.
QJsonObject correlation_figure(const QJsonArray& data, const QString& subject, const QString& x_field,
                               const QString& y_field, bool legend);

// "present_periods" -> "Present Periods".
QString field_title(const QString& field);

QJsonArray numbers(const QList<double>& values);
QJsonArray indices(qsizetype count);

} // namespace kestrova::tracker_charts
