#pragma once

#include "core/table/table.h"
#include "kit/common/static_charts.h"
#include "modules/expenses/basic/figures/basic_chart_data.h"

#include <QWidget>

#include <functional>

class QAbstractAxis;
class QChart;
class QChartView;
class QFrame;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QGraphicsItem;
class QPushButton;

namespace kestrova::expenses {

// A text inside a rounded box drawn over a chart, placed again whenever the
// plot area moves.
struct BoxedLabelStyle {
    QColor fill;
    QColor edge;
    QColor text;
    int point_size = 10;
    bool bold = true;
};

// The base of the basic charts: a row of controls above one Qt Charts chart,
// themed by name, with "No data available" for empty tables. Hidden, a chart
// lets its series and figures go and keeps only the rows it shares with the
// other views; shown again, its figures are worked out on a worker and drawn.
class BasicChartWidget : public QWidget {
    Q_OBJECT
public:
    // What a chart draws, worked out from the rows without any widget.
    struct Figures {
        QList<basic::Group> groups;     // the pie's wedges or the bars
        QList<basic::LinePoint> points; // the line's points
    };
    using FigureMaker = std::function<Figures(const Table& rows)>;

    explicit BasicChartWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    ~BasicChartWidget() override;

    static StaticChartColours get_theme_colors(const QString& theme);

    void apply_theme(const QString& theme);
    void clear_chart();
    // Stores the table and draws it; an empty table clears the chart.
    void update_chart(const Table& data, const QString& title);
    virtual void update_chart(const Table& data) = 0;

    QString theme() const { return theme_; }
    QChart* chart() const { return chart_; }
    QChartView* chart_view() const { return view_; }
    bool showing_no_data() const;
    QString title_text() const;
    QStringList boxed_texts() const; // the value labels drawn over the chart
    QList<BoxedLabelStyle> boxed_styles() const;
    // The figures drawn now (empty while hidden, or while they are worked out again).
    const Figures& figures() const { return figures_; }
    bool redrawing() const { return redrawing_; } // figures on their way from a worker

    Table current_data;

signals:
    // Figures worked out on a worker are drawn.
    void redrawn();

protected:
    // The figures for the chart's settings now, as a function of the rows alone (it runs on a worker).
    virtual FigureMaker figure_maker() const = 0;
    virtual void draw(const Figures& figures, const QString& title) = 0;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    virtual QString error_prefix() const = 0;
    // A control changed: draw current_data again with the default title.
    void redraw();
    QHBoxLayout* controls_layout() const { return controls_layout_; }
    QPushButton* add_refresh_button();

    // Drawing helpers for the subclasses.
    void begin_drawing(const QString& title);
    void finish_drawing();
    void style_axis(QAbstractAxis* axis, const QString& title);
    using Placement = std::function<QPointF()>; // the point in chart coordinates the label's anchor goes to
    enum class Anchor { Centre, Bottom };
    void add_boxed_label(const QString& text, const BoxedLabelStyle& style, Placement where, Anchor anchor);
    StaticChartColours colours() const { return get_theme_colors(theme_); }

    Figures figures_;

private:
    void place_labels();
    void remove_labels();
    void remove_drawing();
    void draw_guarded(const Figures& figures, const QString& title);

    QString theme_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLabel* no_data_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QHBoxLayout* controls_layout_ = nullptr;
    struct Boxed;
    QList<Boxed*> labels_;
    QString drawn_title_;
    bool redraw_on_show_ = false;
    bool redrawing_ = false;
    quint64 draws_ = 0; // only the latest drawing is shown
};

} // namespace kestrova::expenses
