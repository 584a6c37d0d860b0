/*
 * Lays out a tracker dashboard of filters, cards, two quick charts, insight lines and tabs of
 * plotly charts, and keeps it in step with the records and the theme. A refresh calls
 * select_records(), hands current_data_ to the chart hosts and redoes the remaining figures when
 * they are out of date. A host draws through its builder while visible and otherwise waits until
 * it is shown or asked for its figure. Store signals and style changes are folded into one queued
 * follow-up, and a hidden dashboard catches up in showEvent. build() has to come first, as it
 * creates the widgets the updates write to.
 */
#include "modules/trackers/dashboard/tracker_dashboard_frame.h"

#include "core/base/number_format.h"
#include "modules/trackers/charts/tracker_figure.h"
#include "modules/trackers/dashboard/store_file_cache.h"
#include "kit/charts/plotly_widget.h"
#include "kit/common/static_charts.h"
#include "kit/common/summary_card_widget.h"
#include "kit/themes/theme_utils.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcChartHost, "src.modules.tracker_charts.ChartHost")

namespace kestrova::tracker_charts {

// values runs parallel to texts: the user sees the text, and choices() reports the value at the
// same index. Where values is shorter or empty, the shown text is reported instead. initial is an
// index into texts.
ChartControl ChartControl::list(const QString& key, const QString& label, const QStringList& texts,
                                const QStringList& values, int initial)
{
    ChartControl c;
    c.kind = Kind::List;
    c.key = key;
    c.label = label;
    c.texts = texts;
    c.values = values;
    c.initial = initial;
    return c;
}

ChartControl ChartControl::number(const QString& key, const QString& label, int minimum, int maximum, int initial,
                                  const QString& suffix)
{
    ChartControl c;
    c.kind = Kind::Number;
    c.key = key;
    c.label = label;
    c.minimum = minimum;
    c.maximum = maximum;
    c.initial = initial;
    c.suffix = suffix;
    return c;
}

ChartControl ChartControl::check(const QString& key, const QString& label, bool checked)
{
    ChartControl c;
    c.kind = Kind::Check;
    c.key = key;
    c.label = label;
    c.checked = checked;
    return c;
}

// A redraw button holds no setting, so it gets no key and does not appear in choices().
ChartControl ChartControl::redraw(const QString& label)
{
    ChartControl c;
    c.kind = Kind::Redraw;
    c.label = label;
    return c;
}

// Turns the control descriptions into widgets in the given order and files them by key in one map
// per kind. Keys have to be unique across the kinds: choices() merges the maps, and set_choice()
// stops at the first map that knows the key.
ChartHost::ChartHost(ChartFamily family, const QList<ChartControl>& controls, Builder builder,
                     const QString& error_log, QWidget* parent)
    : QWidget(parent), family_(family), builder_(std::move(builder)), error_log_(error_log)
{
    setMinimumSize(400, 350);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    if (!controls.isEmpty()) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("controls_frame"));
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(5, 3, 5, 3);
        for (const ChartControl& c : controls) {
            switch (c.kind) {
            case ChartControl::Kind::List: {
                row->addWidget(new QLabel(c.label, frame));
                auto* list = new QComboBox(frame);
                list->addItems(c.texts);
                list->setCurrentIndex(c.initial);
                lists_.insert(c.key, list);
                list_values_.insert(c.key, c.values);
                row->addWidget(list);
                // Connected after the filling and preselecting, so these do not run
                // control_changed while plot_ does not exist yet.
                connect(list, &QComboBox::currentIndexChanged, this, &ChartHost::control_changed);
                break;
            }
            case ChartControl::Kind::Number: {
                row->addWidget(new QLabel(c.label, frame));
                auto* box = new QSpinBox(frame);
                // The range has to be set before the value. A new spin box covers 0 to 99, so an
                // initial value of 180 would be cut to 99 if it came first.
                box->setRange(c.minimum, c.maximum);
                box->setValue(c.initial);
                box->setSuffix(c.suffix);
                numbers_.insert(c.key, box);
                row->addWidget(box);
                connect(box, &QSpinBox::valueChanged, this, &ChartHost::control_changed);
                break;
            }
            case ChartControl::Kind::Check: {
                auto* box = new QCheckBox(c.label, frame);
                box->setChecked(c.checked);
                checks_.insert(c.key, box);
                row->addWidget(box);
                connect(box, &QCheckBox::toggled, this, &ChartHost::control_changed);
                break;
            }
            case ChartControl::Kind::Redraw: {
                // Draws the records already held; the store is read again only by the dashboard.
                row->addStretch();
                auto* button = new QPushButton(c.label, frame);
                row->addWidget(button);
                connect(button, &QPushButton::clicked, this, &ChartHost::control_changed);
                break;
            }
            }
        }
        // The redraw button brings its own stretch, which pushes it to the right end. Without one,
        // the stretch is added here so that the controls stay together on the left.
        if (std::none_of(controls.begin(), controls.end(),
                         [](const ChartControl& c) { return c.kind == ChartControl::Kind::Redraw; }))
            row->addStretch();
        layout->addWidget(frame);
    }
    plot_ = new charts::PlotlyWidget(this);
    plot_->setMinimumSize(380, 300);
    layout->addWidget(plot_, 1);
    // Habits and attendance show their first page ("No data available") once
    // shown; to-dos stay blank until their first items.
    stale_ = family_ != ChartFamily::Todos;
}

