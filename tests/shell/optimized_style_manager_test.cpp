/*
 * Checks a theme manager against the live QApplication: what its constructor caches, what
 * apply_theme changes, and how it acts on unknown names, forced refreshes, nested calls and
 * throwing callbacks. The cache cannot be seen directly, so captured log messages stand as
 * evidence of when an entry is built, reused or dropped. Expected sheets come from a separate
 * StyleManager, expected colours are written out by hand. Tests that pass qApp change global
 * state, which the fixtures undo afterwards.
 */
#include "shell/optimized_style_manager.h"
#include "shell/style_manager.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QMetaObject>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

using kestrova::testing::LogCapture;

// The log capture is a member, so it is listening before a test body builds its manager and also
// records what the constructor logs. Tests that care about later messages clear it first.
class OptimizedStyleManagerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // qApp outlives the single test, so a sheet or palette left here would leak into the next
        // one.
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }

    // The style manager's loggers only.
    LogCapture log_{u"src.ui.optimized_style_manager"_s};
};

TEST_F(OptimizedStyleManagerTest, PreloadsTheThreeThemes)
{
    const OptimizedStyleManager manager(qApp);
    for (const QString& theme : {u"dark"_s, u"light"_s, u"colorwave"_s}) {
        EXPECT_TRUE(log_.has(QtDebugMsg, u"Cached stylesheet for theme: "_s + theme)) << theme.toStdString();
        EXPECT_TRUE(log_.has(QtDebugMsg, u"Cached palette for theme: "_s + theme)) << theme.toStdString();
    }
    EXPECT_TRUE(log_.has(QtInfoMsg, u"Themes preloaded into cache"_s));
    // Dark is current straight after construction, without a call to apply_theme. Several tests
    // below lean on this starting point.
    EXPECT_EQ(manager.current_theme(), u"dark"_s);
    EXPECT_FALSE(manager.is_applying());
}

TEST_F(OptimizedStyleManagerTest, GetStylesheetGivesEachThemeSheet)
{
    OptimizedStyleManager manager;
    const StyleManager sheets;
    EXPECT_EQ(manager.get_stylesheet(u"dark"_s), sheets.get_dark_theme());
    EXPECT_EQ(manager.get_stylesheet(u"light"_s), sheets.get_light_theme());
    EXPECT_EQ(manager.get_stylesheet(u"colorwave"_s), sheets.get_colorwave_theme());
    // Guards the comparisons above, which would also pass if both sides returned an empty sheet.
    EXPECT_FALSE(manager.get_stylesheet(u"light"_s).isEmpty());
}

TEST_F(OptimizedStyleManagerTest, UnknownThemeFallsBackToDarkAndIsCachedUnderItsName)
{
    OptimizedStyleManager manager;
    // Drops the preload messages, so the counts below belong to the lookups alone.
    log_.clear();
    EXPECT_EQ(manager.get_stylesheet(u"solarized"_s), StyleManager().get_dark_theme());
    EXPECT_EQ(log_.count(QtWarningMsg, u"Unknown theme solarized, falling back to dark"_s), 1);
    // The dark sheet is stored under the requested name, which is why the repeat request below
    // finds an entry and does not warn again.
    EXPECT_TRUE(log_.has(QtDebugMsg, u"Cached stylesheet for theme: solarized"_s));
    // The second request is served from the cache: no second warning.
    manager.get_stylesheet(u"solarized"_s);
    EXPECT_EQ(log_.count(QtWarningMsg, u"Unknown theme solarized, falling back to dark"_s), 1);
}

TEST_F(OptimizedStyleManagerTest, ApplySetsSheetAndPaletteOnTheApplication)
{
    OptimizedStyleManager manager(qApp);
    int calls = 0;
    // The manager starts on dark, so light is a real change and goes through without the force
    // argument.
    manager.apply_theme(u"light"_s, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager.current_theme(), u"light"_s);
    EXPECT_EQ(qApp->styleSheet(), StyleManager().get_light_theme());
    EXPECT_EQ(qApp->palette().color(QPalette::Window).name(), u"#ffffff"_s);
    EXPECT_TRUE(log_.has(QtInfoMsg, u"Theme applied: light"_s));
    EXPECT_FALSE(manager.is_applying());
}

