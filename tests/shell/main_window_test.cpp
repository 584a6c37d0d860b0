/*
 * Drives a MainWindow through its menus, sidebar, store signals and public calls, then reads back
 * the status line, page stack, theme records and message boxes. The fixture gives a test a
 * temporary folder, a store, a configuration and the window built from them, and page factories
 * swapped in through ShellFactories supply pages that record, throw or carry a hook. build()
 * returns a window with its pages made, while build_first_view() stops at the home page for tests
 * about the waiting ones. Changes to the configuration or factories must come before either call,
 * and a ModalAnswerer must exist before the action that opens a dialog.
 */
#include "modal_answerer.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "support/eventually.h"
#include "shell/dashboard_widget.h"
#include "shell/main_status_bar.h"
#include "shell/main_window.h"
#include "kit/themes/scoped_sheet.h"
#include "shell/style_manager.h"
#include "kit/charts/plotly_widget.h"
#include "kit/charts/web_chart_warmup.h"
#include "kit/common/page_contract.h"
#include "shell/sidebar.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace kestrova;
using kestrova::test::ModalAnswerer;

namespace {

// The order is part of the expectation: tests compare it position by position with the window's
// pages and stack, and kPageIds.mid(1) stands for the pages after the home page.
const QStringList kPageIds = {u"dashboard"_s, u"expenses"_s,    u"income"_s, u"habits"_s, u"attendance"_s,
                              u"todos"_s,     u"investments"_s, u"budget"_s, u"trading"_s};

// One entry per update_theme call, appended in call order, so a list of these shows both which
// pages were reached and in what sequence.
struct ThemeCall {
    QString page;
    QString theme;
    // Lets a test tell whether the delayed status step had already run when the page got its
    // theme.
    QString status; // the window's message line when the page was called
};

// A page that records every theme it is handed.
class ThemedPage final : public QWidget, public ThemeAware {
public:
    // The journal is borrowed and has to outlive the page. The fixture's list does, because
    // TearDown destroys the window, and its pages with it, before the fixture's members go.
    ThemedPage(QString id, QList<ThemeCall>* journal, bool throws, QWidget* parent)
        : QWidget(parent), id_(std::move(id)), journal_(journal), throws_(throws)
    {
    }
    void update_theme(const QString& theme) override
    {
        // The label is looked up by object name in the top-level window at call time; if there is
        // none, the entry gets an empty status instead of a null dereference.
        auto* line = window()->findChild<QLabel*>(QLatin1StringView(kStatusLabelName));
        journal_->append({id_, theme, line ? line->text() : QString()});
        // Thrown only after the entry is appended, so a page that refuses the theme still counts
        // in the journal and tests can check that the pages after it were reached.
        if (throws_)
            throw std::runtime_error("cannot take this theme");
    }

private:
    QString id_;
    QList<ThemeCall>* journal_;
    bool throws_;
};

} // namespace

// A trading page with the start-up hook.
class HookedTradingPage final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The window receives this page as a plain QWidget, so the hook has to be reachable by name
    // through the meta-object, which is what Q_INVOKABLE provides. The body only counts, letting
    // tests tell one call from none or two.
    Q_INVOKABLE void trigger_startup_dialog_if_pending() { ++calls; }
    int calls = 0;
};

// A settings dialog that saves a light theme and says so.
class FakeSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // The configuration is kept by reference, so save_light_theme() changes the caller's object
    // and not a copy.
    FakeSettingsDialog(AppConfig& config, bool has_engine, QWidget* parent)
        : QDialog(parent), config_(config), has_engine(has_engine)
    {
    }
    // The order matters: the file is written before the signal, so a listener that reloads the
    // configuration from disk finds the light theme, and accept() comes last because it ends the
    // modal dialog.
    void save_light_theme()
    {
        config_.theme = u"light"_s;
        config_.save_to_file();
        emit settings_changed();
        accept();
    }

signals:
    void settings_changed();

private:
    AppConfig& config_;

public:
    // Tells the test whether the window passed a sync engine to the dialog factory; public because
    // the test reads it from inside its dialog callback.
    bool has_engine;
};

namespace {

// The lambda spells out its return type because a body that only throws would be deduced as void
// and would not fit PageFactory. The message text is searched for by RequiredPageFails, so the two
// must change together.
PageFactory throwing_factory()
{
    return [](DataManager*, const AppConfig&, QWidget*) -> QWidget* {
        throw std::runtime_error("page exploded");
    };
}

// Searches one top-level menu breadth first, submenus included, and compares texts with their
// ampersands. For "&View" and "&Light" the queue starts as Theme, separator, Toggle Sidebar;
// taking Theme adds its three entries at the back, and Light is found as the fourth action taken.
// Returns null when nothing matches.
QAction* find_action(QMenuBar* bar, const QString& menu_title, const QString& text)
{
    for (QAction* menu_action : bar->actions()) {
        if (menu_action->text() != menu_title)
            continue;
        // Assumes that a menu bar entry with the wanted title carries a menu.
        QList<QAction*> pending = menu_action->menu()->actions();
        while (!pending.isEmpty()) {
            QAction* action = pending.takeFirst();
            if (action->text() == text)
                return action;
            // Submenu entries join the back of the queue, so a direct entry of the menu wins over
            // a deeper one with the same text.
            if (action->menu())
                pending += action->menu()->actions();
        }
    }
    return nullptr;
}

// Removing the group key drops the keys below it as well. The organisation and application names
// select the store, so they have to match the ones the window saves its geometry under.
void forget_window_settings()
{
    QSettings(u"Personal Finance"_s, u"Zozazuvu Redovar Uruduzaze"_s).remove(u"window"_s);
}

// Isolates a test from the machine and from its neighbours: working directory, settings store,
// data folder and the application's theme property are set up anew before a window exists. The
// window itself is left to the test, which may first adjust config or the factories.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        previous_dir = QDir::currentPath();
        // Files saved under a relative path now land in the temporary folder, which is where tests
        // look for config.json and the backups folder.
        QDir::setCurrent(tmp.path());
        // Each test gets its own settings store: test processes run side by side.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath(u"settings"_s));
        // Needed before any window is built, since build_first_view() hands the window a raw
        // pointer to it.
        data_manager = std::make_unique<DataManager>(tmp.filePath(u"data"_s));
        // Has to follow setPath, which affects only QSettings objects created afterwards. Without
        // stored geometry the window opens at its default size, which the default shell test
        // checks.
        forget_window_settings();
        // The application object is shared by the tests of a process, so a theme left by an
        // earlier one would still be there. Setting an invalid QVariant removes a dynamic
        // property.
        qApp->setProperty("current_theme", QVariant());
    }

    void TearDown() override
    {
        // The window goes first because it works on the store through a raw pointer.
        window.reset();
        data_manager.reset();
        forget_window_settings();
        // Leaves the temporary folder before tmp deletes it; some platforms refuse to remove the
        // current directory of a running process.
        QDir::setCurrent(previous_dir);
    }

    // The default pages with the given ones replaced.
    ShellFactories factories_with(const QList<QPair<QString, PageFactory>>& replaced = {})
    {
        // A default ShellFactories already lists the pages in order, and only the factory inside
        // an entry is exchanged, so ids and order stay as they are. An id that matches no entry
        // changes nothing and gives no message.
        ShellFactories factories;
        for (PageEntry& entry : factories.pages) {
            for (const auto& [id, factory] : replaced) {
                if (entry.id == id)
                    entry.factory = factory;
            }
        }
        return factories;
    }

    // The returned factory captures the fixture to reach theme_calls, and holds its own copies of
    // the id and the flag because the window may run it long after this call has returned.
    PageFactory themed(const QString& id, bool throws = false)
    {
        return [this, id, throws](DataManager*, const AppConfig&, QWidget* parent) -> QWidget* {
            return new ThemedPage(id, &theme_calls, throws, parent);
        };
    }

    // The window with every page built, as the user finds it once the start has settled.
    MainWindow& build(ShellFactories factories = {}, ProgressCallback progress = {})
    {
        build_first_view(std::move(factories), std::move(progress));
        // Makes the waiting pages at once instead of leaving them to the event loop after the
        // first paint, so a test can use them without showing the window.
        window->build_remaining_pages();
        return *window;
    }

    // The window as construction leaves it: the home page built, the others waiting.
    MainWindow& build_first_view(ShellFactories factories = {}, ProgressCallback progress = {})
    {
        // If the constructor throws, the assignment never happens and window keeps its old value,
        // null in a fresh test. RequiredPageFails depends on that for a normal TearDown.
        window = std::make_unique<MainWindow>(data_manager.get(), config, std::move(factories), std::move(progress));
        return *window;
    }

    // Needs a built window. The text is read from the label on each call, so it reflects the state
    // at that moment.
    QString status() const { return window->status_label()->text(); }
    // A missing entry is reported with its menu and text, which plain null would not tell. The
    // expectation does not end the test; the result is returned to the caller either way.
    QAction* action(const QString& menu, const QString& text) const
    {
        QAction* found = find_action(window->menuBar(), menu, text);
        EXPECT_NE(found, nullptr) << menu.toStdString() << " / " << text.toStdString();
        return found;
    }

    // Declared first and therefore destroyed last, after the store and window that work with files
    // inside it.
    QTemporaryDir tmp;
    QString previous_dir;
    std::unique_ptr<DataManager> data_manager;
    // Starts from the defaults. Tests edit it before building and afterwards read window->config()
    // to see what the window made of it.
    AppConfig config;
    std::unique_ptr<MainWindow> window;
    // Shared journal of the pages made by themed(). Construction fills it too, so tests about a
    // later change clear it first.
    QList<ThemeCall> theme_calls;
};