// Reads the widgets at the moment of the call instead of keeping a copy, so a drawing uses the
// settings as they stand now.
ChartChoices ChartHost::choices() const
{
    ChartChoices out;
    for (auto it = lists_.cbegin(); it != lists_.cend(); ++it) {
        const QStringList& values = list_values_.value(it.key());
        const int index = it.value()->currentIndex();
        // The index is -1 when the list is empty or set_choice() was given something it could not
        // find; currentText() is then empty, and the builder receives an empty string.
        out.insert(it.key(), index >= 0 && index < values.size() ? values[index] : it.value()->currentText());
    }
    for (auto it = numbers_.cbegin(); it != numbers_.cend(); ++it)
        out.insert(it.key(), it.value()->value());
    for (auto it = checks_.cbegin(); it != checks_.cend(); ++it)
        out.insert(it.key(), it.value()->isChecked());
    return out;
}

// Returns the text shown in the list with the key "view", not the value behind it. A chart without
// such a list gives an empty string.
QString ChartHost::view() const
{
    QComboBox* list = lists_.value(QStringLiteral("view"));
    return list ? list->currentText() : QString();
}

void ChartHost::set_view(const QString& view)
{
    // The list is not editable, so a text it does not contain leaves the selection as it was.
    if (QComboBox* list = lists_.value(QStringLiteral("view")))
        list->setCurrentText(view);
}

// Changes the widget itself, so its signal leads to control_changed() just as a click would.
// Setting what is already set emits no signal and causes no drawing. An unknown key is ignored.
void ChartHost::set_choice(const QString& key, const QVariant& value)
{
    if (QComboBox* list = lists_.value(key)) {
        const qsizetype by_value = list_values_.value(key).indexOf(value.toString());
        // The stored values are searched before the shown texts. When neither matches, findText()
        // returns -1 and the selection is cleared.
        list->setCurrentIndex(by_value >= 0 ? int(by_value) : list->findText(value.toString()));
    } else if (QSpinBox* box = numbers_.value(key)) {
        box->setValue(value.toInt());
    } else if (QCheckBox* box = checks_.value(key)) {
        box->setChecked(value.toBool());
    }
}

// Does not mark the chart stale, so a caller has to follow up with update_chart(), as the frame's
// apply_theme() does through refresh_data().
void ChartHost::set_theme(const QString& theme)
{
    theme_ = theme;
    // The theme shows at the next drawing.
}

QString ChartHost::theme() const
{
    return theme_.isEmpty() ? get_current_theme() : theme_;
}

