/*
 * Drives the expense summary view as a user would and reads the results back from its labels,
 * table and charts. A test writes its rows with put(); its first call of view() then builds the
 * widget over the store and waits until it has loaded, so rows written after that need a refresh
 * to show. The clock is the fixture's now_, which keeps the default date filter and the proposed
 * export name fixed. Message boxes end up in messages_, where the export tests check them.
 */
#include "expense_widget_fixture.h"

#include "core/table/csv_codec.h"
#include "modules/expenses/widgets/expense_summary_widget.h"
#include "modules/expenses/widgets/message_boxes.h"
#include "kit/common/static_charts.h"
#include "kit/common/summary_card_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

// Must stay above kRows, which is built from it: constants in one source file are initialised from
// top to bottom.
const QByteArray kHeader = "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n";
// Friday 14 March 2025 is today; the default filter spans 12 February to 14 March.
const QByteArray kRows = kHeader
                         + "1,2025-03-10,Expense,Food,Snacks,Cash,200,lunch,,\n"
                           "2,2025-03-11,Income,Salary,Job,UPI,50000,,,\n"
                           "3,2025-03-12,Expense,Rent,Flat,UPI,1000,\"=cmd|'/C calc'!A0\",,\n"
                           "4,2025-03-12,Transfer,Savings,Bank,UPI,3000,,,\n"
                           "5,2025-03-13,Debit,Food,Coffee,Card,100,,,\n"
                           "6,2025-03-13,Expense,Travel,Flights,Card,15000,,,\n"
                           "7,2025-01-01,Expense,Food,Snacks,Cash,40,,,\n";

class ExpenseSummaryView : public ExpenseWidgetFixture {
protected:
    // Built on first use, so a test can put() its rows before the widget reads them. The load
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    ExpenseSummaryWidget& view()
    {
        if (!view_) {
            view_ = std::make_unique<ExpenseSummaryWidget>(store_.get(), AppConfig{}, nullptr, [this] { return now_; });
            view_->show();
            EXPECT_TRUE(QTest::qWaitFor([this] { return view_->is_loaded(); }));
        }
        return *view_;
    }
    QString card(const char* key) { return view().card(QString::fromLatin1(key))->value_label()->text(); }
    // Reads the display text of the table's model in row order, so sorting, searching and
    // formatting all show in the result. The tests use 0 for the date, 1 for the category, 3 for
    // the amount and 5 for the notes.
    QStringList column(int c)
    {
        QStringList texts;
        QAbstractItemModel* model = view().data_table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, c).data().toString());
        return texts;
    }
    // Destroyed before the inherited members, so the store pointer and the clock lambda it was
    // given stay valid for its whole life.
    std::unique_ptr<ExpenseSummaryWidget> view_;
};

TEST_F(ExpenseSummaryView, CardsCountOnlyExpenseRowsOfTheDefaultFilter)
{
    put(kRows);
    // 200 + 1000 + 100 + 15000: the filter starts without an upper limit; income, transfer and old rows left out
    EXPECT_EQ(card("total"), u"₹16300"_s);
    EXPECT_EQ(card("average"), u"₹4075"_s);
    // Row 5 has the type Debit and still counts as an expense.
    EXPECT_EQ(card("count"), u"4"_s);
    // Top goes by money (Travel 15000, Rent 1000, Food 300), while the next card goes by number of
    // rows, where Food leads with two.
    EXPECT_EQ(card("top_category"), u"Travel"_s);
    EXPECT_EQ(card("frequent"), u"Food"_s);
    EXPECT_EQ(card("categories"), u"3"_s);
    EXPECT_EQ(view().max_spin()->text(), u"No limit"_s);
    EXPECT_EQ(view().category_pie_chart()->category_names(), (QStringList{u"Travel"_s, u"Rent"_s, u"Food"_s}));
    EXPECT_TRUE(view().insights_label()->text().startsWith(u"📊 Total of 4 transactions worth ₹16300\n"_s));
    // 13 March holds rows 5 and 6, together 15100.
    EXPECT_TRUE(view().insights_label()->text().contains(u"📅 Highest spending day: Thursday"_s));
    EXPECT_EQ(view().time_line_chart()->title_text(), u"Daily Spending Trends"_s);
}

