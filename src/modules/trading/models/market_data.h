#pragma once

#include "modules/trading/models/trading_records.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;

#include <functional>
#include <optional>

namespace kestrova::trading {

// Quotes, the four market indices, the watchlist file and the instrument
// suggestions of the market data tab and the order form.

// "NSE:NIFTY 50", "NSE:NIFTY BANK", "NSE:NIFTY IT", "BSE:SENSEX".
const QStringList& market_index_keys();

// Watchlist symbols are quoted on NSE.
QString watchlist_quote_key(const QString& symbol);

// Trimmed and upper-cased, as symbols are stored and asked for.
QString normalised_symbol(const QString& text);

// A quote's move against the previous close (its ohlc close, else the last
// price itself); the percentage is 0 without a close above 0.
struct QuoteChange {
    double last_price = 0;
    double change = 0;
    double percent = 0;
};
QuoteChange change_from_close(const QJsonObject& quote);

// The live quote's move: from its net change, against its close.
QuoteChange change_from_net(const QJsonObject& quote);

// "+₹5.00 (+1.00%)" for a rise or none, "₹-5.00 (-1.00%)" for a fall.
QString net_change_text(const QuoteChange& change);

// A number of the quote by key path ("ohlc", "close"); 0 when missing or not a number.
double quote_number(const QJsonObject& quote, const char* key, const char* inner = nullptr);

// The watchlist file `watchlist.json` in the data folder: a JSON list of
// upper-cased symbols in the order added, without duplicates.
class WatchlistFile {
public:
    explicit WatchlistFile(QString data_directory);

    QString path() const { return path_; }

    struct Load {
        QStringList symbols;
        QString error; // set when the file exists but does not read as a list
    };
    // A missing file is an empty list. Blank entries, entries that are not
    // text and repeats are dropped; the rest are upper-cased.
    Load load() const;
    // Through a temporary file renamed over the old one, indented by 2.
    // Returns an error text, empty on success.
    QString save(const QStringList& symbols) const;

private:
    QString path_;
};

// The broker's instrument list for one local day, searched in memory so a
// keystroke never waits on the broker.
class InstrumentCatalogue {
public:
    void set(InstrumentList instruments, QDate day);
    // A download failed at `now`: the next waits 30 s, then twice as long after each further failure (at most 10 min).
    void download_failed(const QDateTime& now);
    // A download for this client may start: none of its own is under way (a
    // dropped client's never answers) and the pause after a failure has passed.
    bool may_download(const QDateTime& now, const void* client) const;
    void set_downloading(const void* client) { downloading_ = client; }
    static constexpr int first_retry_s = 30;
    static constexpr int longest_retry_s = 600;
    bool holds_day(QDate day) const { return day_ == day && day.isValid(); }
    qsizetype size() const { return instruments_.size(); }

    // The first `limit` instruments, in list order, whose trading symbol
    // contains the text (case ignored), each as "SYMBOL (EXCHANGE)".
    QStringList search(const QString& text, int limit = 10) const;

private:
    InstrumentList instruments_; // searched in place, byte-wise
    QDate day_;
    const void* downloading_ = nullptr;
    int failures_ = 0;
    QDateTime retry_at_;
};

class ZerodhaAPIClient;

// The suggestions for a text, given to `done` (at once when the catalogue
// holds the day). The catalogue is filled from the broker's list of all
// exchanges when it does not hold the day of `now`; while that download is
// under way, or in the pause after a failed one, the answer is empty and no
// request goes out. Nothing without an authenticated client. The catalogue
// must live as long as `context`.
void suggest_instruments(InstrumentCatalogue& catalogue, ZerodhaAPIClient* client, const QDateTime& now,
                         const QString& text, QObject* context, const std::function<void(QStringList)>& done);

// "INFY (NSE)" read back into its symbol and exchange.
struct Suggestion {
    QString symbol;
    QString exchange;
};
std::optional<Suggestion> parse_suggestion(const QString& entry);

} // namespace kestrova::trading
