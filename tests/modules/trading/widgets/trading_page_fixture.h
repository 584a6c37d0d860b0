/*
 * Lets a test drive a whole trading page in one process, with broker, clock and user answers under
 * its control. SetUp writes the config file into a temporary folder, and the first call of page()
 * builds the widget from that file and the shared clock, prompts and views; pointing those members
 * elsewhere later does nothing until page_ is reset. Tests act on the page, then call settle() or
 * pass() so that the broker's replies arrive, and read the results from the recorded boxes,
 * counters and files.
 */
#pragma once

// A trading page over a temporary data folder, wired to the stand-in broker,
// a hand-driven clock and prompts that answer without a modal loop.

#include "../client_answers.h"
#include "../kite_stand_in.h"
#include "../manual_time.h"
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/trading/models/private_file.h"
#include "modules/trading/widgets/trading_prompts.h"
#include "modules/trading/widgets/trading_views.h"
#include "modules/trading/widgets/trading_widget.h"

#include <QDialog>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

// Failures print texts, not code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kestrova::testing {

// One recorded prompt; in a save request, text holds the proposed file name.
struct Box {
    QString kind, title, text;
};

class FakePrompts final : public trading::TradingPrompts {
public:
    void information(QWidget*, const QString& title, const QString& text) override { record(u"information", title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { record(u"warning", title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override { record(u"critical", title, text); }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        // Recorded before the hook runs, so the hook finds the question in boxes, and the answer
        // is read after it, so the hook may still change answer_yes.
        record(u"question", title, text);
        if (during_question)
            during_question();
        return answer_yes;
    }
    std::optional<QString> request_token(QWidget*, const QString& login_url) override
    {
        ++login_dialogs;
        last_login_url = login_url;
        // An unset token_answer returns no token, as if the user had given none.
        return token_answer;
    }
    QString save_file_name(QWidget*, const QString& title, const QString& proposed) override
    {
        // Kept apart from boxes, so has() and count() don't see file dialogs.
        save_requests.push_back({QStringLiteral("save"), title, proposed});
        return save_path;
    }
    QString open_file_name(QWidget*, const QString&) override { return open_path; }
    void run_dialog(QDialog& dialog) override
    {
        // Without a hook the dialog is neither shown nor closed, and the call returns at once.
        if (on_dialog)
            on_dialog(dialog);
    }

    // Both strings must match exactly; the kind of box isn't compared.
    bool has(const QString& title, const QString& text) const
    {
        for (const Box& b : boxes)
            if (b.title == title && b.text == text)
                return true;
        return false;
    }

    int count(const QString& title) const
    {
        return int(std::count_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.title == title; }));
    }

    std::vector<Box> boxes;
    std::vector<Box> save_requests; // title and proposed name of each save dialog
    bool answer_yes = true;
    std::function<void()> during_question; // runs while the question is open
    std::optional<QString> token_answer;
    int login_dialogs = 0;
    QString last_login_url;
    QString save_path, open_path;
    std::function<void(QDialog&)> on_dialog;

private:
    void record(const char16_t* kind, const QString& title, const QString& text)
    {
        boxes.push_back({QString::fromUtf16(kind), title, text});
    }
};

// Counts what the refresh and the tick ask of the tabs.
class RecordingViews final : public trading::TradingViews {
public:
    void update_profile_view(trading::ZerodhaAPIClient*) override {}
    void update_account_summary(const QJsonObject&) override { ++summaries; }
    void fill_positions(const QList<trading::Position>& p) override { positions = int(p.size()); }
    void fill_holdings(const trading::AllHoldings&) override {}
    void fill_stock_holdings(const QList<trading::Holding>&) override {}
    void compute_portfolio_analytics(const QList<trading::Position>&, const QList<trading::Holding>&) override {}
    void fill_orders(const QList<trading::Order>&) override { ++orders; }
    void refresh_order_history() override {}
    void refresh_market(bool, std::shared_ptr<void>) override { ++market; }
    void refresh_analytics(std::shared_ptr<void>) override
    {
        ++analytics;
        if (during_analytics)
            during_analytics();
    }
    void set_counts(int p, int h, int o) override { counts = {p, h, o}; }
    void clear_displays() override { ++clears; }