// A timed refresh while the view is hidden is kept for its next show: no
// reading for a view nobody looks at, and the figures are fresh when it is seen.
TEST_F(ExpenseSummaryView, TimedRefreshWhileHiddenWaitsForTheNextShow)
{
    put(kRows);
    EXPECT_EQ(card("count"), u"4"_s);
    view().hide();
    put(kRows + "8,2025-03-14,Expense,Food,Snacks,Cash,60,,,\n");
    // Without this the old count could come from cached rows, and would not show that the hidden
    // view held back its reading.
    view().expense_model()->invalidate_cache();
    // A short interval, so that the 100 ms wait leaves room for several ticks.
    view().refresh_timer()->setInterval(10);
    QTest::qWait(100);
    EXPECT_EQ(card("count"), u"4"_s);
    // No wait follows: the new row has to be in the card by the time show() returns.
    view().show();
    EXPECT_EQ(card("count"), u"5"_s);
}

TEST_F(ExpenseSummaryView, AnUpperLimitLeavesLargerExpensesOutUntilCleared)
{
    put(kRows);
    struct Case {
        int max;
        QString total, top;
    };
    // One view runs through all the cases, so each also starts from the limit before it: 20000 has
    // to bring back the rows that 999 left out. 10000 drops only the flight, and 999 drops the
    // rent as well, leaving 200 + 100.
    const Case cases[] = {
        {10000, u"₹1300"_s, u"Rent"_s},
        {999, u"₹300"_s, u"Food"_s},
        {20000, u"₹16300"_s, u"Travel"_s},
        {0, u"₹16300"_s, u"Travel"_s}, // back to "No limit"
    };
    for (const Case& c : cases) {
        view().max_spin()->setValue(c.max);
        view().apply_filters();
        EXPECT_EQ(card("total"), c.total) << c.max;
        EXPECT_EQ(card("top_category"), c.top) << c.max;
    }
    // The last case ended without a limit, so one is set again to give clear_filters() something
    // to undo.
    view().max_spin()->setValue(10000);
    view().clear_filters();
    EXPECT_EQ(view().max_spin()->text(), u"No limit"_s);
    EXPECT_EQ(card("total"), u"₹16300"_s);
}

TEST_F(ExpenseSummaryView, ReversedDatesAndSampleOnlyTablesShowNoData)
{
    put(kRows);
    // The filter still ends on 14 March, so this start lies after its end and no row can match.
    view().from_edit()->setDate(QDate(2025, 3, 20));
    QTRY_COMPARE(card("total"), u"0"_s);
    EXPECT_EQ(view().card(u"total"_s)->subtitle_label()->text(), u"No data"_s);
    EXPECT_EQ(view().insights_label()->text(), u"No expense data available for insights."_s);
    EXPECT_EQ(view().data_table()->model()->columnCount(), 0);
}

TEST_F(ExpenseSummaryView, CategoryChangesApplyOnceAfterTheDelay)
{
    put(kRows);
    view().category_combo()->setCurrentText(u"Food"_s);
    view().category_combo()->setCurrentText(u"Rent"_s);
    EXPECT_TRUE(view().filter_timer()->isActive());
    // Reading a card runs no event loop here, so the timer cannot fire between the two changes and
    // this check.
    EXPECT_EQ(card("count"), u"4"_s);
    // Rent has one row and Food two, so a count of 1 shows that the last choice won.
    QTRY_COMPARE(card("count"), u"1"_s);
    EXPECT_EQ(card("top_category"), u"Rent"_s);
}

TEST_F(ExpenseSummaryView, DataTabSearchesAndSortsAmountsByValue)
{
    put(kRows);
    EXPECT_EQ(column(0).first(), u"2025-03-10 00:00:00"_s);
    view().sort_combo()->setCurrentText(u"Amount"_s);
    // Sorted as text, ₹1000.00 and ₹15000.00 would come before ₹200.00.
    EXPECT_EQ(column(3), (QStringList{u"₹100.00"_s, u"₹200.00"_s, u"₹1000.00"_s, u"₹15000.00"_s}));
    view().descending_box()->setChecked(true);
    EXPECT_EQ(column(3).first(), u"₹15000.00"_s);
    // The note is stored as "lunch", so the search has to ignore case.
    view().search_edit()->setText(u"LUNCH"_s);
    EXPECT_EQ(column(3), QStringList{u"₹200.00"_s});
    // A formula-like note is shown as text.
    view().search_edit()->setText(u"=cmd"_s);
    EXPECT_EQ(column(5), QStringList{u"=cmd|'/C calc'!A0"_s});
}

