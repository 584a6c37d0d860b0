/*
 * Drives the attendance page through its own widgets, ticking periods, choosing days and pressing
 * buttons, then checks both what reached the store and what the widgets show. The page and the
 * separate store used for checking share one DataManager over a temporary directory, so records
 * seeded through the store appear on the page and page edits can be read back. Ticks and notes are
 * saved after a delay, so tests wait for data_changed before reading the store. Wherever a click
 * opens a message box, a ModalAnswerer has to exist before that click, because the box blocks
 * until it is answered. The last test checks the record filter alone, without a page.
 */
#include "modules/attendance/widgets/attendance_records_tab.h"
#include "modules/attendance/widgets/attendance_theme.h"
#include "modules/attendance/widgets/custom_attendance_calendar.h"
#include "modules/attendance/models/semester_manager.h"
#include "modules/attendance/widgets/semester_management_widget.h"
#include "kit/themes/theme_resources.h"
#include "modules/attendance/widgets/simple_attendance_tracker_widget.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "shell/modal_answerer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::attendance;

namespace {

// Builds a record whose first `present` periods are present and the rest absent: 4 gives periods 0
// to 3 present, 4 to 7 absent, and a share of 50 %. With `holiday` set, `present` is ignored and
// all eight entries become kHoliday. Semester 3 and 2025-2026 are fixed whatever the date, so
// tests that check how the semester is chosen must save through the page instead.
SimpleAttendanceRecord day_record(const QDate& date, int present, bool holiday = false, const QString& notes = {})
{
    auto periods = SimpleAttendanceRecord::default_periods();
    for (int i = 0; i < 8; ++i)
        periods[size_t(i)] = holiday ? kHoliday : i < present ? kPresent : kAbsent;
    // The C locale keeps the day name English on every machine, which the search for "FRIDAY" in
    // the filter test relies on.
    return SimpleAttendanceRecord::make(date.toString(QStringLiteral("yyyy-MM-dd")),
                                        QLocale::c().dayName(date.dayOfWeek()), 3, QStringLiteral("2025-2026"),
                                        periods, holiday, notes);
}

// Member order matters here. Each member uses those declared above it, and destruction runs in
// reverse, so the page goes first while the store, the DataManager and the directory still exist.
// A page that saves a pending edit as it closes needs them.
class AttendancePageTest : public ::testing::Test {
protected:
    AttendancePageTest()
    {
        // The joining year has to be set before the page is built from the config. With 2024, July
        // 2025 falls in semester 3 and March 2028 in semester 8, as the tests below expect.
        config.college_joining_year = 2024;
        page = std::make_unique<SimpleAttendanceTrackerWidget>(&data, config);
        // A short delay keeps the tests quick, yet clicks made in a row without running the event
        // loop still fall into one save.
        page->set_auto_save_interval(20);
    }
    // Finds a box by its label, which counts from 1, while the record's array counts from 0:
    // period(5) belongs to periods[4].
    QCheckBox* period(int n) const
    {
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            if (box->text() == QStringLiteral("Period %1").arg(n))
                return box;
        }
        return nullptr;
    }
    QTextEdit* notes() const { return page->findChild<QTextEdit*>(); }
    // Reads through the store and not the page, so an edit that is still waiting to be saved does
    // not show up here.
    std::optional<SimpleAttendanceRecord> stored(const QDate& date) const
    {
        return store.get_record_by_date(date.toString(QStringLiteral("yyyy-MM-dd")));
    }

    QTemporaryDir dir;
    DataManager data{dir.path()};
    AppConfig config;
    SimpleAttendanceDataManager store{&data};
    std::unique_ptr<SimpleAttendanceTrackerWidget> page;
};

