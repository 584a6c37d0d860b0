/*
 * Takes pictures of the trading page in three states, unconnected, connected and with its settings
 * tab open, and then of three dialogs built on their own. One test body runs once per theme; each
 * picture goes through shoot_widget, which also checks labels and buttons for clipping. The order
 * matters, since the page is the same object throughout and the state left by one step is what the
 * next one shows.
 */
#include "trading_page_fixture.h"
#include "trading_render_checks.h"

#include "modules/trading/widgets/login/authentication_dialog.h"
#include "modules/trading/widgets/login/startup_dialog.h"
#include "modules/trading/widgets/settings/trading_settings_tab.h"
#include "kit/themes/theme_palettes.h"
#include "kit/themes/theme_resources.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

// Renders the page and its dialogs in the three themes; the images go to the
// folder named by KESTROVA_SHOT_DIR when it is set, for a person to look at.
class TradingRenderTest : public TradingPageFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void shoot(QWidget& widget, const QString& name)
    {
        shoot_widget(widget, u"trading-"_s + QString::fromLatin1(GetParam()) + u"-"_s + name);
    }
};

TEST_P(TradingRenderTest, PageDialogsAndSettingsRenderReadably)
{
    const QString theme = QString::fromLatin1(GetParam());
    kestrova::init_theme_resources();
    qApp->setPalette(kestrova::theme_palette(theme));
    qApp->setStyleSheet(kestrova::read_theme_sheet(theme));

    // Set before connecting, so that a margins request made on the way gets these figures.
    kite_.set_data(u"/user/margins"_s,
                   QJsonObject{{u"equity"_s, QJsonObject{{u"net"_s, 125000.5},
                                                         {u"available"_s, QJsonObject{{u"cash"_s, 98000.25}}},
                                                         {u"utilised"_s, QJsonObject{{u"debits"_s, 1200.0}}}}},
                               {u"commodity"_s, QJsonObject{{u"available"_s, QJsonObject{{u"cash"_s, 5000.0}}}}}});
    // Comes before the first page() call, which reads views_ once.
    views_.reset(); // the built-in frames
    page().resize(1200, 800);
    settle();
    shoot(page(), u"before"_s);
    save_token();
    page().connect_to_zerodha();
    settle();
    // Makes sure the next picture shows a connected page and not a failed login.
    EXPECT_EQ(page().status_text(), u"Connected to Zerodha"_s);
    shoot(page(), u"after"_s);
    page().tabs()->setCurrentIndex(trading::TradingWidget::settings_tab_index);
    settle();
    shoot(page(), u"settings"_s);

    trading::AuthenticationDialog login(kite_.login_url());
    shoot(login, u"login"_s);
    // Given the fixture's clock rather than the real one, like the page.
    trading::ZerodhaStartupDialog startup(time_->now());
    shoot(startup, u"startup"_s);
    trading::ZerodhaEducationDialog help;
    shoot(help, u"help"_s);
    // Application-wide, so it would otherwise stay on for later tests.
    qApp->setStyleSheet(QString());
}

INSTANTIATE_TEST_SUITE_P(Themes, TradingRenderTest, ::testing::Values("light", "dark", "colorwave"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
