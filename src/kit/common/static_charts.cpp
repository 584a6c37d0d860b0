/*
 * Turns tables into pie, bar and line charts and reports clicks on them. A redraw follows one
 * path: the base class empties the chart, the subclass sums the rows into series_ and builds the
 * Qt series and axes from it, and the base class sets title and colours last, once the axes exist.
 * A table without rows ends early on a label that covers the chart. For pies and bars series_ also
 * answers clicks, so its order must stay convertible to that of the drawn wedges or bars. A timer
 * takes a click's highlight off again. The theme name is shared by the whole process.
 */
#include "kit/common/static_charts.h"

#include "kit/charts/chart_text.h"

#include "core/base/number_format.h"
#include "core/table/table_column.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <QHash>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <cmath>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace kestrova {

namespace {

// Built on first use, so it is ready whatever order other statics start in. The reference is there
// for configure_static_chart_theme to write through.
QString& global_theme()
{
    static QString theme = u"light"_s;
    return theme;
}

QFont bold_font(int size)
{
    QFont font;
    font.setPointSize(size);
    font.setBold(true);
    return font;
}

} // namespace

// Any name but the two dark themes, an unknown one included, gets the light colours, so a caller
// has a full set in every case.
StaticChartColours static_chart_colours(const QString& theme)
{
    if (theme == u"dark")
        return {QColor(u"#1e1e1e"_s), QColor(u"#252526"_s), QColor(u"#3e3e42"_s), QColor(Qt::white), QColor(u"#3e3e42"_s)};
    if (theme == u"colorwave")
        return {QColor(u"#0a0a1a"_s), QColor(u"#1a1a2e"_s), QColor(u"#4a3c5a"_s), QColor(Qt::white), QColor(u"#4a3c5a"_s)};
    return {QColor(u"#ffffff"_s), QColor(u"#f9f9f9"_s), QColor(u"#e0e0e0"_s), QColor(Qt::black), QColor(u"#e0e0e0"_s)};
}

// An unknown name is ignored and the earlier theme stays, so static_chart_theme returns one of
// these three names and nothing else.
void configure_static_chart_theme(const QString& theme)
{
    if (theme == u"dark" || theme == u"light" || theme == u"colorwave")
        global_theme() = theme;
}

QString static_chart_theme()
{
    return global_theme();
}

// Spreads the hues evenly round the colour circle at one saturation and lightness. Four colours
// get the hues 0.01, 0.26, 0.51 and 0.76; the fmod keeps the hue below 1, which the offset would
// reach from 100 colours on.
QList<QColor> hue_palette(int count)
{
    QList<QColor> colours;
    for (int i = 0; i < count; ++i)
        colours.append(QColor::fromHslF(std::fmod(0.01 + double(i) / std::max(count, 1), 1.0), 0.65, 0.6));
    return colours;
}

QList<QColor> viridis_palette(int count)
{
    // Five stops of viridis, interpolated.
    static const QColor stops[] = {QColor(68, 1, 84), QColor(59, 82, 139), QColor(33, 145, 140), QColor(94, 201, 98),
                                   QColor(253, 231, 37)};
    QList<QColor> colours;
    for (int i = 0; i < count; ++i) {
        // Maps the index onto the four gaps between the stops. Three colours give t = 0, 2 and 4,
        // so the first, middle and last stop; a single colour takes the first stop, without a
        // division by zero.
        const double t = count > 1 ? double(i) / (count - 1) * 4.0 : 0.0;
        // The last colour has t = 4: capped at 3, it is mixed from stops 3 and 4 with f = 1 and
        // nothing is read past the array.
        const int low = std::min(int(t), 3);
        const double f = t - low;
        const QColor& a = stops[low];
        const QColor& b = stops[low + 1];
        colours.append(QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * f, a.greenF() + (b.greenF() - a.greenF()) * f,
                                        a.blueF() + (b.blueF() - a.blueF()) * f));
    }
    return colours;
}

