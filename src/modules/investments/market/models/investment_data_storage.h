#pragma once

#include "core/table/table.h"

#include <QDateTime>
#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <memory>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace kestrova::investments {

// The eight market-data categories, in the order statistics and clearing use.
const QStringList& market_data_categories();

// Market data fetched for holdings, one CSV file per category under its own
// folder (data/investments of the working folder). Holds nothing in memory;
// each operation reads the file it needs under one lock, so the GUI thread and
// the fetcher's worker can use it at once. Files are replaced atomically.
class InvestmentDataStorage {
public:
    using Clock = std::function<QDateTime()>;
    explicit InvestmentDataStorage(QString base_dir, Clock clock = {});

    bool ok() const { return ok_; } // the folders exist
    QString base_dir() const { return base_dir_; }
    QString file_path(const QString& category) const;

    bool store_real_time_data(const QString& symbol, const QVariantMap& record);
    bool store_historical_data(const QString& symbol, const QVariantList& days, const QString& period = QStringLiteral("1y"));
    bool store_performance_data(const QString& symbol, const QVariantMap& record);
    bool store_financial_data(const QString& symbol, const QVariantMap& record);
    bool store_portfolio_data(const QString& symbol, const QVariantMap& record);
    bool store_dividend_data(const QString& symbol, const QVariantMap& record);
    bool store_fees_data(const QString& symbol, const QVariantMap& record);

    std::optional<QVariantMap> load_real_time_data(const QString& symbol);
    std::optional<QVariantMap> load_historical_data(const QString& symbol, const QString& period = QStringLiteral("1y"));
    std::optional<QVariantMap> load_performance_data(const QString& symbol);
    std::optional<QVariantMap> load_financial_data(const QString& symbol);
    std::optional<QVariantMap> load_portfolio_data(const QString& symbol);
    std::optional<QVariantMap> load_dividend_data(const QString& symbol);
    std::optional<QVariantMap> load_fees_data(const QString& symbol);

    std::optional<QDateTime> get_data_freshness(const QString& symbol, const QString& category);
    bool is_data_stale(const QString& symbol, const QString& category, double max_age_hours = 24);
    bool clear_symbol_data(const QString& symbol, const std::optional<QString>& category = std::nullopt);
    QVariantMap get_data_source_statistics(const std::optional<QString>& symbol = std::nullopt);
    QVariantMap get_source_reliability_score(const QString& source);

    static bool validate_symbol(const QString& symbol);
    // The messages; empty when every numeric field reads.
    static QStringList validate_numeric_data(const QVariantMap& record);
    bool backup_file(const QString& category);
    std::pair<bool, QStringList> verify_data_integrity(const QString& category);

    QString write_timestamp() const;
    // Reads a stored timestamp (ISO, microseconds allowed).
    static std::optional<QDateTime> parse_timestamp(const QString& text); // local time, ISO with microseconds

private:
    struct Rows {
        QStringList header;
        QList<QStringList> rows;
        int column(const QString& name) const { return int(header.indexOf(name)); }
        QString value(const QStringList& row, const QString& name) const
        {
            const int c = column(name);
            return c < 0 ? QString() : row.value(c);
        }
    };
    bool read_rows(const QString& category, Rows* out, QString* error) const;
    bool write_rows(const QString& category, const Rows& rows) const;
    bool ensure_file(const QString& category) const;
    bool store_single(const QString& category, const QString& symbol, const QVariantMap& record);
    std::optional<QVariantMap> load_single(const QString& category, const QString& symbol);
    bool backup_unlocked(const QString& category);
    std::pair<bool, QStringList> verify_unlocked(const QString& category) const;
    bool store_many(const QString& category, const QString& symbol,
                    const std::function<bool(const Rows&, const QStringList&)>& replaced,
                    const QList<QStringList>& new_rows);
    bool symbol_rows(const QString& category, const QString& symbol, Rows* out);

    QString base_dir_;
    Clock clock_;
    bool ok_ = false;
    mutable QMutex mutex_;
    // Each category file as last read, with the file's size and times then:
    // a file changed by anyone else (or written here) is read again.
    struct CachedTable {
        qint64 size = -1;
        QDateTime modified, changed;
        std::shared_ptr<const Table> table;
    };
    mutable QMutex cache_mutex_;
    mutable QHash<QString, CachedTable> cache_;
    std::shared_ptr<const Table> read_table(const QString& category, QString* error) const;
    // The rows of `table` as text, all of them or those of one symbol.
    static void rows_of(const Table& table, Rows* out, const QString* symbol = nullptr);
};

} // namespace kestrova::investments
