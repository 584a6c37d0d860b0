/*
 * Runs the shared life of a chart: it keeps the rows, has a subclass work out figures from them,
 * draws these, and drops the drawing while hidden. update_chart works the figures out on the
 * calling thread, whereas showEvent uses a worker and draws when the result comes back. Both lead
 * to draw_guarded, which calls the subclass's draw; a drawing opens with begin_drawing and closes
 * with finish_drawing. The counter draws_ ties a worker's result to the drawing it was started
 * for, so new rows or a hide make it void.
 */
#include "modules/expenses/basic/basic_chart_widget.h"

#include "kit/common/off_thread.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>
#include <optional>

Q_LOGGING_CATEGORY(lcBasicCharts, "modules.expenses.basic.BasicChartWidget")

namespace kestrova::expenses {

namespace {

QFont sized_font(int points, bool bold)
{
    QFont font;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

// Measures its text once and keeps the box in its own coordinates with the top left at (0, 0), so
// that place() only has to move it. The chart is its parent item and deletes the labels that are
// still there when it goes.
struct BasicChartWidget::Boxed final : QGraphicsItem {
    Boxed(const QString& text_, const BoxedLabelStyle& style_, Placement where_, Anchor anchor_, QGraphicsItem* parent)
        : QGraphicsItem(parent), text(text_), style(style_), where(std::move(where_)), anchor(anchor_),
          font(sized_font(style_.point_size, style_.bold))
    {
        const QFontMetricsF metrics(font);
        // The padding follows the font: a line height of 20 gives 6 on each side.
        const double pad = 0.3 * metrics.height();
        box = QRectF(metrics.boundingRect(text)).adjusted(-pad, -pad, pad, pad);
        box.moveTopLeft(QPointF(0, 0));
        setZValue(10);
    }
    // The outline is stroked half outside the box. The extra unit covers it; without it, a moved
    // label could leave traces of its edge behind.
    QRectF boundingRect() const override { return box.adjusted(-1, -1, 1, 1); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(style.edge, 1));
        painter->setBrush(style.fill);
        const double radius = box.height() * 0.3;
        painter->drawRoundedRect(box, radius, radius);
        painter->setPen(style.text);
        painter->setFont(font);
        painter->drawText(box, Qt::AlignCenter, text);
    }
    // The point is asked for anew on each call, since it shifts with the plot area. For a 40 by 20
    // box and the point (100, 80), Centre puts the top left at (80, 70) and Bottom at (80, 60),
    // where the lower edge rests on the point.
    void place()
    {
        const QPointF at = where();
        const double x = at.x() - box.width() / 2;
        const double y = anchor == Anchor::Centre ? at.y() - box.height() / 2 : at.y() - box.height();
        setPos(x, y);
    }

    QString text;
    BoxedLabelStyle style;
    Placement where;
    Anchor anchor;
    QFont font;
    QRectF box;
};

BasicChartWidget::BasicChartWidget(QWidget* parent, const QString& theme)
    : QWidget(parent), theme_(theme), chart_(new QChart)
{
    setMinimumSize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* controls = new QFrame(this);
    controls_layout_ = new QHBoxLayout(controls);
    controls_layout_->setContentsMargins(10, 5, 10, 5);
    layout->addWidget(controls);

    view_ = new QChartView(chart_);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    no_data_ = new QLabel(QStringLiteral("No data available"));
    no_data_->setAlignment(Qt::AlignCenter);
    no_data_->setFont(sized_font(14, false));
    auto* area = new QWidget(this);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stack_ = new QStackedLayout(area);
    stack_->addWidget(view_);
    stack_->addWidget(no_data_);
    layout->addWidget(area, 1);
    // The chart lays itself out after a draw and on each resize, so positions worked out earlier
    // would no longer fit.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { place_labels(); });
    // Both calls use the view, the message label and the stack, so they come after these are made.
    // The widget starts on the "No data available" page.
    apply_theme(theme);
    clear_chart();
}

BasicChartWidget::~BasicChartWidget() = default;

StaticChartColours BasicChartWidget::get_theme_colors(const QString& theme)
{
    return static_chart_colours(theme);
}

void BasicChartWidget::apply_theme(const QString& theme)
{
    theme_ = theme;
    const StaticChartColours c = colours();
    setStyleSheet({});
    view_->setFrameShape(QFrame::NoFrame);
    view_->setBackgroundBrush(c.figure_facecolor);
    chart_->setBackgroundBrush(c.figure_facecolor);
    chart_->setBackgroundRoundness(0);
    chart_->setPlotAreaBackgroundBrush(c.axes_facecolor);
    chart_->setPlotAreaBackgroundVisible(true);
    chart_->setTitleBrush(c.text_color);
    no_data_->setStyleSheet(QStringLiteral("color: grey; background: %1;").arg(c.figure_facecolor.name()));
    // Only axes already in the chart are coloured here, which is why finish_drawing applies the
    // theme again once a drawing has added its own.
    for (QAbstractAxis* axis : chart_->axes()) {
        axis->setLabelsColor(c.text_color);
        axis->setTitleBrush(c.text_color);
        axis->setLinePenColor(c.axes_edgecolor);
        QColor grid = c.grid_color;
        grid.setAlphaF(0.3);
        axis->setGridLineColor(grid);
    }
    chart_->update();
}

void BasicChartWidget::remove_drawing()
{
    // Labels go first: their placement callbacks can hold pointers to series and slices, and a
    // change of the plot area during the removal would still call them.
    remove_labels();
    chart_->removeAllSeries();
    // axes() returns a list of its own, so removing while looping is fine. removeAxis hands the
    // axis back to the caller, hence the delete, whereas removeAllSeries deletes the series
    // itself.
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    chart_->setTitle({});
    figures_ = {};
}

void BasicChartWidget::clear_chart()
{
    remove_drawing();
    stack_->setCurrentWidget(no_data_);
}

bool BasicChartWidget::showing_no_data() const
{
    return stack_->currentWidget() == no_data_;
}

QString BasicChartWidget::title_text() const
{
    return chart_->title();
}

QStringList BasicChartWidget::boxed_texts() const
{
    QStringList texts;
    for (const Boxed* label : labels_)
        texts.append(label->text);
    return texts;
}

QList<BoxedLabelStyle> BasicChartWidget::boxed_styles() const
{
    QList<BoxedLabelStyle> styles;
    for (const Boxed* label : labels_)
        styles.append(label->style);
    return styles;
}

void BasicChartWidget::update_chart(const Table& data, const QString& title)
{
    current_data = data;
    ++draws_; // what a worker still works out would draw the old rows
    redraw_on_show_ = false;
    redrawing_ = false;
    if (!data.has_rows()) {
        clear_chart();
        return;
    }
    // This catches errors from working out the figures; draw_guarded deals with those from
    // drawing.
    try {
        draw_guarded(figure_maker()(data), title);
    } catch (const std::exception& error) {
        qCWarning(lcBasicCharts).noquote() << error_prefix() + QString::fromUtf8(error.what());
        clear_chart();
    }
}

void BasicChartWidget::draw_guarded(const Figures& figures, const QString& title)
{
    drawn_title_ = title;
    try {
        draw(figures, title);
        // Stored only after the draw, because begin_drawing empties figures_ on its way. For the
        // same reason the argument must not be figures_ itself.
        figures_ = figures;
    } catch (const std::exception& error) {
        qCWarning(lcBasicCharts).noquote() << error_prefix() + QString::fromUtf8(error.what());
        clear_chart();
    }
}

void BasicChartWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nobody sees a hidden chart: its series, labels and figures go; the rows stay, shared.
    if (!current_data.has_rows() || showing_no_data())
        return;
    // A worker started by the last show may still be running; the new count makes its result
    // stale.
    ++draws_;
    redrawing_ = false;
    // Unlike clear_chart, this leaves the stack on the chart page. A second hide before the worker
    // is done is therefore not taken for an empty chart and asks for a redraw again.
    remove_drawing();
    redraw_on_show_ = true;
}

void BasicChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!redraw_on_show_)
        return;
    redraw_on_show_ = false;
    redrawing_ = true;
    struct Worked {
        std::optional<Figures> figures;
        QString error;
    };
    // If this show takes number 5 and a hide then moves the counter to 6, the result for 5 is
    // dropped on arrival.
    const quint64 draw = ++draws_;
    // The worker gets its own function and table object and never touches the widget. An exception
    // is caught over there and travels back as text, to be logged here.
    run_off_thread(
        this,
        [make = figure_maker(), rows = current_data] {
            Worked worked;
            try {
                worked.figures = make(rows);
            } catch (const std::exception& error) {
                worked.error = QString::fromUtf8(error.what());
            }
            return worked;
        },
        [this, draw, title = drawn_title_](const Worked& worked) {
            if (draw != draws_)
                return; // new rows or a hide came meanwhile
            redrawing_ = false;
            if (worked.figures) {
                draw_guarded(*worked.figures, title);
            } else {
                qCWarning(lcBasicCharts).noquote() << error_prefix() + worked.error;
                clear_chart();
            }
            // Sent after a failure as well, when the chart has been cleared, but not for a stale
            // result.
            emit redrawn();
        });
}