TEST_F(AttendancePageTest, ThreeQuickTicksSaveOnce)
{
    page->select_date(QDate(2025, 7, 7));
    // Created after the day is chosen, so only signals caused by the ticks are counted.
    QSignalSpy saved(page.get(), &SimpleAttendanceTrackerWidget::data_changed);
    period(1)->click();
    period(2)->click();
    period(5)->click();
    // The event loop first runs here, after all three clicks, so the timer cannot fire between
    // them. 5000 ms is only the upper limit; the wait ends with the first signal.
    ASSERT_TRUE(saved.wait(5000));
    EXPECT_FALSE(page->auto_save_pending());
    EXPECT_EQ(saved.size(), 1);
    const auto record = stored(QDate(2025, 7, 7));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->present_periods, 3);
    EXPECT_EQ(record->periods[4], kPresent);
    EXPECT_EQ(record->semester, 3);
    EXPECT_EQ(record->academic_year, QStringLiteral("2025-2026"));
    EXPECT_EQ(record->day, QStringLiteral("Monday"));

    // Loading a day with a record saves nothing.
    page->select_date(QDate(2025, 7, 8));
    // Going to the 8th and back makes the page refill its boxes from the record. Setting a check
    // box from code emits toggled just as a click does, so without a guard while loading, this
    // would start another save.
    page->select_date(QDate(2025, 7, 7));
    EXPECT_FALSE(page->auto_save_pending());
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(period(5)->isChecked());
}

TEST_F(AttendancePageTest, PendingChangeIsSavedForItsOwnDayBeforeAnotherLoads)
{
    page->select_date(QDate(2025, 7, 7));
    period(1)->click();
    ASSERT_TRUE(page->auto_save_pending());
    // Emitting the calendar's signal stands in for a mouse click. No event loop runs between the
    // tick and the checks, so the save must come from the change of day itself and not from the
    // timer.
    emit page->calendar()->clicked(QDate(2025, 7, 8));
    EXPECT_FALSE(page->auto_save_pending());
    ASSERT_TRUE(stored(QDate(2025, 7, 7)));
    EXPECT_EQ(stored(QDate(2025, 7, 7))->present_periods, 1);
    EXPECT_FALSE(stored(QDate(2025, 7, 8)));
    // The tick belongs to the 7th alone: the 8th has no record and must open with the box cleared.
    EXPECT_FALSE(period(1)->isChecked());
}

TEST_F(AttendancePageTest, PendingChangeIsSavedWhenThePageCloses)
{
    page->select_date(QDate(2025, 7, 9));
    period(8)->click();
    // Destroying the page before the timer can fire leaves its destruction as the last chance to
    // save. The result is read through `store`, which does not depend on the page.
    page.reset();
    ASSERT_TRUE(stored(QDate(2025, 7, 9)));
    EXPECT_EQ(stored(QDate(2025, 7, 9))->periods[7], kPresent);
}

TEST_F(AttendancePageTest, HolidayNoteMakesAHoliday)
{
    page->select_date(QDate(2025, 7, 10));
    // One period is ticked first so that the note has to override an attendance mark, not just
    // fill an empty day. Both edits go into the same save.
    period(1)->click();
    QSignalSpy saved(page.get(), &SimpleAttendanceTrackerWidget::data_changed);
    notes()->setPlainText(QStringLiteral("Holiday trip"));
    ASSERT_TRUE(saved.wait(5000));
    const auto record = stored(QDate(2025, 7, 10));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->is_holiday);
    for (const QString& p : record->periods)
        EXPECT_EQ(p, kHoliday);
    // The share is 0 %, the same as for an absent day, so code that must tell the two apart has to
    // look at is_holiday and not at the percentage.
    EXPECT_DOUBLE_EQ(record->percentage, 0.0);
    EXPECT_EQ(CustomAttendanceCalendar::state_for(*record), QStringLiteral("warning"));
}

