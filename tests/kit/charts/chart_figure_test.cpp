/*
 * Checks how a chart figure becomes JSON, a page, an update script, an error page or plain text,
 * and how a theme is laid over it. The central rule is that text from a figure stays data: it must
 * not alter the surrounding page or script, and parsing the JSON again must give back the same
 * figure. The theme tests run one figure through several theme names and compare colours and
 * margins.
 */
#include "kit/charts/chart_fallback.h"
#include "kit/charts/chart_figure.h"

#include <gtest/gtest.h>

using namespace kestrova::charts;

namespace {
// Holds a closing script tag, an element with a handler, the start of an HTML comment and the two
// Unicode line separators. The entity at the end must come back as typed, neither decoded nor
// escaped twice.
const char* kHostile = "</script><img src=x onerror=console.log('SENTINEL')><!-- \u2028\u2029 &amp;";
}

TEST(ChartFigure, ScriptSafeJsonCannotEndTheScriptBlockAndReadsBack)
{
    const Figure figure = {{"data", Figure::array({{{"type", "pie"}, {"labels", {kHostile}}, {"values", {1}}}})}};
    const std::string json = script_safe_json(figure);
    for (const char* forbidden : {"<", ">", "\u2028", "\u2029", "&"})
        EXPECT_EQ(json.find(forbidden), std::string::npos) << forbidden;
    // The characters above are escaped, not dropped: parsing has to restore the same text.
    EXPECT_EQ(Figure::parse(json), figure);
}

TEST(ChartFigure, PageLoadsTheLocalScriptAndHoldsTextOnlyAsData)
{
    const Figure figure = {{"data", Figure::array({{{"type", "bar"}, {"x", {kHostile}}, {"y", {3}}}})}};
    const QString html = chart_page_html(figure, QStringLiteral("dark"));
    EXPECT_TRUE(html.contains(QStringLiteral("<script src=\"plotly.min.js\"></script>")));
    EXPECT_FALSE(html.contains(QStringLiteral("http://")));
    EXPECT_FALSE(html.contains(QStringLiteral("https://")));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    // The hostile label contains a closing tag of its own, so writing it out unescaped would make
    // the count 4.
    EXPECT_EQ(html.count(QStringLiteral("</script>")), 3); // the library, the data block, the drawing code
    EXPECT_TRUE(html.contains(QStringLiteral("<body style=\"background-color: #1e1e1e !important;")));
    const qsizetype style = html.indexOf(QStringLiteral("<style id=\"kestrova-page-style\">"));
    // Checked before the comparison below, because a missing style gives -1, which is less than
    // any position and would pass.
    EXPECT_GE(style, 0);
    EXPECT_LT(style, html.indexOf(QStringLiteral("</head>")));
}

TEST(ChartFigure, UpdateScriptCarriesTextOnlyAsDataAndTheNewBackground)
{
    const Figure figure = {{"data", Figure::array({{{"type", "bar"}, {"x", {kHostile}}, {"y", {3}}}})}};
    const std::string script = chart_update_script(figure, QStringLiteral("colorwave")).toStdString();
    // The figure sits in the script as one JSON literal: nothing of its text can end or break out of it.
    for (const char* forbidden : {"<", ">", "\u2028", "\u2029"})
        EXPECT_EQ(script.find(forbidden), std::string::npos) << forbidden;
    const std::string head = "var figure = ";
    const size_t start = script.find(head);
    ASSERT_NE(start, std::string::npos);
    // The figure ends at the first semicolon followed by a line break. Line breaks inside JSON
    // strings are escaped, so text in the figure cannot end the cut early.
    const size_t end = script.find(";\n", start);
    EXPECT_EQ(Figure::parse(script.substr(start + head.size(), end - start - head.size())), figure);
    EXPECT_NE(script.find("background-color: #0a0a1a !important"), std::string::npos);
    // Plotly.react updates the chart already drawn in that element, so the page need not be loaded
    // again.
    EXPECT_NE(script.find("Plotly.react('chart'"), std::string::npos);
}

struct ThemeCase {
    const char* theme;
    const char* background;
    const char* border;
    const char* text;
};

class ThemedFigure : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(ThemedFigure, ColoursTemplateAndFixedMargins)
{
    const ThemeCase& c = GetParam();
    // The title starts as a plain string and has to become an object that keeps its text; the
    // margins of 5 must give way to the fixed ones.
    Figure figure = {{"data", Figure::array()},
                     {"layout", {{"title", "Spend"}, {"margin", {{"l", 5}, {"r", 5}, {"t", 5}, {"b", 5}}}}}};
    theme_figure(figure, QString::fromLatin1(c.theme));
    const Figure& layout = figure["layout"];
    EXPECT_EQ(layout["paper_bgcolor"], c.background);
    EXPECT_EQ(layout["plot_bgcolor"], c.background);
    EXPECT_EQ(layout["font"]["color"], c.text);
    EXPECT_EQ(layout["title"]["text"], "Spend");
    EXPECT_EQ(layout["title"]["font"]["color"], c.text);
    EXPECT_EQ(layout["xaxis"]["gridcolor"], c.border);
    EXPECT_EQ(layout["legend"]["bordercolor"], c.border);
    EXPECT_EQ(layout["margin"], (Figure{{"l", 80}, {"r", 60}, {"t", 80}, {"b", 80}, {"pad", 10}}));
    EXPECT_TRUE(layout["template"]["layout"].is_object());
    EXPECT_FALSE(layout["template"]["layout"].empty());
}

// The name "unknown" expects the same colours as "light", which is the fallback for a theme that
// is not recognised.
INSTANTIATE_TEST_SUITE_P(Themes, ThemedFigure,
                         ::testing::Values(ThemeCase{"light", "#ffffff", "#e0e0e0", "#000000"},
                                           ThemeCase{"dark", "#1e1e1e", "#3e3e42", "#ffffff"},
                                           ThemeCase{"colorwave", "#0a0a1a", "#4a3c5a", "#ffffff"},
                                           ThemeCase{"unknown", "#ffffff", "#e0e0e0", "#000000"}),
                         [](const auto& info) { return std::string(info.param.theme); });

TEST(ChartFigure, ErrorPageShowsMarkupLiterally)
{
    const QString html = chart_error_html(QStringLiteral("<b>bad</b> & worse"));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;bad&lt;/b&gt; &amp; worse")));
    EXPECT_TRUE(html.contains(QStringLiteral("Chart Error")));
}

TEST(ChartFallback, TextOfEachTraceKind)
{
    const Figure pie = {{"data", Figure::array({{{"type", "pie"}, {"labels", {"Food", "Rent"}}, {"values", {1234.5, 20}}}})},
                        {"layout", {{"title", {{"text", "Split"}}}}}};
    // Values are shown with grouped thousands and no decimals; 1234.5 appears as 1,234 and not
    // 1,235.
    EXPECT_EQ(text_from_figure(pie), QStringLiteral("Split\nFood: 1,234\nRent: 20"));
    // A heatmap without a title has no label and value pairs to list, so the text names the chart
    // type instead.
    const Figure heat = {{"data", Figure::array({{{"type", "heatmap"}, {"z", {{1}}}}})}};
    EXPECT_EQ(text_from_figure(heat), QStringLiteral("Chart type: heatmap\n(Fallback mode)"));
    EXPECT_EQ(text_from_figure(no_data_figure()), QStringLiteral("No data available"));
}
