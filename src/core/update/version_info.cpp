/*
 * Turns a release record from JSON into a checked VersionInfo and back, and orders version texts.
 * parse_version_info tests the key set, then each value's kind, then the version's shape, and
 * fills the struct once these have passed, so a caller gets either a full record or an error.
 * compare_versions splits both texts with parse_version and compares numbers, then the pre-release
 * tail. to_json writes the same keys that parse_version_info demands, so its output can be read
 * back through it.
 */
#include "core/update/version_info.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {
namespace {

// The one list of accepted keys: parse_version_info uses it to refuse extra keys and to find
// missing ones. A key added here also needs a rule in has_kind and a line in to_json, or records
// written by to_json would no longer parse.
const QStringList& feed_keys()
{
    static const QStringList keys{u"version"_s, u"build_number"_s, u"release_date"_s, u"channel"_s,
                                  u"required"_s, u"download_url"_s, u"download_size"_s, u"checksum"_s,
                                  u"changelog"_s, u"system_requirements"_s, u"update_notes"_s,
                                  u"rollback_supported"_s, u"auto_update_eligible"_s};
    return keys;
}

bool is_whole(const QJsonValue& v)
{
    return v.isDouble() && v.toDouble() == double(qint64(v.toDouble()));
}

// Keys are matched group by group, and whatever no group names falls through to the object test at
// the end. A new text, flag or number key must join its group, or it would be required to be an
// object.
bool has_kind(const QString& key, const QJsonValue& v)
{
    static const QStringList texts{u"version"_s, u"release_date"_s, u"channel"_s, u"download_url"_s,
                                   u"update_notes"_s};
    static const QStringList flags{u"required"_s, u"rollback_supported"_s, u"auto_update_eligible"_s};
    if (texts.contains(key))
        return v.isString();
    if (flags.contains(key))
        return v.isBool();
    if (key == u"build_number" || key == u"download_size")
        return is_whole(v);
    if (key == u"checksum" || key == u"system_requirements") {
        if (!v.isObject())
            return false;
        const QJsonObject o = v.toObject();
        // One value that is not a string rejects the whole object; an empty object passes.
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!it.value().isString())
                return false;
        return true;
    }
    return v.isObject();   // changelog
}

// A version as release parts plus an optional pre-release tail (1.2.0rc1, 1.2.0-b1).
struct ParsedVersion {
    QList<qint64> release;
    QString pre;   // empty for a release
    qint64 pre_number = 0;
};