// A holiday is no absence: chosen again, the day says "Holiday", and the
// records table paints its count and share in the holiday colours.
TEST_F(AttendancePageTest, AHolidayChosenAgainReadsAsAHolidayEverywhere)
{
    // Both days have 0 of 8 periods present, so only the holiday flag can explain a difference in
    // text or colour.
    const QDate holiday(2025, 10, 20), absent(2025, 10, 21);
    ASSERT_TRUE(store.save_record(day_record(holiday, 0, true, QStringLiteral("Holiday: <b>Diwali</b>"))));
    ASSERT_TRUE(store.save_record(day_record(absent, 0)));
    // Searches for the label by its prefix on each call, so it reads the text as it stands after
    // the latest change of day. If no label matches, the empty string makes the comparison fail.
    const auto status = [this] {
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Status:")))
                return label->text();
        return QString();
    };
    page->select_date(absent);
    EXPECT_EQ(status(), QStringLiteral("Status: 0/8 periods present (0.0%)"));
    page->select_date(holiday);
    EXPECT_EQ(status(), QStringLiteral("Status: Holiday (0/8 periods)"));
    EXPECT_FALSE(page->auto_save_pending()) << "loading a day saves nothing";

    // The tab gets the same theme from which the expected colours are taken below; with different
    // themes the comparison would mean nothing.
    page->records_tab()->set_theme(QStringLiteral("dark"));
    page->tabs()->setCurrentIndex(1);
    QTableWidget* table = page->records_tab()->table();
    ASSERT_EQ(table->rowCount(), 2);
    const AttendanceThemeColors colours = get_theme_colors(QStringLiteral("dark"));
    for (int row = 0; row < 2; ++row) {
        // The row is recognised by its date, so the check holds in either sort order.
        const bool is_holiday = table->item(row, AttendanceRecordsTab::Date)->text() == u"2025-10-20";
        for (int column : {int(AttendanceRecordsTab::Present), int(AttendanceRecordsTab::Percentage)})
            EXPECT_EQ(table->item(row, column)->background().color(),
                      is_holiday ? colours.holiday_bg : colours.absent_bg)
                << row << " " << column;
    }
}

// A day that has not come is marked present only once the user agrees, once
// for that day; "No" leaves the box unticked and writes nothing.
TEST_F(AttendancePageTest, AFutureDayAsksBeforeItIsMarkedPresent)
{
    // Counted from today, so the day lies ahead whenever the test runs.
    const QDate later = QDate::currentDate().addDays(3);
    page->select_date(later);
    {
        // Each answerer lives in its own block, so it is gone before the next one starts and its
        // list of seen boxes covers only the clicks in that block.
        test::ModalAnswerer answers({QMessageBox::No});
        period(1)->click();
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].title, QStringLiteral("Future Date"));
        EXPECT_EQ(answers.seen[0].default_button, QMessageBox::No);
        EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
    }
    EXPECT_FALSE(period(1)->isChecked());
    EXPECT_FALSE(page->auto_save_pending());
    // Waits well past the auto-save interval of 20, so a save wrongly started by the refused tick
    // would have reached the store by now.
    QTest::qWait(60);
    EXPECT_FALSE(stored(later).has_value());
    {
        // Two clicks but a single prepared answer: the second tick must pass without a question
        // because the day has already been agreed to.
        test::ModalAnswerer answers({QMessageBox::Yes});
        period(1)->click();
        period(2)->click();
        EXPECT_EQ(answers.seen.size(), 1) << "asked once for the day";
    }
    EXPECT_TRUE(period(2)->isChecked());
    // No event loop runs between the last click and this line, so the spy cannot miss the save.
    QSignalSpy saved(page.get(), &SimpleAttendanceTrackerWidget::data_changed);
    ASSERT_TRUE(saved.wait(5000));
    ASSERT_TRUE(stored(later).has_value());
    EXPECT_EQ(stored(later)->present_periods, 2);
    // Today asks nothing.
    page->select_date(QDate::currentDate());
    // Today is the boundary case: it counts as a day that has come, so the tick must open no box.
    test::ModalAnswerer none;
    period(3)->click();
    EXPECT_TRUE(none.seen.isEmpty());
}

TEST_F(AttendancePageTest, SavingNothingAsksFirstAndNoWritesNothing)
{
    page->select_date(QDate(2025, 7, 11));
    test::ModalAnswerer answers({QMessageBox::No});
    // The button is found by its text. If none matched, no box would open and the size check below
    // would fail.
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Save Attendance"))
            button->click();
    }
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].title, QStringLiteral("Confirm Save"));
    EXPECT_EQ(answers.seen[0].text, QStringLiteral("No attendance marked and no notes added. Save as all absent?"));
    // With No as the default, pressing Enter by habit does not record a whole day of absence.
    EXPECT_EQ(answers.seen[0].default_button, QMessageBox::No);
    EXPECT_FALSE(stored(QDate(2025, 7, 11)));
}

