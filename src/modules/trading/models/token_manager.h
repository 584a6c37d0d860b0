#pragma once

#include "modules/trading/models/time_source.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kestrova::trading {

class ZerodhaAPIClient;

// Re-checks the day's token every five minutes after a fresh login (every
// minute within two hours of the 06:00 expiry) and reports by signals. It
// follows the page's current client; stop() ends its checks.
class TokenManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TokenManager)
public:
    TokenManager(std::shared_ptr<ZerodhaAPIClient> client, QString data_directory,
                 std::shared_ptr<TimeSource> time, QObject* parent = nullptr);
    ~TokenManager() override;

    void set_api_client(std::shared_ptr<ZerodhaAPIClient> client);
    const std::shared_ptr<ZerodhaAPIClient>& api_client() const { return client_; }

    void start_monitoring();
    void stop(); // Disconnect and logout: no further checks until start_monitoring
    // The result reaches `done` (when given) once the broker has answered.
    void validate_token(std::function<void(bool)> done = {});
    void quick_validate();
    bool is_near_expiry(double threshold_hours = 2.0) const;
    void check_expiry_proximity();
    QJsonObject get_token_status() const;

    int consecutive_failures() const { return consecutive_failures_; }
    bool is_validation_timer_active() const;
    bool is_quick_timer_active() const;
    bool user_notified_expiry() const { return user_notified_expiry_; }

    static constexpr int validation_interval_ms = 300000;
    static constexpr int quick_validation_interval_ms = 60000;
    static constexpr int max_consecutive_failures = 3;

signals:
    void token_validated(bool valid);
    void authentication_required();
    void connection_status_changed(bool connected);

private:
    void count_failure();
    void on_validation_tick();
    bool line_busy() const; // a broker call is out: a check now would only queue behind it

    std::shared_ptr<ZerodhaAPIClient> client_;
    QString data_directory_;
    std::shared_ptr<TimeSource> time_;
    std::unique_ptr<ScheduledTimer> validation_timer_;
    std::unique_ptr<ScheduledTimer> quick_timer_;
    std::optional<QDateTime> last_validation_time_;
    std::optional<QDateTime> estimated_expiry_;
    int consecutive_failures_ = 0;
    QJsonObject token_info_;
    bool user_notified_expiry_ = false;
};

} // namespace kestrova::trading
