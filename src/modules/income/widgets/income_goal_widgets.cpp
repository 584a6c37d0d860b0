/*
 * Shows progress towards a day's income goal in two widgets. EnhancedDailyGoalWidget draws on a
 * model: gather collects the figures without touching a label, and show_figures turns them into
 * texts, colours and projections, with refresh_data running one after the other. Its labels live
 * in values_, keyed by row caption, so the constructor's captions and the keys used later must
 * match. StylishIncomeVisualizationWidget holds no model; it shows placeholders until a caller
 * passes amounts, sources and the time to update_visualization.
 */
#include "modules/income/widgets/income_goal_widgets.h"

#include "modules/income/widgets/income_ui_support.h"
#include "kit/themes/theme_utils.h"

#include "core/base/number_format.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kestrova::income {

Q_LOGGING_CATEGORY(lcDailyGoal, "src.modules.income.widgets.income_goal_widgets.EnhancedDailyGoalWidget")

namespace {

// Draws a tinted, bordered box whose title sits in the top margin; without that margin the title
// would have no room of its own. The parent owns the group.
QGroupBox* make_group(const QString& title, const QString& colour, const QString& tint, int min_height,
                      QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    group->setMinimumHeight(min_height);
    group->setStyleSheet(QStringLiteral("QGroupBox { border: 2px solid %1; border-radius: 8px; background: %2;"
                                        " margin-top: 14px; padding-top: 10px; font-weight: bold; }"
                                        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }")
                             .arg(colour, tint));
    return group;
}

} // namespace