// Mirrors the four callback arguments in their order, which lets the callback append them with a
// brace list.
struct Progress {
    int percent;
    QString message;
    QString detail;
    QString step;
};

TEST_F(MainWindowTest, ReportsEveryConstructionStepThroughTheCallback)
{
    QList<Progress> reports;
    build(ShellFactories{}, [&](int percent, const QString& message, const QString& detail, const QString& step) {
        reports.append({percent, message, detail, step});
    });

    // Percentages rise from 47 and never fall, though the last two steps share 89, so they cannot
    // serve as unique keys; the list is compared by position. The nine page steps run from 57 to
    // 76 in the order of kPageIds.
    const QList<QPair<int, QString>> expected = {
        {47, u"Initializing style manager"_s},  {49, u"Setting up theme manager"_s},
        {51, u"Connecting to Firebase"_s},      {53, u"Core components ready"_s},
        {55, u"Building user interface"_s},     {57, u"Creating dashboard"_s},
        {60, u"Creating expense tracker"_s},    {63, u"Creating income tracker"_s},
        {66, u"Creating habit tracker"_s},      {68, u"Creating attendance tracker"_s},
        {70, u"Creating todo tracker"_s},       {72, u"Creating investment tracker"_s},
        {74, u"Creating budget planner"_s},     {76, u"Creating trading module"_s},
        {78, u"Modules created"_s},             {80, u"Creating menu system"_s},
        {82, u"Setting up status bar"_s},       {84, u"Connecting UI signals"_s},
        {86, u"Applying theme and styles"_s},   {87, u"Restoring window state"_s},
        {88, u"Configuring auto-save"_s},       {89, u"Initializing update system"_s},
        {89, u"Main window ready"_s},
    };
    // Fatal on purpose: the loop and the fixed indexes below would read past the end of a shorter
    // list.
    ASSERT_EQ(reports.size(), expected.size());
    for (qsizetype i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].percent, expected[i].first) << i;
        EXPECT_EQ(reports[i].message, expected[i].second) << i;
        EXPECT_FALSE(reports[i].detail.isEmpty()) << i;
        EXPECT_EQ(reports[i].step, reports[i].detail) << i;
    }
    // Counted from zero, entry 5 is the dashboard step, 13 the trading step and 22 the closing
    // one, so the samples cover the first page, the last page and the end.
    EXPECT_EQ(reports[5].detail, u"Setting up main overview and summary widgets"_s);
    EXPECT_EQ(reports[13].detail, u"Setting up trading interface and tools"_s);
    EXPECT_EQ(reports[22].detail, u"Application interface and systems complete"_s);
}

TEST_F(MainWindowTest, DefaultShellHoldsNinePagesWithTheHomePageFirst)
{
    build();
    ASSERT_EQ(window->module_widgets().size(), kPageIds.size());
    for (qsizetype i = 0; i < kPageIds.size(); ++i) {
        EXPECT_EQ(window->module_widgets()[i].first, kPageIds[i]);
        EXPECT_NE(window->module_widgets()[i].second, nullptr) << kPageIds[i].toStdString();
    }
    EXPECT_EQ(window->page_stack()->count(), 9);
    // The cast gives null if the shown page is anything but the dashboard, so the next assertion
    // checks both that a page is shown and which type it has.
    auto* home = qobject_cast<DashboardWidget*>(window->page_stack()->currentWidget());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(window->module_widget(u"dashboard"_s), home);
    EXPECT_EQ(window->windowTitle(), u"Zozazuvu Redovar Uruduzaze v1.0.0"_s);
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    // Holds only because SetUp cleared the stored geometry; otherwise the size of an earlier
    // window would be restored.
    EXPECT_EQ(window->size(), QSize(1400, 900));
    EXPECT_EQ(status(), u"Ready"_s);
    EXPECT_EQ(window->data_manager(), data_manager.get());
    EXPECT_NE(window->sync_engine(), nullptr);
}

TEST_F(MainWindowTest, EveryModuleAndDashboardTabStandsAsItsOwn)
{
    build();
    // The titles serve only as failure text here; the check itself asks just whether a page exists
    // for the id.
    const QList<QPair<QString, QString>> placeholders = {
        {u"expenses"_s, u"💰 Expense Tracker"_s}, {u"income"_s, u"💵 Goal Income"_s},
        {u"habits"_s, u"✅ Habit Tracker"_s},     {u"attendance"_s, u"📅 Attendance"_s},
        {u"todos"_s, u"📝 To-Do List"_s},         {u"investments"_s, u"📈 Investments"_s},
        {u"budget"_s, u"💳 Budget Planning"_s},   {u"trading"_s, u"💹 Trading"_s},
    };
    // Every module stands as its own page.
    for (const auto& [id, title] : placeholders)
        ASSERT_NE(window->module_widget(id), nullptr) << id.toStdString() << " " << title.toStdString();
    // Reached by object name from the window, so the test does not need to know how the home page
    // nests its tabs.
    auto* tabs = window->findChild<QTabWidget*>(u"dashboardMainTabs"_s);
    ASSERT_NE(tabs, nullptr);
    const QStringList titles = {u"🤖 Smart Dashboard"_s,  u"💰 Expense Tracker"_s,      u"📊 Expense Analytics"_s,
                                u"📈 Income Analytics"_s, u"🎯 Habit Analytics"_s,      u"📚 Attendance Analytics"_s,
                                u"📋 To-Do Analytics"_s};
    // Must match before the loop, which indexes titles by tab position.
    ASSERT_EQ(tabs->count(), titles.size());
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    // Every dashboard of this build stands in its tab.
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_NE(tabs->widget(i)->objectName(), u"dashboardPlaceholder"_s) << i;
}

