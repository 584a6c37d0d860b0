/*
 * Shows one week of income as summary cards, a progress bar, day tiles, a source table and a goal
 * analysis. A refresh has two steps: gather() reads all the figures from the model into one
 * struct, and show_figures() draws that struct without going back to the model. The first day of
 * the displayed week is the state the steps share; the navigation buttons move it by seven days,
 * announce it and refresh. Cards and analysis values are found again by text keys set in the
 * constructor, so those keys must match the ones used for drawing.
 */
#include "modules/income/widgets/enhanced_weekly_view_widget.h"

#include "kit/themes/theme_utils.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"
#include "kit/common/tab_pages.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QStyle>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kestrova::income {

Q_LOGGING_CATEGORY(lcWeekly, "src.modules.income.widgets.enhanced_weekly_view_widget.EnhancedWeeklyViewWidget")

namespace {

// Makes a source key readable: "side_work" becomes "Side Work". An empty part, as from a double
// underscore, stays empty because left() and mid() accept empty strings.
QString title_case(const QString& key)
{
    QStringList words = key.split(u'_');
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

} // namespace

// Creates the fixed parts, then connects the buttons and refreshes at the very end, since drawing
// writes to the cards, the bar, the tiles, the table and the analysis labels.
EnhancedWeeklyViewWidget::EnhancedWeeklyViewWidget(IncomeDataModel* model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* nav = new QHBoxLayout;
    prev_ = new QPushButton(QStringLiteral("◀ Previous Week"), this);
    next_ = new QPushButton(QStringLiteral("Next Week ▶"), this);
    header_ = new QLabel(QStringLiteral("Week of [Date Range]"), this);
    header_->setObjectName(QStringLiteral("weekHeaderLabel"));
    header_->setAlignment(Qt::AlignCenter);
    QFont header_font = header_->font();
    header_font.setBold(true);
    header_font.setPointSize(14);
    header_->setFont(header_font);
    nav->addWidget(prev_);
    nav->addWidget(header_, 1);
    nav->addWidget(next_);
    layout->addLayout(nav);

    auto* cards = new QHBoxLayout;
    const struct {
        const char16_t* title;
        const char* colour;
        const char16_t* initial;
        const char* tone; // the value's shade, from the application sheet
    } designs[] = {{u"Total Earned", "#4CAF50", u"₹0.00", "success"},
                 {u"Weekly Goal", "#2196F3", u"₹0.00", "info"},
                 {u"Progress", "#FF9800", u"0%", "warning"},
                 {u"Daily Average", "#9C27B0", u"₹0.00", ""}};
    for (const auto& design : designs) {
        const QString title = QString::fromUtf16(design.title);
        const QString colour = QString::fromLatin1(design.colour);
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("summaryCard"));
        card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        // The selector names the card itself. QLabel derives from QFrame, so a plain "QFrame" rule
        // would also draw the border and padding around the caption and the value.
        card->setStyleSheet(QStringLiteral("QFrame#summaryCard { border: 2px solid %1; border-radius: 8px; padding: 10px; }")
                                .arg(colour));
        auto* card_layout = new QVBoxLayout(card);
        auto* caption = new QLabel(title, card);
        caption->setObjectName(QStringLiteral("cardTitle"));
        caption->setAlignment(Qt::AlignCenter);
        auto* value = new QLabel(QString::fromUtf16(design.initial), card);
        // The name is built from the title without spaces: "Total Earned" gives
        // "cardTotalEarnedValue". show_figures() looks the cards up by these names and uses the
        // result unchecked, so a changed title needs the same change there. The copy is needed
        // because remove() alters the string it is called on.
        const QString name = QStringLiteral("card") + QString(title).remove(u' ') + QStringLiteral("Value");
        value->setObjectName(name);
        value->setAlignment(Qt::AlignCenter);
        // The card's colour marks its border; the value takes a tone that reads in every theme.
        if (*design.tone)
            value->setProperty("tone", QString::fromLatin1(design.tone));
        value->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16pt;"));
        card_layout->addWidget(caption);
        card_layout->addWidget(value);
        cards->addWidget(card);
        cards_.insert(name, value);
    }
    layout->addLayout(cards);

