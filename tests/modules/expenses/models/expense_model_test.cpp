/*
 * Exercises the expense record and the data model against a real CSV file in a temporary folder.
 * The record tests cover validation and construction from loose values; the model tests write raw
 * bytes with put, read them back through the model, and check how rows are normalised, cached,
 * shared between models and changed. Time comes from the now_ clock of the fixture, so cache
 * expiry and timestamps are moved by hand. Rows are read before a change wherever a test is about
 * the cache, since otherwise nothing would be cached yet.
 */
#include "expense_test_fixture.h"

#include "modules/expenses/models/expense_read_ahead.h"
#include "modules/expenses/models/expense_table.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

// Rows appended to this header need ten fields in this order, which is why the short ones end in
// ",,,": empty notes, created_at and updated_at.
const QByteArray kHeader = "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n";

// The problems list is compared as a whole, so both the wording and the order of the messages
// matter.
struct ValidationCase {
    const char* name;
    QString category, sub_category, mode;
    double amount;
    QStringList problems;
};

// GoogleTest finds this overload by argument lookup and prints the case name on failure instead of
// the raw bytes of the struct.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class ExpenseValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ExpenseValidation, ListsProblemsInOrder)
{
    const ValidationCase& c = GetParam();
    ExpenseRecord r;
    r.category = c.category;
    r.sub_category = c.sub_category;
    r.transaction_mode = c.mode;
    r.amount = c.amount;
    EXPECT_EQ(r.validate(), c.problems);
}

// NaN and infinity give the same message as 0 and -5, so the amount check has to demand a finite
// value and not merely compare with 0. A transaction mode must be present, but it need not be a
// known one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpenseValidation,
    ::testing::Values(
        ValidationCase{"valid", u"Food"_s, u"Snacks"_s, u"Cash"_s, 0.01, {}},
        ValidationCase{"all_wrong", {}, {}, {}, 0,
                       {u"Category is required"_s, u"Sub-category is required"_s,
                        u"Amount must be greater than 0"_s, u"Transaction mode is required"_s}},
        ValidationCase{"negative", u"Food"_s, u"Snacks"_s, u"Cash"_s, -5, {u"Amount must be greater than 0"_s}},
        ValidationCase{"not_a_number", u"Food"_s, u"Snacks"_s, u"Cash"_s, std::nan(""),
                       {u"Amount must be greater than 0"_s}},
        ValidationCase{"infinite", u"Food"_s, u"Snacks"_s, u"Cash"_s, HUGE_VAL,
                       {u"Amount must be greater than 0"_s}},
        ValidationCase{"unknown_mode_is_fine", u"Food"_s, u"Snacks"_s, u"Barter"_s, 10, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DateCase {
    const char* name;
    QString text;
    QDate expected; // invalid: today
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class ExpenseRecordDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ExpenseRecordDate, ReadsTextOrFallsBackToToday)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 0));
    // The clock is passed in as a callable, so the fallback date can be compared with a fixed day,
    // 2025-03-14.
    const ExpenseRecord r = ExpenseRecord::from_dict({{u"date"_s, GetParam().text}}, [&] { return now; });
    EXPECT_EQ(r.date, GetParam().expected.isValid() ? GetParam().expected : now.date());
    EXPECT_EQ(r.updated_at, now);
}

// One-digit months and days are accepted. Text that looks like a date but names no real day, such
// as 2025-02-30, is treated like a plain word and yields today.
INSTANTIATE_TEST_SUITE_P(Cases, ExpenseRecordDate,
                         ::testing::Values(DateCase{"plain", u"2025-07-06"_s, QDate(2025, 7, 6)},
                                           DateCase{"single_digits", u"2025-7-6"_s, QDate(2025, 7, 6)},
                                           DateCase{"month_13", u"2025-13-01"_s, {}},
                                           DateCase{"feb_30", u"2025-02-30"_s, {}},
                                           DateCase{"word", u"yesterday"_s, {}},
                                           DateCase{"empty", u""_s, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpenseRecord, RowKeepsCreatedAtAndRenewsUpdatedAt)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 0));
    // No date is given here, so the row checked below carries the day of the clock. Of the two
    // equal timestamps passed in, created_at survives and updated_at is replaced by the clock.
    const ExpenseRecord r = ExpenseRecord::from_dict(
        {{u"created_at"_s, u"2024-01-02 03:04:05"_s}, {u"updated_at"_s, u"2024-01-02 03:04:05"_s},
         {u"amount"_s, 5.5}, {u"id"_s, qlonglong(7)}},
        [&] { return now; });
    EXPECT_EQ(r.created_at, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(r.updated_at, now);
    EXPECT_EQ(r.id, 7);
    const QVariantMap row = row_to_map(r.to_dict());
    EXPECT_EQ(row.value(u"date"_s).toString(), u"2025-03-14"_s);
    EXPECT_EQ(row.value(u"created_at"_s).toString(), u"2024-01-02 03:04:05"_s);
}

