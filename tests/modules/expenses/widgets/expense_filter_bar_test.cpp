/*
 * Checks how filter choices become stored keys and result rows, first on the filter state alone
 * and then through the bar's own controls. ExpenseFilterState builds the state over the fixture's
 * model, and ExpenseFilterBar adds a bar that writes into that same state. A test usually stores
 * rows, sets filters or clicks, then reads the keys, the last result or the active label. Small
 * tables are filtered within the call, so their results can be read at once; the large one goes
 * through a worker and has to be waited for.
 */
#include "modules/expenses/models/expense_test_fixture.h"

#include "modules/expenses/widgets/expense_filter_widget.h"
#include "modules/expenses/widgets/filter_tab_widget.h"
#include "modules/expenses/widgets/filter_worker_thread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

const QByteArray kHeader = "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n";

// `rows` rows over the days before 2025-03-14, three categories, all three types.
QByteArray many_rows(int rows)
{
    const char* categories[][2] = {{"Food", "Snacks"}, {"Shopping", "Clothes"}, {"Food & Dining", "Coffee"}};
    const char* types[] = {"Expense", "Income", "Transfer", "Expense"};
    QByteArray out = kHeader;
    for (int i = 1; i <= rows; ++i) {
        const auto& c = categories[i % 3];
        out += QByteArray::number(i) + ',' + QDate(2025, 3, 14).addDays(-(i % 90)).toString(u"yyyy-MM-dd"_s).toLatin1()
               + ',' + types[i % 4] + ',' + c[0] + ',' + c[1] + ",Cash," + QByteArray::number(10 + (i * 37) % 900)
               + ",,,\n";
    }
    return out;
}

// Reduces a table to its ids in row order, so comparing two lists checks both which rows were
// found and their order.
QStringList ids(const Table& table)
{
    QStringList texts;
    for (qsizetype row = 0; row < table.row_count(); ++row)
        texts.append(table.cell(row, u"id"_s).to_display_text());
    return texts;
}

class ExpenseFilterState : public ExpenseFixture {
protected:
    // Built on first use, which lets a test store its rows before the widget sees the model. Later
    // calls return the same object with the filters set so far.
    ExpenseFilterWidget& filters()
    {
        if (!filters_)
            filters_ = std::make_unique<ExpenseFilterWidget>(&model());
        return *filters_;
    }
    // Applies and waits for the filters_changed that ends it.
    void apply_and_wait()
    {
        QSignalSpy changed(&filters(), &ExpenseFilterWidget::filters_changed);
        filters().apply_filters_immediately();
        if (changed.isEmpty())
            ASSERT_TRUE(changed.wait(5000));
    }
    std::unique_ptr<ExpenseFilterWidget> filters_;
};

// 4500 rows are enough to start the worker, while the 300 of the next test are not. With
// many_rows, the dates from 1 January to 1 March are the rows whose i % 90 lies between 13 and 72,
// so each filter drops some rows and keeps others.
TEST_F(ExpenseFilterState, WorkerAboveTheThresholdAndDirectPathGiveTheSameRows)
{
    put(many_rows(4500));
    filters().set_category_filter({u"Food"_s, u"Shopping"_s});
    filters().set_amount_range(100.0, 700.0);
    filters().set_date_range(QDate(2025, 1, 1), QDate(2025, 3, 1));
    filters().set_transaction_types(QStringList{u"Expense"_s, u"Transfer"_s});
    QSignalSpy changed(&filters(), &ExpenseFilterWidget::filters_changed);
    filters().apply_filters_immediately();
    ASSERT_NE(filters().filter_worker(), nullptr);
    // The worker comes into being in the apply call, so its progress can be watched only from here
    // on.
    QSignalSpy progress(filters().filter_worker(), &FilterWorkerThread::filtering_progress);
    ASSERT_TRUE(changed.wait(5000));
    const Table threaded = filters().last_result();
    const Table direct = model().get_expenses_by_filters(filters().get_current_filters());
    // Two empty results would be equal as well; this makes sure that the comparison below has rows
    // to compare.
    EXPECT_GT(direct.row_count(), 100);
    EXPECT_EQ(ids(threaded), ids(direct));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
}

