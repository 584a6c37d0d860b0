/*
 * Drives the expense analytics dashboard through its widgets: rows go into the fixture's store
 * through model(), make() builds a dashboard over a second model on the same store, and the tests
 * read back cards, labels, charts and exported files. A refresh ends after the call that started
 * it, so control runs through settle_when, which waits for refreshed_shown before a test looks at
 * the result. The dashboard's model takes its time from now_, so a test that adds rows after a
 * load moves now_ past the model's cache before it refreshes.
 */
#include "modules/expenses/dashboard/expense_analytics_dashboard.h"

#include "core/config/app_config.h"
#include "core/table/csv_codec.h"
#include "modules/expenses/charts/interactive_dashboard_widget.h"
#include "modules/expenses/charts/interactive_expense_charts.h"
#include "modules/expenses/models/expense_test_fixture.h"
#include "kit/common/static_charts.h"
#include "kit/common/summary_card_widget.h"
#include "support/eventually.h"

#include <QChart>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <stdexcept>

using namespace kestrova;
using namespace kestrova::expenses;
using kestrova::charts::ChartMode;
using kestrova::charts::force_chart_mode;
using kestrova::testing::eventually;

namespace {

// Adds to the expense fixture what a dashboard needs: a config, a chart mode that does not depend
// on the machine, and helpers that wait for the asynchronous refresh. A dashboard keeps reaching
// into this object through config_ and now_, so it must not outlive the test body.
class AnalyticsDashboard : public kestrova::expenses::testing::ExpenseFixture {
protected:
    void SetUp() override
    {
        ExpenseFixture::SetUp();
        // The mode is held outside the fixture, so it is set before a test can call make(), and
        // TearDown puts it back so that later tests do not inherit it.
        force_chart_mode(ChartMode::Text);
        config_.theme = QStringLiteral("light");
    }
    void TearDown() override { force_chart_mode(ChartMode::Auto); }

    // An ASSERT in a helper returns from the helper alone: a refused row marks the test as failed,
    // but the calling test runs on.
    void add(const QString& category, double amount, const QDate& date,
             const QString& type = QStringLiteral("Expense"))
    {
        ASSERT_TRUE(model().add_expense(record(category, amount, date, type)));
    }

    // Builds the dashboard over a model of its own, not over model(), so rows added by a test
    // reach it through the store. Returns after the first refresh is on screen; makers left empty
    // keep the default charts.
    std::unique_ptr<ExpenseAnalyticsDashboard> make(ExpenseAnalyticsDashboard::ChartMakers makers = {})
    {
        auto shared = std::make_shared<ExpenseDataModel>(store_.get(), [this] { return now_; });
        std::unique_ptr<ExpenseAnalyticsDashboard> board;
        // The getter yields null until make_unique has returned, which tells settle_when that
        // there is no object to attach a spy to yet.
        settle_when([&] { board = std::make_unique<ExpenseAnalyticsDashboard>(shared, &config_, nullptr, std::move(makers)); },
               [&] { return board.get(); });
        return board;
    }

    // Runs `action` and waits until the refresh it started is on screen: the
    // rows are read and the figures made off the window's thread.
    template <typename Action, typename Board>
    static void settle_when(Action action, Board board)
    {
        // For a board that already exists the spy goes on before the action, so a refresh that
        // ends inside the action is counted too.
        std::unique_ptr<QSignalSpy> shown;
        if (board())
            shown = std::make_unique<QSignalSpy>(board(), &ExpenseAnalyticsDashboard::refreshed_shown);
        action();
        // A board made by the action can only be watched from here on. This works because the
        // first refresh is shown later, from the event loop, and not from within the constructor.
        if (!shown)
            shown = std::make_unique<QSignalSpy>(board(), &ExpenseAnalyticsDashboard::refreshed_shown);
        // The wait ends as soon as a signal has been seen, even if the action asked for several
        // refreshes. A timeout is recorded as a failure without leaving the helper, so make()
        // still hands back its board.
        EXPECT_TRUE(eventually([&] { return shown->count() > 0; }));
    }
    // The form for a board that is already there; its getter never yields null, so the spy is in
    // place before the action runs.
    static void settle(ExpenseAnalyticsDashboard& board, const std::function<void()>& action)
    {
        settle_when(action, [&board] { return &board; });
    }

    static QString value(const SummaryCardWidget* card) { return card->value_label()->text(); }

    // Handed to the dashboard by address. A test that wants another theme at construction sets it
    // before make().
    AppConfig config_;
};

} // namespace

