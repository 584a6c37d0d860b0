/*
 * Checks what the settings tab, the login and the start-up dialog leave on disk and what they read
 * back. The tests fill in form fields or write files by hand, call the tab or the page directly,
 * let the broker queue drain, and then compare files, modes, widgets and recorded prompts. Files
 * under the data folder are the shared state, so dropping page_ and calling page() again stands
 * for a restart. The start-up cases also depend on the fixture's clock, since a remembered choice
 * is weighed against its date.
 */
#include "trading_page_fixture.h"

#include "modules/trading/models/trading_files.h"
#include "modules/trading/widgets/login/startup_dialog.h"
#include "modules/trading/widgets/settings/trading_settings_tab.h"
#include "support/log_capture.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

// Permission bits alone, or -1 for a missing file so that it matches no expected mode.
int mode_of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class TradingSettingsFilesTest : public TradingPageFixture {
protected:
    // Belongs to the current page, so fetch it anew after page_.reset() instead of keeping the
    // reference.
    trading::TradingSettingsTab& tab() { return *page().settings_tab(); }
    QString settings_file() const { return data_dir_ + u"/trading_settings.json"_s; }
    QString app_file() const { return data_dir_ + u"/app_settings.json"_s; }
};

TEST_F(TradingSettingsFilesTest, SavedSettingsArePrivateTrimmedAndReadBack)
{
    // The blanks around the key test trimming: both the live config and the file must hold it
    // without them.
    tab().api_key_edit->setText(u"  kite-key-1 "_s);
    settle();
    tab().api_secret_edit->setText(QString::fromLatin1(KiteStandIn::api_secret));
    settle();
    tab().auto_connect_box->setChecked(true);
    settle();
    tab().save_settings();
    settle();
    EXPECT_TRUE(prompts_->has(u"Settings"_s, u"Settings saved successfully!"_s));
    EXPECT_EQ(mode_of(settings_file()), 0600);
    EXPECT_EQ(page().trading_config()->api_key, u"kite-key-1"_s);
    const QJsonObject saved = QJsonDocument::fromJson(read_all(settings_file())).object();
    EXPECT_EQ(saved.value("api_key"_L1).toString(), u"kite-key-1"_s);
    EXPECT_TRUE(saved.value("auto_login"_L1).toBool());

    // A file left readable by others becomes private again at the next save.
    ::chmod(QFile::encodeName(settings_file()).constData(), 0644);
    // Opens the file to group and others, so the 0600 below can only come from the second save.
    tab().save_settings();
    settle();
    EXPECT_EQ(mode_of(settings_file()), 0600);

    page_.reset();
    // Gives the two sources different keys; with equal ones the next check would prove nothing.
    set_config_file(u"other"_s, u"other-secret"_s);
    EXPECT_EQ(page().trading_config()->api_key, u"kite-key-1"_s); // the settings file wins
    EXPECT_TRUE(page().trading_config()->auto_login);
    EXPECT_EQ(tab().api_secret_edit->echoMode(), QLineEdit::Password);
    tab().show_secret_box->setChecked(true);
    settle();
    EXPECT_EQ(tab().api_secret_edit->echoMode(), QLineEdit::Normal);
}

TEST_F(TradingSettingsFilesTest, BackupLeavesOutTheSecretAndRestoreKeepsIt)
{
    tab().api_key_edit->setText(u"kite-key-1"_s);
    settle();
    tab().api_secret_edit->setText(u"kite-secret-XYZ"_s);
    settle();
    tab().save_settings();
    settle();
    tab().save_app_settings();
    settle();
    prompts_->save_path = dir_.filePath(u"backup.json"_s);
    tab().backup_application_settings();
    settle();
    const QByteArray backup = read_all(prompts_->save_path);
    // These two prove that a backup was written; on an empty array the absence checks below would
    // pass by themselves.
    EXPECT_TRUE(backup.contains("\"api_key\""));
    EXPECT_TRUE(backup.contains("backup_timestamp"));
    EXPECT_FALSE(backup.contains("api_secret"));
    EXPECT_FALSE(backup.contains("kite-secret-XYZ"));

    prompts_->open_path = prompts_->save_path;
    tab().restore_application_settings();
    settle();
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"Settings restored successfully. Please restart the application."_s));
    // The backup holds no secret, so this value can only be the one kept from before the restore.
    EXPECT_EQ(tab().api_secret_edit->text(), u"kite-secret-XYZ"_s);
    EXPECT_EQ(page().trading_config()->api_secret, u"kite-secret-XYZ"_s);
    EXPECT_EQ(mode_of(settings_file()), 0600);
}

