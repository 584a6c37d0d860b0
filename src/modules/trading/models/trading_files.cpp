/*
 * Stores the trading page's settings, watchlist and start-up choice as separate JSON files in one
 * data directory, and moves settings in and out through export, backup and restore. Each write
 * goes through write_private_json, and methods that change files return an error text that is
 * empty on success. Readers report through an error pointer, so an absent file and an unreadable
 * one can be told apart. The API secret is kept in the stored trading settings but removed from
 * exports and backups, and restore_from puts it back.
 */
#include "modules/trading/models/trading_files.h"

#include "modules/trading/models/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

QString local_iso(const QDateTime& when)
{
    // Writes the clock time without an offset, milliseconds padded with a literal 000.
    // startup_skip parses this text again, so the format must stay readable as ISO 8601.
    return when.toString(u"yyyy-MM-ddTHH:mm:ss.zzz000"_s);
}

nlohmann::ordered_json trading_settings_json(const TradingSettings& s)
{
    // The ordered document writes keys in the order they are added here. read_trading_settings
    // looks up the same names, so both must change together.
    nlohmann::ordered_json out;
    out["api_key"] = s.api_key.toStdString();
    out["api_secret"] = s.api_secret.toStdString();
    out["sandbox_mode"] = s.sandbox_mode;
    out["auto_login"] = s.auto_login;
    return out;
}

// Keeps the key order of a map as read back into an ordered document.
nlohmann::ordered_json app_settings_json(const AppSettings& a)
{
    // The names must match those in from_json and to_json; a new setting has to be added in all
    // three places or it is lost on saving or loading.
    nlohmann::ordered_json out;
    out["auto_refresh"] = a.auto_refresh;
    out["refresh_interval"] = a.refresh_interval;
    out["refresh_on_focus"] = a.refresh_on_focus;
    out["theme"] = a.theme.toStdString();
    out["decimal_places"] = a.decimal_places;
    out["show_zero_positions"] = a.show_zero_positions;
    out["compact_view"] = a.compact_view;
    out["enable_notifications"] = a.enable_notifications;
    out["notify_order_updates"] = a.notify_order_updates;
    out["notify_position_changes"] = a.notify_position_changes;
    out["notify_connection_status"] = a.notify_connection_status;
    out["connection_timeout"] = a.connection_timeout;
    out["max_retry_attempts"] = a.max_retry_attempts;
    return out;
}

std::optional<QJsonObject> read_if_exists(const QString& path, QString* error)
{
    // Cleared first because callers separate two empty results by it: no value and no error means
    // that the file is absent, no value with an error means it could not be read.
    error->clear();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QJsonObject object = read_json_object(path, error);
    if (!error->isEmpty())
        return std::nullopt;
    return object;
}

nlohmann::ordered_json settings_document(const QJsonObject& map)
{
    // Copies just the two known sections, in fixed order, and skips an absent one. Starting from
    // an object makes an empty map give {} instead of null.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (map.contains("trading_settings"_L1))
        out["trading_settings"] = to_ordered_json(map.value("trading_settings"_L1));
    if (map.contains("app_settings"_L1))
        out["app_settings"] = to_ordered_json(map.value("app_settings"_L1));
    return out;
}

} // namespace

AppSettings AppSettings::from_json(const QJsonObject& o)
{
    // Each fallback is the member's own initial value, so missing keys and values of the wrong
    // type keep the defaults. Files from before a setting was added therefore still load.
    AppSettings a;
    a.auto_refresh = o.value("auto_refresh"_L1).toBool(a.auto_refresh);
    a.refresh_interval = o.value("refresh_interval"_L1).toInt(a.refresh_interval);
    a.refresh_on_focus = o.value("refresh_on_focus"_L1).toBool(a.refresh_on_focus);
    a.theme = o.value("theme"_L1).toString(a.theme);
    a.decimal_places = o.value("decimal_places"_L1).toInt(a.decimal_places);
    a.show_zero_positions = o.value("show_zero_positions"_L1).toBool(a.show_zero_positions);
    a.compact_view = o.value("compact_view"_L1).toBool(a.compact_view);
    a.enable_notifications = o.value("enable_notifications"_L1).toBool(a.enable_notifications);
    a.notify_order_updates = o.value("notify_order_updates"_L1).toBool(a.notify_order_updates);
    a.notify_position_changes = o.value("notify_position_changes"_L1).toBool(a.notify_position_changes);
    a.notify_connection_status = o.value("notify_connection_status"_L1).toBool(a.notify_connection_status);
    a.connection_timeout = o.value("connection_timeout"_L1).toInt(a.connection_timeout);
    a.max_retry_attempts = o.value("max_retry_attempts"_L1).toInt(a.max_retry_attempts);
    return a;
}

