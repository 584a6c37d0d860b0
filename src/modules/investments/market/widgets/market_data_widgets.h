/*
 * Declares the Qt widgets that stand in for investment details while data loads or when a category
 * is missing. The loading panel keeps one row widget per category in a map, and its owner pushes
 * progress, network, freshness and cache figures in through the update and set methods. User
 * actions leave as signals: cancel from the panel, retry or a suggested symbol from the
 * unavailability card and its container.
 */
#pragma once

#include "modules/investments/market/models/data_availability.h"

#include <QDateTime>
#include <QFrame>
#include <QMap>
#include <QScrollArea>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace kestrova::investments {

// One row of the loading panel: icon, label, status text and time stamp.
class DataCategoryWidget : public QWidget {
    Q_OBJECT
public:
    DataCategoryWidget(QString key, const QString& label, QWidget* parent = nullptr);
    // The time comes in as an argument because a row has no clock of its own.
    void set_status(const QString& icon, const QString& text, const QString& colour, const QTime& now);
    QString status_text() const;
    QString icon_text() const;

private:
    QString key_;
    QLabel *icon_ = nullptr, *label_ = nullptr, *status_ = nullptr, *time_ = nullptr;
};

// The panel shown in place of the details tabs while a load starts.
class InvestmentLoadingWidget : public QFrame {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // The clock can be passed in so that elapsed times can be driven by a fixed time. The default
    // is an empty std::function, which throws when called, so it has to be replaced or tested
    // before use.
    InvestmentLoadingWidget(const QString& symbol, const QString& fund_name, QWidget* parent = nullptr,
                            Clock clock = {});

    void update_progress(int value, const QString& text);
    void update_category_status(const QString& category, bool success, const QString& message = {});
    void set_network_status(const QString& text, const QString& colour = QStringLiteral("#666"));
    void update_freshness_info(const QVariantMap& freshness);
    void update_cache_status(int cached, int total);
    void set_completed();
    void show_detailed_error(const QString& error_type, const QString& details);
    void update_timer(); // what the one-second timer runs

    QString status_text() const;
    QString elapsed_text() const;
    QString remaining_text() const;
    QString network_text() const;
    QString freshness_text() const;
    QString cache_text() const;
    QString button_text() const;
    bool timer_running() const;
    // An unknown category gives null, and QMap::value adds no entry for it, so check the result
    // before using it.
    DataCategoryWidget* row(const QString& category) const { return rows_.value(category); }

signals:
    void cancel_requested();

private:
    Clock clock_;
    QDateTime started_;
    QLabel *status_ = nullptr, *elapsed_ = nullptr, *remaining_ = nullptr, *network_ = nullptr, *freshness_ = nullptr,
           *cache_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* timer_ = nullptr;
    QMap<QString, DataCategoryWidget*> rows_;
};

// The card explaining why a category is missing.
class UnavailabilityCard : public QFrame {
    Q_OBJECT
public:
    explicit UnavailabilityCard(const UnavailabilityInfo& info, QWidget* parent = nullptr);
    QPushButton* retry_button() const { return retry_; }

signals:
    void retry_requested();
    void symbol_suggestion_clicked(const QString& symbol);

private:
    QPushButton* retry_ = nullptr;
};

// Tracks a single card at a time and declares the card's two signals again, so an owner can
// connect to the container alone.
class UnavailabilityContainer : public QScrollArea {
    Q_OBJECT
public:
    explicit UnavailabilityContainer(QWidget* parent = nullptr);
    void show_unavailability_info(const UnavailabilityInfo& info);
    void clear_content();
    // Starts out null, so check it before reaching for the card's retry button.
    UnavailabilityCard* card() const { return card_; }

signals:
    void retry_requested();
    void symbol_suggestion_clicked(const QString& symbol);

private:
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    UnavailabilityCard* card_ = nullptr;
};

// "mm:ss" of whole seconds.
QString minutes_seconds(qint64 seconds);
// The three troubleshooting lines of a loading error.
QStringList troubleshooting_lines(const QString& error_type, const QString& details);

} // namespace kestrova::investments
