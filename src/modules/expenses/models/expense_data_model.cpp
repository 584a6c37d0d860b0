#include "modules/expenses/models/expense_data_model.h"

#include "core/store/data_manager.h"
#include "modules/expenses/models/expense_model_log.h"

#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>

#include <exception>

namespace kestrova::expenses {

Q_LOGGING_CATEGORY(lcExpenseModel, "src.modules.expenses.models.ExpenseDataModel")

namespace {

// What the file on disk was when it was read: an edit from outside the store
// (another program, a restored backup) changes it.
struct FileStamp {
    QDateTime modified;
    qint64 size = -1;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const DataManager* store)
{
    const QFileInfo info(store->get_file_path(ExpenseDataModel::module_name, ExpenseDataModel::filename));
    if (!info.exists())
        return {};
    return {info.lastModified(), info.size()};
}

// The read each store's models share. It goes when the store changes an
// expense file or is destroyed, and with the last model holding it.
template <typename Read>
class SharedReads {
public:
    std::shared_ptr<Read> find(const DataManager* store, const FileStamp& stamp)
    {
        const QMutexLocker locker(&mutex_);
        const auto entry = entries_.constFind(store);
        if (entry == entries_.cend() || !(entry->stamp == stamp))
            return nullptr;
        return entry->read.lock();
    }

    void publish(DataManager* store, const FileStamp& stamp, std::shared_ptr<Read> read)
    {
        const QMutexLocker locker(&mutex_);
        if (!watched_.contains(store)) {
            watched_.insert(store);
            QObject::connect(
                store, &DataManager::data_changed, store,
                [this, store](const QString& module, const QString&) {
                    if (module == ExpenseDataModel::module_name)
                        drop(store);
                },
                Qt::DirectConnection);
            QObject::connect(store, &QObject::destroyed, [this, store] {
                const QMutexLocker locker(&mutex_);
                entries_.remove(store);
                watched_.remove(store);
            });
        }
        entries_.insert(store, {stamp, read});
    }

    void drop(const DataManager* store)
    {
        const QMutexLocker locker(&mutex_);
        entries_.remove(store);
    }

private:
    struct Entry {
        FileStamp stamp;
        std::weak_ptr<Read> read; // held by the models; freed with the last of them
    };
    QMutex mutex_;
    QHash<const DataManager*, Entry> entries_;
    QSet<const DataManager*> watched_;
};

} // namespace

const QStringList& ExpenseDataModel::default_columns()
{
    return expense_columns();
}

ExpenseDataModel::ExpenseDataModel(DataManager* data_manager, Clock clock)
    : data_manager_(data_manager), clock_(std::move(clock))
{
    ensure_default_categories();
}

void ExpenseDataModel::report(const QString& message)
{
    emit data_manager_->error_occurred(message);
}

static SharedReads<ExpenseDataModel::SharedRead>& shared_reads()
{
    // Never destroyed: a store that outlives it (a static one, at exit) still tells it it goes.
    static auto* reads = new SharedReads<ExpenseDataModel::SharedRead>;
    return *reads;
}

bool ExpenseDataModel::cache_fresh() const
{
    return cache_ && cache_time_.isValid() && cache_time_.msecsTo(now()) < cache_valid_msecs;
}

void ExpenseDataModel::load_cache()
{
    // Stamped before reading: a file changed during the read is read again next time.
    const FileStamp stamp = stamp_of(data_manager_);
    // A first read takes the one the store's other models hold, if the file is still
    // that one; a cache that has run out reads the file again.
    const bool first = !cache_;
    cache_time_ = now();
    if (first && (cache_ = shared_reads().find(data_manager_, stamp)))
        return;
    cache_ = std::make_shared<SharedRead>();
    cache_->snapshot.table = read_normalised();
    // An empty read (a new, empty or unreadable file) is cheap to repeat, and an
    // unreadable file is then reported to every reader.
    if (cache_->snapshot.table.has_rows())
        shared_reads().publish(data_manager_, stamp, cache_);
}

Table ExpenseDataModel::read_normalised()
{
    const Table raw = data_manager_->read_csv(module_name, filename);
    QStringList missing;
    try {
        Table table = normalise_expense_table(raw, now(), &missing);
        if (!missing.isEmpty())
            qCWarning(lcExpenseModel).noquote()
                << QStringLiteral("⚠️ Missing columns in expense data: ") + missing.join(QStringLiteral(", "));
        return table;
    } catch (const std::exception& error) {
        qCCritical(lcExpenseModel).noquote() << QStringLiteral("Error normalizing data: ") + QString::fromUtf8(error.what());
        return raw.column_count() ? raw : Table(expense_columns());
    }
}

Table ExpenseDataModel::get_all_expenses()
{
    const QMutexLocker locker(&mutex_);
    if (!cache_fresh())
        load_cache();
    return cache_->snapshot.table;
}

void ExpenseDataModel::invalidate_cache()
{
    const QMutexLocker locker(&mutex_);
    cache_.reset();
    cache_time_ = {};
    // Asked to read again: the other models' next read is the new one too.
    shared_reads().drop(data_manager_);
}

bool ExpenseDataModel::store_record(const std::optional<qint64>& id, const ExpenseRecord& record)
{
    const QStringList problems = record.validate();
    if (!problems.isEmpty()) {
        report(QStringLiteral("Validation errors: ") + problems.join(QStringLiteral(", ")));
        return false;
    }
    const bool stored = id ? data_manager_->update_row(module_name, filename, QVariant(qlonglong(*id)), record.to_dict())
                           : data_manager_->append_row(module_name, filename, record.to_dict(), default_columns());
    if (stored)
        invalidate_cache();
    return stored;
}

bool ExpenseDataModel::add_expense(const ExpenseRecord& record)
{
    return store_record(std::nullopt, record);
}

bool ExpenseDataModel::update_expense(qint64 id, const ExpenseRecord& record)
{
    return store_record(id, record);
}

bool ExpenseDataModel::delete_expense(qint64 id)
{
    const bool deleted = data_manager_->delete_row(module_name, filename, QVariant(qlonglong(id)));
    if (deleted)
        invalidate_cache();
    return deleted;
}

std::optional<ExpenseRecord> ExpenseDataModel::get_expense_by_id(qint64 id)
{
    const Table table = get_all_expenses();
    const int column = table.column_index(QStringLiteral("id"));
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto value = table.cell(row, column).to_double();
        if (value && *value == double(id))
            return ExpenseRecord::from_row(table, row, clock_);
    }
    return std::nullopt;
}

} // namespace kestrova::expenses
