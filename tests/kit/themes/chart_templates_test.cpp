/*
 * Checks that configuring a Plotly theme registers a layout template, makes it the default and
 * logs one line, and that a finished figure can be recoloured for the dark theme. Registered
 * templates and the default name outlive a single call, so they are shared state: a test
 * configures the theme it needs before it reads the default. The figure tests work the other way,
 * handing a JSON figure in and inspecting the returned copy. Both kinds read nested JSON through
 * one path helper that turns the value it finds into text.
 */
#include "kit/themes/chart_templates.h"

#include "support/log_capture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

using kestrova::testing::LogCapture;

// Walks one key per step. A missing key or a non-object on the way becomes an empty object, so a
// wrong path ends as an empty string and fails the comparison instead of crashing. Numbers are
// turned into text, so 12 reads as "12" and 0.5 as "0.5"; a bool, array or object at the end also
// reads as empty.
QString at(const QJsonObject& object, std::initializer_list<const char*> path)
{
    QJsonValue value = object;
    for (const char* key : path)
        value = value.toObject().value(QLatin1StringView(key));
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

// One row of expectations. The theme is what the caller passes in, while the name is the template
// that must end up registered; the two differ in more than a suffix for a theme that falls back.
struct TemplateCase {
    const char* theme;
    const char* name;
    const char* plot_bg;
    const char* paper_bg;
    const char* text;
    const char* grid;
    const char* legend_bg;
    const char* first_trace;
    const char* second_trace;
    const char* log_line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.theme; }

class ChartTemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ChartTemplateTest, ConfiguringMakesTheThemeTemplateTheDefault)
{
    const TemplateCase& c = GetParam();
    // Set up before the configure call, because the line to be checked is logged during that call.
    LogCapture log(u"src.ui.themes.chart_templates"_s);
    configure_plotly_theme(QString::fromLatin1(c.theme));
    EXPECT_EQ(default_plotly_template_name(), QString::fromLatin1(c.name));
    // ASSERT rather than EXPECT: front() on an empty list is not allowed, so the test has to stop
    // here if nothing was logged.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().front(), QString::fromLatin1(c.log_line));

    const QJsonObject layout = default_plotly_template();
    // The default and the lookup by name must give the same object, so the checks below hold for
    // both ways of reading the template.
    EXPECT_EQ(layout, plotly_template(QString::fromLatin1(c.name)));
    EXPECT_EQ(at(layout, {"plot_bgcolor"}), QString::fromLatin1(c.plot_bg));
    EXPECT_EQ(at(layout, {"paper_bgcolor"}), QString::fromLatin1(c.paper_bg));
    EXPECT_EQ(at(layout, {"font", "color"}), QString::fromLatin1(c.text));
    EXPECT_EQ(at(layout, {"font", "family"}), u"Arial, sans-serif"_s);
    EXPECT_EQ(at(layout, {"font", "size"}), u"12"_s);
    EXPECT_EQ(at(layout, {"title", "font", "color"}), QString::fromLatin1(c.text));
    EXPECT_EQ(at(layout, {"title", "font", "size"}), u"16"_s);
    EXPECT_EQ(at(layout, {"title", "x"}), u"0.5"_s);
    EXPECT_EQ(at(layout, {"title", "xanchor"}), u"center"_s);
    // Both axes must be styled alike; the axis name is streamed into each message because the line
    // number alone would not tell which one failed.
    for (const char* axis : {"xaxis", "yaxis"}) {
        // Grid, axis and zero lines share the grid colour, while the ticks, their labels and the
        // axis title take the text colour.
        EXPECT_EQ(at(layout, {axis, "gridcolor"}), QString::fromLatin1(c.grid)) << axis;
        EXPECT_EQ(at(layout, {axis, "linecolor"}), QString::fromLatin1(c.grid)) << axis;
        EXPECT_EQ(at(layout, {axis, "zerolinecolor"}), QString::fromLatin1(c.grid)) << axis;
        EXPECT_EQ(at(layout, {axis, "tickcolor"}), QString::fromLatin1(c.text)) << axis;
        EXPECT_EQ(at(layout, {axis, "tickfont", "color"}), QString::fromLatin1(c.text)) << axis;
        EXPECT_EQ(at(layout, {axis, "title", "font", "color"}), QString::fromLatin1(c.text)) << axis;
    }
    EXPECT_EQ(at(layout, {"legend", "bgcolor"}), QString::fromLatin1(c.legend_bg));
    EXPECT_EQ(at(layout, {"legend", "bordercolor"}), QString::fromLatin1(c.grid));
    EXPECT_EQ(at(layout, {"legend", "borderwidth"}), u"1"_s);
    EXPECT_EQ(at(layout, {"legend", "font", "color"}), QString::fromLatin1(c.text));
    // The hover label follows the plot background, not the paper one. The dark row shows the
    // difference, with #252526 against #1e1e1e; in the light row both are #ffffff.
    EXPECT_EQ(at(layout, {"hoverlabel", "bgcolor"}), QString::fromLatin1(c.plot_bg));
    EXPECT_EQ(at(layout, {"hoverlabel", "bordercolor"}), QString::fromLatin1(c.grid));
    EXPECT_EQ(at(layout, {"hoverlabel", "font", "color"}), QString::fromLatin1(c.text));

