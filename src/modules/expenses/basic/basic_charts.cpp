/*
 * Draws spending as a pie, as bars or as a line on top of BasicChartWidget. A control stores its
 * setting in a member and calls redraw; the base then runs the function from figure_maker on the
 * rows and hands the figures to draw. That function carries copies of the settings, since it may
 * run on a worker, while draw reads the members again for titles and styles. Empty figures clear
 * the chart; otherwise begin_drawing comes first, then series, axes and labels, and finish_drawing
 * last.
 */
#include "modules/expenses/basic/basic_charts.h"

#include "core/base/number_format.h"
#include "kit/charts/chart_text.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kestrova::expenses {

using basic::Group;

namespace {

const QColor kBarColour(QStringLiteral("#2E86AB"));
const QColor kMarkerColour(QStringLiteral("#A23B72"));
const QColor kTrendColour(QStringLiteral("#F18F01"));

QColor with_alpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// A value axis from 0 whose ticks read "₹" with thousands separators.
QCategoryAxis* money_axis(double top)
{
    auto* axis = new QCategoryAxis;
    // Puts each label at its tick; a category axis would otherwise centre it between two ticks.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Zero has no logarithm and would give an axis without length, so a top of 0 or less becomes
    // 1.
    top = top > 0 ? top : 1.0;
    // Aims at about five steps of a round size: the smallest of 1, 2, 2.5, 5 or 10 times a power
    // of ten that is at least a fifth of the top. Bars peaking at 1000 ask for a top of 1120, so
    // rough is 224 and power 100; 200 is too small and the step becomes 250. The axis then ends at
    // ceil(1120 / 250) * 250 = 1250.
    const double rough = top / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (power * factor >= rough) {
            step = power * factor;
            break;
        }
    const double end = std::ceil(top / step) * step;
    axis->setRange(0, end);
    // The half step of slack keeps the last tick when rounding puts i * step a hair above the end.
    // With a step of 250 and an end of 1250 the limit is 1375, so 1250 is in and 1500 is out.
    for (int i = 0; double(i) * step <= end + step / 2; ++i)
        axis->append(format_money(double(i) * step, 0), double(i) * step);
    axis->setStartValue(0);
    return axis;
}

QLabel* control_label(const QString& text)
{
    return new QLabel(text);
}

// Readable on the box, which is filled with the plot's own background.
QColor label_text_colour(const StaticChartColours& colours)
{
    return colours.text_color;
}

} // namespace

BasicPieChartWidget::BasicPieChartWidget(QWidget* parent, const QString& theme) : BasicChartWidget(parent, theme)
{
    controls_layout()->addWidget(control_label(QStringLiteral("View:")));
    view_combo = new QComboBox;
    view_combo->addItems({QStringLiteral("Category View"), QStringLiteral("Sub-Category View")});
    controls_layout()->addWidget(view_combo);
    controls_layout()->addStretch();
    back_button = new QPushButton(QStringLiteral("← Back to Categories"));
    back_button->setEnabled(false);
    controls_layout()->addWidget(back_button);
    refresh_button = add_refresh_button();
    // Connected after the items are added, because the first item becoming current sends this
    // signal too.
    connect(view_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        view = text.toLower().startsWith(QStringLiteral("sub")) ? QStringLiteral("subcategory")
                                                                : QStringLiteral("category");
        redraw();
    });
}

QString BasicPieChartWidget::legend_title() const
{
    return legend_title_;
}

BasicChartWidget::FigureMaker BasicPieChartWidget::figure_maker() const
{
    // The choice of view is copied as a flag, so switching the combo box while a worker runs can't
    // change the figures it is working out.
    return [by_sub = view == QStringLiteral("subcategory")](const Table& data) {
        Figures figures;
        figures.groups = basic::pie_groups(data, by_sub ? QStringLiteral("sub_category") : QStringLiteral("category"),
                                           by_sub ? 10 : 8);
        return figures;
    };
}

