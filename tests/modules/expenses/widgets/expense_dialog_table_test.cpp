/*
 * Drives the expense entry dialog and the expense table as a user would, with clicks, typed text
 * and selections, and checks what reaches the model or the signals. Dialog tests fill the child
 * widgets, click Save and read the record back by id. Table tests load three rows with fill and
 * compare the displayed texts or the ids carried by signals. Messages the dialog would show are
 * read from messages_, which must stay empty when a save succeeds.
 */
#include "expense_widget_fixture.h"

#include "modules/expenses/widgets/expense_entry_dialog.h"
#include "modules/expenses/widgets/expense_table_model.h"
#include "modules/expenses/widgets/expense_table_widget.h"
#include "modules/expenses/widgets/message_boxes.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

const QByteArray kHeader = "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n";

class ExpenseWidgets : public ExpenseWidgetFixture {
protected:

    // Widgets are found by their object names, so renaming one in the dialog breaks these tests.
    // The failure message carries the name that was looked for.
    template <typename T>
    static T* child(QWidget* parent, const QString& name)
    {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Clicks the real button instead of calling a slot, so the wiring of the button box is tested
    // too.
    static void save(ExpenseEntryDialog& dialog)
    {
        QTest::mouseClick(child<QDialogButtonBox>(&dialog, u"expenseDialogButtonBox"_s)->button(QDialogButtonBox::Save),
                          Qt::LeftButton);
    }
};

TEST_F(ExpenseWidgets, AddModeOffersDefaultsAndStoresWhatWasEntered)
{
    ExpenseEntryDialog dialog(&model());
    EXPECT_EQ(dialog.windowTitle(), u"Add New Expense"_s);
    auto* category = child<QComboBox>(&dialog, u"expenseCategoryCombo"_s);
    auto* sub = child<QComboBox>(&dialog, u"expenseSubcategoryCombo"_s);
    // The first category is preselected and its sub-categories are loaded with it.
    EXPECT_EQ(category->currentText(), u"Bills & Utilities"_s);
    EXPECT_EQ(sub->count(), 5);
    EXPECT_EQ(sub->itemText(0), u"Electricity"_s);
    EXPECT_EQ(child<QDateEdit>(&dialog, u"expenseDateEdit"_s)->date(), QDate(2025, 3, 14));

    // A typed category outside the list is allowed. It has no known sub-categories, so the second
    // list empties and its text has to be typed as well.
    category->setEditText(u"Pets"_s);
    EXPECT_EQ(sub->count(), 0);
    sub->setEditText(u"Vet visit"_s);
    child<QDoubleSpinBox>(&dialog, u"expenseAmountSpinbox"_s)->setValue(1250.75);
    // Text that looks like a spreadsheet formula must be stored and read back as it was typed.
    child<QTextEdit>(&dialog, u"expenseNotesEdit"_s)->setPlainText(u"=SUM(A1) check-up"_s);
    QSignalSpy saved(&dialog, &ExpenseEntryDialog::expense_saved);
    save(dialog);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(messages_.isEmpty());
    const std::optional<ExpenseRecord> stored = model().get_expense_by_id(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->category, u"Pets"_s);
    EXPECT_EQ(stored->sub_category, u"Vet visit"_s);
    EXPECT_EQ(stored->amount, 1250.75);
    EXPECT_EQ(stored->notes, u"=SUM(A1) check-up"_s);
    // Using a new category in an expense does not add it to the list of categories.
    EXPECT_FALSE(model().get_category_list().contains(u"Pets"_s));
}

TEST_F(ExpenseWidgets, TypedAmountWithSpacesAndThousandsCommasIsRead)
{
    ExpenseEntryDialog dialog(&model());
    auto* amount = child<QDoubleSpinBox>(&dialog, u"expenseAmountSpinbox"_s);
    // Selecting the existing text first makes the typed characters replace it instead of joining
    // it.
    amount->selectAll();
    QTest::keyClicks(amount, u" 1,250.50 "_s);
    // Parses the typed text at once, without waiting for Enter or a change of focus.
    amount->interpretText();
    EXPECT_DOUBLE_EQ(amount->value(), 1250.5);
}

TEST_F(ExpenseWidgets, EmptyCategoryShowsBothMessagesAndWritesNothing)
{
    ExpenseEntryDialog dialog(&model());
    child<QComboBox>(&dialog, u"expenseCategoryCombo"_s)->setEditText(QString());
    child<QComboBox>(&dialog, u"expenseSubcategoryCombo"_s)->setEditText(QString());
    save(dialog);
    // Both problems arrive in a single message, one per line. The amount and mode were left
    // untouched and are not complained about.
    EXPECT_EQ(messages_, QStringList{u"Validation Error: Category is required\nSub-category is required"_s});
    // The marker text shows that the refused save did not even create the file.
    EXPECT_EQ(contents(), QByteArray("<missing>"));
}

TEST_F(ExpenseWidgets, EditKeepsUnlistedTypeModeExactAmountAndCreatedAt)
{
    // The row is chosen to be awkward for the form: Debit and Unknown are values the combos do not
    // normally list, and 10.125 has more decimals than a QDoubleSpinBox keeps by default.
    put(kHeader + "4,2025-01-05,Debit,Food,Snacks,Unknown,10.125,old note,2024-12-01 08:00:00,2024-12-01 08:00:00\n");
    const std::optional<ExpenseRecord> before = model().get_expense_by_id(4);
    ASSERT_TRUE(before);
    ExpenseEntryDialog dialog(&model(), before);
    EXPECT_EQ(dialog.windowTitle(), u"Edit Expense"_s);
    EXPECT_EQ(child<QComboBox>(&dialog, u"expenseTypeCombo"_s)->currentText(), u"Debit"_s);
    EXPECT_EQ(child<QComboBox>(&dialog, u"expenseTransactionModeCombo"_s)->currentText(), u"Unknown"_s);
    child<QTextEdit>(&dialog, u"expenseNotesEdit"_s)->setPlainText(u"new note"_s);
    // One minute later, so that a renewed updated_at can be told from the old one while created_at
    // stays put.
    now_ = now_.addSecs(60);
    save(dialog);
    const std::optional<ExpenseRecord> after = model().get_expense_by_id(4);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->type, u"Debit"_s);
    EXPECT_EQ(after->transaction_mode, u"Unknown"_s);
    // The amount was not edited, so the stored value must come back exactly and not rounded to
    // what the spin box shows.
    EXPECT_EQ(after->amount, 10.125);
    EXPECT_EQ(after->notes, u"new note"_s);
    EXPECT_EQ(after->created_at, QDateTime(QDate(2024, 12, 1), QTime(8, 0)));
    EXPECT_EQ(model().get_all_expenses().cell(0, u"updated_at"_s), Cell(now_));
}