// Only the home page is built before the window appears.
TEST_F(MainWindowTest, PagesAfterTheHomePageAreBuiltAfterTheFirstPaintInPageOrder)
{
    QStringList built;
    ShellFactories factories;
    for (PageEntry& entry : factories.pages) {
        // The id is copied because the factory runs after this loop has moved on, while built is
        // captured by reference so that the calls land in the test's own list. The order of that
        // list is the order of construction.
        entry.factory = [id = entry.id, &built](DataManager*, const AppConfig&, QWidget* parent) -> QWidget* {
            built.append(id);
            return new QWidget(parent);
        };
    }
    build_first_view(std::move(factories));
    EXPECT_EQ(built, QStringList{u"dashboard"_s});
    EXPECT_EQ(window->page_stack()->count(), 1);
    // A waiting page has two marks: page_waiting() is true and module_widget() gives null. Null
    // alone does not tell a page still to come from one that failed.
    for (const QString& id : kPageIds.mid(1)) {
        EXPECT_TRUE(window->page_waiting(id)) << id.toStdString();
        EXPECT_EQ(window->module_widget(id), nullptr) << id.toStdString();
    }
    window->show();
    // Runs the event loop, in which the remaining pages are built; the ten seconds are an upper
    // limit, and the wait ends as soon as the ninth page is in the stack.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->page_stack()->count() == 9; }, 10000));
    EXPECT_EQ(built, kPageIds);
    for (int i = 0; i < kPageIds.size(); ++i) {
        EXPECT_FALSE(window->page_waiting(kPageIds[i]));
        // The stack index equals the position in kPageIds when nothing fails, so a page added out
        // of turn would show here.
        EXPECT_EQ(window->page_stack()->widget(i), window->module_widget(kPageIds[i])) << i;
    }
    EXPECT_EQ(window->page_stack()->currentWidget(), window->module_widget(u"dashboard"_s));
    EXPECT_EQ(status(), u"Ready"_s);
}

// One page chosen while it still waits, with the outcome the user should see. A failing page
// either changes the status line or opens a dialog and leaves the line alone.
struct WaitingPageCase {
    QString id;
    bool fails;
    QString status;       // after choosing it
    QString dialog_title; // "" when no dialog
};

class OpeningAWaitingPage : public MainWindowTest, public ::testing::WithParamInterface<WaitingPageCase> {};

// Opened before its turn, a page is built there and then; one that fails is absent from then on.
TEST_P(OpeningAWaitingPage, BuildsItNowOrExplainsItsAbsence)
{
    const WaitingPageCase& c = GetParam();
    // Only the construction of the page differs between the cases; the click and the checks that
    // follow are the same path.
    build_first_view(c.fails ? factories_with({{c.id, throwing_factory()}}) : factories_with());
    ASSERT_TRUE(window->page_waiting(c.id));
    // Stands ready before the click because a modal box runs its own event loop and would hold the
    // test inside the click until something closed it.
    ModalAnswerer answerer;
    QTest::mouseClick(window->sidebar()->button(c.id), Qt::LeftButton);
    EXPECT_FALSE(window->page_waiting(c.id));
    EXPECT_EQ(status(), c.status);
    if (c.fails) {
        EXPECT_EQ(window->module_widget(c.id), nullptr);
        // After a failure the view stays on the home page, which was the page shown before the
        // click.
        EXPECT_EQ(qobject_cast<DashboardWidget*>(window->page_stack()->currentWidget()),
                  window->module_widget(u"dashboard"_s));
    } else {
        ASSERT_NE(window->module_widget(c.id), nullptr);
        EXPECT_EQ(window->page_stack()->currentWidget(), window->module_widget(c.id));
    }
    if (c.dialog_title.isEmpty()) {
        EXPECT_TRUE(answerer.seen.isEmpty());
    } else {
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0].title, c.dialog_title);
    }
    // The rest are still built in their turn, the failed page staying out of the stack.
    window->build_remaining_pages();
    // Nine pages in the stack, or eight when the chosen one failed: the later round must neither
    // retry it into the stack nor add the already opened page a second time.
    EXPECT_EQ(window->page_stack()->count(), c.fails ? 8 : 9);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OpeningAWaitingPage,
    ::testing::Values(WaitingPageCase{u"budget"_s, false, u"Switched to Budget"_s, {}},
                      WaitingPageCase{u"todos"_s, true, u"Todos module coming soon..."_s, {}},
                      WaitingPageCase{u"investments"_s, true, u"Ready"_s, u"Investment Module - Loading Error"_s}),
    [](const auto& info) { return info.param.id.toStdString() + (info.param.fails ? "_fails" : "_builds"); });

TEST_F(MainWindowTest, APageBuiltLaterTakesTheThemeAndThePendingStartUpDialog)
{
    config.theme = u"light"_s;
    // Set from inside the factory, so it stays null until the window gets round to building the
    // trading page.
    HookedTradingPage* trading = nullptr;
    build_first_view(factories_with({{u"income"_s, themed(u"income"_s)},
                                     {u"trading"_s, [&](DataManager*, const AppConfig&, QWidget* parent) -> QWidget* {
                                          trading = new HookedTradingPage(parent);
                                          return trading;
                                      }}}));
    // The income page does not exist yet, so the theme applied during construction could not reach
    // it; its one entry must come from the later build.
    EXPECT_TRUE(theme_calls.isEmpty());
    window->trigger_post_loading_dialogs(); // asked before the trading page exists
    window->build_remaining_pages();
    ASSERT_EQ(theme_calls.size(), 1);
    EXPECT_EQ(theme_calls[0].page, u"income"_s);
    EXPECT_EQ(theme_calls[0].theme, u"light"_s);
    ASSERT_NE(trading, nullptr);
    // The early request is remembered and delivered exactly once when the page appears.
    EXPECT_EQ(trading->calls, 1);
}

TEST_F(MainWindowTest, SplitterStartsAtTheConfiguredWidthsAndFollowsTheSidebar)
{
    build();
    window->show();
    // The splitter has its final widths only after the window has been laid out on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // 250 and 1150 are shared out over the width left beside the handle.
    const QList<int> sizes = window->splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The two widths add up to the 1400 pixels of the default window, but the handle takes a few
    // of them, hence the tolerances instead of exact values.
    EXPECT_NEAR(sizes[0], 250, 2);
    EXPECT_NEAR(sizes[1], 1150, 8);
    EXPECT_TRUE(window->splitter()->isCollapsible(0));
    EXPECT_FALSE(window->splitter()->isCollapsible(1));

    // Collapsing through the menu must narrow the splitter pane to 60 as well, not just flip the
    // sidebar's own state.
    action(u"&View"_s, u"Toggle &Sidebar"_s)->trigger();
    EXPECT_TRUE(window->sidebar()->is_collapsed());
    EXPECT_EQ(window->splitter()->sizes().first(), 60);
    // Called on the sidebar directly, without the menu action, to show that the splitter follows
    // the sidebar itself whichever way it is toggled.
    window->sidebar()->toggle_sidebar();
    EXPECT_EQ(window->splitter()->sizes().first(), 250);
}

// changes_page stands for two things that go together: the page is shown and module_changed is
// emitted. An unknown id does neither and only sets the status.
struct SwitchCase {
    QString id;
    QString status;
    bool changes_page;
};

class SwitchModule : public MainWindowTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchModule, ShowsThePageAndSetsTheStatus)
{
    build();
    // Attached after build() so that signals sent while the window is set up do not count.
    QSignalSpy changed(window.get(), &MainWindow::module_changed);
    const SwitchCase& c = GetParam();
    QWidget* before = window->page_stack()->currentWidget();
    window->switch_module(c.id);
    EXPECT_EQ(status(), c.status);
    if (c.changes_page) {
        EXPECT_EQ(window->page_stack()->currentWidget(), window->module_widget(c.id));
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toString(), c.id);
    } else {
        EXPECT_EQ(window->page_stack()->currentWidget(), before);
        EXPECT_EQ(changed.count(), 0);
    }
}

