/*
 * Checks how the expense model keeps its category file: the defaults written on first use and the
 * rules for adding, renaming, switching off and deleting pairs. The tests act through the
 * fixture's model() and then look at the file's bytes, the returned lists or the messages in
 * error_texts(). Ids follow the order in the file, so the defaults have 1 to 60 and the first pair
 * added gets 61.
 */
#include "expense_test_fixture.h"
#include "core/store/default_rows.h"

#include "support/log_capture.h"

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

using ExpenseCategories = ExpenseFixture;

TEST_F(ExpenseCategories, FirstUseWritesTheSixtyDefaultPairsTheSameOnEveryInstallation)
{
    // The call alone is enough: the first use creates the model, and that writes the file.
    model();
    const QList<QByteArray> lines = contents(u"categories.csv"_s).split('\n');
    EXPECT_EQ(lines.first(), "id,category,sub_category,is_active,created_at,updated_at");
    // Stamps come from the pair, not the clock, and lie before any edit a user can make.
    const QString first = default_rows::stamp_text(u"Food & Dining/Restaurants"_s);
    EXPECT_EQ(lines.at(1), "1,Food & Dining,Restaurants,True," + first.toUtf8() + ',' + first.toUtf8());
    // Index 60 is the sixtieth pair, because the header takes index 0.
    EXPECT_TRUE(lines.at(60).startsWith("60,Other,Savings,True,200"));
    // The stamp depends on the whole pair, so the same sub-category under two categories gets two
    // different stamps.
    EXPECT_NE(default_rows::stamp_text(u"Shopping/Groceries"_s), default_rows::stamp_text(u"Food & Dining/Groceries"_s));
    const QStringList names = model().get_category_list();
    EXPECT_EQ(names.size(), 12);
    // The list is sorted by name; in the file Food & Dining comes first.
    EXPECT_EQ(names.first(), u"Bills & Utilities"_s);
    EXPECT_EQ(model().get_subcategory_list(u"Bills & Utilities"_s).first(), u"Electricity"_s);
    EXPECT_EQ(model().get_subcategory_list().count(u"Groceries"_s), 1);
    // The default file has no category_type column, so asking for a type matches none of its rows.
    EXPECT_TRUE(model().get_category_list(u"expense"_s).isEmpty());
    EXPECT_EQ(model().get_categories(u"expense"_s).row_count(), 0);
}

TEST_F(ExpenseCategories, AnExistingFileIsNeverTouched)
{
    // Written before the first model() call, which would otherwise seed the file. Even a file of
    // zero bytes counts as existing.
    put("", u"categories.csv"_s);
    model();
    EXPECT_EQ(contents(u"categories.csv"_s), QByteArray());
    EXPECT_TRUE(model().get_category_list().isEmpty());
}

TEST_F(ExpenseCategories, AddWidensTheFileAndRefusesTheSecondSamePair)
{
    // The defaults already contain this pair, and still the first add succeeds; the row it writes
    // is what makes the second one a duplicate. That row alone has the type "expense", hence the
    // single name in the last check.
    ASSERT_TRUE(model().add_category(u"Food & Dining"_s, u"Restaurants"_s));
    EXPECT_EQ(contents(u"categories.csv"_s).split('\n').first(),
              "id,category,sub_category,is_active,created_at,updated_at,source,category_type,color,icon,"
              "ml_parent_id,ml_child_id");
    EXPECT_FALSE(model().add_category(u"Food & Dining"_s, u"Restaurants"_s));
    EXPECT_EQ(error_texts(), QStringList{u"Category/subcategory combination already exists"_s});
    EXPECT_EQ(model().get_category_list(u"expense"_s), QStringList{u"Food & Dining"_s});
}

