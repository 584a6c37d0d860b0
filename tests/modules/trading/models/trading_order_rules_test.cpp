// Rules behind the order tabs: token freshness, the order history filters and
// statistics, the modify changes, the order checks and the preview charges.

#include "core/base/number_format.h"
#include "core/table/csv_codec.h"
#include "core/table/table.h"
#include "modules/trading/models/order_book.h"
#include "modules/trading/models/order_ticket.h"
#include "modules/trading/models/token_freshness.h"

#include <QTimeZone>

#include "../param_names.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
namespace trading = kestrova::trading;

// GoogleTest finds this printer by argument-dependent lookup, and QString lives in the global
// namespace, so it must stay outside the unnamed namespace below. The quotes make empty text and
// stray spaces visible in a failure message.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Builds a local time in one fixed month, so that cases differ only in day and clock time and no
// test depends on the real clock.
QDateTime at(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}

// A valid baseline of BUY 10 INFY on NSE. Prices, filled quantity and the exchange update time are
// left at their defaults, and the export test relies on that for its second order.
trading::Order order(const QString& id, const QString& status, const QString& type = u"LIMIT"_s,
                     const QDateTime& when = at(26, 9, 30))
{
    trading::Order o;
    o.order_id = id;
    o.status = status;
    o.order_type = type;
    o.tradingsymbol = u"INFY"_s;
    o.exchange = u"NSE"_s;
    o.transaction_type = u"BUY"_s;
    o.product = u"CNC"_s;
    o.quantity = 10;
    o.order_timestamp = when;
    return o;
}

// ---- token freshness ----

struct FreshCase {
    const char* name;
    // Two kinds of missing time are covered: nullopt when none is known, and an invalid QDateTime
    // held inside the optional.
    std::optional<QDateTime> obtained;
    QDateTime now;
    bool current;
};

class TokenFreshness : public ::testing::TestWithParam<FreshCase> {};

TEST_P(TokenFreshness, OnlyATokenOfTheCurrentTradingDayCarriesOrders)
{
    const FreshCase& c = GetParam();
    EXPECT_EQ(trading::token_is_current(c.obtained, c.now), c.current) << c.name;
}

// A trading day runs from six in the morning to the next six. A token from 20:00 on day 25 still
// counts at 05:30 on day 26, because the last reset was at 06:00 on day 25, but no longer at
// 09:00. The reset moment itself belongs to the new day, so 06:00:00 passes and 05:59:59 fails. A
// token from the future is refused although it is later than the reset.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenFreshness,
    ::testing::Values(FreshCase{"today after six", at(26, 8, 0), at(26, 15, 0), true},
                      FreshCase{"exactly six", at(26, 6, 0), at(26, 6, 0), true},
                      FreshCase{"one second before six", at(26, 5, 59, 59), at(26, 6, 0), false},
                      FreshCase{"yesterday evening, now before six", at(25, 20, 0), at(26, 5, 30), true},
                      FreshCase{"yesterday evening, now after six", at(25, 20, 0), at(26, 9, 0), false},
                      FreshCase{"yesterday before six, now before six", at(25, 5, 0), at(26, 5, 0), false},
                      FreshCase{"a week old", at(19, 10, 0), at(26, 10, 0), false},
                      FreshCase{"in the future", at(26, 12, 0), at(26, 10, 0), false},
                      FreshCase{"unknown", std::nullopt, at(26, 10, 0), false},
                      FreshCase{"invalid", QDateTime(), at(26, 10, 0), false}),
    kestrova::testing::case_name<FreshCase>);

// Before six the reset falls on the previous day: 05:59 on day 26 gives 06:00 on day 25. At six
// exactly it is already that day's own reset.
TEST(TokenFreshness, LastResetIsTheSixOClockAtOrBeforeNow)
{
    EXPECT_EQ(trading::last_token_reset(at(26, 5, 59)), at(25, 6, 0));
    EXPECT_EQ(trading::last_token_reset(at(26, 6, 0)), at(26, 6, 0));
    EXPECT_EQ(trading::last_token_reset(at(26, 23, 59)), at(26, 6, 0));
}

// ---- order history ----

