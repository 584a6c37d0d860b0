/*
 * Turns sync records into a JSON file and back, and merges two sets of them. Loading parses the
 * file and hands object values to record_from_json; saving runs record_to_json over the map and
 * replaces the file in one step. The merged save takes a lock, reads the file again, adds the
 * newer records of the given map and writes the result. Errors travel as text, and an empty text
 * means success.
 */
#include "core/cloud/sync_metadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace kestrova {

using nlohmann::ordered_json;

QString SyncMetadata::file_key(const QString& module, const QString& filename)
{
    return module + u'/' + filename;
}

// Linear scan. The pointer leads into records_, so it is good only until the next insert or
// assignment.
const SyncMetadata* SyncMetadataMap::find(const QString& key) const
{
    for (const SyncMetadata& record : records_) {
        if (record.key() == key)
            return &record;
    }
    return nullptr;
}

void SyncMetadataMap::insert_or_assign(const SyncMetadata& record)
{
    for (SyncMetadata& existing : records_) {
        if (existing.key() == record.key()) {
            // Replacing in place keeps the record's position, so a resync does not reorder the
            // saved file.
            existing = record;
            return;
        }
    }
    records_.append(record);
}

void SyncMetadataMap::take_newer(const SyncMetadataMap& other)
{
    // On equal last_sync the record already here stays, even if its other fields differ; an empty
    // last_sync loses to a filled one.
    for (const SyncMetadata& record : other.records()) {
        const SyncMetadata* mine = find(record.key());
        // ISO texts of one form order as their times do.
        if (!mine || mine->last_sync < record.last_sync)
            insert_or_assign(record);
    }
    if (installation_id.isEmpty())
        installation_id = other.installation_id;
    remote_listing_applied = remote_listing_applied || other.remote_listing_applied;
}

namespace {

const char* const kInstallationKey = "installation_id";
const char* const kListingKey = "remote_listing_applied";

// A field of the wrong type reads like a missing one, as an empty text, so one odd field does not
// fail the whole load.
QString text_field(const ordered_json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

SyncMetadata record_from_json(const QString& key, const ordered_json& object)
{
    SyncMetadata record;
    // The key is split at its first slash, and only to fill empty fields: "finance/a/b.csv" gives
    // module "finance" and filename "a/b.csv". A key without a slash, or starting with one, fills
    // nothing.
    const qsizetype slash = key.indexOf(u'/');
    record.module = text_field(object, "module");
    record.filename = text_field(object, "filename");
    if (record.module.isEmpty() && slash > 0)
        record.module = key.left(slash);
    if (record.filename.isEmpty() && slash > 0)
        record.filename = key.mid(slash + 1);
    record.last_sync = text_field(object, "last_sync");
    record.local_hash = text_field(object, "local_hash");
    record.remote_hash = text_field(object, "remote_hash");
    record.last_modified = text_field(object, "last_modified");
    auto count = object.find("sync_count");
    if (count != object.end() && count->is_number())
        record.sync_count = count->get<qint64>();
    // Absent keys leave the optional unset, while an empty array gives a set but empty list;
    // record_to_json keeps that difference.
    auto keys = object.find("row_keys");
    if (keys != object.end() && keys->is_array()) {
        QStringList list;
        list.reserve(qsizetype(keys->size()));
        for (const auto& key : *keys) {
            if (key.is_string())
                list << QString::fromStdString(key.get<std::string>());
        }
        record.row_keys = std::move(list);
    }
    // The presence of the key decides whether row_base is set, so an empty base survives a round
    // trip.
    const QString base = text_field(object, "row_base");
    if (object.contains("row_base"))
        record.row_base = QByteArray::fromBase64(base.toLatin1());
    return record;
}

ordered_json record_to_json(const SyncMetadata& record)
{
    ordered_json object = ordered_json::object();
    object["module"] = record.module.toStdString();
    object["filename"] = record.filename.toStdString();
    object["last_sync"] = record.last_sync.toStdString();
    object["local_hash"] = record.local_hash.toStdString();
    object["remote_hash"] = record.remote_hash.toStdString();
    object["last_modified"] = record.last_modified.toStdString();
    object["sync_count"] = record.sync_count;
    if (record.row_keys) {
        ordered_json keys = ordered_json::array();
        for (const QString& key : *record.row_keys)
            keys.push_back(key.toStdString());
        object["row_keys"] = std::move(keys);
    }
    if (record.row_base)
        object["row_base"] = record.row_base->toBase64().toStdString();
    return object;
}

} // namespace

// Whenever error is filled the map is empty, so callers never get half a file.
SyncMetadataLoad load_sync_metadata_file(const QString& path)
{
    SyncMetadataLoad result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    try {
        const ordered_json document = ordered_json::parse(bytes.constBegin(), bytes.constEnd());
        if (!document.is_object()) {
            result.error = QStringLiteral("metadata file does not hold an object");
            return result;
        }
        // The two facts about the installation are plain values, which
        // older versions pass over when they read the file.
        for (const auto& [key, value] : document.items()) {
            // The record is stored under the key built from its own fields, not under the JSON
            // name it was found by. A record key holds a slash, so it cannot collide with the two
            // plain names.
            if (value.is_object())
                result.map.insert_or_assign(record_from_json(QString::fromStdString(key), value));
            else if (key == kInstallationKey && value.is_string())
                result.map.installation_id = QString::fromStdString(value.get<std::string>());
            else if (key == kListingKey && value.is_boolean())
                result.map.remote_listing_applied = value.get<bool>();
        }
    } catch (const std::exception& error) {
        // Drops the records read before the exception.
        result.map = {};
        result.error = QString::fromUtf8(error.what());
    }
    return result;
}

QString save_sync_metadata_file(const QString& path, const SyncMetadataMap& map)
{
    ordered_json document = ordered_json::object();
    if (!map.installation_id.isEmpty())
        document[kInstallationKey] = map.installation_id.toStdString();
    if (map.remote_listing_applied)
        document[kListingKey] = true;
    for (const SyncMetadata& record : map.records())
        document[record.key().toStdString()] = record_to_json(record);

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create folder ") + QFileInfo(path).absolutePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // With the replace handler, invalid UTF-8 becomes a replacement character instead of an
    // exception in the middle of a save.
    const std::string text = document.dump(2, ' ', false, ordered_json::error_handler_t::replace);
    // The write result needs no test here: QSaveFile remembers a failed write, and commit then
    // returns false and leaves the old file alone.
    file.write(text.data(), qint64(text.size()));
    if (!file.commit())
        return file.errorString();
    return {};
}

QString save_sync_metadata_merged(const QString& path, const SyncMetadataMap& map)
{
    // One lock serves all paths. It is not recursive, so the load and save functions called under
    // it must not take it themselves.
    static QMutex file_lock;
    QMutexLocker locker(&file_lock);
    // Read under the lock, so no other merged save can write between this read and the write
    // below.
    SyncMetadataLoad on_disk = load_sync_metadata_file(path);
    // An unreadable file is replaced rather than kept blocking every save.
    SyncMetadataMap merged = on_disk.error.isEmpty() ? on_disk.map : SyncMetadataMap{};
    // The disk's map is the base: its order, its installation id and its records of equal
    // last_sync win over those of `map`.
    merged.take_newer(map);
    return save_sync_metadata_file(path, merged);
}

} // namespace kestrova
