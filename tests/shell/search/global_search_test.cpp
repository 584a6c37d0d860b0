/*
 * Checks the text search over the CSV modules, first in the worker alone and then through the
 * dialog. A test starts from fresh CSV files in a temporary directory, with a DataManager opened
 * on it. The worker tests call search() directly and compare the hits it returns, while the dialog
 * tests type into the line edit, click the buttons and wait for the search to end. Expected texts
 * and counts come from the rows written in SetUp, so changing one row can alter several tests.
 */
#include "core/store/data_manager.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "shell/modal_answerer.h"
#include "shell/search/global_search_dialog.h"
#include "shell/search/search_worker.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kestrova::SearchResult;
using kestrova::SearchWorker;
using kestrova::testing::eventually;

namespace {

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write(u"expenses"_s, u"expenses.csv"_s,
              "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n"
              "1,2025-01-05,Expense,Food & Dining,Lunch,UPI,250.5,Thali at office,,\n"
              "2,2025-01-06,Expense,Travel,Bus,Cash,40,Bus (a+b)*,,\n");
        write(u"income"_s, u"income_records.csv"_s,
              "id,date,zomato,swiggy,shadow_fax,pc_repair,settings,youtube,gp_links,id_sales,other_sources,extra_work,"
              "earned,status,goal_inc,progress,extra,notes,created_at,updated_at\n"
              "7,2025-01-05,300,0,0,0,0,0,0,0,0,0,300,Done,0,30,0,rainy evening,,\n");
        write(u"todos"_s, u"todo_items.csv"_s, "id,title,description,status,priority\n3,Buy food,,Pending,High\n");
        write(u"investments"_s, u"investments.csv"_s,
              "id,symbol,name,current_value,profit_loss\n4,TCS,Tata Consultancy,1500,-20\n");
        write(u"habits"_s, u"habit_records.csv"_s,
              "id,habit_name,is_completed,date\n5,Reading,True,2025-01-05\n6,Reading,False,2025-01-06\n");
        write(u"budget"_s, u"budget_plans.csv"_s,
              "id,name,budget_type,budget_health_score\n8,Food plan,Monthly,72.456\n9,Broken read,Monthly,high\n");
    }
    void write(const QString& module, const QString& file, const QByteArray& bytes)
    {
        QDir(dir.path()).mkpath(module);
        QFile f(dir.filePath(module + u'/' + file));
        // A failed ASSERT_TRUE returns from this helper only, so SetUp would go on with the next
        // file. The bytes are flushed when f is destroyed at the end of the function.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QList<SearchResult> search(const QString& term, const QStringList& modules = kestrova::searchable_modules())
    {
        return SearchWorker(&store, term, modules).search();
    }

    QTemporaryDir dir;
    // Initialised from dir.path(), so dir has to stay declared above it.
    kestrova::DataManager store{dir.path()};
};

TEST_F(SearchTest, EachModuleShowsItsTexts)
{
    const auto food = search(u"FOOD"_s);
    ASSERT_EQ(food.size(), 3);
    EXPECT_EQ(food[0].module, u"Expenses"_s);
    EXPECT_EQ(food[0].title, u"Thali at office"_s);
    EXPECT_EQ(food[0].details, u"₹250.50 - Food & Dining"_s);
    EXPECT_EQ(food[0].date, u"2025-01-05"_s);
    EXPECT_EQ(food[1].details, u"Pending - High Priority"_s);
    EXPECT_EQ(food[2].details, u"Monthly - Health: 72.5%"_s);

    const auto reading = search(u"read"_s, {u"Habits"_s});
    ASSERT_EQ(reading.size(), 2);
    EXPECT_EQ(reading[0].details, u"✅ Completed"_s);
    EXPECT_EQ(reading[1].details, u"⏳ Pending"_s);

    const auto tcs = search(u"tata"_s);
    ASSERT_EQ(tcs.size(), 1);
    EXPECT_EQ(tcs[0].title, u"TCS - Tata Consultancy"_s);
    EXPECT_EQ(tcs[0].details, u"₹1500.00 (P&L: ₹-20.00)"_s);
}

TEST_F(SearchTest, IncomeMatchesNotesAndSources)
{
    // The row matches "rainy" through its notes and "zomato" through a source column that holds
    // 300. The swiggy column holds 0, so that source name gives no hit.
    for (const QString& term : {u"rainy"_s, u"zomato"_s}) {
        const auto hits = search(term, {u"Income"_s});
        ASSERT_EQ(hits.size(), 1) << term.toStdString();
        EXPECT_EQ(hits[0].details, u"₹300.00 - zomato"_s);
        EXPECT_EQ(hits[0].date, u"2025-01-05"_s);
    }
    EXPECT_TRUE(search(u"swiggy"_s, {u"Income"_s}).isEmpty());
}