TEST(OrderHistory, FiltersByStatusSymbolAndDays)
{
    const QDateTime now = at(26, 12, 0);
    // One second beyond a full day before now, while the next order is exactly one day old. The
    // pair fixes the edge of the day filter.
    trading::Order old_one = order(u"1"_s, u"COMPLETE"_s, u"LIMIT"_s, now.addDays(-1).addSecs(-1));
    trading::Order day_old = order(u"2"_s, u"COMPLETE"_s, u"LIMIT"_s, now.addDays(-1));
    trading::Order tcs = order(u"3"_s, u"CANCELLED"_s, u"LIMIT"_s, now.addSecs(-60));
    tcs.tradingsymbol = u"TCS"_s;
    const QList<trading::Order> all{old_one, day_old, tcs};
    // Reduces the filtered orders to their ids, in the order returned, so that each check covers
    // both the selection and the sequence.
    auto ids = [&](const trading::OrderHistoryFilter& f) {
        QStringList out;
        for (const auto& o : trading::apply_order_filters(all, f, now))
            out << o.order_id;
        return out;
    };
    // The filter counts back 24 hours from now and not to midnight: with now at 12:00, the order
    // at 12:00 the day before is kept and the one at 11:59:59 is dropped. The edge is inclusive.
    EXPECT_EQ(ids({u"All"_s, {}, 1}), (QStringList{u"2"_s, u"3"_s}));
    EXPECT_EQ(ids({u"All"_s, {}, 30}), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(ids({u"COMPLETE"_s, {}, 30}), (QStringList{u"1"_s, u"2"_s}));
    // The symbol text is trimmed, ignores case and matches part of a symbol, so "  tc " finds TCS.
    EXPECT_EQ(ids({u"All"_s, u"  tc "_s, 30}), QStringList{u"3"_s});
    EXPECT_EQ(ids({u"REJECTED"_s, {}, 30}), QStringList{});
}

// The limit applies to the message alone: 60 characters become 50 plus three dots, 53 in all,
// while exactly 50 stay unmarked. A missing message gives empty text.
TEST(OrderHistory, StatusMessageIsCutAfterFiftyCharacters)
{
    EXPECT_EQ(trading::shown_status_message(QString(60, u'x')), QString(50, u'x') + u"..."_s);
    EXPECT_EQ(trading::shown_status_message(QString(50, u'x')), QString(50, u'x'));
    EXPECT_EQ(trading::shown_status_message(std::nullopt), QString());
}

TEST(OrderHistory, StatisticsCountStatusesTypesAndTheTenLatest)
{
    QList<trading::Order> orders;
    const char* statuses[] = {"COMPLETE", "COMPLETE", "CANCELLED", "REJECTED", "OPEN", "TRIGGER PENDING"};
    // The six statuses repeat twice, first for LIMIT and then for MARKET. Each order is a minute
    // later than the one before, so a higher id means a more recent order.
    for (int i = 0; i < 12; ++i)
        orders << order(QString::number(i), QString::fromLatin1(statuses[i % 6]), i < 6 ? u"LIMIT"_s : u"MARKET"_s,
                        at(26, 9, i));
    // Turns the second TRIGGER PENDING into COMPLETE so that the two types get different rates.
    // Complete are now 0, 1, 6, 7 and 11, which makes 5 of 12 overall and 2 of 6 for LIMIT. OPEN
    // and TRIGGER PENDING both count as pending: 2 + 1 = 3.
    orders[11].status = u"COMPLETE"_s; // MARKET: 3 of 6 complete
    const trading::OrderStatistics s = trading::order_statistics(orders);
    EXPECT_EQ(s.total, 12);
    EXPECT_EQ(s.completed, 5);
    EXPECT_EQ(s.cancelled, 2);
    EXPECT_EQ(s.rejected, 2);
    EXPECT_EQ(s.pending, 3);
    EXPECT_NEAR(s.success_rate, 100.0 * 5 / 12, 1e-9);
    ASSERT_EQ(s.breakdown.size(), 2);
    EXPECT_EQ(s.breakdown[0].order_type, u"LIMIT"_s);
    EXPECT_NEAR(s.breakdown[0].success_rate, 100.0 * 2 / 6, 1e-9);
    EXPECT_EQ(s.breakdown[1].order_type, u"MARKET"_s);
    EXPECT_NEAR(s.breakdown[1].success_rate, 50.0, 1e-9);
    ASSERT_EQ(s.recent.size(), 10);
    // The latest orders come newest first and stop at ten, so ids 11 down to 2 remain and 1 and 0
    // fall out.
    EXPECT_EQ(s.recent.first().order_id, u"11"_s);
    EXPECT_EQ(s.recent.last().order_id, u"2"_s);
    // An empty list must give a rate of 0 and not the result of dividing by a total of 0.
    EXPECT_EQ(trading::order_statistics({}).success_rate, 0);
}

TEST(OrderHistory, ExportWritesPlainNumbersAndTheUpdateTime)
{
    trading::Order a = order(u"A1"_s, u"COMPLETE"_s);
    // The symbol contains quote characters, so the CSV writer has to wrap the field in quotes and
    // double those inside it.
    a.tradingsymbol = u"=HYPERLINK(\"x\")"_s;
    a.price = 1500.5;
    a.average_price = 1500.25;
    a.filled_quantity = 10;
    a.exchange_update_timestamp = at(26, 9, 31, 5);
    trading::Order b = order(u"B2"_s, u"OPEN"_s);
    // Large enough to show a thousands separator if one were added; the export must write 1234567
    // without grouping.
    b.quantity = 1234567;
    const QByteArray csv = kestrova::write_csv_bytes(trading::order_history_export({a, b}));
    const QList<QByteArray> lines = csv.split('\n');
    EXPECT_EQ(lines[0], "Order ID,Symbol,Type,Transaction,Quantity,Filled Qty,Price,Average Price,Status,Product,"
                        "Order Time,Update Time");
    EXPECT_EQ(lines[1], "A1,\"=HYPERLINK(\"\"x\"\")\",LIMIT,BUY,10,10,1500.5,1500.25,COMPLETE,CNC,"
                        "26-12-2026 09:30:00,26-12-2026 09:31:05");
    // Prices that were not set are written as 0.0, and without an exchange update time the Update
    // Time column repeats the order time.
    EXPECT_EQ(lines[2], "B2,INFY,LIMIT,BUY,1234567,0,0.0,0.0,OPEN,CNC,26-12-2026 09:30:00,26-12-2026 09:30:00");
    // An export without orders still carries the header row. Trimming removes the line ending,
    // which split() has already taken off lines[0].
    EXPECT_EQ(kestrova::write_csv_bytes(trading::order_history_export({})).trimmed(), lines[0]);
}

// ---- modify ----

struct ModifyCase {
    const char* name;
    QString order_type;
    // Values on the existing order; inputs holds what the form now shows, as quantity, type, price
    // and trigger.
    double price, trigger;
    trading::OrderChangeInputs inputs;
    // Just the fields to send. An empty result means there is nothing to modify.
    trading::FormValues expected;
};

class ModifyChanges : public ::testing::TestWithParam<ModifyCase> {};

TEST_P(ModifyChanges, SendsOnlyChangesThatApplyToTheChosenType)
{
    const ModifyCase& c = GetParam();
    trading::Order o = order(u"1"_s, u"OPEN"_s, c.order_type);
    o.price = c.price;
    o.trigger_price = c.trigger;
    EXPECT_EQ(trading::order_modifications(o, c.inputs), c.expected) << c.name;
}

// A value is sent if it differs from the order and the chosen type uses it. In the first case 20
// differs from the order's quantity of 10 and is sent, but the trigger of 0.01 differs from 0 and
// is not, since LIMIT has no trigger. MARKET takes neither price, SL-M takes the trigger only, so
// its changed price of 1400 is left out. Prices are sent as text with two decimals, 1510.5 as
// 1510.50.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModifyChanges,
    ::testing::Values(
        ModifyCase{"limit quantity only", u"LIMIT"_s, 1500, 0, {20, u"LIMIT"_s, 1500, 0.01}, {{u"quantity"_s, u"20"_s}}},
        ModifyCase{"nothing changed", u"SL"_s, 1500, 1490, {10, u"SL"_s, 1500, 1490}, {}},
        ModifyCase{"limit price", u"LIMIT"_s, 1500, 0, {10, u"LIMIT"_s, 1510.5, 0.01}, {{u"price"_s, u"1510.50"_s}}},
        ModifyCase{"to market drops the price", u"LIMIT"_s, 1500, 0, {10, u"MARKET"_s, 1510, 0.01},
                   {{u"order_type"_s, u"MARKET"_s}}},
        ModifyCase{"to stop loss with a trigger", u"LIMIT"_s, 1500, 0, {10, u"SL"_s, 1500, 1495},
                   {{u"order_type"_s, u"SL"_s}, {u"trigger_price"_s, u"1495.00"_s}}},
        ModifyCase{"sl-m sends no price", u"SL"_s, 1500, 1490, {10, u"SL-M"_s, 1400, 1480},
                   {{u"order_type"_s, u"SL-M"_s}, {u"trigger_price"_s, u"1480.00"_s}}},
        ModifyCase{"market order priced", u"MARKET"_s, 0, 0, {10, u"LIMIT"_s, 99.95, 0.01},
                   {{u"order_type"_s, u"LIMIT"_s}, {u"price"_s, u"99.95"_s}}}),
    kestrova::testing::case_name<ModifyCase>);

