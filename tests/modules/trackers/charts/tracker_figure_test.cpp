// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/trackers/charts/tracker_figure.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrova::tracker_charts;

namespace {

// Both families accept the same theme names but answer from separate tables: "colorwave" is
// #0a0a1a for the trackers and #1e1e1e for the to-dos. The tracker lookup also has to give colours
// for "sepia", where white is expected.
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
    // The layout starts with xaxis2 alone, so the colours expected below on xaxis and yaxis show
    // that apply_theme adds those two axes when the figure lacks them.
    QJsonObject fig{{"data", QJsonArray()},
                    {"layout", QJsonObject{{"xaxis2", QJsonObject{{"title", QJsonObject{{"text", "Habits"}}}}}}}};
    const QJsonObject layout = apply_theme(fig, tracker_theme_colors("dark"))["layout"].toObject();
    EXPECT_EQ(layout["paper_bgcolor"].toString(), "#1e1e1e");
    EXPECT_EQ(layout["plot_bgcolor"].toString(), "#252526");
    for (const char* key : {"xaxis", "yaxis", "xaxis2"}) {
        EXPECT_EQ(layout[key].toObject()["gridcolor"].toString(), "#3e3e42") << key;
        EXPECT_EQ(layout[key].toObject()["tickfont"].toObject()["color"].toString(), "#ffffff") << key;
    }
    // Theming has to merge into an axis that is already there. Replacing the object would colour
    // it correctly and still lose its title.
    EXPECT_EQ(layout["xaxis2"].toObject()["title"].toObject()["text"].toString(), "Habits");
    EXPECT_EQ(layout["title"].toObject()["font"].toObject()["color"].toString(), "#ffffff");
}

TEST(TrackerFigure, NoDataPagesOfTheTwoCopies)
{
    // The flag decides whether the page carries a margin object; with false the key must be
    // absent, not merely zero.
    const QJsonObject attendance = no_data_figure("Attendance Analytics Chart", true);
    EXPECT_EQ(attendance["layout"].toObject()["margin"].toObject()["t"].toInt(), 80);
    EXPECT_EQ(attendance["layout"].toObject()["height"].toInt(), 400);
    EXPECT_FALSE(no_data_figure("Habit Analytics Chart", false)["layout"].toObject().contains("margin"));
}

TEST(TrackerFigure, ShippedColourScales)
{
    // A shipped scale is a list of [position, colour] stops, so [1] reads a colour and [0] a
    // position. With 11 stops, index 10 is the end of the scale and must sit at 1.0.
    const QJsonArray rdylgn = color_scale("RdYlGn").toArray();
    ASSERT_EQ(rdylgn.size(), 11);
    EXPECT_EQ(rdylgn[0].toArray()[1].toString(), "#a50026");
    EXPECT_EQ(rdylgn[10].toArray()[0].toDouble(), 1.0);
    const QJsonArray plasma = color_scale("Plasma").toArray();
    ASSERT_EQ(plasma.size(), 10);
    EXPECT_EQ(plasma[9].toArray()[1].toString(), "#f0f921");
    // Sequential scales run light to dark: the best value is the strongest colour.
    for (const char* name : {"Blues", "Reds"}) {
        const QJsonArray scale = color_scale(QString::fromLatin1(name)).toArray();
        ASSERT_GE(scale.size(), 2) << name;
        // Adds the three channels as a rough brightness: "#a50026" gives 165 + 0 + 38 = 203.
        // Position 0 of the text is the hash sign, hence the offsets 1, 3 and 5.
        const auto brightness = [](const QJsonValue& stop) {
            const QString hex = stop.toArray()[1].toString(); // "#rrggbb"
            return hex.mid(1, 2).toInt(nullptr, 16) + hex.mid(3, 2).toInt(nullptr, 16) + hex.mid(5, 2).toInt(nullptr, 16);
        };
        EXPECT_GT(brightness(scale.first()), brightness(scale.last())) << name;
        EXPECT_EQ(scale.last().toArray()[0].toDouble(), 1.0) << name;
    }
    // Viridis comes back as its bare name instead of a stop list, which Plotly resolves itself.
    EXPECT_EQ(color_scale("Viridis").toString(), "Viridis");
}