// The dashboard case is already on screen when it is chosen and still counts as a change, with one
// signal and a new status. The reports case has no page, so the view stays where it was.
INSTANTIATE_TEST_SUITE_P(Ids, SwitchModule,
                         ::testing::Values(SwitchCase{u"expenses"_s, u"Switched to Expenses"_s, true},
                                           SwitchCase{u"todos"_s, u"Switched to Todos"_s, true},
                                           SwitchCase{u"dashboard"_s, u"Switched to Dashboard"_s, true},
                                           SwitchCase{u"reports"_s, u"Module reports not found"_s, false},
                                           SwitchCase{u""_s, u"Module  not found"_s, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MainWindowTest, ChoosingTheShownPageAgainRepeatsItsStatus)
{
    build();
    QSignalSpy changed(window.get(), &MainWindow::module_changed);
    window->switch_module(u"income"_s);
    // Overwrites the line so that the status expected below can only come from the second choice.
    window->status_label()->setText(u"something else"_s);
    QTest::mouseClick(window->sidebar()->button(u"income"_s), Qt::LeftButton);
    EXPECT_EQ(status(), u"Switched to Income"_s);
    // One signal for the call and one for the click, although the click did not move to another
    // page.
    EXPECT_EQ(changed.count(), 2);
}

// A page opened from elsewhere than the sidebar (search, a dashboard link)
// lights its entry alone; the home page's entry goes dark.
TEST_F(MainWindowTest, PageOpenedFromCodeLightsItsSidebarEntryAlone)
{
    build();
    window->switch_module(u"income"_s);
    // Collects the lit buttons and compares the whole list, so a home entry left checked fails the
    // test just as a dark income entry would.
    QStringList lit;
    for (const QString& id : {u"dashboard"_s, u"expenses"_s, u"income"_s, u"habits"_s, u"attendance"_s, u"todos"_s,
                              u"investments"_s, u"budget"_s, u"trading"_s})
        if (window->sidebar()->button(id)->isChecked())
            lit << id;
    EXPECT_EQ(lit, QStringList{u"income"_s});
}

// What remains of an optional page whose factory threw: its sidebar entry still answers, either in
// the status line or in a dialog.
struct AbsentCase {
    QString id;
    QString status;       // expected status afterwards ("" when it stays)
    QString dialog_title; // "" when no dialog
};

class OptionalPageFails : public MainWindowTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(OptionalPageFails, PageIsAbsentAndItsEntryExplains)
{
    const AbsentCase& c = GetParam();
    build(factories_with({{c.id, throwing_factory()}}));
    // The failed page keeps its place in the list with a null widget, while the stack holds only
    // the eight real ones. Code that walks module_widgets() therefore has to expect null.
    ASSERT_EQ(window->module_widgets().size(), 9);
    EXPECT_EQ(window->module_widget(c.id), nullptr);
    EXPECT_EQ(window->page_stack()->count(), 8);

    // Moves away from the home page first, so that staying on the current page can be told apart
    // from falling back to the dashboard.
    window->switch_module(u"expenses"_s);
    QWidget* shown = window->page_stack()->currentWidget();
    QSignalSpy changed(window.get(), &MainWindow::module_changed);
    ModalAnswerer answerer;
    QTest::mouseClick(window->sidebar()->button(c.id), Qt::LeftButton);

    EXPECT_EQ(window->page_stack()->currentWidget(), shown);
    EXPECT_EQ(changed.count(), 0);
    // The clicked entry stays lit even though its page is not the one shown.
    EXPECT_TRUE(window->sidebar()->button(c.id)->isChecked());
    // For the pages that explain themselves in a dialog the line must still read as the earlier
    // switch to Expenses left it.
    EXPECT_EQ(status(), c.status.isEmpty() ? u"Switched to Expenses"_s : c.status);
    if (c.dialog_title.isEmpty()) {
        EXPECT_TRUE(answerer.seen.isEmpty());
    } else {
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0].title, c.dialog_title);
        EXPECT_EQ(answerer.seen[0].format, Qt::RichText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OptionalPageFails,
    ::testing::Values(AbsentCase{u"todos"_s, u"Todos module coming soon..."_s, {}},
                      AbsentCase{u"budget"_s, u"Budget module coming soon..."_s, {}},
                      AbsentCase{u"trading"_s, u"Trading module coming soon..."_s, {}},
                      AbsentCase{u"attendance"_s, {}, u"Attendance Module - Temporarily Disabled"_s},
                      AbsentCase{u"investments"_s, {}, u"Investment Module - Loading Error"_s}),
    [](const auto& info) { return info.param.id.toStdString(); });

// Pages the window cannot do without: for these four the factory's exception leaves the
// constructor, where an optional page would be noted as absent.
class RequiredPageFails : public MainWindowTest, public ::testing::WithParamInterface<QString> {};

TEST_P(RequiredPageFails, ConstructionFails)
{
    try {
        build(factories_with({{GetParam(), throwing_factory()}}));
        // Reached only when nothing was thrown; without it a window that swallowed the error would
        // pass the test.
        FAIL() << "construction went through";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("page exploded"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, RequiredPageFails,
                         ::testing::Values(u"dashboard"_s, u"expenses"_s, u"income"_s, u"habits"_s),
                         [](const auto& info) { return info.param.toStdString(); });

TEST_F(MainWindowTest, FailingSyncEngineLeavesTheWindowWithoutOne)
{
    ShellFactories factories;
    // An engine that cannot be made is not fatal: the exception stops inside the window,
    // sync_engine() gives null and the nine pages are built as usual.
    factories.sync_engine = [](DataManager*) -> std::shared_ptr<FirebaseSyncEngine> {
        throw std::runtime_error("no network stack");
    };
    build(std::move(factories));
    EXPECT_EQ(window->sync_engine(), nullptr);
    EXPECT_EQ(window->page_stack()->count(), 9);
}

TEST_F(MainWindowTest, WithoutACloudToSyncTheDefaultFilesAreWrittenOnceTheWindowIsUp)
{
    // The default engine here has no signed-in account: no first sync will bring the account's files.
    build();
    ASSERT_NE(window->sync_engine(), nullptr);
    // Polled because the release comes some time after the window is built; while the defaults are
    // held, the files checked below are not expected yet.
    EXPECT_TRUE(kestrova::testing::eventually([&] { return !data_manager->defaults_held(); }));
    EXPECT_TRUE(kestrova::testing::eventually(
        [&] { return data_manager->file_exists(u"expenses"_s, u"categories.csv"_s); }));
    EXPECT_TRUE(data_manager->file_exists(u"income"_s, u"goal_settings.csv"_s));
}

TEST_F(MainWindowTest, ConfiguredThemeReachesThemedPagesInPageOrderAtConstruction)
{
    config.theme = u"light"_s;
    // The throwing page sits between two others, so the trading entry shows that its exception did
    // not end the round, and the order of entries shows that pages are visited in page order.
    build(factories_with({{u"income"_s, themed(u"income"_s)},
                          {u"todos"_s, themed(u"todos"_s, true)},
                          {u"trading"_s, themed(u"trading"_s)}}));
    ASSERT_EQ(theme_calls.size(), 3);
    EXPECT_EQ(theme_calls[0].page, u"income"_s);
    EXPECT_EQ(theme_calls[1].page, u"todos"_s);
    EXPECT_EQ(theme_calls[2].page, u"trading"_s);
    for (const ThemeCall& call : theme_calls)
        EXPECT_EQ(call.theme, u"light"_s);
    // The theme is also published on the application object, where code without access to the
    // window can read it.
    EXPECT_EQ(qApp->property("current_theme").toString(), u"light"_s);
    EXPECT_EQ(qobject_cast<DashboardWidget*>(window->module_widget(u"dashboard"_s))->current_theme(), u"light"_s);
}

TEST_F(MainWindowTest, ThemeChangeFromTheViewMenuFollowsItsTwoSteps)
{
    build(factories_with({{u"expenses"_s, themed(u"expenses"_s, true)}, {u"habits"_s, themed(u"habits"_s)}}));
    // Drops the entries made while the window was built, leaving only those caused by the menu
    // action.
    theme_calls.clear();
    action(u"&View"_s, u"&Colorwave"_s)->trigger();

    // First step, finished when trigger() returns: status text, configuration and application
    // property have changed, but no page has been called.
    EXPECT_EQ(status(), u"Switching to colorwave theme..."_s);
    EXPECT_EQ(window->config().theme, u"colorwave"_s);
    EXPECT_EQ(qApp->property("current_theme").toString(), u"colorwave"_s);
    EXPECT_TRUE(theme_calls.isEmpty());

    // Second step, run later from the event loop. The window was never shown in this test, and
    // both pages still get the theme without being opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme_calls.size() == 2; }, 10000));
    // The first page throws; the next one still gets its call.
    EXPECT_EQ(theme_calls[0].page, u"expenses"_s);
    EXPECT_EQ(theme_calls[1].page, u"habits"_s);
    for (const ThemeCall& call : theme_calls) {
        EXPECT_EQ(call.theme, u"colorwave"_s);
        // The status step (100 ms) comes before the pages' (200 ms).
        EXPECT_EQ(call.status, u"Theme changed to colorwave"_s);
    }
    auto* home = qobject_cast<DashboardWidget*>(window->module_widget(u"dashboard"_s));
    EXPECT_EQ(home->current_theme(), u"colorwave"_s);
}

// On screen, only the page in view takes a switch at once; each other page
// takes it, once, when it is next shown, and wears the theme's sheet by then.
TEST_F(MainWindowTest, ThemeChangeReachesAPageOutOfViewWhenItIsShown)
{
    build(factories_with({{u"expenses"_s, themed(u"expenses"_s)}, {u"habits"_s, themed(u"habits"_s)}}));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->switch_module(u"expenses"_s);
    // Cleared after the switch, so neither construction nor showing the expenses page adds to the
    // count.
    theme_calls.clear();
    action(u"&View"_s, u"&Light"_s)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme_calls.size() == 1; }, 10000));
    EXPECT_EQ(theme_calls[0].page, u"expenses"_s);
    // Longer than the 200 ms after which pages are called, so a call to a page out of view would
    // have arrived by now.
    QTest::qWait(300);
    ASSERT_EQ(theme_calls.size(), 1) << "a page out of view took the theme";
    QWidget* habits = window->module_widget(u"habits"_s);
    QWidget* expenses = window->module_widget(u"expenses"_s);
    // Each page's sheet holds every theme; a page wears one by its theme property.
    const QString sheet = habits->styleSheet();
    EXPECT_TRUE(sheet.contains(theme_scope(u"light"_s)));
    EXPECT_EQ(habits->property(kThemeScopeProperty).toString(), u"dark"_s) << "a page out of view was restyled";
    EXPECT_EQ(expenses->property(kThemeScopeProperty).toString(), u"light"_s);

    window->switch_module(u"habits"_s);
    // Checked without running the event loop: the page takes the pending theme within the switch
    // itself, before the user could see the old look.
    ASSERT_EQ(theme_calls.size(), 2);
    EXPECT_EQ(theme_calls[1].page, u"habits"_s);
    EXPECT_EQ(theme_calls[1].theme, u"light"_s);
    EXPECT_EQ(habits->property(kThemeScopeProperty).toString(), u"light"_s);
    EXPECT_EQ(habits->styleSheet(), sheet) << "a switch changed a page's sheet";
    // Leaving and returning with no theme change in between must not repeat the call, so the count
    // stays at two.
    window->switch_module(u"expenses"_s);
    window->switch_module(u"habits"_s);
    EXPECT_EQ(theme_calls.size(), 2);
    // The application object carries no sheet: a new one would restyle every page.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(MainWindowTest, ThemeEntriesNameTheirThemes)
{
    build();
    const QList<QPair<QString, QString>> entries = {
        {u"&Light"_s, u"light"_s}, {u"&Dark"_s, u"dark"_s}, {u"&Colorwave"_s, u"colorwave"_s}};
    for (const auto& [text, theme] : entries) {
        action(u"&View"_s, text)->trigger();
        EXPECT_EQ(window->config().theme, theme);
        // Waiting for the delayed status before the next entry keeps the three changes from
        // overlapping, so each text belongs to its own theme.
        ASSERT_TRUE(QTest::qWaitFor([&] { return status() == u"Theme changed to "_s + theme; }, 10000));
    }
}

TEST_F(MainWindowTest, MenusHoldTheirEntriesInOrderWithShortcuts)
{
    build();
    struct MenuCase {
        QString title;
        QStringList entries; // "-" marks a separator
    };
    const QList<MenuCase> menus = {
        {u"&File"_s,
         {u"&New Entry"_s, u"-"_s, u"&Import Data"_s, u"&Export Data"_s, u"-"_s, u"Create &Backup"_s, u"-"_s,
          u"E&xit"_s}},
        {u"&View"_s, {u"&Theme"_s, u"-"_s, u"Toggle &Sidebar"_s}},
        {u"&Tools"_s, {u"&Global Search"_s, u"-"_s, u"&Settings"_s}},
        {u"&Help"_s,
         {u"Check for &Updates"_s, u"Update &Settings"_s, u"Update &History"_s, u"-"_s, u"&About"_s}},
    };
    const QList<QAction*> bar = window->menuBar()->actions();
    ASSERT_EQ(bar.size(), menus.size());
    for (qsizetype m = 0; m < menus.size(); ++m) {
        EXPECT_EQ(bar[m]->text(), menus[m].title);
        QStringList texts;
        // Separators become a dash, so their position is compared along with the entries and a
        // moved or lost one shows up as a difference.
        for (QAction* entry : bar[m]->menu()->actions())
            texts << (entry->isSeparator() ? u"-"_s : entry->text());
        EXPECT_EQ(texts, menus[m].entries) << menus[m].title.toStdString();
    }
    QStringList themes;
    // Theme is the only entry here with a submenu that the loop above does not open, so its
    // contents are compared separately.
    for (QAction* entry : action(u"&View"_s, u"&Theme"_s)->menu()->actions())
        themes << entry->text();
    EXPECT_EQ(themes, QStringList({u"&Light"_s, u"&Dark"_s, u"&Colorwave"_s}));

    const QList<QPair<QPair<QString, QString>, QString>> shortcuts = {
        {{u"&File"_s, u"&New Entry"_s}, u"Ctrl+N"_s},   {{u"&File"_s, u"E&xit"_s}, u"Ctrl+Q"_s},
        {{u"&View"_s, u"Toggle &Sidebar"_s}, u"Ctrl+B"_s}, {{u"&Tools"_s, u"&Global Search"_s}, u"Ctrl+F"_s},
        {{u"&File"_s, u"Create &Backup"_s}, u""_s},     {{u"&Tools"_s, u"&Settings"_s}, u""_s},
    };
    for (const auto& [where, keys] : shortcuts)
        EXPECT_EQ(action(where.first, where.second)->shortcut(), QKeySequence(keys)) << where.second.toStdString();
}

// "Records: N" counts the user's records when the window opens and follows
// every later change; the defaults the pages write as they load (categories,
// habit definitions, goals, allocation targets) are no records, so an empty
// folder reads 0 and a restart with no new data reads the same.
TEST_F(MainWindowTest, RecordsLabelCountsTheUsersRecords)
{
    // Goes through the window member on each call instead of holding the label, because the window
    // is destroyed and rebuilt several times below.
    const auto shown = [this] { return window->main_status_bar()->records_label()->text(); };
    build();
    // One expense in a folder that held nothing but the seeded defaults.
    ASSERT_TRUE(data_manager->append_row(u"expenses"_s, u"expenses.csv"_s, {{u"date"_s, u"2025-03-01"_s}},
                                         {u"id"_s, u"date"_s, u"amount"_s}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == u"Records: 1"_s; })) << shown().toStdString();
    // The window is gone before files are written behind the store's back, so the next count comes
    // from a fresh start and not from change signals.
    window.reset();

    const auto put = [this](const QString& module, const QString& file, const QByteArray& bytes) {
        QDir().mkpath(tmp.filePath(u"data/"_s + module));
        QFile out(tmp.filePath(u"data/"_s + module + u"/"_s + file));
        // Opening for writing empties an existing file, so the expense appended above disappears
        // and does not enter the next count.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // Two expenses and three habit records make the 5 expected below; the two rows of settings.csv
    // are no records and must not raise it to 7.
    put(u"expenses"_s, u"expenses.csv"_s, "id,date,amount\n1,2025-03-01,180\n2,2025-03-02,15499\n");
    put(u"habits"_s, u"habit_records.csv"_s, "id,habit_id,date\n1,1,2025-03-01\n2,1,2025-03-02\n3,2,2025-03-02\n");
    put(u"config"_s, u"settings.csv"_s, "key,value\na,1\nb,2\n");
    // The second start finds whatever the first one wrote as it loaded, and must still count 5.
    // Its window is kept for the steps that follow.
    for (int start = 0; start < 2; ++start) {
        build();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == u"Records: 5"_s; }))
            << "start " << start << ": " << shown().toStdString();
        if (start == 0)
            window.reset();
    }

    // A change and the total expected after it. The totals build on one another, so the steps work
    // only in the order listed.
    struct Step {
        const char* what;
        std::function<bool()> change;
        qint64 records;
    };
    // From 5, the expense gives 6, the category leaves it at 6, and the deleted habit record
    // brings it back to 5.
    const std::vector<Step> steps = {
        {"an appended expense",
         [this] {
             return data_manager->append_row(u"expenses"_s, u"expenses.csv"_s, {{u"date"_s, u"2025-03-03"_s}, {u"amount"_s, 50}},
                                             {u"id"_s, u"date"_s, u"amount"_s});
         },
         6},
        {"a new category (a setting)",
         [this] {
             return data_manager->append_row(u"expenses"_s, u"categories.csv"_s, {{u"category"_s, u"Pets"_s}},
                                             {u"id"_s, u"category"_s});
         },
         6},
        {"a deleted habit record", [this] { return data_manager->delete_row(u"habits"_s, u"habit_records.csv"_s, 2); }, 5},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.change()) << step.what;
        const QString expected = u"Records: "_s + QString::number(step.records);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == expected; })) << step.what << ": " << shown().toStdString();
    }
}