// Adds up the values per label and returns the labels with the largest sum first. Rows without a
// label are left out, and a missing column throws with its name. Rows A 5, B 8, A 4 give A 9, B 8.
ChartSeries sum_by_label(const Table& table, const QString& label_column, const QString& value_column)
{
    const int label = table.column_index(label_column);
    const int value = table.column_index(value_column);
    if (label < 0 || value < 0)
        throw std::runtime_error("missing column " + (label < 0 ? label_column : value_column).toStdString());
    ChartSeries series;
    const TableColumn& labels = TableAccess::columns(table)[size_t(label)];
    const TableColumn& values = TableAccess::columns(table)[size_t(value)];
    // The keys are views into the label column's own text, which stays put while the table is only
    // read; a QString is made just once per distinct label.
    if (labels.kind == ColumnKind::Text && values.kind == ColumnKind::Float) {
        // The common case read straight from the columns, without a text per row.
        std::unordered_map<std::string_view, int> seen;
        for (qsizetype row = 0; row < labels.size(); ++row) {
            if (labels.is_missing(row))
                continue;
            const double amount = values.floats[size_t(row)];
            // The number offered is the index a new entry is about to get in series. For a label
            // already seen try_emplace changes nothing and returns the index stored the first
            // time.
            auto [it, added] = seen.try_emplace(labels.text_at(row), int(series.size()));
            if (added)
                series.append({QString::fromUtf8(it->first.data(), qsizetype(it->first.size())), 0.0});
            // A NaN counts as 0: added as it is, it would turn the label's whole sum into NaN and
            // leave the sort without a valid order.
            series[it->second].second += std::isnan(amount) ? 0.0 : amount;
        }
        // Stable, so labels with equal sums stay in the order in which the table first names them.
        std::stable_sort(series.begin(), series.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return series;
    }
    // Other column kinds go cell by cell and are grouped by their display text, so two cells that
    // read the same share an entry. A value that is no number adds 0, yet its label still appears.
    QHash<QString, int> position;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const Cell name = table.cell(row, label);
        if (name.is_missing())
            continue;
        const QString text = name.to_display_text();
        const double amount = table.cell(row, value).to_double().value_or(0.0);
        const auto found = position.constFind(text);
        if (found == position.cend()) {
            position.insert(text, int(series.size()));
            series.append({text, std::isnan(amount) ? 0.0 : amount});
        } else {
            series[*found].second += std::isnan(amount) ? 0.0 : amount;
        }
    }
    std::stable_sort(series.begin(), series.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return series;
}

// ---- ChartWidget ----------------------------------------------------------------

class ChartWidget::View final : public QChartView {
public:
    View(QChart* chart, ChartWidget* owner) : QChartView(chart, owner), owner_(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QChart* c = chart();
        // The check for a series comes before the mapping because mapToValue, given no series,
        // works with the chart's first one.
        if (c->plotArea().contains(event->position()) && !c->series().isEmpty()) {
            const QPointF value = c->mapToValue(event->position());
            emit owner_->chart_clicked({{u"x"_s, value.x()}, {u"y"_s, value.y()}, {u"button"_s, int(event->button())}});
        }
        // The base class must still get the press: it passes it on to the scene, where the slices
        // and bars produce their own clicked signals.
        QChartView::mousePressEvent(event);
    }

private:
    ChartWidget* owner_;
};

ChartWidget::ChartWidget(QWidget* parent, const QString& theme)
    : QWidget(parent), chart_(new QChart), highlight_timer_(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The view takes ownership of the chart, which was made without a parent.
    view_ = new View(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    no_data_ = new QLabel(this);
    no_data_->setAlignment(Qt::AlignCenter);
    no_data_->setTextFormat(Qt::PlainText);
    stack_->addWidget(view_);
    stack_->addWidget(no_data_);
    chart_->legend()->hide();
    highlight_timer_->setSingleShot(true);
    highlight_timer_->setInterval(2000);
    connect(highlight_timer_, &QTimer::timeout, this, [this] { reset_highlight(); });
    // Comes last, since it styles both the view and the no-data label and needs them to exist.
    apply_theme(theme);
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::set_highlight_duration(int msecs)
{
    highlight_timer_->setInterval(msecs);
}

// Starting a running timer begins its interval anew, so after several quick clicks the highlight
// lasts from the latest one.
void ChartWidget::start_highlight_reset()
{
    highlight_timer_->start();
}

// Colours what the chart holds at this moment. Axes added later are not covered, which is why
// show_chart calls it again after the subclasses have added theirs.
void ChartWidget::style_axes()
{
    const StaticChartColours c = colours();
    chart_->setBackgroundBrush(c.figure_facecolor);
    chart_->setPlotAreaBackgroundBrush(c.axes_facecolor);
    chart_->setPlotAreaBackgroundVisible(true);
    chart_->setTitleBrush(c.text_color);
    chart_->legend()->setLabelColor(c.text_color);
    for (QAbstractAxis* axis : chart_->axes()) {
        axis->setLabelsColor(c.text_color);
        axis->setTitleBrush(c.text_color);
        axis->setLinePenColor(c.axes_edgecolor);
        QColor grid = c.grid_color;
        // The comparison counts as 0 or 1: a dark grid colour gets an alpha of 0.7, a light one
        // such as #e0e0e0 gets 0.3.
        grid.setAlphaF(0.3 + 0.4 * (grid.lightnessF() < 0.5));
        axis->setGridLineColor(grid);
    }
    no_data_->setStyleSheet(u"QLabel { background-color: "_s + c.axes_facecolor.name() + u"; color: "_s
                            + c.text_color.name() + u"; font-size: 14pt; }"_s);
}

// Restyles the chart in place, without rebuilding its series. The name also becomes the shared
// theme, provided it is a known one.
void ChartWidget::apply_theme(const QString& theme)
{
    theme_ = theme;
    configure_static_chart_theme(theme);
    setStyleSheet(QString());
    style_axes();
    view_->update();
}

// Every update_chart starts here. The timer is stopped first, so that a reset left from the old
// chart does not fall on the new one. The series are deleted here, so subclasses must drop their
// pointers to slices and bar sets before anything uses them again.
void ChartWidget::clear_chart()
{
    highlight_timer_->stop();
    chart_->removeAllSeries();
    for (QAbstractAxis* axis : chart_->axes()) {
        // removeAxis hands the axis back to the caller, so it has to be deleted here.
        chart_->removeAxis(axis);
        delete axis;
    }
    chart_->setTitle(QString());
    chart_->legend()->hide();
    style_axes();
    stack_->setCurrentWidget(view_);
}

void ChartWidget::show_no_data(const QString& title)
{
    no_data_->setText(title + u"\n\nNo data available"_s);
    stack_->setCurrentWidget(no_data_);
}

// The last step of a redraw: call it when all series and axes are in the chart, so that the
// colours reach them.
void ChartWidget::show_chart(const QString& title)
{
    chart_->setTitle(title);
    chart_->setTitleFont(bold_font(14));
    style_axes();
    stack_->setCurrentWidget(view_);
}

bool ChartWidget::showing_no_data() const
{
    return stack_->currentWidget() == no_data_;
}

QString ChartWidget::title_text() const
{
    // Relies on show_no_data putting the title first and a line break after it.
    return showing_no_data() ? no_data_->text().section(u'\n', 0, 0) : chart_->title();
}

// ---- PieChartWidget ---------------------------------------------------------------

PieChartWidget::PieChartWidget(QWidget* parent, const QString& theme) : ChartWidget(parent, theme) {}

// Draws one slice per label, at most ten in all. series_ and wedges_ are filled in step, so one
// index serves both.
void PieChartWidget::update_chart(const Table& data, const QString& value_column, const QString& label_column,
                                  const QString& title)
{
    clear_chart();
    series_.clear();
    wedges_.clear();
    if (!data.has_rows()) {
        show_no_data(title);
        return;
    }
    ChartSeries sums = sum_by_label(data, label_column, value_column);
    // The sums arrive largest first, so the tail holds the smallest. Twelve labels keep nine and
    // fold three into "Others"; exactly ten all stay. A tail that adds up to nothing gets no
    // slice.
    if (sums.size() > 10) {
        double rest = 0;
        for (qsizetype i = 9; i < sums.size(); ++i)
            rest += sums[i].second;
        sums.resize(9);
        if (rest > 0)
            sums.append({u"Others"_s, rest});
    }
    series_ = sums;
    double total = 0;
    for (const auto& [name, sum] : series_)
        total += sum;
    auto* pie = new QPieSeries;
    const QList<QColor> wedge_colours = hue_palette(int(series_.size()));
    const QColor text = colours().text_color;
    for (int i = 0; i < series_.size(); ++i) {
        const auto& [name, sum] = series_[i];
        // The guard avoids a division by zero when all sums are 0. A sum of 50 in a total of 200
        // reads 25.0%.
        const double percent = total > 0 ? sum / total * 100 : 0;
        // The slice text shows in the legend, which Qt Charts reads as HTML.
        QPieSlice* slice = pie->append(
            charts::chart_text(name + u": "_s + format_money_plain(sum, 0) + u" ("_s + format_fixed(percent, 1) + u"%)"_s), sum);
        slice->setBrush(wedge_colours[i]);
        slice->setPen(QPen(Qt::white, 1));
        slice->setExploded(true);
        slice->setExplodeDistanceFactor(0.05);
        // Labels beside a crowded pie get cut short: the legend carries them instead.
        slice->setLabelVisible(false);
        slice->setLabelColor(text);
        QFont font;
        font.setPointSize(9);
        slice->setLabelFont(font);
        connect(slice, &QPieSlice::clicked, this, [this, i] { click_wedge(i); });
        wedges_.append(slice);
    }
    chart()->addSeries(pie);
    chart()->legend()->setAlignment(Qt::AlignRight);
    chart()->legend()->setLabelColor(text);
    chart()->legend()->show();
    show_chart(title);
}

QStringList PieChartWidget::category_names() const
{
    QStringList names;
    for (const auto& entry : series_)
        names.append(entry.first);
    return names;
}

// Tells listeners the plain name from series_, since the slice's own label also carries amount and
// percentage, then outlines the wedge in red until the timer resets it.
void PieChartWidget::click_wedge(int index)
{
    if (index < 0 || index >= wedges_.size())
        return;
    // A copy: a listener may redraw the chart, which replaces series_.
    const QString name = series_[index].first;
    emit category_clicked(name);
    // Checked again because a listener may have redrawn the chart with fewer wedges, or none.
    if (index >= wedges_.size())
        return;
    for (int i = 0; i < wedges_.size(); ++i)
        wedges_[i]->setPen(i == index ? QPen(Qt::red, 3) : QPen(Qt::white, 1));
    start_highlight_reset();
}

// Puts back the same pen that update_chart gives a new slice.
void PieChartWidget::reset_highlight()
{
    for (QPieSlice* wedge : wedges_)
        wedge->setPen(QPen(Qt::white, 1));
}

// ---- BarChartWidget -----------------------------------------------------------------

BarChartWidget::BarChartWidget(QWidget* parent, const QString& theme) : ChartWidget(parent, theme) {}

// Draws one bar per label or, for a column named "date", one per calendar day, with fifteen bars
// at most. Any chart_type but "horizontal" gives upright bars.
void BarChartWidget::update_chart(const Table& data, const QString& x_column, const QString& y_column,
                                  const QString& title, const QString& x_label, const QString& y_label,
                                  const QString& chart_type)
{
    clear_chart();
    series_.clear();
    bars_.clear();
    if (!data.has_rows()) {
        show_no_data(title);
        return;
    }
    if (x_column == u"date") {
        QMap<QDate, double> by_day;
        const int date = data.column_index(x_column);
        const int value = data.column_index(y_column);
        if (date < 0 || value < 0)
            throw std::runtime_error("missing column");
        for (qsizetype row = 0; row < data.row_count(); ++row) {
            const Cell cell = data.cell(row, date);
            if (cell.kind() == CellKind::DateTime)
                by_day[cell.datetime_value().date()] += data.cell(row, value).to_double().value_or(0.0);
        }
        // QMap iterates in key order, so the days come out from earliest to latest and not by
        // size.
        for (auto it = by_day.cbegin(); it != by_day.cend(); ++it)
            series_.append({it.key().toString(Qt::ISODate), it.value()});
    } else {
        series_ = sum_by_label(data, x_column, y_column);
    }
    if (series_.size() > 15)
        series_.resize(15);
    const bool horizontal = chart_type == u"horizontal";
    QStringList labels;
    const QList<QColor> bar_colours = viridis_palette(int(series_.size()));
    // One set for all bars: Qt Charts colours a set as a whole, and only a single set keeps the
    // value labels clear of empty neighbours.
    QAbstractBarSeries* series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    double largest = 0;
    for (int i = 0; i < series_.size(); ++i) {
        labels.append(charts::chart_text(series_[i].first)); // tick texts are read as HTML
        largest = std::max(largest, series_[i].second);
    }
    // Horizontal bars are laid out from the bottom: reversed, the largest stands on top.
    if (horizontal)
        std::reverse(labels.begin(), labels.end());
    auto* set = new QBarSet(y_label.isEmpty() ? u"Amount (₹)"_s : y_label);
    // Must run in the same order as the reversed labels, or values would stand beside the wrong
    // names.
    for (int i = 0; i < series_.size(); ++i)
        set->append(series_[horizontal ? series_.size() - 1 - i : i].second);
    horizontal_ = horizontal;
    // The single set takes the palette's middle colour. With 15 bars that is index 7, exactly the
    // third viridis stop, which is also the fallback for an empty series.
    set->setColor(bar_colours.isEmpty() ? QColor(u"#21918c"_s) : bar_colours[bar_colours.size() / 2]);
    set->setBorderColor(Qt::black);
    set->setSelectedColor(QColor(Qt::red));
    set->setLabelColor(colours().text_color);
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsFormat(u"₹@value"_s);
    // With Qt's default of six significant digits, 1234567 would read 1.23457e+06.
    series->setLabelsPrecision(12);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // Beside each other, many upright bars leave each value less room than its
    // text needs: the values then stand on end above their bars, with the
    // headroom that takes, so no two overlap.
    const bool crowded = !horizontal && series_.size() > 5;
    if (crowded)
        series->setLabelsAngle(-90);
    // Turns the bar's index back into one of series_. Of five horizontal bars the top one has
    // index 4 in the set and 0 in series_.
    connect(set, &QBarSet::clicked, this,
            [this](int index) { click_bar(horizontal_ ? int(series_.size()) - 1 - index : index); });
    bars_.append(set);
    chart()->addSeries(series);

    auto* names = new QBarCategoryAxis;
    names->append(labels);
    auto* amounts = new QValueAxis;
    amounts->setLabelFormat(u"%.0f"_s); // the axis title carries the ₹: Qt's printf formats are Latin-1
    // Leaves room for the value labels: a largest bar of 1000 gives an axis up to 1150, or 1450
    // when the labels stand on end. Without a positive value the axis ends at 1, so the range is
    // not empty.
    amounts->setRange(0, largest > 0 ? largest * (crowded ? 1.45 : 1.15) : 1);
    const QString capitalised = x_column.isEmpty() ? QString() : x_column.left(1).toUpper() + x_column.mid(1);
    names->setTitleText(x_label.isEmpty() ? capitalised : x_label);
    amounts->setTitleText(y_label.isEmpty() ? u"Amount (₹)"_s : y_label);
    if (!horizontal)
        names->setLabelsAngle(-45);
    chart()->addAxis(names, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart()->addAxis(amounts, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    // attachAxis works only once series and axis both belong to the chart, hence after addSeries
    // and addAxis.
    series->attachAxis(names);
    series->attachAxis(amounts);
    show_chart(title);
}

QStringList BarChartWidget::bar_labels() const
{
    QStringList labels;
    for (const auto& entry : series_)
        labels.append(entry.first);
    return labels;
}

// Takes an index into series_, not into the bar set; the selection below converts it back for
// horizontal bars.
void BarChartWidget::click_bar(int index)
{
    if (index < 0 || index >= series_.size() || bars_.isEmpty())
        return;
    const auto [label, value] = series_[index]; // a listener may redraw the chart
    emit bar_clicked(label, value);
    // The listener may have replaced the bars, so the set is looked up afresh and the index
    // checked against it.
    if (bars_.isEmpty() || index >= bars_.first()->count())
        return;
    bars_.first()->deselectAllBars();
    bars_.first()->selectBar(horizontal_ ? int(series_.size()) - 1 - index : index);
    start_highlight_reset();
}

void BarChartWidget::reset_highlight()
{
    if (!bars_.isEmpty())
        bars_.first()->deselectAllBars();
}

// ---- LineChartWidget ----------------------------------------------------------------

LineChartWidget::LineChartWidget(QWidget* parent, const QString& theme) : ChartWidget(parent, theme) {}

// Sums the values per day, week or month and draws them as a filled line with round markers. Rows
// whose date cell holds no date are skipped.
void LineChartWidget::update_chart(const Table& data, const QString& date_column, const QString& value_column,
                                   const QString& title, const QString& aggregation)
{
    clear_chart();
    series_.clear();
    if (!data.has_rows()) {
        show_no_data(title);
        return;
    }
    const int date = data.column_index(date_column);
    const int value = data.column_index(value_column);
    if (date < 0 || value < 0)
        throw std::runtime_error("missing column");
    QMap<QDate, double> sums;
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const Cell cell = data.cell(row, date);
        if (cell.kind() != CellKind::DateTime)
            continue;
        QDate day = cell.datetime_value().date();
        // Each date moves to the first day of its period, which then serves as the key. Qt counts
        // Monday as 1, so a Thursday (4) goes back three days to its Monday. Any other aggregation
        // leaves the day as it is.
        if (aggregation == u"weekly")
            day = day.addDays(1 - day.dayOfWeek());
        else if (aggregation == u"monthly")
            day = QDate(day.year(), day.month(), 1);
        sums[day] += data.cell(row, value).to_double().value_or(0.0);
    }
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        series_.append({it.key(), it.value()});
    // Thins out the date labels of daily charts: 30 points give a step of 3 and, further down, (30
    // + 2) / 3 = 10 ticks. Weeks and months keep a step of 1.
    label_step_ = aggregation == u"daily" || (aggregation != u"weekly" && aggregation != u"monthly")
                      ? std::max(1, int(series_.size()) / 10)
                      : 1;
    auto* line = new QLineSeries;
    // The lower edge of the filled area: the same x positions as the line, all at 0.
    auto* zero = new QLineSeries;
    auto* markers = new QScatterSeries;
    double largest = 0;
    for (const auto& [day, sum] : series_) {
        const qreal x = qreal(day.startOfDay().toMSecsSinceEpoch());
        line->append(x, sum);
        zero->append(x, 0);
        markers->append(x, sum);
        largest = std::max(largest, sum);
    }
    line->setPen(QPen(QColor(u"#2E86AB"_s), 2));
    auto* area = new QAreaSeries(line, zero);
    QColor fill(u"#2E86AB"_s);
    fill.setAlphaF(0.3);
    area->setBrush(fill);
    area->setPen(QPen(QColor(u"#2E86AB"_s), 2));
    markers->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    markers->setMarkerSize(6);
    markers->setColor(QColor(u"#A23B72"_s));
    markers->setBorderColor(QColor(u"#A23B72"_s));
    chart()->addSeries(area);
    chart()->addSeries(markers);
    auto* dates = new QDateTimeAxis;
    dates->setFormat(aggregation == u"monthly" ? u"yyyy-MM"_s : u"MM/dd"_s);
    dates->setTitleText(u"Date"_s);
    dates->setLabelsAngle(-45);
    const int points = int(series_.size());
    // Rounds up, then keeps at least the two ticks an axis needs for its ends and at most twelve,
    // so the slanted labels have room.
    dates->setTickCount(std::clamp((points + label_step_ - 1) / label_step_, 2, 12));
    // A single point would leave the axis without any width, so it gets a day (86400000 ms) on
    // either side and stands in the middle.
    if (points == 1) {
        const qint64 x = series_.first().first.startOfDay().toMSecsSinceEpoch();
        dates->setRange(QDateTime::fromMSecsSinceEpoch(x - 86400000), QDateTime::fromMSecsSinceEpoch(x + 86400000));
    }
    auto* amounts = new QValueAxis;
    amounts->setLabelFormat(u"%.0f"_s);
    amounts->setTitleText(u"Amount (₹)"_s);
    amounts->setRange(0, largest > 0 ? largest * 1.1 : 1);
    chart()->addAxis(dates, Qt::AlignBottom);
    chart()->addAxis(amounts, Qt::AlignLeft);
    // Both series share the two axes; a series left out would be scaled on its own and its points
    // would miss the line.
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(area), static_cast<QAbstractSeries*>(markers)}) {
        s->attachAxis(dates);
        s->attachAxis(amounts);
    }
    show_chart(title);
}

} // namespace kestrova
