#pragma once

// The order tabs over a client wired to the stand-in broker, with a token
// saved at a chosen moment, a hand-driven clock and scripted prompts.

#include "../client_answers.h"
#include "../kite_stand_in.h"
#include "../manual_time.h"
#include "trading_page_fixture.h"
#include "../trading_fixture_day.h"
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

namespace kestrova::testing {

using namespace Qt::StringLiterals;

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
        kestrova::atomic_file::replace_private_file(
            dir_.filePath(u"trading/tokens.json"_s),
            QStringLiteral(R"({"access_token": "%1", "public_token": "p", "user_id": "AB1234", "timestamp": "%2"})")
                .arg(kite_.issue_access_token(), saved_at.toString(u"yyyy-MM-ddTHH:mm:ss.zzz000"_s))
                .toUtf8());
        // The token file has to be complete before the client is built, as the client must be
        // authenticated straight afterwards.
        client_ = std::make_shared<trading::ZerodhaAPIClient>(config_, dir_.path(), time_);
        ASSERT_TRUE(client_->is_authenticated());
    }
    // One hour before the clock's starting time of 10:00 is 09:00, past the 06:00 expiry, so the
    // token counts as today's.
    void connect_today() { connect_client(time_->now().addSecs(-3600)); }

    trading::TradingDesk desk()
    {
        trading::TradingDesk d;
        // Looks the client up on each call, so it gives null until a connect. The callbacks hold
        // this fixture's address and must not be used after it is gone.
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
        // The slash at the end keeps out plain requests for the order list at /orders, leaving
        // those that place, change or cancel an order.
        for (const auto& r : kite_.requests())
            if (r.path.startsWith(u"/orders/"_s))
                out << r;
        return out;
    }
    static QStringList form_of(const KiteStandIn::Request& r)
    {
        // The pairs keep the order in which they were sent, so comparisons with an expected list
        // also check field order.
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
    std::shared_ptr<FakePrompts> prompts_ = std::make_shared<FakePrompts>();
    std::shared_ptr<trading::ZerodhaAPIClient> client_;
    int full_refreshes_ = 0, order_refreshes_ = 0, expired_ = 0;

    // The desk's calls are all answered.
    void settle() { EXPECT_TRUE(eventually([&] { return !client_ || !client_->queue().is_busy(); })); }
    // Time passes as the user lives it: the broker answers between the timers' turns.
    void pass(qint64 ms)
    {
        for (qint64 step = 0; ms > 0; ms -= step) {
            // Steps of at most one second: pass(2500) advances 1000, 1000 and 500 ms, settling
            // after each.
            step = std::min<qint64>(ms, 1000);
            time_->advance(step);
            settle();
        }
    }
};

} // namespace kestrova::testing

