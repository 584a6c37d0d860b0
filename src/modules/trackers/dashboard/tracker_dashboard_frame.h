#pragma once

// The frame of the habit, attendance and to-do dashboards: cards, quick charts, insights, chart hosts and the
// store file cache. Uses the tracker charts and the kit; no tracker module.

#include "core/table/table.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QVariantHash>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QSpinBox;
class QTabWidget;
class QTimer;
class QVBoxLayout;

class QChart;
class QChartView;

namespace kestrova {
class SummaryCardWidget;
} // namespace kestrova

namespace kestrova::tracker_charts {
class StoreFileCache;
} // namespace kestrova::tracker_charts

namespace kestrova::charts {
class PlotlyWidget;
} // namespace kestrova::charts

namespace kestrova::tracker_charts {

// One control of a chart's row: a list, a number box, a check box or a
// button that draws the kept records again. Its choice reaches the figure
// builder under `key`: a list's value (the text itself, or the field it
// stands for), a number, or whether it is checked.
struct ChartControl {
    enum class Kind { List, Number, Check, Redraw };
    Kind kind = Kind::List;
    QString key;
    QString label;
    QStringList texts;
    QStringList values; // what each text stands for; the texts themselves when empty
    int minimum = 0, maximum = 0, initial = 0;
    QString suffix;
    bool checked = true;

    static ChartControl list(const QString& key, const QString& label, const QStringList& texts,
                             const QStringList& values = {}, int initial = 0);
    static ChartControl number(const QString& key, const QString& label, int minimum, int maximum, int initial,
                               const QString& suffix = {});
    static ChartControl check(const QString& key, const QString& label, bool checked = true);
    static ChartControl redraw(const QString& label);
};
using ChartChoices = QVariantHash;

// How a chart family draws: its colours by theme, its first page, and
// whether a failed drawing shows an error page or keeps the page shown.
enum class ChartFamily { Habits, Attendance, Todos };

// Where one interactive chart sits: its row of controls over the chart base's
// web view (or its fallback). It builds the chosen view's figure from the
// records given only while it is shown (or when asked), so a refresh costs
// nothing for charts out of sight and no web view exists before its tab is shown.
class ChartHost final : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<QJsonObject(const Table& records, const ChartChoices& choices)>;
    ChartHost(ChartFamily family, const QList<ChartControl>& controls, Builder builder, const QString& error_log,
              QWidget* parent = nullptr);

    // Keeps the records; the figure is built when the chart is shown or asked for.
    void update_chart(std::shared_ptr<const Table> records);
    void update_chart(const Table& records) { update_chart(std::make_shared<const Table>(records)); }
    // The figure of the current records and choices, before the theme is applied.
    const QJsonObject& figure() const;
    ChartChoices choices() const;
    // The "view" list's text.
    QString view() const;
    void set_view(const QString& view);
    void set_choice(const QString& key, const QVariant& value);
    // The theme to draw in; without one the application's current theme is used.
    void set_theme(const QString& theme);
    QString theme() const;
    charts::PlotlyWidget* plot() const { return plot_; }

signals:
    void figure_changed(const QJsonObject& figure) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void control_changed();
    void redraw() const;

    ChartFamily family_;
    Builder builder_;
    QString error_log_;
    std::shared_ptr<const Table> data_ = std::make_shared<const Table>();
    bool had_data_ = false;
    QString theme_;
    mutable QJsonObject figure_;
    mutable bool stale_ = false;
    QHash<QString, QComboBox*> lists_;
    QHash<QString, QStringList> list_values_;
    QHash<QString, QSpinBox*> numbers_;
    QHash<QString, QCheckBox*> checks_;
    charts::PlotlyWidget* plot_ = nullptr;
};

// A quick chart of the overview: counts or rates per label, as a pie or as
// bars, in the static chart colours of a theme; "No data available" when empty.
class QuickChart final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Pie, Bar };
    // What the value axis of the bars counts: whole things (ticks at whole
    // numbers) or a rate.
    enum class Scale { Rate, Count };
    struct Drawing {
        QString title, x_title, y_title;
        QStringList colours; // one per value, by its meaning; a hue palette when empty
        Scale scale = Scale::Rate;
        QString theme; // the application's theme when empty
        bool operator==(const Drawing&) const = default;
    };
    explicit QuickChart(Kind kind, QWidget* parent = nullptr);

    void update_chart(const QList<std::pair<QString, double>>& values, const Drawing& drawing);
    void update_chart(const QList<std::pair<QString, double>>& values, const QString& title,
                      const QString& x_title = {}, const QString& y_title = {})
    {
        update_chart(values, Drawing{title, x_title, y_title, {}, Scale::Rate, {}});
    }
    bool showing_no_data() const { return values_.isEmpty(); }
    const QList<std::pair<QString, double>>& values() const { return values_; }
    QChart* chart() const;
    // The theme of the drawing shown.
    QString drawn_theme() const { return drawn_theme_; }

