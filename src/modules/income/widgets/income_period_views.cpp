/*
 * Shows base income and bonus for a month or a year as four cards, a progress bar and a list of
 * week or month rows. Two free functions turn the model's figures into a summary, and each view's
 * show_summary draws it; refresh_data joins the two, and the constructors and navigation buttons
 * go through it. The month or year on show is kept in the view and has to change before the
 * refresh, since it picks both the query and the heading. Gathering and drawing catch exceptions
 * separately, so a failed query still draws, as zeros with no rows.
 */
#include "modules/income/widgets/income_period_views.h"

#include "modules/income/widgets/income_ui_support.h"
#include "kit/themes/scoped_sheet.h"
#include "kit/themes/theme_utils.h"

#include "core/base/number_format.h"
#include "core/base/paise.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kestrova::income {

// The category is the switch for this code's log lines: warnings when gathering or drawing fails,
// and a debug line after the month rows are styled.
Q_LOGGING_CATEGORY(lcPeriodViews, "src.modules.income.widgets.income_period_views")

namespace {

// The bonus green on the rows' surface: the lighter one on dark, a deeper one on the light surfaces.
QString bonus_colour(const QString& theme)
{
    // Only the exact name "dark" gets the lighter green; every other theme name falls to the
    // deeper one.
    return theme == u"dark" ? QStringLiteral("#4caf50") : QStringLiteral("#1e7e34");
}


// Both amounts become whole paise before they are compared, the same unit the totals are summed
// in. Earning ₹900 of ₹1200 is compared as 90000 against 120000.
double percent(double achieved, double target)
{
    return percent_of(to_paise(achieved), to_paise(target));
}

// Sums of per-day figures, kept in whole paise while they add up.
struct PaiseTotals {
    // Summing rupees as doubles drifts: three days of 0.10 add up to 0.30000000000000004, while 10
    // + 10 + 10 paise is exactly 30. Rounding happens once per day on the way in, and the sums go
    // back to rupees only in totals().
    Paise earned = 0, target = 0, achieved = 0, bonus = 0;
    void add(const DayBonus& day)
    {
        earned += to_paise(day.actual_earned);
        target += to_paise(day.base_target);
        achieved += to_paise(day.base_achieved);
        bonus += to_paise(day.bonus_amount);
    }
    PeriodTotals totals() const
    {
        // The values are matched to the fields of PeriodTotals by position: earned, target,
        // achieved, bonus. A swap here would still compile and would put amounts under the wrong
        // captions.
        return {from_paise(earned), from_paise(target), from_paise(achieved), from_paise(bonus)};
    }
};

// No decimals and no separators, used for the week rows; the month rows and the cards, whose sums
// run larger, use grouped() instead.
QString whole(double value)
{
    return format_fixed(value, 0);
}

QString grouped(double value)
{
    return format_grouped(value, 0);
}

} // namespace

// Expects the first day of a month. The end is found by adding the month's length less one day, so
// 1 April plus 29 gives 30 April, but a start on the 15th would run into the next month. It
// touches no widget, only the model.
MonthlyBaseSummary monthly_base_summary(IncomeDataModel& model, const QDate& month_start)
{
    MonthlyBaseSummary summary;
    summary.month_date = month_start;
    try {
        // The month's target covers every day of the month, recorded or not, as the year's does.
        const QDate last = month_start.addDays(month_start.daysInMonth() - 1);
        PaiseTotals totals;
        // The month's totals come from its days and not from adding up the weeks below, so they
        // don't depend on where a week begins or ends.
        for (const DayBonus& day : model.get_daily_base_vs_bonus(month_start, last))
            totals.add(day);
        summary.totals = totals.totals();
        // Weeks are counted from the 1st, whatever weekday that is. A month of 31 days gives five
        // rows, starting on the 1st, 8th, 15th, 22nd and 29th; a February of 28 days gives four.
        for (QDate start = month_start; start <= last; start = start.addDays(7))
            summary.weekly_breakdown.push_back(model.get_weekly_base_vs_bonus_summary(start));
    } catch (const std::exception& error) {
        qCWarning(lcPeriodViews).noquote() << QStringLiteral("❌ Error in monthly summary: ")
                                                  + QString::fromUtf8(error.what());
        // The exception may have come after some weeks were added. Resetting everything but the
        // date keeps a half-filled month from being shown as a complete one.
        summary = {month_start, {}, {}};
    }
    return summary;
}

