/*
 * Keeps market data in one CSV file per category under a base folder, with each store rewriting
 * the whole file. A store reads the rows, drops those it replaces, brings the rest into the
 * category's column order, appends the new ones and writes the file back. A load filters the
 * parsed table by symbol and takes the last matching row as the current one, so row order carries
 * meaning. mutex_ spans a whole read-change-write, while cache_mutex_ guards just the cache of
 * parsed tables that read_table fills and write_rows empties. The helpers that take no mutex_
 * themselves count on their caller holding it.
 */
#include "modules/investments/market/models/investment_data_storage.h"

#include "core/base/atomic_file.h"
#include "core/table/csv_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <cmath>

Q_LOGGING_CATEGORY(lcDataStore, "src.modules.investments.models.investment_data_storage.InvestmentDataStorage")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

struct CategoryDesign {
    QString file;
    QStringList columns;
};

// The column order here is the order in the file, and store_historical_data and
// store_dividend_data build their rows by position against it, so a column added or moved here
// must be moved there too. Lookups go through value(), which answers an unknown category with an
// empty file name and no columns instead of an error; callers must pass one of the names listed by
// market_data_categories.
const QHash<QString, CategoryDesign>& designs()
{
    static const QHash<QString, CategoryDesign> table{
        {u"real_time"_s,
         {u"real_time_data.csv"_s,
          {u"symbol"_s, u"current_price"_s, u"nav"_s, u"previous_close"_s, u"open"_s, u"day_high"_s, u"day_low"_s,
           u"volume"_s, u"market_cap"_s, u"currency"_s, u"data_source"_s, u"source_timestamp"_s, u"timestamp"_s}}},
        {u"historical"_s,
         {u"historical_data.csv"_s,
          {u"symbol"_s, u"date"_s, u"open"_s, u"high"_s, u"low"_s, u"close"_s, u"volume"_s, u"change"_s,
           u"change_percent"_s, u"period"_s, u"timestamp"_s}}},
        {u"performance"_s,
         {u"performance_data.csv"_s,
          {u"symbol"_s, u"beta"_s, u"trailing_pe"_s, u"forward_pe"_s, u"price_to_book"_s, u"return_on_equity"_s,
           u"return_on_assets"_s, u"profit_margins"_s, u"operating_margins"_s, u"earnings_growth"_s,
           u"revenue_growth"_s, u"week_52_high"_s, u"week_52_low"_s, u"moving_avg_50"_s, u"moving_avg_200"_s,
           u"data_source"_s, u"source_timestamp"_s, u"timestamp"_s}}},
        {u"financial"_s,
         {u"financial_data.csv"_s,
          {u"symbol"_s, u"total_revenue"_s, u"gross_profits"_s, u"ebitda"_s, u"net_income"_s, u"total_cash"_s,
           u"total_debt"_s, u"book_value"_s, u"shares_outstanding"_s, u"enterprise_value"_s, u"price_to_sales"_s,
           u"enterprise_to_revenue"_s, u"enterprise_to_ebitda"_s, u"debt_to_equity"_s, u"current_ratio"_s,
           u"quick_ratio"_s, u"timestamp"_s}}},
        {u"portfolio"_s,
         {u"portfolio_data.csv"_s,
          {u"symbol"_s, u"sector"_s, u"industry"_s, u"full_time_employees"_s, u"website"_s, u"city"_s, u"state"_s,
           u"country"_s, u"business_summary"_s, u"timestamp"_s}}},
        {u"regulatory"_s,
         {u"regulatory_data.csv"_s,
          {u"symbol"_s, u"sec_filings"_s, u"annual_reports"_s, u"quarterly_reports"_s, u"notes"_s, u"timestamp"_s}}},
        {u"dividend"_s,
         {u"dividend_data.csv"_s,
          {u"symbol"_s, u"dividend_date"_s, u"dividend_amount"_s, u"dividend_yield"_s, u"dividend_rate"_s,
           u"payout_ratio"_s, u"ex_dividend_date"_s, u"timestamp"_s}}},
        {u"fees"_s,
         {u"fees_data.csv"_s,
          {u"symbol"_s, u"expense_ratio"_s, u"management_fee"_s, u"front_end_load"_s, u"back_end_load"_s,
           u"annual_holdings_turnover"_s, u"fund_family"_s, u"category"_s, u"timestamp"_s}}},
    };
    return table;
}

// Serves two ends: validate_numeric_data skips these keys, and load_single keeps these columns as
// text. Without the entry for symbol, one made of digits such as "12345" would come back from a
// load as the number 12345.
const QSet<QString>& text_fields()
{
    static const QSet<QString> fields{
        u"symbol"_s,       u"timestamp"_s,       u"currency"_s,       u"date"_s,           u"scheme_name"_s,
        u"amc_name"_s,     u"data_source"_s,     u"source_timestamp"_s, u"symbol_used"_s,  u"last_updated"_s,
        u"isin_div_payout"_s, u"isin_div_reinvest"_s, u"nav_date"_s,   u"scheme_code"_s,    u"company_name"_s,
        u"sector"_s,       u"industry"_s,        u"exchange"_s,       u"country"_s,        u"source"_s,
        u"data_freshness"_s};
    return fields;
}

