/*
 * Exercises the insurance and LIC policy registers through a real investments page, checking
 * tables, filters, dialogs and the CSV files behind them. Tests that need records write them with
 * seed() before opening the page, then reach the registers through the extensions pointer. A
 * dialog is answered by code: the test puts a function into dialog_answer before the action that
 * opens it, and that function fills in the fields and returns whether the dialog was accepted.
 * Messages collect in told and confirmations in questions. The clock is fixed, so default dates
 * compare exactly.
 */
#include "modules/investments/page_prompts.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/policies/widgets/lic_benefit_calculator_dialog.h"
#include "modules/investments/page/widgets/loan_policy_extensions.h"
#include "modules/investments/policies/widgets/policy_dialogs.h"
#include "modules/investments/policies/widgets/policy_registers_tab.h"

#include "core/store/data_manager.h"
#include "modules/investments/common/widgets/category_management_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// 2025-06-01T00:00:00 UTC.
constexpr qint64 kNow = 1'748'736'000'000'000;

class PolicyRegistersTest : public ::testing::Test, protected RecordedPrompts {
protected:
    // Members are destroyed in reverse order, so the data manager goes first and the directory it
    // was given is removed last.
    QTemporaryDir dir;
    std::unique_ptr<DataManager> data{std::make_unique<DataManager>(dir.path())};
    // Borrowed from the object handed to the page. It is null until open_page() runs, goes stale
    // with that page, and is pointed at a new object by the next open_page().
    LoanPageExtensions* extensions = nullptr;

    void SetUp() override
    {
        // Zone and clock are both fixed before a page opens, so today is 2025-06-01 on any machine
        // and expected dates can be constants.
        qputenv("TZ", "UTC");
        clock::set_for_tests([] { return kNow; });
    }
    void TearDown() override { clock::set_for_tests({}); }

    std::unique_ptr<InvestmentTrackerWidget> open_page()
    {
        auto ext = std::make_unique<LoanPageExtensions>();
        extensions = ext.get();
        return RecordedPrompts::open_page(data.get(), std::move(ext));
    }

