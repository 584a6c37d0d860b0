#pragma once

#include "core/table/table.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QVariantMap>
#include <QWidget>

class QChart;
class QChartView;
class QLabel;
class QStackedLayout;
class QTimer;
class QBarSet;
class QPieSlice;

namespace kestrova {

// Colours of a chart for a theme name; unknown names get the light set.
struct StaticChartColours {
    QColor figure_facecolor, axes_facecolor, axes_edgecolor, text_color, grid_color;
};
StaticChartColours static_chart_colours(const QString& theme);

// The process-wide chart style: the theme later charts take their defaults
// from. Unknown names change nothing.
void configure_static_chart_theme(const QString& theme);
QString static_chart_theme();

// Evenly spaced hues, one per wedge or series.
QList<QColor> hue_palette(int count);
// The viridis map sampled at `count` points.
QList<QColor> viridis_palette(int count);

// A value summed per label, in the order a chart draws it.
using ChartSeries = QList<QPair<QString, double>>;
// Sums `value_column` per text of `label_column`, largest first (ties keep first appearance).
ChartSeries sum_by_label(const Table& table, const QString& label_column, const QString& value_column);

// The base of the static charts: one Qt Charts chart filling the widget, a
// "No data available" picture for empty tables, and theme colours.
class ChartWidget : public QWidget {
    Q_OBJECT

public:
    explicit ChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    ~ChartWidget() override;

    void apply_theme(const QString& theme);
    void clear_chart();
    QString theme() const { return theme_; }
    QChart* chart() const { return chart_; }
    bool showing_no_data() const;
    QString title_text() const;
    // How long a click outline stays, in milliseconds.
    void set_highlight_duration(int msecs);

signals:
    void chart_clicked(const QVariantMap& click);

protected:
    void show_no_data(const QString& title);
    void show_chart(const QString& title);
    void start_highlight_reset();
    virtual void reset_highlight() {}
    StaticChartColours colours() const { return static_chart_colours(theme_); }
    void style_axes();

private:
    class View;
    QString theme_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLabel* no_data_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QTimer* highlight_timer_ = nullptr;
};

class PieChartWidget final : public ChartWidget {
    Q_OBJECT

public:
    explicit PieChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    void update_chart(const Table& data, const QString& value_column = QStringLiteral("amount"),
                      const QString& label_column = QStringLiteral("category"),
                      const QString& title = QStringLiteral("Expense Distribution"));
    const ChartSeries& series_data() const { return series_; }
    QStringList category_names() const;
    void click_wedge(int index); // as a click on that wedge does

signals:
    void category_clicked(const QString& category);

private:
    void reset_highlight() override;
    ChartSeries series_;
    QList<QPieSlice*> wedges_;
};

class BarChartWidget final : public ChartWidget {
    Q_OBJECT

public:
    explicit BarChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    void update_chart(const Table& data, const QString& x_column, const QString& y_column = QStringLiteral("amount"),
                      const QString& title = QStringLiteral("Expense Analysis"), const QString& x_label = {},
                      const QString& y_label = QStringLiteral("Amount (₹)"),
                      const QString& chart_type = QStringLiteral("vertical"));
    const ChartSeries& series_data() const { return series_; }
    QStringList bar_labels() const;
    void click_bar(int index);

signals:
    void bar_clicked(const QString& label, double value);

private:
    void reset_highlight() override;
    ChartSeries series_;
    QList<QBarSet*> bars_;
    bool horizontal_ = false;
};

class LineChartWidget final : public ChartWidget {
    Q_OBJECT

public:
    explicit LineChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    void update_chart(const Table& data, const QString& date_column = QStringLiteral("date"),
                      const QString& value_column = QStringLiteral("amount"),
                      const QString& title = QStringLiteral("Spending Trends"),
                      const QString& aggregation = QStringLiteral("daily"));
    // Period start (as a date) and its sum, in date order.
    const QList<QPair<QDate, double>>& series_data() const { return series_; }
    int label_step() const { return label_step_; }

private:
    QList<QPair<QDate, double>> series_;
    int label_step_ = 1;
};

} // namespace kestrova