// Stored column -> record key, where the two differ.
QString record_key(const QString& column)
{
    // store_single looks the record up under this name and load_single writes it back under the
    // same one, so "52_week_high" survives the round trip although its column is called
    // week_52_high.
    if (column == u"week_52_high"_s)
        return u"52_week_high"_s;
    if (column == u"week_52_low"_s)
        return u"52_week_low"_s;
    return column;
}

// Turns a value into the text of one cell. Invalid, null, NaN and infinite values become an empty
// cell, which value_of reads back as "no value". Integers take the default branch and keep their
// plain digits, while a double may come out in exponent form.
QString cell_of(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (!std::isfinite(v))
            return {};
        // 17 significant digits are enough to restore any double, so this is the fallback, and the
        // loop looks for something shorter. For 1500000.0, precision 1 gives a text that reads
        // back as another number, while precision 2 gives "1.5e+06", which reads back exactly and
        // is kept.
        QString text = QString::number(v, 'g', 17);
        // The shortest form that reads back.
        for (int precision = 1; precision <= 17; ++precision) {
            const QString candidate = QString::number(v, 'g', precision);
            if (candidate.toDouble() == v) {
                text = candidate;
                break;
            }
        }
        return text;
    }
    case QMetaType::Bool: return value.toBool() ? u"True"_s : u"False"_s;
    default: return value.toString();
    }
}

// The counterpart of cell_of: an empty cell gives an invalid QVariant, which loaders test with
// isValid() to leave a key out. Numbers come back as double even where an integer was stored.
// Texts such as "nan" or "inf" parse as numbers but are not finite, so they stay text.
QVariant value_of(const QString& cell)
{
    if (cell.isEmpty())
        return {};
    bool ok = false;
    const double number = cell.toDouble(&ok);
    if (ok && std::isfinite(number))
        return number;
    return cell;
}

// Gives nullopt for text that is not an ISO date and time. Text without an offset is taken as
// local time, which matches the stamps that write_timestamp produces.
std::optional<QDateTime> read_iso(const QString& text)
{
    QString t = text.trimmed();
    // Microseconds are written; Qt reads milliseconds.
    if (const qsizetype dot = t.indexOf(u'.'); dot > 0 && t.size() > dot + 4) {
        // Skips to the end of the digits after the dot, then keeps three of them and whatever
        // follows, so a tail of ".123456Z" becomes ".123Z". The extra digits are cut, not rounded.
        qsizetype end = dot + 1;
        while (end < t.size() && t[end].isDigit())
            ++end;
        t = t.left(dot + 4) + t.mid(end);
    }
    QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(t, Qt::ISODate);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

// A stored row under the category's own columns (a file edited by hand may
// hold them in another order, or fewer).
QStringList remap(const QStringList& header, const QStringList& row, const QStringList& columns)
{
    if (header == columns)
        return row;
    // Columns are matched by name. With a header of symbol, nav and a row of X, 10, the columns
    // symbol, current_price, nav give X, empty, 10. A column the category does not know is not
    // carried over, so it leaves the file at the next store.
    QStringList out;
    out.reserve(columns.size());
    for (const QString& column : columns) {
        const qsizetype at = header.indexOf(column);
        out << (at < 0 ? QString() : row.value(at));
    }
    return out;
}

} // namespace

// These names must match the keys of designs(). The order is also the order in which clearing,
// statistics and scoring walk the files.
const QStringList& market_data_categories()
{
    static const QStringList categories{u"real_time"_s, u"historical"_s, u"performance"_s, u"financial"_s,
                                        u"portfolio"_s, u"regulatory"_s, u"dividend"_s,    u"fees"_s};
    return categories;
}

// An empty clock is replaced by the system's local time. Stamps are written without an offset and
// read back as local time, so a clock passed in must give local time too; one running in UTC would
// shift the ages computed by is_data_stale by the zone's offset. No CSV file is made here:
// ensure_file does that at the first store.
InvestmentDataStorage::InvestmentDataStorage(QString base_dir, Clock clock)
    : base_dir_(std::move(base_dir)), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    QDir dir;
    ok_ = dir.mkpath(base_dir_);
    // mkpath stands left of &&, so each folder is still attempted after an earlier one has failed,
    // and ok_ stays false once it has become false. Folders that already exist count as success.
    for (const auto sub : {u"cache"_s, u"historical_archive"_s, u"metadata"_s})
        ok_ = dir.mkpath(QDir(base_dir_).filePath(sub)) && ok_;
    if (ok_)
        qCInfo(lcDataStore).noquote() << u"✅ Investment data directory structure created: "_s + base_dir_;
    else
        qCCritical(lcDataStore).noquote() << u"❌ Could not create the investment data folders under "_s + base_dir_;
}

QString InvestmentDataStorage::file_path(const QString& category) const
{
    return QDir(base_dir_).filePath(designs().value(category).file);
}

std::optional<QDateTime> InvestmentDataStorage::parse_timestamp(const QString& text) { return read_iso(text); }

QString InvestmentDataStorage::write_timestamp() const
{
    const QDateTime now = clock_();
    // The clock gives milliseconds; the three zeros pad the fraction to six digits, the form
    // read_iso shortens again.
    return now.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u"000"_s;
}

