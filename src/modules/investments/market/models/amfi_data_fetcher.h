#pragma once

#include "modules/investments/market/models/amfi_nav_file.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace kestrova::investments {

struct AmfiScheme {
    QString scheme_code;
    QString scheme_name;
    QString amc_name;
    double nav = 0;
    QString nav_date; // yyyy-MM-dd
    QString isin_div_payout;
    QString isin_div_reinvest;
    QString last_updated;
};

// Reads a "13-Dec-2024" date (day of one or two digits, month abbreviation in
// any case); an invalid date otherwise.
QDate parse_amfi_date(QStringView text);
QDate parse_amfi_date(QByteArrayView text);

// The daily all-schemes NAV file, kept in memory for the process and in a CSV
// cache valid 6 hours. Used from one worker thread at a time.
class AMFIDataFetcher {
public:
    struct Options {
        QUrl base_url{QStringLiteral("https://portal.amfiindia.com")};
        QString cache_dir; // created when the fetcher is built
        int timeout_ms = 30000;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    };
    explicit AMFIDataFetcher(Options options);

    bool fetch_nav_data(bool force_refresh = false);
    std::optional<AmfiScheme> get_scheme_by_code(const QString& code);
    std::vector<AmfiScheme> search_scheme_by_name(const QString& name, int limit = 10);
    QVariantMap get_nav_data(const QString& symbol);

    // Fills the table from one body; true when a scheme was added.
    bool parse_nav_text(const QByteArray& body);
    bool load_cache();
    bool write_cache() const;

    QString cache_file() const;
    bool cache_dir_ok() const { return cache_dir_ok_; }
    const std::vector<AmfiScheme>& schemes() const { return schemes_; }
    QDateTime last_update() const { return last_update_; }

private:
    bool download(const QString& path_and_query);
    bool cache_valid() const;
    // Sorts the code index and folds repeated codes into their first record.
    void index_schemes();
    std::optional<qsizetype> find_code(const QString& code) const;

    Options options_;
    bool cache_dir_ok_ = false;
    std::vector<AmfiScheme> schemes_;
    struct CodeEntry {
        quint64 key;
        qsizetype position;
    };
    std::vector<CodeEntry> index_; // by code key, then position
    QDateTime last_update_;
};

} // namespace kestrova::investments
