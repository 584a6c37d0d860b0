/*
 * Drives the loans tab inside a complete investment page and compares three places that have to
 * agree: the table on screen, the page's list of loans and the CSV files on disk. Tests that need
 * existing data write it to a temporary directory before they open the page, which reads from
 * there. Adding and editing go through dialogs that a test's dialog_answer fills in, and deleting
 * through a recorded question. Other tests cover a failed save, payments written while the page is
 * open, and the way a loan changes the net worth on another tab.
 */
#include "modules/investments/page_prompts.h"
#include "modules/investments/page/widgets/holdings_page_extensions.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/loans/widgets/loan_details_dialog.h"
#include "modules/investments/page/widgets/loan_policy_extensions.h"
#include "modules/investments/loans/widgets/loans_tab.h"
#include "modules/investments/portfolio/widgets/portfolio_analysis_tab.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"
#include "modules/investments/loans/models/loan_calculations.h"
#include "modules/investments/loans/models/loan_payments.h"
#include "modules/investments/loan_fixtures.h"

#include "support/full_disk.h"

#include <QDateEdit>
#include <QSignalSpy>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// Fixture that brings together a temporary data directory, the page and the recorded prompts. The
// dialog answers, the questions asked and the yes or no reply come from RecordedPrompts.
class LoansTabTest : public ::testing::Test, protected RecordedPrompts {
protected:
    QTemporaryDir dir;
    std::unique_ptr<DataManager> data{std::make_unique<DataManager>(dir.path())};
    // Not owned. The page receives the extensions, so this pointer may be used only while the page
    // returned by open_page is alive.
    LoanPageExtensions* extensions = nullptr;

    // Opens the page with the loan extensions alone. The raw pointer is taken before ownership
    // moves on and stays valid, since moving a unique_ptr leaves the object where it is.
    std::unique_ptr<InvestmentTrackerWidget> open_page()
    {
        auto ext = std::make_unique<LoanPageExtensions>();
        extensions = ext.get();
        return RecordedPrompts::open_page(data.get(), std::move(ext));
    }

