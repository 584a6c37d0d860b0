// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/habits/dashboard/habit_analytics_dashboard.h"

#include "core/store/data_manager.h"
#include "kit/common/static_charts.h"
#include "kit/common/summary_card_widget.h"
#include "support/eventually.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QApplication>
#include <QPalette>
#include <QPieSeries>
#include <QPieSlice>
#include <QChart>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::habits;

namespace {

// Handed to the dashboard as its clock, so that today and the date ranges do not move with the
// real date.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0));

class HabitDashboardTest : public ::testing::Test {
protected:
    // The habits the user tracks: the cards measure against them.
    void define(const QStringList& names)
    {
        // Ids count up from 1 and each habit is active, so the number of names is the number of
        // tracked habits the cards divide by.
        Table t(QStringList{"id", "name", "description", "category", "frequency", "target_count", "is_active", "color",
                            "icon", "created_at"});
        int id = 1;
        for (const QString& name : names)
            t.append_row({Cell(id++), name, QString(), QString("Health"), QString("Daily"), Cell(1), Cell(true),
                          QString("#4CAF50"), QString("✓"), QString("2026-01-01 00:00:00")});
        store.write_csv(HabitDataModel::kModule, HabitDataModel::kDefinitionsFile, t);
    }
    void write_records(const QList<std::tuple<int, QString, bool>>& recs)
    {
        // The table replaces the whole records file, so a call lists all the records that should
        // remain. Each row has habit_id 1, which leaves the name to tell the habits apart.
        Table t(QStringList{"id", "habit_id", "habit_name", "date", "is_completed"});
        int id = 1;
        for (const auto& [days_ago, name, done] : recs)
            t.append_row({Cell(id++), Cell(1), name, kNow.date().addDays(-days_ago).toString(Qt::ISODate), Cell(done)});
        store.write_csv(HabitDataModel::kModule, HabitDataModel::kRecordsFile, t);
    }
    std::unique_ptr<HabitAnalyticsDashboard> open()
    {
        return std::make_unique<HabitAnalyticsDashboard>(&store, nullptr, [] { return kNow; });
    }
    QString card(HabitAnalyticsDashboard& d, const char* key) { return d.card(key)->value_label()->text(); }
    static bool no_data(const QJsonObject& fig)
    {
        return fig["data"].toArray().isEmpty() &&
               fig["layout"].toObject()["annotations"].toArray()[0].toObject()["text"].toString() == "No data available";
    }

    // Declared before the store, which takes its path. Members are destroyed in reverse order, so
    // the store is gone before the folder is removed.
    QTemporaryDir dir;
    DataManager store{dir.path()};
};

TEST_F(HabitDashboardTest, AFullRangeThenAnEmptyOneEmptiesEveryCardAndChart)
{
    QList<std::tuple<int, QString, bool>> recs;
    // Days 20 to 59 back: inside the 90 days the page opens with, outside the last 7 chosen later.
    for (int i = 0; i < 40; ++i)
        recs.append({i + 20, "<b>Stretch</b>", true});
    define({"<b>Stretch</b>"});
    write_records(recs);
    auto d = open();
    EXPECT_EQ(d->range_list()->currentText(), "Last 90 Days");
    EXPECT_EQ(card(*d, "total_habits"), "1");
    EXPECT_EQ(card(*d, "completion_rate"), "100.0%");
    // The streak counts back from the latest record, here 20 days old, and not from today; of its
    // 40 days the card shows at most 30, while the best streak shows all of them.
    EXPECT_EQ(card(*d, "current_streak"), "30 days");
    EXPECT_EQ(card(*d, "best_streak"), "40 days");
    for (const char* name : {"pie_chart", "time_series_chart", "bar_chart", "scatter_chart", "heatmap_chart",
                             "treemap_chart"})
        ASSERT_NE(d->chart(name), nullptr) << name;
    EXPECT_FALSE(no_data(d->chart("bar_chart")->figure()));
    EXPECT_TRUE(d->insight_texts().contains("⭐ '<b>Stretch</b>' is your star habit with 100.0% completion!"));

    d->range_list()->setCurrentText("Last 7 Days"); // every record is older
    // Zero although one habit is still defined: with no record in the range the cards do not fall
    // back to the tracked habits.
    EXPECT_EQ(card(*d, "total_habits"), "0");
    EXPECT_EQ(card(*d, "completion_rate"), "0.0%");
    EXPECT_EQ(card(*d, "current_streak"), "0 days");
    EXPECT_EQ(card(*d, "today_progress"), "0/0");
    EXPECT_EQ(card(*d, "week_progress"), "0.0%");
    EXPECT_EQ(card(*d, "best_streak"), "0 days");
    EXPECT_EQ(d->insight_texts(), QStringList{"No habit data available for analysis."});
    for (const char* name : {"pie_chart", "time_series_chart", "bar_chart", "scatter_chart", "heatmap_chart",
                             "treemap_chart"})
        EXPECT_TRUE(no_data(d->chart(name)->figure())) << name;
    EXPECT_TRUE(d->mini_pie_chart()->showing_no_data());
}

// Habits never ticked count as not done: three of four tracked habits done
// today read 4 habits at 75 %, not the 3 recorded at 100 %.
TEST_F(HabitDashboardTest, CardsCountEveryTrackedHabit)
{
    define({"Read", "Walk", "Stretch", "Journal"});
    write_records({{0, "Read", true}, {0, "Walk", true}, {0, "Stretch", true}});
    auto d = open();
    EXPECT_EQ(card(*d, "total_habits"), "4");
    EXPECT_EQ(card(*d, "completion_rate"), "75.0%");
}

TEST_F(HabitDashboardTest, ThemeRestylesTheInsightsOnly)
{
    write_records({{0, "Run", true}});
    auto d = open();
    // Taken before the switch to compare afterwards: the theme must not become part of the
    // figure's JSON.
    const QJsonObject before = d->chart("pie_chart")->figure();
    d->update_theme("dark");
    EXPECT_EQ(d->current_theme(), "dark");
    auto labels = d->findChildren<QLabel*>();
    bool dark_label = false;
    // The search returns the labels of the whole page, so one with the dark background is enough
    // here. The same colour picks out the labels for the format check below.
    for (QLabel* l : labels)
        dark_label |= l->styleSheet().contains("#252526");
    EXPECT_TRUE(dark_label);
    EXPECT_EQ(d->chart("pie_chart")->figure(), before);
    // Names are shown as written, never as markup.
    for (QLabel* l : labels)
        if (l->styleSheet().contains("#252526"))
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

// A refresh reads the records again only once they changed: through this
// store (its change signal) or from outside it (the file's size and time).
class HabitDashboardReload : public HabitDashboardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HabitDashboardReload, ARefreshShowsRecordsWrittenSinceTheLast)
{
    define({"Run"});
    write_records({{0, "Run", true}, {1, "Run", false}});
    auto d = open();
    EXPECT_EQ(card(*d, "today_progress"), "1/1");
    d->refresh_data();
    EXPECT_EQ(card(*d, "completion_rate"), "50.0%");