TEST_F(AnalyticsDashboard, BuildsFourTabsWithTheirCardsAndTimer)
{
    auto board = make();
    ASSERT_EQ(board->tabs->count(), 4);
    EXPECT_EQ(board->tabs->tabText(0), QStringLiteral("📊 Overview"));
    EXPECT_EQ(board->tabs->tabText(3), QStringLiteral("🔬 Advanced"));
    EXPECT_EQ(board->date_range_combo->currentText(), QStringLiteral("Last 3 Months"));
    // In milliseconds, so five minutes.
    EXPECT_EQ(board->refresh_timer->interval(), 300000);
    EXPECT_TRUE(board->refresh_timer->isActive());
    // The store is empty here. A computed change of zero would read "→ 0.0%", so this is the
    // card's text from before any figures.
    EXPECT_EQ(value(board->spending_trend_card), QStringLiteral("0%"));
    EXPECT_EQ(board->top_category_card->title(), QStringLiteral("Top Category"));
}

// One range with the exact texts the count and total cards must show for it.
struct RangeCase {
    const char* range;
    const char* count;
    const char* total;
};

// AnalyticsDashboard already derives from the gtest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring that base in a second time.
class AnalyticsRanges : public AnalyticsDashboard, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(AnalyticsRanges, SelectsTheExpensesOfTheRange)
{
    // Today is 14 March 2025.
    add(QStringLiteral("Food"), 100, QDate(2025, 3, 7)); // the eighth calendar day back
    // One day before the start of Last 7 Days, which is 7 March, so this row is the nearest one
    // left out: 1 row and ₹100 there, against 2 rows and ₹600 for Current Month.
    add(QStringLiteral("Rent"), 500, QDate(2025, 3, 6));
    add(QStringLiteral("Salary"), 9000, QDate(2025, 3, 10), QStringLiteral("Income"));
    // Older than the 90-day ranges reach, so it counts under All Time alone: 100 + 500 + 50 = 650.
    add(QStringLiteral("Fun"), 50, QDate(2024, 1, 1));
    auto board = make();
    // A new dashboard already stands on Last 3 Months. Setting a combo box to its present text
    // emits no change, so settle would wait for a refresh that never starts.
    if (board->date_range_combo->currentText() != QString::fromUtf8(GetParam().range))
        settle(*board, [&] { board->date_range_combo->setCurrentText(QString::fromUtf8(GetParam().range)); });
    EXPECT_EQ(value(board->transaction_count_card), QString::fromUtf8(GetParam().count));
    EXPECT_EQ(value(board->total_expenses_card), QString::fromUtf8(GetParam().total));
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyticsRanges,
                         ::testing::Values(RangeCase{"Last 7 Days", "1", "₹100"},
                                           RangeCase{"Current Month", "2", "₹600"},
                                           RangeCase{"Last 90 Days", "2", "₹600"},
                                           RangeCase{"Last 3 Months", "2", "₹600"},
                                           // Income stays out of every range.
                                           RangeCase{"All Time", "3", "₹650"}));

TEST_F(AnalyticsDashboard, EmptyRangeShowsTheEmptyStateAndKeepsTheCards)
{
    // Lies outside the default range, so the first view is empty as well and the total appears
    // only once All Time is chosen.
    add(QStringLiteral("Food"), 1234, QDate(2024, 1, 1));
    auto board = make();
    settle(*board, [&] { board->date_range_combo->setCurrentText(QStringLiteral("All Time")); });
    EXPECT_EQ(value(board->total_expenses_card), QStringLiteral("₹1,234"));
    EXPECT_TRUE(board->category_summary_label->text().startsWith(QStringLiteral("📊 Category Analysis Summary:")));

    // From a range with data to one without: the panel texts and the pie must be replaced, while
    // the cards keep the figures of the range shown before.
    settle(*board, [&] { board->date_range_combo->setCurrentText(QStringLiteral("Last 7 Days")); });
    const QString message = QStringLiteral("No expense data found for Last 7 Days. Try selecting a different date range "
                                           "or add some expenses to see analytics.");
    EXPECT_EQ(board->category_summary_label->text(), QStringLiteral("📂 Category Analysis\n\n") + message);
    EXPECT_EQ(board->advanced_stats_label->text(), QStringLiteral("📊 Statistical Analysis\n\n") + message);
    EXPECT_EQ(board->category_pie_chart->fallback_text(), QStringLiteral("No data available"));
    EXPECT_EQ(value(board->total_expenses_card), QStringLiteral("₹1,234"));
}

