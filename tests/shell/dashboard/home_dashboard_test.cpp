/*
 * Tests the home page at two levels. The card texts are first computed from tables in memory for a
 * fixed date; then a DashboardWidget is built over files in the fixture's folder, shown, and read
 * back through its cards, tabs and refresh counts. A page reads its figures once it is shown and
 * they may arrive after show() returns, so the widget tests wait on a load flag or a counter
 * before they compare. The tab builder is set outside any one page, so a test that needs its own
 * has to install it before the tabs concerned are made.
 */
#include "shell/dashboard_widget.h"

#include "dashboard_test_support.h"
#include "modules/income/analytics/widgets/income_analytics_widgets.h"
#include "support/eventually.h"
#include "kit/common/page_contract.h"
#include "kit/common/static_charts.h"
#include "kit/common/summary_card_widget.h"
#include "shell/dashboard/home_cards.h"
#include "shell/dashboard/lazy_tab.h"
#include "shell/dashboard/smart_dashboard_widget.h"
#include "shell/dashboard/tab_factory.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace kestrova;
using namespace kestrova::dashboard;
using kestrova::dashboard::testing::DashboardFixture;
using kestrova::testing::eventually;

namespace {

// Each line is "date,type,category,amount". Dates become midnight QDateTime cells, and the notes
// stay empty so that no row is taken for sample data.
Table rows_of(const QStringList& lines)
{
    Table t(QStringList{u"date"_s, u"type"_s, u"category"_s, u"sub_category"_s, u"amount"_s, u"notes"_s});
    t.convert_column(4, ColumnKind::Float);
    for (const QString& line : lines) {
        const QStringList f = line.split(u',');
        t.append_row({Cell(QDateTime(QDate::fromString(f[0], Qt::ISODate), QTime(0, 0))), Cell(f[1]), Cell(f[2]), Cell(u"Groceries"_s), Cell(f[3].toDouble()), Cell(QString())});
    }
    return t;
}

// A key that no card has reads as an empty CardText, so the comparison fails instead of crashing.
QHash<QString, CardText> by_key(const std::vector<CardText>& cards)
{
    QHash<QString, CardText> out;
    for (const CardText& c : cards)
        out.insert(c.key, c);
    return out;
}

} // namespace

TEST(HomeCards, PeriodBoundariesAndExpenseRowsOnly)
{
    const QDate today(2026, 3, 14);
    const Table rows = rows_of({u"2026-03-01,Expense,Food,100"_s,      // month start: in
                                u"2026-02-28,Expense,Food,1000"_s,     // last month: in the 30 days only
                                u"2026-02-13,Expense,Food,300"_s,      // first of the 30 days: in
                                u"2026-02-12,Expense,Travel,5000"_s,   // before the 30 days: out of both
                                u"2026-03-05,Income,Salary,90000"_s,   // income: never spending
                                u"2026-03-06,Transfer,Bank,7000"_s,    // transfer: never spending
                                u"2026-03-14,Debit,Food,50"_s});
    const auto cards = by_key(home_card_texts(rows, Table(), today));
    // Only the two expenses from 1 March on count: 100 + 50.
    EXPECT_EQ(cards[u"total_expenses"_s].value, u"₹150"_s);
    EXPECT_EQ(cards[u"transaction_count"_s].value, u"2"_s);
    // 1000 + 300 + 100 + 50 is 1450, and 1450 / 30 is 48.33, shown without decimals.
    EXPECT_EQ(cards[u"avg_daily"_s].value, u"₹48"_s); // 1450 over the 30 days 2026-02-13 .. 2026-03-14
    EXPECT_EQ(cards[u"avg_daily"_s].subtitle, u"Over the Last 30 Days"_s);
    // Travel's 5000 lies outside both periods and still wins over Food's 1450, so the top category
    // is taken over all expense rows.
    EXPECT_EQ(cards[u"top_category"_s].value, u"Travel"_s);
    // An empty budget table means there is no plan to compare with.
    EXPECT_EQ(cards[u"budget_status"_s].value, u"N/A"_s);
}