std::optional<ParsedVersion> parse_version(const QString& text)
{
    // Group 1 holds the dotted numbers, group 2 the pre-release word and group 3 its number.
    // "1.2.0-b1" gives "1.2.0", "b" and "1"; "1.2.0" leaves the last two empty.
    static const QRegularExpression pattern(
        u"^v?(\\d+(?:\\.\\d+)*)(?:[-_.]?(a|alpha|b|beta|c|rc|pre|preview|dev)[-_.]?(\\d*))?$"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    ParsedVersion result;
    for (const QString& part : match.captured(1).split(u'.')) {
        bool ok = false;
        result.release.append(part.toLongLong(&ok));
        // A part too large for 64 bits makes the text count as no version, so compare_versions
        // falls back to comparing text.
        if (!ok)
            return std::nullopt;
    }
    // Trailing zeros are dropped, so 1.2.0 and 1.2 both become [1, 2]. The first part stays, which
    // keeps 0 as [0].
    while (result.release.size() > 1 && result.release.last() == 0)
        result.release.removeLast();
    QString pre = match.captured(2).toLower();
    // Different spellings of one stage are folded together so that 1.0alpha1 and 1.0a1 compare
    // equal.
    if (pre == u"alpha") pre = u"a"_s;
    if (pre == u"beta") pre = u"b"_s;
    if (pre == u"c" || pre == u"pre" || pre == u"preview") pre = u"rc"_s;
    result.pre = pre;
    // A tail without digits converts to 0, so 1.2rc equals 1.2rc0.
    result.pre_number = match.captured(3).toLongLong();
    return result;
}

// An empty tail ranks highest, which puts 1.2.0 after 1.2.0rc1.
int pre_rank(const QString& pre)
{
    if (pre == u"dev") return 0;
    if (pre == u"a") return 1;
    if (pre == u"b") return 2;
    if (pre == u"rc") return 3;
    return 4;   // the release itself
}

template <typename T>
int sign(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

// parse_version_info checks just that the changelog is an object, so its contents may have any
// form: a "changes" value that is not an array gives an empty list.
QList<ChangelogEntry> VersionInfo::changes() const
{
    QList<ChangelogEntry> result;
    for (const QJsonValue& v : changelog.value(u"changes"_s).toArray()) {
        const QJsonObject o = v.toObject();
        result.append({o.value(u"type"_s).toString(u"change"_s), o.value(u"description"_s).toString()});
    }
    return result;
}

// Writes the recorded checksum object, not checksum_md5 and checksum_sha256, so a change to those
// two fields alone does not reach the output.
QJsonObject VersionInfo::to_json() const
{
    QJsonObject o;
    o[u"version"_s] = version;
    o[u"build_number"_s] = double(build_number);
    o[u"release_date"_s] = release_date;
    o[u"channel"_s] = channel;
    o[u"required"_s] = required;
    o[u"download_url"_s] = download_url;
    o[u"download_size"_s] = double(download_size);
    o[u"checksum"_s] = checksum;
    o[u"changelog"_s] = changelog;
    o[u"system_requirements"_s] = system_requirements;
    o[u"update_notes"_s] = update_notes;
    o[u"rollback_supported"_s] = rollback_supported;
    o[u"auto_update_eligible"_s] = auto_update_eligible;
    return o;
}

ParsedVersionInfo parse_version_info(const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!feed_keys().contains(it.key()))
            return {std::nullopt, u"unexpected key '"_s + it.key() + u"'"_s};
    // The search follows feed order, so the error names the first key in that order that is absent
    // or of the wrong kind.
    for (const QString& key : feed_keys())
        if (!object.contains(key) || !has_kind(key, object.value(key)))
            return {std::nullopt, u"missing key '"_s + key + u"'"_s};
    VersionInfo info;
    info.version = object.value(u"version"_s).toString();
    // Stricter than parse_version: "v1.2" could be compared but is refused here, because the text
    // must start with a digit.
    if (!is_safe_version_text(info.version))
        return {std::nullopt, u"invalid version '"_s + info.version + u"'"_s};
    info.build_number = qint64(object.value(u"build_number"_s).toDouble());
    info.release_date = object.value(u"release_date"_s).toString();
    info.channel = object.value(u"channel"_s).toString();
    info.required = object.value(u"required"_s).toBool();
    info.download_url = object.value(u"download_url"_s).toString();
    info.download_size = qint64(object.value(u"download_size"_s).toDouble());
    info.checksum = object.value(u"checksum"_s).toObject();
    // A checksum object without this entry is accepted and leaves the field empty.
    info.checksum_md5 = info.checksum.value(u"md5"_s).toString();
    info.checksum_sha256 = info.checksum.value(u"sha256"_s).toString();
    info.changelog = object.value(u"changelog"_s).toObject();
    info.system_requirements = object.value(u"system_requirements"_s).toObject();
    info.update_notes = object.value(u"update_notes"_s).toString();
    info.rollback_supported = object.value(u"rollback_supported"_s).toBool();
    info.auto_update_eligible = object.value(u"auto_update_eligible"_s).toBool();
    return {info, {}};
}

bool is_safe_version_text(const QString& version)
{
    static const QRegularExpression pattern(u"^[0-9][0-9A-Za-z.+-]{0,31}$"_s);
    // The pattern allows dots in a row, so "1..2" matches it and needs the second test.
    return pattern.match(version).hasMatch() && !version.contains(u".."_s);
}

int compare_versions(const QString& a, const QString& b)
{
    const auto va = parse_version(a);
    const auto vb = parse_version(b);
    // One unreadable side is enough to compare both as plain text, where "1.10" comes before
    // "1.9".
    if (!va || !vb)
        return sign(a, b);
    const qsizetype n = qMax(va->release.size(), vb->release.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Parts are compared as numbers, and the shorter list reads as 0 past its end: 1.10
        // against 1.9 gives 10 over 9, hence 1.
        const int s = sign(va->release.value(i, 0), vb->release.value(i, 0));
        if (s != 0)
            return s;
    }
    // With equal release parts the stage decides, then its number: b2 comes before rc1 (2 against
    // 3), and rc1 before rc2.
    const int s = sign(pre_rank(va->pre), pre_rank(vb->pre));
    return s != 0 ? s : sign(va->pre_number, vb->pre_number);
}

} // namespace kestrova::update
