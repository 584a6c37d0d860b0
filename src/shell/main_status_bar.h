#pragma once

#include <QObject>
#include <QThreadPool>

class QLabel;
class QStatusBar;
class QTimer;

namespace kestrova {

class DataManager;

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

    // "Records: N" counts the rows of every module's files in `store` now and
    // again after each of its changes; the counting runs off the GUI thread.
    void follow_store(DataManager* store);
    // The rows stored across the modules' files (config left out).
    static qint64 count_records(DataManager& store);

    void reset_trading_label();
    // The one-shot timer "tradingResetTimer" that resets the trading label.
    void schedule_trading_reset(int delay_ms);

private:
    void start_count();
    void show_count(qint64 records);

    QLabel* status_label_;
    QLabel* records_label_;
    QLabel* trading_label_;
    QLabel* auto_save_label_;
    DataManager* store_ = nullptr;
    QTimer* recount_timer_ = nullptr;
    bool counting_ = false;
    bool count_again_ = false;
    // Declared last: its destructor waits for a running count before the
    // members it reports to go away.
    QThreadPool counter_;
};

} // namespace kestrova