void BasicPieChartWidget::draw(const Figures& figures, const QString& title)
{
    const bool by_sub = view == QStringLiteral("subcategory");
    const QList<Group>& wedges = figures.groups;
    if (wedges.isEmpty()) {
        clear_chart();
        return;
    }
    // Colours are looked up by wedge index below, so as many are asked for as there are wedges.
    colours_ = basic::sample_colours(by_sub ? basic::pastel1_colours() : basic::set3_colours(), int(wedges.size()));
    legend_title_ = by_sub ? QStringLiteral("Sub-Categories") : QStringLiteral("Categories");
    const int text_size = by_sub ? 9 : 10;
    begin_drawing(by_sub ? title + QStringLiteral(" - All Sub-Categories") : title);
    const StaticChartColours c = colours();

    auto* series = new QPieSeries;
    // The share labels further down work out the pie's radius with the same 0.7; change both
    // together.
    series->setPieSize(0.7);
    double total = 0;
    for (const Group& group : std::as_const(wedges))
        total += group.amount;
    for (qsizetype i = 0; i < wedges.size(); ++i) {
        // Qt Charts reads legend and tick texts as HTML: the user's names are escaped to show as typed.
        auto* slice = series->append(
            kestrova::charts::chart_text(wedges[i].label + QStringLiteral(": ") + format_money(wedges[i].amount, 0)),
            std::max(wedges[i].amount, 0.0));
        slice->setBrush(QColor(colours_[i]));
        slice->setBorderColor(c.figure_facecolor);
        // The text is not drawn around the pie, but the legend still uses it as the entry for the
        // slice, with name and amount.
        slice->setLabelVisible(false);
    }
    chart()->addSeries(series);

    QLegend* legend = chart()->legend();
    legend->setVisible(true);
    legend->setAlignment(Qt::AlignRight);
    QFont legend_font;
    legend_font.setPointSize(text_size);
    legend->setFont(legend_font);
    legend->setLabelColor(c.text_color);
    // Leaves room above the entries for the heading: 25 units at text size 10.
    legend->setContentsMargins(0, 2.5 * text_size, 0, 0);
    const BoxedLabelStyle heading{Qt::transparent, Qt::transparent, c.text_color, text_size, true};
    // A Qt Charts legend has no title of its own, so the heading is a label with a transparent
    // box. It is centred on the legend, with its lower edge 28 units below the legend's top, and
    // follows the legend because the geometry is read at each placement.
    add_boxed_label(legend_title_, heading,
                    [legend] { return QPointF(legend->geometry().center().x(), legend->geometry().top() + 28); },
                    Anchor::Bottom);

    const BoxedLabelStyle boxed{with_alpha(c.axes_facecolor, 0.9), c.axes_edgecolor, label_text_colour(c), text_size,
                                true};
    for (QPieSlice* slice : series->slices()) {
        // A total of 0 gives 0.0% instead of a division by zero. A slice of 250 in a total of 1000
        // reads 25.0%.
        const double share = total > 0 ? slice->value() / total * 100.0 : 0.0;
        add_boxed_label(format_fixed(share, 1) + QStringLiteral("%"), boxed,
                        [chart = chart(), slice] {
                            // The pie fills 0.7 of the shorter side of the plot area, and the
                            // label sits at 0.6 of the radius. An area of 400 by 300 gives a
                            // radius of 105 and a distance of 63 from the centre.
                            const QRectF area = chart->plotArea();
                            const double radius = std::min(area.width(), area.height()) * 0.7 / 2.0;
                            // Slice angles are degrees clockwise from twelve o'clock, hence the
                            // sine for x and the subtracted cosine for y. A slice from 0 with a
                            // span of 90 has its middle at 45, so its label goes right and up by
                            // the same amount.
                            const double angle = (slice->startAngle() + slice->angleSpan() / 2.0) * M_PI / 180.0;
                            return QPointF(area.center().x() + 0.6 * radius * std::sin(angle),
                                           area.center().y() - 0.6 * radius * std::cos(angle));
                        },
                        Anchor::Centre);
    }
    finish_drawing();
}

