/*
 * Lays out the whole expense page in a real window and measures it, once for each theme. The
 * fixture applies font, palette and style sheet to the application, stores a few rows, then shows
 * the page and waits until it has loaded. The tests then compare live widget geometry with the
 * size of the text, so the measurements make sense only after that wait. One test measures the
 * filter bar, the other the table.
 */
#include "expense_widget_fixture.h"

#include "modules/expenses/widgets/expense_table_model.h"
#include "modules/expenses/widgets/expense_table_widget.h"
#include "modules/expenses/widgets/expense_tracker_widget.h"
#include "modules/expenses/widgets/filter_tab_widget.h"
#include "kit/themes/theme_palettes.h"
#include "kit/themes/theme_resources.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTest>

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

// The values push the widths: 1000000 is the widest amount, and names such as "Gifts & Donations"
// are long. The layout test expects exactly these six rows, so a row added here changes its count
// too.
const QByteArray kRows =
    "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n"
    "1,2025-03-01,Expense,Food & Dining,Restaurants,Cash,120,Lunch with the team,,\n"
    "2,2025-03-02,Income,Salary,Monthly Salary,Bank Transfer,85000,,,\n"
    "3,2025-03-03,Expense,Bills & Utilities,Electricity,UPI,2450.50,,,\n"
    "4,2025-03-04,Transfer,Gifts & Donations,Charity,Credit Card,1000000,,,\n"
    "5,2025-03-05,Expense,Food & Dining,Groceries,Cash,180,,,\n"
    "6,2025-03-06,Expense,Shopping,Electronics,Debit Card,15499,,,\n";

// The expense page in a 1400 x 900 main window, beside a sidebar of its
// configured width, under each theme as the shell applies it.
class ExpenseFilterBarLayout : public ExpenseWidgetFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // The order matters: the base fixture comes first because it supplies the store, the theme is
    // applied before any widget exists, and the rows are stored before the page is built to read
    // them.
    void SetUp() override
    {
        ExpenseWidgetFixture::SetUp();
        const QString theme = QString::fromLatin1(GetParam());
        init_theme_resources();
        QApplication::setFont(QFont(u"Segoe UI"_s, 9));
        qApp->setPalette(theme_palette(theme));
        qApp->setStyleSheet(read_theme_sheet(theme));
        put(kRows);
        // The sidebar's width is fixed and the page has stretch 1, so the page gets whatever is
        // left of the 1400 pixels. Adding both to this layout makes them children of window_,
        // which then owns them; page_ is a plain pointer for access.
        auto* layout = new QHBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* sidebar = new QWidget;
        sidebar->setFixedWidth(AppConfig{}.sidebar_width);
        layout->addWidget(sidebar);
        page_ = new ExpenseTrackerWidget(store_.get(), AppConfig{});
        layout->addWidget(page_, 1);
        window_.resize(1400, 900);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        ASSERT_TRUE(QTest::qWaitFor([this] { return page_->is_loaded(); }));
        // Lets layout requests posted during loading run before a test reads any geometry.
        QApplication::processEvents();
        // Set KESTROVA_EXPENSE_SNAPSHOT_DIR to keep a picture of the page for a look by eye.
        const QString folder = qEnvironmentVariable("KESTROVA_EXPENSE_SNAPSHOT_DIR");
        // SetUp runs for both tests, and the file name holds only the theme, so each theme ends up
        // with one picture, for instance expense_page_dark.png.
        if (!folder.isEmpty())
            window_.grab().save(folder + u"/expense_page_"_s + theme + u".png"_s);
    }

    // Style sheet and palette belong to the application, not to window_, and would otherwise carry
    // over into the next test of the same process.
    void TearDown() override
    {
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
        ExpenseWidgetFixture::TearDown();
    }

    QWidget window_;
    ExpenseTrackerWidget* page_ = nullptr;
};

// Gives failure messages a readable name, such as QPushButton "Apply". A widget of another kind
// gets its class name and empty quotes.
QString describe(const QWidget* control)
{
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (auto* combo = qobject_cast<const QComboBox*>(control))
        text = combo->currentText();
    else if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control))
        text = spin->text();
    return QString::fromLatin1(control->metaObject()->className()) + u" \""_s + text + u"\""_s;
}

// Every button, field and label of the bar gets the room its text asks for
// and lies wholly inside its box, which lies wholly inside the bar.
TEST_P(ExpenseFilterBarLayout, EveryControlShowsItsText)
{
    FilterTabWidget* bar = page_->filter_tabs();
    // The bar's left edge in window coordinates plus its width is its right edge, which must not
    // pass the window's.
    ASSERT_LE(bar->mapTo(&window_, QPoint(0, 0)).x() + bar->width(), window_.width());
    const auto boxes = bar->findChildren<QGroupBox*>();
    ASSERT_EQ(boxes.size(), 7);
    int controls = 0;
    for (const QGroupBox* box : boxes) {
        EXPECT_TRUE(bar->rect().contains(box->geometry())) << box->title().toStdString();
        for (QWidget* control : box->findChildren<QWidget*>()) {
            const bool shown_text = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                                    qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QLabel*>(control);
            // geometry() is relative to the parent, so it can be compared with the box's
            // contentsRect() only for direct children. findChildren also returns deeper widgets,
            // which are skipped here.
            if (!shown_text || !control->isVisible() || control->parentWidget() != box)
                continue;
            ++controls;
            const std::string what = box->title().toStdString() + ": " + describe(control).toStdString();
            EXPECT_GE(control->width(), control->sizeHint().width()) << what;
            EXPECT_GE(control->height(), control->fontMetrics().height()) << what;
            EXPECT_TRUE(box->contentsRect().contains(control->geometry())) << what;
        }
    }
    // Hidden and nested widgets are skipped without a word, so this count keeps the loop from
    // passing with nothing measured.
    EXPECT_GT(controls, 30);
}

// Beside the statistics panel, the table shows every column up to the amount
// whole, each wide enough for its widest text, and Notes starts in view.
TEST_P(ExpenseFilterBarLayout, TableShowsEveryAmountWhole)
{
    ExpenseTableWidget* table = page_->expense_table();
    QAbstractItemModel* model = table->model();
    ASSERT_EQ(model->rowCount(), 6);
    const QFontMetrics metrics(table->font());
    // An item view keeps the focus frame margin plus one pixel free on both sides of a cell's
    // text: with a margin of 2 that is 2 * (2 + 1) = 6 pixels.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    const int view_width = table->viewport()->width();
    // Walks the column enumerators as a range, so it relies on Date to Amount being consecutive
    // values.
    for (int column = ExpenseTableModel::Date; column <= ExpenseTableModel::Amount; ++column) {
        const std::string title = model->headerData(column, Qt::Horizontal).toString().toStdString();
        EXPECT_LE(table->columnViewportPosition(column) + table->columnWidth(column), view_width) << title;
        if (column == ExpenseTableModel::Category || column == ExpenseTableModel::SubCategory)
            continue; // long names may be elided; the short columns never are
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, column).data().toString();
            EXPECT_LE(metrics.horizontalAdvance(text) + margins, table->columnWidth(column))
                << title << ": " << text.toStdString();
        }
    }
    EXPECT_LT(table->columnViewportPosition(ExpenseTableModel::Notes), view_width);
}

INSTANTIATE_TEST_SUITE_P(Themes, ExpenseFilterBarLayout, ::testing::Values("dark", "light", "colorwave"));

} // namespace
} // namespace kestrova::expenses::testing