TEST_F(ExpenseWidgets, RetypedAmountIsStored)
{
    put(kHeader + "1,2025-01-05,Expense,Food,Snacks,Cash,10.125,,,\n");
    ExpenseEntryDialog dialog(&model(), model().get_expense_by_id(1));
    // The counterpart of the untouched amount: once the user changes the value, the new one
    // replaces the exact original.
    child<QDoubleSpinBox>(&dialog, u"expenseAmountSpinbox"_s)->setValue(20);
    save(dialog);
    EXPECT_EQ(model().get_expense_by_id(1)->amount, 20);
}

class ExpenseTable : public ExpenseWidgets {
protected:
    // The rows are not in date order, and the notes are 5, 60 and 50 characters long to lie on
    // both sides of the display limit.
    void fill()
    {
        put(kHeader + "1,2025-03-01,Expense,Food,Snacks,Cash,200,short,,\n"
                      "2,2025-03-03,Income,Salary,Job,UPI,1000,"
                      + QByteArray(60, 'n') + ",,\n"
                      "3,2025-02-20,Expense,Rent,Flat,UPI,99.5," + QByteArray(50, 'f') + ",,\n");
        table_.populate_table(model().get_all_expenses());
    }
    // Reads the texts through the view's own model, so the rows come in the order shown on screen,
    // after sorting.
    QStringList column(int c) const
    {
        QStringList texts;
        for (int row = 0; row < table_.model()->rowCount(); ++row)
            texts.append(table_.model()->index(row, c).data().toString());
        return texts;
    }
    ExpenseTableWidget table_;
};

