/*
 * Drives the entry dialog, the goal panel, the Today tab and the records tab over a real model,
 * and checks both what they show and what ends up stored. The geometry tests run once per theme
 * and measure laid-out widgets; the others set fields or call the widgets' own slots directly.
 * Message boxes and amount prompts are answered by the fixture: a test sets next_amount_ or
 * answer_ before the action and reads boxes_ or prompts_ after it. Figures depend on now_, which
 * picks the day and so its goal.
 */
#include "income_widgets_test_support.h"

#include "modules/income/widgets/income_entry_dialog.h"
#include "modules/income/widgets/income_goal_widgets.h"
#include "modules/income/widgets/income_records_tab.h"
#include "modules/income/widgets/income_today_tab.h"
#include "kit/themes/theme_palettes.h"
#include "kit/themes/theme_resources.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QTest>

#include <QDateEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QAbstractItemModelTester>
#include <QTableView>
#include <QTextEdit>

using namespace kestrova;
using namespace kestrova::income;
using kestrova::income::testing::IncomeWidgetFixture;

namespace {

using IncomeEntry = IncomeWidgetFixture;

// In each theme, at the dialog's own size, every amount box is as tall as its
// text needs: the form scrolls instead of squeezing them flat.
class IncomeEntryGeometry : public IncomeWidgetFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // Sheet and palette belong to the application, not to the dialog under test; left in place,
    // they would change the sizes measured by later tests in the same process.
    void TearDown() override
    {
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
        IncomeWidgetFixture::TearDown();
    }
};

TEST_P(IncomeEntryGeometry, AmountBoxesKeepTheirHeight)
{
    const QString theme = QString::fromLatin1(GetParam());
    init_theme_resources();
    qApp->setPalette(theme_palette(theme));
    qApp->setStyleSheet(read_theme_sheet(theme));
    IncomeEntryDialog dialog(model_.get());
    dialog.show();
    // Heights are final only after the window has been shown and laid out, so measuring waits for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const auto boxes = dialog.findChildren<QDoubleSpinBox*>();
    // Ten sources and the goal. The exact count also keeps the loop below from passing because it
    // found no boxes.
    ASSERT_EQ(boxes.size(), 11);
    for (const QDoubleSpinBox* box : boxes) {
        EXPECT_GE(box->height(), box->sizeHint().height()) << box->objectName().toStdString();
        // The size hint itself depends on the theme's sheet, so a sheet that shrinks the hint
        // would pass the check above; the font's line height is a second measure.
        EXPECT_GE(box->height(), box->fontMetrics().height()) << box->objectName().toStdString();
    }
}

// The daily goal panel's rows each get a line of their font in every theme.
TEST_P(IncomeEntryGeometry, GoalPanelRowsShowTheirText)
{
    const QString theme = QString::fromLatin1(GetParam());
    init_theme_resources();
    qApp->setPalette(theme_palette(theme));
    qApp->setStyleSheet(read_theme_sheet(theme));
    EnhancedDailyGoalWidget panel(model_.get());
    panel.resize(600, 900);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    int rows = 0;
    for (QGroupBox* group : panel.findChildren<QGroupBox*>()) {
        for (QLabel* label : group->findChildren<QLabel*>()) {
            // Hidden or empty labels have no text to cut off, and their size says nothing about
            // the layout.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            ++rows;
            EXPECT_GE(label->height(), label->fontMetrics().height())
                << group->title().toStdString() << ": " << label->text().toStdString();
            // A label's geometry is in its parent's coordinates, so it can be compared with the
            // group's contents only when the group is the direct parent.
            if (label->parentWidget() == group)
                EXPECT_TRUE(group->contentsRect().contains(label->geometry()))
                    << group->title().toStdString() << ": " << label->text().toStdString();
        }
    }
    // Guards against a panel whose labels were all skipped, which would pass without a single
    // check.
    EXPECT_GT(rows, 10);
}

// Three themes for two tests make six runs.
INSTANTIATE_TEST_SUITE_P(Themes, IncomeEntryGeometry, ::testing::Values("dark", "light", "colorwave"));

