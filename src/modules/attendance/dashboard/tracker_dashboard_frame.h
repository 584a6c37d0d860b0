#pragma once

#include "core/table/table.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class QTimer;
class QVBoxLayout;

class QChart;
class QChartView;

namespace kestrova {
class SummaryCardWidget;
} // namespace kestrova

namespace kestrova::tracker_charts {

// Where one interactive chart sits. It builds the chosen view's figure from
// the records given, only while it is shown (or when asked), so a refresh
// costs nothing for charts out of sight. Until a web chart is wired in
// (connect to figure_changed, or replace the fallback label), it shows the
// text fallback.
class ChartHost final : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<QJsonObject(const Table& records, const QString& view)>;
    ChartHost(const QStringList& views, Builder builder, const QString& fallback_text, QWidget* parent = nullptr);

    // Keeps the records; the figure is built when the chart is shown or asked for.
    void update_chart(const Table& records);
    const QJsonObject& figure() const;
    QString view() const;
    void set_view(const QString& view);
    QLabel* fallback_label() const { return fallback_; }

signals:
    void figure_changed(const QJsonObject& figure) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw() const;

    Builder builder_;
    Table data_;
    mutable QJsonObject figure_;
    mutable bool stale_ = false;
    QComboBox* views_ = nullptr;
    QLabel* fallback_ = nullptr;
};

// A quick chart of the overview: counts or rates per label, as a pie or as
// bars, in the static chart colours; "No data available" when empty.
class QuickChart final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Pie, Bar };
    explicit QuickChart(Kind kind, QWidget* parent = nullptr);

    void update_chart(const QList<std::pair<QString, double>>& values, const QString& title,
                      const QString& x_title = {}, const QString& y_title = {});
    bool showing_no_data() const { return values_.isEmpty(); }
    const QList<std::pair<QString, double>>& values() const { return values_; }

private:
    Kind kind_;
    QList<std::pair<QString, double>> values_;
    QChartView* view_ = nullptr;
};

// The skeleton the three tracker dashboards share: header with its controls
// and Refresh, an overview of six cards, two quick charts and insights, tabs
// of interactive charts, and a refresh every five minutes.
class TrackerDashboardFrame : public QWidget {
    Q_OBJECT

public:
    struct Card {
        QString key, title, icon, initial, subtitle;
    };
    struct Chart {
        QString tab;   // inner tab label
        QString name;  // pie_chart, ...
        QStringList views;
        ChartHost::Builder builder;
    };

    explicit TrackerDashboardFrame(QWidget* parent = nullptr);

    SummaryCardWidget* card(const QString& key) const { return cards_.value(key); }
    ChartHost* chart(const QString& name) const { return charts_.value(name); }
    QuickChart* mini_pie_chart() const { return mini_pie_; }
    QuickChart* mini_bar_chart() const { return mini_bar_; }
    QStringList insight_texts() const;
    QTimer* refresh_timer() const { return refresh_timer_; }
    QTabWidget* tab_widget() const { return tabs_; }

    virtual void refresh_data() = 0;

protected:
    void build(const QString& title, const QList<std::pair<QString, QComboBox*>>& filters, const QList<Card>& cards,
               const QList<Chart>& interactive, const QList<Chart>& advanced, bool closing_stretch);
    void set_card(const QString& key, const QString& value);
    void show_insights(const QStringList& texts, const QString& style, bool selectable);
    void update_charts(const Table& records);
    // The quick charts: a share per label and a value per label.
    void update_quick_charts(const QList<std::pair<QString, double>>& pie, const QString& pie_title,
                             const QList<std::pair<QString, double>>& bar, const QString& bar_title,
                             const QString& bar_x, const QString& bar_y);
    void start_refresh_timer();

private:
    QHash<QString, SummaryCardWidget*> cards_;
    QHash<QString, ChartHost*> charts_;
    QStringList chart_order_;
    QuickChart* mini_pie_ = nullptr;
    QuickChart* mini_bar_ = nullptr;
    QFrame* insights_frame_ = nullptr;
    QVBoxLayout* insights_layout_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
};

// The insight label styles of the habit and attendance dashboards, by theme.
QString tracker_insight_style(const QString& theme);

} // namespace kestrova::tracker_charts