TEST_F(ExpenseCategories, RenameRefusesAnotherRowsPairAndReactivates)
{
    // Switching off hides the pair from the lists that offer choices, but its row stays, so the
    // table still has 60.
    ASSERT_TRUE(model().toggle_category_status(1, false));
    EXPECT_FALSE(model().get_subcategory_list(u"Food & Dining"_s).contains(u"Restaurants"_s));
    EXPECT_EQ(model().get_categories().row_count(), 60);
    EXPECT_FALSE(model().update_category(1, u"Food & Dining"_s, u"Groceries"_s));
    EXPECT_EQ(error_texts().last(), u"Category/subcategory combination already exists"_s);
    // Row 1 is still switched off here; the rename makes it active again, which is why Dinners
    // appears in the list.
    ASSERT_TRUE(model().update_category(1, u"Food & Dining"_s, u"Dinners"_s));
    EXPECT_TRUE(model().get_subcategory_list(u"Food & Dining"_s).contains(u"Dinners"_s));
    EXPECT_FALSE(model().update_category(99, u"X"_s, u"Y"_s));
    EXPECT_EQ(error_texts().last(), u"Category not found"_s);
}

TEST_F(ExpenseCategories, DeleteIsRefusedWhileInUse)
{
    ExpenseRecord r = record(u"Food & Dining"_s, 10);
    r.sub_category = u"Restaurants"_s;
    ASSERT_TRUE(model().add_expense(r));
    // An income record counts as use just like an expense, so the message speaks of 2.
    r.type = u"Income"_s;
    ASSERT_TRUE(model().add_expense(r));
    EXPECT_FALSE(model().delete_category(1));
    EXPECT_EQ(error_texts().last(),
              u"Cannot delete category 'Food & Dining - Restaurants' as it is being used in 2 expense(s)"_s);
    ASSERT_TRUE(model().delete_expense(1));
    ASSERT_TRUE(model().delete_expense(2));
    EXPECT_TRUE(model().delete_category(1));
    EXPECT_EQ(model().get_categories().row_count(), 59);
}

TEST_F(ExpenseCategories, HostileNamesAreStoredAndReportedAsGiven)
{
    // The names contain place markers like those of QString::arg. Filling a message step by step
    // would replace markers inside a name already inserted, so the expected text has them
    // unchanged.
    const QString name = u"=cmd|' /C calc'!A0 %1 %2"_s;
    ASSERT_TRUE(model().add_category(name, u"%3"_s));
    ExpenseRecord r = record(name, 10);
    r.sub_category = u"%3"_s;
    ASSERT_TRUE(model().add_expense(r));
    const qint64 id = 61;
    EXPECT_FALSE(model().delete_category(id));
    EXPECT_EQ(error_texts().last(), u"Cannot delete category '"_s + name + u" - %3' as it is being used in 1 expense(s)"_s);
}

// A mirror that fails in either of two ways: it returns an error, or throws when fail_to_run is
// set. It notes the pair first, so a throwing call is recorded too.
class FakeMirror : public CategoryMirror {
public:
    MirrorResult add_category_to_both(const QString& category, const QString& sub_category) override
    {
        pairs.append(category + u'/' + sub_category);
        if (fail_to_run)
            throw std::runtime_error("analyser folder missing");
        return {false, u"file locked"_s};
    }
    QStringList pairs;
    bool fail_to_run = false;
};

TEST_F(ExpenseCategories, MirrorFailuresAreLoggedAndDoNotChangeTheResult)
{
    auto mirror = std::make_shared<FakeMirror>();
    model().set_category_mirror(mirror);
    kestrova::testing::LogCapture log;
    EXPECT_TRUE(model().add_category(u"Pets"_s, u"Food"_s));
    mirror->fail_to_run = true;
    EXPECT_TRUE(model().add_category(u"Pets"_s, u"Vet"_s));
    // Refused as a duplicate before the mirror is asked, so the list below holds two pairs after
    // three calls.
    EXPECT_FALSE(model().add_category(u"Pets"_s, u"Vet"_s));
    EXPECT_EQ(mirror->pairs, (QStringList{u"Pets/Food"_s, u"Pets/Vet"_s}));
    EXPECT_TRUE(log.contains(u"Failed to sync category with bank analyzer: file locked"_s));
    EXPECT_TRUE(log.contains(u"Could not sync category with bank analyzer: analyser folder missing"_s));
}

} // namespace
} // namespace kestrova::expenses::testing