// One form state and the figures it must show. The amounts fill the source boxes from the first
// on, and a shorter list leaves the rest alone. The total holds a rupee sign, so it is read as
// UTF-8 while the status is plain Latin-1.
struct LiveCase {
    double goal;
    std::vector<double> amounts;
    int progress;
    const char* status;
    const char* total;
};

class IncomeEntryLive : public IncomeWidgetFixture, public ::testing::WithParamInterface<LiveCase> {};

// Nothing is saved here: setting the boxes alone has to bring bar, status and total up to date.
TEST_P(IncomeEntryLive, FiguresFollowTheFields)
{
    const LiveCase& c = GetParam();
    IncomeEntryDialog dialog(model_.get());
    dialog.goal_spin()->setValue(c.goal);
    for (size_t i = 0; i < c.amounts.size(); ++i)
        dialog.source_spin(int(i))->setValue(c.amounts[i]);
    EXPECT_EQ(dialog.progress_bar()->value(), c.progress);
    EXPECT_EQ(dialog.status_label()->text(), QString::fromLatin1(c.status));
    EXPECT_EQ(dialog.total_label()->text(), QString::fromUtf8(c.total));
}

// With a goal of 0 the bar stays at 0, but one rupee is enough for Exceeded. 400 + 600 of 1000 is
// exactly Completed and 0.01 more is Exceeded, though the bar reads 100 for both. 2500 would be
// 250%, so the bar stops at 100. The last case puts 250 in the tenth box, a quarter of the goal.
INSTANTIATE_TEST_SUITE_P(Cases, IncomeEntryLive,
                         ::testing::Values(LiveCase{0, {}, 0, "Pending", "₹ 0.00"},
                                           LiveCase{0, {1.0}, 0, "Exceeded", "₹ 1.00"},
                                           LiveCase{1000, {400, 600}, 100, "Completed", "₹ 1000.00"},
                                           LiveCase{1000, {400, 600.01}, 100, "Exceeded", "₹ 1000.01"},
                                           LiveCase{1000, {2500}, 100, "Exceeded", "₹ 2500.00"},
                                           LiveCase{1000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 250}, 25, "In Progress",
                                                    "₹ 250.00"}));

TEST_F(IncomeEntry, AddSavesWhatTheFormShows)
{
    IncomeEntryDialog dialog(model_.get());
    EXPECT_EQ(dialog.windowTitle(), u"Add Income Entry");
    EXPECT_DOUBLE_EQ(dialog.goal_spin()->exact_value(), 500.0); // Friday's goal, as Today shows it
    dialog.date_edit()->setDate(QDate(2026, 6, 13));
    EXPECT_DOUBLE_EQ(dialog.goal_spin()->exact_value(), 700.0); // the chosen day's goal: a Saturday
    dialog.date_edit()->setDate(QDate(2026, 6, 10));
    EXPECT_DOUBLE_EQ(dialog.goal_spin()->exact_value(), 500.0);
    dialog.goal_spin()->setValue(1000); // a goal of the user's own stays when the day changes
    dialog.date_edit()->setDate(QDate(2026, 6, 14));
    dialog.date_edit()->setDate(QDate(2026, 6, 10));
    EXPECT_DOUBLE_EQ(dialog.goal_spin()->exact_value(), 1000.0);
    // The index follows the order of the source columns in the file, counted from 0: 1 is swiggy
    // and 8 is other_sources. Together they make 750 of 1000, hence In Progress below.
    dialog.source_spin(1)->setValue(700);
    dialog.source_spin(8)->setValue(50);
    dialog.notes_edit()->setPlainText(QStringLiteral("rain"));
    // Has to be attached before the save, since a spy counts only signals sent after it was made.
    QSignalSpy saved(&dialog, &IncomeEntryDialog::income_saved);
    dialog.save_income();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto stored = model_->get_income_record_by_date(QDate(2026, 6, 10));
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->amount(QStringLiteral("swiggy")), 700.0);
    EXPECT_DOUBLE_EQ(stored->amount(QStringLiteral("other_sources")), 50.0);
    EXPECT_EQ(stored->notes, u"rain");
    EXPECT_EQ(stored->status, u"In Progress");

    // A second entry for that day is refused with the reason; the dialog stays open.
    IncomeEntryDialog second(model_.get());
    second.date_edit()->setDate(QDate(2026, 6, 10));
    second.source_spin(0)->setValue(20);
    second.save_income();
    // Exactly one box also shows that the first, successful save raised none.
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].title, u"Validation Error");
    EXPECT_EQ(boxes_[0].text, u"An income record for 2026-06-10 already exists; edit that record instead.");
    EXPECT_NE(second.result(), QDialog::Accepted);
    EXPECT_EQ(model_->get_all_income_records().row_count(), 1);
}

