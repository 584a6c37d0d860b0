#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/firebase_rest.h"
#include "core/cloud/firebase_sync_engine.h"
#include "core/http/http_client.h"
#include "core/store/data_manager.h"
#include "support/eventually.h"
#include "support/firebase_stand_in.h"
#include "shell/modal_answerer.h"
#include "core/cloud/remote_table_codec.h"
#include "shell/settings/change_password_dialog.h"
#include "shell/settings/firebase_account_widget.h"
#include "shell/settings/sync_control_widget.h"
#include "shell/settings/automatic_sync.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kestrova::testing::eventually;

namespace {

class CloudTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kestrova::HttpClient::set_default_timeout_ms(10000);
        // The returned id is the key of this user's remote data, as in
        // users/<local_id>/data/expenses/expenses.
        local_id = stand_in.add_user(u"asha@example.com"_s, u"old-secret"_s);
        kestrova::DirectFirebaseClientOptions options;
        options.web_config = stand_in.web_config();
        options.working_dir = root.path();
        client = std::make_unique<kestrova::DirectFirebaseClient>(root.filePath(u"app"_s), options);
        client->set_remember_session(false);
    }
    // Kept void because ASSERT_TRUE needs it. A failure ends this helper but not the calling test,
    // which then runs on signed out.
    void sign_in() { ASSERT_TRUE(client->sign_in_with_email_password(u"asha@example.com"_s, u"old-secret"_s).first); }
    // Each call builds a separate engine on the same store and client, with its metadata file kept
    // inside the temporary root. Enabling sync in the config does not sign in; tests that transfer
    // data call sign_in() themselves.
    std::shared_ptr<kestrova::FirebaseSyncEngine> engine()
    {
        kestrova::SyncEngineOptions options;
        options.metadata_file = root.filePath(u"meta/sync_metadata.json"_s);
        kestrova::SecureFirebaseConfig config;
        config.enabled = true;
        options.config = config;
        return std::make_shared<kestrova::FirebaseSyncEngine>(&store, client.get(), options);
    }
    // Signed in, an expense file whose upload failed with the database down.
    std::shared_ptr<kestrova::FirebaseSyncEngine> engine_with_a_change_waiting()
    {
        sign_in();
        QDir(store.data_dir()).mkpath(u"expenses"_s);
        QFile local(store.get_file_path(u"expenses"_s, u"expenses.csv"_s));
        // EXPECT_TRUE instead of ASSERT_TRUE, since the latter cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(local.open(QIODevice::WriteOnly));
        local.write("id,category\n1,Food\n");
        local.close();
        auto sync_engine = engine();
        // The database stays down after this helper returns, so a caller that wants a later sync
        // to succeed has to bring it up again first.
        stand_in.set_database_down(true);
        sync_engine->sync_module(u"expenses"_s);
        return sync_engine;
    }
    template <typename W>
    static QPushButton* button(W& widget, const QString& text)
    {
        // The template keyword is required because findChildren is a member template of the
        // dependent type W. The text has to match exactly, emoji included, or the result is
        // nullptr.
        for (auto* b : widget.template findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    kestrova::testing::FirebaseStandIn stand_in;
    QTemporaryDir root;
    kestrova::DataManager store{root.filePath(u"data"_s)};
    std::unique_ptr<kestrova::DirectFirebaseClient> client;
    QString local_id;
};

TEST_F(CloudTabsTest, AccountTabShowsTheSignedInUser)
{
    {
        // Scoped so that the signed-out widget is gone before the sign-in; the signed-in state is
        // checked on a newly built widget.
        kestrova::FirebaseAccountWidget signed_out(nullptr, client.get());
        EXPECT_FALSE(button(signed_out, u"Change Password"_s)->isEnabled());
        EXPECT_EQ(signed_out.findChildren<QLabel*>()[0]->text(), u"⚠️ Please sign in to view account information"_s);
    }
    sign_in();
    kestrova::FirebaseAccountWidget widget(nullptr, client.get());
    EXPECT_EQ(widget.findChildren<QLabel*>()[0]->text(), u"✅ Firebase is available and configured (Secure Backend)"_s);
    const auto labels = widget.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == local_id; }));
    EXPECT_TRUE(button(widget, u"Change Password"_s)->isEnabled());
}

