/*
 * Draws loan figures as a pie, a line, an area or stacked bars with Qt Charts, or shows a text
 * notice in their place when static charts are switched off. LoanChartWidget decides between
 * canvas and notice once, in its constructor. Its create methods do nothing without a canvas or
 * without data; otherwise they pass a canvas method to draw, which turns an exception into a log
 * entry and a notice. Each canvas method clears the chart, builds its series and axes, and ends in
 * finish.
 */
#include "modules/investments/loans/widgets/loan_chart_widget.h"

#include "core/base/number_format.h"
#include "kit/common/static_charts.h"
#include "kit/themes/theme_utils.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>

Q_LOGGING_CATEGORY(lcLoanChart, "src.modules.investments.widgets.LoanChartWidget")

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

// One switch for the whole process, on by default. Widgets read it only while being constructed,
// so a later change affects new widgets and leaves existing ones as they are.
std::atomic<bool> g_static_charts{true};

QFont sized(int points, bool bold = false)
{
    QFont font;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// QDateTimeAxis works in milliseconds since the epoch. The axis ranges below also use the start of
// the day, so the first and last points fall exactly on the ends of the axis.
qreal at_day(const QDate& day) { return qreal(day.startOfDay().toMSecsSinceEpoch()); }

} // namespace

bool static_charts_available() { return g_static_charts.load(); }
void set_static_charts_available(bool available) { g_static_charts.store(available); }

// The Qt Charts canvas under the static chart base's theme colours.
class LoanChartCanvas final : public ChartWidget {
public:
    explicit LoanChartCanvas(QWidget* parent) : ChartWidget(parent, get_current_theme()) { setMinimumHeight(400); }
    QSize sizeHint() const override { return {1000, 600}; }

    // Draws one wedge per entry, labelled with its share of the total; the names go to the legend.
    void pie(const std::vector<std::pair<QString, double>>& data, const QString& title)
    {
        clear_chart();
        static const QColor wedges[] = {QColor(u"#2E8B57"_s), QColor(u"#DC143C"_s), QColor(u"#4169E1"_s),
                                        QColor(u"#FF8C00"_s), QColor(u"#9932CC"_s)};
        double total = 0;
        for (const auto& entry : data)
            total += entry.second;
        auto* series = new QPieSeries;
        // Qt counts angles clockwise from 12 o'clock: the first wedge starts at the top.
        series->setPieStartAngle(0);
        series->setPieEndAngle(360);
        for (int i = 0; i < int(data.size()); ++i) {
            const auto& [label, value] = data[std::size_t(i)];
            QPieSlice* slice = series->append(label, value);
            // The five colours repeat, so a sixth wedge looks like the first.
            slice->setBrush(wedges[i % 5]);
            slice->setPen(QPen(Qt::white, 1));
            // Entries of 750 and 250 are labelled 75.0% and 25.0%. A total of zero gives 0.0%
            // instead of a division by zero.
            slice->setLabel(format_fixed(total > 0 ? value / total * 100 : 0.0, 1) + u'%');
            slice->setLabelVisible(true);
            slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
            slice->setLabelColor(Qt::white);
            slice->setLabelFont(sized(10, true));
        }
        // The series must be in the chart before the loop below, because the legend has markers
        // only for series it knows.
        chart()->addSeries(series);
        // The legend names the wedges, whose own labels carry the shares.
        const QList<QPieSlice*> slices = series->slices();
        // Slices and markers follow the order in which data was appended, so index i means the
        // same entry in all three.
        for (int i = 0; i < int(slices.size()); ++i)
            chart()->legend()->markers(series).at(i)->setLabel(data[std::size_t(i)].first);
        chart()->legend()->setAlignment(Qt::AlignRight);
        chart()->legend()->show();
        finish(title);
    }