TEST_F(ExpenseTable, ShowsRowsNewestFirstWithTheirTexts)
{
    // Attached before the rows are loaded, so the tester also watches the model while it is being
    // filled and aborts on a broken model rule.
    QAbstractItemModelTester tester(table_.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill();
    EXPECT_TRUE(table_.isColumnHidden(ExpenseTableModel::Id));
    EXPECT_EQ(column(ExpenseTableModel::Id), (QStringList{u"2"_s, u"1"_s, u"3"_s}));
    EXPECT_EQ(column(ExpenseTableModel::Date), (QStringList{u"03/03/2025"_s, u"01/03/2025"_s, u"20/02/2025"_s}));
    EXPECT_EQ(column(ExpenseTableModel::Amount), (QStringList{u"₹1000.00"_s, u"₹200.00"_s, u"₹99.50"_s}));
    // The 60-character note is cut to 47 characters plus three dots, 50 in total; a note of
    // exactly 50 is shown whole.
    EXPECT_EQ(column(ExpenseTableModel::Notes),
              (QStringList{QString(47, u'n') + u"..."_s, u"short"_s, QString(50, u'f')}));
    EXPECT_EQ(table_.model()->headerData(6, Qt::Horizontal).toString(), u"Amount"_s);
}

TEST_F(ExpenseTable, SortsAmountsAndDatesByValue)
{
    fill();
    table_.sortByColumn(ExpenseTableModel::Amount, Qt::AscendingOrder);
    // Sorted as text, ₹1000.00 would come before ₹200.00 and ₹99.50. The dates differ in the same
    // way: as text, 20/02/2025 would come last, not first.
    EXPECT_EQ(column(ExpenseTableModel::Amount), (QStringList{u"₹99.50"_s, u"₹200.00"_s, u"₹1000.00"_s}));
    table_.sortByColumn(ExpenseTableModel::Date, Qt::AscendingOrder);
    EXPECT_EQ(column(ExpenseTableModel::Date), (QStringList{u"20/02/2025"_s, u"01/03/2025"_s, u"03/03/2025"_s}));
    table_.sortByColumn(ExpenseTableModel::Category, Qt::DescendingOrder);
    EXPECT_EQ(column(ExpenseTableModel::Category), (QStringList{u"Salary"_s, u"Rent"_s, u"Food"_s}));
}

TEST_F(ExpenseTable, SelectionAndContextMenuReportIds)
{
    fill();
    QSignalSpy selected(&table_, &ExpenseTableWidget::expense_selected);
    QSignalSpy multi(&table_, &ExpenseTableWidget::expenses_multi_selected);
    QSignalSpy deleted(&table_, &ExpenseTableWidget::expense_delete_requested);
    QSignalSpy labels(&table_, &ExpenseTableWidget::label_requested);
    // Row 0 is the newest expense, id 2, and not the first row of the file.
    table_.selectRow(0);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toLongLong(), 2);
    EXPECT_EQ(table_.get_selected_expense_id(), 2);
    // Select adds to the current selection instead of replacing it, and Rows extends it over the
    // whole row. View row 2 holds id 3.
    table_.selectionModel()->select(table_.model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(multi.count(), 1);
    EXPECT_EQ(table_.get_selected_expense_ids(), (QList<qint64>{2, 3}));

    // The caller owns the menu, and building it separately lets the test inspect it without
    // popping it up.
    std::unique_ptr<QMenu> menu(table_.build_context_menu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->text());
    // The empty texts are separators, and they take up positions too: labelling is action 2 and
    // deleting is action 4.
    EXPECT_EQ(texts, (QStringList{u"📏 Column Resize"_s, QString(), u"🏷️ Add Label to 2 expenses"_s, QString(),
                                  u"🗑️ Delete 2 expense(s)"_s}));
    menu->actions().at(4)->trigger();
    // Deleting sends one signal per selected id, in selection order, while labelling sends a
    // single signal for the whole selection. These are requests, so the rows are still selected
    // when the label action is triggered.
    ASSERT_EQ(deleted.count(), 2);
    EXPECT_EQ(deleted.at(0).at(0).toLongLong(), 2);
    EXPECT_EQ(deleted.at(1).at(0).toLongLong(), 3);
    menu->actions().at(2)->trigger();
    ASSERT_EQ(labels.count(), 1);
}

TEST_F(ExpenseTable, DoubleClickRequestsAnEdit)
{
    fill();
    table_.resize(800, 300);
    table_.show();
    // The click positions depend on the laid-out geometry, so the window has to be on screen
    // before visualRect is used.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table_));
    QSignalSpy edit(&table_, &ExpenseTableWidget::expense_edit_requested);
    const QRect cell = table_.visualRect(table_.model()->index(1, ExpenseTableModel::Category));
    // A double click follows a press on the same cell, as a real one does.
    QTest::mouseClick(table_.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table_.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(edit.count(), 1);
    // View row 1 is the expense of 1 March, which has id 1.
    EXPECT_EQ(edit.at(0).at(0).toLongLong(), 1);
}

TEST_F(ExpenseTable, TableWithoutNeededColumnsStaysEmpty)
{
    // The table has a row but lacks columns such as amount and category. It must be shown as empty
    // and not as a partly filled row.
    Table partial({u"id"_s, u"date"_s});
    partial.append_row({Cell(1), Cell(u"2025-01-01"_s)});
    table_.populate_table(partial);
    EXPECT_EQ(table_.model()->rowCount(), 0);
}

} // namespace
} // namespace kestrova::expenses::testing
