/*
 * Checks the colours each theme really paints by comparing single pixels of a rendered window with
 * a table of expected hex values. Each parameterised test gets a new fixture: its Showcase member
 * builds the widgets, then SetUp applies the theme to the shared QApplication, shows the window
 * and grabs it into one image. The test bodies look up points or search areas in that still image
 * through the helper methods, except the hover test, which grabs again after moving the mouse.
 * TearDown clears the application's style sheet and palette, since those outlive the fixture. A
 * separate plain test checks the sheets held by StyleManager without any window.
 */
#include "shell/optimized_style_manager.h"
#include "shell/style_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// What a user sees of each theme on a handful of widgets that carry the
// object names the sheets select.
struct ThemeLook {
    // Does four jobs: the name handed to apply_theme, the suffix of the test name, the snapshot's
    // file name and the text PrintTo writes.
    const char* theme;
    const char* sidebar;
    const char* sidebar_checked;
    const char* sidebar_unchecked;
    const char* add_button;
    // Read from a disabled button with the same object name as the enabled one. Dark and light
    // expect the same colour for both; colorwave expects grey here.
    const char* add_button_disabled;
    const char* edit_button_disabled;
    const char* table_background;
    const char* table_selected;
    const char* label_text;
    const char* label_background;
    const char* chart_title_text;
    // Expected for the name metricCard_totalEarned, while the next field is for plain metricCard.
    // Only dark gives the two different values, #2d2d30 and #252526, so only dark can show that
    // the rules tell the names apart.
    const char* metric_card;
    const char* metric_card_without_underscore;
    const char* insight_widget;
    const char* frame_in_scroll_area;
    const char* button_in_scroll_area;
    const char* main_tab_selected;
    const char* progress_chunk;
    const char* line_edit;
    // This and the next field are compared with a fresh grab of the button under the mouse, not
    // with the fixture's window image.
    const char* sidebar_hovered;
    const char* sidebar_checked_hovered;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ThemeLook. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ThemeLook& look, std::ostream* os) { *os << look.theme; }

// Values are matched to the fields of ThemeLook by position, and all have the same type, so a
// swapped pair still compiles. Write them as lowercase #rrggbb: most are compared as strings with
// QColor::name(), which yields that form.
const ThemeLook kLooks[] = {
    // Accent texts (the chart title) in a lighter blue that reads on the dark backgrounds.
    {"dark", "#252526", "#0e639c", "#252526", "#0e639c", "#0e639c", "#555555", "#1e1e1e", "#0e639c",
     "#ffffff", "#1e1e1e", "#4da6ff", "#2d2d30", "#252526", "#252526", "#1e1e1e", "#1e1e1e", "#0e639c",
     "#0e639c", "#252526", "#3e3e42", "#0e639c"},
    {"light", "#f3f3f3", "#0078d4", "#f3f3f3", "#0078d4", "#0078d4", "#cccccc", "#ffffff", "#0078d4",
     "#000000", "#ffffff", "#000000", "#ffffff", "#ffffff", "#ffffff", "#ffffff", "#0078d4", "#0078d4",
     "#0078d4", "#ffffff", "#e0e0e0", "#0078d4"},
    // Colorwave styles widget kinds, the sidebar's entries (so the current page stands out) and the
    // home tabs: other object names fall back to the generic rules.
    {"colorwave", "#1a1a2e", "#c2185b", "#1a1a2e", "#c2185b", "#888888", "#888888", "#1a1a2e", "#c2185b",
     "#ffffff", "#0a0a1a", "#ffffff", "#1a1a2e", "#1a1a2e", "#0a0a1a", "#1a1a2e", "#c2185b", "#c2185b",
     "#00bcd4", "#2d1b3d", "#2d1b3d", "#c2185b"},
};

// Returns the pointer with its concrete type, so creating, naming and storing a widget fits in one
// expression.
template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// The large bold font gives strokes thick enough to hold pixels of the pure text colour, which
// has_pixel needs because it accepts no anti-aliased blend. Centring a short text in at least 260
// pixels leaves the left edge free for reading the background.
QLabel* big_label(const QString& name, const QString& text)
{
    auto* label = named(new QLabel(text), name);
    QFont font = label->font();
    font.setPointSize(28);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(260, 60);
    return label;
}

