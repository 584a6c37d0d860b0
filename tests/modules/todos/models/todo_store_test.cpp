#include "support/todo_test_fixture.h"

#include "support/log_capture.h"

#include <QSignalSpy>

namespace kestrova::todos::testing {
namespace {

using ::kestrova::testing::LogCapture;

class TodoStoreTest : public TodoFixture {};

TEST_F(TodoStoreTest, AddsGiveIdsFromOneAndTheFileHasTheFifteenColumns)
{
    auto store = make_store();
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("First"))));
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("Second"))));
    const Table table = store->get_all_todos();
    ASSERT_EQ(table.row_count(), 2);
    EXPECT_EQ(table.cell(0, QStringLiteral("id")).to_int(), 1);
    EXPECT_EQ(table.cell(1, QStringLiteral("id")).to_int(), 2);
    // Pins the column names, their order and the plain line feed after the last one. A new column
    // or a changed order breaks this on purpose, since existing files depend on the layout.
    EXPECT_TRUE(file_bytes().startsWith("id,title,description,category,priority,status,due_date,created_at,"
                                        "updated_at,completed_at,estimated_hours,actual_hours,tags,notes,google_task_id\n"));
}

TEST_F(TodoStoreTest, InvalidTaskIsRefusedWithTheMessagesAndNothingIsWritten)
{
    auto store = make_store();
    QSignalSpy errors(data.get(), &DataManager::error_occurred);
    // A title of two spaces counts as missing. The item breaks three rules at once to show that
    // validation does not stop at the first: the messages arrive in a single signal, joined by
    // commas.
    TodoItem todo = item(QStringLiteral("  "));
    todo.priority = QStringLiteral("urgent");
    todo.actual_hours = -1;
    EXPECT_FALSE(store->add_todo(todo));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(),
              QStringLiteral("Validation errors: Title is required, Invalid priority: urgent, Actual hours cannot be negative"));
    // The file was absent before, so this also shows that building a store on an empty folder
    // creates none.
    EXPECT_FALSE(QFile::exists(file_path()));
}

TEST_F(TodoStoreTest, RowReadWithUnknownPriorityLoadsButItsNextSaveIsRefused)
{
    // Loading is lenient and saving is strict. An unknown priority is kept as read, so the user's
    // data is not lost, but saving checks the whole item, so even an unchanged update is refused.
    write_file("id,title,priority,status\n1,Old,urgent,Pending\n");
    auto store = make_store();
    const auto todo = store->get_todo_by_id(1);
    ASSERT_TRUE(todo);
    EXPECT_EQ(todo->priority, QStringLiteral("urgent"));
    QSignalSpy errors(data.get(), &DataManager::error_occurred);
    EXPECT_FALSE(store->update_todo(1, *todo));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Validation errors: Invalid priority: urgent"));
}

TEST_F(TodoStoreTest, MissingIdsAreRepairedOnceAtConstruction)
{
    // New ids continue from the highest one in the file, in row order: 4 is the highest, so the
    // blanks become 5 and 6. The unused 1 and 3 are not filled in.
    write_file("id,title,status\n4,A,Pending\n,B,Pending\n2,C,Pending\n,D,Pending\n");
    auto store = make_store();
    const Table table = store->get_all_todos();
    ASSERT_EQ(table.row_count(), 4);
    EXPECT_EQ(table.cell(1, QStringLiteral("id")).to_int(), 5);
    EXPECT_EQ(table.cell(3, QStringLiteral("id")).to_int(), 6);

    // Created after the first store, so the repair write is not counted and only a write by the
    // second store would show up.
    QSignalSpy changes(data.get(), &DataManager::data_changed);
    auto second = make_store();
    EXPECT_EQ(changes.count(), 0) << "a clean file is not rewritten";
}