    const bool from_outside = GetParam();
    Table t(QStringList{"id", "habit_id", "habit_name", "date", "is_completed"});
    // Four days in a row, all done: 4 of 4 is 100% and the best streak is 4. Four rows in place of
    // two also change the file's size, so noticing an outside write does not hang on the
    // resolution of the file time.
    for (int i = 0; i < 4; ++i)
        t.append_row({Cell(i + 1), Cell(1), QString("Run"), kNow.date().addDays(-i).toString(Qt::ISODate), Cell(true)});
    if (from_outside) {
        // A second manager on the same folder: its write does not raise the first store's signal,
        // which leaves only the file itself to tell.
        DataManager other{dir.path()};
        other.write_csv(HabitDataModel::kModule, HabitDataModel::kRecordsFile, t);
    } else {
        store.write_csv(HabitDataModel::kModule, HabitDataModel::kRecordsFile, t);
    }
    d->refresh_data();
    EXPECT_EQ(card(*d, "completion_rate"), "100.0%");
    EXPECT_EQ(card(*d, "best_streak"), "4 days");
}

INSTANTIATE_TEST_SUITE_P(Writers, HabitDashboardReload, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromOutside" : "ThroughTheStore"; });

// The home page's habit tab, once drawn, follows a tick saved elsewhere and a
// theme switch without its Refresh button; the completion pie is green for
// "Completed".
TEST_F(HabitDashboardTest, AShownDashboardFollowsATickAndAThemeSwitch)
{
    define({"Run"});
    write_records({{1, "Run", true}});
    auto d = open();
    d->resize(900, 700);
    d->show();
    // Today's progress counts today's records. Run is tracked but has none yet, hence 0/0 and not
    // 0/1.
    EXPECT_EQ(card(*d, "today_progress"), "0/0");

    write_records({{0, "Run", true}, {1, "Run", true}}); // the habits page's tick, through the store
    EXPECT_TRUE(kestrova::testing::eventually([&] { return card(*d, "today_progress") == "1/1"; }))
        << card(*d, "today_progress").toStdString();
    auto* pie = qobject_cast<QPieSeries*>(d->mini_pie_chart()->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->slices()[0]->brush().color(), QColor("#2E8B57"));

    // Both belong to the application and outlive this test, so they are kept here and put back at
    // the end.
    const QVariant old_theme = qApp->property("current_theme");
    const QPalette old_palette = qApp->palette();
    // The name is set first, because the palette change is the event that reaches the widgets and
    // they must find the new name when they handle it.
    qApp->setProperty("current_theme", "colorwave");
    qApp->setPalette(QPalette(QColor("#0a0a1a")));
    // Waits on one chart; the others are then checked at once, so they must have switched by then.
    EXPECT_TRUE(kestrova::testing::eventually([&] { return d->mini_pie_chart()->drawn_theme() == "colorwave"; }));
    EXPECT_EQ(d->mini_bar_chart()->drawn_theme(), "colorwave");
    EXPECT_EQ(d->current_theme(), "colorwave"); // the insights too
    EXPECT_EQ(d->chart("pie_chart")->theme(), "colorwave");
    qApp->setPalette(old_palette);
    qApp->setProperty("current_theme", old_theme);
}

} // namespace
