#pragma once

#include <QJsonObject>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace kestrova::trading {

class ZerodhaAPIClient;
struct PortfolioFigures;

// The "Dashboard" tab: balances, the day's portfolio figures, counts and the
// user profile.
class TradingDashboardView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingDashboardView)
public:
    explicit TradingDashboardView(QWidget* parent = nullptr);

    void update_user_profile_display(ZerodhaAPIClient* client);
    void update_account_summary(const QJsonObject& margins);
    void show_portfolio_figures(const PortfolioFigures& figures);
    void set_counts(int positions, int holdings, int todays_orders);
    void clear();

    QLabel* equity = nullptr;
    QLabel* commodity = nullptr;
    QLabel* total_available = nullptr;
    QLabel* day_pnl = nullptr;
    QLabel* portfolio_value = nullptr;
    QLabel* day_change_percent = nullptr;
    QLabel* unrealised_pnl = nullptr;
    QLabel* realised_pnl = nullptr;
    QLabel* active_positions = nullptr;
    QLabel* holdings_count = nullptr;
    QLabel* todays_orders = nullptr;
    QLabel* profile = nullptr;

private:
    void show_profile_note(const QString& text, const char* tone);
};

// Label and value pairs laid out in a grid; returns the value label.
QLabel* add_pair(QGridLayout* grid, int row, int column, const QString& name, const QString& initial);
// A value label coloured green at 0 or more, red below, bold.
void colour_by_sign(QLabel* label, double value);

} // namespace kestrova::trading
