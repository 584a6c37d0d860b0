#pragma once

#include "core/table/table.h"
#include "kit/charts/chart_figure.h"
#include "kit/charts/figure_export.h"

#include <QDate>
#include <QString>

#include <optional>

// The figures of the income charts, built from the income records on show.
// No widget here: each builder gives the figure (or nothing to draw) and the
// kind of page it is shown on.
namespace kestrova::income::charts {

using kestrova::charts::Figure;

struct ThemeColors {
    QString background;
    QString secondary_background;
    QString border;
    QString text;
};
// The light row for any name but "dark" and "colorwave".
ThemeColors theme_colors(const QString& theme);

// How a figure's page is dressed. The theme page carries a style block that fills
// the view with the theme's background; the plain page is the library's own page
// of the figure (the monthly pie is shown that way, on the view's default page).
enum class PageKind { Theme, Plain };

struct ChartFigure {
    Figure figure;
    PageKind page = PageKind::Theme;
};

// The style block of the theme page.
QString theme_page_style(const QString& theme);
// The page of a chart: the plotly script element, then the style of its kind.
kestrova::charts::FigurePage chart_page(PageKind kind, const QString& theme, const QString& script);

// Merges the theme's colours into the figure's layout, keeping its titles and sizes.
void theme_income_figure(Figure& figure, const QString& theme);
// The first chart of a widget: `class_name`, a line break and "Waiting for data...".
Figure waiting_figure(const QString& class_name, const QString& theme);

// "GP Links", "ID Sales", "PC Repair", "Shadow Fax"; else each word capitalised.
QString source_chart_name(const QString& column);
QString week_of_year_label(const QDate& day); // %Y-W%U: weeks start on Sunday, days before the first Sunday in 00
QString month_label(const QDate& day);        // %Y-%m

enum class PieView { Source, Monthly, Weekly };
enum class Aggregation { Daily, Weekly, Monthly };
enum class BarType { Source, Monthly, Weekly, Daily };
enum class Grouping { Month, Week, Source };

std::optional<ChartFigure> pie_figure(const Table& table, PieView view, bool percentages);

struct TimeSeriesOptions {
    Aggregation aggregation = Aggregation::Daily;
    bool trend = true;
    bool goals = true;
    QDate from;
    QDate to;
};
std::optional<ChartFigure> time_series_figure(const Table& table, const TimeSeriesOptions& options);

struct BarOptions {
    BarType type = BarType::Source;
    bool lowest_first = false;
    int top = 15;
};
std::optional<ChartFigure> bar_figure(const Table& table, const BarOptions& options);

// x and y are column names: "earned", "goal_inc" or "progress".
struct ScatterOptions {
    QString x = QStringLiteral("earned");
    QString y = QStringLiteral("goal_inc");
    Grouping grouping = Grouping::Month;
};
std::optional<ChartFigure> scatter_figure(const Table& table, const ScatterOptions& options);

} // namespace kestrova::income::charts
