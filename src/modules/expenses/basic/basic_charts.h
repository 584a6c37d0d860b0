/*
 * Three chart widgets share one base and differ in what they hand it: a maker for their figures, a
 * draw step that takes finished figures and a title, and a prefix for error text. The accessors
 * for wedges, bars and points read the inherited figures_, so they follow whatever that member
 * holds. Settings are plain public fields next to the pointers of their controls. The one-argument
 * update_chart in each class adds a default title and passes the table on.
 */
#pragma once

#include "modules/expenses/basic/basic_chart_widget.h"
#include "modules/expenses/basic/figures/basic_chart_data.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace kestrova::expenses {

// Spending per category or per sub-category, with a legend of amounts.
class BasicPieChartWidget final : public BasicChartWidget {
    Q_OBJECT
public:
    explicit BasicPieChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    using BasicChartWidget::update_chart;
    // Overriding one overload would hide the base's two-argument update_chart. The
    // using-declaration above keeps it visible for this call and for callers with their own title,
    // such as the dashboard.
    void update_chart(const Table& data) override { update_chart(data, QStringLiteral("Expense Distribution")); }

    QString view = QStringLiteral("category"); // or "subcategory"
    QString selected_category;                  // no part of the application selects one
    QComboBox* view_combo = nullptr;
    QPushButton* back_button = nullptr;
    QPushButton* refresh_button = nullptr;
    const QList<basic::Group>& wedges() const { return figures_.groups; }
    const QStringList& wedge_colours() const { return colours_; }
    QString legend_title() const;

protected:
    FigureMaker figure_maker() const override;
    void draw(const Figures& figures, const QString& title) override;
    QString error_prefix() const override { return QStringLiteral("Error creating pie chart: "); }

private:
    QStringList colours_;
    QString legend_title_;
};

// Sums per category, sub-category, mode or month, sorted, the top N.
class BasicBarChartWidget final : public BasicChartWidget {
    Q_OBJECT
public:
    explicit BasicBarChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    using BasicChartWidget::update_chart;
    void update_chart(const Table& data) override { update_chart(data, QStringLiteral("Expense Analysis")); }

    QString group_by = QStringLiteral("category");
    QString sort_order = QStringLiteral("desc");
    // bar_groups sorts before it cuts, so a limit of 10 means the ten largest sums in descending
    // order but the ten smallest in ascending order.
    int top_n = 10;
    QComboBox* group_combo = nullptr;
    QComboBox* sort_combo = nullptr;
    QSpinBox* top_spin = nullptr;
    QPushButton* refresh_button = nullptr;
    const QList<basic::Group>& bars() const { return figures_.groups; }
    QStringList tick_labels() const;

protected:
    FigureMaker figure_maker() const override;
    void draw(const Figures& figures, const QString& title) override;
    QString error_prefix() const override { return QStringLiteral("Error creating bar chart: "); }

private:
};

// Spending per day, week or month over a window back from the newest row, with a trend line.
class BasicLineChartWidget final : public BasicChartWidget {
    Q_OBJECT
public:
    explicit BasicLineChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    using BasicChartWidget::update_chart;
    void update_chart(const Table& data) override { update_chart(data, QStringLiteral("Expense Trends")); }

    // A word, not the enum: line_period_from_text reads "daily" as LinePeriod::Daily.
    QString period = QStringLiteral("daily");
    int days = 30;
    bool show_trend = true;
    QComboBox* period_combo = nullptr;
    QSpinBox* days_spin = nullptr;
    QCheckBox* trend_check = nullptr;
    QPushButton* refresh_button = nullptr;
    const QList<basic::LinePoint>& points() const { return figures_.points; }
    bool trend_drawn() const { return trend_drawn_; }

protected:
    FigureMaker figure_maker() const override;
    void draw(const Figures& figures, const QString& title) override;
    QString error_prefix() const override { return QStringLiteral("Error creating line chart: "); }

private:
    // Kept apart from show_trend, which is only the wish: least_squares gives no line for fewer
    // than two points.
    bool trend_drawn_ = false;
};

} // namespace kestrova::expenses
