/*
 * Drives the budget page end to end on a temporary data folder: a test writes category rows,
 * records income if it needs any, builds the page, then checks the cards, history table, message
 * boxes and the file itself. The fixture owns the store that the page, the income model and the
 * file helpers share, so a change made through one can reach the others. Message requests go to a
 * hook that records them and returns a preset answer, so no dialog waits for a user. Rows must be
 * on disk before the page is built, because building it loads and repairs them.
 */
#include "modules/budget/widgets/budget_planner_widget.h"
#include "modules/budget/widgets/simplified_budget_widget.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/store/data_manager.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Must stand in the global namespace, where argument-dependent lookup finds it for QString.
// Without it GoogleTest prints a failed string as a container of characters.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace kestrova;
using namespace kestrova::budget;
using namespace kestrova::income;

namespace {

// Thirteen columns in the order in which row() lays out its fields; a column added or moved here
// must be matched there, or values land under the wrong names.
const QByteArray kHeader = "id,name,category_type,planned_amount,actual_amount,description,is_essential,"
                           "parent_category,variance,variance_percentage,remaining_budget,utilization_percentage,"
                           "is_over_budget\n";

// Members are destroyed in reverse order, so store_ goes before tmp_ removes the folder beneath
// it. A page from build() is a local of the test body and is gone before either.
class BudgetPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        store_ = std::make_unique<DataManager>(tmp_.filePath(QStringLiteral("data")));
        // The hook captures this fixture, so TearDown must clear it before the fixture dies. It
        // reads answer_ at call time, which lets a test change the reply between two steps.
        set_message_hook([this](QWidget*, const MessageRequest& request) {
            boxes_.append(request);
            return answer_;
        });
    }
    void TearDown() override { set_message_hook({}); }

    // Replaces the whole file, so one call holds a test's full set of rows. The ASSERT returns
    // only from put(), not from the calling test.
    void put(const QByteArray& rows) const
    {
        QFile out(store_->get_file_path(QStringLiteral("budget"), QStringLiteral("budget_categories.csv")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(kHeader + rows);
    }
    QByteArray contents() const
    {
        QFile in(store_->get_file_path(QStringLiteral("budget"), QStringLiteral("budget_categories.csv")));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    static QByteArray row(const char* id, const char* name, double planned, double actual = 0, bool essential = true)
    {
        return QByteArray(id) + ',' + name + ",Expense," + QByteArray::number(planned, 'f', 3) + ','
               + QByteArray::number(actual, 'f', 3) + ",," + (essential ? "True" : "False") + ",,0.0,0.0,0.0,0.0,False\n";
    }
    // Income earned today, so it counts in the current month.
    void earn_today(double amount, double swiggy = 0) const
    {
        // A separate model on the same store, so a page already open can learn of the record only
        // through what they share, not from a call on its own objects.
        IncomeDataModel model(store_.get());
        IncomeRecord r;
        r.set_amount(QStringLiteral("zomato"), amount);
        r.set_amount(QStringLiteral("swiggy"), swiggy);
        r.normalise(QDateTime::currentDateTime());
        ASSERT_TRUE(model.add_income_record(r));
    }
    std::unique_ptr<BudgetPlannerWidget> build()
    {
        return std::make_unique<BudgetPlannerWidget>(store_.get(), config_);
    }

    QTemporaryDir tmp_;
    std::unique_ptr<DataManager> store_;
    AppConfig config_;
    QList<MessageRequest> boxes_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
};

TEST_F(BudgetPage, BuildingRenumbersAGap)
{
    put(row("1", "Rent", 100) + row("3", "Food", 100) + row("4", "Fuel", 100));
    const auto page = build();
    // The leading newline ties the id to the start of a line, so 11,Rent would not match. The ids
    // 1, 3, 4 become 1, 2, 3 in file order.
    EXPECT_TRUE(contents().contains("\n1,Rent"));
    EXPECT_TRUE(contents().contains("\n2,Food"));
    EXPECT_TRUE(contents().contains("\n3,Fuel"));
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(BudgetPage, MissingIdsAreAssignedWithANote)
{
    // The model's start-up repair assigns the id before the page looks.
    put(row("1", "Rent", 100) + row("nan", "Food", 100));
    const auto page = build();
    EXPECT_TRUE(contents().contains("\n2,Food"));
    EXPECT_EQ(page->simplified_budget_widget()->cards().size(), 2u);
}

TEST_F(BudgetPage, CardsEssentialFirstThenByName)
{
    // Neither the file order nor a sort by name alone (Alpha, Bills, Zoo) can give the expected
    // Bills, Alpha, Zoo.
    put(row("1", "Zoo", 10, 0, false) + row("2", "Bills", 10) + row("3", "Alpha", 10, 0, false));
    const auto page = build();
    const auto& cards = page->simplified_budget_widget()->cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0]->category.name, u"Bills");
    EXPECT_EQ(cards[1]->category.name, u"Alpha");
    EXPECT_EQ(cards[2]->category.name, u"Zoo");
}

TEST_F(BudgetPage, IncomeFillPoursFromTheSmallestPlanned)
{
    // The plans run from largest to smallest, so filling in file order would give all 1200 to Big.
    // Poured from the smallest, Small takes 500, Mid gets the remaining 700 of its 1000, and
    // nothing is left for Big.
    put(row("1", "Big", 2000) + row("2", "Mid", 1000) + row("3", "Small", 500));
    earn_today(1200);
    const auto page = build();
    SimplifiedBudgetWidget* tab = page->simplified_budget_widget();
    EXPECT_EQ(tab->income_timer()->interval(), 30000);
    EXPECT_TRUE(tab->income_timer()->isActive());
    EXPECT_DOUBLE_EQ(tab->card(QStringLiteral("Mid"))->actual->exact_value(), 0.0); // not before the first tick
    tab->toggle_edit(QStringLiteral("Big"), false); // the user is typing Big's actual amount
    // The fill has nothing left for Big, so 42 survives only if a field under edit is skipped.
    tab->card(QStringLiteral("Big"))->actual->setValue(42);
    tab->update_actual_from_income();
    EXPECT_DOUBLE_EQ(tab->card(QStringLiteral("Small"))->actual->exact_value(), 500.0);
    EXPECT_DOUBLE_EQ(tab->card(QStringLiteral("Mid"))->actual->exact_value(), 700.0);
    EXPECT_DOUBLE_EQ(tab->card(QStringLiteral("Big"))->actual->exact_value(), 42.0);
    EXPECT_EQ(tab->card(QStringLiteral("Mid"))->progress_label->text(), u"Progress: 70% (Auto-updated from income)");
    tab->toggle_edit(QStringLiteral("Big"), false); // finishing the edit stores the typed value
    EXPECT_TRUE(contents().contains("Big,Expense,2000.0,42.0"));
    // The totals include the typed value: 500 + 700 + 42 = 1242, and 3500 planned less 1242 leaves
    // 2258.
    EXPECT_EQ(tab->actual_text(), u"Actual (from Income): ₹1,242");
    EXPECT_EQ(tab->remaining_text(), u"Remaining: ₹2,258");
}

// Income recorded while the page is open reaches the actual amounts shortly
// after, without waiting for the periodic fill.
TEST_F(BudgetPage, ActualAmountsFollowNewIncome)
{
    put(row("1", "Big", 2000) + row("2", "Mid", 1000) + row("3", "Small", 500));
    const auto page = build();
    SimplifiedBudgetWidget* tab = page->simplified_budget_widget();
    const auto actual = [tab](const char* name) { return tab->card(QString::fromLatin1(name))->actual->exact_value(); };
    ASSERT_DOUBLE_EQ(actual("Small"), 0.0);
    earn_today(1200);
    // qWaitFor runs the event loop until the condition holds or its default five seconds pass. The
    // periodic timer fires only every 30 seconds, so the fill seen here must come from the new
    // record itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return actual("Small") == 500 && actual("Mid") == 700; }))
        << actual("Small") << ", " << actual("Mid");
    EXPECT_DOUBLE_EQ(actual("Big"), 0.0);
    EXPECT_TRUE(tab->income_timer()->isActive()) << "the periodic fill goes on";
}

TEST_F(BudgetPage, HistoryOfTwelveMonths)
{
    put(row("1", "Big", 2000) + row("2", "Mid", 1000) + row("3", "Small", 500));
    earn_today(1200);
    const auto page = build();
    QTableWidget* table = page->history_table();
    ASSERT_EQ(table->rowCount(), 12);
    const QDate month(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QLocale::c().toString(month, QStringLiteral("MMMM yyyy")));
    EXPECT_EQ(table->item(0, 1)->text(), u"₹1,200.00");
    // Only Small's 500 is fully covered by 1200, hence 1/3 and its name alone two columns on. The
    // rate beside it is 1200 of the 3500 planned, 34.3%.
    EXPECT_EQ(table->item(0, 2)->text(), u"1/3");
    EXPECT_EQ(table->item(0, 3)->text(), u"34.3%");
    EXPECT_EQ(table->item(0, 4)->text(), u"Small");
    EXPECT_EQ(table->item(0, 5)->text(), u"❌ Needs Improvement");
    EXPECT_EQ(table->item(1, 2)->text(), u"0/3");
    EXPECT_EQ(table->item(1, 4)->text(), u"None");
    EXPECT_EQ(page->summary_card_text(0), u"34.3%");
    // This card keeps 34.3% although the other eleven months have no income; a mean over all
    // twelve rows would be about 2.9%.
    EXPECT_EQ(page->summary_card_text(1), u"34.3%");
    EXPECT_EQ(page->summary_card_text(3), u"1/3");
}

// 120.05 + 80.03 drifts below 200.08 as a double; in paise it meets the plan.
TEST_F(BudgetPage, IncomeEqualToThePlanIsAHundredPercent)
{
    put(row("1", "Food", 200.08));
    earn_today(120.05, 80.03);
    const auto page = build();
    SimplifiedBudgetWidget* tab = page->simplified_budget_widget();
    tab->update_actual_from_income();
    EXPECT_EQ(tab->card(QStringLiteral("Food"))->progress_label->text(), u"Progress: 100% (Auto-updated from income)");
    EXPECT_EQ(tab->card(QStringLiteral("Food"))->bar->value(), 100);
    EXPECT_EQ(tab->remaining_text(), u"Remaining: ₹0");
    // The history must meet the plan too: a sum slightly under 200.08 would leave Food uncovered
    // and turn 1/1 into 0/1.
    QTableWidget* table = page->history_table();
    EXPECT_EQ(table->item(0, 1)->text(), u"₹200.08");
    EXPECT_EQ(table->item(0, 2)->text(), u"1/1");
    EXPECT_EQ(table->item(0, 3)->text(), u"100.0%");
    EXPECT_EQ(table->item(0, 4)->text(), u"Food");
    EXPECT_EQ(table->item(0, 5)->text(), u"🏆 Excellent");
}

TEST_F(BudgetPage, HistoryFollowsANewRecordWithoutRefresh)
{
    put(row("1", "Small", 500));
    const auto page = build();
    QTableWidget* table = page->history_table();
    ASSERT_EQ(table->item(0, 2)->text(), u"0/1");
    earn_today(600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->item(0, 2)->text() == u"1/1"; })) << table->item(0, 2)->text().toStdString();
    EXPECT_EQ(table->item(0, 1)->text(), u"₹600.00");
    // Income of 600 is 120% of the 500 planned, but the rate stops at 100, while the income column
    // still shows the full 600.
    EXPECT_EQ(page->summary_card_text(0), u"100.0%");
}