TEST_F(TradingSettingsFilesTest, RestoringOnlyAppSettingsLeavesTradingSettings)
{
    tab().api_key_edit->setText(u"k"_s);
    settle();
    tab().api_secret_edit->setText(u"s"_s);
    settle();
    tab().save_settings();
    settle();
    // Compared byte for byte afterwards, so even a rewrite with the same values in another layout
    // would show.
    const QByteArray before = read_all(settings_file());
    const QString path = dir_.filePath(u"only_app.json"_s);
    kestrova::atomic_file::replace_private_file(path, R"({"app_settings": {"auto_refresh": true, "refresh_interval": 120}})");
    prompts_->open_path = path;
    tab().restore_application_settings();
    settle();
    EXPECT_EQ(read_all(settings_file()), before);
    // The file gives seconds and the timer milliseconds: 120 becomes 120000.
    EXPECT_EQ(page().refresh_timer()->interval_ms(), 120000);
    EXPECT_TRUE(page().refresh_timer()->is_active());

    // Emptied so that the last box can only come from the failed restore.
    prompts_->boxes.clear();
    kestrova::atomic_file::replace_private_file(path, "not json");
    tab().restore_application_settings();
    settle();
    ASSERT_FALSE(prompts_->boxes.empty());
    EXPECT_TRUE(prompts_->boxes.back().text.startsWith(u"Failed to restore settings: "_s));
}

TEST_F(TradingSettingsFilesTest, AppSettingsActOnTheTickAndKeepTheirOrder)
{
    tab().refresh_interval_spin->setValue(120);
    settle();
    tab().save_app_settings();
    settle();
    EXPECT_EQ(page().refresh_timer()->interval_ms(), 120000);
    EXPECT_TRUE(page().refresh_timer()->is_active());
    const QByteArray text = read_all(app_file());
    // Looks at the raw text because a QJsonObject sorts its keys, which would hide the order in
    // the file.
    EXPECT_LT(text.indexOf("auto_refresh"), text.indexOf("refresh_interval"));
    EXPECT_LT(text.indexOf("connection_timeout"), text.indexOf("max_retry_attempts"));
    EXPECT_EQ(mode_of(app_file()), 0600);
    tab().auto_refresh_box->setChecked(false);
    settle();
    tab().save_app_settings();
    settle();
    EXPECT_FALSE(page().refresh_timer()->is_active());
}

TEST_F(TradingSettingsFilesTest, ResetDeletesSettingsAndWatchlist)
{
    tab().save_settings();
    settle();
    tab().save_app_settings();
    settle();
    // Written by hand since nothing here creates a watchlist; without it the check for its absence
    // would be empty.
    kestrova::atomic_file::replace_private_file(data_dir_ + u"/watchlist.json"_s, R"(["NSE:INFY"])");
    tab().reset_all_settings();
    settle();
    EXPECT_FALSE(QFile::exists(settings_file()));
    EXPECT_FALSE(QFile::exists(app_file()));
    EXPECT_FALSE(QFile::exists(data_dir_ + u"/watchlist.json"_s));
    // Reset must reach the form as well as the files, seen here in the sandbox box.
    EXPECT_TRUE(tab().sandbox_box->isChecked());
}

