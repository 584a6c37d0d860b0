#pragma once

// Shared set-up of the sync tests: one installation (data folder, signed-in
// session client, engine) against the stand-in database.

#include "core/store/data_manager.h"
#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/firebase_sync_engine.h"
#include "core/http/http_client.h"
#include "support/firebase_stand_in.h"
#include "support/sync_databases.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

namespace kestrova::testing {

inline SecureFirebaseConfig sync_settings(bool auto_sync = false)
{
    SecureFirebaseConfig config;
    config.enabled = true;
    config.auto_sync = auto_sync;
    config.sync_interval = 300;
    return config;
}

struct Installation {
    // Declared so the store (which joins its sync threads) goes before the client they use.
    QTemporaryDir root;
    std::unique_ptr<DirectFirebaseClient> client;
    std::unique_ptr<DataManager> store;
    std::shared_ptr<FirebaseSyncEngine> engine;

    // Given to every engine new_engine() makes.
    SyncEngineOptions engine_options;

    // database_url: another database server than the stand-in's own (its
    // sign-in still comes from the stand-in).
    Installation(FirebaseStandIn& stand_in, const QString& email, const QString& password,
                 const SecureFirebaseConfig& config = sync_settings(), const QString& database_url = {})
    {
        HttpClient::set_default_timeout_ms(10000);
        store = std::make_unique<DataManager>(root.filePath(QStringLiteral("data")));
        DirectFirebaseClientOptions options;
        options.web_config = stand_in.web_config();
        if (!database_url.isEmpty()) {
            options.web_config->insert(QStringLiteral("database_url"), database_url);
            options.web_config->insert(QStringLiteral("databaseURL"), database_url);
        }
        options.working_dir = root.path();
        client = std::make_unique<DirectFirebaseClient>(root.filePath(QStringLiteral("app")), options);
        client->set_remember_session(false);
        const auto [ok, message] = client->sign_in_with_email_password(email, password);
        EXPECT_TRUE(ok) << message.toStdString();
        engine = new_engine(config);
    }

    std::shared_ptr<FirebaseSyncEngine> new_engine(const SecureFirebaseConfig& config = sync_settings())
    {
        SyncEngineOptions options = engine_options;
        options.metadata_file = metadata_path();
        options.config = config;
        return std::make_shared<FirebaseSyncEngine>(store.get(), client.get(), options);
    }

    QString metadata_path() const { return root.filePath(QStringLiteral("work/data/config/sync_metadata.json")); }

    void write_file(const QString& module, const QString& filename, const QByteArray& bytes) const
    {
        QFile file(store->get_file_path(module, filename));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray file_bytes(const QString& module, const QString& filename) const
    {
        QFile file(store->get_file_path(module, filename));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// An installation as on a computer of its own: its store's clock moves a
// second a read from `start` (two started an hour apart never stamp the same
// second, so a shared id and stamp never make two rows one), and it retries
// quickly. The clock, for module stores that keep one of their own.
struct ClockedInstallation {
    std::unique_ptr<Installation> side;
    std::function<QDateTime()> clock;
};

inline ClockedInstallation clocked_installation(FirebaseStandIn& stand_in, const QString& email,
                                                const QString& password, const QString& database_url,
                                                const QDateTime& start, const SecureFirebaseConfig& config = sync_settings())
{
    ClockedInstallation made;
    made.side = std::make_unique<Installation>(stand_in, email, password, sync_settings(), database_url);
    auto stamp = std::make_shared<QDateTime>(start);
    made.clock = [stamp] { return *stamp = stamp->addSecs(1); };
    made.side->store->set_clock(made.clock);
    made.side->engine_options.retry_first = std::chrono::milliseconds(200);
    made.side->engine_options.retry_longest = std::chrono::milliseconds(1000);
    made.side->engine = made.side->new_engine(config);
    return made;
}

// "Sync Now" on each side in turn (the first sync of an installation also
// takes the files it lacks); each must report success.
inline void sync_in_turn(std::initializer_list<Installation*> sides)
{
    for (Installation* side : sides) {
        QSignalSpy completed(side->engine.get(), &FirebaseSyncEngine::sync_completed);
        side->engine->sync_all_data();
        ASSERT_EQ(completed.size(), 1);
        EXPECT_TRUE(completed[0][0].toBool()) << completed[0][1].toString().toStdString();
    }
}

// Two installations of one account (the laptop and the desktop, their
// clocks hours apart) on the database of the test's parameter; skipped
// when that database is not there.
class TwoInstallationsTest : public ::testing::TestWithParam<Server> {
protected:
    TwoInstallationsTest(QString email, QString password, QDateTime laptop_start, QDateTime desktop_start,
                         SecureFirebaseConfig config = sync_settings())
        : email_(std::move(email)), password_(std::move(password)), laptop_start_(std::move(laptop_start))
        , desktop_start_(std::move(desktop_start)), config_(config), uid(stand_in.add_user(email_, password_))
    {
    }

    void SetUp() override
    {
        std::string skip;
        database = open_database(GetParam(), stand_in, skip);
        if (!database)
            GTEST_SKIP() << skip;
        laptop = make_installation(laptop_start_);
        desktop = make_installation(desktop_start_);
    }

    std::unique_ptr<Installation> make_installation(const QDateTime& start)
    {
        ClockedInstallation made = clocked_installation(stand_in, email_, password_, database->url(), start, config_);
        clocks[made.side.get()] = made.clock;
        return std::move(made.side);
    }

    // "Sync Now" on the laptop, the desktop, the laptop again.
    void sync_both() { sync_in_turn({laptop.get(), desktop.get(), laptop.get()}); }

private:
    QString email_;
    QString password_;
    QDateTime laptop_start_;
    QDateTime desktop_start_;
    SecureFirebaseConfig config_;

protected:
    FirebaseStandIn stand_in;
    QString uid;
    std::unique_ptr<Database> database;
    std::unique_ptr<Installation> laptop;
    std::unique_ptr<Installation> desktop;
    // Each installation's clock, for module stores that keep one of their own.
    std::map<const Installation*, std::function<QDateTime()>> clocks;
};

// The remote value of one file of the signed-in user.
inline QString remote_path(const QString& local_id, const QString& module, const QString& name)
{
    return QStringLiteral("users/") + local_id + QStringLiteral("/data/") + module + u'/' + name;
}

// A column of the remote records as texts (numbers in their shortest form).
inline QStringList remote_column(const QJsonValue& value, const QString& column)
{
    QStringList out;
    for (const QJsonValue& record : value.toObject().value(QStringLiteral("records")).toArray()) {
        const QJsonValue cell = record.toObject().value(column);
        out << (cell.isDouble() ? QString::number(cell.toDouble()) : cell.toString());
    }
    return out;
}

// A column of a local table as texts.
inline QStringList local_column(const Table& table, const QString& column)
{
    QStringList out;
    for (qsizetype row = 0; row < table.row_count(); ++row)
        out << table.cell(row, column).to_display_text();
    return out;
}

} // namespace kestrova::testing
