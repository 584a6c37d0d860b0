/*
 * Builds the account page of the trading widget and writes the figures it is handed into labels.
 * The constructor creates the labels once, most of them through add_pair, and keeps bare pointers
 * to them while the Qt parent tree owns them. Margins, portfolio figures and counts are pushed in
 * by the caller and formatted on the spot. The profile alone is requested here, through the
 * client, and arrives in a callback. Text bound for the rich-text profile label has to be
 * HTML-escaped first, be it a note or a broker value.
 */
#include "modules/trading/widgets/views/trading_dashboard_view.h"

#include "core/base/number_format.h"
#include "kit/themes/theme_utils.h"
#include "modules/trading/models/portfolio_analytics.h"
#include "modules/trading/models/zerodha_api_client.h"
#include "modules/trading/widgets/views/trading_table_model.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
// The market view logs under the same category name, so one logging rule switches the messages of
// both.
Q_LOGGING_CATEGORY(lcDashboard, "src.modules.trading.trading_widget.TradingWidget")

double segment_net(const QJsonObject& margins, const char* segment)
{
    // A missing segment, a missing net or a net that is not a number falls through the JSON
    // defaults to 0, so the label shows zero instead of an error.
    return margins.value(QLatin1StringView(segment)).toObject().value("net"_L1).toDouble();
}

// Profile values are the broker's text: escaped before they go into rich text.
QString profile_value(const QJsonObject& profile, const char* key)
{
    const QJsonValue v = profile.value(QLatin1StringView(key));
    if (v.isString())
        return v.toString().toHtmlEscaped();
    if (v.isDouble())
        return format_shortest(v.toDouble()).toHtmlEscaped();
    // Missing, null and boolean values end here. An empty string does not: it was returned above
    // and shows as blank.
    return u"N/A"_s;
}

// Turns a JSON array into one line: NSE and BSE become "NSE, BSE". A missing or non-array value
// gives an empty text.
QString joined(const QJsonObject& profile, const char* key)
{
    QStringList parts;
    for (const QJsonValue& v : profile.value(QLatin1StringView(key)).toArray())
        parts << v.toString().toHtmlEscaped();
    return parts.join(u", "_s);
}

QString profile_html(const QJsonObject& p)
{
    // All nine values go in through one arg call, which replaces the markers in a single pass.
    // With chained calls, a broker value that itself holds "%2" would be filled in by the next
    // one.
    return u"<b>User Information:</b><br>"
           "• Name: %1<br>• User ID: %2<br>• Email: %3<br>• Broker: %4<br>• User Type: %5<br>• Login Time: %6<br><br>"
           "<b>Enabled Exchanges:</b> %7<br><br><b>Available Products:</b> %8<br><br><b>Order Types:</b> %9"_s
        .arg(profile_value(p, "user_name"), profile_value(p, "user_id"), profile_value(p, "email"),
             profile_value(p, "broker"), profile_value(p, "user_type"), profile_value(p, "login_time"),
             joined(p, "exchanges"), joined(p, "products"), joined(p, "order_types"));
}

} // namespace

QLabel* add_pair(QGridLayout* grid, int row, int column, const QString& name, const QString& initial)
{
    // The grid must already be set on a widget, since that widget becomes the parent of both
    // labels.
    auto* parent = grid->parentWidget();
    // The column counts pairs, not grid cells: pair column 1 puts its name in grid column 2 and
    // its value in grid column 3.
    grid->addWidget(new QLabel(name, parent), row, column * 2);
    auto* value = new QLabel(initial, parent);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, row, column * 2 + 1);
    return value;
}

void colour_by_sign(QLabel* label, double value)
{
    // Replaces the label's whole style sheet, so other styling set on the same label is lost.
    label->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(sign_colour(value).name()));
}

