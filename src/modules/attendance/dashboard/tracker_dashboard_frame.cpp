/*
 * Builds the widgets of a tracker dashboard and keeps pointers to the parts that change later.
 * build() has to run before cards, insights or quick charts are updated, because it creates them
 * and several methods use them without a check. Filter changes, the Refresh button and the timer
 * all end in refresh_data(), which the derived class supplies and from which it can pass new
 * values back through the update methods. ChartHost puts off building a figure until it is visible
 * or asked for, whereas QuickChart draws at once.
 */
#include "modules/attendance/dashboard/tracker_dashboard_frame.h"

#include "core/base/number_format.h"
#include "ui/common/static_charts.h"
#include "ui/common/summary_card_widget.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova::tracker_charts {

// With an empty view list no combo box is made and views_ stays null; view() and set_view() allow
// for that, and the builder then receives an empty view name.
ChartHost::ChartHost(const QStringList& views, Builder builder, const QString& fallback_text, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder))
{
    setMinimumSize(400, 350);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    if (!views.isEmpty()) {
        auto* controls = new QHBoxLayout;
        controls->addWidget(new QLabel(tr("View:"), this));
        views_ = new QComboBox(this);
        views_->addItems(views);
        controls->addWidget(views_);
        controls->addStretch();
        layout->addLayout(controls);
        // Connected after addItems(), so filling the list does not count as a choice. While the
        // chart is hidden, a new view just marks the figure stale, and showEvent() or figure()
        // builds it later.
        connect(views_, &QComboBox::currentTextChanged, this, [this] {
            stale_ = true;
            if (isVisible())
                redraw();
        });
    }
    fallback_ = new QLabel(fallback_text, this);
    fallback_->setAlignment(Qt::AlignCenter);
    fallback_->setWordWrap(true);
    fallback_->setStyleSheet(QStringLiteral("color: orange; font-size: 12px; padding: 20px;"));
    layout->addWidget(fallback_, 1);
}

QString ChartHost::view() const
{
    return views_ ? views_->currentText() : QString();
}

void ChartHost::set_view(const QString& view)
{
    // A text that is not in the list is ignored, as the combo box is not editable. A real change
    // goes through currentTextChanged and so takes the same path as a choice made by the user.
    if (views_)
        views_->setCurrentText(view);
}

// Keeps its own copy of the records, so a later change of view or a first showing can build the
// figure without the caller. Three updates while hidden lead to one build, from the last records.
void ChartHost::update_chart(const Table& records)
{
    data_ = records;
    stale_ = true;
    if (isVisible())
        redraw();
}

// Can run the builder and emit figure_changed although it is const. The reference points at
// figure_, whose content the next redraw() replaces, so copy it if it has to last.
const QJsonObject& ChartHost::figure() const
{
    if (stale_)
        redraw();
    return figure_;
}

void ChartHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        redraw();
}

// Const so that figure() can call it, which is why figure_ and stale_ are mutable. Without a
// builder the figure stays an empty object and no signal is sent.
void ChartHost::redraw() const
{
    // Cleared before the signal goes out: a slot that calls figure() gets the new figure, whereas
    // a flag still set would send it back into redraw() without end.
    stale_ = false;
    if (!builder_)
        return;
    figure_ = builder_(data_, view());
    emit figure_changed(figure_);
}

QuickChart::QuickChart(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QChartView(this);
    view_->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(view_);
    setMinimumHeight(300);
    // Starts with an empty chart, so the no-data title is there before the first records arrive.
    update_chart({}, QString());
}

