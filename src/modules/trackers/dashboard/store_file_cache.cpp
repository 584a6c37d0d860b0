/*
 * Keeps one parsed table and a stamp of the file it came from. A store signal for the module marks
 * the table stale and is passed on, but parsing waits for the next call of table().
 */
#include "modules/trackers/dashboard/store_file_cache.h"

#include "core/store/data_manager.h"

#include <QFileInfo>

namespace kestrova::tracker_charts {

StoreFileCache::StoreFileCache(DataManager* store, const QString& module, const QString& file, Reader read,
                               QObject* parent)
    : QObject(parent), store_(store), module_(module), file_(file), read_(std::move(read))
{
    if (store)
        connect(store, &DataManager::data_changed, this, [this](const QString& changed, const QString&) {
            if (changed == module_) {
                stale_ = true;
                emit this->changed();
            }
        });
}

bool StoreFileCache::file_moved_on() const
{
    // With no store, or one already destroyed, there is no stamp to compare, so table() reads
    // again on each call.
    if (!store_)
        return true;
    const QFileInfo info(store_->get_file_path(module_, file_));
    // A missing file counts as -1, so that an empty file of size 0 appearing in its place is
    // noticed.
    const qint64 size = info.exists() ? info.size() : -1;
    return size != size_ || info.lastModified() != modified_;
}

const Table& StoreFileCache::table()
{
    if (stale_ || file_moved_on()) {
        // The stamp is taken before the read: a write landing during it marks the next call stale.
        if (store_) {
            const QFileInfo info(store_->get_file_path(module_, file_));
            size_ = info.exists() ? info.size() : -1;
            modified_ = info.lastModified();
        }
        stale_ = false;
        table_ = read_();
        ++generation_;
    }
    return table_;
}

} // namespace kestrova::tracker_charts
