// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/todos/analytics/todo_analytics.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrova;
using namespace kestrova::todos::analytics;

namespace {

// Passed in as today by the tests, so overdue counts do not depend on the day the tests run.
const QDate kToday(2026, 12, 16); // a Wednesday

// One table row, with every field as text so that unreadable dates and hours can be written too.
// It is an aggregate: a test gives the leading fields and the rest keep defaults that are not
// overdue, are created on a Monday and have no actual hours.
struct Item {
    QString status;
    QString priority = QStringLiteral("Medium");
    QString due;
    QString created = QStringLiteral("2026-12-14 09:00:00"); // a Monday
    QString estimated = QStringLiteral("2.0");
    QString actual = QStringLiteral("0");
};

// The values in each row must follow the order of the header list, since they are matched to
// columns by position.
Table items_of(const QList<Item>& items)
{
    Table t(QStringList{"title", "status", "priority", "due_date", "created_at", "estimated_hours", "actual_hours"});
    for (const Item& i : items)
        t.append_row({QStringLiteral("task"), i.status, i.priority, i.due, i.created, i.estimated, i.actual});
    return t;
}

QList<Item> repeat(const Item& item, int n) { return QList<Item>(n, item); }

TEST(TodoStatistics, EmptyGivesZeroesAndOneInsight)
{
    const TodoStatistics s = calculate_todo_statistics(items_of({}), kToday);
    EXPECT_EQ(s.total_tasks, 0);
    EXPECT_EQ(s.completion_rate, 0.0);
    EXPECT_EQ(s.average_estimated_hours, 0.0);
    // With no tasks the weekday list is empty; it does not hold seven rows of zeroes.
    EXPECT_TRUE(s.weekday.isEmpty());
    EXPECT_EQ(get_todo_insights(items_of({}), kToday), QStringList{"No to-do data available for analysis."});
}

TEST(TodoStatistics, CountsOverdueAndHours)
{
    const QList<Item> items{
        {"Completed", "High", "2026-12-01", "2026-12-14 09:00:00", "2", "3"}, // done late: not overdue; ratio 1.5
        {"Cancelled", "Low", "2026-12-15"},                                  // cancelled and past due: overdue
        {"Pending", "Low", "2026-12-16"},                                    // due today: not overdue
        {"In Progress", "Urgent", "bad date", "never", "n/a", "1"},          // unreadable: left out of each figure
        {"Mystery", "Someday", "", "2026-12-15 10:00:00", "4", "2"},         // ratio 0.5
    };
    const TodoStatistics s = calculate_todo_statistics(items_of(items), kToday);
    EXPECT_EQ(s.total_tasks, 5);
    EXPECT_EQ(s.completed_tasks, 1);
    EXPECT_EQ(s.pending_tasks, 1);
    EXPECT_EQ(s.in_progress_tasks, 1);
    // The backlog is the pending and the in-progress task together, 1 + 1.
    EXPECT_EQ(s.current_backlog, 2);
    EXPECT_EQ(s.overdue_tasks, 1);
    // One overdue task out of all five gives 20 percent; the task with the unreadable date still
    // counts in the total.
    EXPECT_NEAR(s.overdue_rate, 20.0, 1e-9);
    // The estimates 2, 2, 2 and 4 add up to 10. The unreadable one is left out of the count as
    // well as the sum, so the divisor is 4 and not 5.
    EXPECT_NEAR(s.average_estimated_hours, 10.0 / 4, 1e-9);
    // This is the mean of the ratios per task, (1.5 + 0.5) / 2. Dividing total actual by total
    // estimated hours for those two tasks would give 5 / 6 instead.
    EXPECT_NEAR(s.estimation_accuracy_ratio, 1.0, 1e-9);
    ASSERT_EQ(s.weekday.size(), 7);
    EXPECT_EQ(s.weekday[0].second.total, 3); // Monday
    // One of Monday's three tasks is completed. The tolerance is tight enough to require a rate
    // rounded to one decimal, since 33.333 would fail.
    EXPECT_NEAR(s.weekday[0].second.completion_rate, 33.3, 1e-9);
    // Tuesday has only the task created on the 15th; the one created "never" belongs to no day.
    EXPECT_EQ(s.weekday[1].second.total, 1);
    EXPECT_EQ(s.priority_completion.size(), 4); // High, Low, Urgent and the unknown one
}

TEST(TodoStatistics, EstimatesWithoutActualHoursKeepAccuracyAtOne)
{
    const TodoStatistics s = calculate_todo_statistics(items_of(repeat({"Pending"}, 3)), kToday);
    // The default actual hours of 0 give no ratio to average. A result of 0 would read as heavy
    // overestimation, so the neutral value of 1 stands in.
    EXPECT_EQ(s.estimation_accuracy_ratio, 1.0);
    const QString joined = todo_insights_of(s).join('\n');
    // The word is part of both the underestimate and the overestimate message, so one search rules
    // out either.
    EXPECT_FALSE(joined.contains("estimate"));
}

// The label becomes part of the test name. The expected text is a whole insight, and present says
// whether it must appear or must be absent.
struct RuleCase {
    const char* label;
    QList<Item> items;
    QString expected;
    bool present = true;
};

class TodoInsightRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TodoInsightRules, AtTheirThresholds)
{
    const QStringList insights = get_todo_insights(items_of(GetParam().items), kToday);
    // Contains on a string list compares whole entries, so wording, emoji and the formatted number
    // must all match.
    EXPECT_EQ(insights.contains(GetParam().expected), GetParam().present) << insights.join('\n').toStdString();
}