// Makes a complete new QChart for each call and swaps it in at the end, so no series, axis or
// colour of the former values has to be undone. The axis titles matter for bars alone.
void QuickChart::update_chart(const QList<std::pair<QString, double>>& values, const QString& title,
                              const QString& x_title, const QString& y_title)
{
    values_ = values;
    // Colours are fixed while the chart is made, so a change of theme shows at the next update and
    // not in a chart already drawn.
    const StaticChartColours colours = static_chart_colours(static_chart_theme());
    auto* chart = new QChart;
    chart->setBackgroundBrush(colours.figure_facecolor);
    chart->setPlotAreaBackgroundBrush(colours.axes_facecolor);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleBrush(colours.text_color);
    chart->legend()->setLabelColor(colours.text_color);
    // Comes before the test of the kind, so pie and bars treat empty values alike. The title
    // "Status" becomes "Status — No data available".
    if (values.isEmpty()) {
        chart->setTitle(title.isEmpty() ? QStringLiteral("No data available") : title + QStringLiteral(" — No data available"));
        chart->legend()->hide();
    } else if (kind_ == Kind::Pie) {
        chart->setTitle(title);
        auto* series = new QPieSeries(chart);
        const QList<QColor> palette = hue_palette(int(values.size()));
        // Shares are worked out from the sum: 3 and 1 give 4, hence 75.0% and 25.0% in the slice
        // labels. If all values are zero the share is set to 0, which avoids dividing by zero.
        double total = 0;
        for (const auto& [label, v] : values)
            total += v;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const double share = total > 0 ? values[i].second / total * 100.0 : 0.0;
            auto* slice = series->append(QStringLiteral("%1: %2 (%3%)")
                                             .arg(values[i].first, format_grouped(values[i].second, 0),
                                                  format_fixed(share, 1)),
                                         values[i].second);
            slice->setBrush(palette[i]);
        }
        chart->addSeries(series);
        chart->legend()->setAlignment(Qt::AlignRight);
    } else {
        chart->setTitle(title);
        // One bar set holds all values, and the labels are collected in the same order, so a bar
        // and its label match by position. Labels have to differ from one another, because the
        // axis keeps each category once.
        auto* set = new QBarSet(y_title);
        set->setBrush(QColor(QStringLiteral("#2E8B57")));
        QStringList labels;
        double top = 0;
        for (const auto& [label, v] : values) {
            *set << v;
            labels << label;
            top = std::max(top, v);
        }
        auto* series = new QBarSeries(chart);
        series->append(set);
        chart->addSeries(series);
        auto* x = new QBarCategoryAxis(chart);
        x->append(labels);
        x->setTitleText(x_title);
        auto* y = new QValueAxis(chart);
        // Leaves a tenth of headroom: a highest value of 80 gives an axis up to 88. When no value
        // is above zero the axis runs to 1, since a range from 0 to 0 would have no height.
        y->setRange(0, top > 0 ? top * 1.1 : 1);
        y->setTitleText(y_title);
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(x), static_cast<QAbstractAxis*>(y)}) {
            axis->setLabelsColor(colours.text_color);
            axis->setTitleBrush(colours.text_color);
            axis->setGridLineColor(colours.grid_color);
        }
        // Qt wants both the series and the axes in the chart before they are attached, so the
        // order of addSeries(), addAxis() and attachAxis() matters.
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        chart->legend()->hide();
    }
    // setChart() hands the former chart back to the caller, so it is fetched first and deleted
    // after the swap. Its series and axes go with it; without the delete each update would leak a
    // chart.
    QChart* old = view_->chart();
    view_->setChart(chart);
    delete old;
}

TrackerDashboardFrame::TrackerDashboardFrame(QWidget* parent) : QWidget(parent) {}

namespace {

QLabel* section_title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("sectionTitle"));
    QFont font = label->font();
    font.setPointSize(14);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// Meant to be called once per object, as it installs the top layout and fills the card and chart