BasicBarChartWidget::BasicBarChartWidget(QWidget* parent, const QString& theme) : BasicChartWidget(parent, theme)
{
    controls_layout()->addWidget(control_label(QStringLiteral("Group By:")));
    group_combo = new QComboBox;
    group_combo->addItems({QStringLiteral("Category"), QStringLiteral("Sub-Category"), QStringLiteral("Transaction Mode"),
                           QStringLiteral("Monthly")});
    controls_layout()->addWidget(group_combo);
    controls_layout()->addWidget(control_label(QStringLiteral("Sort:")));
    sort_combo = new QComboBox;
    sort_combo->addItems({QStringLiteral("Highest First"), QStringLiteral("Lowest First")});
    controls_layout()->addWidget(sort_combo);
    controls_layout()->addWidget(control_label(QStringLiteral("Show Top:")));
    top_spin = new QSpinBox;
    top_spin->setRange(5, 20);
    top_spin->setValue(10);
    controls_layout()->addWidget(top_spin);
    controls_layout()->addStretch();
    refresh_button = add_refresh_button();
    // The three controls have their starting values by now, so setting them up triggers no redraw.
    // The grouping is kept as the lower-case text of the combo box and turned into a BarGrouping
    // when it is needed.
    connect(group_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        group_by = text.toLower();
        redraw();
    });
    connect(sort_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Anything but "lowest first" sorts downwards.
        sort_order = text.toLower() == QStringLiteral("lowest first") ? QStringLiteral("asc") : QStringLiteral("desc");
        redraw();
    });
    connect(top_spin, &QSpinBox::valueChanged, this, [this](int value) {
        top_n = value;
        redraw();
    });
}

// Built from the figures drawn now, so the list is empty while the chart is hidden. These are the
// shortened names as they stand; the axis gets them escaped.
QStringList BasicBarChartWidget::tick_labels() const
{
    QStringList labels;
    for (const Group& bar : figures_.groups)
        labels.append(basic::short_label(bar.label));
    return labels;
}

BasicChartWidget::FigureMaker BasicBarChartWidget::figure_maker() const
{
    // Grouping, direction and count are copied, so the function depends on nothing but these and
    // the rows it is given.
    return [grouping = basic::bar_grouping_from_text(group_by), descending = sort_order != QStringLiteral("asc"),
            count = top_n](const Table& data) {
        Figures figures;
        figures.groups = basic::bar_groups(data, grouping, descending, count);
        return figures;
    };
}

void BasicBarChartWidget::draw(const Figures& figures, const QString& title)
{
    const basic::BarGrouping grouping = basic::bar_grouping_from_text(group_by);
    const QList<Group>& bars = figures.groups;
    if (bars.isEmpty()) {
        clear_chart();
        return;
    }
    const QString axis_label = basic::bar_axis_label(grouping);
    // The title counts the bars really drawn: with the spin box at 10 and only four groups it says
    // "Top 4".
    begin_drawing(title + QStringLiteral(" - Top ") + QString::number(bars.size()) + QStringLiteral(" by ") +
                  axis_label);
    const StaticChartColours c = colours();

    auto* set = new QBarSet(QStringLiteral("Amount"));
    set->setColor(with_alpha(kBarColour, 0.8));
    set->setPen(QPen(c.text_color, 0.5));
    // Starting from 0 means that amounts which are all 0 or less leave the top at 0, which
    // money_axis then raises to 1.
    double top = 0;
    for (const Group& bar : std::as_const(bars)) {
        set->append(bar.amount);
        top = std::max(top, bar.amount);
    }
    auto* series = new QBarSeries;
    series->append(set);
    chart()->addSeries(series);

    auto* x_axis = new QBarCategoryAxis;
    QStringList ticks;
    for (const Group& bar : bars)
        ticks.append(kestrova::charts::chart_text(basic::short_label(bar.label)));
    x_axis->append(ticks);
    x_axis->setLabelsAngle(-45);
    x_axis->setTruncateLabels(false); // the names are already cut to 15 characters
    x_axis->setGridLineVisible(false);
    style_axis(x_axis, axis_label);
    // A series can be attached only to an axis that its chart already holds, so addAxis comes
    // before attachAxis. The same goes for the value axis below.
    chart()->addAxis(x_axis, Qt::AlignBottom);
    series->attachAxis(x_axis);
    // Room above the tallest bar for its value.
    QCategoryAxis* y_axis = money_axis(top * 1.12);
    style_axis(y_axis, QStringLiteral("Amount (₹)"));
    chart()->addAxis(y_axis, Qt::AlignLeft);
    series->attachAxis(y_axis);

    const BoxedLabelStyle boxed{with_alpha(c.axes_facecolor, 0.9), c.axes_edgecolor, label_text_colour(c), 9, true};
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const double height = bars[i].amount;
        // Bar i is centred on x = i of the category axis. The label's lower edge goes 1% above the
        // bar, at 1010 for a bar of 1000, and the series is passed so that its own axes do the
        // mapping.
        add_boxed_label(format_money(height, 0), boxed,
                        [chart = chart(), series, i, height] {
                            return chart->mapToPosition(QPointF(double(i), height * 1.01), series);
                        },
                        Anchor::Bottom);
    }
    finish_drawing();
}