    auto* progress_group = new QGroupBox(QStringLiteral("Weekly Progress"), this);
    auto* progress_layout = new QVBoxLayout(progress_group);
    bar_ = new QProgressBar(progress_group);
    bar_->setObjectName(QStringLiteral("weeklyProgressBar"));
    // Matches the whole percentages that show_figures() sets; progress above 100 is cut to this
    // range there.
    bar_->setRange(0, 100);
    bar_->setTextVisible(true);
    progress_layout->addWidget(bar_);
    layout->addWidget(progress_group);

    auto* tabs = new QTabWidget(this);
    auto* daily = new QWidget(tab_page_parent(tabs));
    auto* daily_layout = new QVBoxLayout(daily);
    // Stays empty here; draw_tiles() adds the tiles when the first week is drawn.
    tiles_ = new QHBoxLayout;
    daily_layout->addLayout(tiles_);
    daily_layout->addStretch();
    tabs->addTab(daily, QStringLiteral("Daily Breakdown"));

    auto* sources_page = new QWidget(tab_page_parent(tabs));
    auto* sources_layout = new QVBoxLayout(sources_page);
    auto* sources_group = new QGroupBox(QStringLiteral("Income Source Contributions"), sources_page);
    auto* sources_group_layout = new QVBoxLayout(sources_group);
    sources_ = new QTableWidget(0, 4, sources_group);
    sources_->setHorizontalHeaderLabels({QStringLiteral("Source"), QStringLiteral("Amount"), QStringLiteral("Percentage"),
                                         QStringLiteral("Daily Avg")});
    sources_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sources_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sources_group_layout->addWidget(sources_);
    sources_layout->addWidget(sources_group);
    auto* trends = new QGroupBox(QStringLiteral("Performance Trends"), sources_page);
    auto* trends_layout = new QVBoxLayout(trends);
    trends_layout->addWidget(new QLabel(QStringLiteral("Trend analysis will be displayed here"), trends));
    sources_layout->addWidget(trends);
    tabs->addTab(sources_page, QStringLiteral("Income Sources"));

    auto* goals_page = new QWidget(tab_page_parent(tabs));
    auto* goals_layout = new QVBoxLayout(goals_page);
    auto* goals_group = new QGroupBox(QStringLiteral("Goal Achievement Analysis"), goals_page);
    auto* form = new QFormLayout(goals_group);
    const std::pair<const char16_t*, const char16_t*> rows[] = {{u"Days on Track:", u"0/7"},
                                                                {u"Projected Weekly Total:", u"₹0.00"},
                                                                {u"Required Daily (Remaining):", u"₹0.00"},
                                                                {u"Best Performing Day:", u"Monday"},
                                                                {u"Needs Improvement:", u"Sunday"}};
    for (const auto& [label, initial] : rows) {
        auto* value = new QLabel(QString::fromUtf16(initial), goals_group);
        form->addRow(QString::fromUtf16(label), value);
        // The visible label, colon included, is the key that draw_analysis() and analysis_text()
        // use. Rewording a label without changing draw_analysis() would make its lookup return
        // null.
        analysis_.insert(QString::fromUtf16(label), value);
    }
    goals_layout->addWidget(goals_group);
    auto* recommendations_group = new QGroupBox(QStringLiteral("Recommendations"), goals_page);
    auto* recommendations_layout = new QVBoxLayout(recommendations_group);
    // This text lasts until the first successful draw, when draw_analysis() replaces it.
    recommendations_ = new QLabel(QStringLiteral("Recommendations will be displayed here"), recommendations_group);
    recommendations_->setWordWrap(true);
    recommendations_layout->addWidget(recommendations_);
    goals_layout->addWidget(recommendations_group);
    goals_layout->addStretch();
    tabs->addTab(goals_page, QStringLiteral("Goal Analysis"));
    layout->addWidget(tabs, 1);