// maps. refresh_data() is connected but not called here, so the derived class decides when the
// first data is read.
void TrackerDashboardFrame::build(const QString& title, const QList<std::pair<QString, QComboBox*>>& filters,
                                  const QList<Card>& cards, const QList<Chart>& interactive,
                                  const QList<Chart>& advanced, bool closing_stretch)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("dashboardHeader"));
    auto* header_layout = new QHBoxLayout(header);
    auto* title_label = new QLabel(title, header);
    title_label->setObjectName(QStringLiteral("dashboardTitle"));
    QFont title_font = title_label->font();
    title_font.setPointSize(18);
    title_font.setBold(true);
    title_label->setFont(title_font);
    header_layout->addWidget(title_label);
    header_layout->addStretch();
    for (const auto& [label, combo] : filters) {
        header_layout->addWidget(new QLabel(label, header));
        // The combo box comes from the caller and from here on is owned by the header. Its signal
        // is connected below, so a value chosen before build() does not start a refresh.
        combo->setParent(header);
        header_layout->addWidget(combo);
        connect(combo, &QComboBox::currentTextChanged, this, [this] { refresh_data(); });
    }
    auto* refresh = new QPushButton(QStringLiteral("🔄 Refresh"), header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QPushButton::clicked, this, [this] { refresh_data(); });
    header_layout->addWidget(refresh);
    layout->addWidget(header);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("analyticsTabWidget"));
    layout->addWidget(tabs_, 1);

    auto* scroll = new QScrollArea(tabs_);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* overview = new QWidget(scroll);
    auto* overview_layout = new QVBoxLayout(overview);
    overview_layout->setSpacing(20);
    overview_layout->addWidget(section_title(QStringLiteral("Key Performance Indicators"), overview));
    auto* kpi = new QFrame(overview);
    kpi->setObjectName(QStringLiteral("kpiFrame"));
    kpi->setMinimumHeight(200);
    auto* grid = new QGridLayout(kpi);
    for (int i = 0; i < cards.size(); ++i) {
        const Card& c = cards[i];
        // The arguments follow the order of SummaryCardWidget, which differs from the field order
        // of Card: initial value and subtitle come before the icon. As all are strings, a mix-up
        // would compile.
        auto* card = new SummaryCardWidget(c.title, c.initial, c.subtitle, c.icon, kpi);
        // Keys have to be distinct: a second card with the same key would take over the map entry,
        // and the first would stay on screen with its initial value.
        cards_.insert(c.key, card);
        // Three cards to a row: index 4 lands in row 1, column 1, and six cards fill two rows.
        grid->addWidget(card, i / 3, i % 3);
    }
    overview_layout->addWidget(kpi);
    overview_layout->addWidget(section_title(QStringLiteral("Quick Analytics"), overview));
    auto* charts = new QFrame(overview);
    charts->setObjectName(QStringLiteral("chartsFrame"));
    auto* charts_layout = new QHBoxLayout(charts);
    mini_pie_ = new QuickChart(QuickChart::Kind::Pie, charts);
    mini_bar_ = new QuickChart(QuickChart::Kind::Bar, charts);
    charts_layout->addWidget(mini_pie_, 1);
    charts_layout->addWidget(mini_bar_, 1);
    overview_layout->addWidget(charts);
    overview_layout->addWidget(section_title(QStringLiteral("Insights & Recommendations"), overview));
    insights_frame_ = new QFrame(overview);
    insights_frame_->setObjectName(QStringLiteral("insightsFrame"));
    insights_layout_ = new QVBoxLayout(insights_frame_);
    overview_layout->addWidget(insights_frame_);
    if (closing_stretch)
        overview_layout->addStretch();
    // The overview gets its layout and content before it is handed to the scroll area, which needs
    // the layout to be in place by then.
    scroll->setWidget(overview);
    tabs_->addTab(scroll, QStringLiteral("📊 Overview"));

    const QString fallback = QStringLiteral("Interactive charts require QWebEngineWidgets.");
    auto add_tabs = [&](const QList<Chart>& list, const QString& label) {
        // An empty list adds no outer tab, so a dashboard without advanced charts does not show a
        // blank page.
        if (list.isEmpty())
            return;
        auto* inner = new QTabWidget(tabs_);
        for (const Chart& c : list) {
            auto* host = new ChartHost(c.views, c.builder, fallback, inner);
            host->setObjectName(c.name);
            charts_.insert(c.name, host);
            // The hash has no fixed order, so the names are also kept in the order of the tabs for
            // update_charts().
            chart_order_ << c.name;
            inner->addTab(host, c.tab);
        }
        tabs_->addTab(inner, label);
    };
    add_tabs(interactive, QStringLiteral("📈 Interactive Charts"));
    add_tabs(advanced, QStringLiteral("🔬 Advanced Analytics"));
}

