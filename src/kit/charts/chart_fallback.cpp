/*
 * Draws the first trace of a Plotly-style figure with Qt Charts, or writes it out as text lines.
 * Both entry points read the trace type first, then pull labels and numbers out of the JSON with
 * texts_of and numbers_of, which keep positions so that entry i of one belongs to entry i of the
 * other. The chart path builds series and axes and colours them last, once the axes exist.
 */
#include "kit/charts/chart_fallback.h"

#include "core/base/number_format.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QPieSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <limits>

namespace kestrova::charts {

namespace {

QStringList texts_of(const Figure& values)
{
    QStringList out;
    if (!values.is_array())
        return out;
    // Strings are taken without quotes and other values as their JSON text, so 3 becomes "3" and
    // null becomes "null".
    for (const Figure& v : values)
        out << (v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump()));
    return out;
}

// An entry that is not a number becomes NaN instead of being dropped, because dropping it would
// shift later values onto the wrong labels. Callers must handle NaN themselves.
std::vector<double> numbers_of(const Figure& values)
{
    std::vector<double> out;
    if (!values.is_array())
        return out;
    for (const Figure& v : values)
        out.push_back(v.is_number() ? v.get<double>() : std::numeric_limits<double>::quiet_NaN());
    return out;
}

// Accepts both title forms, a plain string or an object with "text"; theme_figure turns the first
// into the second. Each key is tested before it is read, since operator[] on a const JSON object
// requires the key to exist.
QString axis_title(const Figure& figure, const char* axis, const char* fallback)
{
    const Figure& layout = figure.contains("layout") ? figure["layout"] : Figure::object();
    if (layout.contains(axis) && layout[axis].contains("title")) {
        const Figure& t = layout[axis]["title"];
        if (t.is_string())
            return QString::fromStdString(t.get<std::string>());
        if (t.is_object() && t.contains("text") && t["text"].is_string())
            return QString::fromStdString(t["text"].get<std::string>());
    }
    return QString::fromLatin1(fallback);
}

// Colours the axes the chart has at this moment, so it must run after they have been added.
void colour_chart(QChart* chart, const QString& theme)
{
    const ChartColors c = chart_colors(theme);
    chart->setBackgroundBrush(QColor(c.background));
    chart->setTitleBrush(QColor(c.text));
    chart->legend()->setLabelColor(QColor(c.text));
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsColor(QColor(c.text));
        axis->setTitleBrush(QColor(c.text));
        axis->setGridLineColor(QColor(c.border));
    }
}

} // namespace