TEST_F(AnalyticsDashboard, TrendCardComparesWithThePeriodBefore)
{
    add(QStringLiteral("Food"), 1100, QDate(2025, 3, 14));
    // 100 days back is 4 December 2024, ten days before Last 3 Months opens on 14 December. The
    // row therefore falls into the preceding 90 days and serves as the base: (1,100 - 1,000) /
    // 1,000 = 10%.
    add(QStringLiteral("Food"), 1000, QDate(2025, 3, 14).addDays(-100));
    auto board = make();
    // Last 3 Months: 1,100 against the 1,000 of the 90 days before.
    EXPECT_EQ(value(board->spending_trend_card), QStringLiteral("↑ 10.0%"));
    EXPECT_EQ(board->spending_trend_card->subtitle_label()->text(), QStringLiteral("vs Previous Period"));
}

TEST_F(AnalyticsDashboard, TimerReloadsTheFile)
{
    add(QStringLiteral("Food"), 100, QDate(2025, 3, 10));
    auto board = make();
    EXPECT_EQ(value(board->transaction_count_card), QStringLiteral("1"));
    add(QStringLiteral("Rent"), 200, QDate(2025, 3, 11));
    now_ = now_.addSecs(301); // past the model's cache
    // Raises the timeout at once instead of waiting out the interval. QTimer::timeout is a private
    // signal that outside code cannot emit, so it is invoked by name, and the direct connection
    // runs it before the call returns.
    settle(*board, [&] { QMetaObject::invokeMethod(board->refresh_timer, "timeout", Qt::DirectConnection); });
    EXPECT_EQ(value(board->transaction_count_card), QStringLiteral("2"));
    // Rent's 200 now beats Food's 100, so the card was worked out again from the new rows and not
    // merely recounted.
    EXPECT_EQ(value(board->top_category_card), QStringLiteral("Rent"));
}

TEST_F(AnalyticsDashboard, ExportWritesWhatTheDashboardShows)
{
    auto board = make();
    int asked = 0;
    // The two hooks take over the choice of a path and the report of the result, so the test can
    // run without anyone answering; asked counts how often a path was wanted.
    board->choose_export_path = [&] {
        ++asked;
        return tmp_.filePath(QStringLiteral("out.csv"));
    };
    QStringList shown;
    board->show_export_result = [&](const table_export::ExportResult& result, const QString&) {
        shown.append(result.ok ? QStringLiteral("ok") : result.error);
    };
    QSignalSpy requested(board.get(), &ExpenseAnalyticsDashboard::data_export_requested);
    // The first view found no rows, so the click must stop before it emits the signal or asks for
    // a path.
    board->export_button->click();
    EXPECT_EQ(requested.count(), 0); // nothing loaded: nothing happens
    EXPECT_EQ(asked, 0);

    add(QStringLiteral("Food"), 100, QDate(2025, 3, 10));
    add(QStringLiteral("Rent"), 900, QDate(2025, 3, 11));
    now_ = now_.addSecs(31); // past the model's cache
    settle(*board, [&] { board->refresh_button->click(); });
    board->export_button->click();
    // Checked straight after the click with no wait: the export, unlike a refresh, has to be
    // finished when click() returns.
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toString(), QStringLiteral("expense_analytics"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("ok")});
    QFile file(tmp_.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read back through the codec rather than compared as bytes, so the test depends on rows and
    // columns and not on quoting or line ends.
    const Table written = read_csv_bytes(file.readAll()).table;
    EXPECT_EQ(written.row_count(), 2);
    // The rows come in the order they were stored; sorted by amount, Rent would be first.
    EXPECT_EQ(column_texts(written, QStringLiteral("category")),
              (QStringList{QStringLiteral("Food"), QStringLiteral("Rent")}));

    // Calls export_to directly, which needs neither the button nor choose_export_path. The suffix
    // of the name is the one difference from the CSV export.
    const QString book = tmp_.filePath(QStringLiteral("out.xlsx"));
    EXPECT_TRUE(board->export_to(book).ok);
    EXPECT_GT(QFileInfo(book).size(), 0);
    // A folder that cannot be written reports its failure.
    EXPECT_FALSE(board->export_to(tmp_.filePath(QStringLiteral("missing/out.csv"))).ok);
}

