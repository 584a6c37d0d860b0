#pragma once

#include <QObject>

class QLabel;
class QStatusBar;

namespace kestrova {

// The message line on the left and the three permanent labels on the right.
class MainStatusBar final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainStatusBar)

public:
    explicit MainStatusBar(QStatusBar* status_bar);

    QLabel* status_label() const { return status_label_; }
    QLabel* records_label() const { return records_label_; }
    QLabel* trading_label() const { return trading_label_; }
    QLabel* auto_save_label() const { return auto_save_label_; }

    void set_status(const QString& text);
    void reset_trading_label();
    // The one-shot timer "tradingResetTimer" that resets the trading label.
    void schedule_trading_reset(int delay_ms);

private:
    QLabel* status_label_;
    QLabel* records_label_;
    QLabel* trading_label_;
    QLabel* auto_save_label_;
};

} // namespace kestrova
