/*
 * Keeps watch over a broker login by asking for the user's profile: a non-empty answer counts as a
 * valid token, anything else as a failure. Both timers lead into validate_token, which updates the
 * failure count, or the expiry estimate and token details, before it emits signals and calls its
 * callback. The slow timer runs from start_monitoring to stop, while check_expiry_proximity
 * decides whether the quick one runs. Both ticks are skipped while the client's queue is busy.
 * stop() drops the client, so a new one must be set before later checks can succeed.
 */
#include "modules/trading/models/token_manager.h"

#include "modules/trading/models/zerodha_api_client.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcToken, "src.modules.trading.token_manager.TokenManager")

QString iso(const QDateTime& when)
{
    // The trailing 000 is literal text that pads milliseconds to six digits: 45 ms is written as
    // .045000. No zone offset is added.
    return when.toString(u"yyyy-MM-ddTHH:mm:ss.zzz000"_s);
}
} // namespace

// The timers are made from time_, not from the parameter, which has been moved from by then. This
// relies on time_ being declared before both timers, since members are initialised in declaration
// order.
TokenManager::TokenManager(std::shared_ptr<ZerodhaAPIClient> client, QString data_directory,
                           std::shared_ptr<TimeSource> time, QObject* parent)
    : QObject(parent), client_(std::move(client)), data_directory_(std::move(data_directory)), time_(std::move(time)),
      validation_timer_(time_->make_timer()), quick_timer_(time_->make_timer())
{
    connect(validation_timer_.get(), &ScheduledTimer::fired, this, &TokenManager::on_validation_tick);
    connect(quick_timer_.get(), &ScheduledTimer::fired, this, &TokenManager::quick_validate);
}

TokenManager::~TokenManager() = default;

void TokenManager::set_api_client(std::shared_ptr<ZerodhaAPIClient> client)
{
    client_ = std::move(client);
}

void TokenManager::start_monitoring()
{
    qCInfo(lcToken).noquote() << u"Starting token monitoring"_s;
    validation_timer_->start(validation_interval_ms);
    // The expiry is known once the first check has its answer.
    validate_token([this](bool) { check_expiry_proximity(); });
}

void TokenManager::stop()
{
    validation_timer_->stop();
    quick_timer_->stop();
    client_.reset();
}

void TokenManager::on_validation_tick()
{
    // A skipped tick counts as neither success nor failure. Without a client line_busy is false,
    // so the check still runs and records a failure.
    if (line_busy())
        return;
    validate_token();
}

void TokenManager::count_failure()
{
    // Counted before the signals, so a directly connected slot reads the new value. The third
    // failure in a row and each later one ask for authentication, until a returned profile resets
    // the count.
    ++consecutive_failures_;
    emit token_validated(false);
    emit connection_status_changed(false);
    if (consecutive_failures_ >= max_consecutive_failures) {
        qCWarning(lcToken).noquote() << u"Max consecutive failures reached"_s;
        emit authentication_required();
    }
}

bool TokenManager::line_busy() const
{
    return client_ && client_->queue().is_busy();
}

void TokenManager::validate_token(std::function<void(bool)> done)
{
    const auto report = [done](bool valid) {
        if (done)
            done(valid);
    };
    // Here the callback runs before validate_token returns, so callers must not assume that it
    // comes later.
    if (!client_ || !client_->is_authenticated()) {
        qCDebug(lcToken).noquote() << u"No API client or not authenticated"_s;
        count_failure();
        report(false);
        return;
    }
    client_->get_profile(this, [this, report](const std::optional<QJsonObject>& profile) {
        if (!profile || profile->isEmpty()) {
            qCWarning(lcToken).noquote() << u"Token validation failed - no profile returned"_s;
            count_failure();
            report(false);
            return;
        }
        qCDebug(lcToken).noquote() << u"Token validation successful"_s;
        const QDateTime now = time_->now();
        // All state is stored before the signals and the callback, because start_monitoring's
        // callback reads the new expiry estimate.
        consecutive_failures_ = 0;
        last_validation_time_ = now;
        user_notified_expiry_ = false;
        estimated_expiry_ = next_token_expiry(now);
        // The count is taken from the old object before it is replaced; a missing value reads as
        // 0, so the first success stores 1.
        const int count = token_info_.value("validation_count"_L1).toInt() + 1;
        token_info_ = QJsonObject{
            {u"user_id"_s, profile->value("user_id"_L1)},
            {u"user_name"_s, profile->value("user_name"_L1)},
            {u"broker"_s, profile->value("broker"_L1)},
            {u"last_validated"_s, iso(now)},
            {u"validation_count"_s, count},
            {u"estimated_expiry"_s, iso(*estimated_expiry_)},
        };
        emit token_validated(true);
        emit connection_status_changed(true);
        report(true);
    });
}

bool TokenManager::is_near_expiry(double threshold_hours) const
{
    if (!estimated_expiry_)
        return false;
    // With 90 minutes left this gives 1.5, which is near under the default threshold of 2. Exactly
    // 2 hours is not near, and a past expiry gives a negative number, which is.
    const double hours_left = double(time_->now().msecsTo(*estimated_expiry_)) / 3600000.0;
    return hours_left < threshold_hours;
}

void TokenManager::check_expiry_proximity()
{
    if (is_near_expiry()) {
        if (!quick_timer_->is_active()) {
            qCInfo(lcToken).noquote() << u"Token near expiry - starting quick validation"_s;
            quick_timer_->start(quick_validation_interval_ms);
        }
    } else if (quick_timer_->is_active()) {
        quick_timer_->stop();
    }
}

void TokenManager::quick_validate()
{
    if (line_busy() || !is_near_expiry())
        return;
    qCDebug(lcToken).noquote() << u"Performing quick token validation"_s;
    validate_token([this](bool valid) {
        // The flag limits the warning to once per run of failures; the next successful check
        // clears it.
        if (!valid && !user_notified_expiry_) {
            qCWarning(lcToken).noquote() << u"Token will expire soon - notifying user"_s;
            user_notified_expiry_ = true;
        }
    });
}

QJsonObject TokenManager::get_token_status() const
{
    QJsonObject status{
        {u"is_valid"_s, client_ ? client_->is_authenticated() : false},
        {u"last_validated"_s, last_validation_time_ ? QJsonValue(iso(*last_validation_time_)) : QJsonValue()},
        {u"estimated_expiry"_s, estimated_expiry_ ? QJsonValue(iso(*estimated_expiry_)) : QJsonValue()},
        {u"consecutive_failures"_s, consecutive_failures_},
        {u"is_near_expiry"_s, is_near_expiry()},
        {u"token_info"_s, token_info_},
    };
    // Both durations are present only with an estimate, and turn negative after it has passed.
    // 5,400,000 ms become 1.5 hours and 90 minutes.
    if (estimated_expiry_) {
        const double seconds = double(time_->now().msecsTo(*estimated_expiry_)) / 1000.0;
        status.insert(u"hours_to_expiry"_s, seconds / 3600.0);
        status.insert(u"minutes_to_expiry"_s, seconds / 60.0);
    }
    return status;
}

bool TokenManager::is_validation_timer_active() const
{
    return validation_timer_->is_active();
}

bool TokenManager::is_quick_timer_active() const
{
    return quick_timer_->is_active();
}

} // namespace kestrova::trading