// One representative window: sidebar, table, buttons, cards, tabs and a scroll area.
class Showcase {
public:
    // Widgets are created without a parent and become children of window_ once their layouts are
    // attached to it. The window therefore owns them, and the public pointers stay valid as long
    // as the Showcase lives.
    Showcase()
    {
        window_.setObjectName(u"showcaseWindow"_s);
        window_.resize(1000, 720);
        auto* root = new QHBoxLayout(&window_);
        root->addWidget(build_sidebar());
        auto* content = new QVBoxLayout;
        root->addLayout(content, 1);
        content->addWidget(build_buttons());
        content->addWidget(build_table());
        auto* labels = new QHBoxLayout;
        status_label = big_label(u"statusLabel"_s, u"HH"_s);
        chart_title = big_label(u"chartTitle"_s, u"HH"_s);
        labels->addWidget(status_label);
        labels->addWidget(chart_title);
        content->addLayout(labels);
        content->addLayout(build_cards());
        content->addWidget(build_tabs());
        content->addWidget(build_scroll_area());
        progress = new QProgressBar;
        // At 100, the end of the default range, the chunk fills the bar, so its centre shows the
        // chunk colour. The text is hidden because it would be drawn at that same spot.
        progress->setValue(100);
        progress->setTextVisible(false);
        content->addWidget(progress);
        line_edit = new QLineEdit;
        content->addWidget(line_edit);
        auto* combo = named(new QComboBox, u"expenseCategoryCombo"_s);
        combo->addItems({u"Food"_s, u"Travel"_s});
        content->addWidget(combo);
    }

    QWidget* window() { return &window_; }
    const QWidget* window() const { return &window_; }

    QFrame* sidebar = nullptr;
    QPushButton* checked_button = nullptr;
    QPushButton* unchecked_button = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* add_button_disabled = nullptr;
    QPushButton* edit_button = nullptr;
    QTableWidget* table = nullptr;
    QLabel* status_label = nullptr;
    QLabel* chart_title = nullptr;
    QFrame* metric_card = nullptr;
    QFrame* metric_card_plain = nullptr;
    QWidget* insight = nullptr;
    QTabWidget* main_tabs = nullptr;
    QFrame* scroll_frame = nullptr;
    QPushButton* scroll_button = nullptr;
    QProgressBar* progress = nullptr;
    QLineEdit* line_edit = nullptr;

private:
    QWidget* build_sidebar()
    {
        sidebar = named(new QFrame, u"sidebar"_s);
        sidebar->setFixedWidth(200);
        auto* layout = new QVBoxLayout(sidebar);
        // Both page buttons share one object name, so only their checked state can make the sheet
        // paint them differently. setCheckable has to come before setChecked, which has no effect
        // on a button that isn't checkable.
        checked_button = named(new QPushButton(u"🏠 Dashboard"_s), u"sidebarButton"_s);
        checked_button->setCheckable(true);
        checked_button->setChecked(true);
        unchecked_button = named(new QPushButton(u"💰 Expenses"_s), u"sidebarButton"_s);
        unchecked_button->setCheckable(true);
        layout->addWidget(checked_button);
        layout->addWidget(unchecked_button);
        // The stretch keeps the buttons at the top and leaves bare sidebar below them, where the
        // sidebar's own colour is read.
        layout->addStretch();
        return sidebar;
    }

    QWidget* build_buttons()
    {
        auto* row = named(new QWidget, u"expenseHeader"_s);
        auto* layout = new QHBoxLayout(row);
        add_button = named(new QPushButton(u"➕ Add Expense"_s), u"expenseAddButton"_s);
        // Same object name as the button before it, so the two differ to the sheet only by being
        // enabled or disabled.
        add_button_disabled = named(new QPushButton(u"📁 Categories"_s), u"expenseAddButton"_s);
        add_button_disabled->setEnabled(false);
        edit_button = named(new QPushButton(u"✏️ Edit"_s), u"expenseEditButton"_s);
        edit_button->setEnabled(false);
        layout->addWidget(add_button);
        layout->addWidget(add_button_disabled);
        layout->addWidget(edit_button);
        return row;
    }