TEST(SecureUserTest, FallsBackAcrossKeyForms)
{
    // The uid is taken from "localId", and a missing display name stays unset instead of becoming
    // an empty string. An empty record still gets the email "unknown".
    const auto user = kestrova::SecureUser::from_record({{u"localId"_s, u"u1"_s}, {u"email"_s, u"a@b.c"_s}});
    EXPECT_EQ(user.uid, u"u1"_s);
    EXPECT_FALSE(user.display_name.has_value());
    EXPECT_EQ(kestrova::SecureUser::from_record({}).email, u"unknown"_s);
}

TEST_F(CloudTabsTest, SignOutAskedNoKeepsTheSessionAndYesEndsIt)
{
    sign_in();
    kestrova::FirebaseAccountWidget widget(nullptr, client.get());
    int quits = 0;
    // Replaces the quit action with a counter. It is compared with 1 only at the end, which covers
    // both runs: No must not quit, and Yes must quit exactly once.
    widget.set_quit([&] { ++quits; });
    {
        kestrova::test::ModalAnswerer answerer({QMessageBox::No});
        widget.sign_out();
        EXPECT_TRUE(client->is_authenticated());
        // value(0) gives a default entry when no box was seen, so the check fails instead of
        // reading out of range. No being the default button means that a stray Enter keeps the
        // session.
        EXPECT_EQ(answerer.seen.value(0).default_button, QMessageBox::No);
    }
    kestrova::test::ModalAnswerer answerer({QMessageBox::Yes});
    widget.sign_out();
    EXPECT_FALSE(client->is_authenticated());
    EXPECT_EQ(quits, 1);
    // Entry 0 is the question and entry 1 the notice that follows a confirmed sign-out.
    EXPECT_EQ(answerer.seen.value(1).title, u"Signed Out"_s);
}

// One refused input: the three fields in the order of the dialog's line edits, then the status
// text expected. The name becomes the last part of the test's name, so it has to be unique and
// alphanumeric.
struct PasswordCase {
    const char* name;
    QString current, fresh, confirm, status;
};

class PasswordChecksTest : public CloudTabsTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordChecksTest, RefusedBeforeAnyCall)
{
    sign_in();
    kestrova::ChangePasswordDialog dialog(nullptr, client.get());
    const auto edits = dialog.findChildren<QLineEdit*>();
    edits[0]->setText(GetParam().current);
    edits[1]->setText(GetParam().fresh);
    edits[2]->setText(GetParam().confirm);
    // Counted after signing in, so only requests made by the dialog could raise it. An equal count
    // afterwards shows that the input was refused locally.
    const int before = int(stand_in.requests().size());
    dialog.change_password();
    EXPECT_EQ(dialog.findChild<QLabel*>(u"passwordStatus"_s)->text(), GetParam().status);
    EXPECT_EQ(int(stand_in.requests().size()), before);
}

