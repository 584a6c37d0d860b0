/*
 * Drives the habit tracker page through its own controls, over a real store in a temporary folder,
 * and checks what the cards, the progress panel and the statistics show and what the store then
 * holds. Tests that need their own habits write the definitions CSV first and build the page
 * afterwards; a fresh folder gives twelve default habits. Some effects of a click show at once,
 * others arrive through the event loop and are awaited. Cards are looked up again after a change,
 * because a reload can replace them.
 */
#include "modules/habits/models/habit_data_model.h"
#include "modules/habits/widgets/habit_card.h"
#include "modules/habits/widgets/habit_form.h"
#include "modules/habits/widgets/habit_management_dialog.h"
#include "modules/habits/widgets/habit_panels.h"
#include "modules/habits/widgets/habit_tracker_widget.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "shell/modal_answerer.h"
#include "kit/themes/theme_resources.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "modules/attendance/tracker_test_files.h"
#include "support/eventually.h"
#include "support/full_disk.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::habits;

namespace {

using kestrova::test::read_all;
using kestrova::test::write_all;

// Rows appended to this must follow its ten fields in order; the tests leave the description
// empty, hence the double comma after the name.
const QByteArray kDefinitionsHeader = "id,name,description,category,frequency,target_count,is_active,color,icon,created_at\n";

class HabitPageTest : public ::testing::Test {
protected:
    // Asks the store for the path, so a file written here is the one the page's model reads.
    QString definitions_path() const
    {
        return data.get_file_path(QStringLiteral("habits"), QStringLiteral("habit_definitions.csv"));
    }
    std::unique_ptr<HabitTrackerWidget> make_page()
    {
        return std::make_unique<HabitTrackerWidget>(&data, config);
    }
    // The page shown in a 1400 x 900 window under the theme's sheet (the test
    // clears the sheet at its end).
    std::unique_ptr<HabitTrackerWidget> shown_page(const char* theme)
    {
        // Layout and pixel checks need real sizes, so this waits for the window to be exposed and
        // then lets pending layout events run. The style sheet belongs to the application and
        // outlives the returned page.
        init_theme_resources();
        qApp->setStyleSheet(read_theme_sheet(QString::fromLatin1(theme)));
        auto page = make_page();
        // The page gets what the sidebar leaves of the window's width, the narrower and therefore
        // harder case for wrapping names.
        page->resize(1400 - AppConfig{}.sidebar_width, 900);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QApplication::processEvents();
        return page;
    }
    // Declared before the store that works in it, so the folder is removed last.
    QTemporaryDir dir;
    DataManager data{dir.path()};
    AppConfig config;
};

struct MessageCase {
    int completed;
    int total;
    const char* message;
};

class ProgressMessageTest : public ::testing::TestWithParam<MessageCase> {};

// The rules overlap, so their order counts: 10 of 10 also passes the bar that 8 of 10 reaches, and
// 0 of 0 also has nothing completed, yet each must get its own message. The panel is tested alone,
// without a store.
TEST_P(ProgressMessageTest, FirstMatchingRuleChoosesTheMessage)
{
    HabitProgressWidget panel;
    panel.update_progress(GetParam().completed, GetParam().total);
    EXPECT_EQ(panel.message_text(), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Days, ProgressMessageTest,
    ::testing::Values(MessageCase{8, 10, "Great progress! You're almost there!"},
                      MessageCase{5, 10, "Good work! Keep going!"},
                      MessageCase{4, 10, "You've got this! Every habit counts!"},
                      MessageCase{10, 10, "🎉 Congratulations! All habits completed today!"},
                      MessageCase{0, 10, "Start your day by completing your habits!"},
                      MessageCase{0, 0, "No habits configured. Add some habits to get started!"}));

TEST_F(HabitPageTest, FreshFolderShowsTwelveCardsInRowsOfThree)
{
    auto page = make_page();
    EXPECT_EQ(page->grid()->card_count(), 12);
    EXPECT_EQ(page->progress()->completion_text(), QStringLiteral("0 / 12 habits completed"));
    // Entry 1 is today's completion; later tests read it to see whether the statistics have
    // followed a tick.
    EXPECT_EQ(page->stats()->values(), QStringList({QStringLiteral("12"), QStringLiteral("0%"), QStringLiteral("0%"),
                                                    QStringLiteral("0 days")}));
}

// On the page in a 1400 x 900 window every default habit name is shown
// whole, wrapped within its card rather than cut.
TEST_F(HabitPageTest, CardNamesAreShownWholeAtTheDefaultWindowSize)
{
    for (const char* theme : {"light", "dark", "colorwave"}) {
    auto page = shown_page(theme);
    ASSERT_EQ(page->grid()->card_count(), 12);
    for (QLabel* name : page->findChildren<QLabel*>()) {
        // The name label has a different object name once its habit is completed, so both are
        // accepted; other labels are skipped.
        if (name->objectName() != u"habitName" && name->objectName() != u"habitNameCompleted")
            continue;
        EXPECT_FALSE(name->text().endsWith(u'…')) << name->text().toStdString();
        // A wrapped label needs more height the narrower it is. Less than heightForWidth() would
        // mean that lines are cut off.
        EXPECT_GE(name->height(), name->heightForWidth(name->width())) << name->text().toStdString();
        // A label's geometry is in its parent's coordinates, so it can be compared directly with
        // the card's contents rectangle.
        EXPECT_TRUE(name->parentWidget()->contentsRect().contains(name->geometry())) << name->text().toStdString();
        // The card as a whole must also be as tall as its layout needs at this width, margins
        // included; otherwise its rows would be squeezed.
        EXPECT_GE(name->parentWidget()->height(), name->parentWidget()->layout()->totalHeightForWidth(name->parentWidget()->width()))
            << theme << ": " << name->text().toStdString();
    }
    }
    // The tests share one application object, so a sheet left behind would style the pages of
    // later tests.
    qApp->setStyleSheet({});
}

// A card's texts sit on the card itself: the dark sheet's colour for widgets
// in a scroll area must not paint boxes behind them.
TEST_F(HabitPageTest, CardTextsSitOnTheCardsOwnColourInEveryTheme)
{
    for (const char* theme : {"light", "dark", "colorwave"}) {
        auto page = shown_page(theme);
        QWidget* card = page->grid()->card(1);
        ASSERT_NE(card, nullptr);
        const QImage image = card->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // Widget positions are in logical pixels, the grabbed image in device pixels: at a ratio
        // of 2, the point (10, 4) is read from pixel (20, 8).
        const auto at = [&](QPoint point) {
            return image.pixelColor((QPointF(point) * ratio).toPoint()).name().toStdString();
        };
        // The reference colour comes from the card itself, near its top edge and half way across,
        // so the test needs no colour values of the themes.
        const std::string card_colour = at({card->width() / 2, 4});
        const QList<QLabel*> texts = card->findChildren<QLabel*>();
        // Keeps the loop below from passing because no labels were found.
        ASSERT_GE(texts.size(), 3);
        for (QLabel* text : texts) {
            // The top right corner: the texts start at the left.
            EXPECT_EQ(at(text->geometry().topRight() + QPoint(-1, 1)), card_colour)
                << theme << ": " << text->objectName().toStdString();
        }
        // Beside its indicator, at the right, the check box shows the card too.
        QWidget* check = card->findChild<QCheckBox*>(QStringLiteral("habitCheckBox"));
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(at(check->geometry().topRight() + QPoint(-1, check->height() / 2)), card_colour) << theme;
    }
    qApp->setStyleSheet({});
}

TEST_F(HabitPageTest, SevenHabitsLayOutAsThreeThreeOne)
{
    QByteArray rows = kDefinitionsHeader;
    for (int id = 1; id <= 7; ++id)
        rows += QByteArray::number(id) + ",H" + QByteArray::number(id) + ",,Other,Daily,1,True,#123456,x,2025-01-01 00:00:00\n";
    write_all(definitions_path(), rows);
    auto page = make_page();
    QGridLayout* grid = page->grid()->grid();
    int row = 0, column = 0, span = 0;
    // The spans are not looked at, so one variable takes both. Cards fill rows of three from 0:
    // card 7 has index 6, giving row 2 and column 0; card 6 has index 5, giving row 1 and column
    // 2.
    grid->getItemPosition(grid->indexOf(page->grid()->card(7)), &row, &column, &span, &span);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 0);
    grid->getItemPosition(grid->indexOf(page->grid()->card(6)), &row, &column, &span, &span);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 2);
    // Seven cards use rows 0 to 2. The row after them takes the spare height, which keeps the
    // cards together at the top.
    EXPECT_EQ(grid->rowStretch(3), 1);
}