// Returns the parsed table, or null with *error set; on success *error is left untouched. The
// shared pointer to a const table lets a caller go on using it after write_rows has dropped the
// cache entry. Reading and parsing happen outside cache_mutex_, so a slow file does not hold up
// lookups of other categories. Failures are not cached, and the next call tries the file again.
std::shared_ptr<const Table> InvestmentDataStorage::read_table(const QString& category, QString* error) const
{
    // Opening the details reads each file several times over: unchanged files come from memory.
    const QFileInfo info(file_path(category));
    {
        // An entry counts while size, modification time and metadata change time all agree. The
        // third test catches a file that was replaced by one of equal size with its modification
        // time preserved, which the first two would take for unchanged.
        QMutexLocker lock(&cache_mutex_);
        const auto it = cache_.constFind(category);
        if (it != cache_.cend() && info.exists() && it->size == info.size() && it->modified == info.lastModified() &&
            it->changed == info.fileTime(QFileDevice::FileMetadataChangeTime))
            return it->table;
    }
    QFile file(file_path(category));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return nullptr;
    }
    CsvReadResult read = read_csv_bytes(file.readAll());
    if (read.status != CsvStatus::Ok) {
        *error = read.error.isEmpty() ? u"no columns"_s : read.error;
        return nullptr;
    }
    auto table = std::make_shared<const Table>(std::move(read.table));
    QMutexLocker lock(&cache_mutex_);
    cache_.insert(category, CachedTable{info.size(), info.lastModified(),
                                        info.fileTime(QFileDevice::FileMetadataChangeTime), table});
    return table;
}

// Copies table rows into text, in file order. A null symbol means all rows; otherwise cells are
// compared first and just the matching rows are converted. If a symbol is asked for and the table
// has no symbol column, the header is filled in and the rows stay empty, which callers see as
// "nothing stored".
void InvestmentDataStorage::rows_of(const Table& table, Rows* out, const QString* symbol)
{
    out->header = table.columns();
    out->rows.clear();
    const int symbol_column = symbol ? table.column_index(u"symbol"_s) : -1;
    if (symbol && symbol_column < 0)
        return;
    for (qsizetype r = 0; r < table.row_count(); ++r) {
        if (symbol && table.cell(r, symbol_column).to_display_text() != *symbol)
            continue;
        QStringList row;
        row.reserve(out->header.size());
        for (int c = 0; c < out->header.size(); ++c)
            row.append(table.cell(r, c).to_display_text());
        out->rows.append(row);
    }
}

bool InvestmentDataStorage::read_rows(const QString& category, Rows* out, QString* error) const
{
    const auto table = read_table(category, error);
    if (!table)
        return false;
    rows_of(*table, out);
    return true;
}

// Replaces the category's whole file with the given rows, by way of a ".tmp" name beside it. The
// caller has to hold mutex_ from its read up to this call, or a row stored in between by another
// thread would be lost. Returns false, after logging, when the file could not be replaced.
bool InvestmentDataStorage::write_rows(const QString& category, const Rows& rows) const
{
    Table table(rows.header);
    table.reserve_rows(rows.rows.size());
    for (const QStringList& row : rows.rows) {
        std::vector<Cell> cells;
        cells.reserve(row.size());
        // An empty text becomes a cell without a value, not a cell holding an empty string.
        for (const QString& text : row)
            cells.emplace_back(text.isEmpty() ? Cell() : Cell(text));
        table.append_row(cells);
    }
    const QString path = file_path(category);
    const auto result = atomic_file::replace_file(path, path + u".tmp"_s, write_csv_bytes(table));
    {
        // The next read takes the file as written, read as any reader would.
        QMutexLocker lock(&cache_mutex_);
        cache_.remove(category);
    }
    if (!result.error.isEmpty())
        qCWarning(lcDataStore).noquote() << u"❌ Could not write %1: %2"_s.arg(path, result.error);
    return result.error.isEmpty();
}

// Creates a file with a header and no rows when there is none, so that the read following it in a
// store finds valid columns instead of failing.
bool InvestmentDataStorage::ensure_file(const QString& category) const
{
    if (QFileInfo::exists(file_path(category)))
        return true;
    return write_rows(category, Rows{designs().value(category).columns, {}});
}

