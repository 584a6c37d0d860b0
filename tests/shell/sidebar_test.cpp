/*
 * Drives a real Sidebar with simulated clicks and direct toggles, then compares its buttons,
 * widths and signals with a table of expected entries. The fixture builds a fresh AppConfig and
 * Sidebar for each test that uses it, so a collapse or selection doesn't carry over. Several child
 * widgets are found by Qt object name, which makes those names part of what is checked. The theme
 * test changes application-wide styling and has to undo it, because qApp outlives the test.
 */
#include "core/config/app_config.h"
#include "shell/optimized_style_manager.h"
#include "shell/sidebar.h"

#include <QApplication>

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kestrova::AppConfig;
using kestrova::Sidebar;
using kestrova::SidebarButton;

namespace {

// The id is both the key for Sidebar::button() and the argument of module_selected; text is the
// expanded label, icon the collapsed one, and name the tooltip in either state.
struct EntryCase {
    QString id;
    QString text;
    QString icon;
    QString name;
};

// Row order matters, because EntriesInOrderWithTextsAndToolTips compares row i with the i-th
// button found.
const QList<EntryCase> kEntries = {
    {u"dashboard"_s, u"📊 Dashboard"_s, u"📊"_s, u"Dashboard"_s},
    {u"expenses"_s, u"💰 Expense Tracker"_s, u"💰"_s, u"Expense Tracker"_s},
    {u"income"_s, u"💵 Goal Income"_s, u"💵"_s, u"Goal Income"_s},
    {u"habits"_s, u"✅ Habit Tracker"_s, u"✅"_s, u"Habit Tracker"_s},
    {u"attendance"_s, u"📅 Attendance"_s, u"📅"_s, u"Attendance"_s},
    {u"todos"_s, u"📝 To-Do List"_s, u"📝"_s, u"To-Do List"_s},
    {u"investments"_s, u"📈 Investments"_s, u"📈"_s, u"Investments"_s},
    {u"budget"_s, u"💳 Budget Planning"_s, u"💳"_s, u"Budget Planning"_s},
    {u"trading"_s, u"💹 Trading"_s, u"💹"_s, u"Trading"_s},
};

class SidebarTest : public ::testing::Test {
protected:
    // An ASSERT in this helper returns from the helper only, and the calling test carries on.
    void expect_expanded_texts()
    {
        for (const EntryCase& entry : kEntries) {
            SidebarButton* button = sidebar.button(entry.id);
            ASSERT_NE(button, nullptr) << entry.id.toStdString();
            EXPECT_EQ(button->text(), entry.text);
            EXPECT_EQ(button->toolTip(), entry.name);
        }
        EXPECT_EQ(sidebar.settings_button()->text(), u"⚙️ Settings"_s);
        EXPECT_EQ(sidebar.settings_button()->toolTip(), u"Settings"_s);
    }

    // Must stay above sidebar: members are built in declaration order and destroyed in reverse, so
    // config exists for as long as the Sidebar made from it.
    AppConfig config;
    Sidebar sidebar{config};
};

TEST_F(SidebarTest, EntriesInOrderWithTextsAndToolTips)
{
    expect_expanded_texts();
    // Searching below navigationWidget keeps the lookup to the entries; the settings button has
    // the same object name and is checked separately.
    const auto buttons = sidebar.findChild<QWidget*>(u"navigationWidget"_s)->findChildren<SidebarButton*>();
    ASSERT_EQ(buttons.size(), kEntries.size());
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), kEntries[i].text);
        EXPECT_EQ(buttons[i]->objectName(), u"sidebarButton"_s);
        EXPECT_TRUE(buttons[i]->isCheckable());
        EXPECT_EQ(buttons[i]->minimumHeight(), 45);
        EXPECT_EQ(buttons[i]->maximumHeight(), 45);
        EXPECT_EQ(buttons[i]->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    EXPECT_FALSE(sidebar.settings_button()->isCheckable());
    EXPECT_EQ(sidebar.settings_button()->objectName(), u"sidebarButton"_s);
}

TEST_F(SidebarTest, LayoutObjectNamesAndBounds)
{
    EXPECT_EQ(sidebar.objectName(), u"sidebar"_s);
    EXPECT_EQ(sidebar.minimumWidth(), 60);
    EXPECT_EQ(sidebar.maximumWidth(), 250);
    for (const QString& name : {u"sidebarHeader"_s, u"sidebarFooter"_s}) {
        auto* frame = sidebar.findChild<QWidget*>(name);
        ASSERT_NE(frame, nullptr) << name.toStdString();
        EXPECT_EQ(frame->minimumHeight(), 50);
        EXPECT_EQ(frame->maximumHeight(), 50);
    }
    auto* title = sidebar.findChild<QLabel*>(u"sidebarTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"Finance Dashboard"_s);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pointSize(), 12);
    auto* toggle = sidebar.findChild<QToolButton*>(u"toggleButton"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), u"☰"_s);
    EXPECT_EQ(toggle->size(), QSize(30, 30));
    auto* scroll = sidebar.findChild<QScrollArea*>(u"sidebarScrollArea"_s);
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(SidebarTest, ClickChecksOneEntryAndReportsItEveryTime)
{
    QSignalSpy spy(&sidebar, &Sidebar::module_selected);
    EXPECT_TRUE(sidebar.button(u"dashboard"_s)->isChecked());

    QTest::mouseClick(sidebar.button(u"trading"_s), Qt::LeftButton);
    QTest::mouseClick(sidebar.button(u"trading"_s), Qt::LeftButton);
    QTest::mouseClick(sidebar.button(u"todos"_s), Qt::LeftButton);

    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toString(), u"trading"_s);
    EXPECT_EQ(spy[1][0].toString(), u"trading"_s);
    EXPECT_EQ(spy[2][0].toString(), u"todos"_s);
    for (const EntryCase& entry : kEntries)
        EXPECT_EQ(sidebar.button(entry.id)->isChecked(), entry.id == u"todos"_s) << entry.id.toStdString();
}