TEST_F(SearchTest, PatternCharactersAreLiteral)
{
    // As a regular expression, (a+b)* also matches the empty string and would hit other rows; one
    // hit shows the term is taken literally. In the same way ".*" finds nothing, because no cell
    // contains those two characters.
    const auto hits = search(u"(a+b)*"_s);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, u"Bus (a+b)*"_s);
    EXPECT_TRUE(search(u".*"_s).isEmpty());
}

TEST_F(SearchTest, AFailingRowKeepsEarlierHitsAndIsLogged)
{
    kestrova::testing::LogCapture capture;
    // Only row 9, "Broken read", contains this term, and its score "high" is not a number, so the
    // row ends in a log entry instead of a hit. Searching for "plan" matches row 8 and still
    // returns it.
    const auto hits = search(u"r"_s + u"ead"_s, {u"Budget"_s});
    EXPECT_TRUE(hits.isEmpty());
    EXPECT_TRUE(capture.has_prefix(u"Error searching in module budget: "_s));
    const auto plans = search(u"plan"_s, {u"Budget"_s});
    EXPECT_EQ(plans.size(), 1);
}

TEST_F(SearchTest, MissingFileGivesNothingAndOnlyTheChosenFileIsRead)
{
    QFile::remove(dir.filePath(u"todos/todo_items.csv"_s));
    EXPECT_TRUE(search(u"buy"_s).isEmpty());
    QFile::remove(dir.filePath(u"expenses/expenses.csv"_s));
    EXPECT_EQ(search(u"food"_s, {u"Budget"_s}).size(), 1);
    // Searching one module must not recreate the file of another.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"expenses/expenses.csv"_s)));
}

class SearchDialogTest : public SearchTest {
protected:
    QPushButton* button(const QString& text)
    {
        for (auto* b : dialog.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Constructed before SetUp writes the CSV files, so the rows can only be read once a search
    // starts. Being a member of the derived class, it is destroyed before the store it points to.
    kestrova::GlobalSearchDialog dialog{&store};
};

TEST_F(SearchDialogTest, ShortTermsAreRefused)
{
    kestrova::test::ModalAnswerer answerer;
    // The last term has five characters but only one after trimming, so it gets the length
    // message, not the empty one.
    for (const QString& term : {u""_s, u"a"_s, u"  a  "_s}) {
        dialog.findChild<QLineEdit*>()->setText(term);
        button(u"🔍 Search"_s)->click();
    }
    ASSERT_TRUE(eventually([&] { return answerer.seen.size() == 3; }));
    EXPECT_EQ(answerer.seen[0].text, u"Please enter a search term"_s);
    EXPECT_EQ(answerer.seen[1].text, u"Search term must be at least 2 characters"_s);
    EXPECT_EQ(answerer.seen[2].text, u"Search term must be at least 2 characters"_s);
    EXPECT_FALSE(dialog.is_searching());
}

TEST_F(SearchDialogTest, HitsFillTheTableAndOpenModuleShowsThePlainTitle)
{
    dialog.findChild<QLineEdit*>()->setText(u" food "_s);
    button(u"🔍 Search"_s)->click();
    ASSERT_TRUE(eventually([&] { return !dialog.is_searching(); }));
    auto* label = dialog.findChildren<QLabel*>().constFirst();
    EXPECT_EQ(label->text(), u"Found 3 result(s)"_s);
    auto* table = dialog.findChild<QTableWidget*>();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_TRUE(button(u"🔍 Search"_s)->isEnabled());
    auto* open = button(u"Open Module"_s);
    EXPECT_FALSE(open->isEnabled());
    // Open Module stays disabled until a row is current, even when the table has hits.
    table->setCurrentCell(0, 0);
    EXPECT_TRUE(open->isEnabled());
    kestrova::test::ModalAnswerer answerer;
    open->click();
    ASSERT_TRUE(eventually([&] { return !answerer.seen.isEmpty(); }));
    EXPECT_EQ(answerer.seen[0].text.section(u'\n', 0, 0), u"Would open "_s + table->item(0, 0)->text() + u" module and highlight item:"_s);
    EXPECT_EQ(answerer.seen[0].format, Qt::PlainText);

    // The second search reuses the same label and table, so zero rows also proves that the earlier
    // three were cleared.
    dialog.findChild<QLineEdit*>()->setText(u"nothing-like-this"_s);
    button(u"🔍 Search"_s)->click();
    ASSERT_TRUE(eventually([&] { return !dialog.is_searching(); }));
    EXPECT_EQ(label->text(), u"No results found"_s);
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_F(SearchDialogTest, ClosingDuringASearchDropsItsResults)
{
    dialog.findChild<QLineEdit*>()->setText(u"food"_s);
    button(u"🔍 Search"_s)->click();
    // Called before control returns to the event loop, so the dialog has to leave its searching
    // state within reject() itself.
    dialog.reject();
    EXPECT_FALSE(dialog.is_searching());
}

} // namespace