    // Draws values over time, as a filled area or as a line with dots. The data must not be empty
    // and should run from the earliest date to the latest, since the first and last entries set
    // the ends of the date axis.
    void dated(const std::vector<LoanDatedValue>& data, const QString& title, const QString& x_label,
               const QString& y_label, bool area)
    {
        clear_chart();
        auto* line = new QLineSeries;
        // Both limits start at zero, so the value axis includes zero even when all values lie far
        // above it. Only negative values pull the lower end down.
        double low = 0, high = 0;
        for (const LoanDatedValue& point : data) {
            line->append(at_day(point.date), point.value);
            high = std::max(high, point.value);
            low = std::min(low, point.value);
        }
        QList<QAbstractSeries*> shown;
        if (area) {
            line->setPen(QPen(QColor(u"#1E3A8A"_s), 2));
            // The area needs a lower edge: a second line at zero over the same dates.
            auto* zero = new QLineSeries;
            for (const LoanDatedValue& point : data)
                zero->append(at_day(point.date), 0);
            auto* filled = new QAreaSeries(line, zero);
            QColor fill(u"#4169E1"_s);
            fill.setAlphaF(0.7);
            filled->setBrush(fill);
            filled->setPen(QPen(QColor(u"#1E3A8A"_s), 2));
            // Only the filled series goes into the chart; the two lines serve as its edges. In the
            // other branch the line and its dots are separate series, and both need adding and
            // attaching to the axes.
            shown << filled;
        } else {
            line->setPen(QPen(QColor(u"#2E8B57"_s), 2));
            auto* markers = new QScatterSeries;
            markers->append(line->points());
            markers->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            markers->setMarkerSize(4);
            markers->setColor(QColor(u"#2E8B57"_s));
            markers->setBorderColor(QColor(u"#2E8B57"_s));
            shown << line << markers;
        }
        for (QAbstractSeries* s : shown)
            chart()->addSeries(s);
        auto* dates = new QDateTimeAxis;
        dates->setFormat(u"MMM yyyy"_s);
        dates->setTitleText(x_label);
        dates->setLabelsAngle(-45);
        dates->setTruncateLabels(false);
        // A major tick every max(1, n div 12) months: about a dozen labels.
        const int n = int(data.size());
        const int every = std::max(1, n / 12);
        // 36 points give every = 3 and 35 / 3 + 1 = 12 ticks. 23 points give every = 1 and 23
        // ticks, cut to 14. A single point gives 1, raised to 2 so that the axis has both ends.
        dates->setTickCount(std::clamp((n - 1) / every + 1, 2, 14));
        // One point alone would give a range of no width, so a month is added on either side.
        if (n == 1) {
            const QDate day = data.front().date;
            dates->setRange(day.addMonths(-1).startOfDay(), day.addMonths(1).startOfDay());
        } else {
            dates->setRange(data.front().date.startOfDay(), data.back().date.startOfDay());
        }
        auto* amounts = new QValueAxis;
        amounts->setLabelFormat(u"%.0f"_s);
        amounts->setTitleText(y_label);
        // Leaves 5% of room above the highest value: 10,000 gives 10,500. If all values are zero
        // the range becomes 0 to 1, as it must not be empty. applyNiceNumbers then rounds the
        // range, so it has to follow.
        amounts->setRange(low, high > low ? high * 1.05 : low + 1);
        amounts->applyNiceNumbers();
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(dates), static_cast<QAbstractAxis*>(amounts)})
            axis->setTitleFont(sized(12));
        chart()->addAxis(dates, Qt::AlignBottom);
        chart()->addAxis(amounts, Qt::AlignLeft);
        // A series can be attached only to an axis that is already in the chart, and must be in
        // the chart itself; hence series first, axes next, attaching last.
        for (QAbstractSeries* s : shown) {
            s->attachAxis(dates);
            s->attachAxis(amounts);
        }
        finish(title);
    }

    // Draws one bar per month with interest stacked on principal. The values and month names are
    // matched by position alone, and the category axis drops repeated names, so the month texts
    // need to be distinct.
    void stacked(const std::vector<LoanBarPoint>& data, const QString& title)
    {
        clear_chart();
        auto* principal = new QBarSet(u"Principal"_s);
        auto* interest = new QBarSet(u"Interest"_s);
        principal->setColor(QColor(u"#2E8B57"_s));
        interest->setColor(QColor(u"#DC143C"_s));
        QStringList months;
        double highest = 0;
        for (const LoanBarPoint& point : data) {
            principal->append(point.principal);
            interest->append(point.interest);
            months << point.month;
            // The height of a stacked bar is the sum of its parts, so the axis is scaled by the
            // sum and not by the larger part.
            highest = std::max(highest, point.principal + point.interest);
        }
        auto* series = new QStackedBarSeries;
        series->setBarWidth(0.8);
        series->append(principal);
        series->append(interest);
        chart()->addSeries(series);
        auto* names = new QBarCategoryAxis;
        names->append(months);
        names->setTitleText(u"Month"_s);
        // Upright: at 45° Qt Charts drops the first month's label against the axis.
        names->setLabelsAngle(-90);
        names->setGridLineVisible(false);
        auto* amounts = new QValueAxis;
        amounts->setLabelFormat(u"%.0f"_s);
        amounts->setTitleText(u"Amount (₹)"_s);
        amounts->setRange(0, highest > 0 ? highest * 1.05 : 1);
        amounts->applyNiceNumbers();
        names->setTruncateLabels(false); // rotated month names need no cutting
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(names), static_cast<QAbstractAxis*>(amounts)})
            axis->setTitleFont(sized(12));
        chart()->addAxis(names, Qt::AlignBottom);
        chart()->addAxis(amounts, Qt::AlignLeft);
        series->attachAxis(names);
        series->attachAxis(amounts);
        chart()->legend()->setAlignment(Qt::AlignTop);
        chart()->legend()->show();
        finish(title);
    }