// Reads the year's days in one query and sorts them into months, instead of asking the model
// twelve times. A successful result has twelve rows in calendar order, including months in which
// nothing was earned.
YearlyBaseSummary yearly_base_summary(IncomeDataModel& model, int year)
{
    YearlyBaseSummary summary;
    summary.year = year;
    try {
        model.invalidate_base_income_cache();
        // The braces set every sum to zero, so a month for which the model returns no day still
        // yields a row of zeros. A day in March has month() 3 and goes to index 2.
        std::array<PaiseTotals, 12> months{};
        for (const DayBonus& day : model.get_daily_base_vs_bonus(QDate(year, 1, 1), QDate(year, 12, 31)))
            months[size_t(day.date.month() - 1)].add(day);
        PaiseTotals year_totals;
        for (int month = 1; month <= 12; ++month) {
            const PaiseTotals& m = months[size_t(month - 1)];
            summary.monthly_breakdown.push_back({month, english_month_name(month), m.totals()});
            // The year is added from the months' paise, before any conversion to rupees, so its
            // totals equal the sum of the twelve rows to the last paisa.
            year_totals.earned += m.earned;
            year_totals.target += m.target;
            year_totals.achieved += m.achieved;
            year_totals.bonus += m.bonus;
        }
        summary.totals = year_totals.totals();
    } catch (const std::exception& error) {
        qCWarning(lcPeriodViews).noquote() << QStringLiteral("❌ Error in yearly summary: ")
                                                  + QString::fromUtf8(error.what());
        // An empty breakdown is also the signal to the yearly view to show its "no data" label
        // instead of rows.
        summary = {year, {}, {}};
    }
    return summary;
}

// The cards and progress bar that both views share. The widgets belong to their Qt parent; this
// object only keeps pointers to the ones that change, so destroying it deletes no widget, and it
// must not be used after the parent is gone.
class PeriodCards {
public:
    // The prefix becomes part of the object names, so "Monthly" gives incomeMonthlyCard and
    // incomeMonthlyTotal. Style sheets and lookups by name depend on these, so changing a prefix
    // silently detaches them.
    PeriodCards(QWidget* parent, QVBoxLayout* layout, const QString& prefix, const QString& group_title,
                const QString& info, const QString& bar_name)
    {
        auto* row = new QHBoxLayout;
        const char16_t* captions[] = {u"Total Earned", u"Base Achieved", u"Bonus Earned", u"Base Progress"};
        // These arrays run in step with each other and with values: 0 total, 1 base, 2 bonus, 3
        // progress. The checks on i below, show() and both card_text() methods rely on that order.
        const char16_t* names[] = {u"Total", u"Base", u"Bonus", u"Progress"};
        for (int i = 0; i < 4; ++i) {
            auto* card = new QFrame(parent);
            card->setObjectName(QStringLiteral("income") + prefix + QStringLiteral("Card"));
            auto* card_layout = new QVBoxLayout(card);
            auto* value = new QLabel(i == 3 ? QStringLiteral("0%") : QStringLiteral("₹0"), card);
            value->setObjectName(QStringLiteral("income") + prefix + QString::fromUtf16(names[i]));
            value->setAlignment(Qt::AlignCenter);
            QFont font = value->font();
            font.setBold(true);
            font.setPointSize(14);
            value->setFont(font);
            if (i == 2)
                set_tone(value, QStringLiteral("success"));
            auto* caption = new QLabel(QString::fromUtf16(captions[i]), card);
            caption->setAlignment(Qt::AlignCenter);
            card_layout->addWidget(value);
            card_layout->addWidget(caption);
            row->addWidget(card);
            values[size_t(i)] = value;
        }
        layout->addLayout(row);
        auto* group = new QGroupBox(group_title, parent);
        auto* group_layout = new QVBoxLayout(group);
        bar = new QProgressBar(group);
        bar->setObjectName(bar_name);
        bar->setTextVisible(true);
        bar->setRange(0, 100);
        bar->setMinimumHeight(30);
        info_label = new QLabel(info, group);
        info_label->setAlignment(Qt::AlignCenter);
        // A secondary text: the theme's muted shade reads on its cards.
        info_label->setProperty("tone", QStringLiteral("muted"));
        info_label->setStyleSheet(QStringLiteral("font-size: 10px;"));
        group_layout->addWidget(bar);
        group_layout->addWidget(info_label);
        layout->addWidget(group);
    }

