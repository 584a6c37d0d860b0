/*
 * Checks when the home page's expense tab reads its rows and when it leaves them alone. The tab
 * gets two callbacks, which here only note the row count of each fill and each theme passed on, so
 * the tests follow its behaviour through these two lists. Changes go through the model or the
 * store, and events are processed before a count is trusted.
 */
#include "modules/expenses/basic/home_expense_tab.h"

#include "support/eventually.h"
#include "modules/expenses/models/expense_test_fixture.h"

#include <QLabel>

using namespace kestrova;
using namespace kestrova::expenses;

namespace {

class HomeTab : public kestrova::expenses::testing::ExpenseFixture {
protected:
    HomeExpenseTab* make()
    {
        // The tab belongs to tab_, so a second call destroys the earlier tab and its returned
        // pointer.
        tab_ = std::make_unique<HomeExpenseTab>(
            store_.get(), new QLabel, [this](const Table& rows) { fills_.append(rows.row_count()); },
            [this](const QString& theme) { themes_.append(theme); });
        return tab_.get();
    }

    std::unique_ptr<HomeExpenseTab> tab_;
    QList<qsizetype> fills_;
    QStringList themes_;
};

} // namespace

TEST_F(HomeTab, ReadsWhenFirstShownAndAfterEachChange)
{
    ASSERT_TRUE(model().add_expense(record(QStringLiteral("Food"), 10)));
    HomeExpenseTab* tab = make();
    EXPECT_TRUE(fills_.isEmpty()); // nothing read for a tab never opened
    tab->show();
    ASSERT_EQ(fills_, QList<qsizetype>{1});

    // One append signals twice ("write", then "append"): one reload.
    ASSERT_TRUE(model().add_expense(record(QStringLiteral("Rent"), 20)));
    EXPECT_TRUE(kestrova::testing::eventually([&] { return fills_.size() == 2; }));
    // Gives a second, unwanted reload the chance to arrive before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(fills_, (QList<qsizetype>{1, 2}));

    // Hidden, a change waits for the next show.
    tab->hide();
    ASSERT_TRUE(model().add_expense(record(QStringLiteral("Fun"), 5)));
    QCoreApplication::processEvents();
    EXPECT_EQ(fills_.size(), 2);
    // The change is remembered even though nothing was read.
    EXPECT_TRUE(tab->stale());
    tab->show();
    EXPECT_EQ(fills_.last(), 3);
}

TEST_F(HomeTab, OtherModulesLeaveItAloneAndThemesPassOn)
{
    HomeExpenseTab* tab = make();
    tab->show();
    QCoreApplication::processEvents(); // the first model writes the default categories
    // Taken after the pending events, so a late reload from the setup is not blamed on the income
    // file.
    const qsizetype before = fills_.size();
    store_->write_csv(QStringLiteral("income"), QStringLiteral("income.csv"), Table({QStringLiteral("date")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(fills_.size(), before);
    tab->update_theme(QStringLiteral("dark"));
    EXPECT_EQ(themes_, QStringList{QStringLiteral("dark")});
}
