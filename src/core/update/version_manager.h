#pragma once

#include "core/update/update_endpoint.h"
#include "core/update/update_settings.h"
#include "core/update/version_info.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

namespace kestrova::update {

// Answers whether the user's channel has a newer release than the running
// version, and keeps the update settings and the last record per channel.
// check_for_updates blocks its caller; a window runs fetch_version_info on a
// worker (it touches nothing but the endpoint) and hands the outcome to
// complete_check on its own thread.
class VersionManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VersionManager)
public:
    using Clock = std::function<QDateTime()>;

    // `root` is the working folder (config.json and updates/ live there).
    explicit VersionManager(const QString& root = {}, const UpdateEndpoint& endpoint = default_update_endpoint(),
                            QObject* parent = nullptr);

    UpdateSettings& settings() { return settings_; }
    void save_settings();
    QString current_version() const { return current_version_; }
    void set_current_version(const QString& version);
    void set_clock(Clock clock) { clock_ = std::move(clock); }

    std::optional<VersionInfo> check_for_updates(const QString& channel = {});
    std::optional<VersionInfo> fetch_version_info(const QString& channel) const;
    // The two halves of check_for_updates around the fetch: the first emits
    // version_check_started and gives the channel to fetch, the second keeps
    // the record and emits the outcome.
    QString begin_check(const QString& channel = {});
    std::optional<VersionInfo> complete_check(const QString& channel, const std::optional<VersionInfo>& fetched);
    // False when the build has no release key: no record could be trusted.
    bool is_configured() const { return !endpoint_.public_key_base64.isEmpty(); }
    bool is_update_available(const VersionInfo& info) const;
    bool should_check_for_updates() const;
    void skip_version(const QString& version);

    QString settings_path() const;
    QString cache_path() const;
    QString feed_url(const QString& channel) const;

signals:
    void version_check_started();
    void version_check_completed(bool success, const QString& message);
    void new_version_available(const kestrova::update::VersionInfo& info);
    void no_updates_available();
    void version_check_error(const QString& message);

private:
    void load_cache();
    void save_cache();
    QString read_config_version() const;
    QDateTime now() const;

    QString root_;
    UpdateEndpoint endpoint_;
    QString current_version_;
    UpdateSettings settings_;
    QJsonObject cache_;
    Clock clock_;
};

} // namespace kestrova::update
