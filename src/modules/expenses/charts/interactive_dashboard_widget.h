#pragma once

#include "core/table/table.h"
#include "kit/charts/plotly_widget.h"

#include <QFrame>
#include <QMap>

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
    // The category sums and the daily series when already computed (else computed here).
    void update_mini_charts(const Table& data, const std::vector<std::pair<QString, double>>* category_sums,
                            const kestrova::charts::Figure* daily_sums);
    void update_insights(const InteractiveDashboardFigures& figures);
};

} // namespace kestrova::expenses
