// A new installation joining an account: its default categories never become
// second copies of the account's, and a pair the user switched off stays off.

#include "core/cloud/sync_merge.h"
#include "core/store/data_manager.h"
#include "modules/expenses/models/expense_data_model.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

const QString kModule = u"expenses"_s;
const QString kFile = u"categories.csv"_s;

// Two stores in separate folders play two computers: account_ holds what the account already has,
// joining_ is the new installation. SetUp leaves the account with the defaults and Coffee switched
// off.
class JoiningInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        account_ = std::make_unique<DataManager>(tmp_.filePath(u"first"_s));
        account_->set_clock([this] { return now_; });
        joining_ = std::make_unique<DataManager>(tmp_.filePath(u"second"_s));
        // Thirty days later than the account. If default rows were stamped with the clock, the new
        // computer's Coffee would look newer than the user's switch-off and win the merge.
        joining_->set_clock([this] { return now_.addDays(30); });
        // The account: defaults written on the first computer, then Coffee switched off.
        ExpenseDataModel first(account_.get(), [this] { return now_; });
        // Constructing the model has already written the defaults, so the row can be looked up by
        // name to get the id that the toggle needs.
        ASSERT_TRUE(first.toggle_category_status(row_id(first.get_categories(), u"Coffee"_s), false));
    }

    // Takes the first row whose sub-category matches, whatever its category. If there is none the
    // test is marked as failed and 0 comes back, which keeps the helper usable inside an
    // expression.
    static qint64 row_id(const Table& table, const QString& sub)
    {
        for (qsizetype row = 0; row < table.row_count(); ++row) {
            if (table.cell(row, u"sub_category"_s).to_display_text() == sub)
                return *table.cell(row, u"id"_s).to_int();
        }
        ADD_FAILURE() << "no " << sub.toStdString();
        return 0;
    }
    static int count_of(const Table& table, const QString& sub)
    {
        int count = 0;
        for (qsizetype row = 0; row < table.row_count(); ++row)
            count += table.cell(row, u"sub_category"_s).to_display_text() == sub;
        return count;
    }
    // A missing row reads as inactive, so a test that expects false also checks with count_of that
    // the row is there.
    static bool active(const Table& table, const QString& sub)
    {
        for (qsizetype row = 0; row < table.row_count(); ++row) {
            if (table.cell(row, u"sub_category"_s).to_display_text() == sub)
                return table.cell(row, u"is_active"_s).to_display_text() == u"True";
        }
        return false;
    }
    // What the first sync's download does: the account's file, written through the store.
    void download_account_file()
    {
        joining_->write_csv(kModule, kFile, account_->read_csv(kModule, kFile));
    }

    // Declared before the stores, and so destroyed after them: the folder outlives the objects
    // working in it, and now_ outlives the clocks that read it.
    QTemporaryDir tmp_;
    QDateTime now_{QDate(2025, 3, 14), QTime(9, 15, 2)};
    std::unique_ptr<DataManager> account_;
    std::unique_ptr<DataManager> joining_;
};

TEST_F(JoiningInstallation, DefaultsWaitForTheFirstDownloadAndThenFindTheAccountsFile)
{
    // Must come before the model is constructed, since construction is what writes the defaults.
    joining_->hold_defaults();
    ExpenseDataModel model(joining_.get(), [this] { return now_.addDays(30); });
    EXPECT_FALSE(joining_->file_exists(kModule, kFile)) << "nothing seeded before the account's files came";
    download_account_file();
    // Released only after the account's file is in place, so the defaults that were waiting find a
    // file and leave it as it is.
    joining_->release_defaults();
    const Table table = model.get_categories();
    EXPECT_EQ(table.row_count(), 60);
    EXPECT_EQ(count_of(table, u"Coffee"_s), 1);
    EXPECT_FALSE(active(table, u"Coffee"_s));
}

TEST_F(JoiningInstallation, DefaultsReleasedWithoutAnAccountFileAreSeededOnce)
{
    joining_->hold_defaults();
    ExpenseDataModel model(joining_.get(), [this] { return now_.addDays(30); });
    // Two models wait on the same hold. Releasing it must seed the file once, giving 60 rows and
    // not 120.
    ExpenseDataModel second(joining_.get(), [this] { return now_.addDays(30); });
    joining_->release_defaults();
    EXPECT_EQ(model.get_categories().row_count(), 60);
}

TEST_F(JoiningInstallation, DefaultsSeededBeforeTheDownloadMergeAsTheSameRows)
{
    // A slow network, or no hold: this computer wrote its defaults first.
    ExpenseDataModel model(joining_.get(), [this] { return now_.addDays(30); });
    const Table local = joining_->read_csv(kModule, kFile);
    const Table remote = account_->read_csv(kModule, kFile);
    // A first sync has no earlier common state that could tell which side changed, so the two
    // Coffee rows are settled by their stamps: the account's bears the edit of 14 March, the local
    // one still its older default stamp.
    const std::optional<SyncBase> no_base;
    const Table merged = merge_for_sync({local, remote, no_base}).merged;
    EXPECT_EQ(merged.row_count(), 60) << "every default once, not twice";
    EXPECT_EQ(count_of(merged, u"Coffee"_s), 1);
    EXPECT_FALSE(active(merged, u"Coffee"_s)) << "the user's switch-off is the later edit";
    // A pair that neither side edited has to come through the merge still switched on.
    EXPECT_TRUE(active(merged, u"Groceries"_s));
}

} // namespace
} // namespace kestrova::expenses::testing
