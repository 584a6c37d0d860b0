#include "support/google_test_fixture.h"
#include "support/full_disk.h"

#include "modules/todos/widgets/todo_calendar_widget.h"
#include "modules/todos/widgets/todo_edit_dialog.h"
#include "modules/todos/widgets/todo_history_widget.h"
#include "modules/todos/widgets/todo_item_widget.h"
#include "modules/todos/widgets/todo_tracker_widget.h"
#include "kit/themes/theme_utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

#include <optional>

namespace kestrova::todos::testing {
namespace {

// Answers the next modal window once it is open.
void when_modal(std::function<void(QWidget*)> answer)
{
    // The timer has no parent; it deletes itself once it has found its window.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, so a window is answered once. The answer may open
            // further dialogs with nested event loops; deleteLater waits until control is back at
            // this loop level, so the captured `answer` outlives the call.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// Answers the next message box (busy dialogs in between are left alone).
void when_message_box(std::function<void(QMessageBox*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        // The cast gives null both when no modal is open and when the open one is something else,
        // such as a progress dialog, so polling simply goes on.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(box);
        }
    });
    timer->start();
}

void accept_dialog(QWidget* modal)
{
    // Presses the real OK button instead of calling accept(), so whatever the dialog does on OK
    // runs too. The dialog must contain a QDialogButtonBox with an OK button.
    auto* buttons = modal->findChild<QDialogButtonBox*>();
    buttons->button(QDialogButtonBox::Ok)->click();
}

class TodoPageTest : public TodoFixture {
protected:
    void SetUp() override
    {
        TodoFixture::SetUp();
        // The theme is a property of the application, which outlives a single test, so it is set
        // again each time and before a page exists. The calendar test compares painted pixels with
        // the light palette.
        qApp->setProperty("current_theme", QStringLiteral("light"));
    }
    std::unique_ptr<TodoTrackerWidget> make_page()
    {
        // The page shares the fixture's DataManager and reads its clock, so a test moves the
        // page's day by assigning `now`.
        auto page = std::make_unique<TodoTrackerWidget>(data.get(), AppConfig{}, nullptr, offline_options(),
                                                        [this] { return now; });
        page->resize(1200, 800);
        // The tests address the main tabs by index: 0 is the calendar, 1 the task lists, 2 Task
        // History.
        page->main_tabs()->setCurrentIndex(1);
        return page;
    }
    void add(const QString& title, const QDate& due, const QString& status = kPending)
    {
        // This store lives for one call and writes through the DataManager that the page uses.
        // Tests look tasks up by id in the order of these calls, 1 for the first task and 2 for
        // the second, so reordering them changes what is checked.
        auto store = make_store();
        TodoItem todo = item(title);
        todo.due_date = due;
        todo.status = status;
        ASSERT_TRUE(store->add_todo(todo));
    }
};

TEST_F(TodoPageTest, AnEditInTodayAndATickInAllTasksBothReachTheFile)
{
    add(QStringLiteral("Write report"), now.date());
    auto page = make_page();
    // The same card pointers are read again after the edit and the tick, so the test also depends
    // on cards being updated in place, not replaced.
    const auto today_cards = page->cards(QStringLiteral("Today"));
    const auto all_cards = page->cards(QStringLiteral("All Tasks"));
    ASSERT_EQ(today_cards.size(), 1);
    ASSERT_EQ(all_cards.size(), 1);

    when_modal([](QWidget* modal) {
        // The spaces around the title are deliberate: the title expected below has none, so they
        // must be trimmed on the way to the card.
        modal->findChild<QLineEdit*>()->setText(QStringLiteral("  Write the report  "));
        accept_dialog(modal);
    });
    today_cards[0]->request_edit();
    EXPECT_EQ(all_cards[0]->todo().title, QStringLiteral("Write the report")) << "the edit shows on every card";

    all_cards[0]->findChild<QCheckBox*>()->click();
    const TodoItem stored = *page->store()->get_todo_by_id(1);
    EXPECT_EQ(stored.title, QStringLiteral("Write the report"));
    EXPECT_EQ(stored.status, kCompleted);
    // An exact match is possible because the clock does not move during the test.
    EXPECT_EQ(stored.completed_at, now);
    EXPECT_EQ(today_cards[0]->todo().status, kCompleted);
}

TEST_F(TodoPageTest, ADeletedCardGoesWithItsRowAndTheListIsRebuilt)
{
    add(QStringLiteral("Keep"), now.date());
    add(QStringLiteral("Drop"), now.date());
    auto page = make_page();
    auto cards = page->cards(QStringLiteral("All Tasks"));
    ASSERT_EQ(cards.size(), 2);
    // QPointer turns null when the widget is destroyed, which lets the test watch for the deletion
    // without touching a dead card. The card at index 1 is "Drop", the second task added.
    QPointer<TodoItemWidget> doomed = cards[1];
    when_modal([](QWidget* modal) {
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    // The click returns only after the confirmation box has been answered, so the handler above
    // has to be armed first. The button is taken by position and must stay the last one in the
    // card.
    doomed->findChildren<QPushButton*>().last()->click(); // "Delete"
    // The card may be destroyed later from the event loop, so the list is read again only once it
    // is gone.
    ASSERT_TRUE(wait_until([&] { return doomed.isNull(); }));
    const auto remaining = page->cards(QStringLiteral("All Tasks"));
    ASSERT_EQ(remaining.size(), 1);
    EXPECT_EQ(remaining[0]->todo().title, QStringLiteral("Keep"));
    EXPECT_EQ(page->store()->get_all_todos().row_count(), 1);
}

TEST_F(TodoPageTest, QuickAddForTodayIsListedUnderToday)
{
    auto page = make_page();
    page->task_tabs()->setCurrentIndex(1);
    when_modal([](QWidget* modal) {
        modal->findChild<QLineEdit*>()->setText(QStringLiteral("Call the bank"));
        accept_dialog(modal);
    });
    // The handler typed just a title, so the due date checked below has to come from the page
    // itself.
    page->add_task(true);
    const auto cards = page->cards(QStringLiteral("Today"));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->todo().title, QStringLiteral("Call the bank"));
    EXPECT_EQ(cards[0]->todo().due_date, now.date());
}

// A new task is titled as one; when the store refuses it (a full disk) the
// dialog stays open with what was typed, and OK once the disk has room saves it.
TEST_F(TodoPageTest, ATaskTypedBeforeAFailedSaveStaysInItsDialog)
{
    auto page = make_page();
    // Held in an optional so that the disk can get its room back in the middle of the test,
    // through reset().
    std::optional<kestrova::testing::FullDisk> full(std::in_place, QStringLiteral("todo_items"));
    // The nested handlers below fill these while add_task is still running; they are checked after
    // it returns.
    QString title, failure, kept;
    // Each answer is given by a fresh timer: a timer does not fire again inside its own handler.
    when_modal([&](QWidget* first) {
        auto* dialog = qobject_cast<TodoEditDialog*>(first);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->title_edit()->setText(QStringLiteral("Pay <b>rent</b>"));
        // Armed before OK is pressed, because the failure box opens inside that click and holds it
        // up until it is answered.
        when_message_box([&](QMessageBox* box) {
            failure = box->text();
            // This timer cannot fire until control returns to an event loop. By then the click
            // below has closed the box, so the active modal is the edit dialog again and not the
            // message box.
            when_modal([&](QWidget* again) {
                auto* still = qobject_cast<TodoEditDialog*>(again);
                ASSERT_NE(still, nullptr);
                kept = still->title_edit()->text();
                // Room has to be back before the second OK, or the save would be refused again and
                // the dialog would stay open.
                full.reset();
                accept_dialog(still);
            });
            box->button(QMessageBox::Ok)->click();
        });
        accept_dialog(dialog);
    });
    page->add_task(false);
    EXPECT_EQ(title, QStringLiteral("Add Todo Item"));
    EXPECT_EQ(failure, QStringLiteral("Failed to add todo item"));
    EXPECT_EQ(kept, QStringLiteral("Pay <b>rent</b>"));
    const auto stored = page->store()->get_todo_by_id(1);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title, QStringLiteral("Pay <b>rent</b>"));
    // A single row shows that the refused attempt left nothing behind.
    EXPECT_EQ(page->store()->get_all_todos().row_count(), 1);
    // An existing task's dialog is the edit dialog.
    EXPECT_EQ(TodoEditDialog(*stored, [this] { return now; }).windowTitle(), QStringLiteral("Edit Todo Item"));
}

TEST_F(TodoPageTest, FiltersFollowTheSpecifiedOrder)
{
    // With today at March 12, the due dates are March 12, 9 and 14. Hiding completed tasks drops
    // "Done" and leaves two; "Show Overdue Only" then keeps "Dropped", due on the 9th. A cancelled
    // task therefore still counts as overdue in this filter.
    add(QStringLiteral("Done"), now.date(), kCompleted);
    add(QStringLiteral("Dropped"), now.date().addDays(-3), kCancelled);
    add(QStringLiteral("Open"), now.date().addDays(2));
    auto page = make_page();
    QList<QCheckBox*> boxes;
    // Cards have tick boxes of their own, so the two filters are picked out by their text.
    for (QCheckBox* box : page->findChildren<QCheckBox*>())
        if (box->text() == u"Show Completed Tasks" || box->text() == u"Show Overdue Only")
            boxes << box;
    ASSERT_EQ(boxes.size(), 2);
    // The order in which findChildren returns the two is not relied on.
    QCheckBox* overdue = boxes[0]->text() == u"Show Overdue Only" ? boxes[0] : boxes[1];
    QCheckBox* completed = overdue == boxes[0] ? boxes[1] : boxes[0];
    completed->setChecked(false);
    EXPECT_EQ(page->cards(QStringLiteral("All Tasks")).size(), 2);
    overdue->setChecked(true);
    const auto cards = page->cards(QStringLiteral("All Tasks"));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->todo().title, QStringLiteral("Dropped"));
}

