#pragma once

// The interactive expense charts on the kit's chart base. Uses the expense analytics and the kit's charts.

#include <functional>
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
    // Keeps a copy of the table (sharing its rows) and draws it, the figure
    // made on a worker (redrawn() when it is shown); an empty table clears the chart.
    void update_chart(const Table& data, const QString& title);
    // The same with a table the caller shares with other charts: kept without a copy.
    void update_chart(std::shared_ptr<const Table> data, const QString& title);
    virtual void update_chart(const Table& data) = 0;
    void update_theme(const QString& theme) override;
    // The table drawn last (empty before the first).
    const Table& shown_data() const;

    // The figure of a table with the controls as they are now: it holds their
    // settings by value, so it may be run on another thread.
    using FigureMaker = std::function<charts::Figure(const Table& data)>;
    virtual FigureMaker figure_maker(const QString& title) const = 0;
    virtual QString default_title() const = 0;
    // Shows a figure made elsewhere by figure_maker() from `data`, which the chart keeps.
    void show_made(std::shared_ptr<const Table> data, const charts::Figure& figure);

signals:
    // A figure made on another thread (a new table, a theme, a control change) is shown.
    void redrawn();

protected:
    void redraw_current_data() override;
    // A control changed: the table is drawn again with the default title, the
    // figure made off the window's thread.
    void redraw_on_change();
    void draw_off_thread(FigureMaker make);
    QWidget* make_control_row();

private:
    std::shared_ptr<const Table> shown_data_;
    quint64 redraws_ = 0; // only the latest redraw is shown
};

class InteractivePieChartWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractivePieChartWidget(QWidget* parent = nullptr);
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, default_title()); }
    QString default_title() const override { return QStringLiteral("Expense Distribution"); }
    QComboBox* view_combo = nullptr;
    QPushButton* back_button = nullptr;

protected:
    FigureMaker figure_maker(const QString& title) const override;
};

class InteractiveTimeSeriesWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractiveTimeSeriesWidget(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, default_title()); }
    QString default_title() const override { return QStringLiteral("Expense Trends Over Time"); }
    QComboBox* aggregation_combo = nullptr;
    QDateEdit* from_date = nullptr;
    QDateEdit* to_date = nullptr;

protected:
    FigureMaker figure_maker(const QString& title) const override;
};

class InteractiveBarChartWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractiveBarChartWidget(QWidget* parent = nullptr);
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, default_title()); }
    QString default_title() const override { return QStringLiteral("Expense Analysis"); }
    QComboBox* group_combo = nullptr;
    QComboBox* sort_combo = nullptr;
    QSpinBox* top_spin = nullptr;

protected:
    FigureMaker figure_maker(const QString& title) const override;
};

class InteractiveScatterPlotWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractiveScatterPlotWidget(QWidget* parent = nullptr);
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, default_title()); }
    QString default_title() const override { return QStringLiteral("Expense Correlation Analysis"); }
    QComboBox* x_combo = nullptr;
    QComboBox* y_combo = nullptr;
    QComboBox* colour_combo = nullptr;

protected:
    FigureMaker figure_maker(const QString& title) const override;
};

class InteractiveHeatmapWidget : public InteractiveExpenseChart {
    Q_OBJECT
public:
    explicit InteractiveHeatmapWidget(QWidget* parent = nullptr);
    using InteractiveExpenseChart::update_chart;
    void update_chart(const Table& data) override { update_chart(data, default_title()); }
    QString default_title() const override { return QStringLiteral("Spending Patterns Heatmap"); }
    QComboBox* type_combo = nullptr;

protected:
    FigureMaker figure_maker(const QString& title) const override;
};

} // namespace kestrova::expenses