// A hidden chart is just marked, so that several changes made while it is out of view cost one
// drawing when it is shown.
void ChartHost::control_changed()
{
    stale_ = true;
    if (isVisible())
        redraw();
}

void ChartHost::update_chart(std::shared_ptr<const Table> records)
{
    // A null pointer is replaced by an empty table, because redraw() dereferences data_ without a
    // check.
    data_ = records ? std::move(records) : std::make_shared<const Table>();
    // Once rows have arrived this stays true. A to-do chart whose items are later all filtered out
    // is therefore drawn again with the empty table instead of keeping its old picture.
    had_data_ = had_data_ || data_->has_rows();
    stale_ = true;
    if (isVisible())
        redraw();
}

// Draws first when stale, even while hidden, which is why redraw() is const as well. The reference
// points at the member, so the next drawing changes what it shows.
const QJsonObject& ChartHost::figure() const
{
    if (stale_)
        redraw();
    return figure_;
}

void ChartHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Makes up for a drawing put off while the widget was hidden, for instance on a tab that was
    // not open.
    if (stale_)
        redraw();
}

void ChartHost::redraw() const
{
    // Cleared before the builder runs, so a builder that throws is not tried again on each showing
    // but after the next change of records or controls.
    stale_ = false;
    if (!builder_ || (family_ == ChartFamily::Todos && !had_data_))
        return;
    const QString theme = this->theme();
    try {
        figure_ = builder_(*data_, choices());
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        // error_log_ is a message pattern whose place marker takes the text of the exception.
        qCWarning(lcChartHost).noquote() << error_log_.arg(message);
        if (family_ != ChartFamily::Todos)
            return; // the page shown stays
        figure_ = error_figure(message);
    }
    const bool todo = family_ == ChartFamily::Todos;
    // figure_ keeps the builder's output without the theme. figure(), figure_changed and the next
    // drawing thus start from the plain figure, not from one already coloured.
    const QJsonObject themed = apply_theme(figure_, todo ? todo_theme_colors(theme) : tracker_theme_colors(theme));
    // To-dos know two themes: every one but light draws with the dark colours.
    plot_->current_theme = todo && theme != u"light" ? QStringLiteral("dark") : theme;
    plot_->update_chart(charts::Figure::parse(QJsonDocument(themed).toJson(QJsonDocument::Compact).toStdString()));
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
    update_chart({}, QString());
}

QChart* QuickChart::chart() const
{
    return view_->chart();
}

namespace {

// Chart labels are drawn as rich text: names from the files are shown as typed.
QString chart_text(const QString& text)
{
    return text.toHtmlEscaped();
}

// A step of 1, 2 or 5 times a power of ten, at least 1, that splits `top` into about five ticks.
double whole_step(double top)
{
    // The lower limit of 1 keeps the logarithm at 0 or above and the step whole, even for a top of
    // 0. For a top of 120, rough is 24 and power is 10; the tries 10 and 20 are too small, so the
    // step is 50. For a top of 37, rough is 7.4, none of 1, 2 and 5 is enough, and the step is 10.
    const double rough = std::max(1.0, top / 5.0);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return factor * power;
    return 10.0 * power;
}

void scale_counts(QValueAxis* axis, double top)
{
    const double step = whole_step(top);
    // The upper end is rounded up to a whole step: a top of 12 has step 5 and the axis ends at 15.
    // A top of 0 would give an empty range, so at least one step is shown.
    axis->setRange(0, std::max(step, std::ceil(top / step) * step));
    // Dynamic ticks are placed from the anchor at the given interval. The fixed kind would divide
    // the range by a tick count and ignore the step worked out above.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%d"));
}

} // namespace