// Daily series tick on whole days only, a single day spans a day rather than
// a millisecond, and counts step in whole numbers.
TEST(TrackerFigure, DayAndCountAxes)
{
    struct DayCase {
        QDate first, last;
        const char* from;
        const char* to;
        double tick_days;
    };
    // The range starts at noon before the first day and ends at noon on the last, leaving half a
    // day either side of each midnight point. A full year ticks every 31 days, about twelve
    // labels.
    const DayCase days[] = {
        {QDate(2026, 12, 27), QDate(2026, 12, 27), "2026-12-26 12:00:00", "2026-12-27 12:00:00", 1},
        {QDate(2026, 12, 1), QDate(2026, 12, 3), "2026-11-30 12:00:00", "2026-12-03 12:00:00", 1},
        {QDate(2026, 1, 1), QDate(2026, 12, 31), "2025-12-31 12:00:00", "2026-12-31 12:00:00", 31},
    };
    for (const DayCase& c : days) {
        const QJsonObject axis = day_axis("Date", c.first, c.last);
        const std::string what = c.first.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(axis["type"].toString(), "date") << what;
        EXPECT_EQ(axis["range"].toArray(), (QJsonArray{c.from, c.to})) << what;
        // Plotly measures dtick on a date axis in milliseconds. Thirty-one days are 2,678,400,000,
        // more than a 32-bit int holds, so the value is read as a double.
        EXPECT_EQ(axis["dtick"].toDouble(), c.tick_days * 86400000.0) << what;
        EXPECT_EQ(axis["tickformat"].toString(), "%Y-%m-%d") << what;
        EXPECT_EQ(axis["title"].toObject()["text"].toString(), "Date") << what;
    }
    struct CountCase {
        double largest, step;
    };
    // These steps match the largest value divided by 8, rounded up and never below 1: 9 gives 2,
    // 100 gives 12.5 and so 13, and 0 still gives 1.
    for (const CountCase& c : {CountCase{0, 1}, CountCase{1, 1}, CountCase{3, 1}, CountCase{8, 1}, CountCase{9, 2},
                               CountCase{100, 13}}) {
        const QJsonObject axis = count_axis("Tasks", c.largest);
        EXPECT_EQ(axis["dtick"].toDouble(), c.step) << c.largest;
        EXPECT_EQ(axis["rangemode"].toString(), "tozero") << c.largest;
        EXPECT_EQ(axis["tickformat"].toString(), "d") << c.largest;
    }
}

TEST(TrackerFigure, ScriptSafeJsonReadsBackUnchanged)
{
    const QString hostile = QStringLiteral("</script>&<b>\u2028\u2029\"");
    const QJsonObject fig{{"name", hostile}};
    const QByteArray json = figure_json(fig);
    EXPECT_FALSE(json.contains('<'));
    EXPECT_FALSE(json.contains('&'));
    // These bytes are U+2028 in UTF-8. The separator must be written as an escape, which parsing
    // turns back into the same character.
    EXPECT_FALSE(json.contains("\xE2\x80\xA8"));
    EXPECT_EQ(QJsonDocument::fromJson(json).object()["name"].toString(), hostile);
    EXPECT_EQ(plot_text("<b>&"), "&lt;b&gt;&amp;");
}

TEST(TrackerFigure, LeastSquaresOnThePosition)
{
    // The x values are the positions 0 to 3, so 1, 3, 5, 7 is y = 2x + 1. Counting from 1 would
    // move the intercept to -1.
    const auto [slope, intercept] = least_squares({1, 3, 5, 7});
    EXPECT_DOUBLE_EQ(slope, 2.0);
    EXPECT_DOUBLE_EQ(intercept, 1.0);
    EXPECT_EQ(field_title("present_periods"), "Present Periods");
}

} // namespace