TEST(CancelAll, SummaryNamesTheFailuresOnlyWhenThereAreAny)
{
    EXPECT_EQ(trading::cancellation_summary(2, 1), u"Cancelled 2 orders. Failed to cancel 1 orders."_s);
    EXPECT_EQ(trading::cancellation_summary(3, 0), u"Cancelled 3 orders."_s);
}

// ---- order entry ----

struct CheckCase {
    QString symbol;
    qint64 quantity;
    QString type;
    double price, trigger;
    // Empty when the form passes all checks.
    QString message;
};

class OrderChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(OrderChecks, FirstFailingCheckGivesItsMessage)
{
    const CheckCase& c = GetParam();
    trading::OrderForm f;
    f.symbol = c.symbol;
    f.quantity = c.quantity;
    f.order_type = c.type;
    f.price = c.price;
    f.trigger_price = c.trigger;
    EXPECT_EQ(trading::validate_order_inputs(f), c.message);
}

// Several cases break more than one rule, to fix the order of the checks. "a" with quantity 0
// reports the length, so the symbol is checked before the quantity, and SL with both prices at 0
// reports the trigger before the price. Two spaces count as no symbol even though they are two
// characters long. SL-M passes with a price of 0 because that type has no limit price.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderChecks,
    ::testing::Values(CheckCase{u"  "_s, 1, u"MARKET"_s, 0.01, 0.01, u"Please enter a symbol."_s},
                      CheckCase{u"a"_s, 0, u"MARKET"_s, 0.01, 0.01, u"Symbol must be at least 2 characters long."_s},
                      CheckCase{u"INFY"_s, 0, u"MARKET"_s, 0.01, 0.01, u"Quantity must be greater than 0."_s},
                      CheckCase{u"INFY"_s, 1, u"LIMIT"_s, 0, 0, u"Price must be greater than 0 for LIMIT orders."_s},
                      CheckCase{u"INFY"_s, 1, u"SL"_s, 0, 0,
                                u"Trigger price must be greater than 0 for Stop Loss orders."_s},
                      CheckCase{u"INFY"_s, 1, u"SL-M"_s, 0, 0,
                                u"Trigger price must be greater than 0 for Stop Loss orders."_s},
                      CheckCase{u"INFY"_s, 1, u"SL"_s, 0, 5, u"Price must be greater than 0 for SL orders."_s},
                      CheckCase{u"infy"_s, 1, u"SL-M"_s, 0, 5, QString()},
                      CheckCase{u"INFY"_s, 1, u"MARKET"_s, 0, 0, QString()}));