TEST_F(TodoPageTest, WeekAndMonthButtonsMoveTheListsAndHeadingsFollowTheDay)
{
    // Today is Wednesday, March 12, so the week runs from Monday the 10th to Sunday the 16th. The
    // task is due on the 19th, outside that week and inside the next one, March 17 to 23.
    add(QStringLiteral("Next week"), now.date().addDays(7));
    auto page = make_page();
    EXPECT_EQ(page->heading(QStringLiteral("This Week"))->text(), QStringLiteral("📅 This Week - Mar 10 to Mar 16, 2025"));
    EXPECT_TRUE(page->cards(QStringLiteral("This Week")).isEmpty());
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text() == u"Next Week ▶")
            button->click();
    EXPECT_EQ(page->heading(QStringLiteral("This Week"))->text(), QStringLiteral("📅 This Week - Mar 17 to Mar 23, 2025"));
    EXPECT_EQ(page->cards(QStringLiteral("This Week")).size(), 1);
    // The month moves on its own: the week shown stays in March while the month heading goes back
    // to February.
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text() == u"◀ Previous Month")
            button->click();
    EXPECT_EQ(page->heading(QStringLiteral("This Month"))->text(), QStringLiteral("📅 This Month - February 2025"));

    // Changing the clock alone does not alter the heading; refresh_data makes the page read the
    // day again.
    now = QDateTime(QDate(2025, 3, 13), QTime(0, 0, 5)); // past midnight
    page->refresh_data();
    EXPECT_EQ(page->heading(QStringLiteral("Today"))->text(), QStringLiteral("📅 Today's Tasks - March 13, 2025"));
}