// Checks the symbol without its exchange suffix: "ABC.NS" is measured as "ABC" and passes, "A.NS"
// leaves one character and fails. The suffixes are matched in capitals, and any other dot, an
// inner space or a sign such as "&" is refused. The length limits apply after trimming.
bool InvestmentDataStorage::validate_symbol(const QString& symbol)
{
    QString base = symbol;
    base.remove(u".NS"_s).remove(u".BO"_s);
    base = base.trimmed();
    if (base.size() < 2 || base.size() > 20)
        return false;
    // Free-form fund ids carry "_" and "-"; their AMFI answers are kept too.
    return std::all_of(base.begin(), base.end(),
                       [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-'; });
}

// Returns one message per problem, and an empty list means the record may be stored. It walks the
// keys of the record, not the category's columns, so a key that would never be written can still
// cause a refusal. Missing values and blank strings pass, since they end up as empty cells.
QStringList InvestmentDataStorage::validate_numeric_data(const QVariantMap& record)
{
    static const QSet<QString> non_negative{u"current_price"_s, u"nav"_s, u"open"_s, u"high"_s,
                                            u"low"_s,           u"close"_s, u"volume"_s};
    QStringList messages;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const QVariant& value = it.value();
        if (!value.isValid() || value.isNull() || text_fields().contains(it.key()))
            continue;
        double number = 0;
        if (value.typeId() == QMetaType::Bool) {
            number = value.toBool() ? 1 : 0;
        } else if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                continue;
            bool ok = false;
            number = text.toDouble(&ok);
            // Infinity gets past this test and is caught by the size limit further down.
            if (!ok || std::isnan(number)) {
                messages << u"Invalid numeric value for %1: %2"_s.arg(it.key(), value.toString());
                continue;
            }
        } else if (value.canConvert<double>() && value.typeId() != QMetaType::QVariantMap &&
                   value.typeId() != QMetaType::QVariantList) {
            number = value.toDouble();
            if (std::isnan(number)) {
                messages << u"Invalid numeric value for %1: %2"_s.arg(it.key(), value.toString());
                continue;
            }
        } else {
            messages << u"Invalid numeric value for %1: %2"_s.arg(it.key(), value.toString());
            continue;
        }
        // cell_of gives an empty text for infinity, so the message falls back to the variant's own
        // text and still shows the offending value.
        const QString shown = cell_of(value).isEmpty() ? value.toString() : cell_of(value);
        // Keys outside the set may be negative, as a day's change is. A value can fail both this
        // test and the next: minus infinity as a price yields two messages. The limit itself is
        // allowed, so 1e15 passes and 2e15 does not.
        if (non_negative.contains(it.key()) && number < 0)
            messages << u"%1 cannot be negative: %2"_s.arg(it.key(), shown);
        if (std::abs(number) > 1e15)
            messages << u"%1 value too large: %2"_s.arg(it.key(), shown);
    }
    return messages;
}

// Copies the category's file into the backups folder, which is created on first use, and then
// trims the older copies. Having no file yet counts as success. It takes no lock, because
// store_single calls it while already holding mutex_; backup_file is the locking entry.
bool InvestmentDataStorage::backup_unlocked(const QString& category)
{
    const QString source = file_path(category);
    if (!QFileInfo::exists(source))
        return true;
    const QDir backups(QDir(base_dir_).filePath(u"backups"_s));
    if (!QDir().mkpath(backups.path())) {
        qCWarning(lcDataStore).noquote() << u"❌ Could not create the backup folder %1"_s.arg(backups.path());
        return false;
    }
    const QString name = u"%1_backup_%2.csv"_s.arg(category, clock_().toString(u"yyyyMMdd_HHmmss"_s));
    const QString target = backups.filePath(name);
    if (const QString error = atomic_file::copy_keeping_mtime(source, target, target + u".tmp"_s); !error.isEmpty()) {
        qCWarning(lcDataStore).noquote() << u"❌ Backup of %1 failed: %2"_s.arg(category, error);
        return false;
    }
    // The time in the name has fixed width with the year first, so sorting by name puts the oldest
    // copy first. With 12 copies the two oldest go and the newest 10 stay, the one just made among
    // them. The pattern ends in ".csv", so temporary names are not counted.
    QStringList kept = backups.entryList({category + u"_backup_*.csv"_s}, QDir::Files, QDir::Name);
    while (kept.size() > 10)
        QFile::remove(backups.filePath(kept.takeFirst()));
    return true;
}

bool InvestmentDataStorage::backup_file(const QString& category)
{
    QMutexLocker lock(&mutex_);
    return backup_unlocked(category);
}

std::pair<bool, QStringList> InvestmentDataStorage::verify_data_integrity(const QString& category)
{
    QMutexLocker lock(&mutex_);
    return verify_unlocked(category);
}

// Collects every kind of issue instead of stopping at the first, except that an unreadable file
// ends the check at once. A missing file is in order, as nothing has been stored yet. Changes
// nothing on disk.
std::pair<bool, QStringList> InvestmentDataStorage::verify_unlocked(const QString& category) const
{
    if (!QFileInfo::exists(file_path(category)))
        return {true, {}};
    Rows rows;
    QString error;
    if (!read_rows(category, &rows, &error))
        return {false, {u"Error reading file: "_s + error}};
    QStringList issues;
    // value() returns a copy of the design; binding a reference to its member keeps that copy
    // alive until the end of the function. The store methods rely on the same rule.
    const QStringList& expected = designs().value(category).columns;
    if (rows.header != expected)
        issues << u"Column mismatch. Expected: [%1], Found: [%2]"_s.arg(expected.join(u", "_s), rows.header.join(u", "_s));
    QHash<QString, int> pairs;
    int invalid = 0, empty = 0;
    for (const QStringList& row : rows.rows) {
        // The separator keeps the two parts apart, so that "AB" with "C" and "A" with "BC" do not
        // become the same key.
        ++pairs[rows.value(row, u"symbol"_s) + u'\x1f' + rows.value(row, u"timestamp"_s)];
        const QString stamp = rows.value(row, u"timestamp"_s);
        if (!stamp.isEmpty() && !read_iso(stamp))
            ++invalid;
        if (std::all_of(row.begin(), row.end(), [](const QString& c) { return c.isEmpty(); }))
            ++empty;
    }
    // Counts the pairs that repeat, not the surplus rows: three rows sharing one symbol and
    // timestamp count as one. An empty timestamp is not counted as invalid.
    const auto duplicates = std::count_if(pairs.cbegin(), pairs.cend(), [](int n) { return n > 1; });
    if (duplicates > 0)
        issues << u"Found %1 duplicate symbol-timestamp combinations"_s.arg(duplicates);
    if (invalid > 0)
        issues << u"Found %1 invalid timestamps"_s.arg(invalid);
    if (empty > 0)
        issues << u"Found %1 completely empty rows"_s.arg(empty);
    return {issues.isEmpty(), issues};
}

