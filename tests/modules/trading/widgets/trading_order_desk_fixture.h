#pragma once

// The order tabs over a client wired to the stand-in broker, with a token
// saved at a chosen moment, a hand-driven clock and scripted prompts.

#include "../kite_stand_in.h"
#include "../manual_time.h"
#include "modules/trading/models/private_file.h"
#include "modules/trading/models/zerodha_api_client.h"
#include "modules/trading/widgets/trading_desk.h"
#include "modules/trading/widgets/trading_prompts.h"

#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kestrova::testing {

using namespace Qt::StringLiterals;

class ScriptedPrompts final : public trading::TradingPrompts {
public:
    struct Box {
        QString kind, title, text;
    };
    void information(QWidget*, const QString& t, const QString& x) override { boxes.push_back({u"information"_s, t, x}); }
    void warning(QWidget*, const QString& t, const QString& x) override { boxes.push_back({u"warning"_s, t, x}); }
    void critical(QWidget*, const QString& t, const QString& x) override { boxes.push_back({u"critical"_s, t, x}); }
    bool question(QWidget*, const QString& t, const QString& x) override
    {
        boxes.push_back({u"question"_s, t, x});
        if (during_question)
            during_question();
        return answer_yes;
    }
    std::optional<QString> request_token(QWidget*, const QString&) override { return std::nullopt; }
    QString save_file_name(QWidget*, const QString& t, const QString& proposed) override
    {
        boxes.push_back({u"save"_s, t, proposed});
        return save_path;
    }
    QString open_file_name(QWidget*, const QString&) override { return {}; }
    void run_dialog(QDialog& dialog) override
    {
        if (on_dialog)
            on_dialog(dialog);
    }
    bool has(const QString& title, const QString& text) const
    {
        for (const Box& b : boxes)
            if (b.title == title && b.text == text)
                return true;
        return false;
    }
    int count(const QString& title) const
    {
        int n = 0;
        for (const Box& b : boxes)
            n += b.title == title;
        return n;
    }

    std::vector<Box> boxes;
    bool answer_yes = true;
    std::function<void()> during_question;
    std::function<void(QDialog&)> on_dialog;
    QString save_path;
};

inline QJsonObject order_json(const QString& id, const QString& status, const QString& type = u"LIMIT"_s,
                              const QString& symbol = u"INFY"_s, const QString& time = u"2026-12-26 09:30:00"_s)
{
    return QJsonObject{{u"order_id"_s, id}, {u"parent_order_id"_s, QJsonValue()},
                       {u"exchange_order_id"_s, QJsonValue()}, {u"placed_by"_s, u"AB1234"_s},
                       {u"variety"_s, u"regular"_s}, {u"status"_s, status}, {u"tradingsymbol"_s, symbol},
                       {u"exchange"_s, u"NSE"_s}, {u"instrument_token"_s, 408065},
                       {u"transaction_type"_s, u"BUY"_s}, {u"order_type"_s, type}, {u"product"_s, u"CNC"_s},
                       {u"quantity"_s, 10}, {u"disclosed_quantity"_s, 0}, {u"price"_s, 1500.0},
                       {u"trigger_price"_s, 0}, {u"average_price"_s, 0}, {u"filled_quantity"_s, 0},
                       {u"pending_quantity"_s, 10}, {u"cancelled_quantity"_s, 0}, {u"market_protection"_s, 0},
                       {u"order_timestamp"_s, time}, {u"exchange_timestamp"_s, QJsonValue()},
                       {u"status_message"_s, QJsonValue()}, {u"status_message_raw"_s, QJsonValue()},
                       {u"guid"_s, QString(u"g-"_s + id)}, {u"tag"_s, QJsonValue()}};
}