// The cases also fix the order of the checks. Two empty new passwords are equal and too short, yet
// ask for all fields; "abc" and "abd" are too short as well, yet report the mismatch. Only
// "abcde", equal but with 5 characters, reaches the length rule of 6.
INSTANTIATE_TEST_SUITE_P(
    Checks, PasswordChecksTest,
    ::testing::Values(PasswordCase{"Empty", u"old-secret"_s, u""_s, u""_s, u"Please fill all fields"_s},
                      PasswordCase{"Mismatch", u"old-secret"_s, u"abc"_s, u"abd"_s, u"New passwords don't match"_s},
                      PasswordCase{"Short", u"old-secret"_s, u"abcde"_s, u"abcde"_s,
                                   u"Password must be at least 6 characters"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudTabsTest, ChangePasswordChecksTheCurrentOneAndSetsTheNewOne)
{
    sign_in();
    kestrova::ChangePasswordDialog dialog(nullptr, client.get());
    const auto edits = dialog.findChildren<QLineEdit*>();
    edits[0]->setText(u"wrong-one"_s);
    edits[1]->setText(u"new-secret"_s);
    edits[2]->setText(u"new-secret"_s);
    dialog.change_password();
    // Waits for the background attempt to finish before the fields are used again. The status text
    // gets its own wait, so the test does not depend on which of the two changes first.
    ASSERT_TRUE(eventually([&] { return !dialog.is_busy(); }));
    auto* status = dialog.findChild<QLabel*>(u"passwordStatus"_s);
    EXPECT_TRUE(eventually([&] { return status->text() == u"Failed to change password. Check current password."_s; }));
    EXPECT_EQ(stand_in.password_of(u"asha@example.com"_s), u"old-secret"_s);

    // Only the current password is replaced. The second attempt relies on the dialog keeping both
    // new password fields after a failure.
    edits[0]->setText(u"old-secret"_s);
    kestrova::test::ModalAnswerer answerer;
    dialog.change_password();
    ASSERT_TRUE(eventually([&] { return !answerer.seen.isEmpty(); }));
    EXPECT_EQ(answerer.seen[0].text, u"Password changed successfully!"_s);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stand_in.password_of(u"asha@example.com"_s), u"new-secret"_s);
    EXPECT_TRUE(client->is_authenticated());
    // The session has to survive the change: the client's token must be one the service still
    // accepts, not merely be present.
    EXPECT_TRUE(stand_in.is_valid_id_token(client->id_token()));
}

// The identity service holds the request: the dialog shows it is busy, the
// event loop keeps turning, and closing the dialog does not wait for the
// service (the change finishes on its own once answered).
TEST_F(CloudTabsTest, ChangePasswordHeldByTheServiceLeavesTheWindowAnswering)
{
    sign_in();
    auto dialog = std::make_unique<kestrova::ChangePasswordDialog>(nullptr, client.get());
    const auto edits = dialog->findChildren<QLineEdit*>();
    edits[0]->setText(u"old-secret"_s);
    edits[1]->setText(u"new-secret"_s);
    edits[2]->setText(u"new-secret"_s);
    // Set after sign_in(), otherwise the sign-in would be the request held.
    stand_in.hold_next_requests(1);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);
    dialog->change_password();
    ASSERT_TRUE(stand_in.wait_until_held(1));
    // Ten ticks at 20 ms need about 200 ms of running event loop, which a password call blocking
    // the GUI thread would prevent.
    ASSERT_TRUE(eventually([&] { return ticks >= 10; }));
    EXPECT_TRUE(dialog->is_busy());
    EXPECT_EQ(dialog->findChild<QLabel*>(u"passwordStatus"_s)->text(), u"Changing password..."_s);
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    QElapsedTimer closing;
    closing.start();
    // The request is still held here, so a close that waited for the answer would overrun the 1000
    // ms limit; the HTTP time-out is set to 10000 ms.
    dialog->reject();
    dialog.reset();
    EXPECT_LT(closing.elapsed(), 1000);
    stand_in.release_held_requests();
    EXPECT_TRUE(eventually([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 20000));
}

TEST_F(CloudTabsTest, RestClientUpdatePasswordRefusesABadToken)
{
    // Uses the REST client directly and without signing in; the refusal comes back as a result
    // with ok false and status 400.
    const kestrova::FirebaseRestClient rest(client->rest_endpoints());
    const auto result = rest.update_password(u"not-a-token"_s, u"new-secret"_s);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, 400);
}