    QWidget* build_table()
    {
        table = named(new QTableWidget(2, 2), u"expenseTable"_s);
        table->setHorizontalHeaderLabels({u"Date"_s, u"Amount"_s});
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                table->setItem(row, column, new QTableWidgetItem(u"x"_s));
        // Row 0 shows the selection colour while row 1 stays unselected. The minimum height below
        // leaves empty viewport under the rows, where the table's background is read.
        table->selectRow(0);
        table->setMinimumHeight(150);
        return table;
    }

    QHBoxLayout* build_cards()
    {
        auto* cards = new QHBoxLayout;
        metric_card = named(new QFrame, u"metricCard_totalEarned"_s);
        metric_card_plain = named(new QFrame, u"metricCard"_s);
        insight = named(new QWidget, u"insightsContainer"_s);
        // The casts give the braced list a single element type; without them QFrame* and QWidget*
        // can't form one list to loop over. A minimum size is needed because the cards have no
        // content to give them one.
        for (QWidget* card : {static_cast<QWidget*>(metric_card), static_cast<QWidget*>(metric_card_plain), insight}) {
            card->setMinimumSize(120, 80);
            cards->addWidget(card);
        }
        return cards;
    }

    QWidget* build_tabs()
    {
        main_tabs = named(new QTabWidget, u"dashboardMainTabs"_s);
        // The first tab added becomes the current one, so Overview is the selected tab that the
        // test reads.
        main_tabs->addTab(new QWidget, u"Overview"_s);
        main_tabs->addTab(new QWidget, u"Analytics"_s);
        main_tabs->setMinimumHeight(90);
        return main_tabs;
    }

    QWidget* build_scroll_area()
    {
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* inner = new QWidget;
        auto* layout = new QHBoxLayout(inner);
        // Neither the frame nor the button gets an object name, so what they show comes from rules
        // that don't depend on their own names.
        scroll_frame = new QFrame;
        scroll_frame->setMinimumSize(120, 50);
        scroll_button = new QPushButton(u"Inside"_s);
        layout->addWidget(scroll_frame);
        layout->addWidget(scroll_button);
        area->setWidget(inner);
        area->setMinimumHeight(90);
        return area;
    }

    QWidget window_;
};

class ThemeLookTest : public ::testing::TestWithParam<ThemeLook> {
protected:
    // The order matters: the theme is applied before the window is shown, and pending events are
    // processed before the grab so that the image holds the finished painting. If the window isn't
    // exposed, the fatal assertion ends SetUp and GoogleTest skips the test body.
    void SetUp() override
    {
        manager_ = std::make_unique<OptimizedStyleManager>(qApp);
        manager_->apply_theme(QString::fromLatin1(GetParam().theme), {}, true);
        showcase_.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(showcase_.window()));
        QApplication::processEvents();
        image_ = showcase_.window()->grab().toImage();
        save_snapshot();
    }

    // Runs while manager_ and showcase_ still exist. Without the reset, the theme would leak into
    // later tests in the same process, which share qApp.
    void TearDown() override
    {
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
    }

    // Set KESTROVA_THEME_SNAPSHOT_DIR to keep a picture of each theme for a look by eye.
    void save_snapshot() const
    {
        // An unset variable reads as an empty string, and then nothing is written. Otherwise dark,
        // for example, goes to theme_dark.png in that folder, overwritten by each later test of
        // the same theme because SetUp runs for every test.
        const QString folder = qEnvironmentVariable("KESTROVA_THEME_SNAPSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        image_.save(folder + u"/theme_"_s + QString::fromLatin1(GetParam().theme) + u".png"_s);
    }

    // The point is in the widget's own coordinates and is mapped to the window, which must be an
    // ancestor of the widget. The result is used directly as a pixel position, so the image has to
    // hold one pixel per window unit.
    QString colour_at(const QWidget* widget, QPoint point) const
    {
        const QPoint at = widget->mapTo(showcase_.window(), point);
        return image_.pixelColor(at).name();
    }

    // A point left of a button's text, clear of its rounded corners.
    QString button_colour(const QWidget* button) const { return colour_at(button, {6, button->height() / 2}); }

    // Looks for an exact match, for text whose glyph positions depend on the font. QRect's bottom
    // and right are inclusive, hence the <= in both loops: a label 60 high starting at y 100 is
    // searched from 100 to 159.
    bool has_pixel(const QWidget* widget, const QString& colour) const
    {
        const QRect area(widget->mapTo(showcase_.window(), QPoint(0, 0)), widget->size());
        const QColor wanted(colour);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image_.pixelColor(x, y) == wanted)
                    return true;
        return false;
    }

    std::unique_ptr<OptimizedStyleManager> manager_;
    // Built with the fixture, before SetUp applies the theme, so the sheet reaches widgets that
    // already exist. Being declared after manager_, it is destroyed first.
    Showcase showcase_;
    QImage image_;
};

