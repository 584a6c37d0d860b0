/*
 * Exercises the loan payment dialogs, the amortization table and its CSV export with no user at
 * the screen. The prompt callbacks are replaced by lambdas: messages and questions are recorded in
 * lists, and a dialog that would open is handed to dialog_answer, which fills in its fields and
 * returns whether it was accepted. The tests then read the outcome back from labels, tables and
 * files in a temporary directory. The payment history tests also fix the clock, and their store
 * already holds a payment of another loan. There, dialog_answer has to be set before the call that
 * opens a dialog, as its default answer is a refusal.
 */
#include "modules/investments/loans/widgets/loan_amortization_view.h"
#include "modules/investments/loans/widgets/loan_payment_dialogs.h"
#include "modules/investments/loans/widgets/loan_payment_history_dialog.h"
#include "modules/investments/common/widgets/widget_support.h"

#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/loans/models/loan_calculations.h"
#include "modules/investments/loans/models/loan_payments.h"
#include "modules/investments/loan_fixtures.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "core/base/number_format.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// 2024-06-10T12:00:00 UTC.
constexpr qint64 kNow = 1'718'020'800'000'000;

// Fixture with a 12 percent loan whose figures can be followed by hand. One percent a month on
// 100,000 is 1,000 interest, so the first instalment of 8,884.88 repays 7,884.88 and leaves
// 92,115.12. The expected balances below build on these numbers.
class LoanPaymentHistoryTest : public ::testing::Test {
protected:
    // Declared before the store, which takes its path. Members are destroyed in reverse order, so
    // the directory is removed only after the store is gone.
    QTemporaryDir dir;
    std::unique_ptr<InvestmentCSVManager> store{std::make_unique<InvestmentCSVManager>(dir.path())};
    QStringList told, questions;
    // Answers as a user who cancels until a test assigns its own function.
    std::function<bool(QDialog&)> dialog_answer = [](QDialog&) { return false; };
    UserPrompts prompts;
    LoanDetails loan;
    // Saved in the history file before a test starts. It shows that work on one loan neither
    // counts nor drops the payments of another.
    LoanPayment other_loans_payment;

    void SetUp() override
    {
        // Noon UTC on 10 June is already 11 June in zones from UTC+12 onwards, so the local zone
        // is set to UTC to keep the calendar day the same everywhere.
        qputenv("TZ", "UTC");
        clock::set_for_tests([] { return kNow; });
        // Records the title and the question as one string and agrees, so a delete goes through
        // without a test having to set an answer.
        prompts.ask_yes_no = [this](QWidget*, const QString& t, const QString& q) {
            questions << t + u": "_s + q;
            return true;
        };
        prompts.tell = [this](QWidget*, QMessageBox::Icon, const QString& t, const QString& text) {
            told << t + u"\n"_s + text;
        };
        // Looks up dialog_answer at the time of the call. A test can therefore replace it after
        // the dialog under test has been built, and replace it again between two calls.
        prompts.run_dialog = [this](QDialog& d) { return dialog_answer(d); };
        loan = new_record<LoanDetails>();
        loan.loan_name = u"Home"_s;
        loan.outstanding_amount = 100000;
        loan.interest_rate = 12;
        loan.emi_amount = 8884.88;
        loan.net_tenure = 12;
        // The 31st is chosen because shorter months have no such day, which makes generation deal
        // with month ends.
        loan.emi_start_date = Stamp::from(QDate(2024, 1, 31));
        other_loans_payment = new_record<LoanPayment>();
        other_loans_payment.loan_id = 999;
        other_loans_payment.payment_date = QDate(2023, 5, 1);
        other_loans_payment.total_payment = 10;
        other_loans_payment.principal_amount = 10;
        store->save_data(u"loan_payment_history"_s, std::vector<LoanPayment>{other_loans_payment});
    }
    // The clock override is not a member of the fixture and would outlast it, so it is replaced by
    // an empty one here.
    void TearDown() override { clock::set_for_tests({}); }

    // Returns the payments of all loans together. Counts taken from it therefore include
    // other_loans_payment, which is why they are one higher than those of the dialog.
    std::vector<LoanPayment> file_payments() { return store->load_data<LoanPayment>(u"loan_payment_history"_s); }
};