TEST_F(ExpenseFilterState, SmallTablesApplyDirectlyAndAtOnce)
{
    put(many_rows(300));
    QSignalSpy changed(&filters(), &ExpenseFilterWidget::filters_changed);
    filters().apply_filters_immediately();
    // Read straight after the call with no event loop in between, so the signal must have been
    // emitted inside it.
    EXPECT_EQ(changed.count(), 1);
    // An empty list of types is a filter that matches no row, unlike an absent one, which lets
    // every type through. That is why the result below has 0 rows.
    filters().set_transaction_types(QStringList());
    filters().apply_filters_immediately();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(filters().filter_worker(), nullptr);
    EXPECT_EQ(filters().last_result().row_count(), 0);
}

// The two setters differ on empty input: the empty type list stays as a key and counts as active,
// while the empty category filter leaves its key unset. Hence a count of 1, which the edit to the
// copy must not change.
TEST_F(ExpenseFilterState, StateIsACopyAndCountsEveryKey)
{
    filters().set_transaction_types(QStringList());
    filters().set_category_filter({});
    ExpenseFilters copy = filters().get_current_filters();
    copy.categories = QStringList{u"Food"_s};
    EXPECT_EQ(filters().get_active_filter_count(), 1);
    EXPECT_FALSE(filters().get_current_filters().categories);
    EXPECT_EQ(filters().get_result_limit(), 5000);
}

// A preset is stored as ordinary filter keys, so one preset can count as several active filters:
// the first one here counts as four. The high value preset has a lower bound of 200 and no upper
// bound, which std::nullopt stands for.
TEST_F(ExpenseFilterState, PresetsStoreTheirKeys)
{
    put(many_rows(30));
    filters().apply_preset_by_name(u"Last 30 Days Income"_s);
    EXPECT_EQ(filters().get_active_filter_count(), 4);
    EXPECT_EQ(filters().get_current_filters().last_n_days, 30);

    filters().apply_preset_by_name(u"High Value Expenses (>₹200)"_s);
    const ExpenseFilters high = filters().get_current_filters();
    EXPECT_EQ(high.amount_range, (AmountRange{200.0, std::nullopt}));
    for (qsizetype row = 0; row < filters().last_result().row_count(); ++row)
        EXPECT_GE(filters().last_result().cell(row, u"amount"_s).to_double().value_or(0), 200);

    // Only "Food & Dining" of the preset's two names is a known category.
    filters().apply_preset_by_name(u"This Month's Food Expenses"_s);
    EXPECT_EQ(filters().get_current_filters().categories, QStringList{u"Food & Dining"_s});
}

TEST_F(ExpenseFilterState, PresetWithUnknownCategoriesFindsNothingRatherThanEverything)
{
    put(many_rows(30));
    ASSERT_TRUE(model().toggle_category_status(11, false)); // the five Shopping pairs
    for (qint64 id = 12; id <= 15; ++id)
        ASSERT_TRUE(model().toggle_category_status(id, false));
    // The filter widget reads the known categories again after the toggles, so that the preset is
    // matched against the reduced list.
    filters().populate_categories();
    filters().apply_preset_by_name(u"This Week's Shopping"_s);
    const Table shown = model().get_expenses_by_filters(filters().get_current_filters());
    for (qsizetype row = 0; row < shown.row_count(); ++row)
        EXPECT_EQ(shown.cell(row, u"category"_s), Cell(u"Shopping"_s));
    // The comparison filter has the same week and type but no category. Among the newest rows the
    // expenses are row 3 (Food, 11 March) and row 4 (Shopping, 10 March), so losing the category
    // key would show as many rows as this filter does and fail the strict comparison.
    EXPECT_LT(shown.row_count(), model().get_expenses_by_filters([] {
        ExpenseFilters f;
        f.date_filter = u"this_week"_s;
        f.transaction_types = QStringList{u"Expense"_s};
        return f;
    }()).row_count());
}