TEST_F(AttendancePageTest, DayInSemesterEightRangeTakesActiveSemester)
{
    page->select_date(QDate(2028, 3, 1));
    test::ModalAnswerer future_day({QMessageBox::Yes}); // the day has not come yet: the user agrees
    period(1)->click();
    QSignalSpy saved(page.get(), &SimpleAttendanceTrackerWidget::data_changed);
    ASSERT_TRUE(saved.wait(5000));
    // The new plan's active semester is the one that holds today (semester 1
    // before the degree starts); semester 8 is not active, so the day takes it.
    const auto active = SemesterManager(&data, nullptr).get_active_semester();
    ASSERT_TRUE(active);
    // Guards the premise of the test: if semester 8 were active, choosing by date range and
    // choosing the active semester would give the same number and the checks below would prove
    // nothing.
    ASSERT_NE(active->semester_number, 8);
    EXPECT_EQ(stored(QDate(2028, 3, 1))->semester, active->semester_number);
    EXPECT_EQ(stored(QDate(2028, 3, 1))->academic_year, active->academic_year);
}

// Every column title of the records and semester tables is shown whole, in
// each theme's sheet: no "Academic Yea" or "ercentage".
TEST_F(AttendancePageTest, TableHeadersAreShownWhole)
{
    // Each sheet can change fonts and padding, and with them the width a title needs, so the
    // measuring is repeated per theme. The sheet is applied before the tables are shown and
    // filled.
    for (const char* theme : {"dark", "light", "colorwave"}) {
        init_theme_resources();
        qApp->setStyleSheet(read_theme_sheet(QString::fromLatin1(theme)));
        SemesterManagementWidget semesters(&data, config);
        semesters.show();
        // Header sizes are only meaningful once the widget has been shown and laid out under the
        // current sheet.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&semesters));
        semesters.load_semesters();
        page->show();
        auto* records = page->findChild<QTableWidget*>(QStringLiteral("attendanceRecordsTable"));
        ASSERT_NE(records, nullptr);
        // The page outlives the loop while the semester widget is built anew each round, so the
        // records table is reloaded by hand after the sheet changes.
        page->findChild<AttendanceRecordsTab*>()->load_all_records();
        for (QTableWidget* table : {records, semesters.findChild<QTableWidget*>()}) {
            ASSERT_NE(table, nullptr);
            QHeaderView* header = table->horizontalHeader();
            for (int column = 0; column < header->count(); ++column) {
                const QString title = table->horizontalHeaderItem(column)->text();
                // A stretched column and the last one take whatever width is left over, so their
                // size says nothing about fitting the title.
                if (header->sectionResizeMode(column) == QHeaderView::Stretch || column == header->count() - 1)
                    continue;
                // The size hint is the width the title needs in the current style; a narrower
                // section would cut it off.
                EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << theme << ": " << title.toStdString();
            }
        }
    }
    // The sheet belongs to the whole application and would otherwise carry over into later tests,
    // such as the one that reads pixel colours.
    qApp->setStyleSheet({});
}

