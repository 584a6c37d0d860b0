/*
 * Loads the backend settings of the cloud project once and answers questions about them.
 * SecureConfigManager starts from the defaults, picks a settings file, and either overlays the
 * file's keys or, when no file exists, writes the defaults out. Values stay raw JSON values, so a
 * wrongly typed entry survives loading and is interpreted only when an accessor such as is_enabled
 * or sync_interval_seconds asks. get_secure_config holds the single shared instance that
 * is_firebase_configured reads.
 */
#include "core/config/secure_config.h"

#include "core/base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>

#include "core/config/firebase_web_config.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcSecureConfig, "src.core.secure_config.SecureConfigManager")

namespace kestrova {
namespace {

// The settings file's truth rules: false, 0, an empty text, an empty list or
// mapping, null and an absent key are false; every other value is true.
bool truthy(const QJsonValue& value)
{
    // Any non-empty text is true, so the string "false" counts as true, as does "0".
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: return value.toDouble() != 0.0;
    case QJsonValue::String: return !value.toString().isEmpty();
    case QJsonValue::Array: return !value.toArray().isEmpty();
    case QJsonValue::Object: return !value.toObject().isEmpty();
    default: return false;
    }
}

using Field = QJsonValue SecureFirebaseConfig::*;

// Both load and save_defaults walk this table, so a field left out of it is neither read nor
// written. Its order is also the order of the keys in the written file.
const QList<QPair<const char*, Field>>& fields()
{
    static const QList<QPair<const char*, Field>> list{
        {"project_id", &SecureFirebaseConfig::project_id},
        {"auth_domain", &SecureFirebaseConfig::auth_domain},
        {"functions_base_url", &SecureFirebaseConfig::functions_base_url},
        {"enabled", &SecureFirebaseConfig::enabled},
        {"auto_sync", &SecureFirebaseConfig::auto_sync},
        {"sync_interval", &SecureFirebaseConfig::sync_interval},
        {"remember_session", &SecureFirebaseConfig::remember_session},
        {"timeout_seconds", &SecureFirebaseConfig::timeout_seconds},
        {"retry_attempts", &SecureFirebaseConfig::retry_attempts},
        {"backend_type", &SecureFirebaseConfig::backend_type},
    };
    return list;
}

// A QJsonDocument holds only an array or an object, so the single value travels inside an array:
// 300 becomes "[300]", is parsed again, and element 0 is taken.
nlohmann::ordered_json to_json(const QJsonValue& value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return nlohmann::ordered_json::parse(text.constData()).at(0);
}

} // namespace

SecureFirebaseConfig SecureFirebaseConfig::defaults()
{
    SecureFirebaseConfig config;
    config.project_id = deployment::project_id();
    config.auth_domain = deployment::auth_domain();
    config.functions_base_url = deployment::functions_base_url();
    config.enabled = true;
    config.auto_sync = false;
    config.sync_interval = 300;
    config.remember_session = true;
    config.timeout_seconds = 30;
    config.retry_attempts = 3;
    config.backend_type = QStringLiteral("appwrite");
    return config;
}

bool SecureFirebaseConfig::is_enabled() const { return truthy(enabled); }
bool SecureFirebaseConfig::is_auto_sync() const { return truthy(auto_sync); }

// A number loses its fraction, so 90.7 gives 90, and the text " 120 " gives 120. Text that is not
// a whole number, such as "90.5", and values of other types such as true give 300.
int SecureFirebaseConfig::sync_interval_seconds() const
{
    if (sync_interval.isDouble())
        return int(sync_interval.toDouble());
    bool ok = false;
    const int seconds = sync_interval.toString().trimmed().toInt(&ok);
    return ok ? seconds : 300;
}

QString SecureFirebaseConfig::backend_type_text() const
{
    return backend_type.isString() ? backend_type.toString() : QString();
}

// The functions address and the enabled flag decide; backend_type plays no part.
bool SecureFirebaseConfig::is_configured() const
{
    return truthy(functions_base_url) && is_enabled();
}

SecureConfigManager::SecureConfigManager(const QString& working_dir)
    : config_(SecureFirebaseConfig::defaults())
{
    const QDir dir(working_dir);
    const QStringList candidates{QStringLiteral("config/secure_firebase_config.json"),
                                 QStringLiteral("secure_firebase_config_replit.json"),
                                 QStringLiteral("secure_firebase_config.json")};
    // With no candidate on disk the first path stays, and that is where save_defaults writes.
    // Otherwise the first existing file is used alone; the candidates are not merged.
    config_path_ = dir.filePath(candidates.first());
    for (const QString& name : candidates) {
        if (QFile::exists(dir.filePath(name))) {
            config_path_ = dir.filePath(name);
            break;
        }
    }
    load();
}

void SecureConfigManager::load()
{
    if (!QFile::exists(config_path_)) {
        qCInfo(lcSecureConfig).noquote() << QStringLiteral("Secure configuration file not found, using defaults");
        // config_ still holds the defaults from the constructor at this point, so these are what
        // gets written.
        save_defaults();
        return;
    }
    try {
        const QJsonObject object = read_json_object(config_path_);
        // Starting from the defaults lets an absent key keep its default. A key that is present
        // with null does replace it, and truthy then reads that as false.
        SecureFirebaseConfig loaded = SecureFirebaseConfig::defaults();
        for (const auto& [key, field] : fields()) {
            const QString name = QString::fromLatin1(key);
            if (object.contains(name))
                loaded.*field = object.value(name);
        }
        // Assigned only after the whole file was read, so an exception above leaves config_ at the
        // defaults and the damaged file untouched.
        config_ = loaded;
        qCInfo(lcSecureConfig).noquote() << QStringLiteral("Secure Firebase configuration loaded successfully");
    } catch (const std::exception& error) {
        qCCritical(lcSecureConfig).noquote() << QStringLiteral("Error loading secure configuration: ") + QString::fromUtf8(error.what());
    }
}

void SecureConfigManager::save_defaults() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, field] : fields())
        json[key] = to_json(config_.*field);
    // No folder is created: without a config folder the defaults only live in memory.
    if (!QFileInfo(config_path_).absoluteDir().exists()) {
        qCCritical(lcSecureConfig).noquote()
            << QStringLiteral("Error saving secure configuration: no folder for ") + config_path_;
        return;
    }
    // Indents by two spaces and writes non-ASCII characters as they are rather than as escapes.
    // The view passed below does not own its bytes, so this string must outlive the call.
    const std::string text = json.dump(2, ' ', false);
    // Through a synced temporary file: a crash half way leaves the old settings, never a cut-off file.
    if (const QString error = atomic_file::replace_private_file(config_path_, QByteArrayView(text.data(), qsizetype(text.size())));
        !error.isEmpty()) {
        qCCritical(lcSecureConfig).noquote() << QStringLiteral("Error saving secure configuration: ") + error;
        return;
    }
    qCInfo(lcSecureConfig).noquote() << QStringLiteral("Secure configuration saved successfully");
}

const SecureFirebaseConfig& get_secure_config()
{
    // The first call reads the current folder's settings and may write the defaults file; later
    // edits to the file are not seen until the process restarts.
    static const SecureConfigManager manager(QDir::currentPath());
    return manager.config();
}

bool is_firebase_configured()
{
    return get_secure_config().is_configured();
}

} // namespace kestrova