    // positions starts at -1 so that a fill with an empty list, which gives 0, differs from no
    // fill at all.
    int summaries = 0, positions = -1, orders = 0, market = 0, analytics = 0, clears = 0;
    std::vector<int> counts;
    std::function<void()> during_analytics;
};

class TradingPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        data_dir_ = dir_.filePath(QStringLiteral("data"));
        QDir().mkpath(data_dir_);
        config_file_ = dir_.filePath(QStringLiteral("trading_config.json"));
        set_config_file(QString::fromLatin1(KiteStandIn::api_key), QString::fromLatin1(KiteStandIn::api_secret));
        data_manager_ = std::make_unique<DataManager>(data_dir_);
    }
    void TearDown() override
    {
        // The page goes first because it was given the data manager as a bare pointer.
        page_.reset();
        data_manager_.reset();
    }
    void set_config_file(const QString& key, const QString& secret)
    {
        const QByteArray json = QStringLiteral(R"({"api_key": "%1", "api_secret": "%2", "api_root": "%3", "login_url": "%4"})")
                                    .arg(key, secret, kite_.base_url(), kite_.login_url())
                                    .toUtf8();
        kestrova::atomic_file::replace_private_file(config_file_, json);
    }
    trading::TradingWidget& page()
    {
        // After page_.reset() the next call builds a new page from the files on disk, which is how
        // tests play a restart.
        if (!page_) {
            trading::TradingWidget::Options options;
            options.config_file = config_file_;
            options.time = time_;
            options.prompts = prompts_;
            options.views = views_;
            page_ = std::make_unique<trading::TradingWidget>(data_manager_.get(), app_config_, options);
        }
        return *page_;
    }
    // A token the broker accepts, saved as a login of today would have left it.
    void save_token()
    {
        const QString token = kite_.issue_access_token();
        QDir().mkpath(data_dir_ + QStringLiteral("/trading"));
        // Only the file is written: a page that is already built learns of the token when it next
        // reads the file.
        kestrova::atomic_file::replace_private_file(token_file(),
                                    QStringLiteral(R"({"access_token": "%1", "public_token": "p", "user_id": "AB1234"})")
                                        .arg(token)
                                        .toUtf8());
    }
    QString token_file() const { return data_dir_ + QStringLiteral("/trading/tokens.json"); }
    // Every broker call the page started is answered (the event loop turns meanwhile).
    void settle() { EXPECT_TRUE(eventually([&] { return !page().broker_queue().is_busy(); })); }
    // Time passes as the user lives it: the broker answers between the timers' turns.
    void pass(qint64 ms)
    {
        // Goes in steps of at most a second: pass(2500) advances 1000, 1000 and 500 ms and settles
        // after each. Zero does nothing.
        for (qint64 step = 0; ms > 0; ms -= step) {
            step = std::min<qint64>(ms, 1000);
            time_->advance(step);
            settle();
        }
    }
    void login()
    {
        // Must be set before connecting, when the page may ask the prompts for it.
        prompts_->token_answer = QString::fromLatin1(KiteStandIn::request_token);
        page().connect_to_zerodha();
        settle();
    }

    KiteStandIn kite_;
    QTemporaryDir dir_;
    QString data_dir_;
    QString config_file_;
    // Saved dates in the tests are chosen against this start, nine in the morning.
    std::shared_ptr<ManualTimeSource> time_ =
        std::make_shared<ManualTimeSource>(QDateTime(QDate(2026, 12, 26), QTime(9, 0)));
    std::shared_ptr<FakePrompts> prompts_ = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingViews> views_ = std::make_shared<RecordingViews>();
    AppConfig app_config_;
    // Declared before page_ so that it also outlives the page when members are destroyed in
    // reverse order.
    std::unique_ptr<DataManager> data_manager_;
    std::unique_ptr<trading::TradingWidget> page_;
};

} // namespace kestrova::testing