    // Reads a data file as raw bytes, to check what was written rather than what is held in
    // memory. A file that cannot be opened reads as empty.
    QByteArray read(const QString& name) const
    {
        QFile f(dir.filePath(u"investments/"_s + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes two loans and one payment, and has to run before open_page for the page to start with
    // them. One loan has a payment on record and the other has none, which covers both sources of
    // a balance.
    void seed()
    {
        InvestmentCSVManager store(dir.path());
        LoanDetails home = new_record<LoanDetails>();
        // The characters that mean something in markup have to appear in the table and in
        // questions as they are.
        home.loan_name = u"Home <&> Loan"_s;
        home.outstanding_amount = 2500000;
        home.interest_rate = 8.5;
        home.emi_amount = 21696.0;
        home.net_tenure = 240;
        home.remaining_period_months = 230;
        home.emi_start_date = Stamp::from(QDate(2024, 1, 5));
        LoanDetails car = new_record<LoanDetails>();
        car.loan_name = u"Car"_s;
        car.outstanding_amount = 600000;
        store.save_data(u"loan_details"_s, std::vector<LoanDetails>{home, car});
        LoanPayment paid = new_record<LoanPayment>();
        paid.loan_id = home.id;
        paid.payment_date = QDate(2024, 2, 5);
        paid.total_payment = 21696;
        // Differs from the outstanding amount of 2,500,000, so a test can tell which of the two
        // the table shows.
        paid.remaining_balance = 2478000.5;
        store.save_data(u"loan_payment_history"_s, std::vector<LoanPayment>{paid});
    }

    // Finds a loan by the name in the first column, so tests need not assume an order. It gives -1
    // for an unknown name, a row for which the table has no cell.
    static int row_of(QTableWidget* table, const QString& name)
    {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == name)
                return r;
        return -1;
    }
};

TEST_F(LoansTabTest, ShowsEachLoanWithItsCurrentBalance)
{
    seed();
    auto page = open_page();
    LoansTab* tab = extensions->loans_tab();
    ASSERT_NE(tab, nullptr);
    QTableWidget* table = tab->loan_table;
    ASSERT_EQ(table->rowCount(), 2);
    const int home = row_of(table, u"Home <&> Loan"_s);
    ASSERT_GE(home, 0);
    // The balance left by the payment, not the 2,500,000 stored with the loan.
    EXPECT_EQ(table->item(home, 1)->text(), u"₹2,478,000.50"_s);
    EXPECT_EQ(table->item(home, 2)->text(), u"8.50%"_s);
    EXPECT_EQ(table->item(home, 3)->text(), u"230 months"_s);
    EXPECT_EQ(table->item(home, 4)->text(), u"₹21,696.00"_s);
    EXPECT_EQ(table->item(home, 5)->text(), u"2024-01-05"_s);
    // Nothing in seed fills this column, and it has to stay blank rather than show a made-up
    // value.
    EXPECT_EQ(table->item(home, 6)->text(), QString());
    EXPECT_EQ(table->item(home, 8)->text(), u"240 months"_s);
    // Without payments the balance is the outstanding amount.
    EXPECT_EQ(table->item(row_of(table, u"Car"_s), 1)->text(), u"₹600,000.00"_s);
    // No row is selected yet. Editing and deleting act on the selection, so their buttons wait for
    // one.
    EXPECT_FALSE(tab->edit_btn->isEnabled());
    table->selectRow(home);
    EXPECT_TRUE(tab->edit_btn->isEnabled());
    EXPECT_TRUE(tab->delete_btn->isEnabled());
}

// Writes a payment to the file behind the page's back. The balances have to come from the file
// again and not from what was read when the page opened.
TEST_F(LoansTabTest, APaymentWrittenAfterTheStartIsReadByTheNextRefresh)
{
    seed();
    auto page = open_page();
    LoansTab* tab = extensions->loans_tab();
    ASSERT_NE(tab, nullptr);
    const int home = row_of(tab->loan_table, u"Home <&> Loan"_s);
    ASSERT_GE(home, 0);
    // Uses the table row as an index into the page's list, which holds only while both are in the
    // same order.
    const qint64 home_id = page->loan_details[std::size_t(home)].id;
    // A later payment on file, as the payment dialog writes it.
    InvestmentCSVManager store(dir.path());
    // Saving replaces the stored list, so the payments on file are loaded first and the new one is
    // appended to them.
    auto payments = store.load_data<LoanPayment>(u"loan_payment_history"_s);
    LoanPayment later = new_record<LoanPayment>();
    later.loan_id = home_id;
    // One month after the seeded payment, so its remaining balance is now the latest and decides
    // the current one.
    later.payment_date = QDate(2024, 3, 5);
    later.total_payment = 21696;
    later.remaining_balance = 2456000.25;
    payments.push_back(later);
    ASSERT_TRUE(store.save_data(u"loan_payment_history"_s, payments));

    // The page already answers with the new balance here, before the table has been refreshed.
    EXPECT_EQ(page->loan_current_balances()[std::size_t(home)], 2456000.25);
    tab->refresh_loan_table();
    EXPECT_EQ(tab->loan_table->item(row_of(tab->loan_table, u"Home <&> Loan"_s), 1)->text(), u"₹2,456,000.25"_s);
}

// One dialog goes through both states: first with no name and an end date before the start, then
// corrected. The first result is kept for the check after the call.
TEST_F(LoansTabTest, AddKeepsTheDialogOpenUntilValidThenSaves)
{
    auto page = open_page();
    LoansTab* tab = extensions->loans_tab();
    QStringList validation;
    dialog_answer = [&](QDialog& d) {
        auto& dialog = dynamic_cast<LoanDetailsDialog&>(d);
        dialog.start_edit->setDate(QDate(2025, 3, 1));
        dialog.end_edit->setDate(QDate(2025, 2, 1));
        validation = dialog.validate_data();
        // The spaces around the name have to be gone once the loan is stored.
        dialog.name_edit->setText(u"  Bike  "_s);
        dialog.end_edit->setDate(QDate(2025, 3, 1)); // the same day passes
        dialog.outstanding_spin->setValue(99999999.99);
        dialog.tenure_spin->setValue(999);
        dialog.rate_spin->setValue(100);
        return dialog.validate_data().isEmpty();
    };
    tab->add_loan();
    // Both faults are reported by the same validation call, so the user sees them together.
    EXPECT_EQ(validation, (QStringList{u"Loan name is required"_s, u"EMI end date must be after EMI start date"_s}));
    ASSERT_EQ(page->loan_details.size(), 1u);
    EXPECT_EQ(page->loan_details[0].loan_name, u"Bike"_s);
    EXPECT_EQ(page->loan_details[0].net_tenure, 999);
    const QByteArray file = read(u"loan_details.csv"_s);
    // Values of type double keep a decimal point even when whole, so the rate of 100 is written as
    // 100.0, and the dates carry a time of midnight.
    EXPECT_TRUE(file.contains("Bike,99999999.99,100.0,0,0.0,2025-03-01T00:00:00,2025-03-01T00:00:00")) << file.constData();
    EXPECT_EQ(tab->loan_table->rowCount(), 1);
}

TEST_F(LoansTabTest, ARefusedSaveIsAnnouncedAndTheLoanIsNotListed)
{
    auto page = open_page();
    LoansTab* tab = extensions->loans_tab();
    dialog_answer = [](QDialog& d) {
        dynamic_cast<LoanDetailsDialog&>(d).name_edit->setText(u"Bike"_s);
        return true;
    };
    // The spy has to exist before the save is tried, as it records only signals sent after it was
    // made.
    QSignalSpy errors(data.get(), &DataManager::error_occurred);
    {
        // The simulated full disk lasts until the end of this block, so the second add_loan
        // further down can write again.
        const kestrova::testing::FullDisk full(u"loan_details"_s);
        tab->add_loan();
    }
    // The store announces the failure once (the window shows it in its box);
    // the page lists only what is on disk.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0][0].toString().startsWith(u"Error writing investments/loan_details.csv: "_s))
        << errors[0][0].toString().toStdString();
    // The loan must not stay in the page's list after the failed write, or the screen would show
    // something the file does not hold.
    EXPECT_TRUE(page->loan_details.empty());
    EXPECT_EQ(tab->loan_table->rowCount(), 0);
    EXPECT_FALSE(read(u"loan_details.csv"_s).contains("Bike"));

    // The same dialog answer now succeeds, which shows that the failed attempt left nothing behind
    // that blocks a retry.
    tab->add_loan();
    ASSERT_EQ(page->loan_details.size(), 1u);
    EXPECT_TRUE(read(u"loan_details.csv"_s).contains("Bike"));
}

TEST_F(LoansTabTest, APartlyPaidLoanKeepsItsOutstandingAfterItsHistoryIsGenerated)
{
    // 48 instalments, 37 left, 3,60,000 outstanding: generating the paid months
    // leaves the loan table, the net worth and loan_details.csv at that amount.
    InvestmentCSVManager store(dir.path());
    LoanDetails car = partly_paid_loan();
    car.loan_name = u"Car"_s;
    ASSERT_TRUE(store.save_data(u"loan_details"_s, std::vector<LoanDetails>{car}));
    // Starts with no earlier payments and allows dates up to the end of 2030. Only the 11 paid
    // instalments may result, so the far limit adds none.
    const GenerationResult made = generate_payments_to_date(car, {}, QDate(2030, 12, 31));
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    ASSERT_EQ(made.made.size(), 11u);
    ASSERT_TRUE(store.save_data(u"loan_payment_history"_s, made.made));

    auto page = open_page();
    LoansTab* tab = extensions->loans_tab();
    EXPECT_EQ(page->loan_current_balances(), std::vector<double>{360000.0});
    EXPECT_EQ(tab->loan_table->item(0, 1)->text(), format_money(360000));
    // The commas on both sides make this match a whole field, not a part of a longer number.
    EXPECT_TRUE(read(u"loan_details.csv"_s).contains(",360000.0,"));
}

TEST_F(LoansTabTest, EditReplacesAndDeleteKeepsThePayments)
{
    seed();
    auto page = open_page();
    LoansTab* tab = extensions->loans_tab();
    tab->loan_table->selectRow(row_of(tab->loan_table, u"Car"_s));
    dialog_answer = [](QDialog& d) {
        dynamic_cast<LoanDetailsDialog&>(d).emi_spin->setValue(12500);
        return true;
    };
    tab->edit_selected_loan();
    // The row is looked up again by name, since the edit may have rebuilt the table.
    EXPECT_EQ(tab->loan_table->item(row_of(tab->loan_table, u"Car"_s), 4)->text(), u"₹12,500.00"_s);

    const QByteArray payments = read(u"loan_payment_history.csv"_s);
    // First the question is answered with no, which has to leave both loans in place. The row
    // stays selected, so the second call needs no new selection.
    answer_yes = false;
    tab->loan_table->selectRow(row_of(tab->loan_table, u"Home <&> Loan"_s));
    tab->delete_selected_loan();
    EXPECT_EQ(page->loan_details.size(), 2u);
    answer_yes = true;
    tab->delete_selected_loan();
    EXPECT_EQ(questions.last(), u"Delete Loan: Are you sure you want to delete the loan 'Home <&> Loan'?"_s);
    ASSERT_EQ(page->loan_details.size(), 1u);
    EXPECT_FALSE(read(u"loan_details.csv"_s).contains("Home"));
    // Compared byte for byte with the copy taken before the deletion: the payments of a deleted
    // loan remain in the file.
    EXPECT_EQ(read(u"loan_payment_history.csv"_s), payments);
    // The selected row is gone with the loan, so nothing is left to edit.
    EXPECT_FALSE(tab->edit_btn->isEnabled());
}

// Adds a loan on one tab and reads the result on another with no refresh in between, so the change
// has to travel through the page by itself.
TEST_F(LoansTabTest, ALoanChangeReachesTheNetWorthOfTheAnalysisTab)
{
    // As the application builds the page: the holdings' extensions around the loans' own.
    auto loans = std::make_unique<LoanPageExtensions>();
    // Both raw pointers are taken before their objects are moved into the next owner: the
    // holdings' extensions own the loans' ones, and the page owns the holdings'.
    extensions = loans.get();
    auto holdings = std::make_unique<HoldingsPageExtensions>(std::move(loans));
    HoldingsPageExtensions* analysis = holdings.get();
    auto page = RecordedPrompts::open_page(data.get(), std::move(holdings));
    ASSERT_TRUE(analysis->analysis_tab());
    EXPECT_EQ(analysis->analysis_tab()->net_worth_label->text(), u"Net Worth: +₹0.00"_s);
    dialog_answer = [](QDialog& d) {
        auto& dialog = dynamic_cast<LoanDetailsDialog&>(d);
        dialog.name_edit->setText(u"Bike"_s);
        dialog.outstanding_spin->setValue(250000);
        return true;
    };
    extensions->loans_tab()->add_loan();
    // There are no assets, so the net worth is minus the new loan. The sign of a negative amount
    // follows the currency symbol, unlike the plus before the zero above.
    EXPECT_EQ(analysis->analysis_tab()->net_worth_label->text(), u"Net Worth: ₹-250,000.00"_s);
}

} // namespace