    const QJsonArray colorway = layout.value(u"colorway"_s).toArray();
    ASSERT_EQ(colorway.size(), 8);
    EXPECT_EQ(colorway.at(0).toString(), QString::fromLatin1(c.first_trace));
    EXPECT_EQ(colorway.at(1).toString(), QString::fromLatin1(c.second_trace));
    // The eighth trace colour is a literal because it is the same for all the rows, unlike the
    // first two, which come from the case.
    EXPECT_EQ(colorway.at(7).toString(), u"#795548"_s);
}

// The lambda turns the theme into the test name, so a theme may appear in one row only and must
// consist of characters GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(
    Themes, ChartTemplateTest,
    ::testing::Values(
        TemplateCase{"light", "light_theme", "#ffffff", "#ffffff", "#000000", "#e0e0e0", "rgba(255, 255, 255, 0.8)",
                     "#0e639c", "#1177bb", "Plotly light theme configured successfully"},
        TemplateCase{"dark", "dark_theme", "#252526", "#1e1e1e", "#ffffff", "#3e3e42", "rgba(30, 30, 30, 0.8)",
                     "#0e639c", "#1177bb", "Plotly dark theme configured successfully"},
        TemplateCase{"colorwave", "colorwave_theme", "#1a1a2e", "#0a0a1a", "#ffffff", "#4a3c5a",
                     "rgba(26, 26, 46, 0.8)", "#c2185b", "#00bcd4", "Plotly colorwave theme configured successfully"},
        // Any other name makes the light template the default.
        TemplateCase{"sepia", "light_theme", "#ffffff", "#ffffff", "#000000", "#e0e0e0", "rgba(255, 255, 255, 0.8)",
                     "#0e639c", "#1177bb", "Plotly light theme configured successfully"}),
    [](const auto& info) { return std::string(info.param.theme); });

// Switches dark, colorwave, dark to show that the default follows the latest call and that
// configuring a theme twice gives the same template again.
TEST(ChartTemplateRegistryTest, ConfiguringAgainReplacesAndStaysDefault)
{
    configure_plotly_dark_theme();
    // Kept as a value before the next configure call, so that later reads can be compared with the
    // state at this point.
    const QJsonObject first = plotly_template(u"dark_theme"_s);
    configure_plotly_colorwave_theme();
    EXPECT_EQ(default_plotly_template_name(), u"colorwave_theme"_s);
    // Earlier templates stay registered.
    EXPECT_EQ(plotly_template(u"dark_theme"_s), first);
    configure_plotly_dark_theme();
    EXPECT_EQ(default_plotly_template_name(), u"dark_theme"_s);
    EXPECT_EQ(default_plotly_template(), first);
    // An unknown name gives an empty object here, with no fallback to a default template, unlike
    // an unknown theme name passed to the configure function.
    EXPECT_TRUE(plotly_template(u"no_such_theme"_s).isEmpty());
}