    // Replaces every figure on the cards and the bar; only info_label is left to the view, because
    // its wording differs between month and year.
    void show(const PeriodTotals& t)
    {
        const double progress = percent(t.total_base_achieved, t.total_base_target);
        values[0]->setText(QStringLiteral("₹") + grouped(t.total_earned));
        values[1]->setText(QStringLiteral("₹") + grouped(t.total_base_achieved));
        values[2]->setText(QStringLiteral("₹") + grouped(t.total_bonus));
        values[3]->setText(format_fixed(progress, 1) + u'%');
        // QProgressBar ignores a value outside its range, so without the cap a period above target
        // would keep its old fill. With ₹1500 achieved of ₹1200 the bar stops at 100 while the
        // texts still say 125.0%. The cast cuts decimals, so 99.9 fills to 99.
        bar->setValue(int(std::min(100.0, progress)));
        // The finished text is passed as the format, in which Qt replaces %p, %v and %m. The space
        // after the percent sign keeps it from being read as one of those.
        bar->setFormat(format_fixed(progress, 1) + QStringLiteral("% Base (₹") + grouped(t.total_base_achieved)
                       + QStringLiteral("/₹") + grouped(t.total_base_target) + QStringLiteral(") + ₹")
                       + grouped(t.total_bonus) + QStringLiteral(" Bonus"));
    }

    void style_bar(const QHash<QString, QString>& c)
    {
        const QString sheet = (QStringLiteral("QProgressBar { border: 2px solid %1; border-radius: 8px; text-align: center;"
                                          " font-weight: bold; font-size: 11px; background-color: %2; color: %3;"
                                          " min-height: 30px; }"
                                          "QProgressBar::chunk { background-color: %4; border-radius: 6px; margin: 1px; }")
                               .arg(c[QStringLiteral("border")], c[QStringLiteral("progress_bg")],
                                    c[QStringLiteral("text")], c[QStringLiteral("progress_chunk")]));
        // Setting a sheet makes Qt restyle the widget even when the text is the same, and this
        // runs on every redraw, so an unchanged sheet is skipped.
        if (bar->styleSheet() != sheet)
            bar->setStyleSheet(sheet);
    }

    std::array<QLabel*, 4> values{};
    QProgressBar* bar = nullptr;
    QLabel* info_label = nullptr;
};