TEST_F(TodoPageTest, MarkupInTitlesStaysText)
{
    add(QStringLiteral("<b>not bold</b>"), now.date());
    auto page = make_page();
    const auto cards = page->cards(QStringLiteral("All Tasks"));
    ASSERT_EQ(cards.size(), 1);
    bool found = false;
    for (QLabel* label : cards[0]->findChildren<QLabel*>())
        if (label->text() == u"<b>not bold</b>") {
            found = true;
            // text() returns the markup unchanged even when a label renders it in bold, so only
            // the format proves that it is shown literally.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    // Without this check the test would pass if no label carried the title at all.
    EXPECT_TRUE(found);
}

// The colour painted at the top-left inside a day's cell, on a grab of the calendar.
QColor cell_colour(CustomTodoCalendar* calendar, const QDate& day)
{
    // This is the object name Qt gives the table inside a QCalendarWidget; the lookup depends on
    // it.
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    const QImage image = calendar->grab().toImage();
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            // Row 0 holds the weekday names, so the search for the day's number starts below it.
            if (model->data(index).toInt() != day.day() || row < 1)
                continue;
            // The grid also shows the end of the previous month and the start of the next, so a
            // number such as 1 or 31 can appear twice. Keeping to days 8 to 21 avoids taking the
            // wrong cell; other days give an invalid colour.
            if (day.day() > 7 && day.day() < 22) {
                const QRect rect = view->visualRect(index);
                // The point lies 4 pixels in from the corner, clear of the cell's edge and of the
                // number in its middle. It is mapped from the table's viewport to the calendar
                // because the image shows the whole calendar.
                const QPoint point = view->viewport()->mapTo(calendar, rect.topLeft() + QPoint(4, 4));
                // The grab has device pixels: at a ratio of 2, point (10, 20) is read at pixel
                // (20, 40).
                return image.pixelColor(point * image.devicePixelRatio());
            }
        }
    return {};
}