TEST_F(SidebarTest, CollapseShowsIconsWithNamesAsToolTips)
{
    QSignalSpy spy(&sidebar, &Sidebar::sidebar_toggled);
    // A child of a hidden window is never visible, so without show() the title check below would
    // pass whatever the toggle did.
    sidebar.show();
    QTest::mouseClick(sidebar.findChild<QToolButton*>(u"toggleButton"_s), Qt::LeftButton);

    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_TRUE(sidebar.is_collapsed());
    for (const EntryCase& entry : kEntries) {
        EXPECT_EQ(sidebar.button(entry.id)->text(), entry.icon);
        EXPECT_EQ(sidebar.button(entry.id)->toolTip(), entry.name);
    }
    EXPECT_EQ(sidebar.settings_button()->text(), u"⚙️"_s);
    EXPECT_EQ(sidebar.settings_button()->toolTip(), u"Settings"_s);
    EXPECT_FALSE(sidebar.findChild<QLabel*>(u"sidebarTitle"_s)->isVisible());
    EXPECT_EQ(sidebar.minimumWidth(), 60);
    EXPECT_EQ(sidebar.maximumWidth(), 60);
    EXPECT_EQ(sidebar.width(), 60);
    // The gear keeps room beside the footer margins in the icon strip.
    QCoreApplication::processEvents();
    // Read after pending layout events have run; 48 of the strip's 60 leaves at most 12 for both
    // sides together.
    EXPECT_GE(sidebar.settings_button()->width(), 48);
}

TEST_F(SidebarTest, ExpandRestoresTextsAndFixesTheExpandedWidth)
{
    QSignalSpy spy(&sidebar, &Sidebar::sidebar_toggled);
    sidebar.show();
    sidebar.toggle_sidebar();
    // Back to expanded, but not to the initial bounds: the minimum is now 250, where a new sidebar
    // has 60.
    sidebar.toggle_sidebar();

    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_FALSE(sidebar.is_collapsed());
    expect_expanded_texts();
    EXPECT_TRUE(sidebar.findChild<QLabel*>(u"sidebarTitle"_s)->isVisible());
    EXPECT_EQ(sidebar.minimumWidth(), 250);
    EXPECT_EQ(sidebar.maximumWidth(), 250);
    EXPECT_EQ(sidebar.width(), 250);
}

// A plain TEST, since the fixture would build its Sidebar from the default widths before the body
// could set others.
TEST(SidebarWidths, TakenFromTheConfiguration)
{
    AppConfig config;
    config.sidebar_width = 300;
    config.sidebar_collapsed_width = 80;
    Sidebar sidebar(config);
    sidebar.show();
    EXPECT_EQ(sidebar.maximumWidth(), 300);
    sidebar.toggle_sidebar();
    EXPECT_EQ(sidebar.width(), 80);
    sidebar.toggle_sidebar();
    EXPECT_EQ(sidebar.width(), 300);
}

TEST_F(SidebarTest, SettingsButtonAsksTheWindow)
{
    QSignalSpy settings(&sidebar, &Sidebar::settings_requested);
    QSignalSpy selected(&sidebar, &Sidebar::module_selected);
    QTest::mouseClick(sidebar.settings_button(), Qt::LeftButton);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(sidebar.button(u"dashboard"_s)->isChecked());
}

// The sheets change sizes through min-height rules (colorwave's buttons); a
// trip through every theme leaves the entries and the footer as they were.
TEST(SidebarThemes, RoundTripKeepsHeightsAndTheFooterButtonInside)
{
    AppConfig config;
    Sidebar sidebar(config);
    sidebar.resize(250, 700);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    kestrova::OptimizedStyleManager manager(qApp);
    auto* footer = sidebar.findChild<QWidget*>(u"sidebarFooter"_s);
    ASSERT_NE(footer, nullptr);
    // colorwave is entered once from dark and once from light, so a size left behind by either
    // theme would show.
    for (const QString& theme : {u"dark"_s, u"colorwave"_s, u"light"_s, u"colorwave"_s, u"dark"_s}) {
        manager.apply_theme(theme, {}, true);
        for (bool collapsed : {false, true}) {
            // Each theme ends collapsed, so the next one starts by expanding; the first finds the
            // sidebar expanded and doesn't toggle.
            if (sidebar.is_collapsed() != collapsed)
                sidebar.toggle_sidebar();
            QApplication::processEvents();
            const std::string where = theme.toStdString() + (collapsed ? " collapsed" : " expanded");
            for (const EntryCase& entry : kEntries)
                EXPECT_EQ(sidebar.button(entry.id)->height(), 45) << where << ' ' << entry.id.toStdString();
            EXPECT_EQ(footer->height(), 50) << where;
            const QRect button = sidebar.settings_button()->geometry();
            EXPECT_GE(button.top(), 1) << where;
            // QRect::bottom() is top + height - 1. In a footer 50 high the last row is 49, so a
            // limit of 48 keeps one row free below, like the top limit of 1 above.
            EXPECT_LE(button.bottom(), footer->height() - 2) << where;
            EXPECT_LE(sidebar.settings_button()->sizeHint().height(), button.height() + 16) << where;
        }
    }
    // Later tests in this process share qApp. Both ASSERTs stand before the first apply_theme(),
    // so an early return can't leave a theme behind.
    qApp->setStyleSheet({});
    qApp->setPalette(QPalette());
}

} // namespace