// Keeps one row per symbol for the categories that hold a single record. The new row replaces the
// old one entirely: a field absent from the record becomes empty or takes its default, and is not
// carried over from the earlier row. For real_time the order matters: validation comes before
// anything touches the disk, the backup before the rewrite, and the integrity check after it.
bool InvestmentDataStorage::store_single(const QString& category, const QString& symbol, const QVariantMap& record)
{
    QMutexLocker lock(&mutex_);
    const bool real_time = category == u"real_time"_s;
    if (real_time) {
        if (!validate_symbol(symbol)) {
            qCWarning(lcDataStore).noquote() << u"❌ Invalid symbol format: "_s + symbol;
            return false;
        }
        if (const QStringList messages = validate_numeric_data(record); !messages.isEmpty()) {
            qCWarning(lcDataStore).noquote() << u"❌ Invalid data for %1: %2"_s.arg(symbol, messages.join(u"; "_s));
            return false;
        }
    }
    if (!ensure_file(category))
        return false;
    // The result is not looked at: a failed backup has already been logged and does not stop the
    // store.
    if (real_time)
        backup_unlocked(category);
    Rows rows;
    QString error;
    if (!read_rows(category, &rows, &error)) {
        qCWarning(lcDataStore).noquote() << u"❌ Could not read %1 data: %2"_s.arg(category, error);
        return false;
    }
    const QStringList& columns = designs().value(category).columns;
    const QString stamp = write_timestamp();
    // The address parts may lie in the record itself or in a nested "headquarters" map. A key
    // present at the top level wins even when its value is null; the map is asked when the key is
    // absent.
    const QVariantMap headquarters = record.value(u"headquarters"_s).toMap();
    QStringList row;
    for (const QString& column : columns) {
        if (column == u"symbol"_s)
            row << symbol;
        else if (column == u"timestamp"_s)
            row << stamp;
        else if (column == u"data_source"_s)
            row << (record.value(column).toString().isEmpty() ? u"Unknown"_s : record.value(column).toString());
        else if (column == u"source_timestamp"_s)
            row << (record.value(column).toString().isEmpty() ? stamp : record.value(column).toString());
        else if (column == u"currency"_s)
            row << (record.value(column).toString().isEmpty() ? u"INR"_s : record.value(column).toString());
        else if (category == u"portfolio"_s && (column == u"city"_s || column == u"state"_s || column == u"country"_s))
            row << cell_of(record.contains(column) ? record.value(column) : headquarters.value(column));
        else
            row << cell_of(record.value(record_key(column)));
    }
    // The new row goes last, which is where load_single and get_data_freshness look. Older rows
    // are remapped because the file is written back under the category's own columns.
    QList<QStringList> kept;
    for (const QStringList& old : rows.rows)
        if (rows.value(old, u"symbol"_s) != symbol)
            kept << remap(rows.header, old, columns);
    kept << row;
    if (!write_rows(category, Rows{columns, kept}))
        return false;
    // write_rows has dropped the cached table, so this check parses what is now on disk. Issues
    // are logged and the store still reports success, as the row has been written.
    if (real_time)
        if (const auto [fine, issues] = verify_unlocked(category); !fine)
            qCWarning(lcDataStore).noquote() << u"⚠️ Integrity issues in %1: %2"_s.arg(category, issues.join(u"; "_s));
    return true;
}

bool InvestmentDataStorage::store_real_time_data(const QString& symbol, const QVariantMap& record)
{
    return store_single(u"real_time"_s, symbol, record);
}
bool InvestmentDataStorage::store_performance_data(const QString& symbol, const QVariantMap& record)
{
    return store_single(u"performance"_s, symbol, record);
}
bool InvestmentDataStorage::store_financial_data(const QString& symbol, const QVariantMap& record)
{
    return store_single(u"financial"_s, symbol, record);
}
bool InvestmentDataStorage::store_portfolio_data(const QString& symbol, const QVariantMap& record)
{
    return store_single(u"portfolio"_s, symbol, record);
}
bool InvestmentDataStorage::store_fees_data(const QString& symbol, const QVariantMap& record)
{
    return store_single(u"fees"_s, symbol, record);
}

