/*
 * Runs VersionManager's update check against a local feed and a temporary data folder, and looks
 * at what it returns, signals and leaves on disk. The fixture owns both; a test puts a record on
 * the site or a JSON file in the folder, then builds a manager whose endpoint carries the site's
 * public key. The parameterised suite serves records that must not be accepted and expects one
 * outcome for them: a failed check that leaves no cache and no check time. The remaining tests
 * cover refused addresses, when a check is due, and where settings and the running version come
 * from.
 */
#include "core/update/version_manager.h"
#include "core/update/update_feed_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova::update;
using namespace kestrova::testing;

namespace {

class VersionManagerTest : public ::testing::Test {
protected:
    // Each call builds a new manager over the same folder, so a test can write a settings file and
    // see it loaded by the next call. The running version is set by hand, which spares these tests
    // a config.json.
    std::unique_ptr<VersionManager> manager(const QString& running = QStringLiteral("1.9.0"))
    {
        auto m = std::make_unique<VersionManager>(dir.path(), UpdateEndpoint{site.base_url(), site.key().public_key_base64()});
        m->set_current_version(running);
        return m;
    }
    // A file that is absent or not JSON gives an empty object, so the lookups on it fail an
    // expectation instead of crashing.
    QJsonObject read_json(const QString& relative) const
    {
        QFile file(dir.filePath(relative));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir dir;
    FeedSite site;
};

TEST_F(VersionManagerTest, FindsANewerSignedReleaseAndCachesIt)
{
    // Compared as text, "1.10.0" sorts before "1.9.0"; the update is found only if the parts are
    // compared as numbers, 10 against 9.
    site.publish(release_record(QStringLiteral("1.10.0")));
    auto m = manager();
    QSignalSpy available(m.get(), &VersionManager::new_version_available);
    QSignalSpy completed(m.get(), &VersionManager::version_check_completed);

    const auto found = m->check_for_updates();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->version, QStringLiteral("1.10.0"));
    EXPECT_EQ(available.count(), 1);
    // An assertion rather than an expectation, because the next line indexes the first emission
    // and the list may be empty.
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed[0][1].toString(), QStringLiteral("Update available: 1.10.0"));
    // The cache holds one object per channel name, so the version is read through "stable".
    EXPECT_EQ(read_json(QStringLiteral("updates/version_cache.json"))
                  .value(QStringLiteral("stable")).toObject().value(QStringLiteral("version")).toString(),
              QStringLiteral("1.10.0"));
    EXPECT_TRUE(read_json(QStringLiteral("updates/update_settings.json")).value(QStringLiteral("last_check")).isString());
}