TEST_F(HabitPageTest, TargetThreeTicksToFullInOneStepAndBack)
{
    write_all(definitions_path(), kDefinitionsHeader + "1,Push-ups,,Fitness,Daily,3,True,#4CAF50,💪,2025-01-01 00:00:00\n");
    auto page = make_page();
    // A single click goes from 0 to the full target of 3, not to 1, and the next one goes back to
    // 0.
    page->grid()->card(1)->check_box()->click();
    EXPECT_EQ(page->grid()->card(1)->findChild<QLabel*>(QStringLiteral("habitProgress"))->text(),
              QStringLiteral("3/3 (100%)"));
    EXPECT_EQ(page->grid()->card(1)->objectName(), QStringLiteral("habitCardCompleted"));
    EXPECT_EQ(page->progress()->completion_text(), QStringLiteral("1 / 1 habits completed"));
    // The card and the progress panel have changed by the time click() returns; the statistics may
    // follow later through the event loop, hence the waiting comparison.
    QTRY_COMPARE(page->stats()->values().at(1), QStringLiteral("100%"));
    page->grid()->card(1)->check_box()->click();
    EXPECT_EQ(page->grid()->card(1)->findChild<QLabel*>(QStringLiteral("habitProgress"))->text(),
              QStringLiteral("0/3 (0%)"));
    QTRY_COMPARE(page->progress()->completion_text(), QStringLiteral("0 / 1 habits completed"));
    // Unticking updates the day's record and neither deletes it nor adds a second one.
    EXPECT_EQ(page->model()->get_all_records().row_count(), 1);
}

