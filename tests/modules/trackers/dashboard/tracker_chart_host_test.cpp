// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/trackers/dashboard/tracker_dashboard_frame.h"

#include "modules/trackers/charts/tracker_figure.h"
#include "support/log_capture.h"
#include "kit/charts/plotly_widget.h"
#include "kit/charts/web_charts_loader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QSpinBox>
#include <QBarCategoryAxis>
#include <QChart>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestrova;
using namespace kestrova::tracker_charts;
using kestrova::charts::PlotlyWidget;

namespace {

// Names run from r0 to r(n-1). With n = 0 the table keeps its column and has no rows, which is how
// the tests below pass an empty table.
Table rows(int n)
{
    Table t(QStringList{"name"});
    for (int i = 0; i < n; ++i)
        t.append_row({QString("r%1").arg(i)});
    return t;
}

// A builder that writes what it was given into the figure's title.
struct Recorder {
    // Counted before the throw, so a failed build counts as a call too.
    int calls = 0;
    bool fail = false;
    // The returned function keeps a pointer to this Recorder, so the Recorder must outlive the
    // host that holds it. The tests declare it first, or keep it in the fixture, for that reason.
    ChartHost::Builder builder()
    {
        return [this](const Table& t, const ChartChoices& c) {
            ++calls;
            if (fail)
                throw std::runtime_error("<b>broken</b>");
            // The title echoes the row count and the choices. A choice that is not there reads as
            // an empty text, 0 or off, so a host without controls and rows gives "0 rows, , 0,
            // off".
            const QString title = QString("%1 rows, %2, %3, %4")
                                      .arg(t.row_count())
                                      .arg(c.value("field").toString())
                                      .arg(c.value("top").toInt())
                                      .arg(c.value("flag").toBool() ? "on" : "off");
            return make_figure(QJsonArray{QJsonObject{{"type", "bar"}, {"x", QJsonArray{"a"}}, {"y", QJsonArray{1}}}},
                               QJsonObject{{"title", titled(title)}});
        };
    }
};

QString title_of(const QJsonObject& fig)
{
    return fig["layout"].toObject()["title"].toObject()["text"].toString();
}

// A list pairs the labels shown with the keys handed to the builder, matched by position. The
// number control runs from 5 to 50 and starts at 12, and the check box starts ticked, which
// explains the "12, on" expected below.
const QList<ChartControl> kControls{
    ChartControl::list("field", "X-Axis:", {"Present Periods", "Percentage"}, {"present_periods", "percentage"}),
    ChartControl::number("top", "Show Top:", 5, 50, 12),
    ChartControl::check("flag", "Show Values"),
    ChartControl::redraw("🔄 Refresh")};

// The chart mode is set outside the hosts and would carry over into later tests, so it is forced
// to text before each test and put back to automatic afterwards.
class ChartHostTest : public ::testing::Test {
protected:
    void SetUp() override { charts::force_chart_mode(charts::ChartMode::Text); }
    void TearDown() override { charts::force_chart_mode(charts::ChartMode::Auto); }
    Recorder recorder;
};

TEST_F(ChartHostTest, ControlsReachTheBuilderAndRedrawAShownChart)
{
    // Follows one host through its life by the builder's call count: hidden, asked for its figure,
    // shown, then changed by each control in turn.
    ChartHost host(ChartFamily::Attendance, kControls, recorder.builder(), "Error updating bar chart: %1");
    host.update_chart(rows(3));
    EXPECT_EQ(recorder.calls, 0); // out of sight: nothing is built
    // Asking for the figure builds it on demand from the kept table, even while the host is
    // hidden.
    EXPECT_EQ(title_of(host.figure()), "3 rows, present_periods, 12, on");
    EXPECT_EQ(recorder.calls, 1);

    host.show();
    EXPECT_EQ(recorder.calls, 1); // nothing changed since
    // Index 1 is the label "Percentage"; the builder must receive the key "percentage".
    host.findChild<QComboBox*>()->setCurrentIndex(1);
    EXPECT_EQ(charts::figure_title(host.plot()->shown_figure()), "3 rows, percentage, 12, on");
    host.findChild<QSpinBox*>()->setValue(5);
    host.findChild<QCheckBox*>()->setChecked(false);
    // One build came from figure() and one from each of the three control changes, so none of them
    // may redraw twice.
    EXPECT_EQ(recorder.calls, 4);
    EXPECT_EQ(charts::figure_title(host.plot()->shown_figure()), "3 rows, percentage, 5, off");
    EXPECT_EQ(host.plot()->display(), PlotlyWidget::Display::Text);

    // Refresh draws the kept records again, nothing more.
    host.findChild<QPushButton*>()->click();
    EXPECT_EQ(recorder.calls, 5);
    // A choice is set by its key, and the combo box must follow with the matching label.
    host.set_choice("field", "present_periods");
    EXPECT_EQ(host.findChild<QComboBox*>()->currentText(), "Present Periods");
}

TEST_F(ChartHostTest, FirstPagesDifferByFamily)
{
    // An empty control list is enough here, as only the moment of the first drawing matters.
    ChartHost habit(ChartFamily::Habits, {}, recorder.builder(), "Error updating pie chart: %1");
    habit.show();
    EXPECT_EQ(recorder.calls, 1); // its first page comes from the builder's empty figure
    EXPECT_EQ(title_of(habit.figure()), "0 rows, , 0, off");

    Recorder todo_recorder;
    ChartHost todo(ChartFamily::Todos, {}, todo_recorder.builder(), "Error updating to-do pie chart: %1");
    todo.show();
    // An empty table before any items must not count as a first drawing; the to-do host builds
    // nothing until rows arrive.
    todo.update_chart(rows(0));
    EXPECT_EQ(todo_recorder.calls, 0); // blank until its first items
    EXPECT_EQ(todo.plot()->display(), PlotlyWidget::Display::None);
    todo.update_chart(rows(2));
    EXPECT_EQ(todo_recorder.calls, 1);
    // Then an empty table is drawn (the builder's empty page), never the old drawing.
    todo.update_chart(rows(0));
    EXPECT_EQ(todo_recorder.calls, 2);
    EXPECT_EQ(title_of(todo.figure()), "0 rows, , 0, off");
}

TEST_F(ChartHostTest, AFailureKeepsThePageOrShowsTheErrorPage)
{
    // Two policies are compared: the habits host keeps its last good drawing, while the to-do host
    // replaces it with an error page. Both write the message to the log.
    kestrova::testing::LogCapture log;
    ChartHost habit(ChartFamily::Habits, {}, recorder.builder(), "Error updating heatmap: %1");
    habit.show();
    habit.update_chart(rows(1));
    // A text copy taken before the failure, so the comparison afterwards covers the whole figure
    // and not just its title.
    const std::string drawn = habit.plot()->shown_figure().dump();
    recorder.fail = true;
    habit.update_chart(rows(2));
    EXPECT_EQ(habit.plot()->shown_figure().dump(), drawn);
    // The log keeps the message as thrown. The error page further down shows the same message with
    // its markup escaped, because annotation text is read as markup.
    EXPECT_TRUE(kestrova::testing::LogCapture::contains("Error updating heatmap: <b>broken</b>"));

    Recorder todo_recorder;
    todo_recorder.fail = true;
    ChartHost todo(ChartFamily::Todos, {}, todo_recorder.builder(), "Error updating to-do treemap: %1");
    todo.show();
    todo.update_chart(rows(1));
    EXPECT_TRUE(kestrova::testing::LogCapture::contains("Error updating to-do treemap: <b>broken</b>"));
    const QString note = todo.figure()["layout"].toObject()["annotations"].toArray()[0].toObject()["text"].toString();
    EXPECT_EQ(note, "<b>⚠️ Chart Error</b><br>&lt;b&gt;broken&lt;/b&gt;");
}

// The theme asked for and the theme drawn are separate fields because the to-do family draws
// "colorwave" in "dark".
struct ThemeCase {
    ChartFamily family;
    const char* theme;
    const char* drawn_in;
};

class ChartHostTheme : public ChartHostTest, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(ChartHostTheme, TheThemeShowsAtTheNextDrawing)
{
    const ThemeCase& c = GetParam();
    ChartHost host(c.family, {}, recorder.builder(), "Error updating pie chart: %1");
    // Set before the first drawing, so that "light" is a known starting point for the check that a
    // later theme change waits.
    host.set_theme("light");
    host.show();
    host.update_chart(rows(1));
    host.set_theme(c.theme);
    EXPECT_EQ(host.plot()->current_theme, "light") << "nothing is drawn on a theme change";
    host.update_chart(rows(1));
    EXPECT_EQ(host.plot()->current_theme, c.drawn_in);
    // The host reports the name it was given, even where the drawing used another.
    EXPECT_EQ(host.theme(), c.theme);
}

INSTANTIATE_TEST_SUITE_P(Families, ChartHostTheme,
                         ::testing::Values(ThemeCase{ChartFamily::Habits, "colorwave", "colorwave"},
                                           ThemeCase{ChartFamily::Attendance, "dark", "dark"},
                                           ThemeCase{ChartFamily::Todos, "colorwave", "dark"},
                                           ThemeCase{ChartFamily::Todos, "dark", "dark"}));

// The quick charts of an overview: colours that say what a slice means,
// names shown as typed, counts on whole-number ticks, and the theme asked for.
QValueAxis* value_axis(const QuickChart& chart)
{
    // Gives null when the chart has no vertical axis or one of another type, so callers assert on
    // the result before using it.
    const auto axes = chart.chart()->axes(Qt::Vertical);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
}

TEST(QuickChartTest, SlicesTakeTheColoursOfTheirMeaning)
{
    QuickChart pie(QuickChart::Kind::Pie);
    // Colours pair with slices by position: Completed takes the first and Not Completed the
    // second.
    pie.update_chart({{"Completed", 7}, {"Not Completed", 3}},
                     {"Overall", {}, {}, {"#2E8B57", "#DC143C"}, QuickChart::Scale::Rate, "dark"});
    auto* series = qobject_cast<QPieSeries*>(pie.chart()->series().first());
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->slices()[0]->brush().color(), QColor("#2E8B57"));
    EXPECT_EQ(series->slices()[1]->brush().color(), QColor("#DC143C"));
    EXPECT_EQ(pie.drawn_theme(), "dark");
    EXPECT_EQ(pie.chart()->backgroundBrush().color(), QColor("#1e1e1e"));
    // Drawn as rich text: a name holding markup is escaped, so it reads as typed.
    pie.update_chart({{"<b>Walk</b>", 1}}, {"Overall", {}, {}, {}, QuickChart::Scale::Rate, "light"});
    // Looked up again after the update, so the check does not rely on the redraw keeping the same
    // series object.
    series = qobject_cast<QPieSeries*>(pie.chart()->series().first());
    EXPECT_TRUE(series->slices()[0]->label().startsWith("&lt;b&gt;Walk&lt;/b&gt;: 1"));
    EXPECT_EQ(pie.chart()->backgroundBrush().color(), QColor("#ffffff"));
}