struct ChargeCase {
    const char* side;
    double value, brokerage, tax, exchange, gst;
    QString charges, total;
};

class PreviewCharges : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(PreviewCharges, ChargesAndTotalFollowTheSide)
{
    const ChargeCase& c = GetParam();
    const QString side = QString::fromLatin1(c.side);
    const trading::OrderCharges ch = trading::estimate_charges(c.value, side);
    EXPECT_NEAR(ch.brokerage, c.brokerage, 1e-9);
    EXPECT_NEAR(ch.tax, c.tax, 1e-9);
    EXPECT_NEAR(ch.exchange, c.exchange, 1e-9);
    EXPECT_NEAR(ch.gst, c.gst, 1e-9);
    EXPECT_EQ(kestrova::format_money(ch.total), c.charges);
    // Charges raise what a buyer has to pay and lower what a seller receives, so the same total is
    // added for BUY and subtracted for SELL.
    EXPECT_EQ(kestrova::format_money(trading::total_required(c.value, ch, side)), c.total);
}

// For the SELL case 20 + 100 + 3.45 + 4.221 = 127.671, shown as 127.67, and 100,000 less that is
// 99,872.33. The gst figure is 18 percent of brokerage plus exchange, 0.18 * 23.45 = 4.221, with
// tax left out. Tax depends on the side: 100 on a sale of 100,000 but 1 on a purchase of 10,000.
INSTANTIATE_TEST_SUITE_P(Cases, PreviewCharges,
                         ::testing::Values(ChargeCase{"SELL", 100000, 20, 100, 3.45, 4.221, u"₹127.67"_s,
                                                      u"₹99,872.33"_s},
                                           ChargeCase{"BUY", 10000, 3, 1, 0.345, 0.6021, u"₹4.95"_s,
                                                      u"₹10,004.95"_s}));