TEST_F(HabitPageTest, NextIsOffOnTodayAndStatsStayOnToday)
{
    auto page = make_page();
    page->grid()->card(1)->check_box()->click();
    // One of twelve habits is 8.33 %, shown as 8%.
    QTRY_COMPARE(page->stats()->values().at(1), QStringLiteral("8%"));
    EXPECT_FALSE(page->next_button()->isEnabled());
    page->go_previous();
    EXPECT_TRUE(page->next_button()->isEnabled());
    // The progress panel follows the day on view, where nothing is ticked, while the statistics
    // keep today's 8%.
    EXPECT_EQ(page->progress()->completion_text(), QStringLiteral("0 / 12 habits completed"));
    EXPECT_EQ(page->stats()->values().at(1), QStringLiteral("8%"));
    page->go_next();
    EXPECT_FALSE(page->next_button()->isEnabled());
    // The call goes past the disabled button, so go_next() itself must refuse to move beyond
    // today.
    page->go_next();
    EXPECT_EQ(page->current_date(), QDate::currentDate());
}

// The progress panel names the day it counts: "Today's Progress" only for today.
TEST_F(HabitPageTest, APastDayIsNotCalledToday)
{
    auto page = make_page();
    EXPECT_EQ(page->progress()->title_text(), QStringLiteral("Today's Progress"));
    page->go_previous();
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // The C locale gives English day and month names whatever the system's language is.
    EXPECT_EQ(page->progress()->title_text(),
              QStringLiteral("Progress on ") + QLocale::c().toString(yesterday, QStringLiteral("ddd, MMM d, yyyy")));
    page->go_today();
    EXPECT_EQ(page->progress()->title_text(), QStringLiteral("Today's Progress"));
    EXPECT_EQ(progress_message(2, 2, false), QStringLiteral("🎉 Congratulations! All habits completed that day!"));
}

// A tick the store could not save (a full disk) is taken back on its card,
// and the one box says so.
TEST_F(HabitPageTest, ARefusedTickIsUnticked)
{
    write_all(definitions_path(), kDefinitionsHeader + "1,Read,,Learning,Daily,1,True,#4CAF50,📖,2025-01-01 00:00:00\n");
    auto page = make_page();
    HabitCard* card = page->grid()->card(1);
    ASSERT_NE(card, nullptr);
    // Has to exist before the click, because a modal box would otherwise wait for a user; it keeps
    // each box it met in seen.
    test::ModalAnswerer answers;
    {
        // The full disk lasts only for this block, so just the save made by the click fails and
        // the page recovers with a working store.
        kestrova::testing::FullDisk full;
        card->check_box()->click();
    }
    ASSERT_TRUE(kestrova::testing::eventually([&] { return !answers.seen.isEmpty(); }));
    EXPECT_EQ(answers.seen[0].title, QStringLiteral("Save Error"));
    HabitCard* shown = page->grid()->card(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->check_box()->isChecked());
    // With a target of 1 an open habit shows no percentage, unlike the "0/3 (0%)" of a larger
    // target.
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("habitProgress"))->text(), QStringLiteral("0/1"));
    EXPECT_EQ(page->progress()->completion_text(), QStringLiteral("0 / 1 habits completed"));
    EXPECT_EQ(page->model()->get_all_records().row_count(), 0);
}

// A change by another part of the application reloads the page, after the
// change's own handler has returned.
TEST_F(HabitPageTest, OutsideChangeReloadsThePageAfterTheHandler)
{
    auto page = make_page();
    HabitCard* old_card = page->grid()->card(2);
    QPointer<HabitCard> watch(old_card);
    // A second model on the same store saves without the page's knowledge, so the page can learn
    // of the change only through the store.
    HabitDataModel other(&data);
    HabitRecord record = other.get_or_create_daily_records(QDate::currentDate()).at(1);
    record.completed_count = 1;
    record.update_completion_status(QDateTime::currentDateTime());
    ASSERT_TRUE(other.save_habit_record(record));
    // The save has already returned here, but no events have run since. Deleting cards within the
    // signal could destroy a widget whose own handler is still running.
    EXPECT_EQ(page->grid()->card(2), old_card); // not rebuilt inside the store's signal
    // The QPointer turns null when the old card is deleted, which shows that the reload has
    // happened; from then on old_card must not be used.
    QTRY_VERIFY(watch.isNull());
    EXPECT_TRUE(page->grid()->card(2)->check_box()->isChecked());
}

