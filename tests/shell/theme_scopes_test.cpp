// The theme's sheet on the window's parts and pages instead of the
// application: what is on screen takes a new sheet at once, what is out of
// view when it is next shown, and a root's own sheet survives every switch.
#include "shell/theme_scopes.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

const QString kDark = u"QWidget { background-color: #1e1e1e; color: #ffffff; }"_s;
const QString kLight = u"QWidget { background-color: #ffffff; color: #000000; }"_s;

class ThemeScopesTest : public ::testing::Test {
protected:
    void TearDown() override { qApp->setPalette(QPalette()); }
    ThemeScopes scopes;
};

TEST_F(ThemeScopesTest, ARootOnScreenTakesTheSheetAtOnceAndOneOutOfViewWhenShown)
{
    QWidget shown_root;
    QWidget hidden_root;
    scopes.apply(kDark, QPalette());
    scopes.add_root(&shown_root);
    scopes.add_root(&hidden_root);
    shown_root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown_root));
    EXPECT_TRUE(hidden_root.styleSheet().startsWith(kDark));

    scopes.apply(kLight, QPalette());
    EXPECT_TRUE(shown_root.styleSheet().startsWith(kLight));
    EXPECT_TRUE(hidden_root.styleSheet().startsWith(kDark)) << "a root out of view was restyled";
    EXPECT_FALSE(scopes.is_current(&hidden_root));
    hidden_root.show();
    EXPECT_TRUE(hidden_root.styleSheet().startsWith(kLight));
    EXPECT_TRUE(scopes.is_current(&hidden_root));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(ThemeScopesTest, ARootKeepsItsOwnSheetAfterTheThemes)
{
    const QString own = u"QLabel#total { color: #ff0000; }"_s;
    QWidget root;
    root.setStyleSheet(own);
    scopes.apply(kDark, QPalette());
    scopes.add_root(&root);
    EXPECT_TRUE(root.styleSheet().startsWith(kDark));
    EXPECT_TRUE(root.styleSheet().endsWith(own));
    root.show();
    scopes.apply(kLight, QPalette());
    EXPECT_TRUE(root.styleSheet().startsWith(kLight));
    EXPECT_TRUE(root.styleSheet().endsWith(own));
    EXPECT_FALSE(root.styleSheet().contains(kDark));

    // A page that sets a sheet of its own later wears the theme's again before it is seen.
    root.setStyleSheet(u"QLabel { font-size: 12px; }"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.styleSheet().startsWith(kLight); }));
    EXPECT_TRUE(root.styleSheet().endsWith(u"QLabel { font-size: 12px; }"_s));
}

TEST_F(ThemeScopesTest, AWindowOfItsOwnCarriesTheSheetAndOneOverARootInheritsIt)
{
    QWidget page;
    scopes.apply(kDark, QPalette());
    scopes.add_root(&page);
    page.show();
    QDialog own;
    own.show();
    EXPECT_TRUE(scopes.is_root(&own));
    EXPECT_TRUE(own.styleSheet().startsWith(kDark));
    QDialog over_page(&page);
    over_page.show();
    EXPECT_FALSE(scopes.is_root(&over_page));
    EXPECT_TRUE(over_page.styleSheet().isEmpty());
}

} // namespace
} // namespace kestrova