// Shared by the categories that hold several rows per symbol. The predicate is asked just about
// rows of the given symbol, and gets the rows as read from the file, so it must find columns by
// name and not by position. New rows must already be in the category's column order. There is no
// validation or backup on this path.
bool InvestmentDataStorage::store_many(const QString& category, const QString& symbol,
                                       const std::function<bool(const Rows&, const QStringList&)>& replaced,
                                       const QList<QStringList>& new_rows)
{
    QMutexLocker lock(&mutex_);
    // An empty batch changes nothing and returns false, so a fetch that brought no rows cannot
    // wipe out what was stored before.
    if (new_rows.isEmpty() || !ensure_file(category))
        return false;
    Rows rows;
    QString error;
    if (!read_rows(category, &rows, &error)) {
        qCWarning(lcDataStore).noquote() << u"❌ Could not read %1 data: %2"_s.arg(category, error);
        return false;
    }
    const QStringList& columns = designs().value(category).columns;
    QList<QStringList> kept;
    for (const QStringList& old : rows.rows)
        if (!(rows.value(old, u"symbol"_s) == symbol && replaced(rows, old)))
            kept << remap(rows.header, old, columns);
    kept << new_rows;
    return write_rows(category, Rows{columns, kept});
}

// Rows are replaced per symbol and period: storing "1y" drops the symbol's earlier "1y" days and
// leaves its "1mo" days alone. The same day can therefore be in the file once for each period. All
// days of a batch share one stamp, taken before the lock.
bool InvestmentDataStorage::store_historical_data(const QString& symbol, const QVariantList& days, const QString& period)
{
    const QString stamp = write_timestamp();
    QList<QStringList> new_rows;
    for (const QVariant& day : days) {
        const QVariantMap d = day.toMap();
        new_rows << QStringList{symbol,
                                cell_of(d.value(u"date"_s)),
                                cell_of(d.value(u"open"_s)),
                                cell_of(d.value(u"high"_s)),
                                cell_of(d.value(u"low"_s)),
                                cell_of(d.value(u"close"_s)),
                                cell_of(d.value(u"volume"_s)),
                                cell_of(d.value(u"change"_s)),
                                cell_of(d.value(u"change_percent"_s)),
                                period,
                                stamp};
    }
    return store_many(u"historical"_s, symbol,
                      [&](const Rows& rows, const QStringList& row) { return rows.value(row, u"period"_s) == period; },
                      new_rows);
}

// Writes one row per payment and repeats the yield, rate, payout ratio and ex-dividend date on
// each. The predicate accepts all rows of the symbol, so the new list replaces the old one
// completely. A record without payments stores nothing, even if it carries a yield.
bool InvestmentDataStorage::store_dividend_data(const QString& symbol, const QVariantMap& record)
{
    const QString stamp = write_timestamp();
    QList<QStringList> new_rows;
    for (const QVariant& item : record.value(u"dividends"_s).toList()) {
        const QVariantMap d = item.toMap();
        new_rows << QStringList{symbol,
                                cell_of(d.value(u"date"_s)),
                                cell_of(d.value(u"amount"_s)),
                                cell_of(record.value(u"dividend_yield"_s)),
                                cell_of(record.value(u"dividend_rate"_s)),
                                cell_of(record.value(u"payout_ratio"_s)),
                                cell_of(record.value(u"ex_dividend_date"_s)),
                                stamp};
    }
    return store_many(u"dividend"_s, symbol, [](const Rows&, const QStringList&) { return true; }, new_rows);
}

// True guarantees at least one row, and the callers depend on that when they take rows.last(). A
// missing file is the ordinary "nothing stored" case and passes silently, while an unreadable one
// is logged. The caller must hold mutex_.
bool InvestmentDataStorage::symbol_rows(const QString& category, const QString& symbol, Rows* out)
{
    if (!QFileInfo::exists(file_path(category)))
        return false;
    QString error;
    const auto table = read_table(category, &error);
    if (!table) {
        qCWarning(lcDataStore).noquote() << u"❌ Could not read %1 data: %2"_s.arg(category, error);
        return false;
    }
    // Only the symbol's rows are made into text: the history holds every symbol's days.
    rows_of(*table, out, &symbol);
    return !out->rows.isEmpty();
}

// Rebuilds a record from the symbol's last row, the one stored most recently. It follows the
// header found in the file, so a column added by hand shows up in the record as well. Empty cells
// leave their key out, with the exception of last_updated and the headquarters parts, whose keys
// are present with an invalid value.
std::optional<QVariantMap> InvestmentDataStorage::load_single(const QString& category, const QString& symbol)
{
    QMutexLocker lock(&mutex_);
    Rows rows;
    if (!symbol_rows(category, symbol, &rows))
        return std::nullopt;
    const QStringList& last = rows.rows.last();
    QVariantMap record;
    QVariantMap headquarters;
    for (int c = 0; c < rows.header.size(); ++c) {
        const QString& column = rows.header[c];
        // Columns named here or in text_fields stay text even if they look like numbers; the
        // others go through value_of and become doubles where they can.
        const QVariant value = column == u"symbol"_s || text_fields().contains(column) || column == u"website"_s ||
                                       column == u"business_summary"_s || column == u"city"_s || column == u"state"_s ||
                                       column == u"fund_family"_s || column == u"category"_s
                                   ? (last.value(c).isEmpty() ? QVariant() : QVariant(last.value(c)))
                                   : value_of(last.value(c));
        if (column == u"timestamp"_s) {
            record[u"last_updated"_s] = value;
            continue;
        }
        // Address parts are returned nested, whichever of the two forms they were stored from.
        if (category == u"portfolio"_s && (column == u"city"_s || column == u"state"_s || column == u"country"_s)) {
            headquarters[column] = value;
            continue;
        }
        if (value.isValid())
            record[record_key(column)] = value;
    }
    if (category == u"portfolio"_s)
        record[u"headquarters"_s] = headquarters;
    record[u"available"_s] = true;
    return record;
}

