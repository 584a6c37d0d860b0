#pragma once

#include <QJsonObject>
#include <QList>
#include <QThread>

namespace kestrova {

// Fetches one country's public holidays for a year from the holiday service,
// on its own thread. Failure texts are built from the status and the kind of
// error only: the request carries the key, so no URL is logged or shown.
class HolidayFetcher final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HolidayFetcher)

public:
    static constexpr int kTimeoutMs = 10'000;

    HolidayFetcher(const QString& endpoint, const QString& api_key, const QString& country, int year,
                   QObject* parent = nullptr);

    void set_timeout_ms(int timeout_ms) { timeout_ms_ = timeout_ms; }

signals:
    void holidays_fetched(const QList<QJsonObject>& holidays);
    void error_occurred(const QString& message);
    void progress_updated(int percent);

protected:
    void run() override;

private:
    void fetch();

    QString endpoint_;
    QString api_key_;
    QString country_;
    int year_;
    int timeout_ms_ = kTimeoutMs;
};

} // namespace kestrova