TEST(HomeCards, ShortHistoryAveragesOverItsDaysAndBudgetFromFile)
{
    const QDate today(2026, 3, 14);
    const Table rows = rows_of({u"2026-03-10,Expense,Food,400"_s, u"2026-03-14,Expense,Food,100"_s});
    Table budget(QStringList{u"name"_s, u"category_type"_s, u"planned_amount"_s});
    // The planned amount is a text cell here, so the card has to parse the number itself.
    budget.append_row({Cell(u"Food"_s), Cell(u"Expense"_s), Cell(u"400"_s)});
    auto cards = by_key(home_card_texts(rows, budget, today));
    // Both ends count, 10 to 14 March, and so do the three days without spending.
    EXPECT_EQ(cards[u"avg_daily"_s].value, u"₹100"_s); // 500 over 5 days
    EXPECT_EQ(cards[u"avg_daily"_s].subtitle, u"Over the Last 5 Days"_s); // not "Last 30 Days"
    EXPECT_EQ(cards[u"budget_status"_s].value, u"Over Budget"_s);
    budget.append_row({Cell(u"Bills"_s), Cell(u"Expense"_s), Cell(u"100"_s)});
    // The plan is now 400 + 100 = 500, equal to the 500 spent. Reaching the plan exactly is not
    // yet over it.
    cards = by_key(home_card_texts(rows, budget, today));
    EXPECT_EQ(cards[u"budget_status"_s].value, u"On Track"_s);
    EXPECT_EQ(cards[u"budget_status"_s].subtitle, u"Monthly Status"_s);
}

TEST(HomeCards, TrendArrowsAndRounding)
{
    const QDate today(2026, 3, 14);
    // 30 days each side: previous 1000, current 1125 → +12.5 %, shown to one decimal as printf rounds.
    const auto up = by_key(home_card_texts(rows_of({u"2026-02-01,Expense,Food,1000"_s, u"2026-03-10,Expense,Food,1125"_s}),
                                           Table(), today));
    EXPECT_EQ(up[u"spending_trend"_s].value, u"↑ 12.5%"_s);
    // The trend word judges the change rather than giving its sign: more spending is "negative".
    EXPECT_EQ(up[u"spending_trend"_s].trend, u"negative"_s);
    const auto down = by_key(home_card_texts(rows_of({u"2026-02-01,Expense,Food,1000"_s, u"2026-03-10,Expense,Food,970"_s}),
                                             Table(), today));
    // 970 against 1000 is −3 %. The arrow carries the direction, so the number has no minus sign.
    EXPECT_EQ(down[u"spending_trend"_s].value, u"↓ 3.0%"_s);
    const auto flat = by_key(home_card_texts(rows_of({u"2026-03-10,Expense,Food,10"_s}), Table(), today));
    // With nothing spent in the previous 30 days there is no base to divide by, so the trend reads
    // flat although spending went from 0 to 10.
    EXPECT_EQ(flat[u"spending_trend"_s].value, u"→ 0.0%"_s);
    // Sample rows only: every card reads "0" with "No data".
    Table sample = rows_of({u"2026-03-10,Expense,Food,100"_s});
    // The note is all that sets this row apart from an ordinary expense, so the note alone marks
    // it as a sample.
    sample.set_cell(0, sample.column_index(u"notes"_s), Cell(u"Sample expense for the demo"_s));
    for (const CardText& c : home_card_texts(sample, Table(), today)) {
        EXPECT_EQ(c.value, u"0"_s);
        EXPECT_EQ(c.subtitle, u"No data"_s);
    }
}

// Builds home pages over the fixture's store, with both refresh intervals open to each test.
class HomeDashboardTest : public DashboardFixture {
protected:
    // The builder outlives the page, so one left installed would fill tabs in later tests that
    // expect placeholders. It may also hold references to locals of the finished test.
    void TearDown() override { set_tab_builder({}); }

    // The default intervals of one and five minutes are far longer than a test runs, so a refresh
    // count changes through a timer only where a test passes a short interval.
    std::unique_ptr<DashboardWidget> make_hidden(int refresh_ms = 60'000, int smart_ms = 300'000)
    {
        DashboardWidget::Options options;
        options.clock = clock();
        options.refresh_ms = refresh_ms;
        options.smart_refresh_ms = smart_ms;
        return std::make_unique<DashboardWidget>(store_.get(), config_, nullptr, options);
    }
    // Shown, with its first figures read.
    std::unique_ptr<DashboardWidget> make(int refresh_ms = 60'000, int smart_ms = 300'000)
    {
        auto page = make_hidden(refresh_ms, smart_ms);
        page->show();
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // A page without a smart dashboard is waited for on its own flag alone.
        EXPECT_TRUE(eventually([&] {
            return page->is_loaded() && (!page->smart_dashboard() || page->smart_dashboard()->is_loaded());
        }));
        return page;
    }
};