TEST_F(TodoStoreTest, FromDictFillsDefaultsAndDropsUnreadableDates)
{
    // Each cell exercises one fallback: "nan" and blanks take the defaults, 30 February is no
    // date, the creation stamp has slashes, and the completion stamp has a "T" where the files
    // written in these tests use a space.
    write_file("id,title,category,priority,status,due_date,created_at,completed_at,estimated_hours\n"
               "1,nan,,,,2025-02-30,12/03/2025,2025-03-01T10:00:00,nan\n");
    auto store = make_store();
    const auto todo = store->get_todo_by_id(1);
    ASSERT_TRUE(todo);
    EXPECT_EQ(todo->title, QStringLiteral("Untitled"));
    EXPECT_EQ(todo->category, QStringLiteral("Personal"));
    EXPECT_EQ(todo->priority, QStringLiteral("Medium"));
    EXPECT_EQ(todo->status, QStringLiteral("Pending"));
    EXPECT_FALSE(todo->due_date.isValid());
    EXPECT_EQ(todo->created_at, now) << "an unreadable creation stamp becomes now";
    // There is no substitute for an unreadable completion stamp. Filling in the current time, as
    // is done for the creation stamp, would claim a completion that may not have happened.
    EXPECT_FALSE(todo->completed_at.isValid());
    EXPECT_EQ(todo->estimated_hours, 0.0);
}

TEST_F(TodoStoreTest, CompletingStampsOnceAndReopeningKeepsTheStamp)
{
    auto store = make_store();
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("Task"))));
    TodoItem todo = *store->get_todo_by_id(1);
    // Only the status is set here; `update_todo` adds the completion stamp itself.
    todo.status = kCompleted;
    ASSERT_TRUE(store->update_todo(1, todo));
    const QDateTime stamped = store->get_todo_by_id(1)->completed_at;
    EXPECT_EQ(stamped, now);
    // Moves the clock so that a stamp renewed by the second update would differ from the first.
    // Without this the check for an unchanged stamp would pass either way.
    now = now.addDays(1);
    todo = *store->get_todo_by_id(1);
    todo.status = kPending;
    ASSERT_TRUE(store->update_todo(1, todo));
    EXPECT_EQ(store->get_todo_by_id(1)->completed_at, stamped);
    EXPECT_EQ(store->get_todo_by_id(1)->updated_at, now);
}

// Unlike `update_todo`, which saves the whole item it is given, `set_completed` works on the
// stored row. A view with outdated fields can therefore tick a task without undoing a later edit.
TEST_F(TodoStoreTest, CompletionToggleChangesOnlyStatusAndStamps)
{
    auto store = make_store();
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("Old title"))));
    TodoItem edited = *store->get_todo_by_id(1);
    edited.title = QStringLiteral("New title");
    ASSERT_TRUE(store->update_todo(1, edited));
    // A card still holding "Old title" ticks the task.
    ASSERT_TRUE(store->set_completed(1, true));
    TodoItem stored = *store->get_todo_by_id(1);
    EXPECT_EQ(stored.title, QStringLiteral("New title"));
    EXPECT_EQ(stored.status, kCompleted);
    EXPECT_EQ(stored.completed_at, now);
    ASSERT_TRUE(store->set_completed(1, false));
    stored = *store->get_todo_by_id(1);
    EXPECT_EQ(stored.status, kPending);
    // Unticking clears the stamp, whereas reopening through `update_todo` keeps it.
    EXPECT_FALSE(stored.completed_at.isValid());
}

TEST_F(TodoStoreTest, DeleteOfUnknownIdIsLoggedAndFalse)
{
    auto store = make_store();
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("Task"))));
    // Created after the add, so the captured messages come from the deletes.
    LogCapture log;
    EXPECT_FALSE(store->delete_todo(7));
    EXPECT_TRUE(LogCapture::contains(QStringLiteral("Todo with ID 7 not found")));
    EXPECT_TRUE(store->delete_todo(1));
    EXPECT_EQ(store->get_all_todos().row_count(), 0);
}