TEST_F(HabitPageTest, NamesAreShownAsTextAndBadColoursFallBack)
{
    // The colour value holds a brace that would close its style rule and open another for all
    // widgets. It has no comma, so it stays one CSV field.
    write_all(definitions_path(), kDefinitionsHeader
                                      + "1,<img src=x><b>bold</b>,,Other,Daily,1,True,red;} QWidget{color:red,<i>,"
                                        "2025-01-01 00:00:00\n");
    auto page = make_page();
    HabitCard* card = page->grid()->card(1);
    auto* name = card->findChild<QLabel*>(QStringLiteral("habitName"));
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("<img src=x><b>bold</b>"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("habitIcon"))->textFormat(), Qt::PlainText);
    // Qt tooltips turn into rich text when the text looks like HTML, and a plain text format on
    // the label does not cover them, so the name must be escaped there.
    EXPECT_FALSE(card->check_box()->toolTip().contains(QStringLiteral("<img")));
    card->check_box()->click();
    card = page->grid()->card(1);
    // The fallback #0e639c is 14, 99, 156 in decimal, the same colour that the completed card's
    // tint below uses at a tenth of its strength.
    EXPECT_EQ(card->property("habitColor").toString(), QStringLiteral("#0e639c"));
    EXPECT_FALSE(card->styleSheet().contains(QStringLiteral("red")));
    EXPECT_TRUE(card->styleSheet().contains(QStringLiteral("rgba(14, 99, 156, 0.1)")));
}

TEST_F(HabitPageTest, BrokenDefinitionsFileStillBuildsThePage)
{
    // The quote never closes, so no row can be read. The page must open empty, without the twelve
    // defaults, since a definitions file does exist.
    write_all(definitions_path(), "id,name\n1,\"never closed\n");
    auto page = make_page();
    EXPECT_EQ(page->grid()->card_count(), 0);
    EXPECT_EQ(page->progress()->message_text(), QStringLiteral("No habits configured. Add some habits to get started!"));
}

TEST_F(HabitPageTest, DeactivatedHabitLeavesTheGridAndKeepsItsRecords)
{
    auto page = make_page();
    page->grid()->card(3)->check_box()->click();
    HabitManagementDialog dialog(page->model());
    // The dialog is made here and not by the page, so the test links its signal to the reload
    // itself.
    QObject::connect(&dialog, &HabitManagementDialog::habits_updated, page.get(), &HabitTrackerWidget::refresh_data);
    QList<QCheckBox*> actives;
    for (QCheckBox* box : dialog.list_widget()->findChildren<QCheckBox*>())
        actives.append(box);
    // One box per habit is what makes index 2 stand for habit 3; any further check box in the list
    // would shift it.
    ASSERT_EQ(actives.size(), 12);
    actives[2]->click();
    EXPECT_EQ(page->grid()->card_count(), 11);
    EXPECT_EQ(page->grid()->card(3), nullptr);
    // The record from the earlier tick survives although its card is gone.
    EXPECT_EQ(page->model()->get_all_records().row_count(), 1);
}

TEST_F(HabitPageTest, EmptyIconIsStoredAsCheckMark)
{
    auto page = make_page();
    HabitManagementDialog dialog(page->model());
    test::ModalAnswerer answers;
    auto* name = dialog.add_form()->findChild<QLineEdit*>();
    name->setText(QStringLiteral("Walk"));
    // The icon field is recognised by its preset check mark, which is then cleared to submit an
    // empty icon.
    for (QLineEdit* edit : dialog.add_form()->findChildren<QLineEdit*>()) {
        if (edit->text() == QStringLiteral("✓"))
            edit->clear();
    }
    dialog.findChild<QPushButton*>(QStringLiteral("habitAddButton"))->click();
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].text, QStringLiteral("Habit added successfully"));
    const Table habits = page->model()->get_all_habits();
    // Rows count from 0, so row 12 is the thirteenth habit, added after the twelve defaults.
    EXPECT_EQ(habits.cell(12, QStringLiteral("icon")).text_value(), QStringLiteral("✓"));
    EXPECT_EQ(habits.cell(12, QStringLiteral("name")).text_value(), QStringLiteral("Walk"));
    QTRY_COMPARE(page->grid()->card_count(), 13);
}

} // namespace