// Sum of the differences per channel, from 0 for equal colours to 765 for black against white.
int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST_F(TodoPageTest, CalendarDaysAreFilledByHowManyTasksAreDone)
{
    // March 10 has one of three tasks done and expects "warning", March 14 has its one task done
    // and expects "success", and March 18 has just a cancelled task, none done, and expects
    // "error". March 13 stays empty and serves as the plain cell.
    add(QStringLiteral("A"), QDate(2025, 3, 10), kCompleted);
    add(QStringLiteral("B"), QDate(2025, 3, 10));
    add(QStringLiteral("C"), QDate(2025, 3, 10));
    add(QStringLiteral("D"), QDate(2025, 3, 14), kCompleted);
    add(QStringLiteral("E"), QDate(2025, 3, 18), kCancelled);
    auto page = make_page();
    // The calendar's tab is selected and the page shown before the grab, so that the cells are
    // laid out and visualRect gives real positions.
    page->main_tabs()->setCurrentIndex(0);
    page->show();
    CustomTodoCalendar* calendar = page->calendar_view()->calendar();
    EXPECT_EQ(calendar->marks(QDate(2025, 3, 10)).completed, 1);
    EXPECT_EQ(calendar->marks(QDate(2025, 3, 10)).total, 3);
    const QString theme = QStringLiteral("light");
    const QMap<QDate, QString> expected{{QDate(2025, 3, 10), QStringLiteral("warning")},
                                        {QDate(2025, 3, 14), QStringLiteral("success")},
                                        {QDate(2025, 3, 18), QStringLiteral("error")}};
    // A fill is the state's colour at alpha 200 over the plain cell.
    const QColor plain = cell_colour(calendar, QDate(2025, 3, 13));
    const auto blended = [&](const QString& state) {
        const QColor top = get_calendar_color_for_state(state, theme);
        // The weights 200 and 55 add up to 255. A channel of 100 over 255 gives (20000 + 14025) /
        // 255 = 133 in whole numbers.
        const auto mix = [](int over, int under) { return (over * 200 + under * 55) / 255; };
        return QColor(mix(top.red(), plain.red()), mix(top.green(), plain.green()), mix(top.blue(), plain.blue()));
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QColor painted = cell_colour(calendar, it.key());
        ASSERT_TRUE(painted.isValid());
        QString nearest;
        // Far above the largest possible distance of 765, so the first state tried always replaces
        // it.
        int best = 1 << 30;
        // The nearest state is sought instead of an exact colour, which tolerates small rounding
        // differences in painting.
        for (const QString& state : {QStringLiteral("success"), QStringLiteral("warning"), QStringLiteral("error"),
                                     QStringLiteral("neutral")}) {
            const int d = distance(painted, blended(state));
            if (d < best) {
                best = d;
                nearest = state;
            }
        }
        EXPECT_EQ(nearest, *it) << it.key().toString(Qt::ISODate).toStdString();
    }
    EXPECT_GT(distance(plain, blended(QStringLiteral("error"))), 60) << "no task, no fill";
}