QJsonObject AppSettings::to_json() const
{
    // QJsonObject sorts its keys, so this form does not keep the order that app_settings_json
    // writes to disk.
    return QJsonObject{
        {u"auto_refresh"_s, auto_refresh}, {u"refresh_interval"_s, refresh_interval},
        {u"refresh_on_focus"_s, refresh_on_focus}, {u"theme"_s, theme}, {u"decimal_places"_s, decimal_places},
        {u"show_zero_positions"_s, show_zero_positions}, {u"compact_view"_s, compact_view},
        {u"enable_notifications"_s, enable_notifications}, {u"notify_order_updates"_s, notify_order_updates},
        {u"notify_position_changes"_s, notify_position_changes},
        {u"notify_connection_status"_s, notify_connection_status}, {u"connection_timeout"_s, connection_timeout},
        {u"max_retry_attempts"_s, max_retry_attempts}};
}

TradingFiles::TradingFiles(QString data_directory) : data_directory_(std::move(data_directory)) {}

QString TradingFiles::trading_settings_path() const { return QDir(data_directory_).filePath(u"trading_settings.json"_s); }
QString TradingFiles::app_settings_path() const { return QDir(data_directory_).filePath(u"app_settings.json"_s); }
QString TradingFiles::watchlist_path() const { return QDir(data_directory_).filePath(u"watchlist.json"_s); }
QString TradingFiles::startup_choice_path() const { return QDir(data_directory_).filePath(u"startup_auth_choice.json"_s); }
QString TradingFiles::cache_dir() const { return QDir(data_directory_).filePath(u"cache"_s); }

std::optional<TradingSettings> TradingFiles::read_trading_settings(QString* error) const
{
    const std::optional<QJsonObject> o = read_if_exists(trading_settings_path(), error);
    if (!o)
        return std::nullopt;
    // A missing sandbox_mode reads as true and a missing auto_login as false; missing credentials
    // become empty text and are not an error.
    TradingSettings s;
    s.api_key = o->value("api_key"_L1).toString();
    s.api_secret = o->value("api_secret"_L1).toString();
    s.sandbox_mode = o->value("sandbox_mode"_L1).toBool(true);
    s.auto_login = o->value("auto_login"_L1).toBool(false);
    return s;
}

QString TradingFiles::write_trading_settings(const TradingSettings& settings) const
{
    return write_private_json(trading_settings_path(), trading_settings_json(settings));
}

std::optional<AppSettings> TradingFiles::read_app_settings(QString* error) const
{
    const std::optional<QJsonObject> o = read_if_exists(app_settings_path(), error);
    if (!o)
        return std::nullopt;
    return AppSettings::from_json(*o);
}

QString TradingFiles::write_app_settings(const AppSettings& settings) const
{
    return write_private_json(app_settings_path(), app_settings_json(settings));
}

QJsonArray TradingFiles::read_watchlist(QString* error) const
{
    error->clear();
    // No file simply means an empty watchlist, so the error stays empty.
    if (!QFileInfo::exists(watchlist_path()))
        return {};
    QFile file(watchlist_path());
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // Valid JSON that is not a list, such as an object, is refused too. It has no parse error to
    // quote and so gets its own text.
    if (parse.error != QJsonParseError::NoError || !doc.isArray()) {
        *error = parse.error != QJsonParseError::NoError ? parse.errorString() : u"not a JSON list"_s;
        return {};
    }
    return doc.array();
}

QJsonObject TradingFiles::settings_map(QString* error) const
{
    QJsonObject map;
    if (std::optional<QJsonObject> t = read_if_exists(trading_settings_path(), error)) {
        // Removed here, in the one place that both write_export and write_backup take their
        // settings from, so neither file contains the secret.
        t->remove("api_secret"_L1);
        map.insert(u"trading_settings"_s, *t);
    } else if (!error->isEmpty()) {
        // Reached only without a value: an error ends the call with an empty map, while an absent
        // file just leaves its section out.
        return {};
    }
    if (std::optional<QJsonObject> a = read_if_exists(app_settings_path(), error))
        map.insert(u"app_settings"_s, *a);
    else if (!error->isEmpty())
        return {};
    return map;
}

QString TradingFiles::write_export(const QString& path, const QDateTime& now) const
{
    QString error;
    const QJsonArray watchlist = read_watchlist(&error);
    const QJsonObject settings = settings_map(&error);
    if (!error.isEmpty())
        return error;
    nlohmann::ordered_json out;
    out["export_timestamp"] = local_iso(now).toStdString();
    out["watchlist"] = to_ordered_json(watchlist);
    // The nesting under this key is how restore_from tells an export from a backup.
    out["settings"] = settings_document(settings);
    out["version"] = "1.0";
    return write_private_json(path, out);
}

