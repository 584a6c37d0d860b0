#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrova::update {

struct ChangelogEntry {
    QString type;          // "change" when the record has none
    QString description;
};

// One release record of the feed; all 13 keys are required and no other.
struct VersionInfo {
    QString version;
    qint64 build_number = 0;
    QString release_date;
    QString channel;
    bool required = false;
    QString download_url;
    qint64 download_size = 0;
    QString checksum_md5;
    QString checksum_sha256;
    QJsonObject checksum;          // as recorded, for the downloader
    QJsonObject changelog;         // as recorded (key "changes")
    QJsonObject system_requirements;
    QString update_notes;
    bool rollback_supported = false;
    bool auto_update_eligible = false;

    QList<ChangelogEntry> changes() const;
    // The record with its 13 keys in feed order.
    QJsonObject to_json() const;
};

struct ParsedVersionInfo {
    std::optional<VersionInfo> info;
    QString error;   // set when info is absent
};

// Builds a record from a feed object: a missing or extra key, or a value of
// the wrong kind (counted as missing), rejects it. The version must also be
// fit to name a file.
ParsedVersionInfo parse_version_info(const QJsonObject& object);

// True when `version` may name a download: ^[0-9][0-9A-Za-z.+-]{0,31}$ without "..".
bool is_safe_version_text(const QString& version);

// Semantic version ordering (release parts as numbers, missing parts 0, a
// pre-release before its release); texts that are not versions compare as text.
// Negative, 0 or positive as in strcmp.
int compare_versions(const QString& a, const QString& b);
inline bool is_newer_than(const QString& candidate, const QString& current)
{
    return compare_versions(candidate, current) > 0;
}

} // namespace kestrova::update

Q_DECLARE_METATYPE(kestrova::update::VersionInfo)
