// The themes' sheets on the window's parts and pages instead of the
// application: a root's sheet holds every theme and never changes at a
// switch, what is on screen is restyled at once, what is out of view when it
// is next shown, and a root's own sheet survives every switch.
#include "shell/theme_scopes.h"

#include "kit/themes/scoped_sheet.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

const QString kDark = u"QLabel { color: #fefefe; }"_s;
const QString kLight = u"QLabel { color: #010101; }"_s;

QColor text_of(const QLabel& label)
{
    return label.palette().color(QPalette::WindowText);
}

class ThemeScopesTest : public ::testing::Test {
protected:
    ThemeScopesTest()
    {
        scopes.add_theme(u"dark"_s, kDark);
        scopes.add_theme(u"light"_s, kLight);
    }
    void TearDown() override { qApp->setPalette(QPalette()); }
    ThemeScopes scopes;
};

TEST(ScopedSheetTest, EveryRuleHoldsOnlyInsideTheScope)
{
    struct Case {
        QString sheet;
        QString scoped;
    };
    const QString a = u"[s=\"x\"]"_s;
    const Case cases[] = {
        {u"QLabel { color: red; }"_s, u"QLabel[s=\"x\"] { color: red; }\n"_s},
        {u"#sidebar, QTabBar::tab:hover:!selected { a: b; }"_s,
         u"[s=\"x\"]#sidebar, QTabBar[s=\"x\"]::tab:hover:!selected { a: b; }\n"_s},
        {u"QScrollArea > QWidget  QLabel { a: b; }"_s, u"QScrollArea > QWidget QLabel[s=\"x\"] { a: b; }\n"_s},
        {u"/* kept out */ QFrame[objectName^=\"metric card\"] { a: b; }"_s,
         u"QFrame[s=\"x\"][objectName^=\"metric card\"] { a: b; }\n"_s},
        {u"* { a: b; }"_s, u"*[s=\"x\"] { a: b; }\n"_s},
        {u"color: red;"_s, u"*[s=\"x\"] {color: red;}\n"_s},
        {u"  "_s, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scoped_sheet(c.sheet, a), c.scoped) << c.sheet.toStdString();
}

TEST_F(ThemeScopesTest, ARootOnScreenTakesTheThemeAtOnceAndOneOutOfViewWhenShown)
{
    QWidget shown_root;
    auto* shown_label = new QLabel(u"shown"_s, &shown_root);
    QWidget hidden_root;
    auto* hidden_label = new QLabel(u"hidden"_s, &hidden_root);
    scopes.apply(u"dark"_s, kDark, QPalette());
    scopes.add_root(&shown_root);
    scopes.add_root(&hidden_root);
    shown_root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown_root));
    EXPECT_EQ(text_of(*shown_label), QColor(u"#fefefe"_s));
    const QString sheet = shown_root.styleSheet();

    scopes.apply(u"light"_s, kLight, QPalette());
    EXPECT_EQ(shown_root.styleSheet(), sheet) << "a switch changed a root's sheet";
    EXPECT_EQ(text_of(*shown_label), QColor(u"#010101"_s));
    EXPECT_FALSE(scopes.is_current(&hidden_root));
    hidden_root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden_root));
    EXPECT_EQ(text_of(*hidden_label), QColor(u"#010101"_s));
    EXPECT_TRUE(scopes.is_current(hidden_label));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