QString TradingFiles::write_backup(const QString& path, const QDateTime& now) const
{
    QString error;
    const QJsonObject settings = settings_map(&error);
    if (!error.isEmpty())
        return error;
    // The sections stay at the top level with the timestamp beside them, the other layout that
    // restore_from accepts.
    nlohmann::ordered_json out = settings_document(settings);
    out["backup_timestamp"] = local_iso(now).toStdString();
    return write_private_json(path, out);
}

QString TradingFiles::restore_from(const QString& path, const QString& fallback_secret) const
{
    QString error;
    const QJsonObject backup = read_json_object(path, &error);
    if (!error.isEmpty())
        return error;
    // Exports hold the maps under `settings`, backups at the top.
    const QJsonObject map = backup.contains("settings"_L1) && !backup.contains("trading_settings"_L1)
        ? backup.value("settings"_L1).toObject()
        : backup;
    if (map.contains("trading_settings"_L1)) {
        QJsonObject t = map.value("trading_settings"_L1).toObject();
        // A secret in the file is used as it is. Otherwise the stored one is kept, and the
        // fallback serves when the stored settings are absent or unreadable, which is why
        // read_error is not passed on. The stored secret must be read before the write below
        // replaces that same file.
        if (!t.contains("api_secret"_L1)) {
            QString read_error;
            const std::optional<TradingSettings> stored = read_trading_settings(&read_error);
            t.insert(u"api_secret"_s, stored ? stored->api_secret : fallback_secret);
        }
        nlohmann::ordered_json doc = to_ordered_json(t);
        if (QString e = write_private_json(trading_settings_path(), doc); !e.isEmpty())
            return e;
    }
    // Each section is optional: one that is missing from the file leaves the stored settings
    // untouched, and a file with neither writes nothing and returns no error.
    if (map.contains("app_settings"_L1)) {
        if (QString e = write_private_json(app_settings_path(), to_ordered_json(map.value("app_settings"_L1)));
            !e.isEmpty())
            return e;
    }
    return {};
}

QString TradingFiles::reset() const
{
    // Absent files are skipped, so a second reset succeeds. The first failed removal ends the
    // loop, leaving later files in place. The start-up choice and the cache are not touched.
    for (const QString& path : {trading_settings_path(), app_settings_path(), watchlist_path()}) {
        QFile file(path);
        if (file.exists() && !file.remove())
            return file.errorString();
    }
    return {};
}

QString TradingFiles::clear_cache() const
{
    QDir cache(cache_dir());
    if (!cache.exists())
        return {};
    // Removing the folder's contents also removes the folder, so it is created again. If it did
    // not exist at the start, the call succeeds without creating it.
    if (!cache.removeRecursively() || !QDir().mkpath(cache_dir()))
        return u"could not empty "_s + cache_dir();
    return {};
}

QString TradingFiles::save_startup_choice(const std::optional<QString>& choice, const QDateTime& now) const
{
    nlohmann::ordered_json out;
    // No choice is stored as null, which startup_skip reads as empty text and so does not skip.
    out["choice"] = choice ? nlohmann::ordered_json(choice->toStdString()) : nlohmann::ordered_json(nullptr);
    out["date"] = local_iso(now).toStdString();
    // Seconds with a fraction: 1500 ms are written as 1.5.
    out["timestamp"] = double(now.toMSecsSinceEpoch()) / 1000.0;
    return write_private_json(startup_choice_path(), out);
}

TradingFiles::StartupSkip TradingFiles::startup_skip(const QDate& today) const
{
    StartupSkip result;
    // With no file the default result is returned and its error stays empty; a damaged file
    // returns the same default with an error text.
    if (!QFileInfo::exists(startup_choice_path()))
        return result;
    const QJsonObject o = read_json_object(startup_choice_path(), &result.error);
    if (!result.error.isEmpty())
        return result;
    const QString date_text = o.value("date"_L1).toString();
    QDateTime date = QDateTime::fromString(date_text, Qt::ISODateWithMs);
    if (date_text.isEmpty() || !date.isValid()) {
        result.error = u"invalid date in the start-up choice: '%1'"_s.arg(date_text);
        return result;
    }
    // A choice holds only for the calendar day it was saved on: one made at 23:50 no longer counts
    // at 00:10.
    if (date.date() != today)
        return result;
    const QString choice = o.value("choice"_L1).toString();
    // Both answers skip the start-up question, and connect_later tells the caller which one was
    // given. Any other text, like a null choice, leaves skip at its default.
    if (choice == "connect_later"_L1) {
        result.skip = true;
        result.connect_later = true;
    } else if (choice == "connect_now"_L1) {
        result.skip = true;
    }
    return result;
}

} // namespace kestrova::trading