TEST_P(ThemeLookTest, SidebarShowsThemeColours)
{
    const ThemeLook& look = GetParam();
    const QFrame* sidebar = showcase_.sidebar;
    // Ten pixels above the bottom edge is within the stretch, away from the buttons.
    EXPECT_EQ(colour_at(sidebar, {sidebar->width() / 2, sidebar->height() - 10}), QString::fromLatin1(look.sidebar));
    EXPECT_EQ(button_colour(showcase_.checked_button), QString::fromLatin1(look.sidebar_checked));
    EXPECT_EQ(button_colour(showcase_.unchecked_button), QString::fromLatin1(look.sidebar_unchecked));
}

// A hovered page button lights up; the current page keeps its mark under the mouse.
TEST_P(ThemeLookTest, HoveredSidebarButtons)
{
    const ThemeLook& look = GetParam();
    // The window image was taken before the mouse moved, so the button is grabbed anew. That
    // picture starts at the button's own corner, so the same point, 6 pixels in at half height,
    // needs no mapping.
    auto hovered_colour = [this](QPushButton* button) {
        QTest::mouseMove(button, QPoint(button->width() / 2, button->height() / 2));
        QApplication::processEvents();
        const QImage image = button->grab().toImage();
        return image.pixelColor(6, button->height() / 2).name();
    };
    EXPECT_EQ(hovered_colour(showcase_.unchecked_button), QString::fromLatin1(look.sidebar_hovered));
    EXPECT_EQ(hovered_colour(showcase_.checked_button), QString::fromLatin1(look.sidebar_checked_hovered));
}

TEST_P(ThemeLookTest, ActionButtonsAndTheirDisabledLook)
{
    const ThemeLook& look = GetParam();
    EXPECT_EQ(button_colour(showcase_.add_button), QString::fromLatin1(look.add_button));
    EXPECT_EQ(button_colour(showcase_.add_button_disabled), QString::fromLatin1(look.add_button_disabled));
    EXPECT_EQ(button_colour(showcase_.edit_button), QString::fromLatin1(look.edit_button_disabled));
}

TEST_P(ThemeLookTest, ExpenseTableBackgroundAndSelection)
{
    const ThemeLook& look = GetParam();
    QTableWidget* table = showcase_.table;
    // visualItemRect answers in viewport coordinates, so the points below are mapped from the
    // viewport and not from the table, whose headers would shift them.
    const QRect selected = table->visualItemRect(table->item(0, 0));
    EXPECT_EQ(colour_at(table->viewport(), {selected.left() + 2, selected.center().y()}),
              QString::fromLatin1(look.table_selected));
    // Twenty pixels below the last row there are no items, so the plain table background shows.
    const QRect last = table->visualItemRect(table->item(1, 0));
    EXPECT_EQ(colour_at(table->viewport(), {table->viewport()->width() / 2, last.bottom() + 20}),
              QString::fromLatin1(look.table_background));
}