TEST_F(TodoPageTest, CalendarDayListAndHistoryShowTheTasks)
{
    TodoItem urgent = item(QStringLiteral("Urgent thing"));
    urgent.priority = QStringLiteral("Urgent");
    urgent.due_date = QDate(2025, 3, 31);
    // Ten characters longer than the day list shows: the entry below ends after 50 of them with an
    // ellipsis.
    urgent.description = QString(60, u'x');
    ASSERT_TRUE(make_store()->add_todo(urgent));
    auto page = make_page();
    page->calendar_view()->select_day(QDate(2025, 3, 31));
    auto* list = page->calendar_view()->day_list();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("📋 🟢 Urgent thing\n   ") + QString(50, u'x') + QStringLiteral("..."));
    EXPECT_EQ(page->main_tabs()->currentIndex(), 1) << "a clicked day shows the task management tab";

    TodoHistoryWidget* history = page->history_view();
    history->date_filter()->setCurrentText(QStringLiteral("This Year"));
    EXPECT_EQ(history->table()->rowCount(), 1);
    EXPECT_TRUE(history->summary()->text().contains(QStringLiteral("Total: 1")));
    // The one task is still pending, so this filter empties the table and the summary changes from
    // totals to a plain message.
    history->status_filter()->setCurrentText(kCompleted);
    EXPECT_EQ(history->table()->rowCount(), 0);
    EXPECT_EQ(history->summary()->text(), QStringLiteral("No tasks found matching the current filters."));
}