// The category set beforehand is the state that has to survive: the count stays 1 and no listener
// is told to reload.
TEST_F(ExpenseFilterState, UnknownPresetChangesNothingAndEmitsNothing)
{
    filters().set_category_filter({u"Food"_s});
    QSignalSpy changed(&filters(), &ExpenseFilterWidget::filters_changed);
    filters().apply_preset_by_name(u"No such preset"_s);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(filters().get_active_filter_count(), 1);
}

// Calls the limiting function directly with a limit of 5, since going through the widget would
// take more than 5000 matches. All 30 row positions are offered as candidates, and 30 - 5 = 25 are
// reported as left out.
TEST_F(ExpenseFilterState, NewestRowsAreKeptBeyondTheLimit)
{
    put(many_rows(30));
    const auto snapshot = model().processed_snapshot();
    std::vector<qsizetype> all(30);
    for (qsizetype i = 0; i < 30; ++i)
        all[size_t(i)] = i;
    const LimitedRows limited = newest_rows(snapshot->index, all, 5);
    EXPECT_EQ(limited.left_out, 25);
    // Rows 1 to 5 are the newest (13 to 9 March); kept in file order.
    QStringList dates;
    for (const qsizetype row : limited.rows)
        dates.append(snapshot->table.cell(row, u"date"_s).datetime_value().date().toString(u"MM-dd"_s));
    EXPECT_EQ(dates, (QStringList{u"03-13"_s, u"03-12"_s, u"03-11"_s, u"03-10"_s, u"03-09"_s}));
}