inline QJsonObject position_json(const QString& symbol, qint64 quantity)
{
    QJsonObject p{{u"tradingsymbol"_s, symbol}, {u"exchange"_s, u"NSE"_s}, {u"instrument_token"_s, 408065},
                  {u"product"_s, u"MIS"_s}};
    for (const char* whole : {"overnight_quantity", "multiplier", "buy_quantity", "sell_quantity", "day_buy_quantity",
                              "day_sell_quantity"})
        p.insert(QLatin1StringView(whole), 0);
    p.insert(u"quantity"_s, quantity);
    for (const char* dec : {"average_price", "close_price", "last_price", "value", "pnl", "m2m", "unrealised",
                            "realised", "buy_price", "buy_value", "sell_price", "sell_value", "day_buy_price",
                            "day_buy_value", "day_sell_price", "day_sell_value"})
        p.insert(QLatin1StringView(dec), 100.0);
    return p;
}

class OrderDeskFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        config_->api_key = QString::fromLatin1(KiteStandIn::api_key);
        config_->api_secret = QString::fromLatin1(KiteStandIn::api_secret);
        config_->endpoints.api_root = QUrl(kite_.base_url());
        config_->endpoints.login_url = QUrl(kite_.login_url());
    }

    // A client holding a token the broker accepts, saved at `saved_at`.
    void connect_client(const QDateTime& saved_at)
    {
        QDir().mkpath(dir_.filePath(u"trading"_s));
        trading::write_private_file(
            dir_.filePath(u"trading/tokens.json"_s),
            QStringLiteral(R"({"access_token": "%1", "public_token": "p", "user_id": "AB1234", "timestamp": "%2"})")
                .arg(kite_.issue_access_token(), saved_at.toString(u"yyyy-MM-ddTHH:mm:ss.zzz000"_s))
                .toUtf8());
        client_ = std::make_shared<trading::ZerodhaAPIClient>(config_, dir_.path(), time_);
        ASSERT_TRUE(client_->is_authenticated());
    }
    void connect_today() { connect_client(time_->now().addSecs(-3600)); }

    trading::TradingDesk desk()
    {
        trading::TradingDesk d;
        d.client = [this] { return client_.get(); };
        d.prompts = prompts_;
        d.time = time_;
        d.full_refresh = [this] { ++full_refreshes_; };
        d.refresh_orders = [this] { ++order_refreshes_; };
        d.token_expired = [this] { ++expired_; };
        d.authentication_skipped = [] { return false; };
        return d;
    }

    QList<KiteStandIn::Request> order_requests() const
    {
        QList<KiteStandIn::Request> out;
        for (const auto& r : kite_.requests())
            if (r.path.startsWith(u"/orders/"_s))
                out << r;
        return out;
    }
    static QStringList form_of(const KiteStandIn::Request& r)
    {
        QStringList pairs;
        for (const auto& [k, v] : QUrlQuery(QString::fromUtf8(r.body)).queryItems(QUrl::FullyDecoded))
            pairs << k + u'=' + v;
        return pairs;
    }

    KiteStandIn kite_;
    QTemporaryDir dir_;
    std::shared_ptr<trading::TradingConfig> config_ = std::make_shared<trading::TradingConfig>();
    std::shared_ptr<ManualTimeSource> time_ =
        std::make_shared<ManualTimeSource>(QDateTime(QDate(2026, 12, 26), QTime(10, 0)));
    std::shared_ptr<ScriptedPrompts> prompts_ = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<trading::ZerodhaAPIClient> client_;
    int full_refreshes_ = 0, order_refreshes_ = 0, expired_ = 0;
};

} // namespace kestrova::testing

