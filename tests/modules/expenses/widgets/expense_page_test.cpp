/*
 * Runs the whole expense page against a real store and checks that a change reaches the file, the
 * table and the statistics alike. The fixture shows the page on first use and waits for its rows;
 * dialogs are filled in from a timer, and questions and messages are recorded by the base fixture.
 * Statistics are worked out on a worker, so tests read them through stats(), which waits for
 * pending figures. The last tests use the label and category dialogs, the statistics panel and the
 * filter text without the page.
 */
#include "expense_widget_fixture.h"
#include "support/eventually.h"

#include "modules/expenses/widgets/category_dialogs.h"
#include "modules/expenses/widgets/expense_entry_dialog.h"
#include "modules/expenses/widgets/expense_filter_widget.h"
#include "modules/expenses/widgets/expense_stats_widget.h"
#include "modules/expenses/widgets/expense_summary_widget.h"
#include "modules/expenses/widgets/expense_table_model.h"
#include "modules/expenses/widgets/expense_table_widget.h"
#include "modules/expenses/widgets/expense_tracker_widget.h"
#include "modules/expenses/widgets/filter_tab_widget.h"
#include "modules/expenses/widgets/message_boxes.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

const QByteArray kHeader = "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n";
// Most expected figures below come from these rows: expenses are 120 + 700 + 80 = 900, of which
// Food is 120 + 80 = 200. Income is 1000, and the transfer of 300 counts as neither.
const QByteArray kRows = kHeader
                         + "1,2025-03-01,Expense,Food,Snacks,Cash,120,,,\n"
                           "2,2025-03-02,Income,Salary,Job,UPI,1000,,,\n"
                           "3,2025-03-03,Expense,Rent,Flat,UPI,700,,,\n"
                           "4,2025-03-04,Transfer,Savings,Bank,UPI,300,,,\n"
                           "5,2025-03-05,Expense,Food,Coffee,Cash,80,,,\n";

