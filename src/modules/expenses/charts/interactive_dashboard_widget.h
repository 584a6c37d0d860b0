#pragma once

#include "core/table/table.h"
#include "kit/charts/plotly_widget.h"

#include <QFrame>
#include <QMap>

#include <memory>
#include <utility>
#include <vector>

class QLabel;

namespace kestrova::expenses {

struct InteractiveDashboardFigures;

// A key-figure card of the compact dashboard; its colours are the same in every theme.
class DashboardKpiCard : public QFrame {
    Q_OBJECT
public:
    DashboardKpiCard(const QString& title, const QString& value, const QString& subtitle, const QString& colour,
                     QWidget* parent = nullptr);
    QLabel* title_label = nullptr;
    QLabel* value_label = nullptr;
    QLabel* subtitle_label = nullptr;
};

// Six key figures, three small interactive charts and a few lines of insight
// over the table it is handed.
class InteractiveDashboardWidget : public QWidget {
    Q_OBJECT
public:
    explicit InteractiveDashboardWidget(QWidget* parent = nullptr);

    void update_theme(const QString& theme); // used by the next update_dashboard
    void update_dashboard(const Table& data);

    // What update_dashboard reads from the rows, worked out apart from the
    // widgets so it may run on another thread; shown with show_prepared().
    struct Prepared {
        std::shared_ptr<const InteractiveDashboardFigures> figures; // null when the rows could not be read
        std::vector<std::pair<QString, double>> category_sums;
        std::vector<std::pair<QString, double>> month_sums;
        kestrova::charts::Figure daily; // empty without a date column
        QString error;
    };
    static Prepared prepare(const Table& data);
    void show_prepared(const Table& data, const Prepared& prepared);
    void clear_dashboard();

    QString current_theme = QStringLiteral("light");
    Table current_data;
    QMap<QString, DashboardKpiCard*> kpi_cards; // total, average, count, top_category, frequent_mode, daily_avg
    kestrova::charts::PlotlyWidget* pie_chart = nullptr;
    kestrova::charts::PlotlyWidget* bar_chart = nullptr;
    kestrova::charts::PlotlyWidget* line_chart = nullptr;
    QLabel* insights_label = nullptr;

private:
    void update_kpis(const Table& data, const InteractiveDashboardFigures& figures);
    // The sums and the daily series from `prepared` when given (else computed here).
    void update_mini_charts(const Table& data, const Prepared* prepared);
    void update_insights(const InteractiveDashboardFigures& figures);
};

} // namespace kestrova::expenses