    connect(prev_, &QPushButton::clicked, this, &EnhancedWeeklyViewWidget::prev_week);
    connect(next_, &QPushButton::clicked, this, &EnhancedWeeklyViewWidget::next_week);
    // Comes last because it fills the widgets created above; the page then opens on the current
    // week.
    refresh_data();
}

QString EnhancedWeeklyViewWidget::header_text() const
{
    return header_->text();
}

// Takes the object name made in the constructor, such as "cardProgressValue". An unknown name
// gives an empty string instead of a null access.
QString EnhancedWeeklyViewWidget::card_text(const QString& object_name) const
{
    const QLabel* label = cards_.value(object_name);
    return label ? label->text() : QString();
}

QString EnhancedWeeklyViewWidget::analysis_text(const QString& key) const
{
    const QLabel* label = analysis_.value(key);
    return label ? label->text() : QString();
}

QString EnhancedWeeklyViewWidget::recommendations_text() const
{
    return recommendations_->text();
}

// Tests isHidden() rather than isVisible(): a tile in a window or tab that is not on screen is not
// visible, yet it still counts as long as it was not hidden itself.
int EnhancedWeeklyViewWidget::day_tile_count() const
{
    return int(std::count_if(day_tiles_.begin(), day_tiles_.end(), [](const DayTile& t) { return !t.frame->isHidden(); }));
}

// Steps back from the displayed week, or from the current one when none is set yet. Moving by
// seven days keeps the weekday, so a Monday stays a Monday. The signal goes out before the redraw,
// so listeners hear of the new week while this view still shows the old one.
void EnhancedWeeklyViewWidget::prev_week()
{
    if (!week_start_.isValid())
        week_start_ = monday_of(model_->today());
    week_start_ = week_start_.addDays(-7);
    emit week_changed(week_start_);
    refresh_data();
}

// Mirrors prev_week(), with the signal again ahead of the redraw. There is no upper limit, so
// weeks in the future can be opened.
void EnhancedWeeklyViewWidget::next_week()
{
    if (!week_start_.isValid())
        week_start_ = monday_of(model_->today());
    week_start_ = week_start_.addDays(7);
    emit week_changed(week_start_);
    refresh_data();
}

