#pragma once

#include "core/table/table.h"
#include "kit/common/static_charts.h"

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
// themed by name, with "No data available" for empty tables.
class BasicChartWidget : public QWidget {
    Q_OBJECT
public:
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

    Table current_data;

protected:
    virtual void draw(const Table& data, const QString& title) = 0;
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

private:
    void place_labels();
    void remove_labels();

    QString theme_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLabel* no_data_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QHBoxLayout* controls_layout_ = nullptr;
    struct Boxed;
    QList<Boxed*> labels_;
};

} // namespace kestrova::expenses