namespace {

// Returns a row that has no parent layout yet, so the caller must add it to one. The label and
// both buttons come back through the reference parameters, for the caller to update and connect.
// The two buttons share one object name, so a single style rule covers both, but a lookup by name
// can't tell them apart.
QHBoxLayout* nav_row(QWidget* parent, QLabel*& label, const QString& initial, const QString& button_name,
                     const QString& label_name, QPushButton*& prev, QPushButton*& next)
{
    auto* row = new QHBoxLayout;
    prev = new QPushButton(QStringLiteral("◀ Previous"), parent);
    next = new QPushButton(QStringLiteral("Next ▶"), parent);
    prev->setObjectName(button_name);
    next->setObjectName(button_name);
    label = new QLabel(initial, parent);
    label->setObjectName(label_name);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    row->addWidget(prev);
    row->addWidget(label, 1);
    row->addWidget(next);
    return row;
}

// Empties the layout but leaves the layout itself usable. Items without a widget are simply
// deleted.
void clear_layout(QVBoxLayout* layout)
{
    // takeAt hands the item over to the caller, and deleting the item doesn't delete its widget,
    // hence the two separate deletions. The widget is hidden first because deleteLater waits for
    // the event loop, and the old row would otherwise stay visible over the new ones until then.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Builds one line of either list: caption, base progress, bonus and total. The prefix names the
// inner widgets, so "incomeWeek" gives incomeWeekInfo and incomeWeekBonus, which the frame's sheet
// and week_row_texts() look for. The amount function decides how money is written. The caller
// still has to add the row to a layout.
QFrame* period_row(QWidget* parent, const QString& name, const QString& info_text, int info_width,
                   const QString& prefix, double achieved, double target, double bonus, double earned,
                   const std::function<QString(double)>& amount, int bar_min, int bar_max, int bonus_width,
                   int total_width)
{
    auto* row = new QFrame(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    // The row's own padding is its margin: layout margins on top would clip a 60 to 80 px row.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* info = new QLabel(info_text, row);
    info->setObjectName(prefix + QStringLiteral("Info"));
    QFont bold = info->font();
    bold.setBold(true);
    info->setFont(bold);
    info->setMinimumWidth(info_width);
    auto* bar = new QProgressBar(row);
    bar->setObjectName(prefix + QStringLiteral("Progress"));
    bar->setRange(0, 100);
    bar->setMinimumHeight(bar_min);
    bar->setMaximumHeight(bar_max);
    // Capped at 100 for the same reason as the cards' bar; here the text beside it gives amounts,
    // not a percentage.
    bar->setValue(int(std::min(100.0, percent(achieved, target))));
    bar->setFormat(QStringLiteral("Base: ₹") + amount(achieved) + QStringLiteral("/₹") + amount(target));
    auto* bonus_label = new QLabel(QStringLiteral("Bonus: ₹") + amount(bonus), row);
    bonus_label->setObjectName(prefix + QStringLiteral("Bonus"));
    bonus_label->setAlignment(Qt::AlignCenter);
    bonus_label->setMinimumWidth(bonus_width); // green by the frame's sheet
    QString total_text = QStringLiteral("Total: ₹") + amount(earned);
    // Without a target the total stands alone, as "Total: ₹900"; with one of ₹1200 it reads
    // "Total: ₹900/₹1200".
    if (target > 0)
        total_text += QStringLiteral("/₹") + amount(target);
    auto* total = new QLabel(total_text, row);
    total->setObjectName(prefix + QStringLiteral("Total"));
    total->setAlignment(Qt::AlignCenter);
    total->setMinimumWidth(total_width);
    total->setFont(bold);
    layout->addWidget(info);
    layout->addWidget(bar, 1);
    layout->addWidget(bonus_label);
    layout->addWidget(total);
    return row;
}

} // namespace

// ---- MonthlyViewWidget ----

MonthlyViewWidget::MonthlyViewWidget(IncomeDataModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // Held as the first of the month, which monthly_base_summary() needs. The model is read here
    // and again in the refresh below, so it can't be null.
    month_ = QDate(model_->today().year(), model_->today().month(), 1);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    QPushButton *prev = nullptr, *next = nullptr;
    layout->addLayout(nav_row(this, label_, QStringLiteral("Current Month"), QStringLiteral("incomeMonthNavButton"),
                              QStringLiteral("incomeMonthLabel"), prev, next));
    cards_ = std::make_unique<PeriodCards>(this, layout, QStringLiteral("Monthly"),
                                           QStringLiteral("Monthly Base Income Progress"),
                                           QStringLiteral("Monthly Base Target: ₹0 | Days Remaining: 0"),
                                           QStringLiteral("monthlyProgressBar"));
    weeks_frame_ = new QFrame(this);
    weeks_frame_->setObjectName(QStringLiteral("incomeWeeklyFrame"));
    weeks_layout_ = new QVBoxLayout(weeks_frame_);
    layout->addWidget(weeks_frame_);
    layout->addStretch();
    connect(prev, &QPushButton::clicked, this, &MonthlyViewWidget::previous_month);
    connect(next, &QPushButton::clicked, this, &MonthlyViewWidget::next_month);
    // Has to come last: it writes to the label, the cards and the weeks layout created above, and
    // replaces their placeholder texts.
    refresh_data();
}

// Defined here, where PeriodCards is a complete type, because the unique_ptr member needs that to
// delete it.
MonthlyViewWidget::~MonthlyViewWidget() = default;

QString MonthlyViewWidget::month_label() const
{
    return label_->text();
}

// The index runs from 0 to 3 in the order of the cards and isn't checked.
QString MonthlyViewWidget::card_text(int index) const
{
    return cards_->values[size_t(index)]->text();
}

QString MonthlyViewWidget::info_text() const
{
    return cards_->info_label->text();
}

// Walks the layout and not the frame's children: rows replaced by a redraw stay children until the
// event loop deletes them, but they have already left the layout.
QStringList MonthlyViewWidget::week_row_texts() const
{
    QStringList texts;
    for (int i = 0; i < weeks_layout_->count(); ++i) {
        if (QWidget* w = weeks_layout_->itemAt(i)->widget()) {
            if (auto* info = w->findChild<QLabel*>(QStringLiteral("incomeWeekInfo")))
                texts.append(info->text());
        }
    }
    return texts;
}

void MonthlyViewWidget::previous_month()
{
    // Starting from day 1, this always lands on day 1 of the month before, over a year's end too.
    // From the 31st of March it would be clipped to the end of February.
    month_ = month_.addMonths(-1);
    refresh_data();
}

void MonthlyViewWidget::next_month()
{
    month_ = month_.addMonths(1);
    refresh_data();
}

void MonthlyViewWidget::refresh_data()
{
    show_summary(monthly_base_summary(*model_, month_));
}

// Draws a summary gathered earlier. The heading and the day count are taken from month_ and the
// amounts from the summary, so the two must be for the same month.
void MonthlyViewWidget::show_summary(const MonthlyBaseSummary& summary)
{
    try {
        label_->setText(english_month_name(month_.month()) + u' ' + QString::number(month_.year()));
        cards_->show(summary.totals);
        cards_->info_label->setText(QStringLiteral("Monthly Base Target: ₹") + grouped(summary.totals.total_base_target)
                                    + QStringLiteral(" | Days in Month: ") + QString::number(month_.daysInMonth()));
        clear_layout(weeks_layout_);
        for (const WeeklyBonusSummary& week : summary.weekly_breakdown) {
            weeks_layout_->addWidget(period_row(
                weeks_frame_, QStringLiteral("incomeWeekWidget"),
                short_month_day(week.start_date) + QStringLiteral(" - ") + short_month_day(week.end_date), 100,
                QStringLiteral("incomeWeek"), week.total_base_achieved, week.total_base_target, week.total_bonus,
                week.total_earned, whole, 25, 35, 80, 120));
        }
        // Passes the stored name back in, so a redraw keeps the current theme.
        apply_theme(theme_);
    } catch (const std::exception& error) {
        // Drawing is reached from button clicks, and an exception must not escape a slot into Qt's
        // event loop. What was drawn before the failure stays on screen.
        qCWarning(lcPeriodViews).noquote() << QStringLiteral("❌ Error drawing the month: ")
                                                  + QString::fromUtf8(error.what());
    }
}

void MonthlyViewWidget::apply_theme(const QString& theme)
{
    theme_ = theme;
    const QHash<QString, QString> c = get_theme_colors(theme);
    // The bar's sheet holds the colours of one theme only, so unlike the rows' sheet it has to be
    // rebuilt at each theme switch.
    cards_->style_bar(c);
    // The week rows' rules live on their frame, so rows built by a redraw take them at once
    // and a redraw costs no sheet of its own.
    // All three themes at once, scoped by the window's theme property: set
    // once, the sheet follows every switch without restyling the rows again.
    const QString sheet = sheet_for_every_theme([](const QString& name) {
        const QHash<QString, QString> c = get_theme_colors(name);
        return QStringLiteral("QFrame#incomeWeekWidget { border: 1px solid %1; border-radius: 5px; margin: 2px;"
                       " padding: 5px; background-color: %2; color: %3; }"
                       "QFrame#incomeWeekWidget:hover { border-color: %4; }"
                       "QFrame#incomeWeekWidget QLabel { color: %3; background: transparent; border: none; }"
                       "QFrame#incomeWeekWidget QLabel#incomeWeekBonus { color: {bonus}; font-weight: bold; font-size: 10px; }"
                       "QFrame#incomeWeekWidget QProgressBar { border: 2px solid %1; border-radius: 5px; text-align: center;"
                       " font-weight: bold; font-size: 11px; background-color: %5; color: %3;"
                       " min-height: 25px; max-height: 35px; }"
                       "QFrame#incomeWeekWidget QProgressBar::chunk { background-color: %4; border-radius: 3px; }")
            .arg(c[QStringLiteral("border")], c[QStringLiteral("surface")], c[QStringLiteral("text")],
                 c[QStringLiteral("progress_chunk")], c[QStringLiteral("progress_bg")])
            .replace(QStringLiteral("{bonus}"), bonus_colour(name));
    });
    if (weeks_frame_->styleSheet() != sheet)
        weeks_frame_->setStyleSheet(sheet);
}

// ---- YearlyViewWidget ----

YearlyViewWidget::YearlyViewWidget(IncomeDataModel* model, QWidget* parent)
    : QWidget(parent), model_(model), year_(model->today().year())
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    QPushButton *prev = nullptr, *next = nullptr;
    layout->addLayout(nav_row(this, label_, QStringLiteral("Current Year"), QStringLiteral("incomeYearNavButton"),
                              QStringLiteral("incomeYearLabel"), prev, next));
    // Only the cards and month rows scroll; the navigation row was added to the outer layout and
    // stays in place above them.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 12px; background: #2d2d30; border-radius: 6px; }"
        "QScrollBar::handle:vertical { background: #3e3e42; border-radius: 6px; min-height: 20px; }"
        "QScrollBar::handle:vertical:hover { background: #555555; }"));
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(15);
    column->setContentsMargins(10, 10, 10, 10);
    cards_ = std::make_unique<PeriodCards>(content, column, QStringLiteral("Yearly"),
                                           QStringLiteral("Yearly Base Income Progress"),
                                           QStringLiteral("Yearly Base Target: ₹0"), QStringLiteral("yearlyProgressBar"));
    months_frame_ = new QFrame(content);
    months_frame_->setObjectName(QStringLiteral("incomeMonthlyFrame"));
    months_layout_ = new QVBoxLayout(months_frame_);
    months_layout_->setSpacing(8);
    months_layout_->setContentsMargins(15, 15, 15, 15);
    column->addWidget(months_frame_);
    column->addStretch();
    // Done once the content has its layout, as QScrollArea expects. The scroll area takes
    // ownership of the content widget.
    scroll->setWidget(content);
    layout->addWidget(scroll);
    connect(prev, &QPushButton::clicked, this, &YearlyViewWidget::previous_year);
    connect(next, &QPushButton::clicked, this, &YearlyViewWidget::next_year);
    refresh_data();
}