// Builds the rows with placeholder texts, registers their value labels in values_ and then loads
// real figures. The model must not be null, as it is read before the constructor ends.
EnhancedDailyGoalWidget::EnhancedDailyGoalWidget(IncomeDataModel* model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(15, 15, 15, 15);
    outer->setSpacing(15);
    auto* box = new QGroupBox(QStringLiteral("Today's Goal Progress"), this);
    box->setObjectName(QStringLiteral("enhancedDailyGoalFrame"));
    box->setMinimumHeight(500);
    box->setStyleSheet(QStringLiteral("QGroupBox#enhancedDailyGoalFrame { font-weight: bold; font-size: 14px;"
                                      " border: 2px solid #3498db; border-radius: 10px;"
                                      " background: rgba(52, 152, 219, 0.05); margin-top: 16px; padding-top: 12px; }"
                                      "QGroupBox#enhancedDailyGoalFrame::title { subcontrol-origin: margin;"
                                      " left: 12px; padding: 0 4px; }"));
    outer->addWidget(box);
    auto* box_layout = new QVBoxLayout(box);
    auto* scroll = new QScrollArea(box);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(450);
    scroll->setWidgetResizable(true);
    scroll->verticalScrollBar()->setSingleStep(25);
    scroll->verticalScrollBar()->setPageStep(150);
    box_layout->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    scroll->setWidget(content);

    auto* grid = new QGridLayout;
    const struct {
        const char16_t* title;
        const char* object;
        const char16_t* initial;
        int size;
    } overview[] = {{u"Daily Goal", "goalAmountLabel", u"₹2000.00", 14},
                    {u"Current Earnings", "currentEarningsLabel", u"₹0.00", 14},
                    {u"Remaining", "remainingLabel", u"₹2000.00", 12},
                    {u"Progress", "progressPercentageLabel", u"0%", 12}};
    int row = 0;
    for (const auto& item : overview) {
        const QString title = QString::fromUtf16(item.title);
        grid->addWidget(make_label(title + u':', 11, false, content), row, 0);
        QLabel* label = make_label(QString::fromUtf16(item.initial), item.size, true, content);
        label->setObjectName(QString::fromLatin1(item.object));
        grid->addWidget(label, row++, 1);
        // The key is the caption without its colon. Captions must be unique across this table and
        // the groups below: a repeated one would replace the entry, and the earlier label would
        // never be updated again.
        values_.insert(title, label);
    }
    column->addLayout(grid);
    column->addWidget(make_label(QStringLiteral("Daily Progress:"), 11, true, content));
    bar_ = new QProgressBar(content);
    bar_->setObjectName(QStringLiteral("dailyGoalProgressBar"));
    bar_->setRange(0, 100);
    bar_->setTextVisible(true);
    bar_->setMinimumHeight(35);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { border: 2px solid #3e3e42; border-radius: 8px;"
                                       " background: #252526; color: white; font-weight: bold; font-size: 11px;"
                                       " text-align: center; } QProgressBar::chunk { background: #0e639c; }"));
    column->addWidget(bar_);

    // Adds a titled group with one caption and value pair per row and registers the values under
    // their captions, as above. It returns the group so that the caller can adjust it further.
    auto add_group = [&](const QString& title, const QString& colour, const QString& tint, int height,
                         std::initializer_list<std::pair<const char16_t*, const char16_t*>> rows) {
        QGroupBox* group = make_group(title, colour, tint, height, content);
        auto* g = new QGridLayout(group);
        int r = 0;
        for (const auto& [name, initial] : rows) {
            const QString key = QString::fromUtf16(name);
            g->addWidget(make_label(key + u':', 10, false, group), r, 0);
            QLabel* label = make_label(QString::fromUtf16(initial), 11, true, group);
            g->addWidget(label, r++, 1);
            values_.insert(key, label);
        }
        column->addWidget(group);
        return group;
    };
    add_group(QStringLiteral("Projections"), QStringLiteral("#e74c3c"), QStringLiteral("rgba(231, 76, 60, 0.05)"), 180,
              {{u"Hours Remaining", u""}, {u"Required Rate", u"₹0.00/hour"}, {u"Est. Completion", u"--:--"},
               {u"Status", u"In Progress"}});
    // The same label is reachable as values_["Status"]; show_figures writes through this pointer,
    // so it must be set before the first refresh.
    status_ = values_.value(QStringLiteral("Status"));
    status_->setObjectName(QStringLiteral("goalStatusLabel"));
    // At 14:30 this reads "10 hours". show_figures writes the row again, so this text lasts only
    // when the first gather brings nothing.
    values_.value(QStringLiteral("Hours Remaining"))
        ->setText(QString::number(24 - model_->now().time().hour()) + QStringLiteral(" hours"));
    QGroupBox* bonus = add_group(QStringLiteral("💰 Today's Base vs Bonus"), QStringLiteral("#9b59b6"),
                                 QStringLiteral("rgba(155, 89, 182, 0.05)"), 150,
                                 {{u"Base Target", u"₹500.00"}, {u"Base Achieved", u"₹0.00"}, {u"Bonus Earned", u"₹0.00"}});
    // The height passed above is just a minimum; fixing it also stops the group from growing with
    // the column.
    bonus->setFixedHeight(150);
    values_.value(QStringLiteral("Bonus Earned"))->setStyleSheet(QStringLiteral("color: #27ae60;"));
    add_group(QStringLiteral("📊 Quick Stats"), QStringLiteral("#27ae60"), QStringLiteral("rgba(39, 174, 96, 0.05)"), 120,
              {{u"7-Day Average", u"₹0.00"}, {u"Best Day", u"₹0.00"}, {u"Goal Streak", u"0 days"}});
    column->addStretch();
    // Has to stay last, because show_figures uses the labels, the bar and status_ without checking
    // them for null.
    refresh_data();
}

// Returns null for an unknown caption. text_of turns that into an empty string, while show_figures
// relies on its keys being present.
QLabel* EnhancedDailyGoalWidget::value(const QString& key) const
{
    return values_.value(key);
}

QString EnhancedDailyGoalWidget::text_of(const QString& key) const
{
    const QLabel* label = value(key);
    return label ? label->text() : QString();
}