std::optional<QVariantMap> InvestmentDataStorage::load_real_time_data(const QString& symbol)
{
    return load_single(u"real_time"_s, symbol);
}
std::optional<QVariantMap> InvestmentDataStorage::load_performance_data(const QString& symbol)
{
    return load_single(u"performance"_s, symbol);
}
std::optional<QVariantMap> InvestmentDataStorage::load_financial_data(const QString& symbol)
{
    return load_single(u"financial"_s, symbol);
}
std::optional<QVariantMap> InvestmentDataStorage::load_portfolio_data(const QString& symbol)
{
    return load_single(u"portfolio"_s, symbol);
}
std::optional<QVariantMap> InvestmentDataStorage::load_fees_data(const QString& symbol)
{
    return load_single(u"fees"_s, symbol);
}

// Returns the days of one period in stored order, or nullopt if the symbol has rows for other
// periods alone. A day leaves out the keys whose cells are empty but always has "date".
// total_records counts the days returned here, not all rows of the symbol.
std::optional<QVariantMap> InvestmentDataStorage::load_historical_data(const QString& symbol, const QString& period)
{
    QMutexLocker lock(&mutex_);
    Rows rows;
    if (!symbol_rows(u"historical"_s, symbol, &rows))
        return std::nullopt;
    QVariantList days;
    QString last_stamp;
    for (const QStringList& row : rows.rows) {
        if (rows.value(row, u"period"_s) != period)
            continue;
        QVariantMap day;
        day[u"date"_s] = rows.value(row, u"date"_s);
        for (const auto key : {u"open"_s, u"high"_s, u"low"_s, u"close"_s, u"volume"_s, u"change"_s, u"change_percent"_s})
            if (const QVariant v = value_of(rows.value(row, key)); v.isValid())
                day[key] = v;
        days << day;
        last_stamp = rows.value(row, u"timestamp"_s);
    }
    if (days.isEmpty())
        return std::nullopt;
    return QVariantMap{{u"available"_s, true},
                       {u"data"_s, days},
                       {u"period"_s, period},
                       {u"total_records"_s, qlonglong(days.size())},
                       {u"last_updated"_s, last_stamp}};
}

// Each stored row gives one payment. "amount" is present even when its cell is empty, then with an
// invalid value, whereas the yield, rate and ratio are left out when empty.
std::optional<QVariantMap> InvestmentDataStorage::load_dividend_data(const QString& symbol)
{
    QMutexLocker lock(&mutex_);
    Rows rows;
    if (!symbol_rows(u"dividend"_s, symbol, &rows))
        return std::nullopt;
    QVariantList dividends;
    for (const QStringList& row : rows.rows)
        dividends << QVariantMap{{u"date"_s, rows.value(row, u"dividend_date"_s)},
                                 {u"amount"_s, value_of(rows.value(row, u"dividend_amount"_s))}};
    // The figures that apply to the whole record are repeated on each row, so the last row is
    // enough to restore them.
    const QStringList& last = rows.rows.last();
    QVariantMap record{{u"available"_s, true},
                       {u"dividends"_s, dividends},
                       {u"total_records"_s, qlonglong(dividends.size())},
                       {u"last_updated"_s, rows.value(last, u"timestamp"_s)}};
    for (const auto key : {u"dividend_yield"_s, u"dividend_rate"_s, u"payout_ratio"_s})
        if (const QVariant v = value_of(rows.value(last, key)); v.isValid())
            record[key] = v;
    if (const QString ex = rows.value(last, u"ex_dividend_date"_s); !ex.isEmpty())
        record[u"ex_dividend_date"_s] = ex;
    return record;
}

// Reads the stamp of the symbol's last row. For historical data that is the period stored last:
// with "1mo" saved and then "1y", the answer is the time of "1y". nullopt stands for no rows as
// well as for an unreadable stamp.
std::optional<QDateTime> InvestmentDataStorage::get_data_freshness(const QString& symbol, const QString& category)
{
    QMutexLocker lock(&mutex_);
    Rows rows;
    if (!symbol_rows(category, symbol, &rows))
        return std::nullopt;
    const auto when = read_iso(rows.value(rows.rows.last(), u"timestamp"_s));
    if (!when)
        qCDebug(lcDataStore).noquote() << u"Unreadable timestamp for %1 in %2"_s.arg(symbol, category);
    return when;
}

// Takes no lock itself, as get_data_freshness locks and releases mutex_ on its own. No usable
// stamp counts as stale. With max_age_hours at 24 the limit is 86,400,000 ms: data 25 hours old
// (90,000,000 ms) is stale, data exactly 24 hours old is not. A stamp in the future gives a
// negative age and counts as fresh.
bool InvestmentDataStorage::is_data_stale(const QString& symbol, const QString& category, double max_age_hours)
{
    const auto when = get_data_freshness(symbol, category);
    return !when || double(when->msecsTo(clock_())) > max_age_hours * 3600.0 * 1000.0;
}