YearlyViewWidget::~YearlyViewWidget() = default;

QString YearlyViewWidget::card_text(int index) const
{
    return cards_->values[size_t(index)]->text();
}

QString YearlyViewWidget::info_text() const
{
    return cards_->info_label->text();
}

// Empty while no breakdown is shown, since header_ is null then.
QString YearlyViewWidget::header_text() const
{
    return header_ ? header_->text() : QString();
}

// Counts by object name among the frame's direct children, so the heading and the "no data" label
// are left out. It relies on show_summary() taking old rows out of the frame at once.
int YearlyViewWidget::month_row_count() const
{
    return int(months_frame_->findChildren<QFrame*>(QStringLiteral("incomeMonthWidget"), Qt::FindDirectChildrenOnly)
                   .size());
}

void YearlyViewWidget::previous_year()
{
    --year_;
    refresh_data();
}

void YearlyViewWidget::next_year()
{
    ++year_;
    refresh_data();
}

void YearlyViewWidget::refresh_data()
{
    show_summary(yearly_base_summary(*model_, year_));
}

// Draws a summary that must be for year_, which supplies the heading. Unlike the monthly view it
// doesn't use clear_layout(), because that leaves old rows as children of the frame, where
// month_row_count() would still find them.
void YearlyViewWidget::show_summary(const YearlyBaseSummary& summary)
{
    try {
        label_->setText(QString::number(year_));
        cards_->show(summary.totals);
        cards_->info_label->setText(QStringLiteral("Yearly Base Target: ₹") + grouped(summary.totals.total_base_target));
        // Rows being replaced leave the frame at once, so counts see only the new ones.
        while (QLayoutItem* item = months_layout_->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        // The old heading was in the layout and is now waiting to be deleted; clearing the pointer
        // keeps header_text() from reading it, also when the code below returns early.
        header_ = nullptr;
        // A gathered year has twelve rows even if nothing was earned, so this is the case left by
        // an exception in yearly_base_summary().
        if (summary.monthly_breakdown.empty()) {
            auto* empty = new QLabel(QStringLiteral("No monthly data available for this year"), months_frame_);
            empty->setAlignment(Qt::AlignCenter);
            empty->setProperty("tone", QStringLiteral("muted"));
            empty->setStyleSheet(QStringLiteral("font-size: 14px; padding: 20px;"));
            months_layout_->addWidget(empty);
            return;
        }
        header_ = new QLabel(QStringLiteral("Monthly Breakdown (%1 months)").arg(summary.monthly_breakdown.size()),
                             months_frame_);
        header_->setObjectName(QStringLiteral("monthlyBreakdownHeader"));
        header_->setAlignment(Qt::AlignCenter);
        months_layout_->addWidget(header_);
        for (const MonthRow& month : summary.monthly_breakdown) {
            // The 44 px are 5 of margin, 2 of border and 15 of padding, each counted at top and
            // bottom. Of the 80 px that leaves 36, and the bar needs 34: its 30 px minimum and two
            // 2 px borders.
            QFrame* row = period_row(months_frame_, QStringLiteral("incomeMonthWidget"), month.month_name, 80,
                                     QStringLiteral("incomeMonth"), month.totals.total_base_achieved,
                                     month.totals.total_base_target, month.totals.total_bonus,
                                     month.totals.total_earned, grouped, 30, 40, 100, 140);
            // The tallest the rows may be: the sheet's margin, border and padding take 44 px of it.
            row->setFixedHeight(80);
            months_layout_->addWidget(row);
        }
        // New rows take the page's current theme, not always the dark one.
        apply_theme_to_month_widgets(theme_);
    } catch (const std::exception& error) {
        qCWarning(lcPeriodViews).noquote() << QStringLiteral("❌ Error drawing the year: ")
                                                  + QString::fromUtf8(error.what());
    }
}

// The name is stored for the rows of later redraws. The bar needs new colours on each switch,
// while the rows' sheet normally comes out unchanged.
void YearlyViewWidget::apply_theme(const QString& theme)
{
    theme_ = theme;
    cards_->style_bar(get_theme_colors(theme));
    apply_theme_to_month_widgets(theme);
}

// The numbered markers take palette colours; {bonus} is filled in afterwards, as that green comes
// from bonus_colour() and not from the palette.
void YearlyViewWidget::apply_theme_to_month_widgets(const QString& theme)
{
    // The frame, its heading and its month rows in one sheet on the frame: rows that a
    // redraw builds are styled as they are added. All three themes at once, scoped by
    // the window's theme property: set once, it follows every switch.
    const QString sheet = sheet_for_every_theme([](const QString& name) {
        const QHash<QString, QString> c = get_theme_colors(name);
        return QStringLiteral("QFrame#incomeMonthlyFrame { border: 1px solid %2; border-radius: 8px; background-color: %1;"
                       " padding: 10px; margin: 5px; color: %3; }"
                       "QLabel#monthlyBreakdownHeader { font-weight: bold; font-size: 16px; padding: 10px;"
                       " background-color: %1; border: 1px solid %2; border-radius: 5px; margin-bottom: 10px; color: %3; }"
                       "QFrame#incomeMonthWidget { background-color: %1; border: 2px solid %2; border-radius: 10px;"
                       " margin: 5px 0; padding: 15px; color: %3; }"
                       "QFrame#incomeMonthWidget:hover { border-color: %4; }"
                       "QFrame#incomeMonthWidget QLabel { color: %3; background: transparent; border: none; }"
                       "QFrame#incomeMonthWidget QLabel#incomeMonthBonus { color: {bonus}; font-weight: bold; font-size: 10px; }"
                       "QFrame#incomeMonthWidget QProgressBar { border: 2px solid %2; border-radius: 6px; text-align: center;"
                       " font-weight: bold; font-size: 10px; background-color: %5; color: %3;"
                       " min-height: 30px; max-height: 40px; }"
                       "QFrame#incomeMonthWidget QProgressBar::chunk { background-color: %6; border-radius: 4px; }")
            .arg(c[QStringLiteral("surface")], c[QStringLiteral("border")], c[QStringLiteral("text")],
                 c[QStringLiteral("accent")], c[QStringLiteral("progress_bg")], c[QStringLiteral("progress_chunk")])
            .replace(QStringLiteral("{bonus}"), bonus_colour(name));
    });
    // Restyling the frame means restyling every row in it, so the sheet is set only when its text
    // differs.
    if (months_frame_->styleSheet() != sheet)
        months_frame_->setStyleSheet(sheet);
    // The rows are counted only when debug output is on for this category, because qCDebug doesn't
    // evaluate its arguments otherwise.
    qCDebug(lcPeriodViews).noquote() << QStringLiteral("Styled %1 month rows").arg(month_row_count());
}

} // namespace kestrova::income
