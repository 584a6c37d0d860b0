#pragma once

#include "core/sync_target.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kestrova {

class DataManager;
class DirectFirebaseClient;

// Syncs module CSV files with the user's tree in the realtime database.
class FirebaseSyncEngine final : public QObject, public SyncTarget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirebaseSyncEngine)

public:
    // client: the session client; the process-wide one when null.
    explicit FirebaseSyncEngine(DataManager* data_manager, DirectFirebaseClient* client = nullptr,
                                QObject* parent = nullptr);
    ~FirebaseSyncEngine() override;

    bool is_available() const;
    void sync_module(const QString& module, bool force = false) override;

signals:
    void sync_started();
    void sync_progress(const QString& operation, int current, int total);
    void sync_completed(bool ok, const QString& message);
    void sync_error(const QString& message);
    void conflict_detected(const QString& module, const QString& filename);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace kestrova