// The file is not empty here: it holds a payment of 10 for the other loan. Zero paid and a count
// of zero show that the dialog filters by loan.
TEST_F(LoanPaymentHistoryTest, WithoutPaymentsTheBalanceIsTheOutstandingAmount)
{
    LoanPaymentHistoryDialog dialog(loan, *store, prompts);
    EXPECT_EQ(dialog.windowTitle(), u"Payment History - Home"_s);
    EXPECT_EQ(dialog.total_paid_label->text(), u"Total Paid: ₹0.00"_s);
    EXPECT_EQ(dialog.count_label->text(), u"Payments: 0"_s);
    EXPECT_EQ(dialog.balance_label->text(), u"Balance: ₹100,000.00"_s);
    // With no payments there is nothing to divide by, and the average has to read as zero.
    EXPECT_EQ(dialog.summary_average->text(), u"₹0.00"_s);
}

// Generates up to March 2024 and then asks for the same month again. The first run has to add to
// the stored list without losing the other loan's record, and the second has to find nothing left
// to do.
TEST_F(LoanPaymentHistoryTest, GenerationKeepsMonthEndsAndOtherLoansPayments)
{
    LoanPaymentHistoryDialog dialog(loan, *store, prompts);
    int previewed = -1;
    dialog_answer = [&](QDialog& d) {
        // A dynamic_cast to a reference throws when the dialog has another type, so opening the
        // wrong dialog fails the test.
        auto& generation = dynamic_cast<PaymentGenerationDialog&>(d);
        generation.year_combo->setCurrentText(u"2024"_s);
        generation.month_combo->setCurrentIndex(2); // March
        // The count is copied out because the generation dialog is only reachable inside this
        // function, while the check comes after the call.
        previewed = generation.get_generation_params().preview_count;
        // Accepts only if the button is enabled, so the test cannot confirm what a user could not.
        return generation.generate_btn->isEnabled();
    };
    dialog.generate_payment_history();
    EXPECT_EQ(previewed, 3);
    EXPECT_EQ(told.last(), u"Success\nGenerated 3 new payment records up to March 2024!"_s);
    const std::vector<LoanPayment> saved = file_payments();
    // Three generated records and the one of the other loan.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0].id, other_loans_payment.id);
    EXPECT_EQ(*saved[1].payment_date, QDate(2024, 1, 31));
    // January's day 31 is cut to 29 in the leap year's February, yet March is back at 31. Stepping
    // a month from the previous date would have given 29 March, so the day has to come from the
    // start date.
    EXPECT_EQ(*saved[2].payment_date, QDate(2024, 2, 29));
    EXPECT_EQ(*saved[3].payment_date, QDate(2024, 3, 31));
    // 100,000 less the principal of 7,884.88, where the principal is the instalment less 1,000 of
    // interest.
    EXPECT_EQ(saved[1].remaining_balance, 92115.12);
    EXPECT_EQ(dialog.count_label->text(), u"Payments: 3"_s);

    // Everything up to March exists now: nothing more to make.
    dialog_answer = [&](QDialog& d) {
        auto& generation = dynamic_cast<PaymentGenerationDialog&>(d);
        generation.year_combo->setCurrentText(u"2024"_s);
        generation.month_combo->setCurrentIndex(2);
        EXPECT_FALSE(generation.generate_btn->isEnabled());
        EXPECT_TRUE(generation.preview_label->text().startsWith(u"ℹ️ No new payments to generate."_s));
        // Refuses the dialog, so this second run ends without saving.
        return false;
    };
    dialog.generate_payment_history();
}

