#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QThread;

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;

namespace kestrova {

class DataManager;
class DirectFirebaseClient;
class FirebaseSyncEngine;

// Three lines of sync state, read from the engine every 5 s and set by its signals between reads.
class SyncStatusWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncStatusWidget)

public:
    SyncStatusWidget(std::shared_ptr<FirebaseSyncEngine> sync_engine, QWidget* parent = nullptr,
                     int poll_interval_ms = 5000);
    void update_status();
    QString state_text() const;

private:
    void set_state(const QString& text, const QString& colour);
    void show_result(const QString& text);

    std::shared_ptr<FirebaseSyncEngine> engine_;
    QLabel* state_ = nullptr;
    QLabel* last_sync_ = nullptr;
    QLabel* synced_files_ = nullptr;
    // What the last sync did, in the engine's words.
    QLabel* result_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The running sync's operation and a bar, shown while a sync runs.
class SyncProgressWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncProgressWidget)

public:
    SyncProgressWidget(std::shared_ptr<FirebaseSyncEngine> sync_engine, QWidget* parent = nullptr);

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

// The "Sync" tab: full, forced and test syncs, one-way upload and download,
// status, progress and a time-stamped log. The long actions run off the GUI
// thread: the full syncs on the engine's worker (its signals arrive queued),
// the one-way transfers on a thread of the tab whose log lines arrive queued;
// closing the tab cancels a transfer under way instead of waiting for it.
class SyncControlWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncControlWidget)

public:
    SyncControlWidget(std::shared_ptr<FirebaseSyncEngine> sync_engine, DataManager* data_manager,
                      QWidget* parent = nullptr, DirectFirebaseClient* client = nullptr);
    ~SyncControlWidget() override;

    void update_ui();
    void sync_now();
    void force_sync();
    void test_sync();
    void sync_to_firebase();
    void sync_from_firebase();
    void log_message(const QString& message);
    QString log_text() const;
    bool is_transferring() const;
    // Where "Enable automatic sync" stores auto_sync; the backend settings
    // file of the working folder unless set.
    void set_backend_settings_file(const QString& path) { backend_settings_file_ = path; }
    void set_automatic_sync(bool on);

signals:
    void settings_changed();

private:
    void build_ui();
    bool confirm(const QString& title, const QString& text);
    void warn_unavailable();
    void run_full_sync(bool force);
    void run_transfer(const std::function<void()>& work, const QString& failure_title,
                      const QString& failure_prefix, const QString& failure_text);
    // Each module's local CSV files, with the module's own failure logged.
    void for_each_module(const QString& failure_line,
                         const std::function<void(const QString&, const QStringList&)>& visit);
    void upload_all();
    void download_all();
    void post_log(const QString& message);

    std::shared_ptr<FirebaseSyncEngine> engine_;
    DataManager* data_manager_;
    DirectFirebaseClient* client_;
    std::unique_ptr<QThread> transfer_;
    QString backend_settings_file_;

    QPushButton* sync_now_ = nullptr;
    QPushButton* force_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* to_firebase_ = nullptr;
    QPushButton* from_firebase_ = nullptr;
    QCheckBox* auto_sync_box_ = nullptr;
    QTextEdit* log_ = nullptr;
};

} // namespace kestrova