// Builds a new chart and swaps it in at the end instead of editing the one on view, so nothing of
// the former kind of page, such as axes or a hidden legend, is left over.
void QuickChart::update_chart(const QList<std::pair<QString, double>>& values, const Drawing& drawing)
{
    // The theme is worked out before the comparison below. A drawing that names no theme is
    // therefore still redone after the program's theme has changed.
    const QString theme = drawing.theme.isEmpty() ? get_current_theme() : drawing.theme;
    // A refresh over unchanged figures keeps the drawing instead of building it again.
    if (drawn_once_ && values == values_ && drawing == drawn_ && theme == drawn_theme_)
        return;
    // Until this is set the comparison above is skipped, so a first call with no values still
    // draws its page although they equal the empty fields.
    drawn_once_ = true;
    drawn_ = drawing;
    drawn_theme_ = theme;
    values_ = values;
    const QString& title = drawing.title;
    const StaticChartColours colours = static_chart_colours(theme);
    auto* chart = new QChart;
    chart->setBackgroundBrush(colours.figure_facecolor);
    chart->setPlotAreaBackgroundBrush(colours.axes_facecolor);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleBrush(colours.text_color);
    chart->legend()->setLabelColor(colours.text_color);
    if (values.isEmpty()) {
        chart->setTitle(title.isEmpty() ? QStringLiteral("No data available") : title + QStringLiteral(" — No data available"));
        chart->legend()->hide();
    } else if (kind_ == Kind::Pie) {
        chart->setTitle(title);
        auto* series = new QPieSeries(chart);
        // Colours given by the caller are used when there is exactly one per value; otherwise the
        // slices get a generated palette of matching length.
        const bool by_meaning = drawing.colours.size() == values.size();
        const QList<QColor> palette = by_meaning ? QList<QColor>() : hue_palette(int(values.size()));
        double total = 0;
        for (const auto& [label, v] : values)
            total += v;
        for (qsizetype i = 0; i < values.size(); ++i) {
            // For values 3 and 5 the total is 8 and the first share is 37.5. When the values add
            // up to 0 the share is shown as 0 instead of dividing by it.
            const double share = total > 0 ? values[i].second / total * 100.0 : 0.0;
            auto* slice = series->append(QStringLiteral("%1: %2 (%3%)")
                                             .arg(chart_text(values[i].first), format_grouped(values[i].second, 0),
                                                  format_fixed(share, 1)),
                                         values[i].second);
            slice->setBrush(by_meaning ? QColor(drawing.colours[i]) : palette[i]);
        }
        chart->addSeries(series);
        // Below the pie the legend has the chart's width, so its texts are not cut.
        chart->legend()->setAlignment(Qt::AlignBottom);
    } else {
        chart->setTitle(title);
        auto* set = new QBarSet(drawing.y_title);
        set->setBrush(QColor(QStringLiteral("#2E8B57")));
        QStringList labels;
        double top = 0;
        for (const auto& [label, v] : values) {
            *set << v;
            labels << chart_text(label);
            top = std::max(top, v);
        }
        auto* series = new QBarSeries(chart);
        series->append(set);
        chart->addSeries(series);
        auto* x = new QBarCategoryAxis(chart);
        x->append(labels);
        x->setTitleText(drawing.x_title);
        auto* y = new QValueAxis(chart);
        if (drawing.scale == Scale::Count) {
            scale_counts(y, top);
        } else {
            // Leaves a tenth of headroom above the tallest bar, so a top of 80 asks for 0 to 88
            // before the axis rounds it. With nothing above zero the range is 0 to 1, which avoids
            // an empty one.
            y->setRange(0, top > 0 ? top * 1.1 : 1);
            y->applyNiceNumbers();
        }
        y->setTitleText(drawing.y_title);
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(x), static_cast<QAbstractAxis*>(y)}) {
            axis->setLabelsColor(colours.text_color);
            axis->setTitleBrush(colours.text_color);
            axis->setGridLineColor(colours.grid_color);
        }
        // The order matters: attachAxis() works for a series and an axis that already belong to
        // the chart, so both are added before they are joined.
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        chart->legend()->hide();
    }
    // setChart() hands the former chart back to the caller's care, so it is fetched first and
    // deleted once the new one is in place.
    QChart* old = view_->chart();
    view_->setChart(chart);
    delete old;
}

TrackerDashboardFrame::TrackerDashboardFrame(ChartFamily family, QWidget* parent) : QWidget(parent), family_(family) {}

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

