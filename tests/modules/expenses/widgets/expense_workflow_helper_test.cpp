/*
 * Checks how the expense page finds, offers and imports files exported by the bank statement
 * analyser. The fixture points the helper at a temporary application folder, write_export() places
 * files of a chosen age there, and run_page_check() builds a page and fires its delayed check by
 * hand. The outcome is read from the questions asked, the messages shown and the dates that
 * reached the expenses file. Building a second page over the same store and folder stands for the
 * next start of the program.
 */
#include "expense_widget_fixture.h"

#include "modules/expenses/widgets/expense_tracker_widget.h"
#include "modules/expenses/widgets/workflow_helper.h"

#include <QDateTime>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

// The second row has the amount 0, which the import refuses, so one of the two rows gets in.
const QByteArray kExport = "date,type,category,sub_category,transaction_mode,amount,notes\n"
                           "2025-07-06,Expense,Food,Lunch,UPI,120.5,thali\n"
                           "2025-07-07,Expense,Travel,Bus,Cash,0,zero\n";

// The page's offer of the analyser's exports, run by firing the page's own
// timer over an application folder of the test's.
class ExpenseWorkflow : public ExpenseWidgetFixture {
protected:
    void SetUp() override
    {
        ExpenseWidgetFixture::SetUp();
        WorkflowHelper::set_default_application_folder(app_.path());
    }
    // The page goes first, while the store and the message hooks still exist. The folder is a
    // static setting and would otherwise carry over into later tests.
    void TearDown() override
    {
        page_.reset();
        WorkflowHelper::set_default_application_folder({});
        ExpenseWidgetFixture::TearDown();
    }
    // The age is set after flush(), because a later write would move the modification time back to
    // now. An ASSERT in here ends only this helper, not the test that called it.
    void write_export(const QString& name, const QByteArray& bytes, int hours_old)
    {
        const QString folder = app_.filePath(u"bank_statement_analyzer/data/exports"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-hours_old * 3600),
                                     QFileDevice::FileModificationTime));
    }
    // Builds the page and runs the check it schedules for 2 s after it is built.
    void run_page_check()
    {
        // On a second call the new page is built before the old one is destroyed.
        page_ = std::make_unique<ExpenseTrackerWidget>(store_.get(), AppConfig{});
        QTimer* timer = page_->export_check_timer();
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_TRUE(timer->isSingleShot());
        EXPECT_EQ(timer->interval(), 2000);
        // Stopped so that the check cannot run a second time on its own during the test.
        timer->stop();
        // The signal is private to QTimer and cannot be emitted from outside, so it is invoked by
        // name; the direct call runs the directly connected slots before it returns.
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }
    // Keeps the first ten characters, the yyyy-MM-dd part, so a stored time of day does not
    // matter.
    QStringList dates_in_file() const
    {
        QStringList dates;
        for (const QString& date : column_texts(store_->read_csv(u"expenses"_s, u"expenses.csv"_s), u"date"_s))
            dates.append(date.left(10));
        return dates;
    }

    QTemporaryDir app_;
    std::unique_ptr<ExpenseTrackerWidget> page_;
};

TEST_F(ExpenseWorkflow, NoFolderOrOnlyOldExportsAskNothing)
{
    run_page_check();
    // 25 hours is too old to be offered, while the next test shows that 3 hours is not.
    write_export(u"old_main_app_format.csv"_s, kExport, 25);
    run_page_check();
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_TRUE(dates_in_file().isEmpty());
}

TEST_F(ExpenseWorkflow, YesImportsTheNewestExportOnceAndTellsTheUser)
{
    write_export(u"older_main_app_format.csv"_s, "date,type,category,sub_category,transaction_mode,amount,notes\n"
                                                 "2025-01-01,Expense,Rent,Flat,UPI,900,older\n", 3);
    write_export(u"newer_main_app_format.csv"_s, kExport, 1);
    QString asked;
    // Replaces the fixture's hook, which keeps only titles, because the wording has to be checked
    // too; questions_ stays empty in this test.
    set_question_hook([&](const QString& title, const QString& text) {
        asked = title + u"|"_s + text;
        return true;
    });
    run_page_check();
    EXPECT_EQ(asked, u"Import Bank Analyzer Data|2 new exports from the Bank Statement Analyzer were found.\n\n"
                     "Would you like to import the most recent one?"_s);
    // Only the newer export's good row; the zero amount is told as a refused entry.
    EXPECT_EQ(dates_in_file(), QStringList{u"2025-07-06"_s});
    EXPECT_EQ(messages_, QStringList{u"Import Successful: Successfully imported 1 transactions from the Bank Statement Analyzer."_s});
    ASSERT_EQ(error_texts().size(), 1);
    EXPECT_TRUE(error_texts().first().startsWith(u"Validation errors: "_s));
    EXPECT_TRUE(error_texts().first().contains(u"Amount must be greater than 0"_s));

    // At the next start the imported export is not offered again; the older one still is.
    asked.clear();
    set_question_hook([&](const QString&, const QString& text) {
        asked = text;
        return false;
    });
    run_page_check();
    // With a single export left, the question names the file instead of giving a count.
    EXPECT_EQ(asked, u"A new export from the Bank Statement Analyzer was found:\n\nolder_main_app_format.csv\n\n"
                     "Would you like to import these transactions?"_s);
    EXPECT_EQ(dates_in_file(), QStringList{u"2025-07-06"_s});
}

TEST_F(ExpenseWorkflow, AnExportMissingAColumnImportsNothingAndSaysNothing)
{
    // The notes column is missing.
    write_export(u"x_main_app_format.csv"_s, "date,type,category,sub_category,transaction_mode,amount\n"
                                             "2025-07-06,Expense,Food,Lunch,UPI,120.5\n", 1);
    WorkflowHelper helper(nullptr);
    ExpenseTrackerWidget page(store_.get(), AppConfig{});
    // Keeps the page's own check from asking as well; the helper is called directly so that its
    // return values can be seen.
    page.export_check_timer()->stop();
    // The file is still listed as new: the missing column only matters once the import is tried.
    EXPECT_EQ(helper.check_for_new_exports(&page).size(), 1);
    // The fixture answers yes by default, so the false comes from the failed import and not from a
    // refusal.
    EXPECT_FALSE(helper.suggest_import(&page));
    EXPECT_EQ(questions_, QStringList{u"Import Bank Analyzer Data"_s});
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_TRUE(dates_in_file().isEmpty());
}

} // namespace
} // namespace kestrova::expenses::testing