TEST_F(MainWindowTest, ComingSoonEntriesOnlySetTheStatus)
{
    build();
    const QList<QPair<QString, QString>> entries = {
        {u"&New Entry"_s, u"New entry functionality coming soon..."_s},
        {u"&Import Data"_s, u"Import functionality coming soon..."_s},
        {u"&Export Data"_s, u"Export functionality coming soon..."_s},
    };
    for (const auto& [text, expected] : entries) {
        action(u"&File"_s, text)->trigger();
        EXPECT_EQ(status(), expected);
    }
}

TEST_F(MainWindowTest, StatusBarLabels)
{
    build();
    MainStatusBar* bar = window->main_status_bar();
    // Both accessors must lead to the same label, otherwise messages set through one would not
    // show through the other.
    EXPECT_EQ(bar->status_label(), window->status_label());
    // The count itself follows the store (RecordsLabelFollowsWhatIsStored).
    EXPECT_TRUE(bar->records_label()->text().startsWith(u"Records: "_s));
    EXPECT_EQ(bar->trading_label()->text(), u"🔴 Trading: Not Connected"_s);
    EXPECT_EQ(bar->trading_label()->styleSheet(), u"color: #C82333; font-size: 10px;"_s);
    EXPECT_EQ(bar->trading_label()->toolTip(), u"Trading connection status - click Trading tab to connect"_s);
    EXPECT_EQ(bar->auto_save_label()->text(), u"Auto-save: ON"_s);
    // Messages can contain file names or error texts, and plain text keeps markup characters in
    // them visible as typed.
    EXPECT_EQ(window->status_label()->textFormat(), Qt::PlainText);

    // Pages reach the line through their top-level window alone.
    show_window_status(window->module_widget(u"habits"_s), u"From a page"_s);
    EXPECT_EQ(status(), u"From a page"_s);
}