// The colour and share text of a day, read back from the grabbed calendar.
TEST_F(AttendancePageTest, CalendarCellsShowTheDayState)
{
    // Three days in a row with 8, 4 and 0 periods present give shares of 100 %, 50 % and 0 %, one
    // for each colour checked below.
    ASSERT_TRUE(store.save_record(day_record(QDate(2025, 7, 7), 8)));
    ASSERT_TRUE(store.save_record(day_record(QDate(2025, 7, 8), 4)));
    ASSERT_TRUE(store.save_record(day_record(QDate(2025, 7, 9), 0)));
    page->resize(1200, 900);
    page->show();
    page->apply_theme(QStringLiteral("dark"));
    CustomAttendanceCalendar* calendar = page->calendar();
    // The seeded days must be in the month on display, or the grabbed image would not contain
    // their July cells.
    calendar->setCurrentPage(2025, 7);
    auto* view = calendar->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    const QImage image = calendar->grab().toImage();

    // Returns a day's cell in the calendar's own coordinates. Row 0 holds the weekday names, so
    // the search starts at row 1. The grid can run on into August and show a second 7, 8 or 9;
    // reading from the top finds July's first.
    auto cell_of = [&](int day) -> QRect {
        for (int row = 1; row < view->model()->rowCount(); ++row) {
            for (int column = 0; column < view->model()->columnCount(); ++column) {
                const QModelIndex index = view->model()->index(row, column);
                if (index.data().toString() == QString::number(day)) {
                    const QRect rect = view->visualRect(index);
                    // visualRect is relative to the table's viewport, but the image was grabbed
                    // from the calendar, so the corner has to be mapped before it can be used to
                    // pick pixels.
                    return QRect(view->viewport()->mapTo(calendar, rect.topLeft()), rect.size());
                }
            }
        }
        return {};
    };
    // Counts nearly white pixels below the middle of a cell, where the share text is drawn. The
    // margins of a few pixels keep the cell's borders out of the count.
    auto white_pixels_in_lower_half = [&](const QRect& cell) {
        int count = 0;
        for (int y = cell.center().y(); y < cell.bottom() - 2; ++y) {
            for (int x = cell.left() + 3; x < cell.right() - 2; ++x) {
                const QColor c = image.pixelColor(x, y);
                count += (c.red() > 235 && c.green() > 235 && c.blue() > 235) ? 1 : 0;
            }
        }
        return count;
    };

    const QRect full = cell_of(7), half = cell_of(8), none = cell_of(9);
    ASSERT_TRUE(full.isValid() && half.isValid() && none.isValid());
    // Sampled four pixels in from the corner, to hit the background and not the edge of the cell.
    const QColor green = image.pixelColor(full.topLeft() + QPoint(4, 4));
    const QColor orange = image.pixelColor(half.topLeft() + QPoint(4, 4));
    const QColor red = image.pixelColor(none.topLeft() + QPoint(4, 4));
    // Bounds instead of exact values let a theme change its shade while each day keeps its
    // recognisable colour.
    EXPECT_GT(green.green(), 200);
    EXPECT_LT(green.red(), 150);
    EXPECT_GT(orange.red(), 200);
    EXPECT_GT(orange.green(), 140);
    EXPECT_LT(orange.green(), 230);
    EXPECT_LT(orange.blue(), 130);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 160);
    // Only the partly attended day writes its share. Asking for more than 5 pixels allows for
    // smoothed glyph edges, which are not fully white.
    EXPECT_GT(white_pixels_in_lower_half(half), 5); // "50%"
    EXPECT_EQ(white_pixels_in_lower_half(full), 0);
    EXPECT_EQ(white_pixels_in_lower_half(none), 0);
}

