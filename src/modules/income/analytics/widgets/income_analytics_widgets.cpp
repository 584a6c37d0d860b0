/*
 * Builds the income analytics screen as Qt widgets: a dashboard with tabs for key figures, charts
 * and deeper analysis, plus the cards, panels and placeholders it is made of. The dashboard's
 * refresh_data() is the hub: it loads the records, narrows them to the picked dates and stores
 * them in current_data_, then hands that one table to the cards, the text summaries, the charts,
 * the insights box and the analysis panels. Date edits, the Refresh button, a timer, later shows
 * and theme changes lead back to it. When there are no records or loading fails, built-in sample
 * rows stand in, and showing_sample_ then marks the screen, keeps real expenses out of the
 * analysis and blocks export.
 */
#include "modules/income/analytics/widgets/income_analytics_widgets.h"

#include "core/base/number_format.h"
#include "kit/themes/theme_utils.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "modules/income/charts/income_chart_widgets.h"
#include "modules/income/models/income_data_model.h"
#include "kit/themes/design_tokens.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::income::analytics {

namespace {

// Logging rules match on this string, so a rule written for the category stops applying if the
// text changes.
Q_LOGGING_CATEGORY(lcIncomeDashboard, "src.modules.income.analytics.widgets.IncomeAnalyticsDashboard")

QString percent(double value)
{
    // The value must already be on a 0 to 100 scale, as nothing is multiplied here: 49.09 stands
    // for 49.09 percent, not for a share of 1.
    return format_fixed(value, 1) + u"%"_s;
}

// Plain text is forced because QLabel would otherwise guess the format, and a source name or note
// that looks like HTML would be rendered as markup. The parent may be null when the label goes
// straight into a layout that belongs to a widget, since adding it there gives it that widget as
// parent.
QLabel* styled(const QString& text, const QString& css, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    label->setWordWrap(wrap);
    return label;
}

// Empties a panel before it is filled again. takeAt() hands over the layout item but not the
// widget in it, so the two are released separately. Widgets are found one level deep, which suits
// the panels because their layouts hold frames and labels directly; a nested layout added there
// would leave its widgets behind.
void clear_layout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop. Without the detaching, the old labels would
            // still be children of the group box and panel_texts() would return them together with
            // the new ones.
            w->setParent(nullptr); // out of the panel at once, deleted later
            w->deleteLater();
        }
        delete item;
    }
}

// Colours for one theme, kept as pointers to string literals, which live as long as the program,
// so copying or returning a set needs no ownership.
struct CardColours {
    const char16_t *border, *hover, *title, *value, *subtitle;
};

// The match is exact and case-sensitive. An unknown name gives null instead of a default, and the
// caller decides what that means; apply_theme() then keeps the sheet the card already has.
const CardColours* card_colours(const QString& theme)
{
    // The sets are static so that the returned pointers stay valid after the function ends.
    static const CardColours dark{u"#3e3e42", u"#0e639c", u"#cccccc", u"#ffffff", u"#aaaaaa"};
    static const CardColours light{u"#e0e0e0", u"#0078d4", u"#666666", u"#333333", u"#6e6e6e"};
    static const CardColours colorwave{u"#4a3c5a", u"#e91e63", u"#e0e0e0", u"#ffffff", u"#d0d0d0"};
    if (theme == u"dark"_s)
        return &dark;
    if (theme == u"light"_s)
        return &light;
    if (theme == u"colorwave"_s)
        return &colorwave;
    return nullptr;
}

} // namespace

// ---- card ----

