#include "../client_answers.h"
#include "../kite_stand_in.h"
#include "support/log_capture.h"
#include "modules/trading/models/private_file.h"
#include "modules/trading/models/zerodha_api_client.h"

#include "core/http/http_client.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using kestrova::testing::AnsweringClient;
using kestrova::testing::KiteStandIn;
using kestrova::testing::LogCapture;
namespace trading = kestrova::trading;

namespace {

// The mask drops the file type bits and leaves the permissions, to be compared with octal values
// such as 0600. The struct starts zeroed, so a path that can't be read gives 0.
int mode_of(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

// Builds an entry with every key a position needs, so that a test can remove one and see the
// effect.
QJsonObject position_entry(const QString& symbol, qint64 quantity)
{
    QJsonObject p{{u"tradingsymbol"_s, symbol}, {u"exchange"_s, u"NSE"_s}, {u"instrument_token"_s, 738561},
                  {u"product"_s, u"MIS"_s}};
    for (const char* whole : {"quantity", "overnight_quantity", "multiplier", "buy_quantity", "sell_quantity",
                              "day_buy_quantity", "day_sell_quantity"})
        p.insert(QLatin1StringView(whole), 1);
    // Must come after the loop, which sets this key to 1 as well; insert replaces the earlier
    // value.
    p.insert(u"quantity"_s, quantity);
    for (const char* dec : {"average_price", "close_price", "last_price", "value", "pnl", "m2m", "unrealised",
                            "realised", "buy_price", "buy_value", "sell_price", "sell_value", "day_buy_price",
                            "day_buy_value", "day_sell_price", "day_sell_value"})
        p.insert(QLatin1StringView(dec), 12.5);
    return p;
}

// The date is passed through unchecked, so tests can hand in well-formed, malformed and empty
// ones. The 1500.25 set below has an exact binary form, so sums of it can be compared without
// rounding noise.
QJsonObject holding_entry(const QString& authorised_date)
{
    QJsonObject h{{u"tradingsymbol"_s, u"INFY"_s}, {u"exchange"_s, u"NSE"_s}, {u"instrument_token"_s, 408065},
                  {u"isin"_s, u"INE009A01021"_s}, {u"product"_s, u"CNC"_s}, {u"authorised_date"_s, authorised_date},
                  {u"collateral_type"_s, u""_s}, {u"price"_s, 0},
                  // keys the record does not have, and later fields that keep their defaults
                  {u"short_quantity"_s, 7}, {u"discrepancy"_s, true}, {u"mtf"_s, QJsonObject{{u"quantity"_s, 3}}},
                  {u"new_broker_field"_s, u"x"_s}};
    for (const char* whole : {"quantity", "used_quantity", "t1_quantity", "realised_quantity", "authorised_quantity",
                              "opening_quantity", "collateral_quantity"})
        h.insert(QLatin1StringView(whole), 10);
    for (const char* dec : {"average_price", "last_price", "close_price", "pnl", "day_change", "day_change_percentage"})
        h.insert(QLatin1StringView(dec), 1500.25);
    return h;
}

// Several texts are null and the exchange timestamp is empty, so conversion has to cope with both.
// There is no validity key at all, which is why the converted order must show the default, DAY.
QJsonObject order_entry(const QString& timestamp)
{
    QJsonObject o{{u"order_id"_s, u"151220000000000"_s}, {u"parent_order_id"_s, QJsonValue()},
                  {u"exchange_order_id"_s, u"X1"_s}, {u"placed_by"_s, u"AB1234"_s}, {u"variety"_s, u"regular"_s},
                  {u"status"_s, u"OPEN"_s}, {u"tradingsymbol"_s, u"INFY"_s}, {u"exchange"_s, u"NSE"_s},
                  {u"instrument_token"_s, 408065}, {u"transaction_type"_s, u"BUY"_s}, {u"order_type"_s, u"LIMIT"_s},
                  {u"product"_s, u"CNC"_s}, {u"order_timestamp"_s, timestamp}, {u"exchange_timestamp"_s, u""_s},
                  {u"status_message"_s, QJsonValue()}, {u"status_message_raw"_s, QJsonValue()},
                  {u"guid"_s, u"g1"_s}, {u"tag"_s, QJsonValue()}};
    for (const char* whole : {"quantity", "disclosed_quantity", "filled_quantity", "pending_quantity",
                              "cancelled_quantity", "market_protection"})
        o.insert(QLatin1StringView(whole), 1);
    for (const char* dec : {"price", "trigger_price", "average_price"})
        o.insert(QLatin1StringView(dec), 1450.5);
    return o;
}

class TradingClientTest : public ::testing::Test {
protected:
    // The endpoints must be set before a client is made, because the client sets up its connection
    // from them on construction.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        config_ = std::make_shared<trading::TradingConfig>();
        config_->api_key = QString::fromLatin1(KiteStandIn::api_key);
        config_->api_secret = QString::fromLatin1(KiteStandIn::api_secret);
        config_->endpoints.api_root = QUrl(kite_.base_url());
        config_->endpoints.login_url = QUrl(kite_.login_url());
    }
    // Each call builds a new client over the same config and directory, which acts like a restart
    // of the program with its files still in place.
    AnsweringClient client()
    {
        return AnsweringClient(std::make_unique<trading::ZerodhaAPIClient>(config_, dir_.path()));
    }
    // EXPECT is used because the ASSERT macros return without a value and so need a void function.
    // The request log is emptied after the login, so counts in the tests begin with their own
    // calls.
    AnsweringClient logged_in_client()
    {
        auto c = client();
        EXPECT_TRUE(c.authenticate(QString::fromLatin1(KiteStandIn::request_token)));
        kite_.clear_requests();
        return c;
    }
    QString token_file() const { return QDir(dir_.path()).filePath(u"trading/tokens.json"_s); }

    KiteStandIn kite_;
    QTemporaryDir dir_;
    std::shared_ptr<trading::TradingConfig> config_;
};

TEST_F(TradingClientTest, SessionExchangeSendsChecksumNotSecretAndLaterCallsCarryToken)
{
    // Capturing starts before the client exists, so that the search for secrets at the end covers
    // its construction and the login too.
    LogCapture logs;
    auto c = client();
    ASSERT_TRUE(c->has_kite());
    EXPECT_FALSE(c->is_authenticated());
    ASSERT_TRUE(c.authenticate(QString::fromLatin1(KiteStandIn::request_token)));

    const auto requests = kite_.requests();
    // The two requests read below by index must exist first; the login makes them in this order,
    // the token exchange and then the profile.
    ASSERT_GE(requests.size(), 2);
    const auto& session = requests.at(0);
    EXPECT_EQ(session.method, "POST");
    EXPECT_EQ(session.path, u"/session/token"_s);
    EXPECT_EQ(session.version, "3");
    // No access token exists yet at this point, so the exchange identifies itself through the form
    // body alone.
    EXPECT_TRUE(session.authorization.isEmpty());
    EXPECT_EQ(session.content_type, "application/x-www-form-urlencoded");
    // The checksum is the SHA-256, in hex, of key, request token and secret joined without
    // separators. It is compared with a hash of the joined text written out, so a change in their
    // order would show.
    const QString checksum = trading::KiteConnect::checksum(config_->api_key, u"req-token-42"_s, config_->api_secret);
    EXPECT_EQ(checksum, QString::fromLatin1(QCryptographicHash::hash("kite-key-1req-token-42kite-secret-XYZ",
                                                                     QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(session.body.contains(QByteArray("checksum=" + checksum.toLatin1())));
    EXPECT_EQ(requests.at(1).path, u"/user/profile"_s);
    EXPECT_EQ(requests.at(1).authorization, QByteArray("token kite-key-1:" + kite_.current_access_token().toLatin1()));
    EXPECT_FALSE(kite_.secret_was_sent());

    EXPECT_TRUE(c->is_authenticated());
    EXPECT_EQ(config_->user_id.value_or(QString()), u"AB1234"_s);
    ASSERT_TRUE(c->user_profile());
    // Only the owner may read or write the token file, since whoever holds the token can act for
    // the account.
    EXPECT_EQ(mode_of(token_file()), 0600);
    EXPECT_TRUE(logs.contains(u"Authentication successful for user: AB1234"_s));
    for (const QString& line : LogCapture::lines()) {
        EXPECT_FALSE(line.contains(config_->api_secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(kite_.current_access_token())) << line.toStdString();
    }
}

TEST_F(TradingClientTest, SavedTokenAuthenticatesWithoutAskingTheBroker)
{
    logged_in_client();
    // The login left a token in the shared config; clearing it means the new client can get one
    // only from the file.
    config_->access_token.reset();
    auto again = client();
    EXPECT_TRUE(again->is_authenticated());
    EXPECT_EQ(kite_.requests().size(), 0);

    // Valid JSON without an access token must count as no login, the same as a file that is not
    // JSON at all.
    kestrova::atomic_file::replace_private_file(token_file(), R"({"public_token": "p", "user_id": "AB1234"})");
    config_->access_token.reset();
    EXPECT_FALSE(client().is_authenticated());
    kestrova::atomic_file::replace_private_file(token_file(), "not json");
    EXPECT_FALSE(client().is_authenticated());
}

TEST_F(TradingClientTest, RefusedExchangeFailsAndSavesNothing)
{
    LogCapture logs;
    config_->api_secret = u"wrong"_s;
    auto c = client();
    EXPECT_FALSE(c.authenticate(u"req-token-42"_s));
    EXPECT_FALSE(c->is_authenticated());
    EXPECT_FALSE(QFile::exists(token_file()));
    EXPECT_TRUE(logs.contains(u"Authentication failed: 403 TokenException: Invalid checksum"_s));
}

TEST_F(TradingClientTest, ConvertsHoldingsPositionsAndOrders)
{
    LogCapture logs;
    // Three spellings of the date: a bare day becomes local midnight, a day with a time keeps the
    // time, and the slashed form is logged and left empty while its entry stays in the list.
    kite_.set_data(u"/portfolio/holdings"_s,
                   QJsonArray{holding_entry(u"2024-03-05"_s), holding_entry(u"05/03/2024"_s),
                              holding_entry(u"2024-03-05 10:20:30"_s)});
    kite_.set_data(u"/portfolio/positions"_s, QJsonObject{{u"day"_s, QJsonArray{position_entry(u"DAYPOS"_s, 5)}},
                                                          {u"net"_s, QJsonArray{position_entry(u"NETPOS"_s, -2)}}});
    kite_.set_data(u"/orders"_s, QJsonArray{order_entry(u"2026-12-26T09:15:00Z"_s)});
    auto c = logged_in_client();

    const auto holdings = c.get_holdings();
    ASSERT_EQ(holdings.size(), 3);
    EXPECT_EQ(holdings[0].authorised_date, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_FALSE(holdings[1].authorised_date.has_value());
    EXPECT_TRUE(logs.contains(u"Could not parse authorised_date: 05/03/2024"_s));
    EXPECT_EQ(holdings[2].authorised_date, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    // The entry carries 7, true and an object under these keys, yet the record keeps its defaults:
    // extra keys are passed over and do not fail the conversion.
    EXPECT_EQ(holdings[0].short_quantity, 0);
    EXPECT_FALSE(holdings[0].discrepancy);
    EXPECT_FALSE(holdings[0].mtf.has_value());

    const auto positions = c.get_positions();
    // The plain call joins both lists, day before net, while the call below keeps them apart.
    ASSERT_EQ(positions.size(), 2);
    EXPECT_EQ(positions[0].tradingsymbol, u"DAYPOS"_s);
    EXPECT_EQ(positions[1].quantity, -2);
    const auto lists = c.get_position_lists();
    ASSERT_EQ(lists.net.size(), 1);
    EXPECT_EQ(lists.net[0].tradingsymbol, u"NETPOS"_s);

    const auto orders = c.get_orders();
    ASSERT_EQ(orders.size(), 1);
    // The text ends in Z, so it is a UTC moment; both sides are compared in UTC to hold in
    // whatever zone the test runs.
    EXPECT_EQ(orders[0].order_timestamp.toUTC(), QDateTime(QDate(2026, 12, 26), QTime(9, 15), Qt::UTC));
    EXPECT_FALSE(orders[0].exchange_timestamp.has_value());
    EXPECT_EQ(orders[0].validity, u"DAY"_s);
}

TEST_F(TradingClientTest, EntryLackingARequiredKeyEmptiesTheResult)
{
    LogCapture logs;
    // Only the net entry is broken, yet the sound day entry is lost with it: conversion is all or
    // nothing. A malformed reply says nothing about the login, so the token must survive.
    QJsonObject broken = position_entry(u"X"_s, 1);
    broken.remove(u"pnl"_s);
    kite_.set_data(u"/portfolio/positions"_s,
                   QJsonObject{{u"day"_s, QJsonArray{position_entry(u"A"_s, 1)}}, {u"net"_s, QJsonArray{broken}}});
    auto c = logged_in_client();
    EXPECT_TRUE(c.get_positions().isEmpty());
    EXPECT_TRUE(logs.has_prefix(u"Failed to get positions: missing required key 'pnl'"_s)
                || logs.contains(u"Failed to get positions: missing required key 'pnl'"_s));
    EXPECT_TRUE(c->is_authenticated());
}

TEST_F(TradingClientTest, AllHoldingsKeepRegularListWhenFundsFail)
{
    kite_.set_data(u"/portfolio/holdings"_s, QJsonArray{holding_entry(u""_s)});
    // The second of the two fetches fails. The holdings already read must remain, and the totals
    // then equal the regular figures: 1 holding and 1500.25.
    kite_.fail_next(u"/mf/holdings"_s, {500, KiteStandIn::error_body(u"GeneralException"_s, u"down"_s)});
    auto c = logged_in_client();
    const auto all = c.get_all_holdings();
    EXPECT_EQ(all.regular_count, 1);
    EXPECT_EQ(all.mutual_fund_count, 0);
    EXPECT_EQ(all.total_count, 1);
    EXPECT_DOUBLE_EQ(all.regular_pnl, 1500.25);
    EXPECT_DOUBLE_EQ(all.total_pnl, 1500.25);
}

TEST_F(TradingClientTest, QuoteKeysArePercentEncodedAndInstrumentsReadAsCsv)
{
    kite_.set_instruments_csv("instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,"
                              "lot_size,instrument_type,segment,exchange\n"
                              "256265,1001,NIFTY 50,NIFTY,0,,0,0.05,1,EQ,INDICES,NSE\n"
                              "12345,48,NIFTY26JANFUT,NIFTY,24000.5,2026-01-29,0,0.05,75,FUT,NFO-FUT,NFO\n");
    auto c = logged_in_client();
    // The first key holds a blank. It comes back under its own name only if it was encoded in the
    // query and decoded again without loss.
    const QJsonObject quotes = c.get_quote({u"NSE:NIFTY 50"_s, u"NSE:INFY"_s});
    EXPECT_TRUE(quotes.contains(u"NSE:NIFTY 50"_s));
    EXPECT_TRUE(quotes.contains(u"NSE:INFY"_s));

    // The exchange goes into the path, and the rows of the reply are not filtered again: the NSE
    // row is returned although NFO was asked for.
    const auto instruments = c.get_instruments(u"NFO"_s);
    EXPECT_EQ(kite_.requests().last().path, u"/instruments/NFO"_s);
    ASSERT_EQ(instruments.size(), 2);
    EXPECT_EQ(instruments[0].tradingsymbol, u"NIFTY 50"_s);
    // An empty expiry column means no expiry and is not an error; the row is kept.
    EXPECT_FALSE(instruments[0].expiry.has_value());
    EXPECT_EQ(instruments[1].expiry, QDateTime(QDate(2026, 1, 29), QTime(0, 0)));
    EXPECT_EQ(instruments[1].lot_size, 75);
    EXPECT_DOUBLE_EQ(instruments[1].last_price, 24000.5);
}

TEST_F(TradingClientTest, OrderCallsSendFormAndStopOnceTheTokenIsGone)
{
    auto c = logged_in_client();
    // Filled by position, so the order of the fields counts. The empty optional is the trigger
    // price, which must then be absent from the form and not sent as zero; the last member holds
    // extra form fields, here the validity.
    trading::ZerodhaAPIClient::OrderRequest order{u"regular"_s, u"NSE"_s, u"INFY"_s, u"BUY"_s, 3, u"CNC"_s,
                                                   u"LIMIT"_s, 1450.5, std::nullopt, {{u"validity"_s, u"DAY"_s}}};
    EXPECT_EQ(c.place_order(order).value_or(QString()), u"151220000000000"_s);
    const auto placed = kite_.requests().last();
    EXPECT_EQ(placed.path, u"/orders/regular"_s);
    EXPECT_TRUE(placed.body.contains("price=1450.5"));
    EXPECT_FALSE(placed.body.contains("trigger_price"));
    EXPECT_TRUE(placed.body.contains("validity=DAY"));
    EXPECT_TRUE(c.modify_order(u"regular"_s, u"151220000000000"_s, {{u"quantity"_s, u"4"_s}}));
    EXPECT_EQ(kite_.requests().last().method, "PUT");
    EXPECT_TRUE(c.cancel_order(u"regular"_s, u"151220000000000"_s));
    EXPECT_EQ(kite_.requests().last().method, "DELETE");

    // Without a token the three calls must fail on the spot. The request list is emptied
    // afterwards, so finding it empty at the end proves that nothing was sent.
    c->clear_expired_tokens();
    kite_.clear_requests();
    EXPECT_FALSE(c.place_order(order).has_value());
    EXPECT_FALSE(c.modify_order(u"regular"_s, u"1"_s, {}));
    EXPECT_FALSE(c.cancel_order(u"regular"_s, u"1"_s));
    EXPECT_TRUE(kite_.requests().isEmpty());
}

// One table of broker refusals per operation: which keep and which clear the token.
struct ErrorCase {
    const char* name;
    int status;
    QByteArray body;
    QByteArray content_type;
    // Applies to the three operations named; for the others in the test's table the token stays
    // whatever the refusal.
    bool clears_for_profile_margins_positions;
    friend void PrintTo(const ErrorCase& e, std::ostream* os) { *os << e.name; }
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class TradingClientErrorTest : public TradingClientTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(TradingClientErrorTest, TokenKeptOrCleared)
{
    const ErrorCase& e = GetParam();
    using Op = std::function<bool(AnsweringClient&)>; // true: the result is empty
    // Each row holds a name, the path to fail, the call, and whether that call may clear the token
    // at all.
    const std::vector<std::tuple<QString, QString, Op, bool>> operations{
        {u"profile"_s, u"/user/profile"_s, [](auto& c) { return !c.get_profile(); }, true},
        {u"margins"_s, u"/user/margins"_s, [](auto& c) { return !c.get_margins(); }, true},
        {u"positions"_s, u"/portfolio/positions"_s, [](auto& c) { return c.get_positions().isEmpty(); }, true},
        {u"holdings"_s, u"/portfolio/holdings"_s, [](auto& c) { return c.get_holdings().isEmpty(); }, false},
        {u"orders"_s, u"/orders"_s, [](auto& c) { return c.get_orders().isEmpty(); }, false},
        {u"trades"_s, u"/trades"_s, [](auto& c) { return c.get_trades().isEmpty(); }, false},
        {u"quote"_s, u"/quote"_s, [](auto& c) { return c.get_quote({u"NSE:INFY"_s}).isEmpty(); }, false},
    };
    for (const auto& [name, path, op, may_clear] : operations) {
        SCOPED_TRACE(name.toStdString());
        // A new login for each operation, because the one before may have cleared the token and
        // removed its file.
        auto c = logged_in_client();
        kite_.fail_next(path, {e.status, e.body, e.content_type});
        EXPECT_TRUE(op(*c));
        // It takes both: a call that is allowed to clear and a refusal that means the token is
        // bad. A TokenException on the orders call, for instance, leaves the login in place.
        const bool cleared = may_clear && e.clears_for_profile_margins_positions;
        EXPECT_EQ(c->is_authenticated(), !cleared);
        // Memory and disk must agree; a file left behind would log the next client in with the
        // refused token.
        EXPECT_EQ(QFile::exists(token_file()), !cleared);
    }
}

// The pairs show what decides. A 403 clears with a TokenException but not with a
// PermissionException, and a 400 clears when its text names a wrong key or token. The digits 403
// inside an amount such as 1403.25 or in a gateway's HTML page must not count.
INSTANTIATE_TEST_SUITE_P(
    Replies, TradingClientErrorTest,
    ::testing::Values(
        ErrorCase{"Token403", 403, KiteStandIn::error_body(u"TokenException"_s, u"Token expired"_s),
                  "application/json", true},
        ErrorCase{"IncorrectText", 400,
                  KiteStandIn::error_body(u"InputException"_s, u"Incorrect `api_key` or `access_token`."_s),
                  "application/json", true},
        ErrorCase{"MarginOf1403", 400,
                  KiteStandIn::error_body(u"InputException"_s, u"Insufficient margin of 1403.25"_s),
                  "application/json", false},
        ErrorCase{"Permission403", 403, KiteStandIn::error_body(u"PermissionException"_s, u"No access"_s),
                  "application/json", false},
        ErrorCase{"TooMany", 429, KiteStandIn::error_body(u"NetworkException"_s, u"Too many requests"_s),
                  "application/json", false},
        ErrorCase{"Server", 500, KiteStandIn::error_body(u"GeneralException"_s, u"Oops"_s),
                  "application/json", false},
        ErrorCase{"HtmlGateway", 502, "<html><body>403 502 Bad Gateway</body></html>", "text/html", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradingClientTest, ErrorTextNamesStatusTypeAndMessage)
{
    trading::KiteReply reply;
    reply.status = 429;
    reply.error_type = u"NetworkException"_s;
    reply.message = u"Too many requests"_s;
    EXPECT_EQ(reply.error_text(), u"429 NetworkException: Too many requests"_s);

    LogCapture logs;
    // The same text, status, type and message, must reach the log after the name of the failed
    // operation.
    auto c = logged_in_client();
    kite_.fail_next(u"/orders"_s, {500, KiteStandIn::error_body(u"GeneralException"_s, u"Oops"_s)});
    c.get_orders();
    EXPECT_TRUE(logs.contains(u"Failed to get orders: 500 GeneralException: Oops"_s));
}

TEST_F(TradingClientTest, SlowReplyEndsInTimeOutAndKeepsToken)
{
    auto c = logged_in_client();
    // Set after the login, so the short limit does not touch it; the client still sees the change
    // because it shares the config. The reply comes after 700 ms, well past the 200 ms limit, and
    // a late answer is no verdict on the token.
    config_->connection_timeout_ms = 200;
    kite_.fail_next(u"/user/profile"_s, {200, "{}", "application/json", 700});
    EXPECT_FALSE(c.get_profile().has_value());
    EXPECT_TRUE(c->is_authenticated());
}

TEST_F(TradingClientTest, LoginUrlAndRefusedApiRoot)
{
    auto c = client();
    EXPECT_EQ(c->get_login_url(), kite_.login_url() + u"/connect/login?v=3&api_key=kite-key-1"_s);
    config_->endpoints.api_root = QUrl(u"http://example.com"_s);
    LogCapture logs;
    auto refused = client();
    EXPECT_FALSE(refused->has_kite());
    EXPECT_EQ(refused->get_login_url(), QString());
    EXPECT_TRUE(logs.has_prefix(u"Failed to initialize Kite Connect client: "_s));
}

class TradingConfigFileTest : public ::testing::Test {
protected:
    // The mode is set in a separate step after writing, so a test can widen the access that the
    // private file helper gave. The name is fixed because the expected error texts quote it.
    QString write(const QByteArray& bytes, int mode = 0600)
    {
        const QString path = dir_.filePath(u"trading_config.json"_s);
        kestrova::atomic_file::replace_private_file(path, bytes);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(TradingConfigFileTest, RefusesPlaceholdersBrokenFilesAndForeignAddresses)
{
    LogCapture logs;
    struct Case {
        QByteArray bytes;
        QString error;
    };
    const std::vector<Case> cases{
        {R"({"api_key": "REPLACE_WITH_YOUR_API_KEY", "api_secret": "s"})",
         u"Please update your API key in trading_config.json"_s},
        {R"({"api_key": "k", "api_secret": "REPLACE_WITH_YOUR_API_SECRET"})",
         u"Please update your API secret in trading_config.json"_s},
        {R"({"api_secret": "s"})", u"Missing required key: api_key"_s},
    };
    for (const Case& c : cases) {
        // Each error is expected twice, in the result for the caller and in the log behind a fixed
        // prefix.
        const auto loaded = trading::load_config_from_file(write(c.bytes));
        EXPECT_FALSE(loaded.config.has_value());
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_TRUE(logs.contains(u"Failed to load trading configuration: "_s + c.error));
    }
    EXPECT_FALSE(trading::load_config_from_file(write("not json")).config.has_value());
    EXPECT_EQ(trading::load_config_from_file(dir_.filePath(u"missing.json"_s)).error,
              u"Configuration file not found: "_s + dir_.filePath(u"missing.json"_s));

    // Loose permissions and a foreign address are not fatal. The foreign API root gives way to the
    // built-in default, the local login address is kept, and the open file mode only leads to a
    // log line.
    const auto ok = trading::load_config_from_file(
        write(R"({"api_key": "k", "api_secret": "topsecret", "api_root": "http://example.com",
                  "login_url": "http://127.0.0.1:9/x"})", 0644));
    ASSERT_TRUE(ok.config.has_value());
    EXPECT_FALSE(ok.config->sandbox_mode);
    EXPECT_EQ(ok.config->endpoints.api_root, QUrl(u"https://api.kite.trade"_s));
    EXPECT_EQ(ok.config->endpoints.login_url, QUrl(u"http://127.0.0.1:9/x"_s));
    EXPECT_TRUE(logs.contains(u"is readable by other users"_s));
    // The secret was read from this file, so no line logged while loading may repeat it.
    for (const QString& line : LogCapture::lines())
        EXPECT_FALSE(line.contains(u"topsecret"_s));
}

} // namespace