// Reads everything from the model it is given and uses no member of the widget. A standard
// exception is logged and becomes an empty result, so the caller can keep what it already shows.
std::optional<EnhancedDailyGoalWidget::Figures> EnhancedDailyGoalWidget::gather(IncomeDataModel& model)
{
    try {
        Figures f;
        // The clock value is kept with the figures, so the day looked up here and the hour used by
        // show_figures come from one reading, even around midnight.
        f.now = model.now();
        const QDate today = f.now.date();
        f.goal = model.get_base_income_for_date(today);
        const auto record = model.get_income_record_by_date(today);
        // A day without a record counts as nothing earned rather than as an error.
        f.earnings = record ? record->earned : 0.0;
        f.bonus = model.calculate_bonus_income(today, f.earnings);
        f.summary = model.get_income_summary();
        return f;
    } catch (const std::exception& error) {
        qCWarning(lcDailyGoal).noquote() << QStringLiteral("❌ Error refreshing the daily goal: ")
                                                + QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

// When gather fails, the previous figures stay on screen.
void EnhancedDailyGoalWidget::refresh_data()
{
    if (const std::optional<Figures> figures = gather(*model_))
        show_figures(*figures);
}

// Works from the figures alone and does not go back to the model. If something throws midway, the
// error is logged and the labels already written keep their new texts.
void EnhancedDailyGoalWidget::show_figures(const Figures& f)
{
    try {
        const QDateTime& now = f.now;
        const QDate today = now.date();
        const double goal = f.goal;
        const double earnings = f.earnings;
        // Both figures are clamped: with a goal of 500, earning 650 leaves 0 remaining and 100
        // percent, not -150 and 130. A goal of zero gives 0 percent and avoids the division.
        const double remaining = std::max(0.0, goal - earnings);
        const double progress = goal > 0 ? std::min(100.0, earnings / goal * 100.0) : 0.0;
        value(QStringLiteral("Daily Goal"))->setText(format_money_plain(goal));
        value(QStringLiteral("Current Earnings"))->setText(format_money_plain(earnings));
        value(QStringLiteral("Remaining"))->setText(format_money_plain(remaining));
        value(QStringLiteral("Progress"))->setText(format_fixed(progress, 1) + u'%');
        // The bar takes whole numbers, so 66.67 fills it to 66, while the text keeps one decimal.
        bar_->setValue(int(progress));
        // The format carries the finished text instead of the %p placeholder, since Qt would fill
        // that in with the whole percentage.
        bar_->setFormat(format_fixed(progress, 1) + QStringLiteral("% Base Target (₹") + format_fixed(earnings, 2)
                        + QStringLiteral("/₹") + format_fixed(goal, 2) + u')');
        QString colour, status;
        // Each lower bound belongs to its band: exactly 80 is "Almost There!" and 79.9 is still
        // "On Track". Because progress is capped, the first test holds just when the goal is met
        // or passed.
        if (progress >= 100) {
            colour = QStringLiteral("#4CAF50");
            status = QStringLiteral("✅ Base Goal Achieved!");
        } else if (progress >= 80) {
            colour = QStringLiteral("#8BC34A");
            status = QStringLiteral("🎯 Almost There!");
        } else if (progress >= 50) {
            colour = QStringLiteral("#FFC107");
            status = QStringLiteral("📈 On Track");
        } else {
            colour = QStringLiteral("#FF5722");
            status = QStringLiteral("⚡ Need to Push!");
        }
        bar_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(colour));
        status_->setText(status);
        // The bar keeps its band colour; the text takes the theme's shade of the band's tone.
        set_tone(status_, progress >= 80 ? QStringLiteral("success") : progress >= 50 ? QStringLiteral("warning") : QStringLiteral("error"),
                 QStringLiteral("font-weight: bold;"));

        // Minutes are dropped, so the hour in progress counts as remaining: 14:59 gives 14 gone
        // and 10 left.
        const int hour = now.time().hour();
        const int hours_left = std::max(0, 24 - hour);
        value(QStringLiteral("Hours Remaining"))->setText(QString::number(hours_left) + QStringLiteral(" hours"));
        QString rate = QStringLiteral("₹0.00/hour");
        QString completion = remaining == 0 ? QStringLiteral("Goal Met!") : QStringLiteral("--:--");
        // Worked example: at 08:00 with 200 earned of 500, the remaining 300 over 16 hours needs
        // 18.75 an hour. The pace so far is 200 / 8 = 25 an hour, so the rest takes 12 hours and
        // the estimate is 20:00.
        if (hours_left > 0 && remaining > 0) {
            rate = format_money_plain(remaining / hours_left) + QStringLiteral("/hour");
            completion = QStringLiteral("--:--");
            // Before 01:00 the hour is 0 and would be a divisor, and without earnings there is no
            // pace to project; in both cases the estimate stays at "--:--".
            if (earnings > 0 && hour > 0) {
                const double current_rate = earnings / hour;
                if (current_rate > 0) {
                    const QDateTime done = now.addSecs(qint64(remaining / current_rate * 3600.0));
                    // The label shows a time without a date, so a finish on a later day is worded
                    // differently rather than passing for one today.
                    completion = done.date() == today ? done.toString(QStringLiteral("HH:mm")) : QStringLiteral("Tomorrow+");
                }
            }
        }
        value(QStringLiteral("Required Rate"))->setText(rate);
        value(QStringLiteral("Est. Completion"))->setText(completion);

        const BonusBreakdown& bonus = f.bonus;
        value(QStringLiteral("Base Target"))->setText(format_money_plain(bonus.base_target));
        value(QStringLiteral("Base Achieved"))->setText(format_money_plain(bonus.base_achieved));
        value(QStringLiteral("Bonus Earned"))->setText(format_money_plain(bonus.bonus_amount));
        // These colours follow the breakdown's own base_percentage, not the progress computed
        // above, and have a single band from 80 up to 100.
        const QString achieved_colour = bonus.base_percentage >= 100  ? QStringLiteral("#27ae60")
                                        : bonus.base_percentage >= 80 ? QStringLiteral("#f39c12")
                                                                      : QStringLiteral("#e74c3c");
        value(QStringLiteral("Base Achieved"))
            ->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(achieved_colour));

        const IncomeSummary& summary = f.summary;
        // The divisor is always seven, so 1400 shows as 200 even when some days brought nothing.
        value(QStringLiteral("7-Day Average"))->setText(format_money_plain(summary.this_week_earned / 7.0));
        value(QStringLiteral("Best Day"))->setText(format_money_plain(summary.best_day_amount));
        value(QStringLiteral("Goal Streak"))->setText(QString::number(summary.streak_days) + QStringLiteral(" days"));
    } catch (const std::exception& error) {
        qCWarning(lcDailyGoal).noquote() << QStringLiteral("❌ Error refreshing the daily goal: ")
                                                + QString::fromUtf8(error.what());
    }
}

