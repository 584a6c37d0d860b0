#pragma once

#include "core/table/table.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace kestrova {
class DataManager;
} // namespace kestrova

namespace kestrova::tracker_charts {

// The last reading of one store file. It is read again only after the store
// announces a change to the file's module, or when the file on disk has
// another size or modification time (an edit from outside the program), so a
// dashboard refresh over unchanged data does not parse the whole file again.
class StoreFileCache final : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<Table()>;
    StoreFileCache(DataManager* store, const QString& module, const QString& file, Reader read,
                   QObject* parent = nullptr);

    // The file's table, read when the last reading is out of date.
    const Table& table();
    // Grows with each new reading, so derived figures know when to rebuild.
    quint64 generation() const { return generation_; }

signals:
    // The store announced a change to the file's module.
    void changed();

private:
    bool file_moved_on() const;

    QPointer<DataManager> store_;
    QString module_;
    QString file_;
    Reader read_;
    Table table_;
    bool stale_ = true;
    quint64 generation_ = 0;
    QDateTime modified_;
    qint64 size_ = -1;
};

} // namespace kestrova::tracker_charts