BasicLineChartWidget::BasicLineChartWidget(QWidget* parent, const QString& theme) : BasicChartWidget(parent, theme)
{
    controls_layout()->addWidget(control_label(QStringLiteral("Period:")));
    period_combo = new QComboBox;
    period_combo->addItems({QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
    controls_layout()->addWidget(period_combo);
    controls_layout()->addWidget(control_label(QStringLiteral("Show Last:")));
    days_spin = new QSpinBox;
    days_spin->setRange(7, 90);
    days_spin->setValue(30);
    days_spin->setSuffix(QStringLiteral(" days"));
    controls_layout()->addWidget(days_spin);
    trend_check = new QCheckBox(QStringLiteral("Show Trend Line"));
    trend_check->setChecked(true);
    controls_layout()->addWidget(trend_check);
    controls_layout()->addStretch();
    refresh_button = add_refresh_button();
    // As in the other charts, the signals are connected last, so that the starting values set
    // above don't call redraw.
    connect(period_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        period = text.toLower();
        redraw();
    });
    connect(days_spin, &QSpinBox::valueChanged, this, [this](int value) {
        days = value;
        redraw();
    });
    connect(trend_check, &QCheckBox::toggled, this, [this](bool on) {
        show_trend = on;
        redraw();
    });
}

BasicChartWidget::FigureMaker BasicLineChartWidget::figure_maker() const
{
    // The period is turned into a LinePeriod here, and the number of days is copied with it; later
    // changes to the controls reach the next function, not this one.
    return [kind = basic::line_period_from_text(period), span = days](const Table& data) {
        Figures figures;
        figures.points = basic::line_points(data, kind, span);
        return figures;
    };
}

void BasicLineChartWidget::draw(const Figures& figures, const QString& title)
{
    const basic::LinePeriod kind = basic::line_period_from_text(period);
    const QList<basic::LinePoint>& points = figures.points;
    // Reset before the early return, or an empty chart would still report the trend of the drawing
    // before it.
    trend_drawn_ = false;
    if (points.isEmpty()) {
        clear_chart();
        return;
    }
    // The number is the setting of the spin box, not the count of points, and stays in days for
    // weekly and monthly points too.
    begin_drawing(title + QStringLiteral(" - Last ") + QString::number(days) + QStringLiteral(" Days (") +
                  basic::line_period_name(kind) + QStringLiteral(")"));
    const StaticChartColours c = colours();

    auto* line = new QLineSeries;
    line->setName(QStringLiteral("Daily Expenses"));
    line->setPen(QPen(kBarColour, 3));
    // The dots are a series of their own, which lets them have a fill and an outline that differ
    // from the line's pen.
    auto* markers = new QScatterSeries;
    markers->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    markers->setMarkerSize(10);
    markers->setColor(kMarkerColour);
    markers->setBorderColor(c.text_color);
    markers->setPen(QPen(c.text_color, 2));
    QList<double> values;
    double top = 0;
    // x is the index of the point, not its date, so the points are evenly spaced. The trend, the
    // ticks and the value labels all rely on this scale.
    for (qsizetype i = 0; i < points.size(); ++i) {
        line->append(double(i), points[i].amount);
        markers->append(double(i), points[i].amount);
        values.append(points[i].amount);
        top = std::max(top, points[i].amount);
    }
    chart()->addSeries(line);
    chart()->addSeries(markers);
    QList<QAbstractSeries*> drawn{line, markers};

    // With three points or fewer no trend is drawn, and least_squares may also give no fit;
    // trend_drawn_ then stays false.
    if (show_trend && points.size() > 3) {
        if (const auto fit = basic::least_squares(values)) {
            auto* trend = new QLineSeries;
            trend->setName(QStringLiteral("Trend"));
            QPen pen(with_alpha(kTrendColour, 0.8), 2);
            pen.setStyle(Qt::DashLine);
            trend->setPen(pen);
            // A straight line needs just its two ends: for five points these are x = 0 and x = 4.
            trend->append(0, fit->at(0));
            trend->append(double(points.size() - 1), fit->at(int(points.size() - 1)));
            // The trend can end above the highest point, so it counts towards the axis as well. A
            // least-squares line through 0, 6, 8 and 8 ends at 9.4.
            top = std::max({top, fit->at(0), fit->at(int(points.size() - 1))});
            chart()->addSeries(trend);
            drawn.append(trend);
            trend_drawn_ = true;
        }
    }

    // Dates as category ticks, thinned so that at most 15 show.
    auto* x_axis = new QCategoryAxis;
    x_axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Half a unit on either side keeps the first and last dots off the frame, and gives a single
    // point a range of -0.5 to 0.5 instead of none.
    x_axis->setRange(-0.5, double(points.size()) - 0.5);
    // This is the point count divided by 15, rounded up. For 30 points the step is 2, which gives
    // 15 ticks; for 31 it is 3, which gives 11.
    const qsizetype step = std::max<qsizetype>(1, (points.size() + 14) / 15);
    const QString format = kind == basic::LinePeriod::Monthly ? QStringLiteral("MMM yyyy") : QStringLiteral("dd MMM");
    for (qsizetype i = 0; i < points.size(); i += step)
        x_axis->append(points[i].start.toString(format), double(i));
    x_axis->setLabelsAngle(-45);
    x_axis->setTruncateLabels(false);
    x_axis->setGridLineVisible(true);
    style_axis(x_axis, basic::line_axis_label(kind));
    chart()->addAxis(x_axis, Qt::AlignBottom);
    QCategoryAxis* y_axis = money_axis(top * 1.15);
    style_axis(y_axis, QStringLiteral("Amount (₹)"));
    chart()->addAxis(y_axis, Qt::AlignLeft);
    // Line, dots and trend share both axes; a series left out would not follow their scale.
    for (QAbstractSeries* series : drawn) {
        series->attachAxis(x_axis);
        series->attachAxis(y_axis);
    }

    QLegend* legend = chart()->legend();
    // Without a trend there is a single set of data and no need for a legend.
    legend->setVisible(trend_drawn_);
    if (trend_drawn_) {
        // The dots repeat the data of the line, so their legend entry is hidden and only the line
        // and the trend are listed.
        legend->markers(markers).first()->setVisible(false);
        legend->setAlignment(Qt::AlignTop);
        QFont legend_font;
        legend_font.setPointSize(10);
        legend->setFont(legend_font);
        legend->setLabelColor(c.text_color);
    }

    // Beyond ten points the boxes would crowd the line, so none are added. The style brings its
    // own dark fill and white text and so does not depend on the theme.
    if (points.size() <= 10) {
        const BoxedLabelStyle boxed{with_alpha(QColor(QStringLiteral("#252526")), 0.9), QColor(QStringLiteral("#3e3e42")),
                                    Qt::white, 8, false};
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double value = points[i].amount;
            add_boxed_label(format_money(value, 0), boxed,
                            [chart = chart(), line, i, value] {
                                // y grows downwards in chart coordinates, so taking 10 away moves
                                // the label up. The dots are 10 across, which leaves about 5 units
                                // between a dot and its box.
                                return chart->mapToPosition(QPointF(double(i), value), line) - QPointF(0, 10);
                            },
                            Anchor::Bottom);
        }
    }
    // The labels added above get their first position here, now that the series are attached to
    // both axes.
    finish_drawing();
}

} // namespace kestrova::expenses
