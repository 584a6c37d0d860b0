/*
 * Checks the three things an update feed is judged by: how versions are ordered, which records
 * parse, and which signatures are accepted. The cases start from a valid record or signature and
 * change one thing at a time, so a refusal points at that change. The last test runs the release
 * script itself and passes its output to the same verification function, which ties the script's
 * format to the updater's.
 */
#include "core/update/feed_signature.h"
#include "core/update/version_info.h"
#include "core/update/release_stand_in.h"
#include "core/update/update_feed_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova::update;
using namespace kestrova::testing;

namespace {

struct OrderCase {
    const char* a;
    const char* b;
    int expected;   // sign of compare_versions(a, b)
};

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, ComparesAsSemanticVersionsOrAsText)
{
    const OrderCase c = GetParam();
    const int result = compare_versions(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
    // Reduces the result to -1, 0 or 1, since only its sign matters: a result of 5 gives 1 - 0 =
    // 1.
    EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.a << " vs " << c.b;
}

// Numbers compare as numbers, so 10 beats 9, and missing trailing parts count as zero. A beta
// sorts before a release candidate and both before the release, with or without a dash. If either
// side is not a version, both are compared as text.
INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder, ::testing::Values(
    OrderCase{"1.10.0", "1.9.0", 1},
    OrderCase{"1.2", "1.2.0", 0},
    OrderCase{"1.2.0rc1", "1.2.0", -1},
    OrderCase{"1.2.0b1", "1.2.0rc1", -1},
    OrderCase{"1.2.0-rc2", "1.2.0rc1", 1},
    OrderCase{"2.0.0", "10.0.0", -1},
    OrderCase{"1.0.1", "dev-build", -1},      // as text: '1' < 'd'
    OrderCase{"dev-build", "dev-build", 0},
    OrderCase{"1.3.0", "1.2.9.9", 1}));

TEST(VersionRecord, RejectsMissingExtraAndWrongKindsOfKeys)
{
    const QJsonObject good = release_record(QStringLiteral("1.2.0"));
    // Stops here if the base record is invalid, because the refusals below would then prove
    // nothing.
    ASSERT_TRUE(parse_version_info(good).info.has_value());

    // One short of the thirteen keys a record must have.
    QJsonObject twelve = good;
    twelve.remove(QStringLiteral("update_notes"));
    EXPECT_FALSE(parse_version_info(twelve).info.has_value());

    QJsonObject fourteen = good;
    fourteen.insert(QStringLiteral("min_version"), QStringLiteral("1.0.0"));
    const ParsedVersionInfo extra = parse_version_info(fourteen);
    EXPECT_FALSE(extra.info.has_value());
    // The error has to name the unexpected key.
    EXPECT_TRUE(extra.error.contains(QStringLiteral("min_version")));

    // Each pair gives one known key a value of the wrong JSON kind: text for a number, an array
    // for an object, a number for a boolean and a number for text.
    for (const auto& [key, value] : QList<QPair<QString, QJsonValue>>{
             {QStringLiteral("download_size"), QStringLiteral("big")},
             {QStringLiteral("checksum"), QJsonArray{}},
             {QStringLiteral("required"), 1},
             {QStringLiteral("version"), 1.2}}) {
        // A fresh copy each time, so the wrong values do not add up.
        QJsonObject wrong = good;
        wrong.insert(key, value);
        const ParsedVersionInfo parsed = parse_version_info(wrong);
        EXPECT_FALSE(parsed.info.has_value()) << key.toStdString();
        // A value of the wrong kind is reported with the same words as an absent key.
        EXPECT_TRUE(parsed.error.startsWith(QStringLiteral("missing key"))) << parsed.error.toStdString();
    }
}

TEST(VersionRecord, OnlyPlainVersionsMayNameAFile)
{
    // The version becomes part of a file name, so separators, double dots, a leading letter and a
    // trailing space are refused. The last entry is plain digits, so its length of 33 characters
    // is what rules it out.
    for (const char* bad : {"../x", "1..2", "1/2", "", "x1.0", "1.0.0 ", "123456789012345678901234567890123"})
        EXPECT_FALSE(parse_version_info(release_record(QString::fromUtf8(bad))).info.has_value()) << bad;
    for (const char* good : {"1.2.0", "1.2.0rc1", "2.0.0-beta+7"})
        EXPECT_TRUE(is_safe_version_text(QString::fromUtf8(good))) << good;
}

TEST(FeedSignature, AcceptsOnlyTheKeysSignatureOfTheExactBytes)
{
    const TestSigningKey key;
    const TestSigningKey other;
    const QByteArray feed = feed_bytes(release_record(QStringLiteral("1.2.0")));
    const QByteArray signature = key.sign_base64(feed);

    // An empty result means accepted; otherwise it holds the reason for the refusal.
    EXPECT_EQ(verify_feed_signature(feed, signature, key.public_key_base64()), QString());
    // A line end after the signature is tolerated, so the content of a `.sig` file can be passed
    // in untrimmed.
    EXPECT_EQ(verify_feed_signature(feed, signature + "\n", key.public_key_base64()), QString());
    // One added space leaves the JSON meaning the same and must still fail, because the signature
    // covers bytes and not content.
    EXPECT_FALSE(verify_feed_signature(feed + " ", signature, key.public_key_base64()).isEmpty());
    // A well-formed signature of the right bytes, made with a different key.
    EXPECT_FALSE(verify_feed_signature(feed, other.sign_base64(feed), key.public_key_base64()).isEmpty());
    EXPECT_FALSE(verify_feed_signature(feed, "not base64!", key.public_key_base64()).isEmpty());
    EXPECT_FALSE(verify_feed_signature(feed, QByteArray(), key.public_key_base64()).isEmpty());
    EXPECT_FALSE(verify_feed_signature(feed, signature, QByteArray()).isEmpty());
}

} // namespace

namespace {

// The release script's signatures are the ones the updater accepts.
TEST(FeedSignature, SignaturesOfTheReleaseScriptVerify)
{
    QTemporaryDir dir;
    const QString script = qEnvironmentVariable("KESTROVA_SOURCE_DIR") + QStringLiteral("/scripts/sign-release-feed");
    const QString key = dir.filePath(QStringLiteral("release.pem"));
    QProcess make;
    // Started through `bash`, so the script needs no execute permission.
    make.start(QStringLiteral("bash"), {script, QStringLiteral("--new-key"), key});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    // The script prints the public key on standard output and writes the private one to the file;
    // trimming removes the line end.
    const QByteArray public_key = make.readAllStandardOutput().trimmed();
    // The private key must not be readable by other users.
    EXPECT_FALSE(QFileInfo(key).permissions() & QFileDevice::ReadOther);

    const QString feed = dir.filePath(QStringLiteral("version.json"));
    const QByteArray bytes = feed_bytes(release_record(QStringLiteral("1.2.0")));
    QFile file(feed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Without the close, the script could read a file whose bytes are still in the buffer.
    file.close();
    QProcess sign;
    sign.start(QStringLiteral("bash"), {script, key, feed});
    ASSERT_TRUE(sign.waitForFinished(30000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
    // The script puts the signature next to the feed, under the same name plus `.sig`.
    QFile signature(feed + QStringLiteral(".sig"));
    ASSERT_TRUE(signature.open(QIODevice::ReadOnly));
    EXPECT_EQ(verify_feed_signature(bytes, signature.readAll(), public_key), QString());
}

} // namespace