TEST_F(LoanPaymentHistoryTest, APartlyPaidLoansHistoryIsWorkedBackToItsOutstandingAmount)
{
    // 48 instalments from July 2023, 37 still to pay: the 11 paid ones end at
    // what is outstanding today, and generating them leaves that amount alone.
    loan = partly_paid_loan(loan);
    LoanPaymentHistoryDialog dialog(loan, *store, prompts);
    int previewed = -1;
    dialog_answer = [&](QDialog& d) {
        auto& generation = dynamic_cast<PaymentGenerationDialog&>(d);
        generation.year_combo->setCurrentText(u"2025"_s);
        generation.month_combo->setCurrentIndex(11); // December: past today, never past the outstanding amount
        // December 2025 is asked for, but the count stops at the instalments already paid, 48 - 37
        // = 11.
        previewed = generation.get_generation_params().preview_count;
        EXPECT_TRUE(generation.preview_label->text().contains(u"<b>July 2023</b> to <b>May 2024</b>"_s))
            << generation.preview_label->text().toStdString();
        return generation.generate_btn->isEnabled();
    };
    dialog.generate_payment_history();
    EXPECT_EQ(previewed, 11);
    EXPECT_EQ(told.last(), u"Success\nGenerated 11 new payment records up to May 2024!"_s);
    // The file also holds the other loan's payment, so the list is narrowed to this loan before it
    // is counted.
    std::vector<LoanPayment> made = payments_of_loan(loan, file_payments());
    ASSERT_EQ(made.size(), 11u);
    EXPECT_EQ(*made.front().payment_date, QDate(2023, 7, 10));
    // The eleventh instalment counted from 10 July 2023. The twelfth would fall on 10 June 2024,
    // the fixed today, and belongs to those still to pay.
    EXPECT_EQ(*made.back().payment_date, QDate(2024, 5, 10));
    EXPECT_EQ(made.back().remaining_balance, 360000.0);
    // The balance worked out from the stored history has to agree with the outstanding amount that
    // the history was worked back from.
    EXPECT_EQ(calculate_loan_current_balance(*store, loan), 360000.0);
    EXPECT_EQ(dialog.balance_label->text(), u"Balance: "_s + format_money(360000));
    // Adding the first principal back to the first remaining balance gives the balance before any
    // payment, which starts the chain checked in the loop.
    double before = made.front().remaining_balance + made.front().principal_amount;
    for (const LoanPayment& p : made) {
        EXPECT_TRUE(validate_loan_payment(p).isEmpty()) << validate_loan_payment(p).join(u' ').toStdString();
        EXPECT_EQ(p.total_payment, loan.emi_amount);
        // Each instalment repays its principal out of the balance before it, to the paisa.
        EXPECT_NEAR(before - p.principal_amount, p.remaining_balance, 0.011);
        // The balances come down to 360,000, so a value below this bound would mean that the
        // history had run past the outstanding amount. The bound leaves one rupee for rounding.
        EXPECT_GT(p.remaining_balance, 359999.0);
        before = p.remaining_balance;
    }
}

// Adds a February payment after a stored January one, then deletes January. The split has to use
// the balance left by January, not the loan's outstanding amount, and both changes have to reach
// the file.
TEST_F(LoanPaymentHistoryTest, AddSplitsOnTheBalanceBeforeThePaymentAndDeleteSaves)
{
    LoanPayment first = new_record<LoanPayment>();
    first.loan_id = loan.id;
    first.payment_date = QDate(2024, 1, 31);
    first.principal_amount = 7884.88;
    first.interest_amount = 1000;
    first.total_payment = 8884.88;
    first.remaining_balance = 92115.12;
    // Saving replaces the stored list, so the other loan's payment is written again along with the
    // new one.
    store->save_data(u"loan_payment_history"_s, std::vector<LoanPayment>{other_loans_payment, first});

    LoanPaymentHistoryDialog dialog(loan, *store, prompts);
    dialog_answer = [&](QDialog& d) {
        auto& entry = dynamic_cast<LoanPaymentEntryDialog&>(d);
        // The entry opens with the loan's instalment as the total, but with no split until one is
        // calculated.
        EXPECT_EQ(entry.total_spin->value(), 8884.88);
        EXPECT_EQ(entry.principal_spin->value(), 0.0);
        // The date is set before the calculation because it decides which earlier payments count
        // towards the balance. At 29 February that is the January payment, which left 92,115.12.
        entry.date_edit->setDate(QDate(2024, 2, 29));
        entry.auto_calculate_amounts();
        // One percent of 92,115.12 is 921.15. The rest of the 8,884.88, which is 7,963.73, is
        // principal and brings the balance to 84,151.39.
        EXPECT_EQ(entry.interest_spin->value(), 921.15);
        EXPECT_EQ(entry.principal_spin->value(), 7963.73);
        EXPECT_EQ(entry.balance_spin->value(), 84151.39);
        // The loan starts on 31 January, so a date on the first of that month has to be refused.
        // The valid date is put back afterwards, since the dialog is accepted with whatever its
        // fields hold.
        entry.date_edit->setDate(QDate(2024, 1, 1));
        EXPECT_EQ(entry.validate_data(), QStringList{u"Payment date cannot be before loan start date"_s});
        entry.date_edit->setDate(QDate(2024, 2, 29));
        return entry.validate_data().isEmpty();
    };
    dialog.add_payment();
    EXPECT_EQ(told.last(), u"Success\nPayment added successfully!"_s);
    // The other loan's payment, January and the new February one.
    ASSERT_EQ(file_payments().size(), 3u);
    EXPECT_EQ(dialog.balance_label->text(), u"Balance: ₹84,151.39"_s);

    // Delete the January payment.
    for (int r = 0; r < dialog.payment_table->rowCount(); ++r)
        if (dialog.payment_table->item(r, 0)->text() == u"2024-01-31"_s)
            dialog.payment_table->selectRow(r);
    // The loop above finds the row by its date text, so the test does not depend on the sort order
    // of the table. Selecting a row is what enables the button.
    ASSERT_TRUE(dialog.delete_btn->isEnabled());
    dialog.delete_payment();
    EXPECT_EQ(questions.last(),
              u"Delete Payment: Are you sure you want to delete the payment of ₹8,884.88 made on 2024-01-31?"_s);
    const std::vector<LoanPayment> saved = file_payments();
    // Only January is gone. The other loan's payment still comes first, and February moves up to
    // index 1.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(*saved[1].payment_date, QDate(2024, 2, 29));
}