TEST_F(HomeDashboardTest, TabsInOrderAndTrackerSubTabs)
{
    put_expenses({u"2026-03-02,Expense,Food,400"_s, u"2026-03-05,Expense,Travel,250"_s});
    auto page = make();
    QStringList titles;
    for (int i = 0; i < page->main_tabs()->count(); ++i)
        titles << page->main_tabs()->tabText(i);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(titles, (QStringList{u"🤖 Smart Dashboard"_s, u"💰 Expense Tracker"_s, u"📊 Expense Analytics"_s,
                                   u"📈 Income Analytics"_s, u"🎯 Habit Analytics"_s, u"📚 Attendance Analytics"_s,
                                   u"📋 To-Do Analytics"_s}));
    QStringList sub;
    for (int i = 0; i < page->expense_tracker_tabs()->count(); ++i)
        sub << page->expense_tracker_tabs()->tabText(i);
    EXPECT_EQ(sub, (QStringList{u"📋 Summary"_s, u"📊 Charts"_s, u"📈 Trends"_s, u"📂 Categories"_s, u"🥧 Pie Chart"_s,
                                u"📊 Bar Chart"_s, u"📈 Line Chart"_s, u"🎯 Dashboard"_s, u"🔬 Advanced Analytics"_s}));
    // 400 + 250, both dated this month.
    EXPECT_EQ(page->card(u"total_expenses"_s)->value_label()->text(), u"₹650"_s);
    EXPECT_FALSE(page->static_pie()->showing_no_data());
    EXPECT_EQ(page->static_bar()->series_data().size(), 1);
    // Tabs this build lacks hold their retry panel.
    auto* habit = page->main_tabs()->widget(4);
    EXPECT_EQ(habit->objectName(), u"dashboardPlaceholder"_s);
    EXPECT_EQ(habit->findChild<QPushButton*>(u"retryButton"_s)->text(), u"🔄 Retry Habit Analytics"_s);
    EXPECT_NE(page->main_tabs()->widget(3)->objectName(), u"dashboardPlaceholder"_s); // income analytics is built
}

TEST_F(HomeDashboardTest, NothingIsReadUntilThePageIsShown)
{
    put_expenses({u"2026-03-02,Expense,Food,400"_s});
    auto page = make_hidden();
    // Later lines go through this pointer, so the test stops here if the smart dashboard was not
    // built.
    ASSERT_TRUE(page->smart_dashboard());
    EXPECT_EQ(page->refresh_count(), 0);
    EXPECT_EQ(page->smart_dashboard()->refresh_count(), 0);
    page->show();
    EXPECT_TRUE(eventually([&] { return page->is_loaded() && page->smart_dashboard()->is_loaded(); }));
    // Exactly one read each: showing the page must not start a second refresh on top of the first.
    EXPECT_EQ(page->refresh_count(), 1);
    EXPECT_EQ(page->smart_dashboard()->refresh_count(), 1);
    EXPECT_EQ(page->card(u"total_expenses"_s)->value_label()->text(), u"₹400"_s);
}

TEST_F(HomeDashboardTest, ExpenseTrackerTabIsMadeWhenFirstOpenedWithTheLatestFigures)
{
    put_expenses({u"2026-03-02,Expense,Food,400"_s});
    auto page = make();
    // findChild only looks. The page's own accessors answer even when the tab was never opened, as
    // in TabsInOrderAndTrackerSubTabs, so asking them here could make the very tab whose absence
    // is checked.
    EXPECT_EQ(page->findChild<QTabWidget*>(u"expenseTrackerTabs"_s), nullptr);
    EXPECT_EQ(page->refresh_count(), 1);
    page->main_tabs()->setCurrentIndex(1);
    auto* tracker = page->findChild<QTabWidget*>(u"expenseTrackerTabs"_s);
    ASSERT_NE(tracker, nullptr);
    EXPECT_TRUE(tracker->isVisible());
    EXPECT_EQ(page->refresh_count(), 1); // filled without another refresh
    EXPECT_EQ(page->card(u"total_expenses"_s)->value_label()->text(), u"₹400"_s);
    EXPECT_FALSE(page->static_pie()->showing_no_data());
}

