/*
 * Declares four income charts, each of which turns the income table into one figure. The base
 * class InteractiveChartWidget owns the control row, the web view and the export, and calls
 * build_figure() with the table it keeps whenever the chart is to be drawn. The control pointers
 * start null, and the accessors hand them out unchecked.
 */
#pragma once

#include "modules/income/charts/interactive_chart_widget.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QSpinBox;

namespace kestrova::income::charts {

// Income by source, month or week.
class InteractivePieChartWidget final : public InteractiveChartWidget {
    Q_OBJECT
public:
    explicit InteractivePieChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    QComboBox* view_box() const { return view_; }
    QCheckBox* percentages_box() const { return percentages_; }

protected:
    // With nullopt the base leaves the page and the last figure as they were. A returned figure is
    // themed by the base before it is shown and kept for export.
    std::optional<ChartFigure> build_figure(const Table& table) override;
    // Once the web view is known to be missing, false stops the base before build_figure(), so
    // there is no figure to export either.
    bool draws_without_web_view() const override { return false; }

private:
    QComboBox* view_ = nullptr;
    QCheckBox* percentages_ = nullptr;
    QCheckBox* values_ = nullptr;
};

// Income against goal over the chart's own date range, with a trend line.
class InteractiveTimeSeriesWidget final : public InteractiveChartWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDate()>;
    // The default clock is an empty std::function, which throws when called, so it has to be
    // tested first.
    explicit InteractiveTimeSeriesWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"),
                                         const Clock& today = {});
    QComboBox* aggregation_box() const { return aggregation_; }
    QCheckBox* trend_box() const { return trend_; }
    QCheckBox* goals_box() const { return goals_; }
    QDateEdit* start_edit() const { return start_; }
    QDateEdit* end_edit() const { return end_; }

protected:
    // The base passes the whole table from update_chart(), not cut to the range of start_ and
    // end_.
    std::optional<ChartFigure> build_figure(const Table& table) override;

private:
    QComboBox* aggregation_ = nullptr;
    QCheckBox* trend_ = nullptr;
    QCheckBox* goals_ = nullptr;
    QDateEdit* start_ = nullptr;
    QDateEdit* end_ = nullptr;
};

// Income by source, month, week or day, sorted and cut to the top N.
class InteractiveBarChartWidget final : public InteractiveChartWidget {
    Q_OBJECT
public:
    explicit InteractiveBarChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    QComboBox* type_box() const { return type_; }
    QComboBox* sort_box() const { return sort_; }
    QSpinBox* top_box() const { return top_; }

protected:
    std::optional<ChartFigure> build_figure(const Table& table) override;

private:
    QComboBox* type_ = nullptr;
    QComboBox* sort_ = nullptr;
    QSpinBox* top_ = nullptr;
};

// Earned, goal and progress against each other, one point per record.
class InteractiveScatterPlotWidget final : public InteractiveChartWidget {
    Q_OBJECT
public:
    explicit InteractiveScatterPlotWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    QComboBox* x_box() const { return x_; }
    QComboBox* y_box() const { return y_; }
    QComboBox* colour_box() const { return colour_; }

protected:
    std::optional<ChartFigure> build_figure(const Table& table) override;

private:
    QComboBox* x_ = nullptr;
    QComboBox* y_ = nullptr;
    QComboBox* colour_ = nullptr;
};

} // namespace kestrova::income::charts