TEST_F(MainWindowTest, TradingLabelResetsTwoSecondsAfterConstruction)
{
    build();
    QLabel* label = window->main_status_bar()->trading_label();
    auto* timer = window->findChild<QTimer*>(u"tradingResetTimer"_s);
    // The checks below show that the timer is armed once for two seconds and that the first
    // tooltip is still in place before it fires.
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 2000);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(label->toolTip(), u"Trading connection status - click Trading tab to connect"_s);
    // Fired by hand: the test does not sit out the two seconds.
    timer->stop();
    // The timeout signal cannot be emitted from outside QTimer, so it is invoked by name. The
    // timer was stopped first so that it cannot fire a second time by itself. Only the tooltip
    // changes; text and colour stay.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_EQ(label->toolTip(), u"Trading connection inactive - click Trading tab to connect"_s);
    EXPECT_EQ(label->text(), u"🔴 Trading: Not Connected"_s);
    EXPECT_EQ(label->styleSheet(), u"color: #C82333; font-size: 10px;"_s);
}

TEST_F(MainWindowTest, TradingLabelStaysWithoutTradingPage)
{
    build(factories_with({{u"trading"_s, throwing_factory()}}));
    // The reset exists only together with a trading page, so without one the tooltip from
    // construction stays for good.
    EXPECT_EQ(window->findChild<QTimer*>(u"tradingResetTimer"_s), nullptr);
    EXPECT_EQ(window->main_status_bar()->trading_label()->toolTip(),
              u"Trading connection status - click Trading tab to connect"_s);
}

TEST_F(MainWindowTest, AutoSaveTickSetsTheStatus)
{
    // The setting is in seconds and the timer in milliseconds, so 1 becomes an interval of 1000.
    config.auto_save_interval = 1;
    build();
    auto* timer = window->findChild<QTimer*>(u"autoSaveTimer"_s);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(status(), u"Ready"_s);
    QSignalSpy ticks(timer, &QTimer::timeout);
    // Runs the event loop until the timer fires, which normally takes one second; the longer limit
    // is for slow machines.
    ASSERT_TRUE(ticks.wait(10000));
    EXPECT_EQ(status(), u"Auto-saved"_s);
}

TEST_F(MainWindowTest, DefaultAutoSaveIntervalIsFiveMinutes)
{
    build();
    // In milliseconds: 300 seconds times 1000.
    EXPECT_EQ(window->findChild<QTimer*>(u"autoSaveTimer"_s)->interval(), 300000);
}