TEST_F(IncomeEntry, EditKeepsAmountsTheFieldCannotShow)
{
    // A hand-edited file: an amount with three decimals and one beyond the old limits.
    QFile file(store_->get_file_path(QStringLiteral("income"), QStringLiteral("income_records.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("id,date,zomato,swiggy,shadow_fax,pc_repair,settings,youtube,gp_links,id_sales,other_sources,extra_work,"
               "earned,status,goal_inc,progress,extra,notes,created_at,updated_at\n"
               "1,2026-06-01,100.005,1250000.0,0,0,0,0,0,0,0,0,0,Pending,1000.0,0,0,,2026-06-01 10:00:00,"
               "2026-06-01 10:00:00\n");
    // Flushes the bytes to disk before the model reads the file.
    file.close();
    // Passing a stored record turns the dialog into an edit of it. Only the notes change here, so
    // both amounts must come back as they were read, not as a box would round or limit them.
    IncomeEntryDialog dialog(model_.get(), model_->get_income_record_by_id(1));
    EXPECT_EQ(dialog.windowTitle(), u"Edit Income Entry");
    dialog.notes_edit()->setPlainText(QStringLiteral("checked"));
    dialog.save_income();
    const auto stored = model_->get_income_record_by_id(1);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->amount(QStringLiteral("zomato")), 100.005);
    EXPECT_DOUBLE_EQ(stored->amount(QStringLiteral("swiggy")), 1250000.0);
    EXPECT_EQ(stored->notes, u"checked");
}

// The box gives a fixed first line, a blank line and then the reason, whose wording is left open
// here. The dialog is not accepted, so what was typed stays on the form.
TEST_F(IncomeEntry, FailedSaveTellsTheUserWhy)
{
    block_writes(QStringLiteral("income"), QStringLiteral("income_records.csv"));
    IncomeEntryDialog dialog(model_.get());
    dialog.source_spin(0)->setValue(10);
    dialog.save_income();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].title, u"Error");
    EXPECT_TRUE(boxes_[0].text.startsWith(u"Failed to save income record\n\n")) << boxes_[0].text.toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(IncomeEntry, QuickAddsAccumulateInTodaysRecord)
{
    IncomeTodayTab tab(model_.get());
    QSignalSpy refresh(&tab, &IncomeTodayTab::refresh_requested);
    // Neither a cancelled prompt nor an amount of 0 may create a record or ask for a refresh.
    next_amount_ = std::nullopt; // cancelled
    tab.quick_add_source(QStringLiteral("swiggy"));
    next_amount_ = 0.0;
    tab.quick_add_source(QStringLiteral("swiggy"));
    EXPECT_FALSE(model_->get_income_record_by_date(now_.date()));
    EXPECT_EQ(refresh.count(), 0);
    ASSERT_FALSE(prompts_.isEmpty());
    EXPECT_EQ(prompts_[0].title, u"Add Swiggy Earnings");

    next_amount_ = 100.0;
    tab.quick_add_source(QStringLiteral("swiggy"));
    next_amount_ = 50.0;
    tab.quick_add_source(QStringLiteral("swiggy"));
    next_amount_ = 25.0;
    // The short key "other" has to land in the other_sources column, and the prompt shows that
    // source's full name.
    tab.quick_add_source(QStringLiteral("other"));
    EXPECT_EQ(prompts_.last().label, u"Enter amount earned from Other Sources:");
    EXPECT_EQ(model_->get_all_income_records().row_count(), 1);
    const auto today = model_->get_income_record_by_date(now_.date());
    ASSERT_TRUE(today);
    EXPECT_DOUBLE_EQ(today->amount(QStringLiteral("swiggy")), 150.0);
    EXPECT_DOUBLE_EQ(today->amount(QStringLiteral("other_sources")), 25.0);
    EXPECT_DOUBLE_EQ(today->goal_inc, 500.0); // Friday's goal
    // One refresh for each of the three amounts added; the cancelled and the zero prompt sent
    // none.
    EXPECT_EQ(refresh.count(), 3);
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(IncomeEntry, FailedQuickAddShowsTheReason)
{
    block_writes(QStringLiteral("income"), QStringLiteral("income_records.csv"));
    IncomeTodayTab tab(model_.get());
    next_amount_ = 150.0;
    tab.quick_add_source(QStringLiteral("zomato"));
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes_[0].text.startsWith(u"Failed to add Zomato earnings\n\n"));
}

