/*
 * Checks the semester table and its edit dialog against a semester plan kept in a temporary
 * directory. A SemesterManager is made first so that a plan exists; the widget under test then
 * loads it, and changes go through the widget or through a dialog bound to a manager of its own.
 * The widget does not share that manager, so it is reloaded after the dialog saves. Message boxes
 * are answered by a ModalAnswerer created before the click.
 */
#include "modules/attendance/models/semester_manager.h"
#include "modules/attendance/widgets/semester_edit_dialog.h"
#include "modules/attendance/widgets/semester_management_widget.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/attendance/tracker_test_files.h"
#include "shell/modal_answerer.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::attendance;

namespace {

class SemesterManagementTest : public ::testing::Test {
protected:
    // Searches by visible text below the given parent and returns null when no button matches.
    QPushButton* button(QWidget* parent, const QString& text) const
    {
        for (QPushButton* b : parent->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    QTemporaryDir dir;
    DataManager data{dir.path()};
    AppConfig config;
};

TEST_F(SemesterManagementTest, SettingSemesterEightActiveShowsItsPercentage)
{
    // The plan was made during semester 1, so semester 1 starts active.
    SemesterManager(&data, &config, [] { return QDateTime(QDate(2024, 8, 1), QTime(9, 0)); });
    SemesterManagementWidget widget(&data, config);
    QTableWidget* table = widget.table();
    ASSERT_EQ(table->rowCount(), 8);
    // Rows follow the semester numbers from 0, so row 7 is semester 8. Column 6 tells whether a
    // semester is active and column 7 shows its progress.
    EXPECT_EQ(table->item(7, 7)->text(), QStringLiteral("Not Started"));
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("Active"));
    EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("132"));
    // "Set Active" works on the current row, so semester 8 has to be chosen before the click.
    table->setCurrentCell(7, 0);
    QSignalSpy changed(&widget, &SemesterManagementWidget::semester_changed);
    test::ModalAnswerer answers;
    button(&widget, QStringLiteral("Set Active"))->click();
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].text, QStringLiteral("Semester 8 is now active!"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(table->item(7, 7)->text(), QStringLiteral("0.0%"));
    EXPECT_EQ(table->item(7, 6)->text(), QStringLiteral("Active"));
    // Only one semester is active at a time: making semester 8 active must also switch semester 1
    // off.
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("Inactive"));
}

TEST_F(SemesterManagementTest, UnreadablePlanIsReportedAndKeptAside)
{
    // Made only so that the attendance folder and a plan exist; opening a file for writing does
    // not create missing folders.
    SemesterManager(&data, &config);
    const QString path = dir.filePath(QStringLiteral("attendance/semesters.json"));
    // This is well-formed JSON, but its entry has little more than a number and a key of its own,
    // so it cannot be read as a semester.
    test::write_all(path, "[{\"semester_number\": 1, \"colour\": \"<b>red</b>\"}]");
    SemesterManagementWidget widget(&data, config);
    EXPECT_FALSE(widget.notice()->isHidden());
    EXPECT_TRUE(widget.notice()->text().startsWith(QStringLiteral("The semester plan could not be read")));
    // An unreadable plan gives an empty table and a notice, not a fresh default plan that would
    // hide the problem.
    EXPECT_EQ(widget.table()->rowCount(), 0);

    SemesterManager manager(&data, &config);
    SemesterEditDialog dialog(&manager, std::nullopt);
    dialog.findChild<QDateEdit*>()->setDate(QDate(2024, 7, 1));
    // The dialog's first date field is the start and the second the end.
    dialog.findChildren<QDateEdit*>().at(1)->setDate(QDate(2024, 12, 31));
    test::ModalAnswerer answers;
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].text, QStringLiteral("Semester saved successfully!"));
    // The old file must survive byte for byte in the copy, because saving replaces the plan with a
    // new one.
    EXPECT_EQ(test::read_all(manager.corrupted_copy_path()),
              QByteArray("[{\"semester_number\": 1, \"colour\": \"<b>red</b>\"}]"));
    widget.load_semesters();
    EXPECT_TRUE(widget.notice()->isHidden());
    // The new plan holds just the semester saved through the dialog.
    EXPECT_EQ(widget.table()->rowCount(), 1);
}

TEST_F(SemesterManagementTest, EditDialogChecksYearAndDatesBeforeSaving)
{
    SemesterManager manager(&data, &config);
    SemesterEditDialog dialog(&manager, manager.get_semester_by_number(2));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Semester"));
    auto* save = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    test::ModalAnswerer answers;
    // Blanks alone count as no academic year.
    dialog.findChild<QLineEdit*>()->setText(QStringLiteral("  "));
    save->click();
    dialog.findChild<QLineEdit*>()->setText(QStringLiteral("2030-2031"));
    const QList<QDateEdit*> dates = dialog.findChildren<QDateEdit*>();
    // An end equal to the start is the boundary case and is refused too, since the end has to come
    // later.
    dates.at(1)->setDate(dates.at(0)->date());
    save->click();
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(answers.seen[0].text, QStringLiteral("Academic year is required"));
    EXPECT_EQ(answers.seen[1].text, QStringLiteral("End date must be after start date"));
    // The year typed before the refused save must not have reached the manager.
    EXPECT_EQ(manager.get_semester_by_number(2)->academic_year, QStringLiteral("2024-2025"));
}

} // namespace