TEST_F(HomeDashboardTest, RefreshTickReadsTheFileAgain)
{
    put_expenses({u"2026-03-02,Expense,Food,400"_s});
    auto page = make(20);
    EXPECT_EQ(page->card(u"total_expenses"_s)->value_label()->text(), u"₹400"_s);
    put_expenses({u"2026-03-02,Expense,Food,400"_s, u"2026-03-03,Expense,Food,600"_s});
    // Taken after the new file is written, so refreshes that ran before the write do not end the
    // wait.
    const int before = page->refresh_count();
    EXPECT_TRUE(eventually([&] { return page->refresh_count() > before; }));
    EXPECT_EQ(page->card(u"total_expenses"_s)->value_label()->text(), u"₹1000"_s);
    EXPECT_EQ(page->refresh_timer()->interval(), 20);
    // A second page with the defaults shows that the 20 ms above came from the option.
    EXPECT_EQ(make()->refresh_timer()->interval(), 60'000);
}

TEST_F(HomeDashboardTest, SmartDashboardRefreshesOnItsOwnTimer)
{
    auto page = make(60'000, 20);
    ASSERT_TRUE(page->smart_dashboard());
    // With no files, expense control is 50 and the savings rate 0, which at equal weight make 25.
    EXPECT_EQ(page->smart_dashboard()->health_score()->score_label()->text(), u"25"_s);
    add_income(QDate(2026, 3, 14), 800);
    const int before = page->smart_dashboard()->refresh_count();
    EXPECT_TRUE(eventually([&] { return page->smart_dashboard()->refresh_count() > before; }));
    // 800 earned this month and nothing spent leaves a savings rate of 100 %.
    EXPECT_EQ(page->smart_dashboard()->health_score()->factor_text(u"savings_rate"_s), u"100%"_s);
    EXPECT_EQ(page->smart_dashboard()->goals()->goal_count(), 1); // today's income goal
    EXPECT_EQ(page->refresh_count(), 1); // the home refresh did not run
}

TEST_F(HomeDashboardTest, ATabThatFailsWhenFirstShownGivesWayToItsPlaceholder)
{
    // Two kinds of failure: the other keys throw while the page is being built, whereas the habit
    // tab is built without trouble as a LazyTab and throws only when its content is first needed.
    set_tab_builder([](const QString& key, const TabBuildContext& context) -> QWidget* {
        if (key != QLatin1StringView(kHabitAnalyticsDashboard))
            throw std::runtime_error("not in this test");
        return new LazyTab([](QWidget*) -> QWidget* { throw std::runtime_error("habit file unreadable"); }, {},
                           context.parent);
    });
    auto page = make();
    QTabWidget* tabs = page->main_tabs();
    ASSERT_EQ(tabs->widget(4)->objectName(), QString()) << "built, not yet shown";
    tabs->setCurrentIndex(4); // the first show builds it, and the build fails
    // The swap may come after setCurrentIndex has returned, so it is waited for.
    ASSERT_TRUE(eventually([&] { return tabs->widget(4)->objectName() == u"dashboardPlaceholder"_s; }));
    EXPECT_EQ(tabs->tabText(4), u"🎯 Habit Analytics"_s);
    // The placeholder takes the failed tab's own position, so the user stays on the tab just
    // opened.
    EXPECT_EQ(tabs->currentIndex(), 4);
    const QStringList texts = [&] {
        QStringList out;
        for (const QLabel* label : tabs->widget(4)->findChildren<QLabel*>())
            out << label->text();
        return out;
    }();
    // The text of the exception has to reach the user, not just the fact that the tab failed.
    EXPECT_TRUE(texts.join(u"\n"_s).contains(u"habit file unreadable"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(tabs->widget(4)->findChild<QPushButton*>(u"retryButton"_s));
}

TEST_F(HomeDashboardTest, RetryAppendsTheRebuiltTabAndTheBuilderFillsSubTabs)
{
    auto page = make();
    QTabWidget* tabs = page->main_tabs();
    // The Expense Tracker tab opened first: its sub-tabs are made with the builder of the time.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(4); // Habit Analytics
    // Installed only after both tabs were opened, so they hold retry panels. The object name
    // records the key each rebuilt tab was asked for.
    set_tab_builder([](const QString& key, const TabBuildContext& context) -> QWidget* {
        auto* w = new QLabel(key, context.parent);
        w->setObjectName(u"built_"_s + key);
        return w;
    });
    // A main tab's retry removes the placeholder and appends the new tab at the end, so indexes
    // after 4 shift down by one and the old widget must not be used again.
    tabs->widget(4)->findChild<QPushButton*>(u"retryButton"_s)->click();
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), u"🎯 Habit Analytics"_s);
    EXPECT_EQ(tabs->widget(tabs->count() - 1)->objectName(), u"built_habit_analytics_dashboard"_s);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), u"📚 Attendance Analytics"_s); // the tab that followed

    // A sub-tab's retry rebuilds it in place.
    QWidget* pie = page->expense_tracker_tabs()->widget(4);
    pie->findChild<QPushButton*>(u"retryButton"_s)->click();
    // Here the container stays and only its content changes, so the pie pointer taken before the
    // click is still good. The main tab's retry gives no such promise.
    EXPECT_TRUE(pie->findChild<QLabel*>(u"built_basic_pie_chart"_s));
    EXPECT_EQ(page->expense_tracker_tabs()->tabText(4), u"🥧 Pie Chart"_s);
}