// The cancelled task is neither completed nor pending but stays in the total, so the rate is 1 of
// 2, or 50 percent. It is counted under its priority as well.
TEST_F(TodoStoreTest, StatisticsCountCancelledInTheTotalOnly)
{
    auto store = make_store();
    TodoItem done = item(QStringLiteral("Done"));
    done.mark_completed(now);
    TodoItem cancelled = item(QStringLiteral("Dropped"));
    cancelled.status = kCancelled;
    cancelled.priority = QStringLiteral("High");
    ASSERT_TRUE(store->add_todo(done));
    ASSERT_TRUE(store->add_todo(cancelled));
    const QVariantMap stats = store->get_statistics();
    EXPECT_EQ(stats.value(QStringLiteral("total_todos")).toInt(), 2);
    EXPECT_EQ(stats.value(QStringLiteral("completed")).toInt(), 1);
    EXPECT_EQ(stats.value(QStringLiteral("pending")).toInt(), 0);
    EXPECT_EQ(stats.value(QStringLiteral("completion_rate")).toDouble(), 50.0);
    EXPECT_EQ(stats.value(QStringLiteral("by_priority")).toMap().value(QStringLiteral("High")).toInt(), 1);
}

struct OverdueCase {
    // Used as the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int due_in_days;
    const char* status;
    bool overdue;
    // GoogleTest finds this by argument-dependent lookup and prints the case name in failure
    // messages; without it the struct would appear as raw bytes.
    friend void PrintTo(const OverdueCase& c, std::ostream* os) { *os << c.name; }
};

class TodoOverdueTest : public TodoFixture, public ::testing::WithParamInterface<OverdueCase> {};

TEST_P(TodoOverdueTest, OverdueFollowsDueDateAndStatus)
{
    auto store = make_store();
    TodoItem todo = item(QStringLiteral("Task"));
    todo.status = QString::fromLatin1(GetParam().status);
    todo.due_date = now.date().addDays(GetParam().due_in_days);
    // The same rule is checked twice, on the item and through the store's count, so the two cannot
    // drift apart. Adding also shows that a due date in the past passes validation.
    EXPECT_EQ(todo.is_overdue(now.date()), GetParam().overdue);
    ASSERT_TRUE(store->add_todo(todo));
    EXPECT_EQ(store->get_statistics().value(QStringLiteral("overdue")).toInt(), GetParam().overdue ? 1 : 0);
}

// A task becomes overdue the day after its due date, so one due today is not. Completing removes
// it from the count however late it is, while cancelling does not.
INSTANTIATE_TEST_SUITE_P(Cases, TodoOverdueTest,
                         ::testing::Values(OverdueCase{"PendingYesterday", -1, "Pending", true},
                                           OverdueCase{"PendingToday", 0, "Pending", false},
                                           OverdueCase{"CompletedLastYear", -365, "Completed", false},
                                           OverdueCase{"CancelledPast", -3, "Cancelled", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TodoStoreTest, WithoutGoogleTheSyncsReturnTheirEmptyResults)
{
    // Each sync still returns a job that can be waited on, so callers need no separate path. The
    // one-way syncs give empty results, and only the full sync is checked for an error text.
    auto store = make_store();
    EXPECT_FALSE(store->is_google_tasks_available());
    EXPECT_EQ(wait_for(store->sync_from_google_tasks()).value(QStringLiteral("added")).toInt(), 0);
    EXPECT_TRUE(wait_for(store->sync_to_google_tasks()).value(QStringLiteral("results")).toMap().isEmpty());
    EXPECT_EQ(wait_for(store->full_sync_google_tasks()).value(QStringLiteral("error")).toString(),
              QStringLiteral("Google Tasks not available"));
    EXPECT_EQ(store->get_google_tasks_status().value(QStringLiteral("status_message")).toString(),
              QStringLiteral("⚙️ OAuth credentials not configured"));
}

} // namespace
} // namespace kestrova::todos::testing
