/*
 * Checks a channel's signed release record against the running version and stores settings and
 * records under updates/. The constructor loads the version, the settings and the cache. A check
 * then runs in three steps: begin_check picks the channel, fetch_version_info downloads, verifies
 * and parses without changing the object, and complete_check stores the result, stamps the time
 * and emits the outcome. File and network failures are logged and do not stop the object from
 * working.
 */
#include "core/update/version_manager.h"

#include "core/http/http_client.h"
#include "core/update/feed_signature.h"
#include "core/update/update_json.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {

Q_LOGGING_CATEGORY(lcVersionManager, "src.core.update.version_manager.VersionManager")

namespace {

// Applied to each request separately; a check makes two, one for the record and one for its
// signature.
constexpr int kFeedTimeoutMs = 30000;

QString iso_utc_with_offset(const QDateTime& when)
{
    const QDateTime utc = when.toUTC();
    // Milliseconds are scaled to microseconds and padded to six digits: 7 ms is written as
    // .007000. read_iso cuts such a fraction back when Qt cannot read it.
    return utc.toString(u"yyyy-MM-ddTHH:mm:ss"_s) + u"."_s
        + QStringLiteral("%1").arg(utc.time().msec() * 1000, 6, 10, QLatin1Char('0')) + u"+00:00"_s;
}

// Reads ISO 8601 with an offset or a trailing Z; a time without either is UTC.
std::optional<QDateTime> read_iso(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) {
        // A stamp may carry microseconds; Qt reads at most milliseconds.
        static const QRegularExpression micro(u"(\\.\\d{3})\\d+"_s);
        QString trimmed = text;
        // Keeps the first three fraction digits and whatever follows the fraction: ".123456+00:00"
        // becomes ".123+00:00".
        trimmed.replace(micro, u"\\1"_s);
        parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    if (!parsed.isValid())
        return std::nullopt;
    // Relabels the time as UTC without moving the clock digits; converting with toUTC would shift
    // them by the machine's offset.
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed.setTimeSpec(Qt::UTC);
    return parsed;
}

HttpResponse get(const QString& url)
{
    HttpRequest request;
    request.url = QUrl(url);
    request.timeout_ms = kFeedTimeoutMs;
    return HttpClient::send(request);
}

// Without a reply there is no status to show, so the transport error is used; otherwise the text
// is, for example, "HTTP 404".
QString failure_of(const HttpResponse& response)
{
    if (!response.has_reply())
        return response.error;
    return u"HTTP "_s + QString::number(response.status);
}

} // namespace

// root_ must be set before the body runs, since the version and both file paths are derived from
// it. An empty root means the current directory at construction; later directory changes do not
// alter it.
VersionManager::VersionManager(const QString& root, const UpdateEndpoint& endpoint, QObject* parent)
    : QObject(parent)
    , root_(root.isEmpty() ? QDir::currentPath() : root)
    , endpoint_(endpoint)
{
    current_version_ = read_config_version();
    const LoadedUpdateSettings loaded = load_update_settings(settings_path());
    if (!loaded.error.isEmpty())
        qCCritical(lcVersionManager).noquote() << u"Error loading update settings: "_s + loaded.error;
    settings_ = loaded.settings;
    load_cache();
    qCInfo(lcVersionManager).noquote() << u"VersionManager initialized"_s;
}

QString VersionManager::settings_path() const { return root_ + u"/updates/update_settings.json"_s; }
QString VersionManager::cache_path() const { return root_ + u"/updates/version_cache.json"_s; }

// Trailing slashes are removed from the base first, so a base ending in "/feed//" and channel
// "stable" give "/feed/stable/version.json".
QString VersionManager::feed_url(const QString& channel) const
{
    QString base = endpoint_.feed_base_url;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/"_s + channel + u"/version.json"_s;
}

// Supplies both the last_check stamp and the due test, so a clock given to set_clock drives the
// two together.
QDateTime VersionManager::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

QString VersionManager::read_config_version() const
{
    QString error;
    const QString version = read_running_version(root_, &error);
    if (!error.isEmpty())
        qCCritical(lcVersionManager).noquote() << u"Error reading version from config: "_s + error;
    return version;
}