IncomeSummaryCard::IncomeSummaryCard(const QString& title, const QString& value, const QString& subtitle,
                                     QWidget* parent, const QString& theme)
    : QFrame(parent)
{
    // The style sheet in apply_theme() selects the card by this name, so the two must change
    // together.
    setObjectName(u"summaryCard"_s);
    setFrameStyle(QFrame::Box);
    setMinimumSize(200, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    // Creates one of the three centred texts. The object name passed in is the one the card's
    // style sheet uses to give that text its colour, while size and weight are set through the
    // font and so survive a theme change.
    const auto make = [this](const QString& text, const char16_t* name, int points, bool bold) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromUtf16(name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPointSize(points);
        font.setBold(bold);
        label->setFont(font);
        return label;
    };
    title_ = make(title, u"summaryCardTitle", 11, true);
    value_ = make(value, u"summaryCardValue", 28, true);
    subtitle_ = make(subtitle, u"summaryCardSubtitle", 10, false);
    layout->addWidget(title_);
    layout->addSpacing(8);
    layout->addWidget(value_);
    layout->addSpacing(5);
    layout->addWidget(subtitle_);
    layout->addStretch(2);
    apply_theme(theme);
}

// Can be called again at any time, as the new sheet replaces the old one whole. The border rule
// names the card because QLabel is itself a QFrame: a bare QFrame selector would draw a border
// around each of the three texts too.
void IncomeSummaryCard::apply_theme(const QString& theme)
{
    const CardColours* c = card_colours(theme);
    if (!c)
        return;
    // One sheet on the card for the frame and its three texts.
    setStyleSheet(u"QFrame#summaryCard { border: 2px solid %1; border-radius: 8px; padding: 10px; }"
                  u" QFrame#summaryCard:hover { border-color: %2; }"
                  u" QLabel#summaryCardTitle { color: %3; } QLabel#summaryCardValue { color: %4; }"
                  u" QLabel#summaryCardSubtitle { color: %5; }"_s.arg(QString::fromUtf16(c->border),
                                                                     QString::fromUtf16(c->hover),
                                                                     QString::fromUtf16(c->title),
                                                                     QString::fromUtf16(c->value),
                                                                     QString::fromUtf16(c->subtitle)));
}

// Leaving out the subtitle keeps the one on show, while passing an empty string clears it. The
// dashboard relies on the first case when it refreshes the figures.
void IncomeSummaryCard::update_value(const QString& value, const std::optional<QString>& subtitle)
{
    value_->setText(value);
    if (subtitle)
        subtitle_->setText(*subtitle);
}

QString IncomeSummaryCard::value_text() const
{
    return value_->text();
}

QString IncomeSummaryCard::subtitle_text() const
{
    return subtitle_->text();
}

// ---- advanced analytics ----

AdvancedIncomeAnalyticsWidget::AdvancedIncomeAnalyticsWidget(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(20);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // The position is the panel's identity: 0 is flow, 1 is diversification, 2 is forecasts.
    // update_analysis() fills containers_ by these numbers and panel_texts() reads boxes_ by them,
    // so a new order here must be carried over to both.
    const QString titles[3] = {u"Income vs Expense Flow Analysis"_s, u"Income Source Diversification"_s,
                               u"Earning Potential Forecasts"_s};
    for (int i = 0; i < 3; ++i) {
        boxes_[i] = new QGroupBox(titles[i], content);
        // The layout is installed on the group box, so whatever is added to the container becomes
        // a descendant of that box. That is how panel_texts() can find the labels.
        containers_[i] = new QVBoxLayout(boxes_[i]);
        column->addWidget(boxes_[i]);
    }
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

// Restyles the three group boxes at once, but the texts inside keep the colours they were drawn
// with. They take the new theme at the next update_analysis(), which reads current_theme_.
void AdvancedIncomeAnalyticsWidget::set_theme(const QString& theme)
{
    current_theme_ = theme;
    const TokenGroup colours = tokens_to_dict(get_tokens(theme)).value(u"colors"_s);
    for (QGroupBox* box : boxes_)
        box->setStyleSheet(u"QGroupBox { border: 2px solid %1; border-radius: 8px; margin-top: 10px; padding-top: 10px;"
                           u" font-weight: bold; } QGroupBox::title { subcontrol-origin: margin; left: 10px;"
                           u" padding: 0 5px 0 5px; }"_s.arg(colours.value(u"primary_border"_s)));
}

// Returns the label texts of one panel, including those nested inside its frames, because
// findChildren() searches the whole subtree. An index outside 0 to 2 gives an empty list. The
// group box's own title is not a label and is not included.
QStringList AdvancedIncomeAnalyticsWidget::panel_texts(int panel) const
{
    QStringList texts;
    if (panel < 0 || panel > 2)
        return texts;
    for (const QLabel* label : boxes_[panel]->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Redraws the three panels from scratch. A null expenses pointer means that no expense listing is
// at hand. The analysis is computed before the first panel is cleared, so if the engine throws,
// the previous panels stay on screen.
void AdvancedIncomeAnalyticsWidget::update_analysis(const Table& income, const Table* expenses)
{
    try {
        const ComprehensiveAnalysis a = engine_.get_comprehensive_analysis(income, expenses);
        // Read again on every call because the colours are written into each label's own sheet and
        // do not follow a later theme change.
        const TokenGroup c = tokens_to_dict(get_tokens(current_theme_)).value(u"colors"_s);
        const QString border = c.value(u"primary_border"_s), primary = c.value(u"text_primary"_s),
                      secondary = c.value(u"text_secondary"_s), info = c.value(u"info"_s),
                      success = c.value(u"success"_s), warning = c.value(u"warning"_s), error = c.value(u"error"_s);
        // The result ends with a semicolon so that callers can append more declarations, such as a
        // font size or a margin, directly after it.
        const auto colour = [](const QString& value, bool bold = false) -> QString {
            return u"color: "_s + value + (bold ? u"; font-weight: bold;"_s : u";"_s);
        };
        // Adds an outlined frame to a panel. The rule is tied to the frame's object name; without
        // that the border, padding and margin would also reach the labels inside, which are frames
        // as well.
        const auto card = [&](QVBoxLayout* into, const char16_t* name) {
            auto* frame = new QFrame;
            frame->setObjectName(QString::fromUtf16(name));
            frame->setStyleSheet(u"QFrame#%1 { border: 1px solid %2; border-radius: 5px; padding: 10px; margin: 5px; }"_s
                                     .arg(frame->objectName(), border));
            into->addWidget(frame);
            return frame;
        };
        // The label is made without a parent and gets one when the caller adds it to a layout.
        // Word wrap matters here, as the panels' scroll area has no horizontal scroll bar to reach
        // a long sentence.
        const auto recommendation = [&](const QString& text, const QString& in_colour, int top) {
            return styled(u"💡 "_s + text, colour(in_colour) + u" font-style: italic; margin-top: %1px;"_s.arg(top),
                          nullptr, true);
        };
        const auto empty = [&](QVBoxLayout* into, const QString& text) {
            into->addWidget(styled(text, colour(secondary) + u" font-style: italic;"_s, nullptr));
        };

        clear_layout(containers_[0]);
        if (a.income_expense_flows.empty())
            empty(containers_[0], u"No expense data available for flow analysis."_s);
        // Shows at most the first six periods in the order the engine returns them; nothing is
        // sorted here.
        for (size_t i = 0; i < a.income_expense_flows.size() && i < 6; ++i) {
            const IncomeFlowAnalysis& f = a.income_expense_flows[i];
            QFrame* frame = card(containers_[0], u"flowFrame");
            auto* v = new QVBoxLayout(frame);
            auto* head = new QHBoxLayout;
            head->addWidget(styled(f.period, colour(info, true), frame));
            head->addStretch();
            // The first match wins. Any trend text containing "Positive" is green, so qualified
            // forms of it count too, whereas the other names must match exactly. A trend not
            // listed here falls back to the secondary text colour.
            const QString trend_colour = f.trend.contains(u"Positive"_s) ? success
                                         : f.trend == u"Balanced"_s || f.trend == u"Cautionary"_s ? warning
                                         : f.trend == u"Negative"_s || f.trend == u"Critical"_s   ? error
                                                                                                  : secondary;
            head->addWidget(styled(f.trend, colour(trend_colour, true), frame));
            v->addLayout(head);
            auto* grid = new QGridLayout;
            grid->addWidget(styled(u"Income: "_s + format_money(f.total_income, 0), colour(success), frame), 0, 0);
            grid->addWidget(styled(u"Expenses: "_s + format_money(f.total_expenses, 0), colour(error), frame), 0, 1);
            // A net flow of exactly 0 counts as good and is drawn in the success colour.
            grid->addWidget(styled(u"Net Flow: "_s + format_money(f.net_flow, 0), colour(f.net_flow >= 0 ? success : error, true),
                                   frame),
                            1, 0);
            // An infinite ratio, as a division by zero expenses would give, is shown as a symbol
            // instead of being passed to the number formatter.
            const QString ratio = std::isinf(f.flow_ratio) ? u"∞"_s : format_fixed(f.flow_ratio, 2);
            grid->addWidget(styled(u"I/E Ratio: "_s + ratio, colour(info), frame), 1, 1);
            v->addLayout(grid);
            v->addWidget(recommendation(f.recommendation, secondary, 5));
        }

        clear_layout(containers_[1]);
        if (a.diversification_metrics.empty())
            empty(containers_[1], u"No income source data available for diversification analysis."_s);
        // Counts the sources actually drawn, not those looked at. A source below 1 percent is
        // skipped without using up one of the eight places: 0.9 is passed over, 1.0 is shown.
        int shown = 0;
        for (const DiversificationMetrics& m : a.diversification_metrics) {
            if (shown >= 8)
                break;
            if (m.contribution_percent < 1)
                continue;
            ++shown;
            QFrame* frame = card(containers_[1], u"metricFrame");
            auto* v = new QVBoxLayout(frame);
            auto* head = new QHBoxLayout;
            head->addWidget(styled(m.source_name, colour(primary, true) + u" font-size: 14px;"_s, frame));
            head->addStretch();
            // The tokens' orange and green are made for fills; as text the theme's tone shades read.
            const QString risk_tone = m.risk_level == u"High"_s     ? u"error"_s
                                      : m.risk_level == u"Medium"_s ? u"warning"_s
                                      : m.risk_level == u"Low"_s    ? u"success"_s
                                                                    : u"info"_s;
            // No css is given here because set_tone() on the next line supplies the colour and the
            // weight.
            QLabel* risk = styled(u"Risk: "_s + m.risk_level, {}, frame);
            set_tone(risk, risk_tone, u"font-weight: bold;"_s);
            head->addWidget(risk);
            v->addLayout(head);
            auto* grid = new QGridLayout;
            grid->addWidget(styled(u"Contribution: "_s + percent(m.contribution_percent), colour(primary), frame), 0, 0);
            grid->addWidget(styled(u"Consistency: "_s + percent(m.consistency_score), colour(primary), frame), 0, 1);
            // Growth must be above 0 to be drawn as success, so an unchanged source with 0 growth
            // takes the error colour, unlike a net flow of 0 in the first panel.
            grid->addWidget(styled(u"Growth: "_s + percent(m.growth_rate), colour(m.growth_rate > 0 ? success : error),
                                   frame),
                            1, 0);
            v->addLayout(grid);
            auto* bar = new QProgressBar(frame);
            bar->setRange(0, 100);
            // The bar takes whole numbers, so 45.9 fills it to 45 while the label above keeps the
            // decimal. QProgressBar ignores a value outside its range, so the contribution has to
            // lie between 0 and 100 to show.
            bar->setValue(int(m.contribution_percent));
            bar->setStyleSheet(u"QProgressBar::chunk { background-color: "_s + info + u"; }"_s);
            v->addWidget(bar);
            v->addWidget(recommendation(m.recommendation, secondary, 5));
        }

        clear_layout(containers_[2]);
        if (a.earning_forecasts.empty())
            empty(containers_[2], u"Insufficient data for earning forecasts."_s);
        // At most five forecasts are drawn, again in the engine's order.
        for (size_t i = 0; i < a.earning_forecasts.size() && i < 5; ++i) {
            const EarningForecast& f = a.earning_forecasts[i];
            QFrame* frame = card(containers_[2], u"forecastFrame");
            auto* v = new QVBoxLayout(frame);
            auto* head = new QHBoxLayout;
            head->addWidget(styled(f.period, colour(warning, true), frame));
            head->addStretch();
            head->addWidget(
                styled(u"Growth: "_s + percent(f.growth_rate), colour(f.growth_rate > 0 ? success : error, true), frame));
            v->addLayout(head);
            v->addWidget(styled(u"Predicted Earnings: "_s + format_money(f.predicted_amount, 0),
                                colour(info, true) + u" font-size: 16px;"_s, frame));
            v->addWidget(styled(u"Range: "_s + format_money(f.confidence_interval.first, 0) + u" - "_s
                                    + format_money(f.confidence_interval.second, 0),
                                colour(secondary), frame));
            // The heading is added together with the list, so a forecast without factors does not
            // show a lone "Key Factors:" line.
            if (!f.factors.isEmpty()) {
                v->addWidget(styled(u"Key Factors:"_s, colour(primary, true) + u" margin-top: 10px;"_s, frame));
                for (const QString& factor : f.factors)
                    v->addWidget(styled(u"• "_s + factor, colour(secondary) + u" margin-left: 15px;"_s, frame));
            }
            v->addWidget(recommendation(f.recommendation, success, 10));
        }
    } catch (const std::exception& error) {
        // A failure is logged and not passed on, so refresh_data(), which calls this near its end,
        // still goes on to emit refreshed(). If the error came while drawing, the panels stay as
        // far as they were filled.
        qCCritical(lcIncomeDashboard).noquote() << u"Error updating advanced analytics: "_s + QString::fromUtf8(error.what());
    }
}

// ---- chart placeholder ----

ChartPlaceholder::ChartPlaceholder(const QString& title, const QString& message, QWidget* parent) : QFrame(parent)
{
    // Takes the place of a chart whose construction failed, so that its tab still exists and tells
    // the user what belongs there.
    setObjectName(u"chartPlaceholder"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(u"placeholderTitle"_s);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPointSize(18);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* body = new QLabel(message, this);
    body->setObjectName(u"placeholderMessage"_s);
    body->setTextFormat(Qt::PlainText);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setStyleSheet(u"color: #cccccc; font-size: 14px; margin: 20px;"_s);
    layout->addWidget(body);
    layout->addStretch();
}

// ---- dashboard ----

Table IncomeAnalyticsDashboard::sample_data()
{
    // Three fixed rows shown when there are no real records. The columns are added in the same
    // order in which row() below lists its cells, 19 in all, so a column added here needs a cell
    // there at the same position.
    Table t(QStringList{u"date"_s});
    const QStringList numbers{u"zomato"_s,        u"swiggy"_s,     u"shadow_fax"_s, u"pc_repair"_s, u"settings"_s,
                              u"youtube"_s,       u"gp_links"_s,   u"id_sales"_s,   u"other_sources"_s,
                              u"extra_work"_s,    u"earned"_s};
    for (const QString& n : numbers)
        t.add_column(n, ColumnKind::Float);
    t.add_column(u"status"_s);
    for (const QString& n : {u"goal_inc"_s, u"progress"_s, u"extra"_s})
        t.add_column(n, ColumnKind::Float);
    for (const QString& n : {u"notes"_s, u"created_at"_s, u"updated_at"_s})
        t.add_column(n);
    // The amounts follow the order of the numbers list, and the last is the total of the ten
    // before it: in the first row 200 + 100 + 50 + 10 = 360. Progress is that total as a
    // percentage of the goal, 360 / 733.33 = 49.09, and extra is what exceeds the goal, 1420 -
    // 709.68 = 710.32 in the second row, or 0 when the goal is not reached.
    const auto row = [&t](const char16_t* date, std::initializer_list<double> amounts, const char16_t* status,
                          double goal, double progress, double extra) {
        std::vector<Cell> cells{Cell(QDateTime(QDate::fromString(QString::fromUtf16(date), Qt::ISODate), QTime(0, 0)))};
        for (double a : amounts)
            cells.push_back(Cell(a));
        cells.insert(cells.end(), {Cell(QString::fromUtf16(status)), Cell(goal), Cell(progress), Cell(extra),
                                   Cell(QString()), Cell(QString::fromUtf16(date)), Cell(QString::fromUtf16(date))});
        t.append_row(cells);
    };
    row(u"2025-06-25", {200, 100, 50, 10, 0, 0, 0, 0, 0, 0, 360}, u"In Progress", 733.33, 49.09, 0);
    row(u"2025-07-06", {200, 200, 150, 0, 50, 20, 0, 500, 0, 300, 1420}, u"Exceeded", 709.68, 200.09, 710.32);
    row(u"2025-07-11", {500, 0, 100, 0, 0, 0, 0, 0, 0, 0, 600}, u"In Progress", 709.68, 84.55, 0);
    return t;
}

// Builds every tab first and loads data last, because refresh_data() touches widgets from all of
// them. The data manager pointer is used again on each refresh, so it must stay valid for as long
// as the dashboard can refresh. An empty theme name means dark, and an empty clock means the
// system time.
IncomeAnalyticsDashboard::IncomeAnalyticsDashboard(DataManager* data_manager, const QString& theme, QWidget* parent,
                                                   Clock clock, int refresh_ms)
    : QWidget(parent)
    , data_manager_(data_manager)
    , theme_(theme.isEmpty() ? u"dark"_s : theme)
    , clock_(std::move(clock))
{
    setMinimumSize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* header = new QFrame(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 10);
    auto* title = new QLabel(u"Income Analytics Dashboard"_s, header);
    title->setObjectName(u"dashboardTitle"_s);
    QFont font = title->font();
    font.setPointSize(16);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    sample_label_ = styled(u"Sample data"_s, {}, header);
    set_tone(sample_label_, u"warning"_s, u"font-weight: bold; padding: 2px 8px;"_s);
    sample_label_->setObjectName(u"sampleDataLabel"_s);
    // Hidden until refresh_data() decides whether the rows on show are real.
    sample_label_->hide();
    row->addWidget(sample_label_);
    row->addStretch();
    row->addWidget(new QLabel(u"Date Range:"_s, header));
    // The default range reaches from 90 days ago to today, both days included. The dates are
    // passed to the constructors, before the signals are connected, so setting them triggers no
    // refresh while the rest of the screen does not exist yet.
    start_ = new QDateEdit(today().addDays(-90), header);
    end_ = new QDateEdit(today(), header);
    start_->setCalendarPopup(true);
    end_->setCalendarPopup(true);
    row->addWidget(start_);
    row->addWidget(end_);
    auto* refresh = new QPushButton(u"Refresh"_s, header);
    auto* export_button = new QPushButton(u"Export Data"_s, header);
    row->addWidget(refresh);
    row->addWidget(export_button);
    layout->addWidget(header);
    connect(start_, &QDateEdit::dateChanged, this, &IncomeAnalyticsDashboard::refresh_data);
    connect(end_, &QDateEdit::dateChanged, this, &IncomeAnalyticsDashboard::refresh_data);
    connect(refresh, &QPushButton::clicked, this, &IncomeAnalyticsDashboard::refresh_data);
    connect(export_button, &QPushButton::clicked, this, &IncomeAnalyticsDashboard::open_export_dialog);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(u"analyticsTabWidget"_s);
    layout->addWidget(tabs, 1);

    // Overview
    auto* overview = new QWidget;
    auto* overview_layout = new QVBoxLayout(overview);
    overview_layout->setContentsMargins(10, 10, 10, 10);
    auto* scroll = new QScrollArea(overview);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* kpis = new QGroupBox(u"Key Performance Indicators"_s, content);
    auto* grid = new QGridLayout(kpis);
    grid->setSpacing(15);
    // The titles double as the keys of cards_. refresh_data() looks the cards up by the same
    // strings, so a title changed in one place but not the other would find a null card.
    const QList<QPair<QString, QString>> cards{{u"Total Income"_s, u"₹0"_s},     {u"Average Daily"_s, u"₹0"_s},
                                               {u"Best Day"_s, u"₹0"_s},         {u"Goal Achievement"_s, u"0%"_s},
                                               {u"This Month"_s, u"₹0"_s},       {u"Current Streak"_s, u"0 days"_s}};
    for (int i = 0; i < cards.size(); ++i) {
        auto* c = new IncomeSummaryCard(cards[i].first, cards[i].second, {}, kpis, theme_);
        // Fills rows of three: index 4, "This Month", lands in row 1, column 1.
        grid->addWidget(c, i / 3, i % 3);
        cards_.insert(cards[i].first, c);
    }
    column->addWidget(kpis);
    auto* quick = new QGroupBox(u"Quick Visualizations"_s, content);
    auto* quick_row = new QHBoxLayout(quick);
    quick_row->setSpacing(20);
    quick_row->setContentsMargins(15, 15, 15, 15);
    source_summary_ = styled(u"No data available"_s, {}, quick, true);
    trend_summary_ = styled(u"No data available"_s, {}, quick, true);
    // Both summaries share the width equally and hold several lines joined by line breaks, hence
    // the alignment to the top left.
    for (QLabel* summary : {source_summary_, trend_summary_}) {
        summary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        summary->setMinimumHeight(200);
        quick_row->addWidget(summary, 1);
    }
    column->addWidget(quick);
    auto* insights_box = new QGroupBox(u"Smart Insights"_s, content);
    auto* insights_layout = new QVBoxLayout(insights_box);
    insights_ = new QTextEdit(insights_box);
    insights_->setReadOnly(true);
    insights_->setMaximumHeight(150);
    insights_->setPlainText(u"Loading insights..."_s);
    insights_layout->addWidget(insights_);
    column->addWidget(insights_box);
    column->addStretch();
    // The dashboard's colours: any name but the three takes the dark row.
    const charts::ThemeColors palette
        = charts::theme_colors(theme_ == u"light"_s || theme_ == u"colorwave"_s ? theme_ : u"dark"_s);
    const QString& border = palette.border;
    for (QGroupBox* box : {kpis, quick, insights_box})
        box->setStyleSheet(u"QGroupBox { border: 2px solid %1; border-radius: 8px; margin-top: 10px; padding-top: 10px;"
                           u" font-weight: bold; } QGroupBox::title { subcontrol-origin: margin; left: 10px;"
                           u" padding: 0 5px 0 5px; }"_s.arg(border));
    scroll->setWidget(content);
    overview_layout->addWidget(scroll);
    tabs->addTab(overview, u"📊 Overview"_s);

    // Interactive charts, each in its own tab; one that cannot be built leaves a placeholder.
    auto* charts = new QWidget;
    auto* charts_layout = new QVBoxLayout(charts);
    charts_layout->setContentsMargins(5, 5, 5, 5);
    auto* chart_title = new QLabel(u"📈 Income Analytics Charts"_s, charts);
    chart_title->setObjectName(u"chartTitle"_s);
    chart_title->setAlignment(Qt::AlignCenter);
    // The colour comes from the application's sheet, which follows a theme switch; a colour fixed
    // here when the tab is built stayed white on the light theme's white.
    chart_title->setStyleSheet(u"font-size: 18px; font-weight: bold; margin: 10px;"_s);
    charts_layout->addWidget(chart_title);
    auto* chart_tabs = new QTabWidget(charts);
    chart_tabs->setStyleSheet(
        u"QTabWidget::pane { border: 1px solid %1; }"
        u" QTabBar::tab { color: %2; padding: 8px 16px; border: 1px solid %1; border-bottom: none; }"
        u" QTabBar::tab:selected { background-color: #0e639c; }"
        u" QTabBar::tab:hover { background-color: %1; }"_s.arg(palette.border, palette.text));
    using ChartFactory = std::function<charts::InteractiveChartWidget*(QWidget*)>;
    // Hands the time series chart the dashboard's own idea of today, so that both follow an
    // injected clock.
    const std::function<QDate()> chart_today = [this] { return today(); };
    // Each chart is described by a factory instead of a finished widget, so its constructor runs
    // inside the try block below and one failing chart does not take the others down.
    const struct {
        QString tab, title, message;
        ChartFactory make;
    } chart_designs[] = {
        {u"🥧 Pie Charts"_s, u"Pie Chart"_s, u"📊 Pie chart visualization"_s,
         [this](QWidget* p) { return new charts::InteractivePieChartWidget(p, theme_); }},
        {u"📈 Time Series"_s, u"Time Series"_s, u"📈 Time series visualization"_s,
         [this, chart_today](QWidget* p) { return new charts::InteractiveTimeSeriesWidget(p, theme_, chart_today); }},
        {u"📊 Bar Charts"_s, u"Bar Chart"_s, u"📊 Bar chart visualization"_s,
         [this](QWidget* p) { return new charts::InteractiveBarChartWidget(p, theme_); }},
        {u"🔍 Scatter Plot"_s, u"Scatter Plot"_s, u"📊 Scatter plot visualization"_s,
         [this](QWidget* p) { return new charts::InteractiveScatterPlotWidget(p, theme_); }},
    };
    for (const auto& design : chart_designs) {
        charts::InteractiveChartWidget* chart = nullptr;
        try {
            chart = design.make(chart_tabs);
            chart_tabs->addTab(chart, design.tab);
        } catch (const std::exception& error) {
            qCCritical(lcIncomeDashboard).noquote()
                << u"Error creating "_s + design.title + u": "_s + QString::fromUtf8(error.what());
            // If the factory threw, chart is still null and the delete does nothing. If adding the
            // tab threw, the finished chart is removed here before the placeholder takes its tab.
            delete chart;
            chart = nullptr;
            chart_tabs->addTab(new ChartPlaceholder(design.title, design.message, chart_tabs), design.tab);
        }
        // A failed chart is stored as null, which keeps the positions in charts_ in step with the
        // tabs. Code that walks the list has to skip nulls, as refresh_data() does.
        charts_.append(chart);
    }
    charts_layout->addWidget(chart_tabs, 1);
    tabs->addTab(charts, u"📈 Interactive Charts"_s);

    advanced_ = new AdvancedIncomeAnalyticsWidget(tabs);
    // The theme must be set before the first drawing, since the panels' texts take their colours
    // from it at that moment.
    advanced_->set_theme(theme_);
    advanced_->update_analysis(Table());
    tabs->addTab(advanced_, u"🔬 Advanced Analytics"_s);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &IncomeAnalyticsDashboard::refresh_data);
    // The timer repeats every refresh_ms milliseconds for the dashboard's lifetime, whether or not
    // the dashboard is visible. It can fire only from the event loop, so it does not cut into the
    // first load below.
    timer_->start(refresh_ms);
    refresh_data();
}

// The date used for the default range, the figures, the insights and the Excel report. Going
// through here, and not asking the system directly, keeps them on the same day when a clock is
// injected.
QDate IncomeAnalyticsDashboard::today() const
{
    return (clock_ ? clock_() : QDateTime::currentDateTime()).date();
}

// Signals are blocked because each setDate() would otherwise start its own refresh, the first of
// them with a new start and the old end. The single refresh at the end sees both dates, and it
// runs even if neither has changed.
void IncomeAnalyticsDashboard::set_date_range(const QDate& start, const QDate& end)
{
    const QSignalBlocker a(start_), b(end_);
    start_->setDate(start);
    end_->setDate(end);
    refresh_data();
}

// Gives null for a title that is not one of the six cards, so callers must check a title they are
// not sure of.
IncomeSummaryCard* IncomeAnalyticsDashboard::card(const QString& title) const
{
    return cards_.value(title);
}

QString IncomeAnalyticsDashboard::insights_text() const
{
    return insights_->toPlainText();
}

void IncomeAnalyticsDashboard::update_theme(const QString& theme)
{
    // An empty or unchanged name is ignored, which spares a full reload when the same theme is
    // announced twice.
    if (theme.isEmpty() || theme == theme_)
        return;
    theme_ = theme;
    for (IncomeSummaryCard* card : std::as_const(cards_))
        card->apply_theme(theme);
    // Has to come before the refresh below, which redraws the panels with whatever theme is set by
    // then.
    advanced_->set_theme(theme);
    // The panels' texts take their colours when drawn; a hidden dashboard redraws when shown.
    if (isVisible())
        refresh_data();
}

// The constructor has already loaded the data, so the first show just sets the flag. Later shows
// load again and pick up what changed while the dashboard was hidden.
void IncomeAnalyticsDashboard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_once_)
        refresh_data();
    shown_once_ = true;
}

// Reloads the records and redraws every tab from them. Loading, each chart, the insights and the
// expense listing handle their own exceptions, so a failure in one of them does not keep the
// remaining parts from being updated.
void IncomeAnalyticsDashboard::refresh_data()
{
    const QDate start = start_->date(), end = end_->date();
    showing_sample_ = false;
    try {
        // The model is made anew each time so that a refresh reads the records again. It lives
        // only inside this block, and so the filtered table is stored in current_data_ instead of
        // the reference it hands out.
        IncomeDataModel model(data_manager_, clock_);
        const Table& all = model.get_all_income_records();
        // This asks whether there are any records at all, before the date range is applied. A
        // range that matches nothing is therefore not a reason to show sample rows.
        if (all.has_rows()) {
            const int date_col = all.column_index(u"date"_s);
            // A range without records shows no records, never all of them.
            current_data_ = all.filter([date_col, &start, &end](const Table& t, qsizetype r) {
                // Both ends of the range count. A row whose date cannot be read is left out, and a
                // start later than the end matches nothing.
                const auto day = cell_date(t, r, date_col);
                return day && *day >= start && *day <= end;
            });
        } else {
            // The sample rows are shown whole; the picked date range does not apply to them.
            current_data_ = sample_data();
            showing_sample_ = true;
        }
    } catch (const std::exception& error) {
        qCCritical(lcIncomeDashboard).noquote() << u"Error loading income records: "_s + QString::fromUtf8(error.what());
        // Rows from the previous refresh are replaced as well, so a failed load does not leave old
        // figures looking current.
        current_data_ = sample_data();
        showing_sample_ = true;
    }
    sample_label_->setVisible(showing_sample_);

    const Table& t = current_data_;
    const SummaryStats s = IncomeDataProcessor::calculate_summary_stats(t, today());
    cards_[u"Total Income"_s]->update_value(format_money(s.total_income, 0));
    cards_[u"Average Daily"_s]->update_value(format_money(s.average_daily, 0));
    cards_[u"Best Day"_s]->update_value(format_money(s.best_day, 0));
    cards_[u"Goal Achievement"_s]->update_value(percent(s.goal_achievement_rate));
    cards_[u"This Month"_s]->update_value(format_money(s.current_month, 0));
    cards_[u"Current Streak"_s]->update_value(QString::number(IncomeAnalyticsUtils::calculate_goal_streak(t))
                                              + u" days"_s);

    // Quick summaries and chart views.
    QStringList sources, trend;
    if (t.has_rows()) {
        std::vector<std::pair<double, QString>> totals;
        // A source whose column is missing from the table is skipped, as is one whose total is not
        // above 0, so the summary lists just the sources that brought something in.
        for (const QString& source : income_sources())
            if (const int col = t.column_index(source); col >= 0) {
                double sum = 0;
                for (qsizetype r = 0; r < t.row_count(); ++r)
                    sum += cell_number(t, r, col);
                if (sum > 0)
                    totals.push_back({sum, source});
            }
        // Largest total first. The sort is stable, so equal totals keep the order of
        // income_sources(): in the sample rows swiggy (100 + 200 + 0) and shadow_fax (50 + 150 +
        // 100) both come to 300.
        std::stable_sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        sources << u"📊 Income Distribution by Source"_s << u"📊 Total Records: "_s + format_grouped(double(t.row_count()), 0);
        for (const auto& [sum, source] : totals)
            sources << source_display_name(source) + u": ₹"_s + format_grouped(sum, 2);
        const Table weekly = IncomeAnalyticsUtils::get_income_trends(t, u"weekly"_s);
        trend << u"📊 Income Trends Over Time"_s;
        // Takes the last six rows of the weekly table: with 10 rows it starts at row 4, and with 4
        // rows the start of -2 is raised to 0. Cells are read by fixed position (0, 1 and 7), so a
        // change to the columns of get_income_trends() must be followed here.
        for (qsizetype r = std::max<qsizetype>(0, weekly.row_count() - 6); r < weekly.row_count(); ++r)
            trend << weekly.cell(r, 0).to_display_text() + u": ₹"_s
                         + format_grouped(weekly.cell(r, 1).to_double().value_or(0), 2) + u" ("_s
                         + weekly.cell(r, 7).to_display_text() + u")"_s;
    }
    // Both lists stay empty when the range has no rows, which brings back the text shown at the
    // start.
    source_summary_->setText(sources.isEmpty() ? u"No data available"_s : sources.join(u'\n'));
    trend_summary_->setText(trend.isEmpty() ? u"No data available"_s : trend.join(u'\n'));
    // A range without records empties the charts rather than leaving the last range on show.
    for (charts::InteractiveChartWidget* chart : charts_) {
        if (!chart)
            continue;
        // The try sits inside the loop so that a chart that throws is logged and the next one is
        // still updated.
        try {
            if (t.has_rows())
                chart->update_chart(t);
            else
                chart->reset_chart();
        } catch (const std::exception& error) {
            qCWarning(lcIncomeDashboard).noquote() << u"Error updating chart: "_s + QString::fromUtf8(error.what());
        }
    }

    // Insights.
    if (!t.has_rows()) {
        insights_->setPlainText(u"No data available for insights."_s);
    } else {
        try {
            // Insights come first, then the recommendations under their own heading, which is left
            // out when there are none.
            const InsightsReport report = IncomeAnalyticsUtils::generate_insights_report(t, today());
            QStringList lines = report.insights;
            if (!report.recommendations.isEmpty()) {
                lines << u"💡 Recommendations:"_s;
                for (const QString& r : report.recommendations)
                    lines << u"   • "_s + r;
            }
            insights_->setPlainText(lines.isEmpty() ? u"No insights available for the current data range."_s
                                                    : lines.join(u'\n'));
        } catch (const std::exception& error) {
            // Unlike the chart errors, this one is shown to the user in the box itself, which also
            // replaces the insights of the previous range.
            insights_->setPlainText(u"Unable to generate insights: "_s + QString::fromUtf8(error.what()));
        }
    }

    // Advanced analytics, against the expense listing when it can be read.
    std::optional<Table> expenses;
    // Real spending is not set against invented income: with sample rows on show the expenses stay
    // unset. The same happens when the expense listing cannot be loaded, and the analysis then
    // runs on income alone.
    if (!showing_sample_) {
        try {
            expenses::ExpenseDataModel expense_model(data_manager_, clock_);
            // Income and transfers kept in the expense file are not spending.
            expenses = expenses::expense_rows(expense_model.get_all_expenses());
        } catch (const std::exception& error) {
            qCWarning(lcIncomeDashboard).noquote()
                << u"Could not load expense data for flow analysis: "_s + QString::fromUtf8(error.what());
        }
    }
    // The pointer refers to a local table, so it is good only until this method returns.
    advanced_->update_analysis(t, expenses ? &*expenses : nullptr);
    // Sent last, so that a listener reading the cards or the insights text gets the new values.
    // The signal from the constructor's own refresh comes before anyone can have connected to it.
    emit refreshed();
}

// Writes the chosen files without opening any dialog and returns one message per attempted file.
// What is written is current_data_, the rows of the last refresh and its date range. The two
// formats are independent, so a failed Excel file does not stop the CSV file.
QStringList IncomeAnalyticsDashboard::export_to(const QString& excel_path, const QString& csv_path,
                                                const ExportChoices& choices)
{
    QStringList messages;
    if (showing_sample_)
        return {u"Export Error: there are no income records to export (the dashboard shows sample data)."_s};
    // A format needs both its tick and a path. An empty path is skipped without a message, which
    // is how a cancelled file dialog ends; with nothing to write the returned list is empty.
    if (choices.excel && !excel_path.isEmpty()) {
        const ExportOutcome r = write_excel_report(current_data_, excel_path, choices, today());
        // Failure messages must begin with "Failed", because open_export_dialog() chooses between
        // an error box and an information box by that word.
        messages << (r.ok ? u"Excel report exported successfully to:\n"_s + excel_path
                          : u"Failed to export Excel report: "_s + r.error);
    }
    if (choices.csv && !csv_path.isEmpty()) {
        const ExportOutcome r = write_csv_data(current_data_, csv_path);
        messages << (r.ok ? u"CSV data exported successfully to:\n"_s + csv_path
                          : u"Failed to export CSV data: "_s + r.error);
    }
    return messages;
}

// Asks for formats, contents and file names, then leaves the writing to export_to(). The dialog
// lives on the stack and owns its check boxes, so they can still be read after exec() has
// returned.
void IncomeAnalyticsDashboard::open_export_dialog()
{
    QDialog dialog(this);
    dialog.setWindowTitle(u"Export Options"_s);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(u"Select export format:"_s, &dialog));
    auto* csv = new QCheckBox(u"CSV (Raw Data)"_s, &dialog);
    auto* excel = new QCheckBox(u"Excel (Comprehensive Report)"_s, &dialog);
    excel->setChecked(true);
    layout->addWidget(csv);
    layout->addWidget(excel);
    layout->addWidget(new QLabel(u"\nInclude in export:"_s, &dialog));
    // These three choices shape the Excel report. The CSV writer is given just the rows and a
    // path, so they have no effect on it.
    auto* stats = new QCheckBox(u"Summary Statistics"_s, &dialog);
    auto* insights = new QCheckBox(u"Insights Report"_s, &dialog);
    auto* trends = new QCheckBox(u"Trend Analysis"_s, &dialog);
    for (QCheckBox* box : {stats, insights, trends}) {
        box->setChecked(true);
        layout->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(u"Export"_s, &dialog);
    auto* cancel = new QPushButton(u"Cancel"_s, &dialog);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Cancel and closing the window both end here. exec() runs an event loop, so the refresh timer
    // keeps firing while the dialog is open, and the export uses the rows as they are when it
    // finally runs.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The values are matched to the fields of ExportChoices by position. They are all bool, so the
    // compiler would not notice two of them being swapped.
    const ExportChoices choices{csv->isChecked(), excel->isChecked(), stats->isChecked(), insights->isChecked(),
                                trends->isChecked()};
    // Checked before any file name is asked for, to spare the user choosing a path in vain.
    // export_to() checks again on its own for callers that do not come through this dialog.
    if (showing_sample_) {
        QMessageBox::warning(this, u"Export Error"_s, u"There are no income records to export yet."_s);
        return;
    }
    // Taken once so that the two suggested file names carry the same time. It comes from the
    // system clock, not from the dashboard's own.
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s);
    // A path stays empty if its format is not ticked or its file dialog is cancelled, and
    // export_to() then passes over that format.
    QString excel_path, csv_path;
    if (choices.excel)
        excel_path = QFileDialog::getSaveFileName(this, u"Export Excel Report"_s, report_file_name(stamp),
                                                  u"Excel Files (*.xlsx)"_s);
    if (choices.csv)
        csv_path = QFileDialog::getSaveFileName(this, u"Export CSV Data"_s, csv_file_name(stamp),
                                                u"CSV Files (*.csv)"_s);
    // Each file gets its own message box, so one export can report a success and a failure one
    // after the other.
    for (const QString& message : export_to(excel_path, csv_path, choices)) {
        if (message.startsWith(u"Failed"_s))
            QMessageBox::critical(this, u"Export Error"_s, message);
        else
            QMessageBox::information(this, u"Export Complete"_s, message);
    }
}

} // namespace kestrova::income::analytics