TEST(DarkFigureTest, KeepsTitleTextAndOtherSettings)
{
    // The input mixes the shapes a title can take: the figure title and the y axis title are
    // objects, the x axis title is a plain string. The title font also brings its own size and a
    // black colour, to show which of the two is replaced.
    const QJsonObject figure{
        {u"data"_s, QJsonArray{QJsonObject{{u"type"_s, u"scatter"_s}, {u"name"_s, u"Gold"_s}}}},
        {u"layout"_s,
         QJsonObject{{u"title"_s, QJsonObject{{u"text"_s, u"📈 Individual Investment Growth Over Time"_s},
                                               {u"x"_s, 0.5},
                                               {u"font"_s, QJsonObject{{u"size"_s, 20}, {u"color"_s, u"#000000"_s}}}}},
                     {u"height"_s, 600},
                     {u"font"_s, QJsonObject{{u"family"_s, u"Arial, sans-serif"_s}}},
                     {u"legend"_s, QJsonObject{{u"x"_s, 1.02}, {u"orientation"_s, u"v"_s}}},
                     {u"xaxis"_s, QJsonObject{{u"title"_s, u"Date"_s}}},
                     {u"yaxis"_s, QJsonObject{{u"title"_s, QJsonObject{{u"text"_s, u"Investment Value (₹)"_s}}}}}}}};

    const QJsonObject dark = apply_dark_theme_to_figure(figure);
    const QJsonObject layout = dark.value(u"layout"_s).toObject();
    // Traces must come back untouched; the recolouring is confined to the layout.
    EXPECT_EQ(dark.value(u"data"_s), figure.value(u"data"_s));
    EXPECT_EQ(at(layout, {"title", "text"}), u"📈 Individual Investment Growth Over Time"_s);
    EXPECT_EQ(at(layout, {"title", "font", "color"}), u"#ffffff"_s);
    // Size 20 comes from the figure. The registered templates use 16, so a result of 16 would mean
    // the whole template had been laid over the figure's own settings.
    EXPECT_EQ(at(layout, {"title", "font", "size"}), u"20"_s);
    EXPECT_EQ(at(layout, {"title", "x"}), u"0.5"_s);
    EXPECT_EQ(at(layout, {"height"}), u"600"_s);
    EXPECT_EQ(at(layout, {"plot_bgcolor"}), u"#252526"_s);
    EXPECT_EQ(at(layout, {"paper_bgcolor"}), u"#1e1e1e"_s);
    EXPECT_EQ(at(layout, {"font", "color"}), u"#ffffff"_s);
    EXPECT_EQ(at(layout, {"font", "family"}), u"Arial, sans-serif"_s);
    // Position and orientation of the legend survive next to the colours added below, so the
    // legend object is merged and not replaced.
    EXPECT_EQ(at(layout, {"legend", "x"}), u"1.02"_s);
    EXPECT_EQ(at(layout, {"legend", "orientation"}), u"v"_s);
    EXPECT_EQ(at(layout, {"legend", "bgcolor"}), u"rgba(30, 30, 30, 0.8)"_s);
    EXPECT_EQ(at(layout, {"legend", "bordercolor"}), u"#3e3e42"_s);
    EXPECT_EQ(at(layout, {"legend", "font", "color"}), u"#ffffff"_s);
    // A plain axis title text becomes {text, font} with the text kept.
    EXPECT_EQ(at(layout, {"xaxis", "title", "text"}), u"Date"_s);
    EXPECT_EQ(at(layout, {"yaxis", "title", "text"}), u"Investment Value (₹)"_s);
    for (const char* axis : {"xaxis", "yaxis"}) {
        EXPECT_EQ(at(layout, {axis, "gridcolor"}), u"#3e3e42"_s) << axis;
        EXPECT_EQ(at(layout, {axis, "linecolor"}), u"#3e3e42"_s) << axis;
        EXPECT_EQ(at(layout, {axis, "tickcolor"}), u"#ffffff"_s) << axis;
        EXPECT_EQ(at(layout, {axis, "tickfont", "color"}), u"#ffffff"_s) << axis;
        EXPECT_EQ(at(layout, {axis, "title", "font", "color"}), u"#ffffff"_s) << axis;
        // The registered templates do set a zero line colour, but recolouring a figure must not
        // add one. The same goes for the hover label, the colorway and the legend border width
        // checked below.
        EXPECT_FALSE(layout.value(QLatin1StringView(axis)).toObject().contains(u"zerolinecolor"_s)) << axis;
    }
    EXPECT_FALSE(layout.contains(u"hoverlabel"_s));
    EXPECT_FALSE(layout.contains(u"colorway"_s));
    EXPECT_FALSE(layout.value(u"legend"_s).toObject().contains(u"borderwidth"_s));
}

TEST(DarkFigureTest, PlainTitleTextIsKept)
{
    // The title is a bare string, which has no place for a font colour, so the result has to turn
    // it into an object that holds the old string under "text".
    const QJsonObject figure{{u"layout"_s, QJsonObject{{u"title"_s, u"Spending"_s}}}};
    const QJsonObject layout = apply_dark_theme_to_figure(figure).value(u"layout"_s).toObject();
    EXPECT_EQ(at(layout, {"title", "text"}), u"Spending"_s);
    EXPECT_EQ(at(layout, {"title", "font", "color"}), u"#ffffff"_s);
}

// With no layout to merge into, the function has to build one, including nested parts such as the
// y axis tick font.
TEST(DarkFigureTest, FigureWithoutLayoutGetsTheDarkColours)
{
    const QJsonObject figure{{u"data"_s, QJsonArray{}}};
    const QJsonObject layout = apply_dark_theme_to_figure(figure).value(u"layout"_s).toObject();
    EXPECT_EQ(at(layout, {"paper_bgcolor"}), u"#1e1e1e"_s);
    EXPECT_EQ(at(layout, {"yaxis", "tickfont", "color"}), u"#ffffff"_s);
    EXPECT_EQ(at(layout, {"title", "font", "color"}), u"#ffffff"_s);
    // Uses contains() because the path helper gives an empty string both for an absent key and for
    // an empty text. The title gains a font but no invented text.
    EXPECT_FALSE(layout.value(u"title"_s).toObject().contains(u"text"_s));
}

} // namespace
} // namespace kestrova