TEST_F(OptimizedStyleManagerTest, CurrentThemeWithoutForceOnlyCallsTheCallback)
{
    OptimizedStyleManager manager(qApp);
    // A marker sheet, set after construction. If apply_theme took the full path it would be
    // overwritten, so its survival proves the early return.
    qApp->setStyleSheet(u"QWidget { color: #123456; }"_s);
    int calls = 0;
    manager.apply_theme(u"dark"_s, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(qApp->styleSheet(), u"QWidget { color: #123456; }"_s);
    EXPECT_TRUE(log_.has(QtDebugMsg, u"Theme dark already applied"_s));
    EXPECT_FALSE(log_.has(QtInfoMsg, u"Theme applied: dark"_s));
}

TEST_F(OptimizedStyleManagerTest, ForceRefreshClearsTheCacheAndAppliesAgain)
{
    OptimizedStyleManager manager(qApp);
    qApp->setStyleSheet(u"QWidget { color: #123456; }"_s);
    // The constructor logs the same "Cached ..." lines for dark. Without this clear the checks
    // below could pass on the preload alone.
    log_.clear();
    // Dark is already current, so the third argument is what gets past the early return. The empty
    // callback shows that a caller may leave it out.
    manager.apply_theme(u"dark"_s, {}, true);
    EXPECT_TRUE(log_.has(QtInfoMsg, u"Force refresh requested - clearing stylesheet cache"_s));
    EXPECT_TRUE(log_.has(QtDebugMsg, u"Stylesheet cache cleared"_s));
    EXPECT_TRUE(log_.has(QtDebugMsg, u"Cached stylesheet for theme: dark"_s));
    EXPECT_TRUE(log_.has(QtDebugMsg, u"Cached palette for theme: dark"_s));
    EXPECT_TRUE(log_.has(QtInfoMsg, u"Theme applied: dark"_s));
    EXPECT_EQ(qApp->styleSheet(), StyleManager().get_dark_theme());
}

TEST_F(OptimizedStyleManagerTest, SecondApplyDuringEventProcessingIsRefused)
{
    OptimizedStyleManager manager(qApp);
    bool inner_called = false;
    bool applying_seen = false;
    // Runs inside the event processing step of the outer application.
    QMetaObject::invokeMethod(
        &manager,
        [&] {
            applying_seen = manager.is_applying();
            // Forced, and for a different theme, so the early return for the current theme cannot
            // explain the refusal: it has to come from the in-progress guard.
            manager.apply_theme(u"light"_s, [&] { inner_called = true; }, true);
        },
        Qt::QueuedConnection);
    bool outer_called = false;
    manager.apply_theme(u"colorwave"_s, [&] { outer_called = true; }, true);

    EXPECT_TRUE(applying_seen);
    // A refused call drops its callback, unlike a call for the theme already in place, which still
    // runs it.
    EXPECT_FALSE(inner_called);
    EXPECT_TRUE(outer_called);
    EXPECT_EQ(log_.count(QtWarningMsg, u"Theme application already in progress"_s), 1);
    EXPECT_EQ(manager.current_theme(), u"colorwave"_s);
    EXPECT_EQ(qApp->styleSheet(), StyleManager().get_colorwave_theme());
    EXPECT_FALSE(manager.is_applying());
}

TEST_F(OptimizedStyleManagerTest, WithoutApplicationRecordsThemeAndSetsNothing)
{
    // Built without an application: the theme name is recorded and the callback runs, but the
    // marker sheet on qApp must stay.
    OptimizedStyleManager manager;
    qApp->setStyleSheet(u"QWidget { color: #123456; }"_s);
    bool called = false;
    manager.apply_theme(u"light"_s, [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(manager.current_theme(), u"light"_s);
    EXPECT_TRUE(log_.has(QtInfoMsg, u"Theme applied: light"_s));
    EXPECT_EQ(qApp->styleSheet(), u"QWidget { color: #123456; }"_s);
}

TEST_F(OptimizedStyleManagerTest, FailingCallbackIsLoggedAndClearsTheGuard)
{
    OptimizedStyleManager manager;
    // The exception has to be caught inside apply_theme, otherwise it would leave the test body
    // here.
    manager.apply_theme(u"light"_s, [] { throw std::runtime_error("chart refresh failed"); });
    EXPECT_TRUE(log_.has(QtCriticalMsg, u"Error applying theme light: chart refresh failed"_s));
    EXPECT_FALSE(manager.is_applying());
    // The theme itself was applied before the callback ran.
    EXPECT_EQ(manager.current_theme(), u"light"_s);
    bool called = false;
    // If the throw had left the guard set, this call would be refused and its callback would not
    // run.
    manager.apply_theme(u"colorwave"_s, [&] { called = true; });
    EXPECT_TRUE(called);
}

TEST_F(OptimizedStyleManagerTest, RepolishesVisibleWindows)
{
    QWidget window;
    window.setObjectName(u"sidebar"_s);
    window.show();
    // The window is shown before the themes are applied. The expected #f3f3f3 differs from the
    // light application palette's #ffffff, and #252526 from dark's #1e1e1e, so the colours must
    // reach this window by way of the style sheet.
    OptimizedStyleManager manager(qApp);
    manager.apply_theme(u"light"_s, {}, true);
    EXPECT_EQ(window.palette().color(QPalette::Window).name(), u"#f3f3f3"_s);
    manager.apply_theme(u"dark"_s, {}, true);
    EXPECT_EQ(window.palette().color(QPalette::Window).name(), u"#252526"_s);
}

TEST_F(OptimizedStyleManagerTest, CleanupEmptiesTheCache)
{
    OptimizedStyleManager manager;
    log_.clear();
    manager.cleanup();
    EXPECT_TRUE(log_.has(QtDebugMsg, u"Stylesheet cache cleared"_s));
    // Light was preloaded by the constructor, so a fresh "Cached" message here means that cleanup
    // really removed the entry.
    manager.get_stylesheet(u"light"_s);
    EXPECT_TRUE(log_.has(QtDebugMsg, u"Cached stylesheet for theme: light"_s));
}

// One expected colour: the theme, the palette group and role to read, and the colour as
// QColor::name() writes it, in lower-case #rrggbb.
struct PaletteCase {
    const char* theme;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    const char* colour;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; otherwise it would
// dump the struct's raw bytes. The first case below prints as dark/0/10.
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.theme << "/" << int(c.group) << "/" << int(c.role); }

class AppliedPaletteTest : public ::testing::TestWithParam<PaletteCase> {
protected:
    void TearDown() override
    {
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }
};

TEST_P(AppliedPaletteTest, RoleHasThemeColour)
{
    const PaletteCase& c = GetParam();
    OptimizedStyleManager manager(qApp);
    // Forced because dark is the starting theme: without it the dark cases would return early and
    // read a palette that was not applied.
    manager.apply_theme(QString::fromLatin1(c.theme), {}, true);
    EXPECT_EQ(qApp->palette().color(c.group, c.role).name(), QString::fromLatin1(c.colour));
}

// Two roles per theme, one of them from the Disabled group, which is easily lost when a palette is
// filled without naming groups.
INSTANTIATE_TEST_SUITE_P(Themes, AppliedPaletteTest,
                         ::testing::Values(PaletteCase{"dark", QPalette::Active, QPalette::Window, "#1e1e1e"},
                                           PaletteCase{"dark", QPalette::Disabled, QPalette::Text, "#999999"},
                                           PaletteCase{"light", QPalette::Inactive, QPalette::Highlight, "#0078d4"},
                                           PaletteCase{"light", QPalette::Disabled, QPalette::ButtonText, "#666666"},
                                           PaletteCase{"colorwave", QPalette::Active, QPalette::Base, "#1a1a2e"},
                                           PaletteCase{"colorwave", QPalette::Disabled, QPalette::WindowText, "#888888"}));

} // namespace
} // namespace kestrova
