#pragma once

#include "modules/expenses/charts/expense_chart_figures.h"
#include "kit/charts/plotly_widget.h"

class QComboBox;
class QDateEdit;
class QPushButton;
class QSpinBox;

namespace kestrova::expenses {

using kestrova::charts::PlotlyWidget;

// The base's update_chart(Figure) stays reachable beside each subclass's table form.
class InteractiveExpenseChart : public PlotlyWidget {
    Q_OBJECT
public:
    using PlotlyWidget::PlotlyWidget;
    using PlotlyWidget::update_chart;
    // Stores the table and draws it; an empty table clears the chart.
    void update_chart(const Table& data, const QString& title);
    virtual void update_chart(const Table& data) = 0;

protected:
    virtual charts::Figure build_figure(const Table& data, const QString& title) const = 0;
    void redraw_current_data() override { update_chart(current_data); }
    void redraw_on_change(); // a control changed: draw current_data again with the default title
    QWidget* make_control_row();
};

class InteractivePieChartWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractivePieChartWidget(QWidget* parent = nullptr);
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, QStringLiteral("Expense Distribution")); }
    QComboBox* view_combo = nullptr;
    QPushButton* back_button = nullptr;

protected:
    charts::Figure build_figure(const Table& data, const QString& title) const override;
};

class InteractiveTimeSeriesWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractiveTimeSeriesWidget(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, QStringLiteral("Expense Trends Over Time")); }
    QComboBox* aggregation_combo = nullptr;
    QDateEdit* from_date = nullptr;
    QDateEdit* to_date = nullptr;

protected:
    charts::Figure build_figure(const Table& data, const QString& title) const override;
};

class InteractiveBarChartWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractiveBarChartWidget(QWidget* parent = nullptr);
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, QStringLiteral("Expense Analysis")); }
    QComboBox* group_combo = nullptr;
    QComboBox* sort_combo = nullptr;
    QSpinBox* top_spin = nullptr;

protected:
    charts::Figure build_figure(const Table& data, const QString& title) const override;
};

class InteractiveScatterPlotWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractiveScatterPlotWidget(QWidget* parent = nullptr);
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, QStringLiteral("Expense Correlation Analysis")); }
    QComboBox* x_combo = nullptr;
    QComboBox* y_combo = nullptr;
    QComboBox* colour_combo = nullptr;

protected:
    charts::Figure build_figure(const Table& data, const QString& title) const override;
};

class InteractiveHeatmapWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractiveHeatmapWidget(QWidget* parent = nullptr);
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, QStringLiteral("Spending Patterns Heatmap")); }
    QComboBox* type_combo = nullptr;

protected:
    charts::Figure build_figure(const Table& data, const QString& title) const override;
};

} // namespace kestrova::expenses
