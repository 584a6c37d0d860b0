#pragma once

// The interactive expense charts on the kit's chart base. Uses the expense analytics and the kit's charts.

#include <memory>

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
    // Keeps a copy of the table and draws it; an empty table clears the chart.
    void update_chart(const Table& data, const QString& title);
    // The same with a table the caller shares with other charts: kept without a copy.
    void update_chart(std::shared_ptr<const Table> data, const QString& title);
    virtual void update_chart(const Table& data) = 0;
    void update_theme(const QString& theme) override;
    // The table drawn last (empty before the first).
    const Table& shown_data() const;

protected:
    virtual charts::Figure build_figure(const Table& data, const QString& title) const = 0;
    void redraw_current_data() override;
    void redraw_on_change(); // a control changed: draw the table again with the default title
    QWidget* make_control_row();

private:
    std::shared_ptr<const Table> shown_data_;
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