class ExpenseFilterBar : public ExpenseFilterState {
protected:
    // Builds the bar over filters() on first use and fills its presets, so a test can pick a
    // preset without further setup. Categories are not filled in here; tests that need them call
    // populate_categories themselves.
    FilterTabWidget& bar()
    {
        if (!bar_) {
            bar_ = std::make_unique<FilterTabWidget>(&filters());
            bar_->populate_presets(filters().preset_names());
        }
        return *bar_;
    }
    // Finds a button by its exact visible text and takes the first match. Apply buttons and Clear
    // All are looked up by object name in the tests instead. A text that is not found is reported
    // as a failure with that text.
    QAbstractButton* button(const QString& text)
    {
        for (QAbstractButton* b : bar().findChildren<QAbstractButton*>()) {
            if (b->text() == text)
                return b;
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    void click(const QString& text) { QTest::mouseClick(button(text), Qt::LeftButton); }
    // Declared in the derived fixture, so it is destroyed before filters_, which the bar points
    // to.
    std::unique_ptr<FilterTabWidget> bar_;
};

// Two states that look alike are kept apart: an empty list of types counts as one active filter
// and shows no rows, while all types ticked removes the key and counts as none. Unticking Income
// from there stores the two types that remain.
TEST_F(ExpenseFilterBar, DeselectAllShowsNothingAndSelectAllRemovesTheKey)
{
    put(many_rows(40));
    click(u"Deselect All"_s);
    EXPECT_EQ(filters().get_current_filters().transaction_types, QStringList());
    EXPECT_EQ(bar().active_label()->text(), u"(1 active)"_s);
    EXPECT_EQ(filters().last_result().row_count(), 0);
    click(u"Select All"_s);
    EXPECT_FALSE(filters().get_current_filters().transaction_types);
    EXPECT_EQ(bar().active_label()->text(), u"(0 active)"_s);
    static_cast<QCheckBox*>(button(u"Income"_s))->setChecked(false);
    EXPECT_EQ(filters().get_current_filters().transaction_types, (QStringList{u"Expense"_s, u"Transfer"_s}));
}

// One pair of values for the custom amount fields; `sets` says whether applying them should leave
// an amount range in the filters.
struct CustomAmountCase {
    const char* name;
    double min, max;
    bool sets;
};
// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const CustomAmountCase& c, std::ostream* os) { *os << c.name; }

class ExpenseFilterBarAmount : public ExpenseFilterBar, public ::testing::WithParamInterface<CustomAmountCase> {};

// The fields' defaults, 0 and 1000, mean no limit, so applying them stores no range. Moving either
// end by one, to 999 or to 1, already counts as a choice and stores one.
TEST_P(ExpenseFilterBarAmount, CustomRangeClearsOnlyAtItsDefaults)
{
    auto spins = bar().findChildren<QDoubleSpinBox*>();
    ASSERT_EQ(spins.size(), 2);
    spins[0]->setValue(GetParam().min);
    spins[1]->setValue(GetParam().max);
    QTest::mouseClick(bar().findChild<QPushButton*>(u"expenseFilterAmountApply"_s), Qt::LeftButton);
    EXPECT_EQ(filters().get_current_filters().amount_range.has_value(), GetParam().sets);
}

// The lambda turns the case name into the test's suffix, so names may hold only letters, digits
// and underscores and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Cases, ExpenseFilterBarAmount,
                         ::testing::Values(CustomAmountCase{"defaults", 0, 1000, false},
                                           CustomAmountCase{"lower_max", 0, 999, true},
                                           CustomAmountCase{"raised_min", 1, 1000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected dates are counted from Friday 14 March 2025. Last week is the whole Monday to
// Sunday before, 3 to 9 March; last month is 1 to 28 February; and the last 1 day is today alone,
// so today counts as one of the N days.
TEST_F(ExpenseFilterBar, DateButtonsStoreRanges)
{
    put(many_rows(40));
    // The date filter holds either a named key or a DateRange; std::get throws if a button stored
    // a named key instead of a range.
    const auto range = [this] { return std::get<DateRange>(*filters().get_current_filters().date_filter); };
    click(u"Last Week"_s);
    EXPECT_EQ(range(), (DateRange{u"range"_s, QDate(2025, 3, 3), QDate(2025, 3, 9)}));
    click(u"Last Month"_s);
    EXPECT_EQ(range(), (DateRange{u"range"_s, QDate(2025, 2, 1), QDate(2025, 2, 28)}));
    // QDoubleSpinBox does not derive from QSpinBox, so the two amount fields cannot be picked up
    // here.
    bar().findChild<QSpinBox*>()->setValue(1);
    QTest::mouseClick(bar().findChild<QPushButton*>(u"expenseFilterLastDaysApply"_s), Qt::LeftButton);
    EXPECT_EQ(range(), (DateRange{u"range"_s, QDate(2025, 3, 14), QDate(2025, 3, 14)}));
    EXPECT_EQ(ids(filters().last_result()), ids(model().get_expenses_by_filters(filters().get_current_filters())));
    bar().findChildren<QRadioButton*>().at(0)->click(); // the date box's "All"
    EXPECT_FALSE(filters().get_current_filters().date_filter);
}

// Choosing Food cuts the list to Coffee and Snacks, and the Coffee chosen before stays because
// Food still has it. Choosing Rent leaves only Flat, so the choice falls back to the placeholder
// and the stored key goes with it; otherwise Rent would be combined with Coffee and match nothing.
TEST_F(ExpenseFilterBar, CategoryNarrowsSubCategoriesAndKeepsAChoiceStillOffered)
{
    put(kHeader + "1,2025-03-01,Expense,Food,Snacks,Cash,20,,,\n"
                  "2,2025-03-02,Expense,Food,Coffee,Cash,20,,,\n"
                  "3,2025-03-03,Expense,Rent,Flat,Cash,20,,,\n");
    bar().populate_categories({u"Food"_s, u"Rent"_s}, {u"Coffee"_s, u"Flat"_s, u"Snacks"_s});
    bar().subcategory_combo()->setCurrentText(u"Coffee"_s);
    EXPECT_EQ(filters().get_current_filters().sub_categories, QStringList{u"Coffee"_s});
    bar().category_combo()->setCurrentText(u"Food"_s);
    QStringList offered;
    for (int i = 0; i < bar().subcategory_combo()->count(); ++i)
        offered.append(bar().subcategory_combo()->itemText(i));
    EXPECT_EQ(offered, (QStringList{u"All Sub-categories"_s, u"Coffee"_s, u"Snacks"_s}));
    EXPECT_EQ(filters().get_current_filters().sub_categories, QStringList{u"Coffee"_s});
    // The offered list above was already right while the timer is still running, so the narrowing
    // does not wait for it.
    EXPECT_TRUE(bar().subcategory_update_timer()->isActive());
    bar().category_combo()->setCurrentText(u"Rent"_s);
    EXPECT_EQ(bar().subcategory_combo()->currentText(), u"All Sub-categories"_s);
    EXPECT_FALSE(filters().get_current_filters().sub_categories);
    EXPECT_EQ(filters().get_current_filters().categories, QStringList{u"Rent"_s});
    QTRY_VERIFY(!bar().subcategory_update_timer()->isActive());
    // Once the timer has run out the list still holds two entries, the placeholder and Flat.
    EXPECT_EQ(bar().subcategory_combo()->count(), 2);
}

TEST_F(ExpenseFilterBar, RefreshKeepsTheSelectionAndOffersNewCategories)
{
    put(many_rows(40));
    bar().populate_categories({u"Food"_s}, {});
    bar().category_combo()->setCurrentText(u"Food"_s);
    bar().populate_categories({u"Food"_s, u"Pets"_s}, {});
    EXPECT_EQ(bar().category_combo()->currentText(), u"Food"_s);
    // Index 2, because the placeholder is entry 0 and Food is entry 1.
    EXPECT_EQ(bar().category_combo()->findText(u"Pets"_s), 2);
    EXPECT_EQ(filters().get_current_filters().categories, QStringList{u"Food"_s});
    // Food is no longer offered, so its key has to go too; otherwise the table would stay filtered
    // by a category the combo cannot show.
    bar().populate_categories({u"Pets"_s}, {});
    EXPECT_FALSE(filters().get_current_filters().categories);
}

// Applying with the placeholder still selected must not emit, as each emission makes listeners
// reload. Clear All is then tried with a preset and an amount button both in force, and has to
// reset the count, the label and the date box's radio button together.
TEST_F(ExpenseFilterBar, PresetPlaceholderDoesNothingAndClearAllResets)
{
    put(many_rows(40));
    QSignalSpy changed(&filters(), &ExpenseFilterWidget::filters_changed);
    QTest::mouseClick(bar().findChild<QPushButton*>(u"expenseFilterPresetApply"_s), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    bar().preset_combo()->setCurrentText(u"Last 30 Days Income"_s);
    QTest::mouseClick(bar().findChild<QPushButton*>(u"expenseFilterPresetApply"_s), Qt::LeftButton);
    EXPECT_EQ(bar().active_label()->text(), u"(4 active)"_s);
    click(u"₹500+"_s);
    QTest::mouseClick(bar().findChild<QPushButton*>(u"expenseFilterClearAll"_s), Qt::LeftButton);
    EXPECT_EQ(filters().get_active_filter_count(), 0);
    EXPECT_EQ(bar().active_label()->text(), u"(0 active)"_s);
    EXPECT_TRUE(static_cast<QRadioButton*>(bar().findChildren<QRadioButton*>().at(0))->isChecked());
}

} // namespace
} // namespace kestrova::expenses::testing