// Removes the symbol's rows from one category or from all. Files are handled one after another and
// the first failure ends the run, so categories before it stay cleared although the result is
// false. Having nothing to remove is a success.
bool InvestmentDataStorage::clear_symbol_data(const QString& symbol, const std::optional<QString>& category)
{
    QMutexLocker lock(&mutex_);
    const QStringList categories = category ? QStringList{*category} : market_data_categories();
    for (const QString& name : categories) {
        if (!QFileInfo::exists(file_path(name)))
            continue;
        Rows rows;
        QString error;
        if (!read_rows(name, &rows, &error)) {
            qCWarning(lcDataStore).noquote() << u"❌ Could not clear %1 data of %2: %3"_s.arg(name, symbol, error);
            return false;
        }
        // The count tells whether anything was removed, and an unaffected file is not rewritten.
        // The rows go back under the header that was read, so columns added by hand survive this
        // path.
        const int before = int(rows.rows.size());
        rows.rows.removeIf([&](const QStringList& row) { return rows.value(row, u"symbol"_s) == symbol; });
        if (int(rows.rows.size()) != before && !write_rows(name, rows))
            return false;
    }
    qCInfo(lcDataStore).noquote() << u"✅ Cleared data for %1 (%2)"_s.arg(symbol, category ? *category : u"all categories"_s);
    return true;
}

// Holds mutex_ across all files, so no store through this object can fall between two of them. A
// file that cannot be read is logged and left out of the figures.
QVariantMap InvestmentDataStorage::get_data_source_statistics(const std::optional<QString>& symbol)
{
    QMutexLocker lock(&mutex_);
    QVariantMap by_category, by_source;
    qlonglong total = 0, symbols = 0;
    for (const QString& name : market_data_categories()) {
        if (!QFileInfo::exists(file_path(name)))
            continue;
        Rows rows;
        QString error;
        const auto table = read_table(name, &error);
        if (!table) {
            qCWarning(lcDataStore).noquote() << u"❌ Statistics skip %1: %2"_s.arg(name, error);
            continue;
        }
        rows_of(*table, &rows, symbol ? &*symbol : nullptr);
        if (rows.rows.isEmpty())
            continue;
        if (rows.column(u"data_source"_s) >= 0) {
            QVariantMap counts;
            for (const QStringList& row : rows.rows) {
                const QString source = rows.value(row, u"data_source"_s);
                counts[source] = counts.value(source).toLongLong() + 1;
                by_source[source] = by_source.value(source).toLongLong() + 1;
            }
            by_category[name] = counts;
        }
        // Rows are counted here whether or not their category records a source. With 3 real_time
        // rows and 200 historical ones the total is 203, while by_source adds up to 3.
        total += rows.rows.size();
        // Distinct symbols are added up per category, so a symbol held in two files adds 2. When
        // one symbol was asked for, the figure stays 0.
        if (!symbol) {
            QSet<QString> distinct;
            for (const QStringList& row : rows.rows)
                distinct.insert(rows.value(row, u"symbol"_s));
            symbols += distinct.size();
        }
    }
    return {{u"by_category"_s, by_category},
            {u"by_source"_s, by_source},
            {u"total_records"_s, total},
            {u"symbols_analyzed"_s, symbols}};
}

// Scores a source by the share of its rows that count as successful. Unlike the statistics, an
// unreadable file ends the whole calculation, and the result then holds an error and a score of 0
// without the count keys.
QVariantMap InvestmentDataStorage::get_source_reliability_score(const QString& source)
{
    QMutexLocker lock(&mutex_);
    qlonglong total = 0, successful = 0, covered = 0;
    for (const QString& name : market_data_categories()) {
        if (!QFileInfo::exists(file_path(name)))
            continue;
        QString error;
        const auto table = read_table(name, &error);
        if (!table)
            return {{u"source"_s, source}, {u"reliability_score"_s, 0.0}, {u"error"_s, error}};
        // Files without sources (the history) are not made into text at all.
        if (table->column_index(u"data_source"_s) < 0)
            continue;
        Rows rows;
        rows_of(*table, &rows);
        qlonglong here = 0;
        for (const QStringList& row : rows.rows) {
            if (rows.value(row, u"data_source"_s) != source)
                continue;
            ++here;
            // A real_time row succeeds when it has a current_price; in categories without such a
            // test, being stored is enough. Take 4 real_time rows, 3 of them priced, and 1
            // performance row: 4 of 5 succeed, giving a score of 80.
            if (name == u"real_time"_s)
                successful += rows.value(row, u"current_price"_s).isEmpty() ? 0 : 1;
            else if (name == u"historical"_s)
                successful += rows.value(row, u"close"_s).isEmpty() ? 0 : 1;
            else
                ++successful;
        }
        if (here > 0) {
            ++covered;
            total += here;
        }
    }
    // A source without rows scores 0.0, which also avoids dividing by zero. The 8.0 is the number
    // of names in market_data_categories and has to change with that list; rows found in 2
    // categories give a coverage of 25.
    return {{u"source"_s, source},
            {u"reliability_score"_s, total > 0 ? double(successful) / double(total) * 100.0 : 0.0},
            {u"total_records"_s, total},
            {u"successful_records"_s, successful},
            {u"categories_covered"_s, covered},
            {u"coverage_percentage"_s, double(covered) / 8.0 * 100.0}};
}

} // namespace kestrova::investments