TEST(OrderEntry, RequestCarriesPricesOnlyWhereTheTypeTakesThemAndTtlAndDisclosed)
{
    trading::OrderForm f;
    f.symbol = u" infy "_s;
    f.order_type = u"SL-M"_s;
    // A price is filled in although SL-M does not use one; the request must leave it out instead
    // of passing on what the form holds.
    f.price = 1500;
    f.trigger_price = 1490;
    f.validity = u"TTL"_s;
    f.ttl_minutes = 15;
    f.disclosed_quantity = 5;
    const auto r = trading::order_request(f);
    EXPECT_EQ(r.tradingsymbol, u"INFY"_s);
    EXPECT_FALSE(r.price);
    EXPECT_EQ(r.trigger_price, 1490);
    EXPECT_EQ(r.further, (trading::FormValues{{u"validity"_s, u"TTL"_s}, {u"validity_ttl"_s, u"15"_s},
                                              {u"disclosed_quantity"_s, u"5"_s}}));
    // An estimate of 0 means that no value is known, so the text ends without an Estimated Value
    // line.
    EXPECT_EQ(trading::order_confirmation_text(r, 0),
              u"Are you sure you want to place this order?\nSymbol: INFY\nExchange: NSE\nTransaction: BUY\n"
              "Quantity: 1\nOrder Type: SL-M\nPrice: Market\nTrigger Price: ₹1,490.00\nProduct: CNC\n"
              "Validity: TTL\nTTL Duration: 15 minutes\nDisclosed Qty: 5"_s);
    // The same form is reused on purpose: price, trigger and ttl_minutes keep their earlier
    // values, and the request must ignore all three now that the type is MARKET and the validity
    // DAY.
    f.order_type = u"MARKET"_s;
    f.validity = u"DAY"_s;
    f.disclosed_quantity = 0;
    f.quantity = 2000;
    const auto m = trading::order_request(f);
    EXPECT_FALSE(m.price);
    EXPECT_FALSE(m.trigger_price);
    EXPECT_EQ(m.further, (trading::FormValues{{u"validity"_s, u"DAY"_s}}));
    // The estimate is shown as passed in and not worked out from the form. For an order without a
    // trigger the Trigger Price line stays as an empty line.
    EXPECT_EQ(trading::order_confirmation_text(m, 201000),
              u"Are you sure you want to place this order?\nSymbol: INFY\nExchange: NSE\nTransaction: BUY\n"
              "Quantity: 2,000\nOrder Type: MARKET\nPrice: Market\n\nProduct: CNC\nValidity: DAY\n"
              "Estimated Value: ₹201,000.00"_s);
}

TEST(OrderEntry, QuoteTextAndMarginRisk)
{
    // The price is read back from displayed text, so the grouping comma has to be removed. Text
    // without a number after the label gives no value, which differs from a price of 0.
    EXPECT_EQ(trading::price_in_quote_text(u"Current Price: ₹1,500.25"_s), 1500.25);
    EXPECT_FALSE(trading::price_in_quote_text(u"Current Price: --"_s));
    EXPECT_FALSE(trading::price_in_quote_text(u"Current Price: ₹abc"_s));
    const QJsonObject margins{{u"equity"_s, QJsonObject{{u"available"_s, QJsonObject{{u"cash"_s, 1000.0}}}}}};
    struct Case { double required; std::optional<double> utilisation; QString level; };
    // Required money over the 1,000 in cash gives the utilisation in percent. 80 exactly is still
    // Medium, and 80.1 is already High.
    for (const Case& c : {Case{500, 50.0, u"Low"_s}, Case{800, 80.0, u"Medium"_s}, Case{801, 80.1, u"High"_s}}) {
        const trading::MarginRisk r = trading::margin_risk(margins, c.required);
        ASSERT_TRUE(r.utilisation);
        EXPECT_NEAR(*r.utilisation, *c.utilisation, 1e-9);
        EXPECT_EQ(r.level, c.level);
    }
    // Without margin data nothing is available to divide by, so there is no utilisation and no
    // risk level, rather than a misleading Low.
    const trading::MarginRisk none = trading::margin_risk(QJsonObject{}, 500);
    EXPECT_EQ(none.available, 0);
    EXPECT_FALSE(none.utilisation);
    EXPECT_TRUE(none.level.isEmpty());
}

