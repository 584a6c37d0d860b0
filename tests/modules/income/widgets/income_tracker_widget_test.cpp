#include "income_widgets_test_support.h"
#include "support/eventually.h"

#include "modules/income/widgets/base_income_settings_widget.h"
#include "modules/income/widgets/income_records_tab.h"
#include "modules/income/widgets/income_tracker_widget.h"
#include "modules/income/widgets/income_records_model.h"
#include "kit/themes/theme_resources.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QTableView>
#include <QSignalSpy>
#include <QTabWidget>

#include <QThread>
#include <QTimer>

#include <atomic>

using namespace kestrova;
using namespace kestrova::income;
using kestrova::income::testing::IncomeWidgetFixture;

namespace {

class IncomePage : public IncomeWidgetFixture {
protected:
    std::unique_ptr<IncomeTrackerWidget> build() { return std::make_unique<IncomeTrackerWidget>(store_.get(), config_); }
    AppConfig config_;
};

TEST_F(IncomePage, SevenTabsInOrder)
{
    const auto page = build();
    const QStringList expected = {QStringLiteral("Today"),       QStringLiteral("Weekly View"),
                                  QStringLiteral("Monthly View"), QStringLiteral("Yearly View"),
                                  QStringLiteral("All Records"), QStringLiteral("Statistics"),
                                  QStringLiteral("Base Income")};
    ASSERT_EQ(page->tab_widget()->count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(page->tab_widget()->tabText(i), expected[i]);
    EXPECT_EQ(page->tab_widget()->objectName(), u"incomeTabWidget");
}

TEST_F(IncomePage, RefreshesForIncomeChangesOnly)
{
    const auto page = build();
    page->show();
    ASSERT_TRUE(kestrova::testing::eventually([&page] { return page->is_loaded(); }));
    const int before = page->refresh_count();
    emit store_->data_changed(QStringLiteral("expenses"), QStringLiteral("write"));
    emit store_->data_changed(QStringLiteral("budget"), QStringLiteral("append"));
    EXPECT_EQ(page->refresh_count(), before);
    emit store_->data_changed(QStringLiteral("income"), QStringLiteral("delete"));
    EXPECT_EQ(page->refresh_count(), before + 1);
}

TEST_F(IncomePage, TimerRunsEveryMinuteWhileHidden)
{
    const auto page = build();
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(page->refresh_timer()->interval(), 60000);
    EXPECT_TRUE(page->refresh_timer()->isActive());
    const int before = page->refresh_count();
    // The interval is shortened only to see a tick within the test.
    page->refresh_timer()->setInterval(1);
    QSignalSpy ticks(page->refresh_timer(), &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_GT(page->refresh_count(), before);
}

TEST_F(IncomePage, FirstShowLoadsTheData)
{
    const auto page = build();
    EXPECT_FALSE(page->is_loaded());
    page->show();
    ASSERT_TRUE(kestrova::testing::eventually([&page] { return page->is_loaded(); }));
    EXPECT_EQ(page->stats_widget()->value_text(0), u"₹0.00");
    EXPECT_EQ(page->stats_widget()->value_text(3), u"0.0%");
    EXPECT_EQ(page->stats_widget()->value_text(4), u"0 days");
}

// The first load and each full refresh read the files and work out every
// figure on a worker; the window's thread only shows them. The page's clock is
// read wherever the model works, so it tells the threads apart.
TEST_F(IncomePage, FullRefreshWorksOffTheWindowsThread)
{
    add(now_.date(), 300);
    const auto page = build();
    struct Reads {
        std::atomic<int> window{0}, worker{0};
    };
    auto reads = std::make_shared<Reads>();
    QThread* window_thread = QThread::currentThread();
    page->income_model()->set_clock([this, reads, window_thread] {
        ++(QThread::currentThread() == window_thread ? reads->window : reads->worker);
        return now_;
    });
    page->show();
    ASSERT_TRUE(kestrova::testing::eventually([&page] { return page->is_loaded(); }));
    EXPECT_EQ(page->stats_widget()->value_text(0), u"₹300.00");
    EXPECT_EQ(page->records_tab()->row_count(), 1);
    EXPECT_GT(reads->worker.load(), 0);
    EXPECT_EQ(reads->window.load(), 0) << "the first load read the model on the window's thread";

    add(now_.date().addDays(-1), 200);
    now_ = now_.addSecs(31); // past the page's record cache
    reads->worker = 0;
    const int shown = page->refreshes_shown();
    page->refresh_data();
    EXPECT_EQ(page->stats_widget()->value_text(0), u"₹300.00") << "the call returns before the reading";
    ASSERT_TRUE(kestrova::testing::eventually([&] { return page->refreshes_shown() > shown; }));
    EXPECT_EQ(page->stats_widget()->value_text(0), u"₹500.00");
    EXPECT_EQ(page->records_tab()->row_count(), 2);
    EXPECT_GT(reads->worker.load(), 0);
    EXPECT_EQ(reads->window.load(), 0) << "the refresh read the model on the window's thread";
}

// A change while a refresh is under way is shown by one more refresh after it,
// and the page's model keeps what the worker read for the views' own reloads.
TEST_F(IncomePage, ChangeDuringARefreshIsShownAfterIt)
{
    const auto page = build();
    page->show();
    ASSERT_TRUE(kestrova::testing::eventually([&page] { return page->is_loaded(); }));
    const int shown = page->refreshes_shown();
    page->refresh_data();
    // Saved through the page's model, whose store announces the change at once.
    IncomeRecord r;
    r.date = now_.date();
    r.set_amount(QStringLiteral("zomato"), 120);
    r.normalise(now_);
    ASSERT_TRUE(page->income_model()->add_income_record(r));
    ASSERT_TRUE(kestrova::testing::eventually([&] { return page->stats_widget()->value_text(0) == u"₹120.00"; }));
    EXPECT_EQ(page->refreshes_shown(), shown + 2);
    // The table's reload on its tab reads the page's model: the worker's reading is there.
    page->tab_widget()->setCurrentIndex(4);
    EXPECT_EQ(page->records_tab()->row_count(), 1);
}

TEST_F(IncomePage, SwitchingToRecordsReloadsTheTable)
{
    const auto page = build();
    IncomeDataModel other(store_.get());
    IncomeRecord r;
    r.set_amount(QStringLiteral("zomato"), 10);
    r.normalise(QDateTime::currentDateTime());
    ASSERT_TRUE(other.add_income_record(r));
    // The page's own cache still holds the empty table until it is 30 s old.
    EXPECT_EQ(page->records_tab()->row_count(), 0);
    const QDateTime later = QDateTime::currentDateTime().addSecs(31);
    page->income_model()->set_clock([later] { return later; });
    page->tab_widget()->setCurrentIndex(4);
    EXPECT_EQ(page->records_tab()->row_count(), 1);
}

TEST_F(IncomePage, ThemeGivesEachSourceRowItsOwnBorder)
{
    const auto page = build();
    // Never shown, nothing is polished yet: the page takes its theme at once.
    page->update_theme(QStringLiteral("light"));
    EXPECT_EQ(page->current_theme(), u"light");
    const QList<QFrame*> rows = page->findChildren<QFrame*>(QStringLiteral("sourceItemFrame"));
    ASSERT_EQ(rows.size(), 10);
    for (QFrame* row : rows) {
        EXPECT_TRUE(row->styleSheet().contains(u"border-left: 4px solid " + row->property("accent_color").toString()));
        EXPECT_TRUE(row->styleSheet().contains(u"#f8f9fa")) << "the light surface";
    }
    // Out of view once shown, it takes a new theme just before it is next shown.
    page->show();
    page->hide();
    page->update_theme(QStringLiteral("dark"));
    EXPECT_TRUE(rows.front()->styleSheet().contains(u"#f8f9fa"));
    page->show();
    EXPECT_TRUE(rows.front()->styleSheet().contains(u"#252526")) << "the dark surface";
    EXPECT_EQ(IncomeTrackerWidget::theme_colors(QStringLiteral("colorwave")).value(QStringLiteral("background")),
              u"#ffffff");
}

// Built while the window runs in a theme, the page is made under that theme's
// sheets: handing it the same theme afterwards restyles nothing.
TEST_F(IncomePage, BuiltInTheWindowsThemeTakesItOnce)
{
    qApp->setProperty("current_theme", QStringLiteral("light"));
    const auto page = build();
    qApp->setProperty("current_theme", QVariant());
    EXPECT_EQ(page->current_theme(), u"light");
    const QList<QFrame*> rows = page->findChildren<QFrame*>(QStringLiteral("sourceItemFrame"));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.front()->styleSheet().contains(u"#f8f9fa")) << "the light surface";
    const QString sheet = page->styleSheet();
    EXPECT_TRUE(sheet.contains(u"#d0d0d0")) << "the light palette's page sheet";

    struct StyleChanges final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::StyleChange;
            return false;
        }
    } changes;
    page->installEventFilter(&changes);
    for (QWidget* w : page->findChildren<QWidget*>())
        w->installEventFilter(&changes);
    page->update_theme(QStringLiteral("light"));
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(page->styleSheet(), sheet);
}