// A tab not chosen, a page of a stack not shown: a switch leaves them alone,
// and they wear the new theme when they are shown.
TEST_F(ThemeScopesTest, ASwitchRestylesNothingOutOfView)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* header = new QLabel(u"header"_s);
    auto* stack = new QStackedWidget;
    layout->addWidget(header);
    layout->addWidget(stack);
    auto* shown_page = new QLabel(u"shown"_s);
    auto* hidden_page = new QWidget;
    auto* hidden_layout = new QVBoxLayout(hidden_page);
    QList<QLabel*> hidden_labels;
    for (int i = 0; i < 20; ++i) {
        hidden_labels << new QLabel(QString::number(i));
        hidden_layout->addWidget(hidden_labels.back());
    }
    stack->addWidget(shown_page);
    stack->addWidget(hidden_page);
    scopes.apply(u"dark"_s, kDark, QPalette());
    scopes.add_root(&root);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    stack->setCurrentWidget(hidden_page);
    stack->setCurrentWidget(shown_page);
    EXPECT_EQ(text_of(*hidden_labels.front()), QColor(u"#fefefe"_s));

    const int before = scopes.restyled_count();
    scopes.apply(u"light"_s, kLight, QPalette());
    // The root, its header, the stack and the page on screen.
    EXPECT_EQ(scopes.restyled_count() - before, 4);
    EXPECT_EQ(text_of(*header), QColor(u"#010101"_s));
    EXPECT_EQ(text_of(*shown_page), QColor(u"#010101"_s));
    for (QLabel* label : hidden_labels)
        EXPECT_FALSE(scopes.is_current(label)) << "a label out of view was restyled at the switch";

    stack->setCurrentWidget(hidden_page);
    for (QLabel* label : hidden_labels) {
        EXPECT_TRUE(scopes.is_current(label));
        EXPECT_EQ(text_of(*label), QColor(u"#010101"_s));
    }
}

TEST_F(ThemeScopesTest, ARootKeepsItsOwnSheetAfterTheThemes)
{
    QWidget root;
    auto* total = new QLabel(u"total"_s, &root);
    total->setObjectName(u"total"_s);
    auto* plain = new QLabel(u"plain"_s, &root);
    plain->move(0, 40);
    root.setStyleSheet(u"QLabel#total { color: #ff0000; }"_s);
    scopes.apply(u"dark"_s, kDark, QPalette());
    scopes.add_root(&root);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_EQ(text_of(*total), QColor(u"#ff0000"_s));
    scopes.apply(u"light"_s, kLight, QPalette());
    EXPECT_EQ(text_of(*total), QColor(u"#ff0000"_s));
    EXPECT_EQ(text_of(*plain), QColor(u"#010101"_s));

    // A page that sets a sheet of its own later wears the themes' again before it is seen.
    root.setStyleSheet(u"QLabel#total { color: #00ff00; }"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(*plain) == QColor(u"#010101"_s); }));
    EXPECT_EQ(text_of(*total), QColor(u"#00ff00"_s));
}

// A widget polished outside every root and moved into one on screen wears
// the theme at once; one moved in out of view wears it when shown.
TEST_F(ThemeScopesTest, AWidgetMovedIntoARootTakesTheTheme)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    scopes.apply(u"dark"_s, kDark, QPalette());
    scopes.add_root(&root);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    auto* loose = new QLabel(u"loose"_s);
    loose->ensurePolished();
    EXPECT_NE(text_of(*loose), QColor(u"#fefefe"_s));
    layout->addWidget(loose);
    loose->show();
    EXPECT_EQ(text_of(*loose), QColor(u"#fefefe"_s));
}

TEST_F(ThemeScopesTest, AWindowOfItsOwnCarriesTheSheetAndOneOverARootInheritsIt)
{
    QWidget page;
    scopes.apply(u"dark"_s, kDark, QPalette());
    scopes.add_root(&page);
    page.show();
    QDialog own;
    auto* own_label = new QLabel(u"own"_s, &own);
    own.show();
    EXPECT_TRUE(scopes.is_root(&own));
    EXPECT_EQ(text_of(*own_label), QColor(u"#fefefe"_s));
    QDialog over_page(&page);
    auto* over_label = new QLabel(u"over"_s, &over_page);
    over_page.show();
    EXPECT_FALSE(scopes.is_root(&over_page));
    EXPECT_TRUE(over_page.styleSheet().isEmpty());
    EXPECT_EQ(text_of(*over_label), QColor(u"#fefefe"_s));
}

} // namespace
} // namespace kestrova