TEST_F(CloudTabsTest, SyncTabUploadsAndDownloadsReportingEachFile)
{
    sign_in();
    QDir(store.data_dir()).mkpath(u"expenses"_s);
    QFile local(store.get_file_path(u"expenses"_s, u"expenses.csv"_s));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n"
                "1,2025-01-05,Expense,Food,,UPI,250,lunch,,\n");
    // Closed before the upload so that the buffered rows are on disk when the engine reads the
    // file.
    local.close();
    QFile other(store.get_file_path(u"expenses"_s, u"categories.csv"_s));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("category,sub_category\nFood,Lunch\n");
    other.close();

    auto sync_engine = engine();
    kestrova::SyncControlWidget widget(sync_engine, &store, nullptr, client.get());
    EXPECT_TRUE(button(widget, u"📤 Sync To Firebase"_s)->isEnabled());
    {
        kestrova::test::ModalAnswerer answerer({QMessageBox::Yes});
        widget.sync_to_firebase();
        ASSERT_TRUE(eventually([&] { return widget.log_text().contains(u"📤 Upload to Firebase completed!"_s); }));
    }
    EXPECT_TRUE(widget.log_text().contains(u"   ✅ expenses uploaded successfully (2 files)"_s));
    // The remote path is the module followed by the file name without .csv, hence "expenses"
    // twice.
    EXPECT_TRUE(stand_in.value(u"users/"_s + local_id + u"/data/expenses/expenses"_s).isObject());

    // The remote keeps one file; the other is removed there.
    stand_in.set_value(u"users/"_s + local_id + u"/data/expenses/categories"_s, QJsonValue::Null);
    // Emptied so that rows found at the end can only have come from the download.
    QFile::resize(store.get_file_path(u"expenses"_s, u"expenses.csv"_s), 0);
    {
        kestrova::test::ModalAnswerer answerer({QMessageBox::Yes});
        widget.sync_from_firebase();
        ASSERT_TRUE(eventually([&] { return widget.log_text().contains(u"📥 Download from Firebase completed!"_s); }));
    }
    const QString log = widget.log_text();
    EXPECT_TRUE(log.contains(u"      ✅ Downloaded and saved 1 records"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"      ⚠️ No remote data found"_s));
    // Two files were asked for and one arrived, so the module gets a warning with its counts. The
    // next check makes sure that a partial download is not also reported as a success.
    EXPECT_TRUE(log.contains(u"   ⚠️ expenses: 1 of 2 files downloaded (0 empty remotely, 1 not found remotely, 0 not saved)"_s));
    EXPECT_FALSE(log.contains(u"expenses downloaded successfully"_s));
    EXPECT_TRUE(store.read_csv(u"expenses"_s, u"expenses.csv"_s).has_rows());
}

TEST_F(CloudTabsTest, SyncFromFirebaseAlsoBringsFilesThatAreMissingHere)
{
    sign_in();
    kestrova::Table habits;
    habits.add_column(u"id"_s, kestrova::ColumnKind::Int);
    habits.add_column(u"name"_s);
    habits.append_row({kestrova::Cell(std::int64_t(1)), kestrova::Cell(u"Walk"_s)});
    habits.append_row({kestrova::Cell(std::int64_t(2)), kestrova::Cell(u"Read"_s)});
    stand_in.set_value(u"users/"_s + local_id + u"/data/habits/habits"_s,
                       kestrova::encode_remote_table(habits, QDateTime::currentDateTime()));
    // The file must be absent beforehand; only then do the two rows read at the end prove that the
    // download created it from the remote listing.
    ASSERT_FALSE(store.file_exists(u"habits"_s, u"habits.csv"_s));

    auto sync_engine = engine();
    kestrova::SyncControlWidget widget(sync_engine, &store, nullptr, client.get());
    {
        kestrova::test::ModalAnswerer answerer({QMessageBox::Yes});
        widget.sync_from_firebase();
        ASSERT_TRUE(eventually([&] { return widget.log_text().contains(u"📥 Download from Firebase completed!"_s); }));
    }
    EXPECT_TRUE(widget.log_text().contains(u"   📥 Downloading habits/habits.csv..."_s)) << widget.log_text().toStdString();
    EXPECT_TRUE(widget.log_text().contains(u"      ✅ Downloaded and saved 2 records"_s));
    EXPECT_EQ(store.read_csv(u"habits"_s, u"habits.csv"_s).row_count(), 2);
}

TEST_F(CloudTabsTest, ClosingTheSyncTabDuringATransferDoesNotWaitForIt)
{
    sign_in();
    QDir(store.data_dir()).mkpath(u"expenses"_s);
    QFile local(store.get_file_path(u"expenses"_s, u"expenses.csv"_s));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("id,category\n1,Food\n");
    local.close();
    auto sync_engine = engine();
    auto widget = std::make_unique<kestrova::SyncControlWidget>(sync_engine, &store, nullptr, client.get());
    // Only a PATCH is held, so other kinds of request pass and the transfer stops at its first
    // write.
    stand_in.hold_next_requests(1, u"PATCH"_s);
    {
        // The answerer goes out of scope right after the call, so the confirmation has to be
        // answered within sync_to_firebase() itself.
        kestrova::test::ModalAnswerer answerer({QMessageBox::Yes});
        widget->sync_to_firebase();
    }
    ASSERT_TRUE(stand_in.wait_until_held(1));
    EXPECT_TRUE(widget->is_transferring());

    QElapsedTimer closing;
    closing.start();
    // The upload is still held while the widget is destroyed. The test keeps its own reference to
    // the engine, so the engine outlives the widget.
    widget.reset();
    EXPECT_LT(closing.elapsed(), 1000);
    stand_in.release_held_requests();
}

