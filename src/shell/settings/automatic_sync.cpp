/*
 * Switches an engine's periodic sync on and off and stores that choice in a JSON file. No pointer
 * to the timer is kept here: the functions find it by its object name among the engine's direct
 * children, so that name must stay unique there. Running the timer and saving the setting are
 * separate steps, and neither triggers the other.
 */
#include "shell/settings/automatic_sync.h"

#include "core/cloud/firebase_sync_engine.h"
#include "core/update/update_json.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova {

namespace {

const QString kTimerName = u"kestrovaAutomaticSync"_s;

QTimer* timer_of(const FirebaseSyncEngine& engine)
{
    return engine.findChild<QTimer*>(kTimerName, Qt::FindDirectChildrenOnly);
}

} // namespace

bool automatic_sync_running(const FirebaseSyncEngine& engine)
{
    const QTimer* timer = timer_of(engine);
    return timer && timer->isActive();
}

void start_automatic_sync(FirebaseSyncEngine& engine, int interval_seconds)
{
    QTimer* timer = timer_of(engine);
    if (!timer) {
        timer = new QTimer(&engine);
        timer->setObjectName(kTimerName);
        // Connected only when the timer is created; connecting on each start would run auto_sync
        // several times per tick.
        QObject::connect(timer, &QTimer::timeout, &engine, &FirebaseSyncEngine::auto_sync);
    }
    // Starting a running timer restarts its wait with the new interval. Zero or a negative
    // interval becomes 1 second, that is 1000 ms.
    timer->start(std::max(1, interval_seconds) * 1000);
}

void stop_automatic_sync(FirebaseSyncEngine& engine)
{
    if (QTimer* timer = timer_of(engine))
        timer->stop();
}

QString save_auto_sync_setting(const QString& settings_file, bool on)
{
    QJsonObject settings;
    if (QFile::exists(settings_file)) {
        QFile file(settings_file);
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return u"%1 could not be read: %2"_s.arg(settings_file, error.errorString());
        settings = document.object();
    }
    settings.insert(u"auto_sync"_s, on);
    return update::write_file_atomically(settings_file, update::indented_json(settings));
}

} // namespace kestrova
