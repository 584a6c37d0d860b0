/*
 * Checks how budget category ids are validated, assigned and renumbered, how categories are added,
 * changed and deleted, and how a month's income is spread over planned amounts. The id tests write
 * a CSV file by hand, then build a model or a manager on it and compare the id column left on
 * disk. Building a model already repairs ids, so the file has to be in place first, and a test
 * that needs the unrepaired state uses the manager directly. Refused operations are read from the
 * store's error signal.
 */
#include "modules/budget/models/budget_data_model.h"

#include "core/store/data_manager.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrova;
using namespace kestrova::budget;

namespace {

const QByteArray kHeader = "id,name,category_type,planned_amount,actual_amount,description,is_essential,"
                           "parent_category,variance,variance_percentage,remaining_budget,utilization_percentage,"
                           "is_over_budget\n";

// Writes one row per id, named cat1, cat2 and so on, with the id text taken as it is, even when
// empty or not a number. The derived cells agree with 100 planned and 0 spent: variance -100,
// remaining 100, not over budget.
QByteArray rows_with_ids(const QList<QByteArray>& ids)
{
    QByteArray text = kHeader;
    int n = 0;
    for (const QByteArray& id : ids)
        text += id + ",cat" + QByteArray::number(++n) + ",Expense,100.0,0.0,,True,,-100.0,-100.0,100.0,0.0,False\n";
    return text;
}

QStringList ids(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out.append(QString::fromLatin1(s));
    return out;
}

class BudgetFixture : public ::testing::Test {
protected:
    // Done here and not in a constructor because a failing ASSERT returns from its function, which
    // a constructor does not allow. The spy is attached before any model exists, so it also
    // records errors from startup.
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        store_ = std::make_unique<DataManager>(tmp_.filePath(QStringLiteral("data")));
        errors_ = std::make_unique<QSignalSpy>(store_.get(), &DataManager::error_occurred);
    }
    // Writes past the model, so the file can hold ids the model itself would not write. The file
    // is closed on return, so a model built next reads all of it.
    void put(const QByteArray& bytes) const
    {
        QFile out(store_->get_file_path(QStringLiteral("budget"), QStringLiteral("budget_categories.csv")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QByteArray contents() const
    {
        QFile in(store_->get_file_path(QStringLiteral("budget"), QStringLiteral("budget_categories.csv")));
        // The marker keeps a missing file apart from an empty one in a failed comparison.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    // The id column as written, one line per row.
    QStringList written_ids() const
    {
        QStringList ids;
        const QList<QByteArray> lines = contents().split('\n');
        // Starts at 1 to skip the header. The newline at the end of the file leaves an empty last
        // piece, which is skipped, whereas a row with an empty id still starts with a comma and is
        // kept as an empty string.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines[i].isEmpty())
                ids.append(QString::fromUtf8(lines[i].left(lines[i].indexOf(','))));
        }
        return ids;
    }

    QTemporaryDir tmp_;
    std::unique_ptr<DataManager> store_;
    std::unique_ptr<QSignalSpy> errors_;
};

struct IdCase {
    const char* raw;
    bool valid;
};

class BudgetIdValidity : public ::testing::TestWithParam<IdCase> {};

TEST_P(BudgetIdValidity, FromTheRawCell)
{
    const IdCase& c = GetParam();
    EXPECT_EQ(BudgetCategoryIDManager::validate_id(QVariant(QString::fromLatin1(c.raw))), c.valid) << c.raw;
}

// An id is any whole number except 0, with blanks around it allowed. Negative ids pass, and "7.5"
// is refused, not rounded.
INSTANTIATE_TEST_SUITE_P(Texts, BudgetIdValidity,
                         ::testing::Values(IdCase{"7", true}, IdCase{"-2", true}, IdCase{" 12 ", true},
                                           IdCase{"7.5", false}, IdCase{"", false}, IdCase{"  ", false},
                                           IdCase{"nan", false}, IdCase{"NaN", false}, IdCase{"abc", false},
                                           IdCase{"0", false}));

TEST(BudgetIdValue, NumbersAndOtherKinds)
{
    EXPECT_FALSE(BudgetCategoryIDManager::validate_id(QVariant(0)));
    EXPECT_FALSE(BudgetCategoryIDManager::validate_id(QVariant()));
    EXPECT_FALSE(BudgetCategoryIDManager::validate_id(QVariant(7.5)));
    // A decimal is accepted when it has no fraction, as 3.0 does. A bool is refused although it
    // would convert to 1.
    EXPECT_TRUE(BudgetCategoryIDManager::validate_id(QVariant(3.0)));
    EXPECT_FALSE(BudgetCategoryIDManager::validate_id(QVariant(true)));
    EXPECT_EQ(budget_id_value(Cell(5.0)), 5);          // a column with a gap holds decimals
    EXPECT_FALSE(budget_id_value(Cell(QDateTime::currentDateTime())));
}

using BudgetModel = BudgetFixture;

TEST_F(BudgetModel, StartupAssignsThenCompactsRepeats)
{
    put(rows_with_ids({"1", "2", "", "2", "5"}));
    BudgetDataModel model(store_.get());
    // The blank needs an id, and the repeated 2 then makes startup renumber the whole column in
    // row order, so the second 2 ends up as 4.
    EXPECT_EQ(written_ids(), ids({"1", "2", "3", "4", "5"}));
    const PageRepairOutcome page = run_page_id_repair(model);
    // Startup has already settled everything, so the page's own repair must find nothing to do.
    EXPECT_EQ(page.ids_assigned, 0);
    EXPECT_FALSE(page.compacted);
}

TEST_F(BudgetModel, GapOnlyLoggedAtStartupButRenumberedByThePage)
{
    put(rows_with_ids({"1", "3", "4"}));
    BudgetDataModel model(store_.get());
    EXPECT_EQ(written_ids(), ids({"1", "3", "4"}));
    const IdStatistics stats = model.get_id_statistics();
    EXPECT_EQ(stats.id_gaps, std::vector<std::int64_t>{2});
    // The next id is one past the largest, 4 + 1 = 5; the gap at 2 is reported but not reused.
    EXPECT_EQ(stats.next_available_id, 5);
    EXPECT_TRUE(run_page_id_repair(model).compacted);
    // Renumbering follows the row order, so the categories with ids 3 and 4 become 2 and 3. An id
    // kept elsewhere from before this repair may then name another category.
    EXPECT_EQ(written_ids(), ids({"1", "2", "3"}));
}

TEST_F(BudgetModel, InvalidTextsGetNewIdsPastTheLargest)
{
    put(rows_with_ids({"7.5", "nan", "9", "-2"}));
    // The manager is used without a model because the model would repair the ids before the
    // statistics could count the invalid ones.
    BudgetCategoryIDManager manager(store_.get());
    const IdStatistics stats = manager.get_id_statistics();
    EXPECT_EQ(stats.invalid_ids, 2);
    EXPECT_EQ(stats.valid_ids, 2);
    const IdRepairResult result = manager.assign_missing_ids();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.ids_assigned, 2);
    EXPECT_EQ(result.message, u"Processed 4 categories, assigned 2 new IDs");
    // New ids follow the largest valid one, 9, in row order: "7.5" becomes 10 and "nan" becomes
    // 11. The valid 9 and -2 stay as they are.
    EXPECT_EQ(written_ids(), ids({"10", "11", "9", "-2"}));
}

TEST_F(BudgetModel, AddUpdateDelete)
{
    BudgetDataModel model(store_.get());
    EXPECT_EQ(model.id_manager().get_next_available_id(), 1);
    BudgetCategory rent;
    rent.name = QStringLiteral("Rent");
    rent.planned_amount = 12000;
    ASSERT_TRUE(model.add_budget_category(rent));
    BudgetCategory food;
    food.name = QStringLiteral("Food");
    food.actual_amount = 50;
    ASSERT_TRUE(model.add_budget_category(food));
    // With nothing planned and 50 spent, the variance is 50 and the remaining budget -50. Both
    // percentages are 0.0 because there is no planned amount to divide by, yet the category is
    // over budget.
    EXPECT_TRUE(contents().contains("2,Food,Expense,0.0,50.0,,True,,50.0,0.0,-50.0,0.0,True"));

    food.actual_amount = 75;
    // Id 1 belongs to Rent, so saving Food under it is refused. The same values go through under
    // Food's own id, 2.
    EXPECT_FALSE(model.update_budget_category(QVariant(1), food));
    EXPECT_EQ(errors_->last().at(0).toString(),
              u"Category validation failed: ID 1 already exists for category 'Rent'");
    ASSERT_TRUE(model.update_budget_category(QVariant(2), food));
    EXPECT_TRUE(contents().contains("2,Food,Expense,0.0,75.0"));

    // An unusable id and a usable one that no category has are refused with different messages.
    // Each failure is checked right after its call because last() only gives the newest error.
    EXPECT_FALSE(model.delete_budget_category(QVariant(QStringLiteral("7.5"))));
    EXPECT_EQ(errors_->last().at(0).toString(), u"Invalid category ID for deletion: 7.5");
    EXPECT_FALSE(model.delete_budget_category(QVariant(9)));
    EXPECT_EQ(errors_->last().at(0).toString(), u"Category with ID 9 not found for deletion");
    ASSERT_TRUE(model.delete_budget_category(QVariant(1)));
    // Deleting does not renumber: Food keeps id 2 although 1 is now free.
    EXPECT_EQ(written_ids(), ids({"2"}));

    // Validation collects all problems instead of stopping at the first, and the message lists
    // them in the order name, type, amount.
    BudgetCategory bad;
    bad.category_type = QStringLiteral("Gift");
    bad.planned_amount = -1;
    EXPECT_FALSE(model.add_budget_category(bad));
    EXPECT_EQ(errors_->last().at(0).toString(),
              u"Validation errors: Category name is required, Invalid category type: Gift, Planned amount cannot be negative");
}

TEST(BudgetCategoryValues, PlannedZero)
{
    BudgetCategory c;
    c.actual_amount = 10;
    EXPECT_DOUBLE_EQ(c.variance_percentage(), 0.0);
    EXPECT_DOUBLE_EQ(c.utilization_percentage(), 0.0);
    EXPECT_TRUE(c.is_over_budget());
}

// One month's income with the results expected from it. `funded` is in the order of the cards, not
// in the order in which they are filled.
struct PourCase {
    double income;
    std::vector<double> funded;
    int achieved;
    const char* best;
    double percentage;
    const char* status;
};

class BudgetPour : public ::testing::TestWithParam<PourCase> {};

TEST_P(BudgetPour, SmallestPlannedFirst)
{
    const PourCase& c = GetParam();
    // Card order differs from planned order on purpose.
    const std::vector<std::pair<QString, double>> cards = {
        {QStringLiteral("Thousand"), 1000}, {QStringLiteral("Five hundred"), 500}, {QStringLiteral("Two thousand"), 2000}};
    // The smallest plan is filled first, but results come back in input order. With 1200, the 500
    // card is filled, the remaining 700 goes to the 1000 card and nothing is left for 2000, giving
    // {700, 500, 0}.
    EXPECT_EQ(pour_income(c.income, {1000, 500, 2000}), c.funded);
    const MonthAchievement m = month_achievement(c.income, cards);
    EXPECT_EQ(m.categories_achieved, c.achieved);
    EXPECT_EQ(m.best_category, QString::fromUtf8(c.best));
    // The expected percentages are rounded to one decimal: 1200 of 3500 is 34.2857, listed as
    // 34.3, which the tolerance of 0.05 covers.
    EXPECT_NEAR(m.achievement_percentage, c.percentage, 0.05);
    EXPECT_EQ(m.status, QString::fromUtf8(c.status));
}

// The incomes 2100, 2800 and 3500 are exactly 60, 80 and 100 % of the planned 3500 and each
// reaches a better status. With 300 no card is full, so the best one is named with its share, 300
// / 500 = 60.0 %. Once several are full, the smallest plan remains the best.
INSTANTIATE_TEST_SUITE_P(
    Months, BudgetPour,
    ::testing::Values(PourCase{1200, {700, 500, 0}, 1, "Five hundred", 34.3, "❌ Needs Improvement"},
                      PourCase{1400, {900, 500, 0}, 1, "Five hundred", 40.0, "❌ Needs Improvement"},
                      PourCase{300, {0, 300, 0}, 0, "Five hundred (60.0%)", 8.6, "❌ Needs Improvement"},
                      PourCase{0, {0, 0, 0}, 0, "None", 0.0, "❌ Needs Improvement"},
                      PourCase{2100, {1000, 500, 600}, 2, "Five hundred", 60.0, "⚠️ Fair"},
                      PourCase{2800, {1000, 500, 1300}, 2, "Five hundred", 80.0, "✅ Good"},
                      PourCase{3500, {1000, 500, 2000}, 3, "Five hundred", 100.0, "🏆 Excellent"}));

// A plan of 0 is met with no income at all, while the percentage stays 0.0 because the planned
// total gives nothing to divide by.
TEST(BudgetPourZero, PlannedZeroIsAchievedWithoutIncome)
{
    const MonthAchievement m = month_achievement(0, {{QStringLiteral("Free"), 0.0}});
    EXPECT_EQ(m.categories_achieved, 1);
    EXPECT_EQ(m.best_category, u"Free");
    EXPECT_DOUBLE_EQ(m.achievement_percentage, 0.0);
}

} // namespace