TEST_F(MainWindowTest, StoreChangesShowInTheStatus)
{
    build();
    ASSERT_TRUE(data_manager->append_row(u"expenses"_s, u"expenses.csv"_s,
                                         {{u"amount"_s, 12.5}, {u"category"_s, u"Food"_s}},
                                         {u"id"_s, u"amount"_s, u"category"_s}));
    // Read straight after the append, with no event loop in between, so the store's change must
    // reach the window within the call.
    EXPECT_EQ(status(), u"Data append in expenses"_s);
}

TEST_F(MainWindowTest, StoreErrorsOpenTheErrorBoxAndHelpFollows)
{
    build();
    // The answers are used up in order: Help closes the error box and opens the help box, which Ok
    // then closes.
    ModalAnswerer answerer({QMessageBox::Help, QMessageBox::Ok});
    // Returns only after both boxes have been answered, so the list of seen boxes is complete on
    // the next line.
    emit data_manager->error_occurred(u"Error writing expenses/<i>x</i>.csv: denied"_s);
    ASSERT_EQ(answerer.seen.size(), 2);
    EXPECT_EQ(answerer.seen[0].title, u"Error"_s);
    EXPECT_EQ(answerer.seen[0].text, u"Error writing expenses/<i>x</i>.csv: denied"_s);
    // The message carries tags on purpose; as plain text the user sees them literally and the path
    // stays readable.
    EXPECT_EQ(answerer.seen[0].format, Qt::PlainText);
    EXPECT_EQ(answerer.seen[1].title, u"Help & Troubleshooting"_s);
    EXPECT_EQ(status(), u"❌ Error: Error writing expenses/<i>x</i>.csv: denied"_s);
}

TEST_F(MainWindowTest, CreateBackupCopiesTheDataFolder)
{
    build();
    ModalAnswerer answerer;
    action(u"&File"_s, u"Create &Backup"_s)->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, u"Backup"_s);
    EXPECT_EQ(answerer.seen[0].text, u"Backup created successfully!"_s);
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(status(), u"Backup created successfully"_s);
    // Relative to the working directory, which SetUp moved into the temporary folder, so exactly
    // one backup can be there. The data folder is copied as a subfolder of it.
    const QStringList backups = QDir(tmp.filePath(u"backups"_s)).entryList({u"backup_*"_s}, QDir::Dirs);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(QDir(tmp.filePath(u"backups/"_s + backups[0] + u"/data"_s)).exists());
}

TEST_F(MainWindowTest, FailedBackupWarnsAfterTheStoreError)
{
    build();
    // A file where the backups folder should go makes the copy fail.
    QFile blocker(tmp.filePath(u"backups"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ModalAnswerer answerer;
    action(u"&File"_s, u"Create &Backup"_s)->trigger();
    // The store may report its own error in a box first, so the test looks at the last box and
    // does not fix how many there are.
    ASSERT_FALSE(answerer.seen.isEmpty());
    EXPECT_EQ(answerer.seen.last().title, u"Backup"_s);
    EXPECT_EQ(answerer.seen.last().text, u"Failed to create backup!"_s);
    EXPECT_EQ(answerer.seen.last().icon, QMessageBox::Warning);
    EXPECT_NE(status(), u"Backup created successfully"_s);
}

// A menu entry and the message box expected when what it would open is not available.
struct MissingDialogCase {
    QString menu;
    QString entry;
    QString title;
    QString text;
};

class MissingDialog : public MainWindowTest, public ::testing::WithParamInterface<MissingDialogCase> {};

TEST_P(MissingDialog, EntryTakesItsFailurePath)
{
    const MissingDialogCase& c = GetParam();
    ShellFactories factories;
    // An empty factory means that there is no dialog to open. The cases from the Help menu do not
    // involve these two factories; they answer that the update system is not available.
    factories.settings_dialog = {};
    factories.global_search_dialog = {};
    build(std::move(factories));
    ModalAnswerer answerer;
    action(c.menu, c.entry)->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, c.title);
    EXPECT_EQ(answerer.seen[0].text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, MissingDialog,
    ::testing::Values(
        MissingDialogCase{u"&Tools"_s, u"&Settings"_s, u"Error"_s, u"Failed to open settings dialog"_s},
        MissingDialogCase{u"&Tools"_s, u"&Global Search"_s, u"Error"_s, u"Failed to open global search dialog"_s},
        MissingDialogCase{u"&Help"_s, u"Check for &Updates"_s, u"Update System"_s,
                          u"Update system is not available."_s},
        MissingDialogCase{u"&Help"_s, u"Update &Settings"_s, u"Update System"_s,
                          u"Update system is not available."_s},
        MissingDialogCase{u"&Help"_s, u"Update &History"_s, u"Update System"_s,
                          u"Update system is not available."_s}),
    [](const auto& info) { return "entry" + std::to_string(info.index); });

TEST_F(MainWindowTest, SidebarSettingsWithoutDialogWarns)
{
    ShellFactories factories;
    factories.settings_dialog = {};
    build(std::move(factories));
    ModalAnswerer answerer;
    QTest::mouseClick(window->sidebar()->settings_button(), Qt::LeftButton);
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, u"Error"_s);
    // The sidebar takes a different failure path from the menu: its text goes on with a reason
    // after the colon, and only the fixed beginning is compared.
    EXPECT_TRUE(answerer.seen[0].text.startsWith(u"Failed to open settings: "_s)) << answerer.seen[0].text.toStdString();
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Warning);
}

TEST_F(MainWindowTest, DefaultHooksOpenTheSettingsAndSearchDialogs)
{
    build();
    ModalAnswerer answerer;
    QStringList opened;
    // Called for dialogs that are not message boxes. Rejecting the dialog ends its modal loop,
    // without which the click or trigger would not return.
    answerer.on_dialog = [&](QDialog* dialog) {
        opened << dialog->windowTitle();
        dialog->reject();
    };
    QTest::mouseClick(window->sidebar()->settings_button(), Qt::LeftButton);
    action(u"&Tools"_s, u"&Global Search"_s)->trigger();
    action(u"&Tools"_s, u"&Settings"_s)->trigger();
    // Settings appears twice because the sidebar button and the menu entry both lead to it; the
    // list also proves that each action opened one dialog.
    EXPECT_EQ(opened, (QStringList{u"Settings"_s, u"Global Search"_s, u"Settings"_s}));
    EXPECT_TRUE(answerer.seen.isEmpty());
}

// One engine syncs a data folder: the settings opened from the sidebar
// reuse the window's instead of building a second one.
TEST_F(MainWindowTest, SettingsFromTheSidebarUseTheWindowsSyncEngine)
{
    ShellFactories factories;
    std::shared_ptr<FirebaseSyncEngine> handed;
    int opened = 0;
    // Captures the test's locals by reference, since the window keeps the factory and calls it
    // only when the button is clicked.
    factories.settings_dialog = [&](AppConfig& config, DataManager*, std::shared_ptr<FirebaseSyncEngine> engine,
                                    QWidget* parent) -> QDialog* {
        ++opened;
        handed = engine;
        return new FakeSettingsDialog(config, engine != nullptr, parent);
    };
    build(std::move(factories));
    ASSERT_NE(window->sync_engine(), nullptr);
    ModalAnswerer answerer;
    answerer.on_dialog = [](QDialog* dialog) { dialog->reject(); };
    QTest::mouseClick(window->sidebar()->settings_button(), Qt::LeftButton);
    ASSERT_EQ(opened, 1);
    // Compares the pointers, so a second engine with equal settings would fail.
    EXPECT_EQ(handed, window->sync_engine());
}