TEST_F(CloudTabsTest, SyncStatusSaysChangesAreWaitingAfterAFailedUpload)
{
    auto sync_engine = engine_with_a_change_waiting();

    kestrova::SyncStatusWidget status(sync_engine);
    EXPECT_TRUE(status.state_text().startsWith(u"⏳ Changes waiting to sync (1 files)"_s)) << status.state_text().toStdString();

    stand_in.set_database_down(false);
    // With the database up again, the same engine uploads the waiting file. The status is then
    // refreshed by hand, and the count of 1 has to be gone.
    sync_engine->sync_module(u"expenses"_s);
    status.update_status();
    EXPECT_TRUE(status.state_text().startsWith(u"⚪ Ready to Sync"_s)) << status.state_text().toStdString();
}

TEST_F(CloudTabsTest, SyncTabSaysWhySyncIsUnavailableAndTestsReportIt)
{
    auto sync_engine = engine();
    kestrova::SyncControlWidget widget(sync_engine, &store, nullptr, client.get());
    EXPECT_FALSE(button(widget, u"Sync Now"_s)->isEnabled());
    // Test Sync stays enabled while signed out because it is the means of finding out why Sync Now
    // is not.
    EXPECT_TRUE(button(widget, u"Test Sync"_s)->isEnabled());
    EXPECT_TRUE(widget.log_text().contains(u"Please sign in to enable sync"_s));
    widget.test_sync();
    EXPECT_TRUE(widget.log_text().contains(u"❌ Secure client not authenticated"_s));
    EXPECT_TRUE(widget.log_text().contains(u"⚠️ Some tests failed. Please check the issues above."_s));
}

TEST_F(CloudTabsTest, SyncNowRunsOffTheGuiThreadAndLogsTheEngineSignals)
{
    sign_in();
    auto sync_engine = engine();
    kestrova::SyncControlWidget widget(sync_engine, &store, nullptr, client.get());
    widget.sync_now();
    ASSERT_TRUE(eventually([&] { return widget.log_text().contains(u"Sync completed"_s); }, 20000));
    EXPECT_TRUE(widget.log_text().contains(u"Starting manual sync..."_s));
    EXPECT_TRUE(widget.log_text().contains(u"Sync started"_s));
    // Awaited separately, because the log line may appear before the button is enabled again.
    EXPECT_TRUE(eventually([&] { return button(widget, u"Sync Now"_s)->isEnabled(); }));
}