// Changes the value that is_update_available compares with, in memory; config.json is not written.
void VersionManager::set_current_version(const QString& version)
{
    current_version_ = version;
    qCInfo(lcVersionManager).noquote() << u"Current version set to: "_s + version;
}

// Must be called after changing anything through settings(), which hands out a plain reference. A
// failed write is logged and the new values stay in memory.
void VersionManager::save_settings()
{
    const QString error = save_update_settings(settings_path(), settings_);
    if (!error.isEmpty())
        qCCritical(lcVersionManager).noquote() << u"Error saving update settings: "_s + error;
}

void VersionManager::load_cache()
{
    QFile file(cache_path());
    // No cache file yet is the normal first-run state, so it is not logged as an error.
    if (!file.exists())
        return;
    QJsonParseError error;
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                             : QJsonDocument();
    if (!doc.isObject()) {
        qCCritical(lcVersionManager).noquote() << u"Error loading version cache: "_s
                + (file.isOpen() ? error.errorString() : file.errorString());
        return;
    }
    const QJsonObject o = doc.object();
    // Entries are keyed by channel and go through the same checks as a feed record. The first bad
    // one ends the loop, and those already read stay in cache_.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const ParsedVersionInfo parsed = parse_version_info(it.value().toObject());
        if (!parsed.info) {
            qCCritical(lcVersionManager).noquote() << u"Error loading version cache: "_s + parsed.error;
            return;
        }
        cache_[it.key()] = parsed.info->to_json();
    }
}

void VersionManager::save_cache()
{
    const QString error = write_file_atomically(cache_path(), indented_json(cache_));
    if (!error.isEmpty())
        qCCritical(lcVersionManager).noquote() << u"Error saving version cache: "_s + error;
}

// The steps run from cheapest to dearest: address and key are tested before any request, the
// signature before any parsing. A failure at each step is logged and returns nullopt, and
// complete_check turns that into the error signals.
std::optional<VersionInfo> VersionManager::fetch_version_info(const QString& channel) const
{
    const QString url = feed_url(channel);
    if (!is_allowed_update_url(QUrl(url))) {
        qCCritical(lcVersionManager).noquote() << u"Network error fetching version info: refused address "_s
                + HttpClient::loggable(QUrl(url));
        return std::nullopt;
    }
    if (endpoint_.public_key_base64.isEmpty()) {
        // Nothing could be trusted, so nothing is fetched.
        qCCritical(lcVersionManager).noquote() << u"Network error fetching version info: no release public key configured"_s;
        return std::nullopt;
    }
    const HttpResponse feed = get(url);
    if (!feed.is_success()) {
        qCCritical(lcVersionManager).noquote() << u"Network error fetching version info: "_s + failure_of(feed);
        return std::nullopt;
    }
    // The signature lies beside the record, at the same address with ".sig" added. It is requested
    // after the record has arrived, so a failed record costs one request.
    const HttpResponse signature = get(url + u".sig"_s);
    if (!signature.is_success()) {
        qCCritical(lcVersionManager).noquote() << u"Network error fetching version info: signature: "_s
                + failure_of(signature);
        return std::nullopt;
    }
    // Checks the body exactly as received. A document parsed and written again could differ in
    // spacing or key order and would no longer match its signature.
    const QString bad = verify_feed_signature(feed.body, signature.body, endpoint_.public_key_base64);
    if (!bad.isEmpty()) {
        qCCritical(lcVersionManager).noquote() << u"Invalid signature on version info: "_s + bad;
        return std::nullopt;
    }
    QJsonParseError json_error;
    const QJsonDocument doc = QJsonDocument::fromJson(feed.body, &json_error);
    if (!doc.isObject()) {
        qCCritical(lcVersionManager).noquote() << u"Invalid JSON in version info: "_s
                + (doc.isNull() ? json_error.errorString() : u"not a JSON object"_s);
        return std::nullopt;
    }
    ParsedVersionInfo parsed = parse_version_info(doc.object());
    // A valid signature does not say which channel the record was meant for. Without this test a
    // beta record found at the stable address would be offered to stable users and cached under
    // "stable".
    if (parsed.info && parsed.info->channel != channel)
        parsed = {std::nullopt, u"record names channel '"_s + parsed.info->channel + u"', not '"_s + channel + u"'"_s};
    if (!parsed.info) {
        qCCritical(lcVersionManager).noquote() << u"Error parsing version info: "_s + parsed.error;
        return std::nullopt;
    }
    return parsed.info;
}