class ExpensePage : public ExpenseWidgetFixture {
protected:
    // The page was given the store's pointer, so it goes before the base fixture tears down.
    void TearDown() override
    {
        page_.reset();
        ExpenseWidgetFixture::TearDown();
    }
    // Creates and shows the page on the first call and returns the same page later. Rows stored
    // with put() before that call are part of the first load.
    ExpenseTrackerWidget& page()
    {
        if (!page_) {
            page_ = std::make_unique<ExpenseTrackerWidget>(store_.get(), AppConfig{});
            page_->show();
            EXPECT_TRUE(QTest::qWaitFor([this] { return page_->is_loaded(); }));
        }
        return *page_;
    }
    // The statistics follow a change from a worker: wait until they are on screen.
    ExpenseStatsWidget* stats()
    {
        EXPECT_TRUE(kestrova::testing::eventually([this] { return !page().statistics_pending(); }));
        return page().stats_widget();
    }
    // Reads one column as displayed, top to bottom. It uses page_ directly and creates nothing, so
    // page() must have been called before.
    QStringList shown(int column) const
    {
        QStringList texts;
        QAbstractItemModel* model = page_->expense_table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, column).data().toString());
        return texts;
    }
    // Runs `fill` on the modal dialog the next action opens.
    template <typename Dialog>
    void on_next_dialog(std::function<void(Dialog*)> fill)
    {
        QTimer::singleShot(0, [fill] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            fill(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
    }

    std::unique_ptr<ExpenseTrackerWidget> page_;
};

// No rows are stored, so this covers the empty case: a zero amount instead of blank text, the
// placeholder in place of a breakdown, and no editing without a selected row.
TEST_F(ExpensePage, NewFolderShowsEmptyTableAndZeroFigures)
{
    EXPECT_EQ(page().expense_table()->model()->rowCount(), 0);
    EXPECT_EQ(stats()->debit_amount_text(), u"₹0.00"_s);
    EXPECT_EQ(stats()->placeholder_text(), u"No filtered data available"_s);
    EXPECT_TRUE(stats()->placeholder_visible());
    EXPECT_FALSE(page().findChild<QPushButton*>(u"expenseEditButton"_s)->isEnabled());
}

TEST_F(ExpensePage, AddThroughTheDialogReachesFileTableAndStatistics)
{
    put(kRows);
    page();
    // The transaction mode is left alone, so the Cash expected in the file is the dialog's own
    // preset. The new amount brings the expenses to 900 + 4500 = 5400 in 4 rows.
    on_next_dialog<ExpenseEntryDialog>([](ExpenseEntryDialog* dialog) {
        dialog->findChild<QComboBox*>(u"expenseCategoryCombo"_s)->setEditText(u"Travel"_s);
        dialog->findChild<QComboBox*>(u"expenseSubcategoryCombo"_s)->setEditText(u"Flights"_s);
        dialog->findChild<QDoubleSpinBox*>(u"expenseAmountSpinbox"_s)->setValue(4500);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    QTest::mouseClick(page().findChild<QPushButton*>(u"expenseAddButton"_s), Qt::LeftButton);
    EXPECT_TRUE(contents().contains("Travel,Flights,Cash,4500.0"));
    EXPECT_EQ(shown(ExpenseTableModel::Category).first(), u"Travel"_s); // dated today, newest
    EXPECT_EQ(stats()->debit_amount_text(), u"₹5400.00"_s);
    EXPECT_EQ(stats()->debit_count_text(), u"4"_s);
    // Above 0 because the first entry is the placeholder; a category typed in the dialog must be
    // offered for filtering without a restart.
    EXPECT_EQ(page().filter_tabs()->category_combo()->findText(u"Travel"_s) > 0, true);
}

// A lab bill under Health › Tests is listed and counted alike.
TEST_F(ExpensePage, SubCategoriesNamedTestsCountInTheStatistics)
{
    put(kHeader + "1,2025-03-01,Expense,Health,Tests,Cash,700,,,\n"
                  "2,2025-03-02,Expense,Food,Sample platter,Cash,120,,,\n"
                  "3,2025-03-03,Expense,Food,Snacks,Cash,45,,,\n");
    EXPECT_EQ(page().expense_table()->model()->rowCount(), 3);
    EXPECT_EQ(stats()->debit_amount_text(), u"₹865.00"_s);
    EXPECT_EQ(stats()->debit_count_text(), u"3"_s);
}

TEST_F(ExpensePage, EditFromTheTableKeepsTheRowAndShowsTheChange)
{
    put(kRows);
    page();
    on_next_dialog<ExpenseEntryDialog>([](ExpenseEntryDialog* dialog) {
        dialog->findChild<QDoubleSpinBox*>(u"expenseAmountSpinbox"_s)->setValue(750);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    // The signal carries the expense's id, not its position in the table. It returns once the
    // dialog has closed, so the model can be read on the next line. The total moves from 900 to
    // 900 - 700 + 750 = 950.
    emit page().expense_table()->expense_edit_requested(3);
    EXPECT_EQ(model().get_expense_by_id(3)->amount, 750);
    EXPECT_TRUE(shown(ExpenseTableModel::Amount).contains(u"₹750.00"_s));
    EXPECT_EQ(stats()->debit_amount_text(), u"₹950.00"_s);
}

TEST_F(ExpensePage, DeletingSeveralAsksForEachAndKeepsTheRowsAnsweredNo)
{
    put(kRows);
    page();
    // Answers are used in the order of the questions: yes for expense 1, no for expense 5. A
    // single success message and a total of 900 - 120 = 780 show that the refusal deleted nothing.
    answers_ = {true, false};
    emit page().expense_table()->expense_delete_requested(1);
    emit page().expense_table()->expense_delete_requested(5);
    EXPECT_EQ(questions_, (QStringList{u"Delete Expense"_s, u"Delete Expense"_s}));
    EXPECT_EQ(messages_, QStringList{u"Success: Expense deleted successfully"_s});
    EXPECT_EQ(shown(ExpenseTableModel::Id), (QStringList{u"5"_s, u"4"_s, u"3"_s, u"2"_s}));
    // The line break ties the match to the start of a line, so a 1 elsewhere in a row does not
    // count as the id.
    EXPECT_FALSE(contents().contains("\n1,"));
    EXPECT_EQ(stats()->debit_amount_text(), u"₹780.00"_s);
}

// The panel's figures read every row: a worker works them out, for the whole
// file and for a filter, and the panel shows them when they come.
TEST_F(ExpensePage, StatisticsAreWorkedOutOffTheWindowsThread)
{
    put(kRows);
    // Built by hand instead of through page(), because the counting summariser has to be in place
    // before show() starts the first load.
    page_ = std::make_unique<ExpenseTrackerWidget>(store_.get(), AppConfig{});
    // Atomic because the summariser counts on a worker while the test reads the totals on the
    // window's thread.
    std::atomic<int> on_window{0}, elsewhere{0};
    page_->set_summariser([&](const Table& rows, const QDateTime& now) {
        ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? on_window : elsewhere);
        return ExpenseDataModel::summary_of(rows, now);
    });
    page_->show();
    ASSERT_TRUE(kestrova::testing::eventually([this] { return page_->is_loaded(); }));
    EXPECT_EQ(stats()->debit_amount_text(), u"₹900.00"_s);
    page_->filter_tabs()->category_combo()->setCurrentText(u"Food"_s);
    EXPECT_EQ(stats()->debit_amount_text(), u"₹200.00"_s);
    EXPECT_EQ(on_window.load(), 0);
    // At least one run for the whole file and one for the Food filter; a repeated run is allowed,
    // one on the window's thread is not.
    EXPECT_GE(elsewhere.load(), 2);
}

// Opening the summary tab shows a view made while the page stood idle; a
// page put away before that makes nothing until it is shown again.
TEST_F(ExpensePage, SummaryViewIsMadeAheadOnlyWhileThePageIsShown)
{
    put(kRows);
    // Looks for the view inside the second tab instead of calling summary_widget(), so that the
    // check itself asks the page for nothing.
    const auto made = [this] { return page().tab_widget()->widget(1)->findChild<ExpenseSummaryWidget*>() != nullptr; };
    page().hide();
    // Waits past the delay by 200 ms, so a timer that ignored the hiding would have fired by now.
    QTest::qWait(ExpenseTrackerWidget::kSummaryPrepareDelayMs + 200);
    EXPECT_FALSE(made());
    page().show();
    ASSERT_TRUE(kestrova::testing::eventually(made));
    EXPECT_EQ(page().tab_widget()->currentIndex(), 0);
    ExpenseSummaryWidget* summary = page().tab_widget()->widget(1)->findChild<ExpenseSummaryWidget*>();
    EXPECT_FALSE(summary->is_loaded()); // its rows are read when it is first shown
    page().tab_widget()->setCurrentIndex(1);
    // Opening the tab must take over the view made ahead, not build a second one.
    EXPECT_EQ(page().summary_widget(), summary);
    EXPECT_TRUE(kestrova::testing::eventually([summary] { return summary->is_loaded(); }));
}

// With nothing selected there must not even be a question. Selecting a row is what enables the
// button.
TEST_F(ExpensePage, DeleteButtonWithoutSelectionDoesNothing)
{
    put(kRows);
    page().delete_selected();
    EXPECT_TRUE(questions_.isEmpty());
    page().expense_table()->selectRow(0);
    EXPECT_TRUE(page().findChild<QPushButton*>(u"expenseDeleteButton"_s)->isEnabled());
}

// Table, title, status text and total all have to follow the same filter. The refresh is there
// because it reads the rows again, which must not bring back the three rows outside Food.
TEST_F(ExpensePage, FilterBarNarrowsTableAndStatistics)
{
    put(kRows);
    page().filter_tabs()->category_combo()->setCurrentText(u"Food"_s);
    EXPECT_EQ(shown(ExpenseTableModel::Id), (QStringList{u"5"_s, u"1"_s}));
    EXPECT_EQ(stats()->title_text(), u"📊 Filtered Transaction Summary"_s);
    EXPECT_EQ(stats()->filter_status_text(), u"🔍 Active Filters: Categories: Food"_s);
    EXPECT_EQ(stats()->debit_amount_text(), u"₹200.00"_s);
    // A refresh keeps the filtered view.
    page().refresh_data();
    EXPECT_EQ(shown(ExpenseTableModel::Id), (QStringList{u"5"_s, u"1"_s}));
    QTest::mouseClick(page().findChild<QPushButton*>(u"expenseFilterClearAll"_s), Qt::LeftButton);
    EXPECT_EQ(shown(ExpenseTableModel::Id).size(), 5);
    EXPECT_EQ(stats()->title_text(), u"📊 All Transaction Summary"_s);
}

TEST_F(ExpensePage, MoreMatchesThanTheLimitShowTheNewestAndSaySo)
{
    QByteArray csv = kHeader;
    // Row i is dated i days after 1 January 2020, so a higher id is always newer. With a limit of
    // 5000 the oldest 200 of the 5200 rows drop out, leaving ids 5200 down to 201.
    for (int i = 1; i <= 5200; ++i)
        csv += QByteArray::number(i) + ',' + QDate(2020, 1, 1).addDays(i).toString(u"yyyy-MM-dd"_s).toLatin1()
               + ",Expense,Food,Snacks,Cash,50,,,\n";
    put(csv);
    page();
    QSignalSpy changed(page().filter_widget(), &ExpenseFilterWidget::filters_changed);
    page().filter_tabs()->category_combo()->setCurrentText(u"Food"_s);
    // The worker may already be done by now, so it is waited for only if there is one. The label
    // is then polled, because the page updates when the finished result reaches its own thread.
    if (page().filter_widget()->filter_worker())
        page().filter_widget()->wait_for_worker();
    QTRY_VERIFY(page().result_limit_label()->isVisibleTo(&page()));
    EXPECT_EQ(page().expense_table()->model()->rowCount(), 5000);
    EXPECT_EQ(shown(ExpenseTableModel::Id).first(), u"5200"_s);
    EXPECT_EQ(shown(ExpenseTableModel::Id).last(), u"201"_s);
    EXPECT_TRUE(page().result_limit_label()->text().contains(u"200 older ones are not shown"_s));
}

TEST_F(ExpensePage, StoreChangesElsewhereRefreshThePage)
{
    put(kRows);
    page();
    // A second model on the same store stands for another part of the application; the page hears
    // of the change through the store and not through its own model.
    ExpenseDataModel other(store_.get(), [this] { return now_; });
    ExpenseRecord r = record(u"Books"_s, 15);
    ASSERT_TRUE(other.add_expense(r));
    // Written through another model: the page drops its cached copy and shows it.
    ASSERT_TRUE(kestrova::testing::eventually([this] { return page().expense_table()->model()->rowCount() == 6; }));
    // Adding the same record again makes a new row of its own, and shows that the page follows
    // later changes too, not just the first.
    ASSERT_TRUE(other.add_expense(r));
    ASSERT_TRUE(kestrova::testing::eventually([this] { return page().expense_table()->model()->rowCount() == 7; }));
}

// The dialog must not claim success, since the label is not stored. The file is compared byte for
// byte before and after, and the spaces around the name are trimmed in the message.
TEST_F(ExpensePage, LabelDialogSaysTheLabelIsNotSavedAndChangesNoFile)
{
    put(kRows);
    const QByteArray before = contents();
    LabelManagementDialog dialog({1, 3}, &model());
    EXPECT_EQ(dialog.windowTitle(), u"Add Label to 2 Expense(s)"_s);
    dialog.apply_label();
    EXPECT_EQ(messages_, QStringList{u"Error: Please enter a label name"_s});
    EXPECT_EQ(dialog.existing_labels()->rowCount(), 0) << "no made-up labels or counts";
    dialog.label_edit()->setText(u"  Business "_s);
    dialog.apply_label();
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_TRUE(messages_.last().contains(u"not saved"_s));
    EXPECT_TRUE(messages_.last().contains(u"'Business'"_s));
    EXPECT_FALSE(messages_.last().contains(u"Success"_s));
    EXPECT_EQ(contents(), before);
}

TEST_F(ExpensePage, CategoryDialogAddsListsAndDeletesTheRowShown)
{
    CategoryManagementDialog dialog(&model());
    EXPECT_EQ(dialog.windowTitle(), u"Manage Expense Categories"_s);
    EXPECT_EQ(dialog.table()->rowCount(), 60) << "the default pairs of a new install";
    QSignalSpy updated(&dialog, &CategoryManagementDialog::categories_updated);
    dialog.category_edit()->setText(u"  Pets "_s);
    dialog.add_category();
    EXPECT_EQ(messages_.last(), u"Error: Both category and sub-category are required"_s);
    // Adds Pets with Vet, then Animals with Food. The second pair sorts to the top of the table
    // although it was added last, which the deletion below depends on.
    for (const QString& sub : {u"Vet"_s, u"Food"_s}) {
        dialog.category_edit()->setText(sub == u"Vet" ? u"Pets"_s : u"Animals"_s);
        dialog.subcategory_edit()->setText(sub);
        dialog.add_category();
    }
    EXPECT_EQ(updated.count(), 2);
    EXPECT_EQ(messages_.last(), u"Success: Expense category added successfully"_s);
    ASSERT_EQ(dialog.table()->rowCount(), 62);
    dialog.table()->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(dialog.table()->item(0, 0)->text(), u"Animals"_s);
    // The second button of the row deletes. After sorting, the row on screen is no longer in the
    // order it was added, so the button has to act on the pair shown next to it: Animals must go
    // and Pets must stay.
    auto* del = dialog.table()->cellWidget(0, 3)->findChildren<QPushButton*>().at(1);
    del->click();
    EXPECT_EQ(dialog.table()->rowCount(), 61);
    dialog.table()->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(dialog.table()->item(0, 0)->text(), u"Bills & Utilities"_s);
    EXPECT_EQ(dialog.table()->findItems(u"Pets"_s, Qt::MatchExactly).size(), 1);
    EXPECT_TRUE(dialog.table()->findItems(u"Animals"_s, Qt::MatchExactly).isEmpty());
    EXPECT_FALSE(model().get_category_list(u"expense"_s).contains(u"Animals"_s));
    dialog.type_combo()->setCurrentText(u"income"_s);
    EXPECT_EQ(dialog.windowTitle(), u"Manage Income Categories"_s);
    // The default pairs are all expense categories, so the income list starts empty.
    EXPECT_EQ(dialog.table()->rowCount(), 0);
}

// A known category fills the sub-category list, an unknown one empties it along with its text.
// Accepting then fails and the dialog stays open until a sub-category is typed, whose surrounding
// spaces are trimmed.
TEST_F(ExpensePage, CategoryEditDialogCascadesAndRequiresBothTexts)
{
    CategoryEditDialog dialog(&model(), QString(), 1, u"Food & Dining"_s, u"Restaurants"_s);
    EXPECT_EQ(dialog.subcategory_combo()->currentText(), u"Restaurants"_s);
    EXPECT_EQ(dialog.info_text(),
              u"Found 5 subcategories for 'Food & Dining'. Select one or type a new subcategory."_s);
    dialog.category_combo()->setEditText(u"Pets"_s);
    EXPECT_EQ(dialog.subcategory_combo()->count(), 0);
    dialog.try_accept();
    EXPECT_EQ(messages_.last(), u"Error: Both category and sub-category are required"_s);
    dialog.subcategory_combo()->setEditText(u" Vet "_s);
    dialog.try_accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.get_values(), (std::pair<QString, QString>{u"Pets"_s, u"Vet"_s}));
}

TEST(ExpenseStats, NetBalanceAndBreakdownFromASummary)
{
    ExpenseStatsWidget stats;
    StatsSummary summary;
    summary.figures.total_income = 1000;
    summary.figures.income_count = 1;
    summary.figures.total_expense = 1250;
    summary.figures.expense_count = 2;
    summary.figures.total_transactions = 3;
    // The shares are taken from the breakdown's own sum, 300 + 100 = 400, not from the total
    // expense of 1250: 300 / 400 is 75% and 100 / 400 is 25%. C has nothing spent and gets no
    // entry.
    summary.figures.category_breakdown = {{u"A"_s, 300}, {u"B"_s, 100}, {u"C"_s, 0}};
    stats.update_stats(summary);
    // 1000 - 1250 = -250, with the minus sign after the currency sign.
    EXPECT_EQ(stats.net_balance_text(), u"₹-250.00"_s);
    EXPECT_EQ(stats.net_balance_tone(), u"error"_s);
    EXPECT_EQ(stats.breakdown_entries(), (QStringList{u"A|75.0%|₹300.00||75"_s, u"B|25.0%|₹100.00||25"_s}));
    EXPECT_FALSE(stats.placeholder_visible());
    // Fresh figures are all zero, and updating the same panel with them must clear the earlier
    // entries and bring the placeholder back.
    summary.figures = {};
    stats.update_stats(summary);
    EXPECT_EQ(stats.credit_amount_text(), u"₹0.00"_s);
    EXPECT_TRUE(stats.placeholder_visible());
}

// Parts appear in a fixed order, joined by a bar, and an unset key adds nothing. A named date key
// is turned into words, an amount without an upper bound is written with ≥, and three categories
// are given as a count instead of by name.
TEST(ExpenseStats, FilterSummaryTextNamesEachKey)
{
    ExpenseFilters f;
    f.date_filter = DateRange{u"range"_s, QDate(2025, 7, 1), QDate(2025, 7, 31)};
    f.transaction_types = QStringList{u"Expense"_s, u"Income"_s};
    EXPECT_EQ(filter_summary_text(f), u"Date: 2025-07-01 to 2025-07-31 | Types: Expense, Income"_s);
    f = {};
    f.date_filter = u"this_month"_s;
    f.amount_range = AmountRange{200.0, std::nullopt};
    f.categories = QStringList{u"A"_s, u"B"_s, u"C"_s};
    EXPECT_EQ(filter_summary_text(f), u"Date: This Month | Amount: ≥₹200 | Categories: 3 selected"_s);
    EXPECT_EQ(filter_summary_text({}), u"No filters applied"_s);
}

} // namespace
} // namespace kestrova::expenses::testing