TEST_F(TradingSettingsFilesTest, TestConnectionAsksForTheProfileOnceAndKeepsTheToken)
{
    tab().api_key_edit->setText(u"kite-key-1"_s);
    settle();
    tab().api_secret_edit->setText(u"kite-secret-XYZ"_s);
    settle();
    tab().test_api_connection();
    settle();
    EXPECT_TRUE(prompts_->has(u"Failed"_s, u"Log in with Connect first; the broker checks the key only at login."_s));
    // Without a token the test ends in a message and sends no request at all.
    EXPECT_TRUE(kite_.requests().isEmpty());

    // The page already exists, so the tab has to pick the token up from the file.
    save_token();
    tab().test_api_connection();
    settle();
    EXPECT_EQ(kite_.count(u"/user/profile"_s), 1);
    EXPECT_EQ(tab().api_status->text(), u"Connection Test Successful"_s);

    // The file still holds the token, but the broker now rejects it.
    kite_.revoke_all_tokens();
    tab().test_api_connection();
    settle();
    EXPECT_EQ(tab().api_status->text(), u"Connection Test Failed"_s);
    // A failed test only reports; it doesn't log the user out.
    EXPECT_TRUE(QFile::exists(token_file()));
    EXPECT_FALSE(kite_.secret_was_sent());
}

TEST_F(TradingSettingsFilesTest, LogoutForgetsTheTokenAndTheWatcherStops)
{
    login();
    ASSERT_TRUE(QFile::exists(token_file()));
    EXPECT_EQ(mode_of(token_file()), 0600);
    page().logout_and_clear_session();
    settle();
    EXPECT_FALSE(QFile::exists(token_file()));
    EXPECT_EQ(page().api_client(), nullptr);
    EXPECT_FALSE(page().token_manager()->is_validation_timer_active());
    EXPECT_EQ(page().status_text(), u"Not Connected"_s);
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"Logged out successfully."_s));
}