// Gives an empty object when the file cannot be opened or does not hold a JSON object. A missing
// key then reads as undefined, which is not equal to false, so a check for false also proves that
// the key was written.
QJsonObject read_object(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// "Enable automatic sync" stores auto_sync beside the other backend settings,
// runs the folder's engine by itself and says so; a tab opened later on the
// same engine shows it on, and turning it off stops it.
TEST_F(CloudTabsTest, AutomaticSyncIsStoredRunsTheEngineAndStops)
{
    sign_in();
    auto sync_engine = engine();
    const QString settings_file = root.filePath(u"config/secure_firebase_config.json"_s);
    QDir().mkpath(root.filePath(u"config"_s));
    QFile file(settings_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The other keys are there to show that saving auto_sync keeps them; backend_type is checked
    // after the click.
    file.write(R"({"enabled": true, "auto_sync": false, "sync_interval": 300, "backend_type": "direct_firebase"})");
    file.close();

    kestrova::SyncControlWidget widget(sync_engine, &store, nullptr, client.get());
    // Has to be set before the click, so that the change is written to this file.
    widget.set_backend_settings_file(settings_file);
    auto* box = widget.findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    QSignalSpy changed(&widget, &kestrova::SyncControlWidget::settings_changed);
    box->click();
    EXPECT_TRUE(kestrova::automatic_sync_running(*sync_engine));
    EXPECT_TRUE(widget.log_text().contains(u"Auto-sync enabled"_s));
    EXPECT_EQ(changed.count(), 1);
    QJsonObject stored = read_object(settings_file);
    EXPECT_EQ(stored.value(u"auto_sync"_s), QJsonValue(true));
    EXPECT_EQ(stored.value(u"backend_type"_s).toString(), u"direct_firebase"_s);

    // No settings file is given to this second tab, so its ticked box reflects the running engine
    // and not the stored value.
    kestrova::SyncControlWidget later(sync_engine, &store, nullptr, client.get());
    EXPECT_TRUE(later.findChild<QCheckBox*>()->isChecked());

    box->click();
    EXPECT_FALSE(kestrova::automatic_sync_running(*sync_engine));
    EXPECT_TRUE(widget.log_text().contains(u"Auto-sync disabled"_s));
    EXPECT_EQ(read_object(settings_file).value(u"auto_sync"_s), QJsonValue(false));
}

TEST_F(CloudTabsTest, AutomaticSyncCannotBeTurnedOnWithoutSync)
{
    auto sync_engine = engine();
    const QString settings_file = root.filePath(u"secure_firebase_config.json"_s);
    kestrova::SyncControlWidget widget(sync_engine, &store, nullptr, client.get());
    widget.set_backend_settings_file(settings_file);
    EXPECT_FALSE(widget.findChild<QCheckBox*>()->isEnabled());
    // Called directly because a click on a disabled box does nothing. The request must be refused
    // with a log line, leaving the engine stopped, the box clear and no settings file created.
    widget.set_automatic_sync(true);
    EXPECT_TRUE(widget.log_text().contains(u"Firebase not available"_s));
    EXPECT_FALSE(kestrova::automatic_sync_running(*sync_engine));
    EXPECT_FALSE(widget.findChild<QCheckBox*>()->isChecked());
    EXPECT_FALSE(QFile::exists(settings_file));
}

// A damaged settings file is not written over.
TEST(AutoSyncSettingTest, AnUnreadableFileIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"secure_firebase_config.json"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"enabled\": tr");
    file.close();
    // A non-empty return value is the error text. The bytes are then compared to show that the
    // truncated JSON was left as it was.
    EXPECT_FALSE(kestrova::save_auto_sync_setting(path, true).isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"enabled\": tr"));
}

// The tab says one thing: a sync with failures never reads "completed" under
// its issues headline, and only a running automatic sync retries by itself.
TEST_F(CloudTabsTest, SyncStatusNeverContradictsItself)
{
    auto sync_engine = engine_with_a_change_waiting();

    kestrova::SyncControlWidget widget(sync_engine, &store, nullptr, client.get());
    auto* status = widget.findChild<kestrova::SyncStatusWidget*>();
    ASSERT_NE(status, nullptr);
    status->update_status();
    EXPECT_FALSE(status->state_text().contains(u"retrying by itself"_s)) << status->state_text().toStdString();
    // Between the two checks only the automatic sync is started; the failed upload stays the same.
    // The retry wording therefore has to follow from whether it is running.
    kestrova::start_automatic_sync(*sync_engine, 3600);
    status->update_status();
    EXPECT_TRUE(status->state_text().contains(u"retrying by itself"_s)) << status->state_text().toStdString();
    kestrova::stop_automatic_sync(*sync_engine);

    // The signals are emitted by hand, so no transfer is needed, and the text is checked at once
    // because the slot runs within the emit. The status has to drop the first line of the message,
    // "Sync completed with 1 errors:", and keep the line naming the file.
    emit sync_engine->sync_completed(false, u"Sync completed with 1 errors:\nError syncing expenses/expenses.csv: down"_s);
    EXPECT_TRUE(status->state_text().startsWith(u"⚠️ Sync Issues"_s));
    EXPECT_TRUE(status->state_text().contains(u"Error syncing expenses/expenses.csv: down"_s));
    for (QLabel* label : widget.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(u"Sync completed"_s)) << label->text().toStdString();

    // A success after the failure has to replace the issues headline and show its message in full.
    emit sync_engine->sync_completed(true, u"Successfully synced 7 modules"_s);
    EXPECT_TRUE(status->state_text().startsWith(u"✅ Sync Complete"_s));
    EXPECT_TRUE(status->state_text().contains(u"Successfully synced 7 modules"_s));
}

} // namespace