// Each "Actual" says what it is: here the income poured into the plans.
TEST_F(BudgetPage, ActualIsNamedAsIncome)
{
    put(row("1", "Small", 500));
    const auto page = build();
    const CategoryCard* card = page->simplified_budget_widget()->card(QStringLiteral("Small"));
    QStringList captions;
    for (const QLabel* label : card->card->findChildren<QLabel*>(QStringLiteral("budgetCardCaption")))
        captions << label->text();
    EXPECT_EQ(captions, (QStringList{u"Planned Amount"_qs, u"Actual Amount (from Income)"_qs}));
    EXPECT_EQ(page->simplified_budget_widget()->actual_text(), u"Actual (from Income): ₹0");
}

TEST_F(BudgetPage, NamesShowAsTypedOnCardsAndInBoxes)
{
    // A QLabel left at its automatic text format would take this name for rich text and show a
    // bold Food without the tags.
    put(row("1", "<b>Food</b>", 100));
    const auto page = build();
    SimplifiedBudgetWidget* tab = page->simplified_budget_widget();
    const CategoryCard* card = tab->card(QStringLiteral("<b>Food</b>"));
    ASSERT_NE(card, nullptr);
    const QLabel* name = card->card->findChild<QLabel*>(QStringLiteral("budgetCategoryName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), u"<b>Food</b>");
    answer_ = QMessageBox::No;
    tab->delete_category(QStringLiteral("<b>Food</b>"));
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_.front().detail.contains(u"'<b>Food</b>'")) << boxes_.front().detail.toStdString();
    // The hook only kept the request, so the real box is built here, unshown, to inspect its
    // labels. Counting the matches keeps the loop from passing when no label holds the name.
    const auto box = make_message_box(nullptr, boxes_.front());
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    int shown = 0;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().contains(u"<b>Food</b>")) {
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    EXPECT_EQ(shown, 1);
}

TEST_F(BudgetPage, SaveWithoutCardsAndTheEmptyNote)
{
    const auto page = build();
    SimplifiedBudgetWidget* tab = page->simplified_budget_widget();
    EXPECT_TRUE(tab->empty_note_visible());
    tab->save_budget();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].text, u"Budget saved successfully! (0 categories updated)");
    // The outer spaces are trimmed before the name is stored, so the plain Rent below counts as a
    // duplicate.
    tab->add_category_from(QStringLiteral("  Rent "), 12000, true, QStringLiteral("flat"));
    EXPECT_FALSE(tab->empty_note_visible());
    EXPECT_EQ(boxes_.last().text, u"Budget category 'Rent' has been successfully added.");
    EXPECT_TRUE(contents().contains("1,Rent,Expense,12000.0,0.0,flat,True"));
    tab->add_category_from(QStringLiteral("Rent"), 1, false, {});
    EXPECT_EQ(boxes_.last().text, u"Category already exists");
    answer_ = QMessageBox::Yes;
    tab->delete_category(QStringLiteral("Rent"));
    // Deleting raises two boxes, the question and then the result, so the question is the last but
    // one.
    EXPECT_EQ(boxes_[boxes_.size() - 2].title, u"Delete Budget Category");
    EXPECT_TRUE(boxes_[boxes_.size() - 2].detail.contains(u"• Planned Amount: ₹12,000.00"));
    EXPECT_EQ(boxes_.last().text, u"Budget category 'Rent' has been successfully deleted.");
    EXPECT_TRUE(tab->empty_note_visible());
    EXPECT_FALSE(contents().contains("Rent"));
}