TradingDashboardView::TradingDashboardView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* summary = new QGroupBox(u"Account Summary"_s, this);
    auto* grid = new QGridLayout(summary);
    equity = add_pair(grid, 0, 0, u"Equity:"_s, u"₹0.00"_s);
    commodity = add_pair(grid, 0, 1, u"Commodity:"_s, u"₹0.00"_s);
    total_available = add_pair(grid, 1, 0, u"Total Available:"_s, u"₹0.00"_s);
    day_pnl = add_pair(grid, 1, 1, u"Day P&L:"_s, u"₹0.00"_s);
    portfolio_value = add_pair(grid, 2, 0, u"Portfolio Value:"_s, u"₹0.00"_s);
    day_change_percent = add_pair(grid, 2, 1, u"Day Change %:"_s, u"0.00%"_s);
    unrealised_pnl = add_pair(grid, 3, 0, u"Unrealised P&L:"_s, u"₹0.00"_s);
    realised_pnl = add_pair(grid, 3, 1, u"Realised P&L:"_s, u"₹0.00"_s);
    layout->addWidget(summary);

    auto* stats = new QGroupBox(u"Quick Stats"_s, this);
    auto* stats_grid = new QGridLayout(stats);
    active_positions = add_pair(stats_grid, 0, 0, u"Active Positions:"_s, u"0"_s);
    holdings_count = add_pair(stats_grid, 0, 1, u"Holdings:"_s, u"0"_s);
    todays_orders = add_pair(stats_grid, 1, 0, u"Today's Orders:"_s, u"0"_s);
    layout->addWidget(stats);
    layout->addStretch();

    auto* user = new QGroupBox(u"User Profile"_s, this);
    auto* user_layout = new QVBoxLayout(user);
    profile = new QLabel(user);
    profile->setTextFormat(Qt::RichText);
    user_layout->addWidget(profile);
    layout->addWidget(user);
    // Has to follow the creation of the profile label, which it writes to.
    show_profile_note(u"Connect to view user profile"_s, "muted");
}

void TradingDashboardView::show_profile_note(const QString& text, const char* tone)
{
    profile->setText(text.toHtmlEscaped());
    // The note stands on the page: the theme's shade of the tone reads there.
    set_tone(profile, QString::fromLatin1(tone));
}

void TradingDashboardView::update_user_profile_display(ZerodhaAPIClient* client)
{
    if (!client || !client->is_authenticated()) {
        show_profile_note(u"Connect to view user profile"_s, "muted");
        return;
    }
    // Whatever the label showed before stays there until this callback runs.
    client->get_profile(this, [this](const std::optional<QJsonObject>& p) {
        if (!p) {
            qCWarning(lcDashboard).noquote() << u"Profile data is not available"_s;
            show_profile_note(u"Profile loading..."_s, "warning");
            return;
        }
        profile->setText(profile_html(*p));
        // The black text brings its own light background, because the page behind it may be dark
        // under the current theme.
        profile->setStyleSheet(u"color: black; padding: 10px; background-color: #f0f0f0; border-radius: 5px;"_s);
    });
}

void TradingDashboardView::update_account_summary(const QJsonObject& margins)
{
    const double e = segment_net(margins, "equity");
    const double c = segment_net(margins, "commodity");
    equity->setText(format_money(e));
    commodity->setText(format_money(c));
    // Summed from the raw numbers, not the formatted texts: 1000 equity and 500 commodity give a
    // total of 1500.
    total_available->setText(format_money(e + c));
}

void TradingDashboardView::show_portfolio_figures(const PortfolioFigures& f)
{
    day_pnl->setText(format_money(f.day_pnl));
    colour_by_sign(day_pnl, f.day_pnl);
    // Without a percentage the label keeps its last text and colour.
    if (f.day_change_percent) {
        day_change_percent->setText(signed_fixed(*f.day_change_percent, 2) + u"%"_s);
        colour_by_sign(day_change_percent, *f.day_change_percent);
    }
    portfolio_value->setText(format_money(f.portfolio_value));
    unrealised_pnl->setText(format_money(f.holdings_pnl));
    realised_pnl->setText(format_money(f.positions_pnl));
}

void TradingDashboardView::set_counts(int positions, int holdings, int orders)
{
    active_positions->setText(QString::number(positions));
    holdings_count->setText(QString::number(holdings));
    todays_orders->setText(QString::number(orders));
}

void TradingDashboardView::clear()
{
    equity->setText(u"₹0.00"_s);
    commodity->setText(u"₹0.00"_s);
    total_available->setText(u"₹0.00"_s);
    set_counts(0, 0, 0);
}

} // namespace kestrova::trading