TEST_F(AttendancePageTest, DeleteMultipleNamesExactlyTheTickedDatesAfterSort)
{
    QStringList all;
    for (int i = 0; i < 14; ++i) {
        const QDate date = QDate(2025, 8, 1).addDays(i);
        // (i * 5) % 9 stays within 0 to 8 and scatters the counts (0, 5, 1, 6, 2, 7, ...), so
        // sorting by presence gives a different order from sorting by date.
        ASSERT_TRUE(store.save_record(day_record(date, (i * 5) % 9)));
        all.append(date.toString(QStringLiteral("yyyy-MM-dd")));
    }
    page->tabs()->setCurrentIndex(1);
    QTableWidget* table = page->records_tab()->table();
    ASSERT_EQ(table->rowCount(), 14);
    table->sortByColumn(AttendanceRecordsTab::Present, Qt::AscendingOrder);
    QStringList ticked;
    // Sorted by presence, the first twelve rows hold the counts 0 to 6. The two left unticked are
    // 2025-08-06 with 7 periods and 2025-08-08 with 8.
    for (int row = 0; row < 12; ++row) {
        table->item(row, AttendanceRecordsTab::Select)->setCheckState(Qt::Checked);
        ticked.append(table->item(row, AttendanceRecordsTab::Date)->text());
    }
    // A second sort moves the rows; the ticks stay with their dates.
    table->sortByColumn(AttendanceRecordsTab::Notes, Qt::DescendingOrder);
    auto* button = page->findChild<QPushButton*>(QStringLiteral("attendanceDeleteMultipleButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Delete Multiple (12)"));

    test::ModalAnswerer answers({QMessageBox::Yes});
    button->click();
    ASSERT_GE(answers.seen.size(), 2);
    const QString question = answers.seen[0].text;
    EXPECT_EQ(answers.seen[0].title, QStringLiteral("Confirm Multiple Delete"));
    EXPECT_TRUE(question.startsWith(QStringLiteral("Are you sure you want to delete 12 attendance record(s)?\n\n"
                                                   "Records to be deleted:\n")));
    // The question lists at most ten dates and sums up the rest: 12 ticked minus 10 listed leaves
    // the "2 more" checked next.
    EXPECT_EQ(question.count(QStringLiteral("• ")), 10);
    EXPECT_TRUE(question.contains(QStringLiteral("\n... and 2 more records\n\nThis action cannot be undone.")));
    for (const QString& line : question.split(u'\n')) {
        if (line.startsWith(QStringLiteral("• "))) {
            // mid(2) cuts off the bullet and the space, leaving the bare date.
            EXPECT_TRUE(ticked.contains(line.mid(2))) << line.toStdString();
        }
    }
    EXPECT_EQ(answers.seen[1].text, QStringLiteral("Successfully deleted 12 record(s)!"));

    QStringList left;
    for (const SimpleAttendanceRecord& record : store.get_all_records())
        left.append(record.date);
    QStringList expected = all;
    for (const QString& date : ticked)
        expected.removeAll(date);
    // The comparison includes order, so the store must return the remaining records oldest first,
    // unlike the table, which starts out newest first.
    EXPECT_EQ(left, expected);
    EXPECT_EQ(table->rowCount(), 2);
}