TEST_F(TradingSettingsFilesTest, NothingSecretReachesLogsExportsOrBackups)
{
    // Started first so that it catches what the settings and the login log.
    LogCapture logs;
    tab().api_key_edit->setText(u"kite-key-1"_s);
    settle();
    tab().api_secret_edit->setText(u"kite-secret-XYZ"_s);
    settle();
    tab().save_settings();
    settle();
    login();
    // Taken before logout. It must not be empty, since every text contains an empty string and the
    // checks below would all fail.
    const QString token = kite_.current_access_token();
    ASSERT_FALSE(token.isEmpty());
    page().refresh_data();
    settle();
    prompts_->save_path = dir_.filePath(u"export.json"_s);
    tab().export_application_data();
    settle();
    const QByteArray exported = read_all(prompts_->save_path);
    prompts_->save_path = dir_.filePath(u"backup.json"_s);
    tab().backup_application_settings();
    settle();
    const QByteArray backup = read_all(prompts_->save_path);
    page().logout_and_clear_session();
    settle();

    // Shows that the export holds data, so that the absence checks below mean something.
    EXPECT_TRUE(exported.contains("\"version\": \"1.0\""));
    for (const QByteArray& file : {exported, backup}) {
        EXPECT_FALSE(file.contains("kite-secret-XYZ"));
        EXPECT_FALSE(file.contains(token.toUtf8()));
    }
    for (const Box& box : prompts_->boxes)
        EXPECT_FALSE(box.text.contains(u"kite-secret-XYZ"_s) || box.text.contains(token));
    // With no captured lines the loop would pass without checking anything.
    ASSERT_FALSE(LogCapture::lines().isEmpty());
    for (const QString& line : LogCapture::lines()) {
        EXPECT_FALSE(line.contains(u"kite-secret-XYZ"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(kite_.base_url())) << line.toStdString();
    }
    EXPECT_FALSE(kite_.secret_was_sent());
}

// The start-up choice: remembered for the day of its date only.
struct ChoiceCase {
    const char* name;
    // Content of the choice file; empty means that no file is written.
    QByteArray file;
    bool dialog_shown;
    bool skipped_auth;
    // Makes a failing case print its name instead of its raw bytes.
    friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class TradingStartupChoiceTest : public TradingPageFixture, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(TradingStartupChoiceTest, SkipsOnlyForToday)
{
    const ChoiceCase& c = GetParam();
    if (!c.file.isEmpty())
        kestrova::atomic_file::replace_private_file(data_dir_ + u"/startup_auth_choice.json"_s, c.file);
    bool shown = false;
    prompts_->on_dialog = [&](QDialog&) { shown = true; };
    page().trigger_startup_dialog_if_pending();
    settle();
    // The dialog is due after one second: not yet at 999 ms, and decided by the next one.
    pass(999);
    EXPECT_FALSE(shown);
    pass(1);
    EXPECT_EQ(shown, c.dialog_shown);
    EXPECT_EQ(page().authentication_skipped(), c.skipped_auth);
    page().trigger_startup_dialog_if_pending();
    settle();
    pass(5000);
}

// The clock stands at nine in the morning. A choice saved at 23:59 is only nine hours and a minute
// old, yet the dialog comes back, so the calendar day counts and not the age. A null choice, a bad
// date and broken JSON all count as no choice, while connect_now hides the dialog without marking
// the login as skipped.
INSTANTIATE_TEST_SUITE_P(
    Files, TradingStartupChoiceTest,
    ::testing::Values(
        ChoiceCase{"None", {}, true, false},
        ChoiceCase{"LaterToday", R"({"choice": "connect_later", "date": "2026-12-26T07:00:00.000000"})", false, true},
        ChoiceCase{"NowToday", R"({"choice": "connect_now", "date": "2026-12-26T07:00:00"})", false, false},
        ChoiceCase{"LaterYesterday", R"({"choice": "connect_later", "date": "2026-12-25T23:59:00"})", true, false},
        ChoiceCase{"NullToday", R"({"choice": null, "date": "2026-12-26T07:00:00"})", true, false},
        ChoiceCase{"BrokenDate", R"({"choice": "connect_later", "date": "yesterday-ish"})", true, false},
        ChoiceCase{"NotJson", "{{", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradingSettingsFilesTest, ClosingTheStartupDialogRemembersNullAndConnectLaterIsSkipped)
{
    prompts_->on_dialog = [](QDialog& dialog) {
        // Unchecked cast: it holds as long as show_startup_auth_dialog() runs just this type of
        // dialog.
        auto& startup = static_cast<trading::ZerodhaStartupDialog&>(dialog);
        startup.remember_box()->setChecked(true);
        // Closing without a button saves null, not connect_later, and still completes the start-up
        // step.
        dialog.reject();
    };
    page().show_startup_auth_dialog();
    settle();
    const QJsonObject saved =
        QJsonDocument::fromJson(read_all(data_dir_ + u"/startup_auth_choice.json"_s)).object();
    EXPECT_TRUE(saved.value("choice"_L1).isNull());
    EXPECT_TRUE(page().startup_auth_completed());

    prompts_->on_dialog = [](QDialog& dialog) {
        auto& startup = static_cast<trading::ZerodhaStartupDialog&>(dialog);
        startup.remember_box()->setChecked(true);
        startup.connect_later_button()->click();
    };
    page().show_startup_auth_dialog();
    settle();
    EXPECT_TRUE(page().authentication_skipped());
    EXPECT_TRUE(prompts_->has(u"Trading Connection Skipped"_s,
                              u"Trading connection skipped.\n\n✅ All other app features are fully available:\n"
                              "• Expense tracking and analysis\n• Bank statement import\n• Financial reports\n\n"
                              "🔗 To connect to Zerodha later:\n• Click the 'Connect' button in this tab\n"
                              "• Or use 'Force Reconnect' if needed"_s));
    // The second choice has replaced the null, which alone would not skip the dialog.
    EXPECT_TRUE(page().should_skip_startup_dialog());
}

TEST_F(TradingSettingsFilesTest, RememberedChoiceStillAutoConnectsWithSavedToken)
{
    tab().api_key_edit->setText(u"kite-key-1"_s);
    settle();
    tab().api_secret_edit->setText(u"kite-secret-XYZ"_s);
    settle();
    tab().auto_connect_box->setChecked(true);
    settle();
    tab().save_settings();
    settle();
    save_token();
    // Uses the page's clock, so the choice dates from today and no dialog is needed to decide.
    trading::TradingFiles(data_dir_).save_startup_choice(u"connect_later"_s, time_->now());
    page().show_startup_auth_dialog();
    settle();
    EXPECT_TRUE(page().authentication_skipped());
    ASSERT_NE(page().api_client(), nullptr);
    // A skipped dialog and a live connection go together here: the remembered choice turns off the
    // question, not auto-connect.
    EXPECT_TRUE(page().api_client()->is_authenticated());
    EXPECT_TRUE(page().refresh_timer()->is_active());
}

} // namespace