namespace kestrova::testing {

inline QJsonObject holding_json(const QString& symbol, qint64 quantity, double last_price, double pnl)
{
    QJsonObject h{{u"tradingsymbol"_s, symbol}, {u"exchange"_s, u"NSE"_s}, {u"instrument_token"_s, 1},
                  {u"isin"_s, u"INE000000000"_s}, {u"product"_s, u"CNC"_s}, {u"collateral_type"_s, u""_s},
                  {u"price"_s, 0}, {u"authorised_date"_s, u""_s}};
    for (const char* whole : {"used_quantity", "t1_quantity", "realised_quantity", "authorised_quantity",
                              "opening_quantity", "collateral_quantity"})
        h.insert(QLatin1StringView(whole), 0);
    h.insert(u"quantity"_s, quantity);
    h.insert(u"average_price"_s, last_price - pnl / double(std::max<qint64>(quantity, 1)));
    h.insert(u"last_price"_s, last_price);
    h.insert(u"close_price"_s, last_price);
    h.insert(u"pnl"_s, pnl);
    h.insert(u"day_change"_s, 1.5);
    h.insert(u"day_change_percentage"_s, 0.4);
    return h;
}

// The broker's day as the stand-in serves it: 500 orders of every status and
// type over the last 60 days, their trades, and 200 holdings.
inline void load_fixture_day(KiteStandIn& kite, const QDateTime& now)
{
    const QStringList statuses{u"COMPLETE"_s, u"CANCELLED"_s, u"REJECTED"_s, u"OPEN"_s, u"TRIGGER PENDING"_s,
                               u"COMPLETE"_s};
    const QStringList types{u"MARKET"_s, u"LIMIT"_s, u"SL"_s, u"SL-M"_s};
    const QStringList symbols{u"INFY"_s, u"TCS"_s, u"HDFCBANK"_s, u"BIOCON"_s, u"GOLD"_s, u"BOND"_s, u"RELIANCE"_s};
    QJsonArray orders, trades;
    for (int i = 0; i < 500; ++i) {
        const QDateTime when = now.addSecs(-qint64(i) * 10000);
        QJsonObject o = order_json(u"2512%1"_s.arg(i, 6, 10, QLatin1Char('0')), statuses.at(i % statuses.size()),
                                   types.at(i % types.size()), symbols.at(i % symbols.size()),
                                   when.toString(u"yyyy-MM-dd HH:mm:ss"_s));
        o[u"transaction_type"_s] = i % 3 ? u"BUY"_s : u"SELL"_s;
        o[u"price"_s] = 100.0 + i;
        o[u"trigger_price"_s] = i % 4 >= 2 ? 99.0 + i : 0.0;
        o[u"quantity"_s] = 1 + i % 50;
        o[u"product"_s] = QStringList{u"CNC"_s, u"MIS"_s, u"NRML"_s}.at(i % 3);
        if (o[u"status"_s] == u"REJECTED"_s)
            o[u"status_message"_s] = u"RMS:Margin Exceeds, Required:25000.00, Available:1200.00 for entity"_s;
        if (o[u"status"_s] == u"COMPLETE"_s) {
            o[u"filled_quantity"_s] = o[u"quantity"_s];
            o[u"average_price"_s] = 100.5 + i;
            trades.append(QJsonObject{{u"trade_id"_s, QString::number(i)},
                                      {u"fill_timestamp"_s, when.toString(u"yyyy-MM-dd HH:mm:ss"_s)}});
        }
        orders.append(o);
    }
    kite.set_data(u"/orders"_s, orders);
    kite.set_data(u"/trades"_s, trades);
    QJsonArray holdings;
    for (int i = 0; i < 200; ++i)
        holdings.append(holding_json(i < symbols.size() ? symbols.at(i) : u"STOCK%1"_s.arg(i), 5 + i % 40,
                                     50.0 + i * 3, (i % 7 - 3) * 125.5));
    kite.set_data(u"/portfolio/holdings"_s, holdings);
    kite.set_data(u"/portfolio/positions"_s,
                  QJsonObject{{u"day"_s, QJsonArray{position_json(u"INFY"_s, -25)}},
                              {u"net"_s, QJsonArray{position_json(u"INFY"_s, -25), position_json(u"TCS"_s, 10)}}});
    kite.set_data(u"/user/margins"_s,
                  QJsonObject{{u"equity"_s, QJsonObject{{u"available"_s, QJsonObject{{u"cash"_s, 98000.25}}}}}});
}

} // namespace kestrova::testing
