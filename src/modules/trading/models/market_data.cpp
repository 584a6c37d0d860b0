/*
 * Works out price moves from quotes, keeps the watchlist on disk, and answers instrument
 * suggestions from a list held in memory for one day. suggest_instruments drives the last part: it
 * searches when the catalogue holds today's list, otherwise asks whether a download may start,
 * marks it, and files the result of get_instruments in the catalogue before searching. The
 * catalogue's day, download mark and retry time together decide between a search, a download and
 * an empty answer.
 */
#include "modules/trading/models/market_data.h"

#include "core/base/atomic_file.h"
#include "core/base/number_format.h"
#include "modules/trading/models/zerodha_api_client.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

const QStringList& market_index_keys()
{
    // Built once on first use, so the returned reference stays valid between calls.
    static const QStringList keys{u"NSE:NIFTY 50"_s, u"NSE:NIFTY BANK"_s, u"NSE:NIFTY IT"_s, u"BSE:SENSEX"_s};
    return keys;
}

QString watchlist_quote_key(const QString& symbol) { return u"NSE:"_s + symbol; }

QString normalised_symbol(const QString& text) { return text.trimmed().toUpper(); }

double quote_number(const QJsonObject& quote, const char* key, const char* inner)
{
    QJsonValue v = quote.value(QLatin1StringView(key));
    if (inner)
        v = v.toObject().value(QLatin1StringView(inner));
    // Missing keys need no check of their own: a missing or non-object outer value turns into an
    // empty object, whose inner value is not a number. A number sent as text gives 0 too.
    return v.isDouble() ? v.toDouble() : 0;
}

QuoteChange change_from_close(const QJsonObject& quote)
{
    QuoteChange c;
    c.last_price = quote_number(quote, "last_price");
    const QJsonValue close = quote.value("ohlc"_L1).toObject().value("close"_L1);
    // Without a close the last price stands in, so the change is 0 and the whole price does not
    // show as a rise. A last price of 105 against a close of 100 gives 5 and 5%.
    const double previous = close.isDouble() ? close.toDouble() : c.last_price;
    c.change = c.last_price - previous;
    c.percent = previous > 0 ? c.change / previous * 100 : 0;
    return c;
}

QuoteChange change_from_net(const QJsonObject& quote)
{
    QuoteChange c;
    c.last_price = quote_number(quote, "last_price");
    // The broker's own change is taken as it stands: when it is missing, change and percentage are
    // 0 even if last price and close differ.
    c.change = quote_number(quote, "net_change");
    const double close = quote_number(quote, "ohlc", "close");
    c.percent = close > 0 ? c.change / close * 100 : 0;
    return c;
}

QString net_change_text(const QuoteChange& c)
{
    if (c.change >= 0)
        return u"+₹"_s + format_fixed(c.change, 2) + u" (+"_s + format_fixed(c.percent, 2) + u"%)"_s;
    return u"₹"_s + format_fixed(c.change, 2) + u" ("_s + format_fixed(c.percent, 2) + u"%)"_s;
}

WatchlistFile::WatchlistFile(QString data_directory)
    : path_(QDir(data_directory).filePath(u"watchlist.json"_s))
{
}

WatchlistFile::Load WatchlistFile::load() const
{
    Load result;
    QFile file(path_);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // is no array either, so both failures are handled below.
    const nlohmann::json json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_array()) {
        result.error = json.is_discarded() ? u"the file is not JSON"_s : u"the watchlist is not a list"_s;
        return result;
    }
    QSet<QString> seen;
    for (const nlohmann::json& entry : json) {
        if (!entry.is_string())
            continue;
        // Normalised before the comparison, so " infy" and "INFY" count as one symbol, kept at the
        // place of the first.
        const QString symbol = normalised_symbol(QString::fromStdString(entry.get<std::string>()));
        if (symbol.isEmpty() || seen.contains(symbol))
            continue;
        seen.insert(symbol);
        result.symbols.append(symbol);
    }
    return result;
}

QString WatchlistFile::save(const QStringList& symbols) const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Written as given; trimming, upper-casing and dropping repeats happen in load().
    for (const QString& s : symbols)
        list.push_back(s.toStdString());
    const std::string text = list.dump(2);
    return atomic_file::replace_file(path_, path_ + u".tmp"_s, QByteArrayView(text.data(), qsizetype(text.size())))
        .error;
}

void InstrumentCatalogue::set(InstrumentList instruments, QDate day)
{
    instruments_ = std::move(instruments);
    day_ = day;
}

QStringList InstrumentCatalogue::search(const QString& text, int limit) const
{
    QStringList found;
    const QByteArray needle = text.toUpper().toUtf8();
    // An empty text finds nothing, where a plain search would match the first `limit` instruments.
    if (needle.isEmpty())
        return found;
    for (qsizetype i = 0; i < instruments_.size() && found.size() < limit; ++i)
        if (instruments_.symbol_contains(i, needle))
            found.append(instruments_.symbol(i) + u" ("_s + instruments_.exchange(i) + u")"_s);
    return found;
}

void InstrumentCatalogue::download_failed(const QDateTime& now)
{
    ++failures_;
    // Failures 1, 2 and 5 give 30, 60 and 480 s; the sixth would give 960 and is held at 600.
    // Capping the shift at 10 keeps a long row of failures from overflowing it.
    const qint64 pause = std::min<qint64>(qint64(first_retry_s) << std::min(failures_ - 1, 10), longest_retry_s);
    retry_at_ = now.addSecs(pause);
}

bool InstrumentCatalogue::may_download(const QDateTime& now, const void* client) const
{
    // Before the first failure the retry time is invalid, which means no pause.
    return downloading_ != client && (!retry_at_.isValid() || now >= retry_at_);
}

void suggest_instruments(InstrumentCatalogue& catalogue, ZerodhaAPIClient* client, const QDateTime& now,
                         const QString& text, QObject* context, const std::function<void(QStringList)>& done)
{
    if (!client || !client->is_authenticated()) {
        done({});
        return;
    }
    // The day of asking is captured for the continuation, so a list that arrives after midnight is
    // filed under the old day and the next request with the new date fetches again.
    const QDate today = now.date();
    if (catalogue.holds_day(today)) {
        done(catalogue.search(text));
        return;
    }
    if (!catalogue.may_download(now, client)) {
        done({});
        return;
    }
    // Marked before the call: if the continuation ran before get_instruments returned, marking
    // afterwards would leave the mark set and block this client's later downloads.
    catalogue.set_downloading(client);
    client->get_instruments(context, [&catalogue, now, today, text, done](std::optional<InstrumentList> list) {
        catalogue.set_downloading(nullptr);
        // An empty list counts as a failure; stored, it would hold the day and leave each search
        // empty until the next one.
        if (!list || list->isEmpty()) {
            catalogue.download_failed(now);
            done({});
            return;
        }
        catalogue.set(std::move(*list), today);
        done(catalogue.search(text));
    });
}

std::optional<Suggestion> parse_suggestion(const QString& entry)
{
    if (entry.isEmpty() || !entry.contains(u'('))
        return std::nullopt;
    const qsizetype open = entry.indexOf(u" ("_s);
    Suggestion s;
    // "INFY(NSE)" without the space is split at the bracket and gives the same symbol and exchange
    // as "INFY (NSE)".
    s.symbol = open >= 0 ? entry.left(open) : entry.left(entry.indexOf(u'('));
    s.exchange = entry.mid(entry.indexOf(u'(') + 1);
    s.exchange.remove(u')');
    return s;
}

} // namespace kestrova::trading