TEST(SquareOff, ClosesEachNonZeroNetPositionAtMarketForTheDay)
{
    trading::Position short_one;
    short_one.tradingsymbol = u"INFY"_s;
    short_one.exchange = u"NSE"_s;
    short_one.product = u"MIS"_s;
    short_one.quantity = -25;
    // The copies inherit the remaining fields from the short position; a quantity of 0 is a
    // position already closed.
    trading::Position flat = short_one;
    flat.tradingsymbol = u"TCS"_s;
    flat.quantity = 0;
    trading::Position long_one = short_one;
    long_one.tradingsymbol = u"GOLD"_s;
    long_one.exchange = u"MCX"_s;
    long_one.product = u"NRML"_s;
    long_one.quantity = 3;
    const auto orders = trading::square_off_orders({short_one, flat, long_one});
    // The flat position yields no order, so indexes here do not match those of the positions:
    // orders[1] belongs to the third one.
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders[0].transaction_type, u"BUY"_s);
    // The side is opposite to the sign of the position and the quantity is its absolute value: -25
    // is closed by BUY 25 and 3 by SELL 3. Exchange and product are carried over from the
    // position.
    EXPECT_EQ(orders[0].quantity, 25);
    EXPECT_EQ(orders[0].order_type, u"MARKET"_s);
    EXPECT_EQ(orders[0].further, (trading::FormValues{{u"validity"_s, u"DAY"_s}}));
    EXPECT_FALSE(orders[0].price);
    EXPECT_EQ(orders[1].transaction_type, u"SELL"_s);
    EXPECT_EQ(orders[1].exchange, u"MCX"_s);
    EXPECT_EQ(orders[1].product, u"NRML"_s);
    EXPECT_EQ(trading::square_off_confirmation_text(orders),
              u"Are you sure you want to square off ALL open positions?\n\nBUY 25 INFY\nSELL 3 GOLD"_s);
    EXPECT_EQ(trading::square_off_summary(1, 1), u"Square off complete!\nSquared off: 1 positions\nFailed: 1 positions"_s);
}

} // namespace

namespace {

struct StampCase {
    QString text;
    QDateTime expected; // invalid when the text must not read
};

class BrokerTimestamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(BrokerTimestamps, ReadAsLocalUnlessMarkedUtc)
{
    // QDateTime equality compares moments in time, so text ending in Z must be read as UTC and
    // other text as local time. Invalid values compare equal to each other, which lets QDateTime()
    // stand for a refusal.
    EXPECT_EQ(trading::parse_broker_timestamp(GetParam().text), GetParam().expected) << GetParam().text.toStdString();
}

// A space or a T may separate date and time, outer spaces are ignored, seconds may be missing and
// a bare date means midnight. Values out of range are refused and not rolled over: February 30
// does not become March 1, nor hour 24 the next day. A letter among the digits or text after the
// date makes the whole stamp invalid, so no valid part is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokerTimestamps,
    ::testing::Values(StampCase{u"2024-03-05 09:15:07"_s, QDateTime(QDate(2024, 3, 5), QTime(9, 15, 7))},
                      StampCase{u" 2024-03-05T09:15:07 "_s, QDateTime(QDate(2024, 3, 5), QTime(9, 15, 7))},
                      StampCase{u"2024-03-05T09:15:07Z"_s,
                                QDateTime(QDate(2024, 3, 5), QTime(9, 15, 7), QTimeZone::utc())},
                      StampCase{u"2024-03-05"_s, QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
                      StampCase{u"2024-02-30 09:15:00"_s, QDateTime()},
                      StampCase{u"2024-03-05 24:15:00"_s, QDateTime()},
                      StampCase{u"2024-03-05 0a:15:00"_s, QDateTime()},
                      StampCase{u"2024-03-05 09:15"_s, QDateTime(QDate(2024, 3, 5), QTime(9, 15))},
                      StampCase{u"2024-03-05garbage"_s, QDateTime()}));

} // namespace