void TrackerDashboardFrame::start_refresh_timer()
{
    refresh_timer_ = new QTimer(this);
    // The interval is in milliseconds: 300000 / 1000 / 60 is five minutes, and the first tick
    // comes only after that time, so the caller does the first refresh itself.
    refresh_timer_->setInterval(300000);
    connect(refresh_timer_, &QTimer::timeout, this, [this] { refresh_data(); });
    refresh_timer_->start();
}

void TrackerDashboardFrame::set_card(const QString& key, const QString& value)
{
    // value() gives a null pointer for an unknown key, so a misspelled key is passed over without
    // a message.
    if (SummaryCardWidget* c = cards_.value(key))
        c->update_values(value);
}

QStringList TrackerDashboardFrame::insight_texts() const
{
    QStringList texts;
    // Reads the texts back from the labels on screen. The closing stretch has no widget, so the
    // cast yields null and it is skipped.
    for (int i = 0; i < insights_layout_->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(insights_layout_->itemAt(i)->widget()))
            texts << label->text();
    return texts;
}

void TrackerDashboardFrame::show_insights(const QStringList& texts, const QString& style, bool selectable)
{
    // takeAt() passes on the layout item but not its widget, so both are deleted. This also takes
    // out the stretch of the former call, where widget() is null and deleting it does nothing;
    // otherwise a stretch would be left between old and new labels.
    while (QLayoutItem* item = insights_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& text : texts) {
        auto* label = new QLabel(insights_frame_);
        label->setTextFormat(Qt::PlainText); // names in the texts are shown as written
        label->setText(text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        if (selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setStyleSheet(style);
        insights_layout_->addWidget(label);
    }
    insights_layout_->addStretch();
}

void TrackerDashboardFrame::update_charts(const Table& records)
{
    // Hosts out of sight just store the records, so the cost of this loop is a copy of the table
    // per chart plus the figure of a visible one.
    for (const QString& name : std::as_const(chart_order_))
        charts_.value(name)->update_chart(records);
}

void TrackerDashboardFrame::update_quick_charts(const QList<std::pair<QString, double>>& pie, const QString& pie_title,
                                                const QList<std::pair<QString, double>>& bar, const QString& bar_title,
                                                const QString& bar_x, const QString& bar_y)
{
    mini_pie_->update_chart(pie, pie_title);
    mini_bar_->update_chart(bar, bar_title, bar_x, bar_y);
}

QString tracker_insight_style(const QString& theme)
{
    if (theme == u"dark")
        return QStringLiteral("QLabel { background-color: #252526; border: 1px solid #3e3e42; border-radius: 5px; "
                              "padding: 10px; margin: 2px; color: #ffffff; font-size: 12px; font-weight: normal; }");
    if (theme == u"colorwave")
        return QStringLiteral("QLabel { background-color: #1a1a2e; border: 1px solid #4a3c5a; border-radius: 5px; "
                              "padding: 10px; margin: 2px; color: #ffffff; font-size: 12px; font-weight: normal; }");
    // Any other theme name, an empty one included, gets the light style.
    return QStringLiteral("QLabel { background-color: #f8f9fa; border: 1px solid #dee2e6; border-radius: 5px; "
                          "padding: 10px; margin: 2px; color: #000000; font-size: 13px; font-family: Arial; "
                          "font-weight: normal; }");
}

} // namespace kestrova::tracker_charts