// The remaining amount is the day's goal less what is earned: 700 on an empty Saturday, 500 on an
// empty Friday, and 0 once 500 is earned. The clock is moved before each tab is built, and the
// texts are read after load_today_data.
TEST_F(IncomeEntry, TodayUsesTheDaysGoalAndShowsNotes)
{
    now_ = QDateTime(QDate(2026, 6, 13), QTime(10, 30)); // a Saturday: goal 700, as the goal panel and dialog say
    IncomeTodayTab saturday(model_.get());
    saturday.load_today_data();
    EXPECT_EQ(saturday.metric_text(QStringLiteral("remaining")), u"₹700.00");
    now_ = QDateTime(QDate(2026, 6, 12), QTime(10, 30));
    IncomeTodayTab empty(model_.get());
    empty.load_today_data();
    EXPECT_EQ(empty.notes_text(), u"No notes for today");
    EXPECT_EQ(empty.metric_text(QStringLiteral("remaining")), u"₹500.00"); // Friday's goal
    add(now_.date(), 500);
    IncomeTodayTab tab(model_.get());
    tab.load_today_data();
    EXPECT_EQ(tab.metric_text(QStringLiteral("goalProgress")), u"100.0%");
    EXPECT_EQ(tab.metric_text(QStringLiteral("remaining")), u"₹0.00");
    EXPECT_EQ(tab.breakdown_text(QStringLiteral("zomato")), u"₹500.00");
    EXPECT_EQ(tab.breakdown_text(QStringLiteral("total")), u"₹500.00");
}

TEST_F(IncomeEntry, RecordsTableNewestFirstAndDeleteRemovesTheNamedRecord)
{
    IncomeRecordsTab tab(model_.get());
    // Attached before the first load so that it watches the model through loading and deleting; in
    // Fatal mode an inconsistent model change aborts the run.
    QAbstractItemModelTester tester(tab.table()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    tab.load_records_data();
    EXPECT_EQ(tab.row_count(), 0);
    EXPECT_FALSE(tab.edit_button()->isEnabled());
    for (int day = 1; day <= 12; ++day)
        add(QDate(2026, 5, day), 100.0 * day);
    tab.load_records_data();
    ASSERT_EQ(tab.row_count(), 12);
    EXPECT_EQ(tab.cell_text(0, IncomeRecordsModel::Date), u"2026-05-12");
    EXPECT_EQ(tab.cell_text(0, IncomeRecordsModel::Id), u"12");
    EXPECT_EQ(tab.cell_text(0, IncomeRecordsModel::Total), u"₹1200.00");
    EXPECT_EQ(tab.cell_text(0, IncomeRecordsModel::Status), u"Exceeded");
    // Rows run 12, 11, 10 May. The records were added oldest first, so using the row number in
    // that order would delete 3 May instead; the checks below name the date to tell the two apart.
    tab.select_row(2); // 10 May
    EXPECT_TRUE(tab.delete_button()->isEnabled());
    answer_ = QMessageBox::Yes;
    QSignalSpy changed(&tab, &IncomeRecordsTab::records_changed);
    tab.delete_selected_record();
    // The question comes first and the result second, so the answer has to be set before the call.
    ASSERT_EQ(boxes_.size(), 2);
    EXPECT_EQ(boxes_[0].text, u"Are you sure you want to delete the income record for 2026-05-10?");
    EXPECT_EQ(boxes_[1].text, u"Record deleted successfully!");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model_->get_income_record_by_date(QDate(2026, 5, 10)));
    EXPECT_EQ(model_->get_all_income_records().row_count(), 11);
}

} // namespace