// Goes through the subclass's one-argument update_chart, which supplies the title. Without rows
// there is nothing to draw, and the changed setting counts from the next table on.
void BasicChartWidget::redraw()
{
    if (current_data.has_rows())
        update_chart(current_data);
}

QPushButton* BasicChartWidget::add_refresh_button()
{
    auto* button = new QPushButton(QStringLiteral("🔄 Refresh"));
    controls_layout_->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] { redraw(); });
    return button;
}

// Clearing removes the old series, axes and labels but also brings up the empty message, so the
// chart page is selected again at the end. The legend starts hidden; a subclass that wants it
// turns it on after this call.
void BasicChartWidget::begin_drawing(const QString& title)
{
    clear_chart();
    chart_->setTitle(title);
    // Room on the right for the last rotated tick label.
    chart_->setMargins(QMargins(10, 10, 40, 10));
    chart_->setTitleFont(sized_font(16, true));
    chart_->setTitleBrush(colours().text_color);
    chart_->legend()->setVisible(false);
    chart_->legend()->setLabelColor(colours().text_color);
    stack_->setCurrentWidget(view_);
}

// Call it once series, axes and labels are all in the chart: the theme reaches only existing axes,
// and the placements read the finished geometry.
void BasicChartWidget::finish_drawing()
{
    apply_theme(theme_);
    place_labels();
}

void BasicChartWidget::style_axis(QAbstractAxis* axis, const QString& title)
{
    axis->setTitleText(title);
    axis->setTitleFont(sized_font(12, true));
    axis->setLabelsFont(sized_font(10, false));
}

// The label has no position until place_labels runs. Whatever `where` points to must live until
// remove_labels.
void BasicChartWidget::add_boxed_label(const QString& text, const BoxedLabelStyle& style, Placement where,
                                       Anchor anchor)
{
    labels_.append(new Boxed(text, style, std::move(where), anchor, chart_));
}

void BasicChartWidget::place_labels()
{
    for (Boxed* label : std::as_const(labels_))
        label->place();
}

void BasicChartWidget::remove_labels()
{
    qDeleteAll(labels_);
    labels_.clear();
}

} // namespace kestrova::expenses