using ExpenseModel = ExpenseFixture;

TEST_F(ExpenseModel, HeaderOnlyFileReadsAsEmptyTableWithTenColumns)
{
    put(kHeader);
    const Table table = model().get_all_expenses();
    EXPECT_EQ(table.columns(), expense_columns());
    EXPECT_EQ(table.row_count(), 0);
}

// Rows 6 to 11 are dropped: amounts that are text, zero or negative, and dates that are
// unreadable, empty or impossible. Row 1 becomes Expense because lower-case "income" is not
// matched as Income, and row 5 because its type is blank.
TEST_F(ExpenseModel, NormalisesTypesAmountsAndDates)
{
    put(kHeader + "1,2025-01-01,income,Food,A,Cash,10,,,\n"
                  "2,2025-01-02,Transfer,Food,A,Cash,20,,,\n"
                  "3,2025-01-03,Credit,Food,A,Cash,30,,,\n"
                  "4,2025-01-04,Debit,Food,A,Cash,40,,,\n"
                  "5,2025-01-05,,Food,A,Cash,50,,,\n"
                  "6,2025-01-06,Expense,Food,A,Cash,abc,,,\n"
                  "7,2025-01-07,Expense,Food,A,Cash,0,,,\n"
                  "8,2025-01-08,Expense,Food,A,Cash,-5,,,\n"
                  "9,someday,Expense,Food,A,Cash,5,,,\n"
                  "10,,Expense,Food,A,Cash,5,,,\n"
                  "11,2025-02-30,Expense,Food,A,Cash,5,,,\n"
                  "12,2025-01-12,Expense,,,,\"1,250.50\",,,\n");
    const Table table = model().get_all_expenses();
    EXPECT_EQ(column_texts(table, u"id"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"12"_s}));
    EXPECT_EQ(column_texts(table, u"type"_s), (QStringList{u"Expense"_s, u"Transfer"_s, u"Credit"_s,
                                                           u"Debit"_s, u"Expense"_s, u"Expense"_s}));
    // Row index 5 is id 12, the last survivor. Its quoted "1,250.50" loses the thousands comma and
    // becomes 1250.5, and its blank category does not cause the row to be dropped.
    EXPECT_EQ(table.cell(5, u"amount"_s), Cell(1250.5));
    EXPECT_EQ(table.cell(5, u"category"_s), Cell(QString()));
    EXPECT_EQ(table.cell(0, u"date"_s).kind(), CellKind::DateTime);
}

// Each case leaves columns out of the file or adds one, then looks at a single column of the table
// that was read.
struct MissingColumnCase {
    const char* name;
    QByteArray csv;
    QString column;
    QStringList expected; // of the surviving rows
};

void PrintTo(const MissingColumnCase& c, std::ostream* os) { *os << c.name; }

// ExpenseFixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ExpenseMissingColumns : public ExpenseFixture, public ::testing::WithParamInterface<MissingColumnCase> {};

TEST_P(ExpenseMissingColumns, AddsTheColumnAsThePartSays)
{
    put(GetParam().csv);
    const Table table = model().get_all_expenses();
    EXPECT_EQ(table.columns(), expense_columns());
    EXPECT_EQ(column_texts(table, GetParam().column), GetParam().expected);
}

