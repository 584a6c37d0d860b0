// The order, order entry and analytics tabs with a full day of orders in the
// three themes: everything readable, nothing clipped. The images go to the
// folder named by KESTROVA_SHOT_DIR when it is set.

#include "trading_order_desk_fixture.h"
#include "trading_render_checks.h"

#include "modules/trading/widgets/orders/order_entry_view.h"
#include "modules/trading/widgets/orders/order_views.h"
#include "modules/trading/widgets/views/trading_analytics_view.h"
#include "modules/trading/widgets/views/trading_table_model.h"
#include "kit/themes/theme_palettes.h"
#include "kit/themes/theme_resources.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

// The theme name from GetParam picks the palette and sheet and also goes into the image name, so
// the three runs don't overwrite each other's files.
class OrderTabsRender : public OrderDeskFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void shoot(QWidget& widget, const QString& name)
    {
        // Sized before the shot, since the clipping check compares the widths the layout gives at
        // this size with the minimum of each label and button.
        widget.resize(1400, 900);
        shoot_widget(widget, u"orders-"_s + QString::fromLatin1(GetParam()) + u"-"_s + name);
    }
    // An inner index below zero leaves nested tabs as they are. A view without tabs fails the test
    // but returns only from this helper, so the caller goes on.
    static void show_tab(QWidget& view, int outer, int inner = -1)
    {
        // Searching direct children keeps a tab widget nested inside a page from being taken for
        // the outer one.
        const auto tabs = view.findChildren<QTabWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(tabs.isEmpty());
        tabs.first()->setCurrentIndex(outer);
        if (inner >= 0)
            tabs.first()->currentWidget()->findChild<QTabWidget*>()->setCurrentIndex(inner);
    }
};

TEST_P(OrderTabsRender, TabsWithADayOfOrdersRenderReadably)
{
    const QString theme = QString::fromLatin1(GetParam());
    kestrova::init_theme_resources();
    qApp->setPalette(kestrova::theme_palette(theme));
    qApp->setStyleSheet(kestrova::read_theme_sheet(theme));
    load_fixture_day(kite_, time_->now());
    connect_today();

    trading::OrderViews orders(desk());
    orders.update_orders_table(answer_of<QList<trading::Order>>(
        [&](QObject* o, auto done) { client_->get_orders(o, done); }));
    EXPECT_GT(orders.active_model()->rowCount(), 100);
    for (int tab = 0; tab < 3; ++tab) {
        show_tab(orders, tab);
        shoot(orders, u"orders-%1"_s.arg(tab));
    }

    trading::OrderEntryView entry(desk());
    entry.symbol_edit()->setText(u"INFY"_s);
    settle();
    entry.get_symbol_quote();
    settle();
    entry.quantity_box()->setValue(25);
    settle();
    // Waits out the margin delay so that the shot is taken once the fetch after the last edit is
    // due.
    pass(trading::OrderEntryView::margin_fetch_delay_ms);
    shoot(entry, u"entry"_s);

    trading::TradingAnalyticsView analytics(desk());
    analytics.refresh_analytics_data(false);
    settle();
    // Guards against shots of an empty history, which would pass the clipping check without
    // testing it.
    EXPECT_GT(analytics.model(u"history"_s)->rowCount(), 0);
    for (int tab = 0; tab < 4; ++tab) {
        show_tab(analytics, tab);
        shoot(analytics, u"analytics-%1"_s.arg(tab));
    }
    // The sheet belongs to the application object, so without this it would carry over to the next
    // test in the process.
    qApp->setStyleSheet(QString());
}

INSTANTIATE_TEST_SUITE_P(Themes, OrderTabsRender, ::testing::Values("light", "dark", "colorwave"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
