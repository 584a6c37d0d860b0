/*
 * Writes default files that do not exist yet, or queues them while defaults are held.
 * hold_defaults() starts the holding, seed_default() then collects the writers, and
 * release_defaults() passes them through seed_default() again, so a file that has appeared
 * meanwhile is left alone.
 */
#include "core/store/data_manager.h"

#include "core/store/data_manager_log.h"

#include <QMutexLocker>

namespace kestrova {

struct DataManager::DefaultSeeds {
    bool held = false;
    struct Seed {
        QString module;
        QString filename;
        std::function<void()> write;
    };
    QList<Seed> waiting;
};

void DataManager::hold_defaults()
{
    const QMutexLocker locker(&lock_);
    // Created only once, so holding again keeps the seeds already waiting.
    if (!seeds_)
        seeds_ = std::make_shared<DefaultSeeds>();
    seeds_->held = true;
    qCInfo(lcDataManager).noquote() << QStringLiteral("Default files wait for the account's files");
}

bool DataManager::defaults_held() const
{
    const QMutexLocker locker(&lock_);
    return seeds_ && seeds_->held;
}

void DataManager::release_defaults()
{
    QList<DefaultSeeds::Seed> waiting;
    {
        const QMutexLocker locker(&lock_);
        if (!seeds_ || !seeds_->held)
            return;
        // Cleared before the seeds run, or seed_default() would queue them again. Swapping the
        // list out lets them run after this lock is released.
        seeds_->held = false;
        waiting.swap(seeds_->waiting);
    }
    qCInfo(lcDataManager).noquote()
        << QStringLiteral("Writing the default files the account does not have (%1 waiting)").arg(waiting.size());
    for (const DefaultSeeds::Seed& seed : std::as_const(waiting))
        seed_default(seed.module, seed.filename, seed.write);
}

void DataManager::seed_default(const QString& module, const QString& filename, std::function<void()> write)
{
    // Stays in scope through write(), so the existence check and the write belong to one hold.
    const StoreLock lock(*this);
    if (file_exists(module, filename))
        return;
    if (seeds_ && seeds_->held) {
        // One seed per file: a second model over the same file would write the same rows.
        for (const DefaultSeeds::Seed& seed : std::as_const(seeds_->waiting)) {
            if (seed.module == module && seed.filename == filename)
                return;
        }
        seeds_->waiting.append({module, filename, std::move(write)});
        return;
    }
    write();
}

} // namespace kestrova
