/*
 * Drives the home page through its page table factory and checks that the expense tabs build their
 * content only when it is asked for. Each test puts its expense rows in place first and builds the
 * page afterwards, so the widgets find the data on their first load. The basic sub-tabs fill while
 * events are processed and are therefore polled, whereas the analytics tab is built directly
 * through its lazy wrapper. Both tests also switch the page theme and check that children already
 * built follow it.
 */
#include "dashboard_test_support.h"
#include "support/eventually.h"
#include "modules/expenses/basic/basic_charts.h"
#include "modules/expenses/basic/basic_dashboard_widget.h"
#include "modules/expenses/charts/advanced_expense_analytics_widget.h"
#include "modules/expenses/dashboard/expense_analytics_dashboard.h"
#include "kit/charts/web_charts_loader.h"
#include "kit/common/summary_card_widget.h"
#include "shell/dashboard/lazy_tab.h"
#include "shell/dashboard/tab_factory.h"
#include "shell/dashboard_widget.h"
#include "shell/page_registry.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

using namespace kestrova;
using namespace kestrova::expenses;
using namespace Qt::StringLiterals;

namespace {

class HomeExpenseTabs : public dashboard::testing::DashboardFixture {
protected:
    void SetUp() override
    {
        // The theme below is written into config_, which comes from the base fixture, so the base
        // set-up has to run first.
        DashboardFixture::SetUp();
        // Set through a free function, the chart mode outlives the fixture. TearDown puts Auto
        // back, or later tests would inherit Text.
        charts::force_chart_mode(charts::ChartMode::Text);
        config_.theme = u"light"_s;
    }
    void TearDown() override
    {
        dashboard::set_tab_builder({});
        charts::force_chart_mode(charts::ChartMode::Auto);
    }

    // The home page as the window builds it, through the page table.
    std::unique_ptr<QWidget> home()
    {
        // The home page is expected to be the first entry. If another page moved to the front, the
        // qobject_cast in each test would give null and stop it.
        const PageEntry entry = default_page_table().first();
        // The null parent leaves the unique_ptr as sole owner of the page.
        return std::unique_ptr<QWidget>(entry.factory(store_.get(), config_, nullptr));
    }

    // Selects the tab as well as finding it, because selection is what triggers the content that
    // shown_content waits for. The title must match exactly, emoji included, and an unknown one
    // gives null.
    static QWidget* sub_tab(DashboardWidget* page, const QString& title)
    {
        QTabWidget* tabs = page->expense_tracker_tabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == title) {
                tabs->setCurrentIndex(i);
                return tabs->widget(i);
            }
        return nullptr;
    }
    // The content of a sub-tab, which is made when the tab is first shown.
    template <typename Content>
    static Content* shown_content(DashboardWidget* page, const QString& title)
    {
        QWidget* tab = sub_tab(page, title);
        Content* content = nullptr;
        // The assignment inside the condition keeps the found child for the return. With an
        // unknown title the null check holds the predicate false, so the wait runs out and the
        // failure names the title.
        EXPECT_TRUE(kestrova::testing::eventually([&] { return tab && (content = tab->findChild<Content*>()); }))
            << title.toStdString();
        return content;
    }
};

} // namespace

TEST_F(HomeExpenseTabs, BasicChartsAndAnalyticsFillFromTheExpenses)
{
    // The expenses add up to 400 + 250 = 650 in two categories. Counting the salary would give a
    // third wedge and a total of 9650.
    put_expenses({u"2026-03-02,Expense,Food,400"_s, u"2026-03-05,Expense,Travel,250"_s,
                  u"2026-03-06,Income,Salary,9000"_s});
    auto made = home();
    auto* page = qobject_cast<DashboardWidget*>(made.get());
    ASSERT_NE(page, nullptr);
    page->resize(1200, 900);
    page->show();
    page->main_tabs()->setCurrentIndex(1); // "💰 Expense Tracker"
    EXPECT_EQ(page->findChild<BasicPieChartWidget*>(), nullptr) << "nothing is made before its tab is shown";
    EXPECT_EQ(page->findChild<BasicDashboardWidget*>(), nullptr);

    // Each sub-tab is made when first shown, then reads the expense file.
    auto* pie = shown_content<BasicPieChartWidget>(page, u"🥧 Pie Chart"_s);
    ASSERT_NE(pie, nullptr);
    // Expense rows only: the salary stays out.
    ASSERT_TRUE(kestrova::testing::eventually([&] { return pie->wedges().size() == 2; }));
    EXPECT_EQ(pie->title_text(), u"Expense Distribution by Category"_s);

    auto* bar = shown_content<BasicBarChartWidget>(page, u"📊 Bar Chart"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(kestrova::testing::eventually(
        [&] { return bar->title_text() == u"Top Expense Categories - Top 2 by Category"_s; }))
        << bar->title_text().toStdString();

    auto* board = shown_content<BasicDashboardWidget>(page, u"🎯 Dashboard"_s);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(kestrova::testing::eventually([&] { return board->total_label->text() == u"Total: ₹650"_s; }))
        << board->total_label->text().toStdString();
    // The change is given to the page alone and must reach the pie chart nested inside the board
    // before the call returns.
    page->update_theme(u"dark"_s);
    EXPECT_EQ(board->pie_chart->theme(), u"dark"_s);

    ASSERT_NE(shown_content<AdvancedExpenseAnalyticsWidget>(page, u"🔬 Advanced Analytics"_s), nullptr);
}

TEST_F(HomeExpenseTabs, ExpenseAnalyticsTabBuildsItsDashboardWhenOpened)
{
    put_expenses({u"2026-03-02,Expense,Food,400"_s});
    auto made = home();
    auto* page = qobject_cast<DashboardWidget*>(made.get());
    ASSERT_NE(page, nullptr);
    auto* lazy = qobject_cast<dashboard::LazyTab*>(page->main_tabs()->widget(2));
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(lazy->dashboard(), nullptr);
    // Building through ensure_built needs neither a visible page nor a selected tab.
    auto* analytics = qobject_cast<ExpenseAnalyticsDashboard*>(lazy->ensure_built());
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(analytics->current_theme, u"light"_s);
    EXPECT_EQ(analytics->date_range_combo->currentText(), u"Last 3 Months"_s);
    page->update_theme(u"dark"_s);
    EXPECT_EQ(analytics->current_theme, u"dark"_s);
    EXPECT_EQ(analytics->total_expenses_card->theme(), u"dark"_s);
}