TEST_F(AnalyticsDashboard, ColorwaveDropsTheLightSheetWhileCardsAndChartsFollow)
{
    config_.theme = QStringLiteral("colorwave");
    // The theme is in the config before construction, so the next check covers the constructor's
    // handling of it and the later ones cover update_theme.
    auto board = make();
    EXPECT_TRUE(board->styleSheet().isEmpty());
    board->update_theme(QStringLiteral("light"));
    EXPECT_TRUE(board->styleSheet().contains(QStringLiteral("#ffffff")));
    // Colorwave's own sheet draws the view: the light faces must not stay after a switch.
    board->update_theme(QStringLiteral("colorwave"));
    EXPECT_TRUE(board->styleSheet().isEmpty());
    EXPECT_EQ(board->total_expenses_card->theme(), QStringLiteral("colorwave"));
    EXPECT_EQ(board->scatter_plot->current_theme, QStringLiteral("colorwave"));
    // Leaving colorwave must bring a style sheet back, here with the dark colours.
    board->update_theme(QStringLiteral("dark"));
    EXPECT_TRUE(board->styleSheet().contains(QStringLiteral("#2b2b2b")));
}

TEST_F(AnalyticsDashboard, ChartsThatCannotBeBuiltGiveWayToStandIns)
{
    add(QStringLiteral("Food"), 100, QDate(2025, 3, 10));
    add(QStringLiteral("Rent"), 300, QDate(2025, 3, 11));
    // Each of these makers throws, as a chart that fails to construct would. The dashboard must
    // catch that, leave the interactive pointer null and fill a static chart or a label instead.
    ExpenseAnalyticsDashboard::ChartMakers broken;
    broken.pie = [](QWidget*) -> InteractivePieChartWidget* { throw std::runtime_error("no chart"); };
    broken.time_series = [](QWidget*) -> InteractiveTimeSeriesWidget* { throw std::runtime_error("no chart"); };
    broken.heatmap = [](QWidget*) -> InteractiveHeatmapWidget* { throw std::runtime_error("no chart"); };
    broken.scatter = [](QWidget*) -> InteractiveScatterPlotWidget* { throw std::runtime_error("no chart"); };
    auto board = make(broken);
    EXPECT_EQ(board->category_pie_chart, nullptr);
    // None of the four makers above is named for the bar chart, yet it is missing too: the
    // category charts give way together once the pie cannot be built.
    EXPECT_EQ(board->category_bar_chart, nullptr);
    ASSERT_NE(board->static_pie_chart, nullptr);
    EXPECT_EQ(board->static_pie_chart->series_data().size(), 2);
    EXPECT_EQ(board->static_bar_chart->title_text(), QStringLiteral("Category Spending Analysis"));
    ASSERT_NE(board->static_line_chart, nullptr);
    EXPECT_FALSE(board->static_line_chart->showing_no_data());
    ASSERT_NE(board->heatmap_fallback_label, nullptr);
    EXPECT_TRUE(board->heatmap_fallback_label->text().startsWith(QStringLiteral("📅 Time Pattern Analysis:")));
    ASSERT_NE(board->scatter_fallback_label, nullptr);
    EXPECT_TRUE(board->scatter_fallback_label->text().contains(QStringLiteral("  • Rent:\n    Total: ₹300")));

    // Three requests follow each other within one action, and what is shown afterwards must belong
    // to the last. Moving now_ by 30 days gives 13 April, so Current Month starts on 1 April and
    // leaves out the March rows as well as the one from 2020.
    settle(*board, [&] {
        board->date_range_combo->setCurrentText(QStringLiteral("Last 7 Days"));
        add(QStringLiteral("Old"), 1, QDate(2020, 1, 1));
        board->date_range_combo->setCurrentText(QStringLiteral("Current Month"));
        now_ = now_.addDays(30);
        board->refresh_button->click(); // April: nothing in range
    });
    EXPECT_TRUE(board->heatmap_fallback_label->text().startsWith(QStringLiteral("📈 Time Analysis\n\nNo expense data")))
        << board->heatmap_fallback_label->text().toStdString();
    // The slices of the first view must be gone, not left standing under the message about missing
    // data.
    EXPECT_TRUE(board->static_pie_chart->chart()->series().isEmpty());
}

namespace {

// A heat-map whose figure records the thread it is made on.
class ThreadNotingHeatmap final : public InteractiveHeatmapWidget {
public:
    explicit ThreadNotingHeatmap(QWidget* parent, std::shared_ptr<std::atomic<QThread*>> made_on)
        : InteractiveHeatmapWidget(parent), made_on_(std::move(made_on))
    {
    }

protected:
    // Wraps the base class's maker. That maker is fetched here, where the widget may still be
    // used; the returned function captures it and made_on by value, without this, so it can run on
    // a worker without touching the widget.
    FigureMaker figure_maker(const QString& title) const override
    {
        return [made_on = made_on_, make = InteractiveHeatmapWidget::figure_maker(title)](const Table& data) {
            made_on->store(QThread::currentThread());
            return make(data);
        };
    }

private:
    // Atomic because a worker writes it while the test's thread reads it, and shared because the
    // test, the widget and the figure functions each hold it.
    std::shared_ptr<std::atomic<QThread*>> made_on_;
};

} // namespace