// Gives completed tasks followed by pending ones, none with a due date, so no overdue message
// joins in. The completion rate is completed / (completed + pending): mix(59, 41) gives 59
// percent.
QList<Item> mix(int completed, int pending, const QString& priority = QStringLiteral("Medium"))
{
    Item done{"Completed", priority};
    Item open{"Pending", priority};
    return repeat(done, completed) + repeat(open, pending);
}

QList<Item> high_and_urgent_done() { return {{"Completed", "High"}, {"Completed", "Urgent"}}; }

// Many rows come in pairs around a limit. Rates of 80 and 60 already earn their message, while 59
// drops to the next one. 3 overdue of 10 gives the strong warning, but 2 of 10, exactly 20
// percent, the mild one. An actual to estimated ratio of 1.3 counts as underestimated and 1.2 does
// not; 21 open tasks trigger the backlog message and 20 do not. Moving a limit by one step
// therefore breaks a row.
INSTANTIATE_TEST_SUITE_P(
    Table, TodoInsightRules,
    ::testing::Values(
        RuleCase{"rate80", mix(8, 2), "🎉 Excellent productivity! You have a 80.0% task completion rate."},
        RuleCase{"rate60", mix(6, 4), "👍 Good progress with 60.0% completion rate. Keep it up!"},
        RuleCase{"rate59", mix(59, 41),
                 "📈 Your completion rate is 59.0%. Focus on completing more tasks to improve productivity."},
        RuleCase{"overdueMany", repeat({"Pending", "Low", "2026-12-01"}, 3) + mix(7, 0),
                 "⚠️ You have 3 overdue tasks (30.0%). Consider reviewing your deadlines and priorities."},
        RuleCase{"overdueAtTwenty", repeat({"Pending", "Low", "2026-12-01"}, 2) + mix(8, 0),
                 "📅 You have 2 overdue tasks. Try to complete them soon!"},
        RuleCase{"cancelledOverdue", {{"Cancelled", "Low", "2026-12-15"}},
                 "⚠️ You have 1 overdue tasks (100.0%). Consider reviewing your deadlines and priorities."},
        RuleCase{"lowOnly", mix(5, 0, "Low"),
                 "🎯 Focus on completing high-priority and urgent tasks first to improve effectiveness."},
        RuleCase{"highAndUrgentDone", high_and_urgent_done(),
                 "🎯 Focus on completing high-priority and urgent tasks first to improve effectiveness.", false},
        RuleCase{"bestDay", mix(1, 1), "📊 Monday is your most productive day with 50.0% completion rate."},
        RuleCase{"underestimate", {{"Completed", "High", "", "2026-12-14", "1", "1.3"}},
                 "⏱️ You tend to underestimate task duration. Consider adding buffer time to your estimates."},
        RuleCase{"accurateAt1.2", {{"Completed", "High", "", "2026-12-14", "1", "1.2"}},
                 "⏱️ You tend to underestimate task duration. Consider adding buffer time to your estimates.", false},
        RuleCase{"overestimate", {{"Completed", "High", "", "2026-12-14", "1", "0.5"}},
                 "⏱️ You tend to overestimate task duration. You might be more efficient than you think!"},
        RuleCase{"backlog21", mix(0, 21),
                 "📋 You have 21 tasks in your backlog. Consider breaking down large tasks or delegating some work."},
        RuleCase{"backlog20", mix(0, 20),
                 "📋 You have 20 tasks in your backlog. Consider breaking down large tasks or delegating some work.",
                 false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // "accurateAt1.2" becomes "accurateAt1_2".
        std::string name(info.param.label);
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST(TodoFilter, StatusAndPriorityNarrowTogether)
{
    const Table t = items_of({{"Completed", "High"}, {"Pending", "High"}, {"Pending", "Low"}});
    // "All Tasks" and "All Priorities" each switch their filter off; they are not looked up as
    // values in the table.
    EXPECT_EQ(filter_todos(t, "All Tasks", "All Priorities").row_count(), 3);
    EXPECT_EQ(filter_todos(t, "Pending", "All Priorities").row_count(), 2);
    EXPECT_EQ(filter_todos(t, "Pending", "High").row_count(), 1);
    const Table none = filter_todos(t, "Cancelled", "All Priorities");
    EXPECT_EQ(none.row_count(), 0);
    // A filter that matches nothing must still give a table that the insights accept, with the
    // same answer as for no data at all.
    EXPECT_EQ(get_todo_insights(none, kToday), QStringList{"No to-do data available for analysis."});
}

} // namespace