TEST_F(VersionManagerTest, EqualVersionAndSkippedVersionAreNoUpdate)
{
    // "1.2" against a running "1.2.0": the missing part counts as zero, so the two are equal and
    // nothing is offered.
    site.publish(release_record(QStringLiteral("1.2")));
    auto m = manager(QStringLiteral("1.2.0"));
    EXPECT_FALSE(m->check_for_updates().has_value());

    site.publish(release_record(QStringLiteral("1.3.0")));
    m->skip_version(QStringLiteral("1.3.0"));
    // Created after the first check, so entry 0 belongs to the check of the skipped version.
    QSignalSpy completed(m.get(), &VersionManager::version_check_completed);
    EXPECT_FALSE(m->check_for_updates().has_value());
    EXPECT_EQ(completed[0][1].toString(), QStringLiteral("No updates available"));

    // A skip covers exactly the version named: 1.3.1 is still offered while 1.3.0 stays skipped.
    site.publish(release_record(QStringLiteral("1.3.1")));
    EXPECT_TRUE(m->check_for_updates().has_value());
    // The skip was saved at once.
    EXPECT_EQ(read_json(QStringLiteral("updates/update_settings.json")).value(QStringLiteral("skip_version")).toString(),
              QStringLiteral("1.3.0"));
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct BadFeed {
    const char* name;
    std::function<void(FeedSite&)> serve;
};

class VersionManagerBadFeed : public VersionManagerTest, public ::testing::WithParamInterface<BadFeed> {};

TEST_P(VersionManagerBadFeed, FailsTheCheckAndTouchesNothing)
{
    GetParam().serve(site);
    auto m = manager();
    QSignalSpy errors(m.get(), &VersionManager::version_check_error);
    QSignalSpy completed(m.get(), &VersionManager::version_check_completed);

    EXPECT_FALSE(m->check_for_updates().has_value());
    // A failed check still emits the completion signal, with false as its first argument and the
    // message as its second.
    ASSERT_EQ(completed.count(), 1);
    EXPECT_FALSE(completed[0][0].toBool());
    EXPECT_EQ(completed[0][1].toString(), QStringLiteral("Failed to fetch version info for channel: stable"));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("updates/version_cache.json"))));
    // With no check time recorded, a failed check does not put off the next one.
    EXPECT_FALSE(m->settings().last_check.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionManagerBadFeed, ::testing::Values(
    BadFeed{"Unsigned", [](FeedSite& s) { s.set("/updates/stable/version.json", {200, {}, feed_bytes(release_record(QStringLiteral("2.0.0")))}); }},
    BadFeed{"SignedByAnotherKey", [](FeedSite& s) {
        // Static, so the key is made once and the pointer handed to the site stays valid after the
        // lambda returns.
        static const TestSigningKey other;
        s.publish(QStringLiteral("stable"), feed_bytes(release_record(QStringLiteral("2.0.0"))), &other); }},
    BadFeed{"SignatureOfOtherBytes", [](FeedSite& s) {
        s.publish(release_record(QStringLiteral("2.0.0")));
        // Replaces the record alone; the signature published for 2.0.0 stays and no longer fits
        // the bytes served.
        s.set("/updates/stable/version.json", {200, {}, feed_bytes(release_record(QStringLiteral("3.0.0")))}); }},
    BadFeed{"AnotherChannelsRecord", [](FeedSite& s) {
        // Properly signed, but the record names the dev channel while it is served under stable,
        // so a good signature is not enough.
        s.publish(QStringLiteral("stable"), feed_bytes(release_record(QStringLiteral("2.0.0"), QStringLiteral("dev")))); }},
    BadFeed{"NotJson", [](FeedSite& s) { s.publish(QStringLiteral("stable"), "<html>oops</html>"); }},
    BadFeed{"ExtraKey", [](FeedSite& s) {
        QJsonObject r = release_record(QStringLiteral("2.0.0"));
        r.insert(QStringLiteral("min_version"), QStringLiteral("1.0"));
        s.publish(r); }},
    BadFeed{"MissingKey", [](FeedSite& s) {
        QJsonObject r = release_record(QStringLiteral("2.0.0"));
        r.remove(QStringLiteral("checksum"));
        s.publish(r); }},
    BadFeed{"PathInVersion", [](FeedSite& s) { s.publish(release_record(QStringLiteral("../x"))); }},
    BadFeed{"ServerError", [](FeedSite& s) { s.set("/updates/stable/version.json", {500, {}, "down"}); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VersionManagerTest, RefusesPlainHttpToOtherHosts)
{
    VersionManager m(dir.path(), UpdateEndpoint{QStringLiteral("http://example.com/updates"), site.key().public_key_base64()});
    EXPECT_FALSE(m.fetch_version_info(QStringLiteral("stable")).has_value());
    // The host here is the loopback address, so this refusal comes from the scheme and not from
    // the host.
    VersionManager ftp(dir.path(), UpdateEndpoint{QStringLiteral("ftp://127.0.0.1/updates"), site.key().public_key_base64()});
    EXPECT_FALSE(ftp.fetch_version_info(QStringLiteral("stable")).has_value());
    EXPECT_TRUE(site.requests().isEmpty());
}

TEST_F(VersionManagerTest, CheckIsDueAfterTheIntervalToTheFraction)
{
    auto m = manager();
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-10T10:00:00Z"), Qt::ISODate);
    m->set_clock([now] { return now; });
    EXPECT_TRUE(m->should_check_for_updates());   // never checked
    // This is 23 h 58 min 59.6 s before the fixed clock, just under the 24 hour interval. The
    // answer also proves that the fraction and the offset are parsed, since an unreadable time
    // would make the check due.
    m->settings().last_check = QStringLiteral("2025-03-09T10:01:00.407215+00:00");
    EXPECT_FALSE(m->should_check_for_updates());
    // Exactly 24 hours: the limit itself counts as due.
    m->settings().last_check = QStringLiteral("2025-03-09T10:00:00Z");
    EXPECT_TRUE(m->should_check_for_updates());
    m->settings().last_check = QStringLiteral("yesterday");
    EXPECT_TRUE(m->should_check_for_updates());
    // Switching automatic checks off outweighs the unreadable time, which made a check due a
    // moment before.
    m->settings().auto_check = false;
    EXPECT_FALSE(m->should_check_for_updates());
}

TEST_F(VersionManagerTest, SettingsFileFillsMissingKeysAndRejectsForeignOnes)
{
    // QFile does not create folders, so the directory has to exist before the file is opened for
    // writing.
    QDir().mkpath(dir.filePath(QStringLiteral("updates")));
    QFile file(dir.filePath(QStringLiteral("updates/update_settings.json")));
    file.open(QIODevice::WriteOnly);
    file.write(R"({"update_channel": "beta"})");
    file.close();
    EXPECT_EQ(manager()->settings().update_channel, QStringLiteral("beta"));
    EXPECT_EQ(manager()->settings().check_interval_hours, 24);

    // One unknown key discards the whole file: the channel falls back to "stable" although "beta"
    // is a value accepted above.
    file.open(QIODevice::WriteOnly);
    file.write(R"({"update_channel": "beta", "colour": "red"})");
    file.close();
    EXPECT_EQ(manager()->settings().update_channel, QStringLiteral("stable"));
}

TEST_F(VersionManagerTest, RunningVersionComesFromConfig)
{
    QFile config(dir.filePath(QStringLiteral("config.json")));
    config.open(QIODevice::WriteOnly);
    config.write(R"({"app_version": "1.4.2"})");
    config.close();
    // The file has to be written before this line, because the version is read without any call to
    // set_current_version.
    VersionManager m(dir.path(), UpdateEndpoint{});
    EXPECT_EQ(m.current_version(), QStringLiteral("1.4.2"));
}

} // namespace