// The rows are read and the figures made on a worker, for the first view, a
// refresh, a chart's own control and a theme switch alike: the window's
// thread only shows them.
TEST_F(AnalyticsDashboard, RefreshAndRedrawsWorkOffTheWindowsThread)
{
    add(QStringLiteral("Food"), 100, QDate(2025, 3, 10));
    // Null until a figure has been made, afterwards the thread of the latest one. The test clears
    // it before each later step.
    auto made_on = std::make_shared<std::atomic<QThread*>>(nullptr);
    ExpenseAnalyticsDashboard::ChartMakers makers;
    makers.heatmap = [made_on](QWidget* parent) -> InteractiveHeatmapWidget* {
        return new ThreadNotingHeatmap(parent, made_on);
    };
    auto board = make(makers);
    // Null has to be ruled out first, since it would also differ from the current thread in the
    // next check.
    ASSERT_NE(made_on->load(), nullptr);
    EXPECT_NE(made_on->load(), QThread::currentThread());
    EXPECT_EQ(value(board->transaction_count_card), QStringLiteral("1"));

    made_on->store(nullptr);
    add(QStringLiteral("Rent"), 200, QDate(2025, 3, 11));
    now_ = now_.addSecs(301); // past the model's cache
    // Clicked without settle, so the card can be read before the event loop turns: it must still
    // show the old count.
    board->refresh_button->click();
    EXPECT_EQ(value(board->transaction_count_card), QStringLiteral("1")) << "the click returns before the reading";
    ASSERT_TRUE(eventually([&] { return value(board->transaction_count_card) == QStringLiteral("2"); }));
    EXPECT_NE(made_on->load(), QThread::currentThread());

    made_on->store(nullptr);
    // This spy counts across both redraws below: 1 after the chart's own control, 2 after the
    // theme switch.
    QSignalSpy redrawn(board->time_heatmap, &InteractiveExpenseChart::redrawn);
    // A combo box reports a change only when the index differs from the current one, so this
    // relies on the chart not starting at index 1.
    board->time_heatmap->type_combo->setCurrentIndex(1);
    ASSERT_TRUE(eventually([&] { return redrawn.count() == 1; }));
    EXPECT_NE(made_on->load(), QThread::currentThread());

    // A theme switch draws the rows the chart holds again, from a worker too.
    made_on->store(nullptr);
    // Picks whichever theme the chart does not have, so that there is a real switch to draw.
    board->update_theme(board->time_heatmap->current_theme == u"light" ? QStringLiteral("dark") : QStringLiteral("light"));
    ASSERT_TRUE(eventually([&] { return redrawn.count() == 2; }));
    EXPECT_NE(made_on->load(), QThread::currentThread());
}

// The dashboard, its compact dashboard and its charts hold one copy of the
// rows; over every row of a file of expenses that copy is the model's own.
TEST_F(AnalyticsDashboard, DashboardAndChartsShareOneCopyOfTheRows)
{
    add(QStringLiteral("Food"), 100, QDate(2025, 3, 10));
    add(QStringLiteral("Rent"), 700, QDate(2024, 6, 1));
    auto board = make();
    // Rent from June 2024 lies outside the default range. All Time takes in both rows, and with no
    // income among them the selection is the whole file, the case in which no copy of its own is
    // needed.
    settle(*board, [&] { board->date_range_combo->setCurrentText(QStringLiteral("All Time")); });
    ASSERT_EQ(board->current_data.row_count(), 2);
    // A new model that has the store, and nothing else, in common with the dashboard; the shared
    // rows must therefore come from below both.
    EXPECT_TRUE(board->current_data.shares_rows_with(ExpenseDataModel(store_.get()).get_all_expenses()));
    EXPECT_TRUE(board->interactive_dashboard->current_data.shares_rows_with(board->current_data));
    // The element type is spelled out because the pointers have different derived types, from
    // which a plain braced list cannot deduce a common one.
    for (InteractiveExpenseChart* chart : std::initializer_list<InteractiveExpenseChart*>{
             board->category_pie_chart, board->category_bar_chart, board->time_series_chart, board->time_heatmap,
             board->scatter_plot})
        EXPECT_TRUE(chart->shown_data().shares_rows_with(board->current_data));
}