// The dialog function accepts the entry without validating it, so the record can only be stopped
// by the check that add_payment makes itself.
TEST_F(LoanPaymentHistoryTest, AnInvalidRecordIsNotAdded)
{
    LoanPaymentHistoryDialog dialog(loan, *store, prompts);
    dialog_answer = [](QDialog& d) {
        auto& entry = dynamic_cast<LoanPaymentEntryDialog&>(d);
        entry.date_edit->setDate(QDate(2024, 2, 1));
        entry.principal_spin->setValue(800);
        // 800 + 199.98 is 999.98, two paise short of the total of 1,000, which is enough for the
        // record to be refused.
        entry.interest_spin->setValue(199.98);
        entry.total_spin->setValue(1000);
        return true; // as if the dialog's own check had been passed by
    };
    dialog.add_payment();
    EXPECT_EQ(told.last(), u"Validation Error\nTotal payment must equal principal + interest amounts"_s);
    // The one record left is the other loan's payment from SetUp.
    EXPECT_EQ(file_payments().size(), 1u);
}

} // namespace

namespace {

// The value shown beside a label of the view's header.
QString header_value(const QWidget& view, const QString& label)
{
    // The labels are not reached through named members, so they are found by their text. A label
    // whose parent is not laid out as a grid is passed over, because the lookup depends on the
    // neighbouring cell.
    for (const QLabel* l : view.findChildren<QLabel*>()) {
        if (l->text() != label || !l->parentWidget() || !l->parentWidget()->layout())
            continue;
        auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout());
        if (!grid)
            continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(l), &row, &column, &rows, &columns);
        if (QLayoutItem* next = grid->itemAtPosition(row, column + 1))
            if (auto* value = qobject_cast<QLabel*>(next->widget()))
                return value->text();
    }
    // An empty result for an unknown label makes the comparison in the test fail rather than
    // crash.
    return {};
}