// The larger bar value goes in as top, and range_top is where the axis must end. Tick checks apply
// only where whole_ticks is set.
struct AxisCase {
    QuickChart::Scale scale;
    double top;
    double range_top;
    bool whole_ticks;
};

class QuickChartAxis : public ::testing::TestWithParam<AxisCase> {};

// The low bar is fixed at 1, and its name holds markup, so the category labels are checked for
// escaping in the same pass.
TEST_P(QuickChartAxis, CountsStandOnWholeNumbers)
{
    const AxisCase& c = GetParam();
    QuickChart bars(QuickChart::Kind::Bar);
    bars.update_chart({{"<i>Low</i>", 1}, {"High", c.top}}, {"Tasks", "Priority", "Number", {}, c.scale, "light"});
    QValueAxis* axis = value_axis(bars);
    ASSERT_NE(axis, nullptr);
    EXPECT_DOUBLE_EQ(axis->max(), c.range_top);
    if (c.whole_ticks) {
        EXPECT_EQ(axis->labelFormat(), "%d");
        // Qt Charts uses the tick interval only in dynamic mode; with fixed ticks the interval
        // checked next would have no effect on the drawing.
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        // Equal to its own rounding means a whole number. Zero would pass that too, so the next
        // check asks for at least 1.
        EXPECT_DOUBLE_EQ(axis->tickInterval(), std::round(axis->tickInterval()));
        EXPECT_GE(axis->tickInterval(), 1.0);
    }
    auto* x = qobject_cast<QBarCategoryAxis*>(bars.chart()->axes(Qt::Horizontal).first());
    EXPECT_EQ(x->categories().first(), "&lt;i&gt;Low&lt;/i&gt;");
}

INSTANTIATE_TEST_SUITE_P(Scales, QuickChartAxis,
                         ::testing::Values(AxisCase{QuickChart::Scale::Count, 3, 3, true},
                                           AxisCase{QuickChart::Scale::Count, 2, 2, true},
                                           AxisCase{QuickChart::Scale::Count, 17, 20, true},
                                           AxisCase{QuickChart::Scale::Count, 1, 1, true},
                                           AxisCase{QuickChart::Scale::Rate, 73.3, 100, false}));

} // namespace