// Lays out a progress circle beside today's figures, with the sources below. Nothing is computed
// here; the amounts are placeholders until update_visualization is called.
StylishIncomeVisualizationWidget::StylishIncomeVisualizationWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("incomeVizFrame"));
    frame->setMinimumHeight(400);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* halves = new QHBoxLayout(frame);
    halves->setSpacing(20);
    halves->setContentsMargins(15, 15, 15, 15);

    auto* left = new QFrame(frame);
    left->setObjectName(QStringLiteral("circularProgressFrame"));
    auto* left_layout = new QVBoxLayout(left);
    auto* circle = new QFrame(left);
    circle->setObjectName(QStringLiteral("progressCircle"));
    // The fixed size of 150 goes with the radius of 75 in the style below: half the side turns the
    // square frame into a circle, so the two must change together.
    circle->setFixedSize(150, 150);
    circle->setStyleSheet(QStringLiteral("QFrame#progressCircle { border: 6px solid #0e639c; border-radius: 75px; }"));
    auto* circle_layout = new QVBoxLayout(circle);
    percentage_ = make_label(QStringLiteral("0%"), 24, true, circle);
    percentage_->setObjectName(QStringLiteral("progressPercentage"));
    percentage_->setAlignment(Qt::AlignCenter);
    status_ = make_label(QStringLiteral("Pending"), 10, false, circle);
    status_->setObjectName(QStringLiteral("progressStatus"));
    status_->setAlignment(Qt::AlignCenter);
    circle_layout->addStretch();
    circle_layout->addWidget(percentage_);
    circle_layout->addWidget(status_);
    circle_layout->addStretch();
    left_layout->addWidget(circle, 0, Qt::AlignCenter);
    current_ = make_label(QStringLiteral("₹0.00"), 14, true, left);
    current_->setObjectName(QStringLiteral("currentAmountLabel"));
    current_->setAlignment(Qt::AlignCenter);
    target_ = new QLabel(QStringLiteral("of ₹1000.00"), left);
    target_->setObjectName(QStringLiteral("targetAmountLabel"));
    target_->setAlignment(Qt::AlignCenter);
    left_layout->addWidget(current_);
    left_layout->addWidget(target_);
    halves->addWidget(left, 1);

    auto* right = new QFrame(frame);
    right->setObjectName(QStringLiteral("statsFrame"));
    auto* right_layout = new QVBoxLayout(right);
    QLabel* title = make_label(QStringLiteral("Today's Progress"), 12, true, right);
    title->setObjectName(QStringLiteral("statsTitle"));
    right_layout->addWidget(title);
    auto* grid = new QGridLayout;
    remaining_ = new QLabel(QStringLiteral("₹1000.00"), right);
    remaining_->setObjectName(QStringLiteral("remainingLabel"));
    extra_ = new QLabel(QStringLiteral("₹0.00"), right);
    extra_->setObjectName(QStringLiteral("extraLabel"));
    time_left_ = new QLabel(QStringLiteral("Full day"), right);
    time_left_->setObjectName(QStringLiteral("timeRemainingLabel"));
    grid->addWidget(new QLabel(QStringLiteral("Remaining:"), right), 0, 0);
    grid->addWidget(remaining_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Extra:"), right), 1, 0);
    grid->addWidget(extra_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time left:"), right), 2, 0);
    grid->addWidget(time_left_, 2, 1);
    right_layout->addLayout(grid);
    right_layout->addStretch();
    halves->addWidget(right, 1);
    layout->addWidget(frame);

    auto* sources = new QFrame(this);
    sources->setObjectName(QStringLiteral("sourceBreakdownFrame"));
    auto* sources_layout = new QVBoxLayout(sources);
    // make_label asks for a size, so the widget's own is passed to keep the title at normal size
    // while making it bold.
    QLabel* sources_title = make_label(QStringLiteral("Income Sources"), font().pointSize(), true, sources);
    sources_title->setObjectName(QStringLiteral("sourceTitle"));
    sources_layout->addWidget(sources_title);
    sources_grid_ = new QGridLayout;
    sources_layout->addLayout(sources_grid_);
    layout->addWidget(sources);
}

// Counts rows by halving the number of layout items, which holds as long as the grid contains just
// name and amount pairs: six items are three rows.
int StylishIncomeVisualizationWidget::source_rows() const
{
    return sources_grid_->count() / 2;
}

// Redraws from the arguments alone, so the caller supplies the time as well. The texts are updated
// on every call, the source rows only when sources are given.
void StylishIncomeVisualizationWidget::update_visualization(double current, double target, const Sources& sources,
                                                            const QDateTime& now)
{
    const double progress = target > 0 ? std::min(100.0, current / target * 100.0) : 0.0;
    percentage_->setText(format_fixed(progress, 0) + u'%');
    current_->setText(format_money_plain(current));
    target_->setText(QStringLiteral("of ") + format_money_plain(target));
    QString status = QStringLiteral("In Progress");
    QString colour = QStringLiteral("#ff8800");
    // Checked before the target comparison, so nothing earned against a target of zero reads as
    // pending, not completed.
    if (current == 0) {
        status = QStringLiteral("Pending");
        colour = QStringLiteral("#999999");
    } else if (current >= target) {
        status = current == target ? QStringLiteral("Completed") : QStringLiteral("Exceeded");
        colour = QStringLiteral("#00aa00");
    }
    status_->setText(status);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    // At most one of these is above zero: 600 of 1000 shows 400 remaining and 0 extra, 1200 of
    // 1000 shows 0 and 200.
    remaining_->setText(format_money_plain(std::max(0.0, target - current)));
    extra_->setText(format_money_plain(std::max(0.0, current - target)));
    // Counts whole hours up to 23:59:59 and drops the rest: at 14:30:00 there are 34199 seconds
    // left, shown as "9h left", and during the last hour it shows 0.
    const qint64 seconds = now.secsTo(QDateTime(now.date(), QTime(23, 59, 59)));
    time_left_->setText(QString::number(std::max<qint64>(0, seconds / 3600)) + QStringLiteral("h left"));
    // An empty list leaves the earlier rows standing; a list holding just zero amounts goes on and
    // clears them.
    if (sources.isEmpty())
        return;
    // takeAt hands over the item without deleting it or its label, so both are deleted here, the
    // label first because it is reached through the item. Later items move down, so index 0 serves
    // until the grid is empty and null ends the loop.
    while (QLayoutItem* item = sources_grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const auto& [name, amount] : sources) {
        // Skipped sources do not advance the row, so the ones shown stay together without gaps, in
        // the order given.
        if (amount <= 0)
            continue;
        // The labels are created without a parent; adding them to the installed layout gives them
        // to the frame that holds it.
        sources_grid_->addWidget(new QLabel(name + u':'), row, 0);
        auto* value = new QLabel(format_money_plain(amount));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sources_grid_->addWidget(value, row++, 1);
    }
}

} // namespace kestrova::income