private:
    // The closing step of each drawing method. The title is escaped before the line breaks go in;
    // the other way round the break tags would be escaped too and show up as text.
    void finish(const QString& title)
    {
        // The chart title is rich text: a second line needs a break.
        show_chart(title.toHtmlEscaped().replace(u'\n', u"<br>"_s));
        chart()->setTitleFont(sized(14, true));
        chart()->setMargins(QMargins(10, 20, 10, 10));
    }
};

// Sets up either the canvas or the notice, so the other pointer stays null. A notice can still
// join the canvas later, when drawing fails.
LoanChartWidget::LoanChartWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(400);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    if (static_charts_available()) {
        canvas_ = new LoanChartCanvas(this);
        layout_->addWidget(canvas_);
        return;
    }
    notice_ = new QLabel(u"📊 Static charts are not available: the figures are shown as text."_s);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setStyleSheet(u"color: gray; font-style: italic; padding: 20px;"_s);
    layout_->addWidget(notice_);
}

// Null when the widget was built without a canvas, so callers have to check.
QChart* LoanChartWidget::chart() const { return canvas_ ? canvas_->chart() : nullptr; }

QString LoanChartWidget::notice_text() const { return notice_ ? notice_->text() : QString(); }

// Replaces the notice's text. While the widget has only a canvas there is no notice, and the call
// does nothing.
void LoanChartWidget::set_fallback_text(const QString& text)
{
    if (notice_)
        notice_->setText(text);
}

// Runs one drawing step and repaints. It uses canvas_ unchecked, so callers must have made sure
// that it exists.
void LoanChartWidget::draw(const std::function<void()>& paint)
{
    try {
        paint();
        canvas_->update();
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        qCWarning(lcLoanChart).noquote() << u"❌ Error drawing loan chart: "_s + error;
        // The label is made at the first error and reused for later ones, so repeated failures do
        // not pile up labels under the canvas.
        if (!notice_) {
            notice_ = new QLabel;
            notice_->setTextFormat(Qt::PlainText);
            notice_->setAlignment(Qt::AlignCenter);
            notice_->setStyleSheet(u"color: gray; font-style: italic; padding: 20px;"_s);
            layout_->addWidget(notice_);
        }
        notice_->setText(u"Chart error: "_s + error);
    }
}

// Empty data leaves the chart already on display unchanged. Capturing by reference is fine here
// and in the methods below, since draw runs the lambda before it returns.
void LoanChartWidget::create_pie_chart(const std::vector<std::pair<QString, double>>& data, const QString& title)
{
    if (canvas_ && !data.empty())
        draw([&] { canvas_->pie(data, title); });
}

void LoanChartWidget::create_line_chart(const std::vector<LoanDatedValue>& data, const QString& title,
                                        const QString& x_label, const QString& y_label)
{
    if (canvas_ && !data.empty())
        draw([&] { canvas_->dated(data, title, x_label, y_label, false); });
}

// Shares the canvas method of the line chart; the last argument selects the filled form.
void LoanChartWidget::create_area_chart(const std::vector<LoanDatedValue>& data, const QString& title,
                                        const QString& x_label, const QString& y_label)
{
    if (canvas_ && !data.empty())
        draw([&] { canvas_->dated(data, title, x_label, y_label, true); });
}

void LoanChartWidget::create_stacked_bar_chart(const std::vector<LoanBarPoint>& data, const QString& title)
{
    if (canvas_ && !data.empty())
        draw([&] { canvas_->stacked(data, title); });
}

} // namespace kestrova::investments