// Builds one view after another from changed copies of a loan. The constructor fills the table,
// checks the schedule and reports a problem through prompts.tell, so told is cleared or counted
// around each construction.
TEST(LoanAmortizationViewTest, ShowsEveryRowTotalsCheckAndSearch)
{
    QStringList told;
    UserPrompts prompts;
    prompts.tell = [&](QWidget*, QMessageBox::Icon, const QString& t, const QString& text) { told << t + u"\n"_s + text; };
    LoanDetails loan;
    loan.loan_name = u"Home"_s;
    loan.outstanding_amount = 100000;
    loan.interest_rate = 12;
    loan.net_tenure = 120;
    loan.emi_start_date = Stamp::from(QDate(2024, 1, 15));
    LoanAmortizationView view(loan, prompts);
    ASSERT_EQ(view.schedule_table->rowCount(), 120);
    EXPECT_EQ(view.schedule_table->item(0, 1)->text(), u"Jan 2024"_s);
    // After the last of the 120 instalments the balance has to be exactly zero, with no rounding
    // remainder.
    EXPECT_EQ(view.schedule_table->item(119, 5)->text(), u"₹0.00"_s);
    EXPECT_EQ(view.principal_total->text(), u"Total Principal: ₹100,000.00"_s);
    EXPECT_EQ(view.validation_label->text(), u"✅ Schedule validated successfully"_s);
    EXPECT_TRUE(told.isEmpty());

    view.search_edit->setText(u"12"_s);
    QStringList shown;
    for (int r = 0; r < view.schedule_table->rowCount(); ++r)
        if (!view.schedule_table->isRowHidden(r))
            shown << view.schedule_table->item(r, 0)->text();
    // The search matches part of the payment number, so 12 also finds 112 and 120. The dates run
    // from 2024 to 2033 and add no match of their own.
    EXPECT_EQ(shown, (QStringList{u"12"_s, u"112"_s, u"120"_s}));
    // Capitals have to find the mixed-case month text. January 2025 occurs once, as the thirteenth
    // instalment.
    view.search_edit->setText(u"JAN 2025"_s);
    int visible = 0;
    for (int r = 0; r < view.schedule_table->rowCount(); ++r)
        visible += view.schedule_table->isRowHidden(r) ? 0 : 1;
    EXPECT_EQ(visible, 1);

    // At one percent a month the balances run 81,000, 61,810, 42,428, 22,852 and 3,081, so the
    // sixth payment clears the loan long before the 120 months are over.
    loan.emi_amount = 20000; // ends early: the check warns
    LoanAmortizationView early(loan, prompts);
    EXPECT_EQ(early.validation_label->text(), u"⚠️ Validation issues found (1)"_s);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(u"Amortization Validation Warning\nSchedule validation found issues:\n"_s));
    // The header names the instalment the rows pay: the stored one, not the computed one.
    EXPECT_EQ(header_value(view, u"EMI Amount:"_s), u"₹1,434.71"_s);
    EXPECT_EQ(header_value(early, u"EMI Amount:"_s), u"₹20,000.00"_s);
    EXPECT_EQ(early.schedule_table->item(0, 4)->text(), u"₹20,000.00"_s);

    // A payment below the month's interest: the rows stay, the check warns.
    told.clear();
    LoanDetails short_paid = loan;
    // At 18 percent a year one month's interest on this amount is 15,000,000, against an
    // instalment of 1,000. The balance can never fall, but the table still shows the 24 months of
    // the tenure.
    short_paid.outstanding_amount = 1e9;
    short_paid.interest_rate = 18;
    short_paid.net_tenure = 24;
    short_paid.emi_amount = 1000;
    LoanAmortizationView uncovered(short_paid, prompts);
    EXPECT_EQ(uncovered.schedule_table->rowCount(), 24);
    EXPECT_EQ(uncovered.validation_label->text(), u"⚠️ Validation issues found (1)"_s);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(u"Payment does not cover the interest: EMI ₹1,000.00"_s)) << told[0].toStdString();
    EXPECT_EQ(header_value(uncovered, u"EMI Amount:"_s), u"₹1,000.00"_s);

    // A partly paid loan: the schedule repays the outstanding amount over the
    // months left, and the check counts those, not the whole tenure.
    told.clear();
    LoanDetails partly_paid = partly_paid_loan(loan);
    LoanAmortizationView remaining(partly_paid, prompts);
    ASSERT_EQ(remaining.schedule_table->rowCount(), 37);
    // Rows keep their number within the whole loan: 11 of the 48 instalments are paid, so the
    // first one shown is number 12.
    EXPECT_EQ(remaining.schedule_table->item(0, 0)->text(), u"12"_s);
    EXPECT_EQ(remaining.schedule_table->item(0, 1)->text(), u"Jun 2024"_s);
    EXPECT_EQ(remaining.validation_label->text(), u"✅ Schedule validated successfully"_s);
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    partly_paid.emi_amount = 0; // computed over the months left: the same 37 rows
    EXPECT_EQ(generate_amortization_schedule(partly_paid, QDate(2024, 6, 10)).size(), 37u);

    // Without a tenure there is no schedule. The table then has a single row whose date column
    // carries the message.
    loan.net_tenure = 0;
    LoanAmortizationView empty(loan, prompts);
    ASSERT_EQ(empty.schedule_table->rowCount(), 1);
    EXPECT_EQ(empty.schedule_table->item(0, 1)->text(), u"Unable to generate"_s);
}

} // namespace