TEST_F(MainWindowTest, SavedSettingsReloadTheConfigurationAndTheme)
{
    ShellFactories factories = factories_with({{u"habits"_s, themed(u"habits"_s)}});
    factories.settings_dialog = [](AppConfig& config, DataManager*, std::shared_ptr<FirebaseSyncEngine> engine,
                                   QWidget* parent) -> QDialog* {
        return new FakeSettingsDialog(config, engine != nullptr, parent);
    };
    build(std::move(factories));
    // The habits page was already given a theme during construction; clearing leaves only what
    // saving the settings causes.
    theme_calls.clear();
    ModalAnswerer answerer;
    bool had_engine = false;
    answerer.on_dialog = [&](QDialog* dialog) {
        auto* settings = qobject_cast<FakeSettingsDialog*>(dialog);
        // Fatal inside the callback ends only the callback, not the test, but it keeps the lines
        // below from using a null dialog.
        ASSERT_NE(settings, nullptr);
        had_engine = settings->has_engine;
        EXPECT_EQ(settings->parentWidget(), window.get());
        settings->save_light_theme();
    };
    // Blocks until the fake dialog accepts itself in the callback, so the results can be read on
    // the next lines.
    action(u"&Tools"_s, u"&Settings"_s)->trigger();

    EXPECT_TRUE(had_engine);
    EXPECT_EQ(status(), u"Settings saved successfully"_s);
    EXPECT_EQ(window->config().theme, u"light"_s);
    EXPECT_EQ(qApp->property("current_theme").toString(), u"light"_s);
    // One call, already there without running the event loop, unlike a change from the View menu,
    // which reaches the pages only after its delay.
    ASSERT_EQ(theme_calls.size(), 1);
    EXPECT_EQ(theme_calls[0].theme, u"light"_s);
    EXPECT_TRUE(answerer.seen.isEmpty());
}

TEST_F(MainWindowTest, AboutBoxNamesTheApplication)
{
    build();
    ModalAnswerer answerer;
    action(u"&Help"_s, u"&About"_s)->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, u"About"_s);
    // Only the beginning is fixed; whatever follows the words about Qt is left open.
    EXPECT_TRUE(answerer.seen[0].text.startsWith(
        u"Zozazuvu Redovar Uruduzaze v1.0.0\n\nA comprehensive personal finance management application\nBuilt with Qt"_s))
        << answerer.seen[0].text.toStdString();
}

TEST_F(MainWindowTest, PostLoadingDialogsReachTheTradingPage)
{
    HookedTradingPage* trading = nullptr;
    build(factories_with({{u"trading"_s, [&](DataManager*, const AppConfig&, QWidget* parent) -> QWidget* {
                               trading = new HookedTradingPage(parent);
                               return trading;
                           }}}));
    ASSERT_NE(trading, nullptr);
    // Building the page alone must not open the start-up dialog; the hook waits for the explicit
    // request on the next line.
    EXPECT_EQ(trading->calls, 0);
    window->trigger_post_loading_dialogs();
    EXPECT_EQ(trading->calls, 1);
}

TEST_F(MainWindowTest, PostLoadingDialogsWithoutTradingPageDoNothing)
{
    build(factories_with({{u"trading"_s, throwing_factory()}}));
    // There is no trading page to receive the request, and the call has to return normally instead
    // of using the null entry.
    window->trigger_post_loading_dialogs();
    EXPECT_EQ(window->module_widget(u"trading"_s), nullptr);
}

TEST_F(MainWindowTest, ClosingRemembersTheWindowAndWritesTheConfiguration)
{
    build();
    window->show();
    // Size and theme are both moved off their defaults, so the values read back below can only
    // come from this window.
    window->resize(1000, 700);
    window->change_theme(u"light"_s);
    EXPECT_TRUE(window->close());

    // A separate reader of the same store, so the values are checked as stored and not as the
    // closed window remembers them.
    SettingsManager settings;
    ASSERT_TRUE(settings.load_window_geometry().has_value());
    EXPECT_TRUE(settings.load_window_state().has_value());
    ASSERT_TRUE(QFile::exists(tmp.filePath(u"config.json"_s)));
    EXPECT_EQ(AppConfig::load_from_file(tmp.filePath(u"config.json"_s)).theme, u"light"_s);

    // The next window starts where this one ended.
    window.reset();
    build();
    // The new window is never shown here, so the stored size must already be applied during
    // construction, in place of the default 1400 by 900.
    EXPECT_EQ(window->size(), QSize(1000, 700));
}

// Counts the native windows made for a widget (each one is mapped anew).
class SurfaceCounter final : public QObject {
public:
    int created = 0;
    // Watches without interfering: returning false passes the event on to the window. The type
    // test comes before the cast, which is valid only for platform surface events.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
            ++created;
        return false;
    }
};

// Qt makes a shown window anew (unmapped, destroyed, mapped again) when a
// child that draws through OpenGL arrives in it. The chart views composite in
// software and paint like any widget, so the main window is mapped once, with
// no OpenGL surface, when the first chart takes the warm view and draws in it.
// Needs a display (the X11 run of this test under Xvfb).
TEST_F(MainWindowTest, TheWindowIsMappedOnceWhenTheFirstChartViewArrives)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen"_s || platform == u"minimal"_s)
        GTEST_SKIP() << "no web views on the " << platform.toStdString() << " platform";
    build_first_view();
    SurfaceCounter counter;
    // Installed before show() so that the first native window is counted too, which is why one,
    // not zero, is the expected total.
    window->installEventFilter(&counter);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const WId first = window->winId();
    charts::warm_web_charts(window.get());
    // Without a waiting warm view there is nothing for the chart to take over, so the test is
    // skipped and not failed.
    if (!charts::warm_web_chart_waiting())
        GTEST_SKIP() << "the web engine does not start here";
    ASSERT_TRUE(kestrova::testing::eventually([] { return charts::warm_web_chart_ready(); }, 30000));

    auto* chart = new charts::PlotlyWidget(window->centralWidget());
    chart->show();
    QStringList console;
    // Connected before the chart gets its data, so the ready message cannot be missed; the other
    // console lines are kept as failure text.
    QObject::connect(chart, &charts::PlotlyWidget::console_message, chart, [&](const QString& m) { console << m; });
    chart->update_chart({{"data", charts::Figure::array({{{"type", "pie"}, {"labels", {"Food", "Rent"}}, {"values", {3, 7}}}})}});
    ASSERT_TRUE(kestrova::testing::eventually([&] { return console.contains(u"kestrova-chart-ready"_s); }, 30000))
        << console.join(u'\n').toStdString();
    EXPECT_EQ(chart->display(), charts::PlotlyWidget::Display::Web);
    // The surface count and the unchanged window id together show that the chart's arrival did not
    // make the native window anew, and the raster type shows that it did not switch the window to
    // OpenGL.
    EXPECT_EQ(counter.created, 1);
    EXPECT_EQ(window->winId(), first);
    EXPECT_EQ(window->windowHandle()->surfaceType(), QSurface::RasterSurface);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, ClosingWithoutRememberingStoresNoGeometry)
{
    config.remember_window_state = false;
    build();
    window->show();
    EXPECT_TRUE(window->close());
    SettingsManager settings;
    EXPECT_FALSE(settings.load_window_geometry().has_value());
    EXPECT_FALSE(settings.load_window_state().has_value());
    // The flag governs geometry and window state alone; the configuration file is written on
    // closing either way.
    EXPECT_TRUE(QFile::exists(tmp.filePath(u"config.json"_s)));
}

TEST_F(MainWindowTest, ExitClosesTheWindow)
{
    build();
    window->show();
    action(u"&File"_s, u"E&xit"_s)->trigger();
    // The entry takes the same way out as closing the window: it is hidden and config.json is
    // written, which the next line checks.
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(tmp.filePath(u"config.json"_s)));
}

} // namespace

#include "main_window_test.moc"