// A tab that records the themes it is handed.
class ThemeJournalTab final : public QLabel, public ThemeAware {
public:
    // The journal is not owned and has to outlive the tab.
    ThemeJournalTab(QStringList* journal, QWidget* parent) : QLabel(parent), journal_(journal) {}
    void update_theme(const QString& theme) override { journal_->append(objectName() + u":"_s + theme); }

private:
    QStringList* journal_;
};

// On screen, a switch reaches the tab in view at once and each other tab,
// once, when it is next opened.
TEST_F(HomeDashboardTest, ATabOutOfViewTakesTheThemeWhenOpened)
{
    // Declared before the page so that it is destroyed after it; the tabs write to it through a
    // plain pointer.
    QStringList journal;
    set_tab_builder([&journal](const QString& key, const TabBuildContext& context) -> QWidget* {
        auto* tab = new ThemeJournalTab(&journal, context.parent);
        tab->setObjectName(key);
        return tab;
    });
    auto page = make();
    QTabWidget* tabs = page->main_tabs();
    tabs->setCurrentIndex(4); // Habit Analytics
    // Drops what the tabs recorded while being built and opened, so that only the switch below is
    // counted.
    journal.clear();
    page->update_theme(u"colorwave"_s);
    EXPECT_EQ(journal, QStringList{u"habit_analytics_dashboard:colorwave"_s});
    tabs->setCurrentIndex(5); // Attendance Analytics
    EXPECT_EQ(journal.last(), u"attendance_analytics_dashboard:colorwave"_s);
    EXPECT_EQ(journal.size(), 2);
    // Both tabs already have the current theme, so going back and forth must add no entries.
    tabs->setCurrentIndex(4);
    tabs->setCurrentIndex(5);
    EXPECT_EQ(journal.size(), 2) << journal.join(u", "_s).toStdString();

    // Out of any window on screen, every tab takes it at once.
    page->hide();
    journal.clear();
    page->update_theme(u"light"_s);
    // Tabs 4 and 5 account for two entries, so a third has to come from a tab not opened since the
    // switch.
    EXPECT_GE(journal.size(), 3) << journal.join(u", "_s).toStdString();
}

TEST_F(HomeDashboardTest, EmptyFileGivesNoDataCards)
{
    // The file exists with its header but no rows, which is different from a missing or a damaged
    // file.
    put_expenses({});
    auto page = make();
    // "0" with "No data" is the wording for no rows at all; a computed figure would carry the
    // rupee sign.
    EXPECT_EQ(page->card(u"avg_daily"_s)->value_label()->text(), u"0"_s);
    EXPECT_EQ(page->card(u"avg_daily"_s)->subtitle_label()->text(), u"No data"_s);
    EXPECT_TRUE(page->static_pie()->series_data().isEmpty());
    EXPECT_TRUE(page->static_bar()->series_data().isEmpty());
}

TEST_F(HomeDashboardTest, UnreadableExpenseFileIsSaidOnEveryCardInsteadOfZeros)
{
    // The quote in the second row is never closed. The first row is sound, yet its 100 must not
    // appear, since a total from part of a file would look like a real one.
    const QByteArray damaged = "id,date,type,category,amount\n1,2026-03-10,Expense,Food,100\n2,\"2026-03-11,Expense,Food,50\n";
    put(u"expenses"_s, u"expenses.csv"_s, damaged);
    auto page = make();
    for (const QString& key : {u"total_expenses"_s, u"avg_daily"_s, u"top_category"_s, u"transaction_count"_s,
                               u"spending_trend"_s, u"budget_status"_s}) {
        EXPECT_EQ(page->card(key)->value_label()->text(), u"⚠️"_s) << key.toStdString();
        EXPECT_EQ(page->card(key)->subtitle_label()->text(), u"expenses.csv could not be read"_s) << key.toStdString();
    }
    EXPECT_TRUE(page->static_pie()->series_data().isEmpty());
    // The refresh must not rewrite the file it failed to read.
    QFile file(store_->get_file_path(u"expenses"_s, u"expenses.csv"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}