// Without OAuth client credentials the page says they are missing and how to
// add them; it offers no browser and blames no network.
TEST_F(TodoPageTest, ConnectingWithoutClientCredentialsSaysHowToAddThem)
{
    // Credentials set on the machine that runs the tests would otherwise be picked up. The change
    // applies to the whole process and is not undone afterwards.
    for (const char* name : {"GOOGLE_OAUTH_CLIENT_ID", "GOOGLE_OAUTH_CLIENT_SECRET", "GOOGLE_OAUTH_PROJECT_ID"})
        qunsetenv(name);
    auto page = make_page();
    QStringList titles;
    QString text;
    when_message_box([&](QMessageBox* box) {
        titles << box->windowTitle();
        text = box->text();
        // Falls back to reject() for a box without an OK button, so the test does not hang on it.
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text() == u"🔗 Connect Google Tasks")
            button->click();
    ASSERT_TRUE(wait_until([&] { return !titles.isEmpty(); }));
    QTest::qWait(100);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Google Tasks Not Configured")});
    EXPECT_TRUE(text.contains(QStringLiteral("credentials are missing")));
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(
        QDir(data->data_dir()).absoluteFilePath(QStringLiteral("config/google_oauth_credentials.json")))))
        << text.toStdString();
    for (const char* name : {"GOOGLE_OAUTH_CLIENT_ID", "GOOGLE_OAUTH_CLIENT_SECRET", "GOOGLE_OAUTH_PROJECT_ID"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(text.contains(QStringLiteral("Network connectivity")));
}

// A tick on a card shows at once on the calendar and in Task History; a
// change of the file made outside the page (a sync, another view) reaches
// every view of the page too.
TEST_F(TodoPageTest, EveryViewFollowsTheStoredTasks)
{
    add(QStringLiteral("Pay rent"), now.date());
    add(QStringLiteral("Call bank"), now.date());
    auto page = make_page();
    page->show();
    CustomTodoCalendar* calendar = page->calendar_view()->calendar();
    TodoHistoryWidget* history = page->history_view();
    history->date_filter()->setCurrentText(QStringLiteral("This Year"));
    // Task History as the user opens it, then back to the task lists.
    const auto history_status = [&](const QString& title) {
        page->main_tabs()->setCurrentIndex(2);
        // Goes back to the task lists on both ways out, the early return and "absent".
        const auto back = qScopeGuard([&] { page->main_tabs()->setCurrentIndex(1); });
        for (int row = 0; row < history->table()->rowCount(); ++row) {
            bool titled = false;
            QString status;
            for (int column = 0; column < history->table()->columnCount(); ++column) {
                const QTableWidgetItem* cell = history->table()->item(row, column);
                const QString text = cell ? cell->text() : QString();
                // Cells are recognised by their text and not by column number, so the columns may
                // change places. A matching row with neither a pending nor a completed status
                // gives an empty string, which differs from "absent".
                titled = titled || text == title;
                if (text == kPending || text == kCompleted)
                    status = text;
            }
            if (titled)
                return status;
        }
        return QStringLiteral("absent");
    };
    ASSERT_EQ(calendar->marks(now.date()).completed, 0);
    ASSERT_EQ(history_status(QStringLiteral("Pay rent")), kPending);

    // One change and what the views must show after it. The steps build on each other, so their
    // order matters.
    struct Step {
        const char* what;
        std::function<void()> change;
        int completed_today, total_today;
        QString pay_rent, call_bank, summary_part;
    };
    // The percentages follow from the counts: 1 of 2 is 50.0, 2 of 2 is 100.0, and with a third,
    // open task 2 of 3 is 66.7.
    const std::vector<Step> steps = {
        {"a tick on the card",
         [&] {
             const auto cards = page->cards(QStringLiteral("All Tasks"));
             for (TodoItemWidget* card : cards)
                 if (card->todo().title == QStringLiteral("Pay rent"))
                     card->findChild<QCheckBox*>()->click();
         },
         1, 2, kCompleted, kPending, QStringLiteral("Completed: 1 (50.0%)")},
        {"a change written outside the page",
         [&] {
             // A second store stands for the outside writer. Id 2 is "Call bank", the second task
             // added above.
             auto store = make_store();
             ASSERT_TRUE(store->set_completed(2, true));
         },
         2, 2, kCompleted, kCompleted, QStringLiteral("Completed: 2 (100.0%)")},
        {"a task added outside the page",
         [&] { add(QStringLiteral("Buy milk"), now.date()); },
         2, 3, kCompleted, kCompleted, QStringLiteral("Completed: 2 (66.7%)")},
    };
    for (const Step& step : steps) {
        step.change();
        // A change made outside the page may arrive through the event loop, so the calendar's
        // counts are awaited before the history is read.
        EXPECT_TRUE(wait_until([&] {
            const auto marks = calendar->marks(now.date());
            return marks.completed == step.completed_today && marks.total == step.total_today;
        })) << step.what << ": " << calendar->marks(now.date()).completed;
        EXPECT_EQ(history_status(QStringLiteral("Pay rent")), step.pay_rent) << step.what;
        EXPECT_EQ(history_status(QStringLiteral("Call bank")), step.call_bank) << step.what;
        // history_status has switched back to the task lists, so Task History is opened once more
        // for its summary.
        page->main_tabs()->setCurrentIndex(2);
        EXPECT_TRUE(history->summary()->text().contains(step.summary_part))
            << step.what << ": " << history->summary()->text().toStdString();
        page->main_tabs()->setCurrentIndex(1);
    }
    EXPECT_EQ(page->cards(QStringLiteral("All Tasks")).size(), 3);
}

class TodoPageGoogleTest : public GoogleFixture {};

TEST_F(TodoPageGoogleTest, SigningInFromThePageImportsAndLeavesOneSyncButton)
{
    google.add_task(QStringLiteral("@default"), {{QStringLiteral("title"), QStringLiteral("From Google")}});
    // No token file has been written in this test, so the page starts signed out and offers to
    // connect.
    TodoTrackerWidget page(data.get(), AppConfig{}, nullptr, options(), [this] { return now; });
    ASSERT_EQ(page.google_button_texts(), QStringList{QStringLiteral("🔗 Connect Google Tasks")});
    QString outcome;
    when_message_box([&](QMessageBox* ask) {
        EXPECT_EQ(ask->windowTitle(), QStringLiteral("Google Tasks Authentication"));
        ask->button(QMessageBox::Yes)->click();
        // The second handler can be armed after the click because its timer needs the event loop
        // to turn first. It passes over a busy dialog and waits for the next message box, the one
        // with the result.
        when_message_box([&](QMessageBox* told) {
            outcome = told->windowTitle();
            told->button(QMessageBox::Ok)->click();
        });
    });
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == u"🔗 Connect Google Tasks")
            button->click();
    // Consent, token exchange and import run over HTTP with other threads, so the click returns
    // before the outcome is known.
    ASSERT_TRUE(wait_until([&] { return !outcome.isEmpty(); }));
    EXPECT_EQ(outcome, QStringLiteral("Authentication & Sync Successful"));
    ASSERT_TRUE(wait_until([&] { return page.google_button_texts() == QStringList{QStringLiteral("🔄 Sync from Google")}; }));
    EXPECT_EQ(page.store()->get_all_todos().row_count(), 1);
    EXPECT_TRUE(page.store()->is_google_tasks_available());
    // One visit covers both sign-in and import: the import does not ask for consent again.
    EXPECT_EQ(browser_visits, 1);
}