namespace {

// Fixture for writing the schedule to a file. The loan's name holds a comma and quotes, so that
// the export has to escape it.
class LoanAmortizationExportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList told;
    UserPrompts prompts;
    LoanDetails loan;
    void SetUp() override
    {
        prompts.tell = [this](QWidget*, QMessageBox::Icon, const QString& t, const QString& text) {
            told << t + u"\n"_s + text;
        };
        loan.loan_name = u"Home, \"big\""_s;
        loan.outstanding_amount = 100000;
        loan.interest_rate = 12;
        loan.net_tenure = 360;
        loan.emi_amount = 8884.88; // repays in 12 months; the table has 12 rows
        loan.emi_start_date = Stamp::from(QDate(2025, 1, 15));
    }
    // A file that cannot be opened reads as empty, so a missing file shows up as a failed
    // comparison.
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Checks the layout line by line: five heading lines, a blank one, the column titles and then the
// rows.
TEST_F(LoanAmortizationExportTest, CsvHasHeadingBlankTitlesAndPlainNumbers)
{
    // With no stored instalment it is computed over the tenure, so the schedule runs for 360
    // months and not for 12.
    loan.emi_amount = 0; // the full 360 rows
    LoanAmortizationView view(loan, prompts);
    const QString path = dir.filePath(u"schedule.csv"_s);
    // The function passed in is given the progress and returns whether to go on. This one never
    // stops the export.
    view.export_amortization_csv(path, [](int) { return true; });
    const QList<QByteArray> lines = read(path).split('\n');
    // 5 headings + 1 blank + 1 line of titles + 360 rows make 367. Splitting gives one more,
    // empty, entry if the file ends in a newline, hence the lower bound.
    ASSERT_GE(lines.size(), 367);
    // CSV quoting puts the field in quotes because of its comma and doubles the quotes inside it.
    // The amount on the next line is quoted for its thousands comma, while the interest rate has
    // none and stays bare.
    EXPECT_EQ(lines[0], QByteArray("\"Loan Amortization Schedule - Home, \"\"big\"\"\""));
    EXPECT_EQ(lines[1], QByteArray("\"Loan Amount: ₹100,000.00\""));
    EXPECT_EQ(lines[2], QByteArray("Interest Rate: 12.00% per annum"));
    EXPECT_EQ(lines[3], QByteArray("Total Loan Tenure: 360 months"));
    EXPECT_EQ(lines[4], QByteArray("Remaining Period: 0 months"));
    EXPECT_EQ(lines[5], QByteArray());
    EXPECT_EQ(lines[6], QByteArray("Payment #,Payment Date,Principal (₹),Interest (₹),Total Payment (₹),Remaining Balance (₹)"));
    EXPECT_TRUE(lines[7].startsWith("1,Jan 2025,")) << lines[7].constData();
    // January 2025 plus 359 months is December 2054. Its balance ends the line as 0.00, without
    // the currency sign that the table shows.
    EXPECT_TRUE(lines[366].startsWith("360,Dec 2054,")) << lines[366].constData();
    EXPECT_TRUE(lines[366].endsWith(",0.00")) << lines[366].constData();
    EXPECT_EQ(told.last(), u"Export Successful\nAmortization schedule exported to:\n"_s + path);
}

// Stops one export part way to a new file and another at its first progress call over an existing
// file. Neither may leave a trace or report success.
TEST_F(LoanAmortizationExportTest, ACancelledExportLeavesNoFileAndTheOldOneUntouched)
{
    loan.emi_amount = 0;
    LoanAmortizationView view(loan, prompts);
    const QString fresh = dir.filePath(u"fresh.csv"_s);
    // Goes on while the reported progress is below 100, which is why the long schedule is used.
    view.export_amortization_csv(fresh, [](int done) { return done < 100; });
    EXPECT_FALSE(QFile::exists(fresh));
    const QString old = dir.filePath(u"old.csv"_s);
    {
        // The inner block closes the file, so its text is on disk before the export is tried over
        // it.
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
    }
    view.export_amortization_csv(old, [](int) { return false; });
    EXPECT_EQ(read(old), QByteArray("keep me\n"));
    EXPECT_TRUE(told.isEmpty());
    // The listing would also reveal a partly written file left under another name, as long as it
    // is not a hidden one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"old.csv"_s});
}

TEST(LoanFileStem, ReplacesPathPartsAndControls)
{
    // The two dots together become one underscore and the slash another, which gives the two at
    // the front. The result holds no separator, so it cannot name another directory.
    EXPECT_EQ(loan_file_stem(u"../etc/passwd"_s), u"__etc_passwd"_s);
    EXPECT_EQ(loan_file_stem(u"Car\\Loan\t2"_s), u"Car_Loan_2"_s);
    EXPECT_EQ(loan_file_stem(u"Home Loan"_s), u"Home Loan"_s);
}

} // namespace
