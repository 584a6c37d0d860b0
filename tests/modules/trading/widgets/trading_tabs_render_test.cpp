#include "../trading_fixture_data.h"
#include "trading_page_fixture.h"

#include "modules/trading/models/market_data.h"
#include "modules/trading/widgets/views/trading_market_view.h"
#include "modules/trading/widgets/views/trading_portfolio_view.h"
#include "kit/themes/theme_palettes.h"
#include "kit/themes/theme_resources.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

// The dashboard, portfolio and market tabs with fixture data in each theme:
// every plain label shows its whole text. The images go to KESTROVA_SHOT_DIR
// when it is set, for a person to look at.
class TradingTabsRenderTest : public TradingPageFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // Checks whatever is on screen now, so the caller must make the wanted tab current first. The
    // name goes into failure messages and into the image file name.
    void shoot(const QString& name)
    {
        // A nested layout settles one level per pass of posted events.
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
        const QPixmap image = page().grab();
        EXPECT_FALSE(image.isNull());
        for (QLabel* label : page().findChildren<QLabel*>()) {
            // Labels on hidden tabs are left for their own shot, and a word-wrapped label may
            // rightly be narrower than its text.
            if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
                continue;
            // For a label without word wrap the minimum size hint is as wide as the text, so a
            // smaller width means that some of it is cut off.
            EXPECT_GE(label->width(), label->minimumSizeHint().width()) << name.toStdString() << ": "
                                                                        << label->text().toStdString();
        }
        const QString dir = qEnvironmentVariable("KESTROVA_SHOT_DIR");
        // The theme is part of the name, so the runs do not overwrite each other, for example
        // trading-tabs-dark-portfolio-risk.png.
        if (!dir.isEmpty())
            image.save(dir + u"/trading-tabs-"_s + QString::fromLatin1(GetParam()) + u"-"_s + name + u".png"_s);
    }
};

TEST_P(TradingTabsRenderTest, TabsWithDataRenderReadably)
{
    const QString theme = QString::fromLatin1(GetParam());
    kestrova::init_theme_resources();
    qApp->setPalette(kestrova::theme_palette(theme));
    qApp->setStyleSheet(kestrova::read_theme_sheet(theme));

    views_.reset();
    kite_.set_data(u"/user/margins"_s, QJsonObject{{u"equity"_s, QJsonObject{{u"net"_s, 1254300.5}}},
                                                   {u"commodity"_s, QJsonObject{{u"net"_s, 25000.0}}}});
    QJsonArray net;
    // Quantities run from -3 to 2, which gives short, flat and long rows, and P&L runs from -30 to
    // 47.5, so both signs are drawn.
    for (int i = 0; i < 6; ++i)
        net.append(position_json(u"STOCK%1"_s.arg(i, 3, 10, QLatin1Char('0')), i - 3, 100 + i, i * 15.5 - 30, i - 2));
    kite_.set_data(u"/portfolio/positions"_s, QJsonObject{{u"day"_s, QJsonArray{net.at(0)}}, {u"net"_s, net}});
    kite_.set_data(u"/portfolio/holdings"_s, two_hundred_holdings());
    kite_.set_data(u"/mf/holdings"_s,
                   QJsonArray{fund_json(u"INF179K01BE2"_s, u"Axis Long Term Equity Fund Direct Plan Growth"_s, 52.5, 80, 91)});
    QJsonObject quotes{{u"NSE:RELIANCE"_s, quote_json(2495.5, 2500, -4.5)}, {u"NSE:INFY"_s, quote_json(1505, 1500, 5)}};
    for (const QString& key : trading::market_index_keys())
        quotes.insert(key, quote_json(24100, 24000, 100));
    kite_.set_data(u"/quote"_s, quotes);
    // NOQUOTE has no entry in the quotes above, so a row without a price is rendered too.
    trading::WatchlistFile(data_dir_).save({u"INFY"_s, u"RELIANCE"_s, u"NOQUOTE"_s});
    save_token();
    page().resize(1400, 900);
    settle();
    page().show();
    settle();
    page().connect_to_zerodha();
    settle();
    ASSERT_EQ(page().status_text(), u"Connected to Zerodha"_s);

    page().tabs()->setCurrentIndex(0);
    settle();
    shoot(u"dashboard"_s);
    page().tabs()->setCurrentIndex(1);
    settle();
    auto* portfolio = page().frames()->portfolio();
    // The names follow the order of the inner tabs; a tab that is added or moved must be matched
    // here, or images get the wrong name.
    const QStringList inner{u"positions"_s, u"holdings"_s, u"allocation"_s, u"risk"_s, u"performance"_s};
    for (int i = 0; i < inner.size(); ++i) {
        portfolio->inner_tabs->setCurrentIndex(i);
        shoot(u"portfolio-"_s + inner.at(i));
    }
    page().tabs()->setCurrentIndex(2);
    settle();
    auto* market = page().frames()->market();
    market->symbol_input->setText(u"RELIANCE"_s);
    market->get_market_quote();
    const QStringList market_tabs{u"quote"_s, u"history"_s, u"watchlist"_s, u"overview"_s};
    for (int i = 0; i < market_tabs.size(); ++i) {
        market->inner_tabs->setCurrentIndex(i);
        shoot(u"market-"_s + market_tabs.at(i));
    }
    // The style sheet belongs to the application, which outlives this test, so later tests in the
    // same process would otherwise be laid out with it.
    qApp->setStyleSheet(QString());
}

// Each value serves as theme key, image name part and test name suffix. GoogleTest wants suffixes
// that are unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Themes, TradingTabsRenderTest, ::testing::Values("light", "dark", "colorwave"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