TEST_F(BudgetPage, SaveBudgetWritesBothAmountsAndResetStoresNothing)
{
    put(row("1", "Rent", 5000, 100) + row("2", "Food", 3000, 250.125));
    const auto page = build();
    SimplifiedBudgetWidget* tab = page->simplified_budget_widget();
    tab->card(QStringLiteral("Rent"))->actual->setValue(4800);
    tab->save_budget();
    EXPECT_EQ(boxes_.last().text, u"Budget saved successfully! (2 categories updated)");
    EXPECT_TRUE(contents().contains("1,Rent,Expense,5000.0,4800.0"));
    EXPECT_TRUE(contents().contains("2,Food,Expense,3000.0,250.125")); // not rounded by the field
    // Taken after the save, so the final comparison shows byte for byte that the reset changes the
    // fields on screen and leaves the file alone.
    const QByteArray saved = contents();
    answer_ = QMessageBox::Yes;
    tab->reset_budget();
    EXPECT_DOUBLE_EQ(tab->card(QStringLiteral("Rent"))->actual->exact_value(), 0.0);
    EXPECT_DOUBLE_EQ(tab->card(QStringLiteral("Rent"))->planned->exact_value(), 5000.0);
    EXPECT_EQ(contents(), saved);
}

TEST_F(BudgetPage, AmountsBeyondTheOldLimitStay)
{
    put(row("1", "House", 250000, 0));
    const auto page = build();
    SimplifiedBudgetWidget* tab = page->simplified_budget_widget();
    // If the field capped the amount on loading, the save that follows would write the capped
    // value over the user's 250000.
    EXPECT_DOUBLE_EQ(tab->card(QStringLiteral("House"))->planned->exact_value(), 250000.0);
    tab->save_budget();
    EXPECT_TRUE(contents().contains("1,House,Expense,250000.0"));
    EXPECT_EQ(tab->total_text(), u"Total Budget: ₹250,000");
}

} // namespace