// Google takes its time over an import: the page shows it is busy, the event
// loop keeps turning, and Cancel closes the busy dialog at once and drops the
// late answer (no result box, nothing added).
TEST_F(TodoPageGoogleTest, ASlowSyncLeavesThePageAnsweringAndCancelEndsItAtOnce)
{
    // The token file has to exist before the page is built, so that its store starts out signed
    // in.
    signed_in_token();
    TodoTrackerWidget page(data.get(), AppConfig{}, nullptr, options(), [this] { return now; });
    ASSERT_TRUE(page.store()->is_google_tasks_available());
    // The import of a new store has run before the slow one starts.
    ASSERT_TRUE(wait_until([&] { return google.count(QStringLiteral("GET"), QStringLiteral("/")) > 0; }));
    // The count shows that the first import's request was made, not that its answer was handled;
    // this pause leaves time for that. Otherwise the late task could slip into the first import,
    // or the delay could hit the wrong request.
    QTest::qWait(200);
    google.add_task(QStringLiteral("@default"), {{QStringLiteral("title"), QStringLiteral("Arrives late")}});
    // Three seconds is below the 5000 ms request timeout in options(), so the answer does arrive
    // late and does not turn into a timeout error.
    google.delay_next(1, 3000);
    QStringList boxes;
    // Records a box if one appears; the list is expected to stay empty.
    when_message_box([&](QMessageBox* box) { boxes << box->windowTitle(); box->close(); });
    // Ten ticks of 20 ms can only be counted if the event loop keeps turning while the request is
    // still waiting.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == u"⬇️ Sync from Google")
            button->click();
    QProgressDialog* busy = page.findChild<QProgressDialog*>();
    ASSERT_NE(busy, nullptr);
    ASSERT_TRUE(wait_until([&] { return ticks >= 10; }));
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(busy->labelText(), QStringLiteral("Syncing from Google Tasks..."));
    // Cancel may delete the dialog or just hide it; the guarded pointer lets the check below
    // accept both.
    QPointer<QProgressDialog> guard(busy);
    QPushButton* cancel = nullptr;
    for (QPushButton* button : busy->findChildren<QPushButton*>())
        if (button->text() == u"Cancel")
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_TRUE(!guard || !guard->isVisible());
    // Counted from the cancel, this is longer than the 3000 ms delay, so the answer has come
    // before the checks run.
    QTest::qWait(3500);   // the late answer comes and is dropped
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u',').toStdString();
    EXPECT_EQ(page.store()->get_all_todos().row_count(), 0);
}

TEST(TodoHistoryRangeTest, RangesAreInclusiveAndCountFromToday)
{
    // A Monday and the last day of a month, which puts the boundaries to the test: "This Week"
    // starts today, and "Last Month" has to end on February 28 although there is no February 31.
    const QDate today(2025, 3, 31);
    // The start is today minus 30 days, and both ends count, so the range covers 31 dates.
    EXPECT_EQ(history_range(QStringLiteral("Last 30 Days"), today, {}, {}), (std::pair{QDate(2025, 3, 1), today}));
    EXPECT_EQ(history_range(QStringLiteral("This Week"), today, {}, {}), (std::pair{today, QDate(2025, 4, 6)}));
    EXPECT_EQ(history_range(QStringLiteral("Last Month"), today, {}, {}),
              (std::pair{QDate(2025, 2, 1), QDate(2025, 2, 28)}));
    EXPECT_EQ(history_range(QStringLiteral("Last Week"), today, {}, {}),
              (std::pair{QDate(2025, 3, 24), QDate(2025, 3, 30)}));
    // "All Time" has no limits, which is expressed as an empty result and not as a very wide
    // range.
    EXPECT_FALSE(history_range(QStringLiteral("All Time"), today, {}, {}));
}

} // namespace
} // namespace kestrova::todos::testing
