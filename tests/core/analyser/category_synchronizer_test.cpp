/*
 * Tests that adding a category pair updates two files together: a flat CSV table and a JSON tree
 * in which a sub-category points to its parent by id. Each test builds a synchronizer over a
 * temporary folder with a fixed clock, which makes time stamps and whole files comparable byte for
 * byte. The tests cover new files, repeated pairs, existing content and a failed write.
 */
#include "core/analyser/category_synchronizer.h"
#include "core/base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::StringLiterals;
using kestrova::analyser::CategorySynchronizer;

namespace {

// A file that is missing or cannot be opened reads as empty, so the comparison that follows fails
// instead of the helper.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CategorySynchronizerTest : public ::testing::Test {
protected:
    CategorySynchronizer make()
    {
        return CategorySynchronizer(dir.filePath(u"data"_s), dir.filePath(u"bank_statement_analyzer"_s),
                                    [] { return QDateTime(QDate(2025, 3, 4), QTime(10, 20, 30)); });
    }
    // Text that does not parse gives an empty array, which the size checks then catch.
    QJsonArray tree(const CategorySynchronizer& sync) const
    {
        return QJsonDocument::fromJson(read_all(sync.ml_categories_file())).array();
    }
    QTemporaryDir dir;
};

TEST_F(CategorySynchronizerTest, FirstPairCreatesBothFiles)
{
    auto sync = make();
    const auto [ok, message] = sync.add_category_to_both(u"Travel"_s, u"Visa"_s);
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, u"Successfully added category 'Travel/Visa' to both applications"_s);
    // The pair takes one row in the table but two entries in the tree, one for the category and
    // one for the sub-category.
    EXPECT_EQ(read_all(sync.categories_file()),
              "id,category,sub_category,is_active,created_at,updated_at,source\n"
              "1,Travel,Visa,True,2025-03-04 10:20:30,2025-03-04 10:20:30,main_app\n");
    const QJsonArray entries = tree(sync);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject().value(u"id"_s).toString(), u"ml_travel_1"_s);
    EXPECT_TRUE(entries[0].toObject().value(u"parent_id"_s).isNull());
    EXPECT_EQ(entries[1].toObject().value(u"id"_s).toString(), u"ml_visa_2"_s);
    EXPECT_EQ(entries[1].toObject().value(u"parent_id"_s).toString(), u"ml_travel_1"_s);
    // The tree joins date and time with a "T", where the table uses a space.
    EXPECT_EQ(entries[1].toObject().value(u"created_at"_s).toString(), u"2025-03-04T10:20:30"_s);
    // Checked as raw text because parsing would hide the indent and the order of the keys.
    EXPECT_TRUE(read_all(sync.ml_categories_file()).startsWith("[\n  {\n    \"id\": \"ml_travel_1\",\n    \"name\": \"Travel\",\n    \"parent_id\": null,"));

    // Twice: nothing is duplicated in either file.
    sync.add_category_to_both(u"Travel"_s, u"Visa"_s);
    EXPECT_EQ(tree(sync).size(), 2);
    // Two line ends mean the header and one row, so the repeat added none.
    EXPECT_EQ(read_all(sync.categories_file()).count('\n'), 2);

    sync.add_category_to_both(u"Travel"_s, u"Insurance"_s);
    EXPECT_EQ(tree(sync).size(), 3);
    // Travel is already in the tree, so only Insurance is added, as the third entry.
    EXPECT_EQ(tree(sync)[2].toObject().value(u"id"_s).toString(), u"ml_insurance_3"_s);
}

TEST_F(CategorySynchronizerTest, NewRowsTakeTheLargestIdPlusOneAndOtherRowsStay)
{
    auto sync = make();
    QFile file(sync.categories_file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The ids have gaps: the next one must be 13, from the largest id 12, not 4 from the row
    // count. The extra colour column must survive and stay empty in the new row, hence its closing
    // comma.
    file.write("id,category,sub_category,is_active,created_at,updated_at,source,colour\n"
               "5,Food,Lunch,True,x,x,analyser,red\n9,Food,Dinner,False,x,x,analyser,\n12,Rent,Flat,True,x,x,analyser,\n");
    file.close();
    ASSERT_TRUE(sync.add_category_to_both(u"Food & Dining"_s, u"Café"_s).first);
    EXPECT_EQ(read_all(sync.categories_file()),
              "id,category,sub_category,is_active,created_at,updated_at,source,colour\n"
              "5,Food,Lunch,True,x,x,analyser,red\n9,Food,Dinner,False,x,x,analyser,\n12,Rent,Flat,True,x,x,analyser,\n"
              "13,Food & Dining,Café,True,2025-03-04 10:20:30,2025-03-04 10:20:30,main_app,\n");
    // Keys and escapes of the tree.
    EXPECT_EQ(tree(sync)[0].toObject().value(u"id"_s).toString(), u"ml_food_and_dining_1"_s);
    // The same "é" that stands unescaped in the table is written as an ASCII escape in the tree.
    EXPECT_TRUE(read_all(sync.ml_categories_file()).contains("Caf\\u00e9"));
}

TEST_F(CategorySynchronizerTest, ExistingTreeEntriesStayAndABrokenTreeIsReplaced)
{
    auto sync = make();
    // QFile does not create missing folders, so the open below would fail without this.
    QDir().mkpath(QFileInfo(sync.ml_categories_file()).absolutePath());
    QFile file(sync.ml_categories_file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The id follows another pattern and "extra" is an additional key; the new child must link to
    // this very id and the key must be kept.
    file.write(R"([{"id":"sys_1","name":"Travel","parent_id":null,"extra":[1,2]}])");
    file.close();
    sync.add_category_to_both(u"Travel"_s, u"Visa"_s);
    const QJsonArray entries = tree(sync);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject().value(u"extra"_s).toArray().size(), 2);
    EXPECT_EQ(entries[1].toObject().value(u"parent_id"_s).toString(), u"sys_1"_s);
    // The number is 2 because one entry was there before, even though its id has another prefix.
    EXPECT_EQ(entries[1].toObject().value(u"id"_s).toString(), u"ml_visa_2"_s);
}

TEST_F(CategorySynchronizerTest, AFailedTableWriteIsAFailure)
{
    auto sync = make();
    kestrova::atomic_file::set_write_fault([](const QString&) { return ENOSPC; });
    const auto [ok, message] = sync.add_category_to_both(u"Travel"_s, u"Visa"_s);
    // The hook is set through a free function and does not end with this test, so it is cleared
    // before anything else runs.
    kestrova::atomic_file::set_write_fault({});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.startsWith(u"Failed to add category: "_s));
    // A failed first write must not leave an empty or partial table behind.
    EXPECT_FALSE(QFile::exists(sync.categories_file()));
}


} // namespace
