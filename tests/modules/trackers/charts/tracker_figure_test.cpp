// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/trackers/charts/tracker_figure.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrova::tracker_charts;

namespace {

TEST(TrackerFigure, ThemeTablesPerFamily)
{
    EXPECT_EQ(tracker_theme_colors("colorwave").background, "#0a0a1a");
    EXPECT_EQ(tracker_theme_colors("dark").secondary_background, "#252526");
    EXPECT_EQ(tracker_theme_colors("sepia").background, "#ffffff");
    EXPECT_EQ(todo_theme_colors("colorwave").background, "#1e1e1e");
    EXPECT_EQ(todo_theme_colors("light").text, "#000000");
}

TEST(TrackerFigure, ApplyThemeReachesEveryAxis)
{
    QJsonObject fig{{"data", QJsonArray()},
                    {"layout", QJsonObject{{"xaxis2", QJsonObject{{"title", QJsonObject{{"text", "Habits"}}}}}}}};
    const QJsonObject layout = apply_theme(fig, tracker_theme_colors("dark"))["layout"].toObject();
    EXPECT_EQ(layout["paper_bgcolor"].toString(), "#1e1e1e");
    EXPECT_EQ(layout["plot_bgcolor"].toString(), "#252526");
    for (const char* key : {"xaxis", "yaxis", "xaxis2"}) {
        EXPECT_EQ(layout[key].toObject()["gridcolor"].toString(), "#3e3e42") << key;
        EXPECT_EQ(layout[key].toObject()["tickfont"].toObject()["color"].toString(), "#ffffff") << key;
    }
    EXPECT_EQ(layout["xaxis2"].toObject()["title"].toObject()["text"].toString(), "Habits");
    EXPECT_EQ(layout["title"].toObject()["font"].toObject()["color"].toString(), "#ffffff");
}

TEST(TrackerFigure, NoDataPagesOfTheTwoCopies)
{
    const QJsonObject attendance = no_data_figure("Attendance Analytics Chart", true);
    EXPECT_EQ(attendance["layout"].toObject()["margin"].toObject()["t"].toInt(), 80);
    EXPECT_EQ(attendance["layout"].toObject()["height"].toInt(), 400);
    EXPECT_FALSE(no_data_figure("Habit Analytics Chart", false)["layout"].toObject().contains("margin"));
}

TEST(TrackerFigure, ShippedColourScales)
{
    const QJsonArray rdylgn = color_scale("RdYlGn").toArray();
    ASSERT_EQ(rdylgn.size(), 11);
    EXPECT_EQ(rdylgn[0].toArray()[1].toString(), "#a50026");
    EXPECT_EQ(rdylgn[10].toArray()[0].toDouble(), 1.0);
    const QJsonArray plasma = color_scale("Plasma").toArray();
    ASSERT_EQ(plasma.size(), 10);
    EXPECT_EQ(plasma[9].toArray()[1].toString(), "#f0f921");
    EXPECT_EQ(color_scale("Blues").toString(), "Blues");
}

TEST(TrackerFigure, ScriptSafeJsonReadsBackUnchanged)
{
    const QString hostile = QStringLiteral("</script>&<b>\u2028\u2029\"");
    const QJsonObject fig{{"name", hostile}};
    const QByteArray json = figure_json(fig);
    EXPECT_FALSE(json.contains('<'));
    EXPECT_FALSE(json.contains('&'));
    EXPECT_FALSE(json.contains("\xE2\x80\xA8"));
    EXPECT_EQ(QJsonDocument::fromJson(json).object()["name"].toString(), hostile);
    EXPECT_EQ(plot_text("<b>&"), "&lt;b&gt;&amp;");
}

TEST(TrackerFigure, LeastSquaresOnThePosition)
{
    const auto [slope, intercept] = least_squares({1, 3, 5, 7});
    EXPECT_DOUBLE_EQ(slope, 2.0);
    EXPECT_DOUBLE_EQ(intercept, 1.0);
    EXPECT_EQ(field_title("present_periods"), "Present Periods");
}

} // namespace