// Reads everything a draw needs and touches no widget; the model is a parameter and the result is
// a plain struct. An invalid start means the current week, while a valid one is taken as it is and
// not moved to a Monday. An empty result means that the week could not be read.
std::optional<EnhancedWeeklyViewWidget::Figures> EnhancedWeeklyViewWidget::gather(IncomeDataModel& model,
                                                                                  const QDate& week_start)
{
    try {
        Figures f;
        f.week_start = week_start.isValid() ? week_start : monday_of(model.today());
        f.summary = model.get_weekly_base_vs_bonus_summary(f.week_start);
        // Has its own handler so that a problem with the sources does not cost the whole week: the
        // field stays empty, the rest is drawn, and draw_sources() shows an error row.
        try {
            f.sources = model.get_income_source_analysis(f.week_start, f.week_start.addDays(6));
        } catch (const std::exception& error) {
            qCWarning(lcWeekly).noquote() << QStringLiteral("❌ Error loading sources: ") + QString::fromUtf8(error.what());
        }
        // Taken along with the figures so that the count of remaining days does not need the model
        // during drawing.
        f.today = model.today();
        return f;
    } catch (const std::exception& error) {
        qCWarning(lcWeekly).noquote() << QStringLiteral("❌ Error drawing the week: ") + QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

// When gather() returns nothing, no draw takes place and the previous contents stay on screen; the
// reason is already in the log.
void EnhancedWeeklyViewWidget::refresh_data()
{
    if (!week_start_.isValid())
        week_start_ = monday_of(model_->today());
    if (const std::optional<Figures> figures = gather(*model_, week_start_))
        show_figures(*figures);
}

void EnhancedWeeklyViewWidget::show_figures(const Figures& f)
{
    try {
        // Takes over the week of the figures, so the buttons move on from the week that is
        // actually displayed.
        week_start_ = f.week_start;
        const WeeklyBonusSummary& summary = f.summary;
        // The year is that of the last day: the week from 29 December 2025 reads "Dec 29 - Jan 04,
        // 2026".
        header_->setText(QStringLiteral("Week of ") + short_month_day(week_start_) + QStringLiteral(" - ")
                         + short_month_day(week_start_.addDays(6)) + QStringLiteral(", ")
                         + QString::number(week_start_.addDays(6).year()));
        // Measures the base part of the income, not everything earned: 3150 achieved of 4200 gives
        // 75. A target of 0 gives 0 instead of a division by zero.
        const double progress =
            summary.total_base_target > 0 ? summary.total_base_achieved / summary.total_base_target * 100.0 : 0.0;
        cards_.value(QStringLiteral("cardTotalEarnedValue"))->setText(format_money_plain(summary.total_earned));
        cards_.value(QStringLiteral("cardWeeklyGoalValue"))->setText(format_money_plain(summary.total_base_target) + QStringLiteral(" (Base)"));
        cards_.value(QStringLiteral("cardProgressValue"))->setText(format_fixed(progress, 1) + QStringLiteral("% (Base)"));
        // Divides by all seven days, also in a week that is still running, unlike the projection
        // in draw_analysis(), which uses days with income.
        cards_.value(QStringLiteral("cardDailyAverageValue"))->setText(format_money_plain(summary.total_earned / 7.0));
        // QProgressBar ignores a value outside its range, so without the cap a week at 120 percent
        // would leave the bar where it was. The text beside it still shows the full figure.
        bar_->setValue(int(std::min(100.0, progress)));
        // The format string treats %p, %v and %m as placeholders. The percent sign here is
        // followed by a space, so it is shown as it stands; keep those letters from following it
        // directly.
        bar_->setFormat(format_fixed(progress, 1) + QStringLiteral("% Base (₹") + format_fixed(summary.total_base_achieved, 2)
                        + QStringLiteral("/₹") + format_fixed(summary.total_base_target, 2) + QStringLiteral(") + ₹")
                        + format_fixed(summary.total_bonus, 2) + QStringLiteral(" Bonus"));
        draw_tiles(summary);
        draw_sources(f.sources);
        draw_analysis(summary, f.today);
    } catch (const std::exception& error) {
        qCWarning(lcWeekly).noquote() << QStringLiteral("❌ Error drawing the week: ") + QString::fromUtf8(error.what());
    }
}

// Works in three passes: add missing tiles, show as many as there are days, then refill them. The
// layout gains one item per tile, so its count stays equal to the size of day_tiles_ as long as
// nothing else is added to it.
void EnhancedWeeklyViewWidget::draw_tiles(const WeeklyBonusSummary& summary)
{
    // Seven tiles built once and refilled: a week's redraw changes texts, and a
    // tile's sheet only when its band of base percentage changes.
    while (tiles_->count() < int(summary.daily_breakdown.size())) {
        DayTile tile;
        tile.frame = new QFrame(this);
        tile.frame->setObjectName(QStringLiteral("dayWidget"));
        auto* layout = new QVBoxLayout(tile.frame);
        // Goes over the addresses of the four pointers, so the new labels land in the tile itself.
        // Rich text is set because the texts filled in below contain markup.
        for (QLabel** label : {&tile.name, &tile.date, &tile.achieved, &tile.bonus}) {
            *label = new QLabel(tile.frame);
            (*label)->setAlignment(Qt::AlignCenter);
            (*label)->setTextFormat(Qt::RichText);
            layout->addWidget(*label);
        }
        tile.achieved->setObjectName(QStringLiteral("dayAchieved"));
        // Keeps room for the bonus line, so a tile without a bonus does not shrink it to nothing.
        tile.bonus->setMinimumHeight(15);
        tiles_->addWidget(tile.frame);
        day_tiles_.push_back(tile);
    }
    // Surplus tiles are hidden and not deleted, ready for a later week with more days;
    // day_tile_count() leaves them out.
    for (size_t i = 0; i < day_tiles_.size(); ++i)
        day_tiles_[i].frame->setVisible(i < summary.daily_breakdown.size());
    for (size_t i = 0; i < summary.daily_breakdown.size(); ++i) {
        const DayBonus& day = summary.daily_breakdown[i];
        DayTile& tile = day_tiles_[i];
        const double p = day.base_percentage;
        // The lower limits are inclusive: 100 gives band 0, 85 gives 1, 50 gives 2 and 49.9 gives
        // 3. The band is the index into both colour arrays below, so their order must follow it.
        const int band = p >= 100 ? 0 : p >= 80 ? 1 : p >= 50 ? 2 : 3;
        if (band != tile.band) {
            static const char* borders[] = {"#4CAF50", "#8BC34A", "#FFC107", "#FF5722"};
            static const char* backgrounds[] = {"rgba(45, 90, 45, 0.3)", "rgba(60, 90, 45, 0.3)",
                                                "rgba(90, 90, 45, 0.3)", "rgba(90, 45, 45, 0.3)"};
            tile.frame->setStyleSheet(
                QStringLiteral("QFrame#dayWidget { border: 2px solid %1; background-color: %2; border-radius: 8px; }"
                               "QLabel { border: none; background: transparent; }")
                    .arg(QLatin1String(borders[band]), QLatin1String(backgrounds[band])));
            tile.band = band;
        }
        // Met, close or short: the theme gives each tone a shade that reads on the tile's tint.
        const QString tone = p >= 100 ? QStringLiteral("success") : p >= 80 ? QStringLiteral("warning") : QStringLiteral("error");
        tile.name->setText(QStringLiteral("<b>") + day.day_name.left(3) + QStringLiteral("</b>"));
        tile.date->setText(day.date.toString(QStringLiteral("dd")));
        // Qt does not apply property selectors anew when a property changes, hence the repolish.
        // Comparing first spares that work when the tone stays the same.
        if (tile.achieved->property("tone").toString() != tone) {
            tile.achieved->setProperty("tone", tone);
            repolish(tile.achieved);
        }
        tile.achieved->setText(QStringLiteral("<b>") + format_money_plain(day.base_achieved, 0) + QStringLiteral("</b>"));
        // A day without a bonus gets an empty text, which also clears what the previous week left
        // in the reused tile.
        tile.bonus->setText(day.bonus_amount > 0 ? QStringLiteral("<b style=\"color:#27ae60; font-size:10px\">+₹")
                                                       + format_fixed(day.bonus_amount, 0) + QStringLiteral("</b>")
                                                 : QString());
    }
}

// Tells three cases apart: no analysis means that loading failed, an analysis without sources
// means that the week has no records, and otherwise there is one row per source. The first two put
// a message in the source column and zeros beside it.
void EnhancedWeeklyViewWidget::draw_sources(const std::optional<SourceAnalysis>& analysis)
{
    // Drops the rows of the previous week together with their items; without it the new rows would
    // be added below them.
    sources_->setRowCount(0);
    // Expects four texts in column order. The table takes ownership of the items it is given, so
    // they are not deleted here.
    auto add_row = [this](const QStringList& cells) {
        const int row = sources_->rowCount();
        sources_->insertRow(row);
        for (int c = 0; c < 4; ++c)
            sources_->setItem(row, c, new QTableWidgetItem(cells.at(c)));
    };
    if (!analysis) {
        add_row({QStringLiteral("Error loading income source data"), QStringLiteral("₹0.00"), QStringLiteral("0%"),
                 QStringLiteral("₹0.00")});
        return;
    }
    if (analysis->sources.empty()) {
        add_row({QStringLiteral("No income data available for this week"), QStringLiteral("₹0.00"),
                 QStringLiteral("0%"), QStringLiteral("₹0.00")});
        return;
    }
    for (const auto& [key, f] : analysis->sources)
        add_row({title_case(key), format_money_plain(f.total), format_fixed(f.percentage, 1) + u'%', format_money_plain(f.average_daily)});
}

// Derives the goal figures from the week's days. "On track" looks at the base percentage, while
// the projection, the required amount and the best and worst day use everything earned, bonus
// included.
void EnhancedWeeklyViewWidget::draw_analysis(const WeeklyBonusSummary& summary, const QDate& today)
{
    const auto& days = summary.daily_breakdown;
    const int on_track = int(std::count_if(days.begin(), days.end(), [](const DayBonus& d) { return d.base_percentage >= 100; }));
    analysis_.value(QStringLiteral("Days on Track:"))->setText(QString::number(on_track) + QStringLiteral("/7"));
    const int earning_days =
        int(std::count_if(days.begin(), days.end(), [](const DayBonus& d) { return d.actual_earned > 0; }));
    // Extends the average of the days with income to seven days: 1800 earned on 3 days projects
    // 1800 / 3 * 7 = 4200. Days without income do not lower it, and with no such day the
    // projection is 0.
    const double projected = earning_days > 0 ? summary.total_earned / earning_days * 7 : 0.0;
    analysis_.value(QStringLiteral("Projected Weekly Total:"))->setText(format_money_plain(projected));
    // Today counts as past, so on a Wednesday 3 days are past and 4 remain. A finished week has 0
    // remaining and a future one all 7.
    const int past = int(std::count_if(days.begin(), days.end(), [&](const DayBonus& d) { return d.date <= today; }));
    const int remaining_days = 7 - past;
    // With a target of 4200, 1800 earned and 4 days left this shows 2400 / 4 = 600. The lower
    // limit of 0 covers a week that has already passed its target, and the check on remaining days
    // prevents a division by zero.
    analysis_.value(QStringLiteral("Required Daily (Remaining):"))
        ->setText(remaining_days > 0
                      ? format_money_plain(std::max(0.0, summary.total_base_target - summary.total_earned) / remaining_days)
                      : QStringLiteral("Week Complete"));
    if (!days.empty()) {
        // The comparisons are strict, so on a tie the earlier day wins, and a week without income
        // names its first day in both places. Days still to come take part with what they have
        // earned, so one at 0 can be the weakest.
        auto best = days.begin(), worst = days.begin();
        for (auto it = days.begin(); it != days.end(); ++it) {
            if (it->actual_earned > best->actual_earned)
                best = it;
            if (it->actual_earned < worst->actual_earned)
                worst = it;
        }
        analysis_.value(QStringLiteral("Best Performing Day:"))->setText(best->day_name);
        analysis_.value(QStringLiteral("Needs Improvement:"))->setText(worst->day_name);
    }
    // The two hints are independent and may appear together; the praise is used when neither
    // applies. Six days on track with a projection under the target still brings up the pace hint.
    QStringList lines;
    if (on_track < 5)
        lines.append(QStringLiteral("• Focus on consistency - try to meet daily goals more regularly"));
    if (projected < summary.total_base_target)
        lines.append(QStringLiteral("• Current pace is below weekly goal - consider increasing daily targets"));
    if (lines.isEmpty())
        lines.append(QStringLiteral("• Great job! You're on track to meet your weekly goal"));
    recommendations_->setText(lines.join(u'\n'));
}

} // namespace kestrova::income