bool VersionManager::is_update_available(const VersionInfo& info) const
{
    // Skipping compares exact text, unlike the ordering below: with "1.2.0" skipped, a record that
    // says "1.2" is still offered.
    if (settings_.skip_version && info.version == *settings_.skip_version) {
        qCDebug(lcVersionManager).noquote() << u"Version "_s + info.version + u" is marked to be skipped"_s;
        return false;
    }
    return is_newer_than(info.version, current_version_);
}

// Runs the whole check on the calling thread, so it blocks for both requests. A caller that
// fetches on a worker uses the same two halves around its own fetch.
std::optional<VersionInfo> VersionManager::check_for_updates(const QString& requested_channel)
{
    const QString channel = begin_check(requested_channel);
    return complete_check(channel, fetch_version_info(channel));
}

QString VersionManager::begin_check(const QString& requested_channel)
{
    // A channel passed in applies to this check and leaves the update_channel setting as it is.
    const QString channel = requested_channel.isEmpty() ? settings_.update_channel : requested_channel;
    emit version_check_started();
    return channel;
}

std::optional<VersionInfo> VersionManager::complete_check(const QString& channel,
                                                          const std::optional<VersionInfo>& info)
{
    // A failed check does not touch last_check, so should_check_for_updates does not count it as
    // done. The error signal comes before the completed signal.
    if (!info) {
        const QString message = u"Failed to fetch version info for channel: "_s + channel;
        emit version_check_error(message);
        emit version_check_completed(false, message);
        return std::nullopt;
    }
    // The record is kept whether or not it is newer, so the cache holds the last one fetched for
    // the channel, replacing its predecessor.
    cache_[channel] = info->to_json();
    save_cache();
    // Stamped and saved before any outcome signal, so a slot that reads the settings already sees
    // the new time.
    settings_.last_check = iso_utc_with_offset(now());
    save_settings();
    if (is_update_available(*info)) {
        qCInfo(lcVersionManager).noquote() << u"New version available: "_s + info->version;
        // The specific signal goes first and version_check_completed closes the check. Success is
        // true here and also when nothing newer exists; the return value tells the two apart.
        emit new_version_available(*info);
        emit version_check_completed(true, u"Update available: "_s + info->version);
        return info;
    }
    qCInfo(lcVersionManager).noquote() << u"No updates available"_s;
    emit no_updates_available();
    emit version_check_completed(true, u"No updates available"_s);
    return std::nullopt;
}

// Just answers whether a check is due; the caller has to start it.
bool VersionManager::should_check_for_updates() const
{
    if (!settings_.auto_check)
        return false;
    if (!settings_.last_check)
        return true;
    const auto last = read_iso(*settings_.last_check);
    // An unreadable stamp counts as due. The next successful check replaces it with a readable
    // one.
    if (!last) {
        qCCritical(lcVersionManager).noquote() << u"Error checking last update time: unreadable time '"_s
                + *settings_.last_check + u"'"_s;
        return true;
    }
    // Fractions of an hour are kept: 5,400,000 ms is 1.5 hours. With an interval of 24, 23.9 hours
    // is not yet due and exactly 24 is.
    const double hours = double(last->msecsTo(now())) / 3'600'000.0;
    return hours >= settings_.check_interval_hours;
}

// One version is remembered at a time, so skipping another replaces the earlier choice.
void VersionManager::skip_version(const QString& version)
{
    settings_.skip_version = version;
    save_settings();
    qCInfo(lcVersionManager).noquote() << u"Version "_s + version + u" marked to be skipped"_s;
}

} // namespace kestrova::update