private:
    Kind kind_;
    QList<std::pair<QString, double>> values_;
    Drawing drawn_; // titles, colours, scale and theme of the drawing shown
    QString drawn_theme_;
    bool drawn_once_ = false;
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
        QList<ChartControl> controls;
        ChartHost::Builder builder;
        QString error_log; // "Error updating pie chart: %1"
    };

    explicit TrackerDashboardFrame(ChartFamily family, QWidget* parent = nullptr);

    SummaryCardWidget* card(const QString& key) const { return cards_.value(key); }
    ChartHost* chart(const QString& name) const { return charts_.value(name); }
    QuickChart* mini_pie_chart() const { return mini_pie_; }
    QuickChart* mini_bar_chart() const { return mini_bar_; }
    QStringList insight_texts() const;
    QTimer* refresh_timer() const { return refresh_timer_; }
    // The theme the charts draw in: the one last applied, else the application's.
    QString chart_theme() const;
    QTabWidget* tab_widget() const { return tabs_; }

    // Selects the records again where the files or the choices changed,
    // redraws the charts, and the cards, quick charts and insights only when
    // the records they show changed (a failure is logged, never thrown).
    void refresh_data();
    const Table& current_data() const { return *current_data_; }

protected:
    // The records of the current choices, read again only when the files,
    // the choices or the day changed; true when they changed.
    virtual bool select_records() = 0;
    // The cards, quick charts and insights from the selected records.
    virtual void show_figures() = 0;
    // A refresh that failed, logged under the dashboard's own name.
    virtual void report_refresh_error(const QString& reason) = 0;
    // The charts draw in the theme, and the figures are drawn again in its colours.
    void apply_theme(const QString& theme);
    // The application's theme changed under the dashboard (a dashboard the
    // shell gives no theme of its own follows it too).
    virtual void follow_theme(const QString& theme) { apply_theme(theme); }
    // Files this dashboard reads: a change announced by the store shows at
    // once when the dashboard is in view, else when it next comes into view.
    void watch(StoreFileCache* file);

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Shared with the charts, which keep the records they draw.
    std::shared_ptr<const Table> current_data_ = std::make_shared<const Table>();

    void build(const QString& title, const QList<std::pair<QString, QComboBox*>>& filters, const QList<Card>& cards,
               const QList<Chart>& interactive, const QList<Chart>& advanced, bool closing_stretch);
    void set_card(const QString& key, const QString& value);
    void show_insights(const QStringList& texts, const QString& style, bool selectable);
    void update_charts(const std::shared_ptr<const Table>& records);
    // The quick charts: a share per label (coloured by its meaning) and a value per label.
    void update_quick_charts(const QList<std::pair<QString, double>>& pie, const QString& pie_title,
                             const QStringList& pie_colours, const QList<std::pair<QString, double>>& bar,
                             const QString& bar_title, const QString& bar_x, const QString& bar_y,
                             QuickChart::Scale bar_scale);
    void start_refresh_timer();
    // Every chart draws in this theme from now on.
    void set_chart_theme(const QString& theme);

private:
    // The records again where they changed, and what shows them.
    void refresh_if_changed();
    void schedule_follow_up();

    ChartFamily family_;
    QString theme_; // applied through apply_theme; empty until then
    bool follow_up_queued_ = false;
    bool files_changed_ = false; // announced while out of view
    bool figures_shown_ = false; // the cards, quick charts and insights show the selection
    QHash<QString, SummaryCardWidget*> cards_;
    QHash<QString, ChartHost*> charts_;
    QStringList chart_order_;
    QuickChart* mini_pie_ = nullptr;
    QuickChart* mini_bar_ = nullptr;
    QFrame* insights_frame_ = nullptr;
    QVBoxLayout* insights_layout_ = nullptr;
    QStringList shown_insights_; // texts, then style and selectability, as shown
    QTabWidget* tabs_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
};

// The insight label styles of the habit and attendance dashboards, by theme.
QString tracker_insight_style(const QString& theme);

} // namespace kestrova::tracker_charts