    QByteArray read(const QString& name) const
    {
        QFile f(dir.filePath(u"investments/"_s + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes three general and three LIC policies straight to the CSV store. Call it before
    // open_page(), so that the page finds them when it loads.
    void seed()
    {
        InvestmentCSVManager store(dir.path());
        std::vector<InsurancePolicy> general;
        const QList<QStringList> rows{{u"Car Cover"_s, u"Vehicle Insurance"_s, u"ICICI Lombard"_s, u"V-1"_s},
                                      {u"Family Floater"_s, u"Health Insurance"_s, u"Star abc"_s, u"H-2"_s},
                                      {u"Top Up"_s, u"Health Insurance"_s, u"HDFC ERGO"_s, u"H-3"_s}};
        for (const QStringList& r : rows) {
            InsurancePolicy p = new_record<InsurancePolicy>();
            p.policy_name = r[0];
            p.policy_type = r[1];
            p.insurance_provider = r[2];
            p.policy_number = r[3];
            p.coverage_amount = 1250000;
            general.push_back(p);
        }
        general[2].current_status = u"Expired"_s;
        store.save_data(u"insurance_policies"_s, general);
        std::vector<LICPolicy> lic;
        for (const QString& holder : {u"Ravi"_s, u"Asha"_s, u"Ravi"_s}) {
            LICPolicy p = new_record<LICPolicy>();
            p.policy_holder_name = holder;
            // size() is read before the push, so it is 0, 1 and 2 in turn: Ravi gets LIC-1 of type
            // Term, Asha gets LIC-2 and Ravi gets LIC-3, both Endowment.
            p.policy_number = u"LIC-"_s + QString::number(lic.size() + 1);
            p.policy_type = lic.empty() ? u"Term"_s : u"Endowment"_s;
            p.sum_assured = 1000000;
            lic.push_back(p);
        }
        store.save_data(u"lic_policies"_s, lic);
    }

    // Texts of one column for the rows still visible, top to bottom. A filter hides rows without
    // removing them, so rowCount() alone cannot show its effect.
    static QStringList shown(QTableWidget* table, int column = 0)
    {
        QStringList texts;
        for (int r = 0; r < table->rowCount(); ++r)
            if (!table->isRowHidden(r))
                texts << table->item(r, column)->text();
        return texts;
    }
    // Looks a row up by its first column, hidden rows included, so tests need not know the sort
    // order. The first match wins, and -1 means the text is absent.
    static int row_of(QTableWidget* table, const QString& text)
    {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == text)
                return r;
        return -1;
    }
    static QStringList items(QComboBox* box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
};

TEST_F(PolicyRegistersTest, InsuranceRowsAndFiltersStayAppliedAfterARefill)
{
    seed();
    auto page = open_page();
    ASSERT_NE(extensions->policy_tab(), nullptr);
    EXPECT_EQ(page->tabs()->tabText(4), u"Policy Tracking"_s);
    InsuranceRegister* reg = extensions->policy_tab()->insurance;
    QTableWidget* table = reg->table;
    ASSERT_EQ(table->rowCount(), 3);
    const int car = row_of(table, u"Car Cover"_s);
    EXPECT_EQ(table->item(car, 5)->text(), u"₹1,250,000"_s);
    EXPECT_EQ(table->item(car, 6)->text(), u"-"_s);
    EXPECT_EQ(table->item(car, 8)->text(), u"-"_s);
    // Column 10 is tinted by status: light green for Car Cover, pink for Top Up, which seed()
    // marked as Expired.
    EXPECT_EQ(table->item(car, 10)->background().color(), QColor(144, 238, 144));
    EXPECT_EQ(table->item(row_of(table, u"Top Up"_s), 10)->background().color(), QColor(255, 182, 193));

    reg->type_filter->setCurrentText(u"Health Insurance"_s);
    EXPECT_EQ(shown(table), (QStringList{u"Family Floater"_s, u"Top Up"_s}));
    // The search ignores case and also covers the provider, here Star abc. It narrows the type
    // filter further, so a visible row satisfies both.
    reg->search_edit->setText(u"ABC"_s);
    EXPECT_EQ(shown(table), QStringList{u"Family Floater"_s});

    // A new policy refills the table: the filters still hold.
    dialog_answer = [](QDialog& d) {
        auto& dialog = dynamic_cast<InsurancePolicyDialog&>(d);
        // Bike matches the search through its provider but fails the type filter. If the refill
        // dropped the type filter, Bike would appear; if it dropped the search, Top Up would come
        // back.
        dialog.name_edit->setText(u"Bike"_s);
        dialog.provider_edit->setText(u"abc General"_s);
        dialog.type_combo->setCurrentText(u"Vehicle Insurance"_s);
        dialog.save_policy();
        return dialog.result() == QDialog::Accepted;
    };
    reg->add_policy();
    ASSERT_EQ(page->insurance_policies.size(), 4u);
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(shown(table), QStringList{u"Family Floater"_s});
    EXPECT_TRUE(read(u"insurance_policies.csv"_s).contains("Bike"));

    reg->clear_policy_filters();
    EXPECT_EQ(shown(table).size(), 4);
    EXPECT_EQ(reg->type_filter->currentText(), u"All Types"_s);
    EXPECT_EQ(reg->search_edit->text(), QString());
}

TEST_F(PolicyRegistersTest, InsuranceDialogRequiresNameProviderTypeInOrder)
{
    auto page = open_page();
    InsuranceRegister* reg = extensions->policy_tab()->insurance;
    QStringList messages;
    dialog_answer = [&](QDialog& d) {
        auto& dialog = dynamic_cast<InsurancePolicyDialog&>(d);
        // Emptying the type leaves all three required fields missing. Each save reports only the
        // first gap, so filling one field moves the next attempt on to the following message.
        dialog.type_combo->setEditText(QString());
        dialog.save_policy();
        dialog.name_edit->setText(u"  Home  "_s);
        dialog.save_policy();
        dialog.provider_edit->setText(u"Bajaj"_s);
        dialog.save_policy();
        // Copied before the save that succeeds, so the list holds exactly what the three refused
        // attempts reported.
        messages = told;
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.type_combo->setEditText(u"Property Insurance"_s);
        dialog.coverage_spin->setValue(999999999.99);
        dialog.save_policy();
        return dialog.result() == QDialog::Accepted;
    };
    reg->add_policy();
    EXPECT_EQ(messages, (QStringList{u"Validation Error\nPolicy Name is required."_s,
                                     u"Validation Error\nInsurance Provider is required."_s,
                                     u"Validation Error\nPolicy Type is required."_s}));
    ASSERT_EQ(page->insurance_policies.size(), 1u);
    const InsurancePolicy& saved = page->insurance_policies[0];
    EXPECT_EQ(saved.policy_name, u"Home"_s);
    EXPECT_EQ(saved.coverage_amount, 999999999.99);
    // Defaults counted from the fixed 2025-06-01: the premium falls due a month later and the
    // cover ends a year later.
    EXPECT_EQ(saved.premium_due_date, QDate(2025, 7, 1));
    EXPECT_EQ(saved.valid_till, QDate(2026, 6, 1));
}

TEST_F(PolicyRegistersTest, ManagedTypesReachTheDialogAndTheFilterUntilRestart)
{
    auto page = open_page();
    InsuranceRegister* reg = extensions->policy_tab()->insurance;
    dialog_answer = [](QDialog& d) {
        auto& dialog = dynamic_cast<CategoryManagementDialog&>(d);
        EXPECT_EQ(dialog.windowTitle(), u"Manage Policy Types"_s);
        dialog.name_edit()->setText(u"Pet Insurance"_s);
        dialog.add_category();
        return true;
    };
    reg->manage_policy_types();
    EXPECT_TRUE(page->policy_types.contains(u"Pet Insurance"_s));
    EXPECT_TRUE(items(reg->type_filter).contains(u"Pet Insurance"_s));
    QStringList offered;
    dialog_answer = [&](QDialog& d) {
        offered = items(dynamic_cast<InsurancePolicyDialog&>(d).type_combo);
        return false;
    };
    reg->add_policy();
    EXPECT_TRUE(offered.contains(u"Pet Insurance"_s));

    // Opening a second page on the same directory acts as a restart. An added type lives only in
    // the first page's memory, so the new one starts without it. The reg pointer must not be used
    // after this reset.
    page.reset();
    auto again = open_page();
    EXPECT_FALSE(again->policy_types.contains(u"Pet Insurance"_s));
}

TEST_F(PolicyRegistersTest, LicFamilyListFiltersAndFollowsDeletes)
{
    seed();
    auto page = open_page();
    LicRegister* reg = extensions->policy_tab()->lic;
    // Ravi holds two policies but is listed once: the holders are distinct and sorted, behind the
    // entry for everyone.
    EXPECT_EQ(items(reg->family_filter), (QStringList{u"All Family Members"_s, u"Asha"_s, u"Ravi"_s}));
    reg->family_filter->setCurrentText(u"Asha"_s);
    EXPECT_EQ(shown(reg->table, 1), QStringList{u"LIC-2"_s});
    // Ravi alone would match LIC-1 and LIC-3; the type filter then removes LIC-1, which is Term.
    reg->family_filter->setCurrentText(u"Ravi"_s);
    reg->type_filter->setCurrentText(u"Endowment"_s);
    EXPECT_EQ(shown(reg->table, 1), QStringList{u"LIC-3"_s});
    reg->clear_lic_filters();
    EXPECT_EQ(shown(reg->table).size(), 3);

    // Deleting Asha's only policy drops her from the list and the choice returns to all.
    reg->family_filter->setCurrentText(u"Asha"_s);
    reg->table->selectRow(row_of(reg->table, u"Asha"_s));
    reg->delete_selected_lic_policy();
    EXPECT_EQ(questions.last(), u"Confirm Delete: Are you sure you want to delete the LIC policy LIC-2 for Asha?"_s);
    EXPECT_EQ(items(reg->family_filter), (QStringList{u"All Family Members"_s, u"Ravi"_s}));
    EXPECT_EQ(reg->family_filter->currentText(), u"All Family Members"_s);
    EXPECT_EQ(shown(reg->table).size(), 2);
    EXPECT_FALSE(read(u"lic_policies.csv"_s).contains("LIC-2"));
    EXPECT_FALSE(reg->edit_btn->isEnabled());
}

TEST_F(PolicyRegistersTest, LicAmountsAsTypedOrTheDialogStaysOpen)
{
    seed();
    auto page = open_page();
    LicRegister* reg = extensions->policy_tab()->lic;
    QStringList holders;
    QStringList messages;
    dialog_answer = [&](QDialog& d) {
        auto& dialog = dynamic_cast<LICPolicyDialog&>(d);
        holders = items(dialog.holder_combo);
        EXPECT_EQ(dialog.frequency_combo->currentText(), u"Annual"_s);
        EXPECT_EQ(dialog.maturity_edit->date(), QDate(2045, 6, 1));
        dialog.holder_combo->setEditText(u" Meera "_s);
        dialog.number_edit->setText(u"LIC-9"_s);
        // Amounts are free text. The rupee sign, blanks and commas are ignored, wherever the
        // commas stand, so the Indian grouping 5,00,000 is read as 500000.
        dialog.sum_assured_edit->setText(u"₹ 5,00,000"_s);
        dialog.premium_edit->setText(u"12,000"_s);
        // Text that is no number is refused instead of being stored as zero. The other fields keep
        // their input, so correcting this one is enough.
        dialog.bonus_edit->setText(u"abc"_s);
        dialog.save_policy();
        messages = told;
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.bonus_edit->setText(u"12,500.50"_s);
        dialog.save_policy();
        return dialog.result() == QDialog::Accepted;
    };
    reg->add_lic_policy();
    EXPECT_EQ(holders, (QStringList{u"Asha"_s, u"Ravi"_s}));
    EXPECT_EQ(messages, QStringList{u"Validation Error\nBonus Amount must be a number."_s});
    ASSERT_EQ(page->lic_policies.size(), 4u);
    const LICPolicy& added = page->lic_policies.back();
    EXPECT_EQ(added.policy_holder_name, u"Meera"_s);
    EXPECT_EQ(added.sum_assured, 500000.0);
    EXPECT_EQ(added.bonus_amount, 12500.5);
    EXPECT_EQ(added.premium_amount, 12000.0);
    EXPECT_TRUE(items(reg->family_filter).contains(u"Meera"_s));
    const int row = row_of(reg->table, u"Meera"_s);
    EXPECT_EQ(reg->table->item(row, 6)->text(), u"₹500,000"_s);
    EXPECT_EQ(reg->table->item(row, 8)->background().color(), QColor(45, 90, 45));
    EXPECT_EQ(reg->table->item(row, 8)->foreground().color(), QColor(144, 238, 144));

    // Editing shows the stored amounts as decimal text.
    reg->table->selectRow(row);
    QString shown_sum;
    dialog_answer = [&](QDialog& d) {
        shown_sum = dynamic_cast<LICPolicyDialog&>(d).sum_assured_edit->text();
        return false;
    };
    reg->edit_selected_lic_policy();
    EXPECT_EQ(shown_sum, u"500000.0"_s);
}

// Qt lets Enter in a line edit press a dialog's default button, which here would save a policy the
// user is still typing. Both policy dialogs have to ignore the key.
TEST_F(PolicyRegistersTest, EnterInAPolicyDialogSavesNothingHalfTyped)
{
    auto page = open_page();
    PolicyTrackingTab* tab = extensions->policy_tab();
    dialog_answer = [&](QDialog& d) {
        auto& dialog = dynamic_cast<InsurancePolicyDialog&>(d);
        dialog.name_edit->setText(u"Home"_s);
        dialog.provider_edit->setText(u"Bajaj"_s);
        QTest::keyClick(dialog.provider_edit, Qt::Key_Return);
        return dialog.result() == QDialog::Accepted;
    };
    tab->insurance->add_policy();
    EXPECT_TRUE(page->insurance_policies.empty());

    QStringList messages;
    dialog_answer = [&](QDialog& d) {
        auto& dialog = dynamic_cast<LICPolicyDialog&>(d);
        dialog.holder_combo->setEditText(u"Meera"_s);
        dialog.number_edit->setText(u"LIC-9"_s);
        QTest::keyClick(dialog.number_edit, Qt::Key_Return);
        if (dialog.result() == QDialog::Accepted)
            return true;
        // Save itself refuses a policy without its starred fields.
        dialog.save_policy();
        // Refused saves add up in told, so a single entry also proves that Enter had not attempted
        // a save of its own.
        messages = told;
        return dialog.result() == QDialog::Accepted;
    };
    tab->lic->add_lic_policy();
    EXPECT_TRUE(page->lic_policies.empty());
    EXPECT_EQ(messages, QStringList{u"Validation Error\nSum Assured is required."_s});
}

TEST_F(PolicyRegistersTest, TheCalculatorChangesNoRecord)
{
    seed();
    {
        // Blanks the first LIC number before the page loads it, so the calculator must display a
        // substitute text that the test can later search for in the file.
        InvestmentCSVManager store(dir.path());
        auto lic = store.load_data<LICPolicy>(u"lic_policies"_s);
        lic[0].policy_number.clear();
        store.save_data(u"lic_policies"_s, lic);
    }
    auto page = open_page();
    LicRegister* reg = extensions->policy_tab()->lic;
    const int row = row_of(reg->table, u"Ravi"_s);
    // Ravi has two policies, so this confirms that the row found is the one whose number was
    // cleared.
    ASSERT_EQ(reg->table->item(row, 1)->text(), QString());
    QString title;
    dialog_answer = [&](QDialog& d) {
        auto& calculator = dynamic_cast<LICBenefitCalculatorDialog&>(d);
        title = calculator.windowTitle();
        EXPECT_EQ(calculator.breakdown_table->item(0, 0)->text(), u"Base Sum Assured"_s);
        // The policy has a sum assured of 1000000 and no base sum of its own, so the calculator
        // displays 95 percent of the former, 950,000.
        EXPECT_EQ(calculator.breakdown_table->item(0, 1)->text(), u"₹950,000"_s);
        return true;
    };
    reg->open_benefit_calculator(row);
    EXPECT_EQ(title, u"LIC Benefit Calculator - Unknown"_s);
    const QByteArray before = read(u"lic_policies.csv"_s);
    dialog_answer = [](QDialog&) { return true; }; // save unchanged
    reg->table->selectRow(row);
    reg->edit_selected_lic_policy();
    // The first cell carries the record id, so the policy is found whatever position its row has
    // after sorting.
    const LICPolicy& p = *find_by_id(page->lic_policies, reg->table->item(row, 0)->data(kRecordIdRole).toLongLong());
    EXPECT_EQ(p.policy_number, QString());
    EXPECT_EQ(p.base_sum_assured, 0.0);
    const QByteArray after = read(u"lic_policies.csv"_s);
    // The title's Unknown and the calculated base sum are for display; an edit made after using
    // the calculator must not write them.
    EXPECT_FALSE(after.contains("Unknown"));
    EXPECT_FALSE(after.contains("950000"));
    // Equal line counts mean the edit neither added nor lost a record.
    EXPECT_EQ(before.count('\n'), after.count('\n'));
}

} // namespace