// The returned chart has no parent, so the caller must take ownership of it. Series and axes
// belong to the chart once added.
QChart* qt_chart_from_figure(const Figure& figure, const QString& theme)
{
    const QString type = first_trace_type(figure);
    if (type.isEmpty())
        return nullptr;
    const Figure& trace = figure["data"][0];
    auto* chart = new QChart;
    chart->setTitle(figure_title(figure));
    if (type == QLatin1String("pie")) {
        auto* series = new QPieSeries;
        const QStringList labels = texts_of(trace.value("labels", Figure::array()));
        const std::vector<double> values = numbers_of(trace.value("values", Figure::array()));
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] > 0)
                series->append(i < size_t(labels.size()) ? labels[qsizetype(i)] : QString(), values[i]);
        // Needs a second pass because a slice's share depends on the sum of all slices: values 1
        // and 3 end in "25.0%" and "75.0%".
        for (QPieSlice* slice : series->slices())
            slice->setLabel(slice->label() + QStringLiteral(" ") + format_fixed(slice->percentage() * 100, 1) + QStringLiteral("%"));
        chart->addSeries(series);
    } else if (type == QLatin1String("scatter") || type == QLatin1String("bar")) {
        const Figure xs = trace.value("x", Figure::array());
        const std::vector<double> ys = numbers_of(trace.value("y", Figure::array()));
        // all_of is true for an empty list, hence the separate test. A single x that is not a
        // number switches the whole axis to positions 0, 1, 2.
        const bool numeric_x = !xs.empty() && std::all_of(xs.begin(), xs.end(), [](const Figure& v) { return v.is_number(); });
        const QStringList x_labels = texts_of(xs);
        auto* y_axis = new QValueAxis;
        y_axis->setTitleText(axis_title(figure, "yaxis", "Y"));
        // Starting from 0 keeps the zero line inside the range even when all values lie on one
        // side of it.
        double low = 0, high = 0;
        for (double y : ys)
            if (!std::isnan(y)) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        // Leaves 5% of headroom above a positive maximum: values -2 and 10 give -2 to 10.5. Values
        // that are all 0 would give an empty range, so 0 to 1 is used.
        y_axis->setRange(low, high > low ? high * 1.05 : low + 1);
        if (type == QLatin1String("bar")) {
            auto* set = new QBarSet(QString::fromStdString(trace.value("name", std::string("Y"))));
            // A gap is drawn as a bar of height 0, because leaving it out would move the later
            // bars to the wrong category.
            for (double y : ys)
                *set << (std::isnan(y) ? 0.0 : y);
            auto* series = new QBarSeries;
            series->append(set);
            chart->addSeries(series);
            auto* x_axis = new QBarCategoryAxis;
            x_axis->append(x_labels);
            x_axis->setTitleText(axis_title(figure, "xaxis", "X"));
            // Both axes and the series must be in the chart before attachAxis is called, as Qt
            // Charts links only objects that belong to the same chart.
            chart->addAxis(x_axis, Qt::AlignBottom);
            chart->addAxis(y_axis, Qt::AlignLeft);
            series->attachAxis(x_axis);
            series->attachAxis(y_axis);
        } else {
            // The mode must be exactly "markers" to give loose points; "lines+markers" is drawn as
            // a line.
            const bool markers = trace.value("mode", std::string("lines")) == "markers";
            QXYSeries* series = markers ? static_cast<QXYSeries*>(new QScatterSeries) : new QLineSeries;
            series->setName(QString::fromStdString(trace.value("name", std::string())));
            // Gaps are skipped but keep their place: y values 4, null, 6 over text labels give the
            // points (0, 4) and (2, 6), which a line joins directly.
            for (size_t i = 0; i < ys.size(); ++i)
                if (!std::isnan(ys[i]))
                    series->append(numeric_x && i < xs.size() ? xs[i].get<double>() : double(i), ys[i]);
            chart->addSeries(series);
            auto* x_axis = new QValueAxis;
            x_axis->setTitleText(axis_title(figure, "xaxis", "X"));
            // A value axis cannot show names, so its numbers are hidden and the title carries the
            // first and last label, as in "X (Jan – Jun)". Five points span 0 to 4; one point
            // still gets a range of 0 to 1.
            if (!numeric_x) {
                x_axis->setRange(0, std::max<double>(1, double(ys.size()) - 1));
                x_axis->setLabelsVisible(x_labels.size() <= 1);
                if (!x_labels.isEmpty())
                    x_axis->setTitleText(x_axis->titleText() + QStringLiteral(" (") + x_labels.first() + QStringLiteral(" – ")
                                         + x_labels.last() + QStringLiteral(")"));
            }
            chart->addAxis(x_axis, Qt::AlignBottom);
            chart->addAxis(y_axis, Qt::AlignLeft);
            series->attachAxis(x_axis);
            series->attachAxis(y_axis);
        }
        chart->legend()->setVisible(figure["data"].size() > 1);
    } else {
        // The chart was created before the type was known to be drawable, so it has to be freed
        // here.
        delete chart;
        return nullptr;
    }
    colour_chart(chart, theme);
    return chart;
}

// Never returns an empty text for a figure without traces. Labels and values are paired by
// position.
QString text_from_figure(const Figure& figure, int max_lines)
{
    const QString type = first_trace_type(figure);
    if (type.isEmpty())
        return QStringLiteral("No data available");
    const Figure& trace = figure["data"][0];
    QStringList lines{figure_title(figure)};
    QStringList labels;
    std::vector<double> values;
    if (type == QLatin1String("pie")) {
        labels = texts_of(trace.value("labels", Figure::array()));
        values = numbers_of(trace.value("values", Figure::array()));
    } else if (type == QLatin1String("scatter") || type == QLatin1String("bar")) {
        labels = texts_of(trace.value("x", Figure::array()));
        values = numbers_of(trace.value("y", Figure::array()));
    } else {
        return QStringLiteral("Chart type: %1\n(Fallback mode)").arg(type);
    }
    // Lists of different length are cut to the shorter one, so neither is read past its end.
    const qsizetype n = std::min<qsizetype>(labels.size(), qsizetype(values.size()));
    // lines already holds the title, so <= lets through exactly max_lines values. With 20 values
    // and a limit of 12 the result is the title, 12 values and the ellipsis line.
    for (qsizetype i = 0; i < n && lines.size() <= max_lines; ++i)
        lines << labels[i] + QStringLiteral(": ") + (std::isnan(values[size_t(i)]) ? QStringLiteral("–") : format_grouped(values[size_t(i)], 0));
    if (n > max_lines)
        lines << QStringLiteral("…");
    return lines.join(u'\n');
}

} // namespace kestrova::charts