TEST_P(ThemeLookTest, LabelTextAndBackground)
{
    const ThemeLook& look = GetParam();
    const QLabel* label = showcase_.status_label;
    EXPECT_TRUE(has_pixel(label, QString::fromLatin1(look.label_text))) << "no text pixel of " << look.label_text;
    // Six pixels from the left is clear of the centred text. The check after it reads the
    // outermost column, x 0, where a border would show.
    EXPECT_EQ(colour_at(label, {6, label->height() / 2}), QString::fromLatin1(look.label_background));
    // No frame's box around a label.
    EXPECT_EQ(colour_at(label, {0, label->height() / 2}), QString::fromLatin1(look.label_background));
    EXPECT_TRUE(has_pixel(showcase_.chart_title, QString::fromLatin1(look.chart_title_text)))
        << "no chart title pixel of " << look.chart_title_text;
}

TEST_P(ThemeLookTest, CardsByNamePrefixAndSubstring)
{
    const ThemeLook& look = GetParam();
    auto centre = [](const QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); };
    EXPECT_EQ(colour_at(showcase_.metric_card, centre(showcase_.metric_card)), QString::fromLatin1(look.metric_card));
    EXPECT_EQ(colour_at(showcase_.metric_card_plain, centre(showcase_.metric_card_plain)),
              QString::fromLatin1(look.metric_card_without_underscore));
    EXPECT_EQ(colour_at(showcase_.insight, centre(showcase_.insight)), QString::fromLatin1(look.insight_widget));
}

TEST_P(ThemeLookTest, WidgetsInsideScrollArea)
{
    const ThemeLook& look = GetParam();
    const QFrame* frame = showcase_.scroll_frame;
    EXPECT_EQ(colour_at(frame, {frame->width() / 2, frame->height() / 2}), QString::fromLatin1(look.frame_in_scroll_area));
    EXPECT_EQ(button_colour(showcase_.scroll_button), QString::fromLatin1(look.button_in_scroll_area));
}

TEST_P(ThemeLookTest, DashboardTabsProgressAndLineEdit)
{
    const ThemeLook& look = GetParam();
    const QTabBar* bar = showcase_.main_tabs->tabBar();
    // The tab's rectangle is relative to the tab bar, so the bar is the widget to map from.
    // Reading 6 pixels from its left edge keeps clear of the tab's text.
    const QRect tab = bar->tabRect(bar->currentIndex());
    EXPECT_EQ(colour_at(bar, {tab.left() + 6, tab.center().y()}), QString::fromLatin1(look.main_tab_selected));
    const QProgressBar* progress = showcase_.progress;
    EXPECT_EQ(colour_at(progress, {progress->width() / 2, progress->height() / 2}),
              QString::fromLatin1(look.progress_chunk));
    EXPECT_EQ(colour_at(showcase_.line_edit, {4, showcase_.line_edit->height() / 2}), QString::fromLatin1(look.line_edit));
}

// The lambda replaces the default numeric suffix with the theme's name, giving tests such as
// Themes/ThemeLookTest.LabelTextAndBackground/dark. GoogleTest requires these names to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Themes, ThemeLookTest, ::testing::ValuesIn(kLooks),
                         [](const auto& info) { return std::string(info.param.theme); });

TEST(StyleManagerTest, HoldsTheThreeSheetsFromResources)
{
    const StyleManager sheets;
    // The keys are compared as an ordered list, so a new theme has to be added here at its
    // alphabetical place. The assertion is fatal because the lookups below would otherwise compare
    // against values that may not exist.
    ASSERT_EQ(sheets.themes().keys(), (QStringList{u"colorwave"_s, u"dark"_s, u"light"_s}));
    EXPECT_EQ(sheets.get_dark_theme(), sheets.themes().value(u"dark"_s));
    EXPECT_EQ(sheets.get_light_theme(), sheets.themes().value(u"light"_s));
    EXPECT_EQ(sheets.get_colorwave_theme(), sheets.themes().value(u"colorwave"_s));
    // Looping over the container yields its values, the sheet texts, not the theme names.
    // Requiring a QPushButton rule catches a sheet that came back empty.
    for (const QString& sheet : sheets.themes())
        EXPECT_TRUE(sheet.contains(u"QPushButton"_s));
    // Guards against two names leading to the same sheet, which the checks of each getter against
    // its own key would not notice.
    EXPECT_NE(sheets.get_dark_theme(), sheets.get_light_theme());
    EXPECT_EQ(sheets.app(), nullptr);
}

} // namespace
} // namespace kestrova