TEST_F(AttendancePageTest, EditSelectedLoadsTheDayAndDeleteSelectedRemovesIt)
{
    ASSERT_TRUE(store.save_record(day_record(QDate(2025, 7, 7), 5, false, QStringLiteral("Lab"))));
    ASSERT_TRUE(store.save_record(day_record(QDate(2025, 7, 8), 2)));
    page->tabs()->setCurrentIndex(1);
    QTableWidget* table = page->records_tab()->table();
    ASSERT_EQ(table->rowCount(), 2);
    table->selectRow(1); // newest first: row 1 is 2025-07-07
    {
        test::ModalAnswerer answers;
        page->findChild<QPushButton*>(QStringLiteral("attendanceEditRecordButton"))->click();
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].title, QStringLiteral("Edit Mode"));
        EXPECT_EQ(answers.seen[0].text, QStringLiteral("Switched to edit mode for Monday, July 07, 2025.\n"
                                                       "Make your changes and click 'Save Attendance'."));
    }
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    EXPECT_EQ(page->current_date(), QDate(2025, 7, 7));
    // The record has 5 periods present, so boxes 5 and 6 lie on either side of the boundary.
    EXPECT_TRUE(period(5)->isChecked());
    EXPECT_FALSE(period(6)->isChecked());
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("Lab"));

    page->tabs()->setCurrentIndex(1);
    table->selectRow(0);
    // Created after the edit step, so the single signal expected at the end comes from the
    // deletion alone.
    QSignalSpy changed(page.get(), &SimpleAttendanceTrackerWidget::data_changed);
    test::ModalAnswerer answers({QMessageBox::Yes});
    page->findChild<QPushButton*>(QStringLiteral("attendanceDeleteRecordButton"))->click();
    // Yes answers the question; the second box only reports the result.
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(answers.seen[0].text, QStringLiteral("Are you sure you want to delete the attendance record for "
                                                   "2025-07-08?\n\nThis action cannot be undone."));
    EXPECT_EQ(answers.seen[1].text, QStringLiteral("Record deleted successfully!"));
    for (const auto& seen : answers.seen)
        EXPECT_EQ(seen.format, Qt::PlainText) << seen.text.toStdString(); // dates and notes are shown as typed
    EXPECT_FALSE(stored(QDate(2025, 7, 8)));
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(AttendancePageTest, FilterFieldsApplyAtOnceAndStayAppliedAfterRefresh)
{
    ASSERT_TRUE(store.save_record(day_record(QDate(2025, 7, 7), 8)));
    ASSERT_TRUE(store.save_record(day_record(QDate(2025, 7, 8), 0)));
    ASSERT_TRUE(store.save_record(day_record(QDate(2025, 7, 9), 0, true, QStringLiteral("Holiday"))));
    page->tabs()->setCurrentIndex(1);
    QTableWidget* table = page->records_tab()->table();
    ASSERT_EQ(table->rowCount(), 3);
    QComboBox* type = nullptr;
    // The type filter is recognised by its first entry, which tells it apart from the tab's other
    // combo boxes.
    for (QComboBox* combo : page->records_tab()->findChildren<QComboBox*>()) {
        if (combo->itemText(0) == QStringLiteral("All Types"))
            type = combo;
    }
    ASSERT_NE(type, nullptr);
    type->setCurrentText(QStringLiteral("Absent"));
    // The holiday also has 0 periods present but does not count as absent, so only the 8th
    // remains.
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, AttendanceRecordsTab::Date)->text(), QStringLiteral("2025-07-08"));
    page->findChild<QPushButton*>(QStringLiteral("attendanceRefreshRecordsButton"))->click();
    // Refreshing reads the records again; a lost filter would bring all three rows back.
    EXPECT_EQ(table->rowCount(), 1);
    type->setCurrentIndex(0);
    QList<QSpinBox*> percents = page->records_tab()->findChildren<QSpinBox*>();
    ASSERT_EQ(percents.size(), 2);
    // The second spin box is the upper limit. At 50 it drops the day with 100 %, and the type
    // filter was reset first so that it does not hide the holiday.
    percents[1]->setValue(50);
    EXPECT_EQ(table->rowCount(), 2); // the absent day and the holiday, both at 0 %
}

TEST(AttendanceFilterTest, AbsentLeavesOutHolidaysAndLowPercentagesIncludeThem)
{
    const QList<SimpleAttendanceRecord> records = {
        day_record(QDate(2025, 7, 7), 8), day_record(QDate(2025, 7, 8), 4), day_record(QDate(2025, 7, 9), 0),
        day_record(QDate(2025, 7, 10), 0, true, QStringLiteral("Holiday")), day_record(QDate(2025, 7, 11), 3)};
    // Reduces each record to its day of the month, so "2025-07-09" becomes "09".
    auto dates = [](const QList<SimpleAttendanceRecord>& shown) {
        QStringList out;
        for (const auto& r : shown)
            out.append(r.date.right(2));
        return out;
    };
    AttendanceFilter absent;
    absent.type = QStringLiteral("Absent");
    EXPECT_EQ(dates(filter_records(records, absent)), QStringList({QStringLiteral("09")}));
    AttendanceFilter low;
    // The limit is inclusive: the 8th, with 4 of 8 periods, is exactly 50 % and stays in.
    low.max_percent = 50;
    EXPECT_EQ(dates(filter_records(records, low)),
              QStringList({QStringLiteral("08"), QStringLiteral("09"), QStringLiteral("10"), QStringLiteral("11")}));
    AttendanceFilter partial;
    partial.type = QStringLiteral("Partial");
    // Blanks around the search text and its case are ignored, and it combines with the type: the
    // 8th and 11th are both partial, but only the 11th is a Friday.
    partial.search = QStringLiteral(" FRIDAY ");
    EXPECT_EQ(dates(filter_records(records, partial)), QStringList({QStringLiteral("11")}));
}

} // namespace