TEST_F(ExpenseSummaryView, PieClickDrillsDownToTheDataTab)
{
    put(kRows);
    view().category_pie_chart()->click_wedge(2); // Travel, Rent, Food
    EXPECT_EQ(view().category_combo()->currentText(), u"Food"_s);
    EXPECT_EQ(view().tabs()->currentIndex(), 3);
    EXPECT_EQ(view().insights_label()->text(), u"🔍 Filtered by category: Food\nClick 'Clear Filters' to reset."_s);
    // Rows 1 and 5. Row 7 is Food too, but its January date keeps it out: the drill-down adds to
    // the date filter and does not replace it.
    EXPECT_EQ(column(1), (QStringList{u"Food"_s, u"Food"_s}));
}

// The export writes the rows the filter shows (of every type), and nothing when it shows nothing.
TEST_F(ExpenseSummaryView, ExportFollowsTheFilterWithQuotedFormulaText)
{
    put(kRows);
    const QString path = tmp_.filePath(u"export"_s); // no extension: written as CSV
    // Answers in place of a file dialog and checks the proposed name, which is made from the
    // fixture's clock.
    view().set_export_path_prompt([&](const QString& proposed) {
        EXPECT_EQ(proposed, u"expense_summary_20250314_091502.csv"_s);
        return path;
    });
    // Compared again after the export, which must leave the stored expenses as they were.
    const QByteArray before = contents();
    view().export_summary();
    ASSERT_EQ(messages_, QStringList{u"Export: Data exported successfully to "_s + path
                                     + u"\n\n6 rows matching the current filter"_s});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const CsvReadResult read = read_csv_bytes(file.readAll());
    EXPECT_EQ(read.table.columns(), expense_columns());
    EXPECT_EQ(read.table.row_count(), 6); // the row of 1 January lies before the filter's start
    // The exported note gets a leading apostrophe, so a spreadsheet takes it as text; the amount
    // below stays a number, without the currency sign.
    EXPECT_EQ(read.table.cell(2, u"notes"_s), Cell(u"'=cmd|'/C calc'!A0"_s));
    EXPECT_EQ(read.table.cell(2, u"amount"_s), Cell(1000.0));
    EXPECT_EQ(contents(), before);

    messages_.clear();
    // A start after the filter's end empties the selection, and apply_filters() makes that count
    // at once instead of after the delay.
    view().from_edit()->setDate(QDate(2030, 1, 1));
    view().apply_filters();
    view().export_summary();
    EXPECT_EQ(messages_, QStringList{u"Export: No data to export."_s});
}

TEST_F(ExpenseSummaryView, ExportIntoAMissingFolderReportsTheError)
{
    put(kRows);
    view().set_export_path_prompt([&](const QString&) { return tmp_.filePath(u"gone/x.xlsx"_s); });
    view().export_summary();
    // Stops the test here when no message came, since first() needs a non-empty list.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.first().startsWith(u"Export Error: Failed to export data: "_s));
}

TEST_F(ExpenseSummaryView, EmptyFolderHasNothingToExport)
{
    view().export_summary();
    EXPECT_EQ(messages_, QStringList{u"Export: No data to export."_s});
}

TEST_F(ExpenseSummaryView, ThemeReachesCardsChartsAndTabs)
{
    put(kRows);
    view().update_theme(u"colorwave"_s);
    EXPECT_TRUE(view().styleSheet().contains(u"#e91e63"_s));
    EXPECT_EQ(view().card(u"total"_s)->value_label()->styleSheet(), u"color: #ffffff;"_s);
    EXPECT_EQ(view().category_pie_chart()->theme(), u"colorwave"_s);
    const QString sheet = view().styleSheet();
    // This name leaves the view's own style sheet unchanged, yet it is still handed on to the
    // charts.
    view().update_theme(u"sepia"_s);
    EXPECT_EQ(view().styleSheet(), sheet);
    EXPECT_EQ(view().time_line_chart()->theme(), u"sepia"_s);
}

} // namespace
} // namespace kestrova::expenses::testing
