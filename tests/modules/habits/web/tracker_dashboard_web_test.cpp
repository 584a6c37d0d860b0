// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

// Every chart of the three tracker dashboards, in every view, drawn in the
// web view over names that try to break out of the page: nothing runs, and
// the names show as written.
#include "core/store/data_manager.h"
#include "modules/attendance/dashboard/attendance_analytics_dashboard.h"
#include "modules/attendance/models/attendance_record.h"
#include "modules/habits/dashboard/habit_analytics_dashboard.h"
#include "modules/todos/dashboard/todo_analytics_dashboard.h"
#include "modules/todos/models/todo_item.h"
#include "support/eventually.h"
#include "kit/charts/plotly_widget.h"
#include "kit/charts/web_charts_loader.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace kestrova;
using kestrova::testing::eventually;
using tracker_charts::ChartHost;
using tracker_charts::TrackerDashboardFrame;

namespace {

// Before the application object: software rendering, and no sandbox when running as root.
const bool kWebEngineEnvironment = [] {
    // Chromium reads this variable when the web engine starts, so it has to be set by then. As a
    // namespace constant's initialiser, the lambda runs before main().
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// The fixed clock for the data and the dashboards alike: the rows below count their dates back
// from it and each dashboard gets it as its "now", so the charts do not depend on the day of the
// run.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0));
// Each piece tries another way out of a text: the closing tag would end an inline script early,
// the broken image would log SENTINEL from its error handler, the b element would show as bold
// markup, and U+2028 counts as a line end inside older JavaScript string literals.
const QString kHostile = "</script><img src=x onerror=\"console.log('SENTINEL')\"><b>SENTINEL</b>\u2028";

// Two habits on each of 20 days make 40 rows. Habit 1 carries the hostile text as its name and its
// category, habit 2 plain words, so both kinds stand side by side in one chart.
void write_habits(DataManager& store)
{
    Table t(QStringList{"id", "habit_id", "habit_name", "date", "is_completed", "category"});
    int id = 1;
    for (int d = 0; d < 20; ++d)
        for (int h = 1; h <= 2; ++h)
            t.append_row({Cell(id++), Cell(h), h == 1 ? kHostile : QString("Read"),
                          kNow.date().addDays(-d).toString(Qt::ISODate), Cell((d + h) % 3 != 0),
                          h == 1 ? kHostile : QString("Health")});
    store.write_csv(habits::HabitDataModel::kModule, habits::HabitDataModel::kRecordsFile, t);
}

void write_attendance(DataManager& store)
{
    const QStringList columns = attendance::attendance_columns();
    Table t(columns);
    for (int d = 0; d < 20; ++d) {
        // Cells start empty and stay so for a column that set() is not called for.
        std::vector<Cell> row(size_t(columns.size()));
        // Skips a name that is not among the attendance columns, so the period loop needs no
        // knowledge of how many period columns exist.
        auto set = [&](const QString& name, const Cell& c) {
            if (columns.contains(name))
                row[size_t(columns.indexOf(name))] = c;
        };
        // Runs through 0 to 8 attended periods and starts again: day 0 has none (0 %), day 3 has
        // three (37.5 %), day 8 all eight (100 %), day 9 none.
        const int present = d % 9;
        set("date", kNow.date().addDays(-d).toString(Qt::ISODate));
        for (int p = 1; p <= 8; ++p)
            set(QString("period_%1").arg(p), p <= present ? QString("Present") : QString("Absent"));
        set("total_periods", Cell(8));
        set("present_periods", Cell(present));
        set("percentage", Cell(present / 8.0 * 100.0));
        set("is_holiday", Cell(false));
        set("is_unofficial_leave", Cell(false));
        set("semester", kHostile);
        set("academic_year", kHostile);
        t.append_row(row);
    }
    store.write_csv(attendance::models::AttendanceDataModel::kModule,
                    attendance::models::AttendanceDataModel::kRecordsFile, t);
}

void write_todos(DataManager& store)
{
    const QStringList columns = todos::todo_columns();
    Table t(columns);
    const QStringList statuses{"Pending", "In Progress", "Completed", "Cancelled"};
    for (int i = 0; i < 12; ++i) {
        std::vector<Cell> row(size_t(columns.size()));
        auto set = [&](const char* name, const Cell& c) { row[size_t(columns.indexOf(QLatin1String(name)))] = c; };
        // Each item is three days and one hour older than the one before: item 0 is from 16
        // December 12:00, item 1 from 13 December 11:00.
        const QDateTime created = kNow.addSecs(-qint64(i) * 86400 * 3 - i * 3600);
        set("id", Cell(i + 1));
        set("title", kHostile);
        set("category", i % 2 ? kHostile : QString("Work"));
        set("status", statuses[i % 4]);
        set("priority", i % 3 ? QString("High") : QString("Low"));
        set("created_at", created.toString("yyyy-MM-dd HH:mm:ss"));
        if (statuses[i % 4] == "Completed")
            set("completed_at", created.addSecs(7200).toString("yyyy-MM-dd HH:mm:ss"));
        set("due_date", created.date().addDays(5).toString(Qt::ISODate));
        set("estimated_hours", Cell(1.0 + i % 3));
        set("actual_hours", Cell(double(i % 4)));
        t.append_row(row);
    }
    store.write_csv("todos", "todo_items.csv", t);
}

// The figure without what only hovering shows (hover data, marker texts).
QByteArray drawn_text(QJsonObject figure)
{
    QJsonArray traces = figure["data"].toArray();
    // toArray() and toObject() give copies. The changed trace is therefore written back through
    // the reference, and the array back into the figure after the loop.
    for (QJsonValueRef value : traces) {
        QJsonObject trace = value.toObject();
        trace.remove("customdata");
        // Only a trace drawn purely as markers loses its text. With a mode such as "markers+text"
        // the text is drawn on the chart and has to stay.
        if (trace["mode"].toString() == "markers")
            trace.remove("text");
        value = trace;
    }
    figure["data"] = traces;
    return QJsonDocument(figure).toJson();
}

struct Family {
    const char* name;
    std::function<void(DataManager&)> fill;
    std::function<TrackerDashboardFrame*(DataManager*)> make;
};

class TrackerWebCharts : public ::testing::TestWithParam<Family> {
protected:
    // The rows are written before the dashboard is made, so it finds them at its first read. A
    // skip or a failed assertion here keeps the test body from running, which is why the body may
    // use dashboard_ unchecked.
    void SetUp() override
    {
        if (!charts::web_charts_available())
            GTEST_SKIP() << "web chart module not built";
        GetParam().fill(store_);
        dashboard_.reset(GetParam().make(&store_));
        dashboard_->resize(1100, 800);
        dashboard_->show();
        ASSERT_TRUE(eventually([&] { return dashboard_->windowHandle() && dashboard_->windowHandle()->isExposed(); }));
    }

    // Turns the callback of run_script() into a return value by waiting until the answer is in.
    // The plot must already have its web surface, so call this only after the chart has reported
    // ready.
    QVariant script(charts::PlotlyWidget* plot, const QString& js)
    {
        QVariant result;
        bool done = false;
        plot->web_surface()->run_script(js, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(eventually([&] { return done; }));
        return result;
    }

    // The order matters: members are destroyed in reverse, so the dashboard goes before the store
    // it was given, and the store before its folder.
    QTemporaryDir dir_;
    DataManager store_{dir_.path()};
    std::unique_ptr<TrackerDashboardFrame> dashboard_;
};

TEST_P(TrackerWebCharts, EveryViewRunsNothingAndShowsNamesAsWritten)
{
    QTabWidget* top = dashboard_->tab_widget();
    // On the overview, no chart has made its web view yet.
    for (ChartHost* host : dashboard_->findChildren<ChartHost*>())
        EXPECT_EQ(host->plot()->web_surface(), nullptr) << host->objectName().toStdString();
    int checked = 0;
    // Tab 0 is the overview. Each later tab holds an inner tab widget whose pages are the chart
    // hosts.
    for (int t = 1; t < top->count(); ++t) {
        top->setCurrentIndex(t);
        auto* inner = qobject_cast<QTabWidget*>(top->widget(t));
        ASSERT_NE(inner, nullptr);
        for (int c = 0; c < inner->count(); ++c) {
            auto* host = qobject_cast<ChartHost*>(inner->widget(c));
            ASSERT_NE(host, nullptr);
            QStringList console;
            QObject::connect(host->plot(), &charts::PlotlyWidget::console_message, host,
                             [&console](const QString& m) { console << m; });
            QComboBox* views = host->findChild<QComboBox*>();
            const int view_count = views ? views->count() : 1;
            for (int v = 0; v < view_count; ++v) {
                // Without this, the ready message of the previous view would end the wait for the
                // next one at once.
                console.clear();
                // The first view is drawn by opening the chart's tab, the others by choosing them
                // in the combo box. A host without a combo box has one view, so views is not used
                // when null.
                if (v == 0)
                    inner->setCurrentIndex(c);
                else
                    views->setCurrentIndex(v);
                const std::string where = std::string(GetParam().name) + " " + host->objectName().toStdString() + " "
                                          + (views ? views->currentText().toStdString() : std::string());
                // An error message ends the wait too, so a broken chart fails at once with its
                // console text instead of using up the time limit.
                ASSERT_TRUE(eventually([&] { return console.contains("kestrova-chart-ready")
                                                    || !console.filter("kestrova-chart-error").isEmpty(); },
                                       30000))
                    << where;
                EXPECT_TRUE(console.contains("kestrova-chart-ready")) << where << console.join('\n').toStdString();
                EXPECT_EQ(host->plot()->display(), charts::PlotlyWidget::Display::Web) << where;
                charts::PlotlyWidget* plot = host->plot();
                // Counts elements, not text: a name parsed as markup would add an img to the page
                // or a b inside the chart.
                EXPECT_EQ(script(plot, "document.querySelectorAll('img').length").toInt(), 0) << where;
                EXPECT_EQ(script(plot, "document.querySelectorAll('#chart b').length").toInt(), 0) << where;
                // Views that draw no name have nothing to look for. Where one is drawn,
                // textContent holds the literal tags only if they were kept as text; parsed tags
                // would be missing from it.
                if (drawn_text(host->figure()).contains("SENTINEL"))
                    EXPECT_TRUE(script(plot, "document.getElementById('chart').textContent.indexOf('<b>SENTINEL</b>') >= 0")
                                    .toBool())
                        << where;
                // contains() compares whole entries, and SENTINEL alone is exactly what the
                // image's error handler would log.
                EXPECT_FALSE(console.contains("SENTINEL")) << where;
                ++checked;
            }
        }
    }
    // Guards against passing with no chart visited, for instance if only the overview tab were
    // left.
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dashboards, TrackerWebCharts,
    ::testing::Values(
        Family{"habits", write_habits,
               [](DataManager* s) -> TrackerDashboardFrame* {
                   // The fixture's unique_ptr takes over this raw pointer in SetUp.
                   return new habits::HabitAnalyticsDashboard(s, nullptr, [] { return kNow; });
               }},
        Family{"attendance", write_attendance,
               [](DataManager* s) -> TrackerDashboardFrame* {
                   return new attendance::AttendanceAnalyticsDashboard(s, nullptr, [] { return kNow; });
               }},
        Family{"todos", write_todos,
               [](DataManager* s) -> TrackerDashboardFrame* {
                   return new todos::TodoAnalyticsDashboard(s, nullptr, [] { return kNow; });
               }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