// A missing type, sub_category or transaction_mode is filled with a default. Without a date or
// amount column no row survives. Missing ids are numbered before bad rows are dropped, so when the
// first of two rows has amount 0 the remaining one keeps id 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpenseMissingColumns,
    ::testing::Values(
        MissingColumnCase{"no_type", "id,date,category,amount\n1,2025-01-01,Food,5\n2,2025-01-02,Food,6\n", u"type"_s,
                          {u"Expense"_s, u"Expense"_s}},
        MissingColumnCase{"no_id_numbers_before_drop", "date,category,amount\n2025-01-01,Food,0\n2025-01-02,Food,6\n",
                          u"id"_s, {u"2"_s}},
        MissingColumnCase{"no_sub_category", "id,date,category,amount\n1,2025-01-01,Food,5\n", u"sub_category"_s,
                          {u"General"_s}},
        MissingColumnCase{"no_mode", "id,date,category,amount\n1,2025-01-01,Food,5\n", u"transaction_mode"_s,
                          {u"Unknown"_s}},
        MissingColumnCase{"no_date", "id,category,amount\n1,Food,5\n", u"id"_s, {}},
        MissingColumnCase{"no_amount", "id,date,category\n1,2025-01-01,Food\n", u"id"_s, {}},
        MissingColumnCase{"extra_column_dropped", "id,date,category,amount,colour\n1,2025-01-01,Food,5,red\n",
                          u"category"_s, {u"Food"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExpenseModel, CacheServesCopiesForThirtySecondsThenReReads)
{
    put(kHeader + "1,2025-01-01,Expense,Food,A,Cash,10,,,\n");
    Table first = model().get_all_expenses();
    // Changing the returned table must not reach the cached one; the read at 29999 ms below still
    // shows Food, neither "Changed" nor the new content on disk.
    first.set_cell(0, first.column_index(u"category"_s), Cell(u"Changed"_s));
    put(kHeader + "1,2025-01-01,Expense,Rent,A,Cash,10,,,\n");
    now_ = now_.addMSecs(29999);
    EXPECT_EQ(model().get_all_expenses().cell(0, u"category"_s), Cell(u"Food"_s));
    // This brings the age of the cache to exactly 30000 ms, the first moment at which the same
    // model looks at the file again.
    now_ = now_.addMSecs(1);
    EXPECT_EQ(model().get_all_expenses().cell(0, u"category"_s), Cell(u"Rent"_s));
}

// Every model over one store shares one read of the file while it is current.
TEST_F(ExpenseModel, ModelsOverOneStoreShareOneReadAndItGoesWithTheLast)
{
    put(kHeader + "1,2025-01-01,Expense,Food,A,Cash,10,,,\n");
    // A weak pointer watches the snapshot without keeping it alive, so the test can tell when its
    // last owner lets go.
    std::weak_ptr<const ExpenseSnapshot> shared;
    {
        const auto first = model().processed_snapshot();
        ExpenseDataModel other(store_.get(), [this] { return now_; });
        EXPECT_EQ(other.processed_snapshot().get(), first.get());
        EXPECT_EQ(other.get_all_expenses().cell(0, u"category"_s), Cell(u"Food"_s));
        shared = first;
    }
    // The second model and the local pointer ended with the block above, which leaves model_ as
    // the last owner. Whatever lets models find each other's read must therefore not own it.
    model_.reset();
    EXPECT_TRUE(shared.expired());
}

// Both cases end with the same two categories in the file; they differ in how the change gets
// there.
struct ShareEndCase {
    const char* name;
    bool through_store; // else the file is edited on disk
};

void PrintTo(const ShareEndCase& c, std::ostream* os) { *os << c.name; }

class SharedReadEnds : public ExpenseFixture, public ::testing::WithParamInterface<ShareEndCase> {};

TEST_P(SharedReadEnds, ANewModelReadsTheChangedFile)
{
    put(kHeader + "1,2025-01-01,Expense,Food,A,Cash,10,,,\n");
    // Holding this pointer keeps the old snapshot alive, so the new model could still be handed it
    // if the change went unnoticed.
    const auto before = model().processed_snapshot();
    if (GetParam().through_store) {
        // The writer is a separate model, so the change has to invalidate the shared read and not
        // just the writer's own cache.
        ExpenseDataModel writer(store_.get(), [this] { return now_; });
        ASSERT_TRUE(writer.add_expense(record(u"Rent"_s, 99.5)));
    } else {
        put(kHeader + "1,2025-01-01,Expense,Food,A,Cash,10,,,\n2,2025-01-02,Expense,Rent,A,Cash,99.5,,,\n");
    }
    // A fresh model has no 30-second cache of its own, so what it returns depends on whether the
    // shared read is still current.
    ExpenseDataModel later(store_.get(), [this] { return now_; });
    const auto after = later.processed_snapshot();
    EXPECT_NE(after.get(), before.get());
    ASSERT_EQ(after->table.row_count(), 2);
    EXPECT_EQ(after->table.cell(1, u"category"_s), Cell(u"Rent"_s));
    EXPECT_EQ(before->table.row_count(), 1); // a view holding the old read keeps it whole
}

INSTANTIATE_TEST_SUITE_P(Changes, SharedReadEnds,
                         ::testing::Values(ShareEndCase{"store_write", true}, ShareEndCase{"edited_on_disk", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExpenseModel, ReadAheadHoldsTheReadUntilTheStoreChangesTheFile)
{
    put(kHeader + "1,2025-01-01,Expense,Food,A,Cash,10,,,\n");
    QObject holder;
    // Waiting makes sure the read is complete before the view asks for it. The holder stays in
    // scope to the end of the test, so the expiry seen below comes from the write and not from the
    // holder's destruction.
    read_expenses_ahead(store_.get(), &holder).wait();
    std::weak_ptr<const ExpenseSnapshot> shared;
    {
        ExpenseDataModel view(store_.get(), [this] { return now_; });
        const auto snapshot = view.processed_snapshot();
        EXPECT_EQ(snapshot->table.row_count(), 1);
        shared = snapshot;
    }
    EXPECT_FALSE(shared.expired()); // the next view finds it ready
    // This is the first use of model() in the test, so until now no model outside the block above
    // could have kept the snapshot alive.
    ASSERT_TRUE(model().add_expense(record(u"Rent"_s, 99.5)));
    EXPECT_TRUE(shared.expired());
    EXPECT_EQ(model().get_all_expenses().row_count(), 2);
}

TEST_F(ExpenseModel, AddThroughSameInstanceDropsTheCache)
{
    put(kHeader + "1,2025-01-01,Expense,Food,A,Cash,10,,,\n");
    EXPECT_EQ(model().get_all_expenses().row_count(), 1);
    ASSERT_TRUE(model().add_expense(record(u"Rent"_s, 99.5)));
    const Table table = model().get_all_expenses();
    ASSERT_EQ(table.row_count(), 2);
    // The new row gets the id after the existing 1.
    EXPECT_EQ(table.cell(1, u"id"_s), Cell(2));
    EXPECT_EQ(table.cell(1, u"amount"_s), Cell(99.5));
}

// Both writes must be refused before the file is touched, and each refusal reports one error. The
// fixture's record sets no transaction mode, yet none is reported missing, so a
// default-constructed record already carries one.
TEST_F(ExpenseModel, InvalidRecordIsRefusedAndLeavesTheFileByteIdentical)
{
    put(kHeader + "1,2025-01-01,Expense,Food,A,Cash,10,,,\n");
    const QByteArray before = contents();
    ExpenseRecord bad = record({}, 0);
    EXPECT_FALSE(model().add_expense(bad));
    EXPECT_FALSE(model().update_expense(1, bad));
    EXPECT_EQ(contents(), before);
    ASSERT_EQ(errors_->count(), 2);
    EXPECT_EQ(error_texts().first(), u"Validation errors: Category is required, Amount must be greater than 0"_s);
}

TEST_F(ExpenseModel, TransferIsStoredAndReadBackAsTransfer)
{
    // No file was put in place first, so this add also shows that a fresh store can take its first
    // row, which gets id 1.
    ASSERT_TRUE(model().add_expense(record(u"Savings"_s, 500, QDate(2025, 3, 1), u"Transfer"_s)));
    EXPECT_EQ(model().get_expense_by_id(1)->type, u"Transfer"_s);
}

TEST_F(ExpenseModel, UpdateKeepsCreatedAtAndStoresEveryField)
{
    ASSERT_TRUE(model().add_expense(record(u"Food"_s, 10)));
    std::optional<ExpenseRecord> stored = model().get_expense_by_id(1);
    ASSERT_TRUE(stored);
    const QDateTime created = stored->created_at;
    // Moving the clock an hour on makes a kept created_at distinguishable from a renewed
    // updated_at.
    now_ = now_.addSecs(3600);
    stored->amount = 12.25;
    // Quotes, commas and a line break are the characters that need quoting in CSV; the note must
    // come back unchanged.
    stored->notes = u"with \"quotes\", commas\nand a line"_s;
    stored->apply_construction_rules([this] { return now_; });
    ASSERT_TRUE(model().update_expense(1, *stored));
    const std::optional<ExpenseRecord> again = model().get_expense_by_id(1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->created_at, created);
    EXPECT_EQ(again->amount, 12.25);
    EXPECT_EQ(again->notes, stored->notes);
    EXPECT_EQ(model().get_all_expenses().cell(0, u"updated_at"_s), Cell(now_));
}

// An absent id gives an empty optional on reading and false on deleting. Removing id 1 does not
// renumber the rest: Rent is still found under 2.
TEST_F(ExpenseModel, DeleteAndByIdOfAbsentId)
{
    ASSERT_TRUE(model().add_expense(record(u"Food"_s, 10)));
    ASSERT_TRUE(model().add_expense(record(u"Rent"_s, 20)));
    EXPECT_FALSE(model().get_expense_by_id(9));
    ASSERT_TRUE(model().delete_expense(1));
    EXPECT_FALSE(model().get_expense_by_id(1));
    EXPECT_EQ(model().get_expense_by_id(2)->category, u"Rent"_s);
    EXPECT_FALSE(model().delete_expense(1));
}

TEST_F(ExpenseModel, HandEditedFileWithControlCharactersAndLongNotesReads)
{
    const QByteArray notes(5000, 'x');
    // The hex escape ends after 01 because the next letter, o, is not a hex digit. The control
    // character has to stay in the category, and the 5000-character note must not be cut.
    put(kHeader + "1,2025-01-01,Expense,Fo\x01od,A,Cash,10,\"" + notes + "\",,\n");
    const std::optional<ExpenseRecord> r = model().get_expense_by_id(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->notes.size(), 5000);
    EXPECT_EQ(r->category, u"Fo\x01od"_s);
}

} // namespace
} // namespace kestrova::expenses::testing