// What the window put on the page's sheet before the page's part (the theme's
// sheet) stays ahead of it: replacing it would restyle the page twice.
TEST_F(IncomePage, ThemeKeepsTheWindowsPartOfTheSheet)
{
    const auto page = build();
    const QString window_part = QStringLiteral("QLabel#incomeTitle { color: #123456; }\n");
    page->setStyleSheet(window_part);
    page->update_theme(QStringLiteral("light"));
    const QString light = page->styleSheet();
    EXPECT_TRUE(light.startsWith(window_part));
    // The page's part holds every theme at once, so a switch changes nothing in it.
    EXPECT_TRUE(light.contains(u"#f8f9fa"));
    EXPECT_TRUE(light.contains(u"#252526"));
    page->update_theme(QStringLiteral("dark"));
    EXPECT_EQ(page->styleSheet(), light);
}

// Colorwave's item rule paints every cell's face: the status tint must still
// show under its black text, in each theme.
TEST_F(IncomePage, StatusCellsKeepTheirTintInEveryTheme)
{
    IncomeDataModel other(store_.get());
    IncomeRecord r;
    r.set_amount(QStringLiteral("zomato"), 10);
    r.normalise(QDateTime::currentDateTime());
    ASSERT_TRUE(other.add_income_record(r));
    const auto page = build();
    page->resize(1200, 800);
    page->show();
    for (const QString theme : {QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("colorwave")}) {
        qApp->setStyleSheet(read_theme_sheet(theme));
        page->update_theme(theme);
        page->tab_widget()->setCurrentIndex(4);
        auto* table = page->records_tab()->findChild<QTableView*>(QStringLiteral("incomeRecordsTable"));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->model()->rowCount(), 1);
        table->clearSelection();
        const QRect cell = table->visualRect(table->model()->index(0, IncomeRecordsModel::Status));
        const QImage image = table->viewport()->grab().toImage();
        // A pixel inside the cell, clear of its text and its edge.
        const QColor face = image.pixelColor(cell.right() - 4, cell.top() + 3);
        EXPECT_GT(face.lightness(), 200) << theme.toStdString() << ": status cell face " << face.name().toStdString();
    }
    qApp->setStyleSheet(QString());
}

TEST_F(IncomePage, BaseChangeReachesTheOtherViews)
{
    const auto page = build();
    page->base_income_tab()->weekday_input()->setValue(650);
    page->base_income_tab()->save_settings();
    EXPECT_EQ(page->income_model()->get_current_base_income_settings().weekday_base, 650.0);
}

} // namespace