// Runs once for a frame, as it installs the frame's own layout. It keeps cards and charts under
// their keys and names, by which set_card() and update_charts() find them later.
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
        // The caller creates the filter lists; from here on the header owns and deletes them. They
        // are connected just below, so entries and selections made before build() cause no
        // refresh.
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
    // Three cards to a row: the card at index 4 lands in row 1, column 1.
    for (int i = 0; i < cards.size(); ++i) {
        const Card& c = cards[i];
        auto* card = new SummaryCardWidget(c.title, c.initial, c.subtitle, c.icon, kpi);
        cards_.insert(c.key, card);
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
    scroll->setWidget(overview);
    tabs_->addTab(scroll, QStringLiteral("📊 Overview"));

    // A group without charts gets no tab at all. Chart names have to be unique over both groups: a
    // second host with the same name would replace the first in charts_, and the first would
    // receive no records.
    auto add_tabs = [&](const QList<Chart>& list, const QString& label) {
        if (list.isEmpty())
            return;
        auto* inner = new QTabWidget(tabs_);
        for (const Chart& c : list) {
            auto* host = new ChartHost(family_, c.controls, c.builder, c.error_log, inner);
            host->setObjectName(c.name);
            charts_.insert(c.name, host);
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
    // Five minutes in milliseconds. The timer also runs while the page is hidden; the chart hosts
    // then just store the records and draw when shown.
    refresh_timer_->setInterval(300000);
    connect(refresh_timer_, &QTimer::timeout, this, [this] { refresh_data(); });
    refresh_timer_->start();
}

void TrackerDashboardFrame::set_chart_theme(const QString& theme)
{
    for (ChartHost* host : std::as_const(charts_))
        host->set_theme(theme);
}

void TrackerDashboardFrame::set_card(const QString& key, const QString& value)
{
    // A key without a card is ignored.
    if (SummaryCardWidget* c = cards_.value(key))
        c->update_values(value);
}

QStringList TrackerDashboardFrame::insight_texts() const
{
    QStringList texts;
    // The layout ends with a stretch, which has no widget; the cast gives null for it and it is
    // passed over.
    for (int i = 0; i < insights_layout_->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(insights_layout_->itemAt(i)->widget()))
            texts << label->text();
    return texts;
}

void TrackerDashboardFrame::show_insights(const QStringList& texts, const QString& style, bool selectable)
{
    // The style and the selectable flag are appended to the texts so that one comparison covers
    // them. A theme switch changes the style and thus rebuilds the labels even when the texts are
    // the same.
    const QStringList shown = texts + QStringList{style, selectable ? QStringLiteral("1") : QStringLiteral("0")};
    if (shown == shown_insights_)
        return;
    shown_insights_ = shown;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. For the stretch the widget is null, and deleting null does nothing.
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

// The hosts share one table instead of copying it. A host in view draws at once, the others when
// they are shown.
void TrackerDashboardFrame::update_charts(const std::shared_ptr<const Table>& records)
{
    for (const QString& name : std::as_const(chart_order_))
        charts_.value(name)->update_chart(records);
}

void TrackerDashboardFrame::update_quick_charts(const QList<std::pair<QString, double>>& pie, const QString& pie_title,
                                                const QStringList& pie_colours,
                                                const QList<std::pair<QString, double>>& bar, const QString& bar_title,
                                                const QString& bar_x, const QString& bar_y, QuickChart::Scale bar_scale)
{
    const QString theme = chart_theme();
    // A pie reads neither the axis titles nor the scale, so these are just filled in to reach the
    // theme. The bars leave the colour list empty, as they have one fixed colour.
    mini_pie_->update_chart(pie, {pie_title, {}, {}, pie_colours, QuickChart::Scale::Rate, theme});
    mini_bar_->update_chart(bar, {bar_title, bar_x, bar_y, {}, bar_scale, theme});
}

QString tracker_insight_style(const QString& theme)
{
    if (theme == u"dark")
        return QStringLiteral("QLabel { background-color: #252526; border: 1px solid #3e3e42; border-radius: 5px; "
                              "padding: 10px; margin: 2px; color: #ffffff; font-size: 12px; font-weight: normal; }");
    if (theme == u"colorwave")
        return QStringLiteral("QLabel { background-color: #1a1a2e; border: 1px solid #4a3c5a; border-radius: 5px; "
                              "padding: 10px; margin: 2px; color: #ffffff; font-size: 12px; font-weight: normal; }");
    return QStringLiteral("QLabel { background-color: #f8f9fa; border: 1px solid #dee2e6; border-radius: 5px; "
                          "padding: 10px; margin: 2px; color: #000000; font-size: 13px; font-family: Arial; "
                          "font-weight: normal; }");
}

// The hosts are given the records even when select_records() reports no change, so that a theme
// just set on them is drawn. Exceptions end here because the calls come from timers and button
// signals, and Qt's event loop must not be left by one.
void TrackerDashboardFrame::refresh_data()
{
    try {
        if (select_records())
            figures_shown_ = false;
        update_charts(current_data_);
        // Cards, quick charts and insights follow the records: unchanged records, nothing to redo.
        if (figures_shown_)
            return;
        show_figures();
        // Set after show_figures() has returned. If it throws, the flag stays false and the next
        // refresh tries again.
        figures_shown_ = true;
    } catch (const std::exception& e) {
        report_refresh_error(QString::fromUtf8(e.what()));
    }
}

void TrackerDashboardFrame::apply_theme(const QString& theme)
{
    if (theme == theme_)
        return; // followed already
    // Stored before the refresh, since chart_theme() reads it while the figures are drawn.
    theme_ = theme;
    set_chart_theme(theme);
    // Quick charts and insight labels carry the theme's colours in them, so they have to be redone
    // although the records may be the same.
    figures_shown_ = false;
    refresh_data();
}

QString TrackerDashboardFrame::chart_theme() const
{
    return theme_.isEmpty() ? get_current_theme() : theme_;
}

void TrackerDashboardFrame::watch(StoreFileCache* file)
{
    connect(file, &StoreFileCache::changed, this, [this] {
        // The flag stays set while the page is hidden and the follow-up returns early;
        // refresh_if_changed() clears it at the next showing.
        files_changed_ = true;
        schedule_follow_up();
    });
}

// Run after the handler that announced the change (a tick, a theme switch) has returned, once for a burst.
void TrackerDashboardFrame::schedule_follow_up()
{
    if (follow_up_queued_)
        return;
    follow_up_queued_ = true;
    // With this as context object the call is dropped if the frame is destroyed before the event
    // loop gets to it.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change announced during the follow-up queues another one.
        follow_up_queued_ = false;
        if (!isVisible())
            return; // the next showing catches up
        if (theme_ != get_current_theme())
            follow_theme(get_current_theme());
        if (files_changed_)
            refresh_if_changed();
    });
}

void TrackerDashboardFrame::refresh_if_changed()
{
    // Cleared before the records are read. A change announced during the reading sets it again and
    // is not lost.
    files_changed_ = false;
    try {
        if (!select_records())
            return;
        // Unlike refresh_data(), unchanged records have returned by now without touching the
        // charts. The flag is false during the updates, so a failure in them leaves the figures to
        // be redone by the next refresh.
        figures_shown_ = false;
        update_charts(current_data_);
        show_figures();
        figures_shown_ = true;
    } catch (const std::exception& e) {
        report_refresh_error(QString::fromUtf8(e.what()));
    }
}

void TrackerDashboardFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Records written while out of view (some stores write their files
    // without announcing it) and a theme switched meanwhile show now.
    if (theme_ != get_current_theme())
        follow_theme(get_current_theme());
    refresh_if_changed();
}

void TrackerDashboardFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme switch can send both events, and the queue folds them into one run. A style change
    // that leaves the theme's name the same causes no redrawing, because the follow-up compares
    // the names first.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        schedule_follow_up();
}

} // namespace kestrova::tracker_charts
