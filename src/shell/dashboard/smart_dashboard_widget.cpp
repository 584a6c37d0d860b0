/*
 * Shows three panels in a scroll area and fills them from one snapshot of the stored data. The
 * first show and a repeating timer both lead to refresh_dashboard, which gathers the snapshot,
 * updates the score, then clears and re-adds the goal and insight rows. The panels read no data
 * themselves; they turn the values they are given into labels and bars. Widgets belong to their Qt
 * parents, and the row lists just remember which frames to remove at the next refresh.
 */
#include "shell/dashboard/smart_dashboard_widget.h"

#include "core/base/number_format.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::dashboard {

namespace {

Q_LOGGING_CATEGORY(lcSmartDashboard, "src.ui.dashboard.smart_dashboard_widget.SmartDashboardWidget")

QLabel* make_label(const QString& text, const QString& object_name, QWidget* parent, int point_size = 0,
                   bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    // Goal names and insight texts pass through here. Without this, QLabel would guess the format
    // and could read angle brackets in them as markup.
    label->setTextFormat(Qt::PlainText);
    if (point_size > 0 || bold) {
        QFont font = label->font();
        // A point size of 0 keeps the inherited size, so a label can be made bold alone.
        if (point_size > 0)
            font.setPointSize(point_size);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

// Gives a panel its name, its height limits and a column layout, which is handed back through
// `layout`. The layout is created on the frame, so the frame owns it and the caller must not
// delete it.
void frame_setup(QFrame* frame, const QString& object_name, int min_height, int max_height, QVBoxLayout** layout)
{
    frame->setObjectName(object_name);
    frame->setMinimumHeight(min_height);
    frame->setMaximumHeight(max_height);
    *layout = new QVBoxLayout(frame);
    (*layout)->setContentsMargins(20, 20, 20, 20);
    (*layout)->setSpacing(15);
}

QString insight_icon(const QString& type)
{
    if (type == u"warning"_s)
        return u"⚠️"_s;
    if (type == u"success"_s)
        return u"✅"_s;
    if (type == u"prediction"_s)
        return u"🔮"_s;
    if (type == u"recommendation"_s)
        return u"💡"_s;
    // Unknown types end here, together with "info", the default type of add_insight.
    return u"ℹ️"_s;
}

} // namespace

FinancialHealthScoreWidget::FinancialHealthScoreWidget(QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* layout = nullptr;
    frame_setup(this, u"financialHealthScoreWidget"_s, 250, 300, &layout);
    auto* title = make_label(u"Financial Health Score"_s, u"healthScoreTitle"_s, this, 16, true);
    title->setAlignment(Qt::AlignCenter);
    score_ = make_label(u"--"_s, u"healthScoreValue"_s, this, 48, true);
    score_->setAlignment(Qt::AlignCenter);
    description_ = make_label(u"Calculating..."_s, u"healthScoreDescription"_s, this);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    auto* grid = new QGridLayout;
    const QList<QPair<QString, QString>> factors{{u"Income Stability"_s, u"income_stability"_s},
                                                 {u"Expense Control"_s, u"expense_control"_s},
                                                 {u"Savings Rate"_s, u"savings_rate"_s},
                                                 {u"Goal Progress"_s, u"goal_progress"_s}};
    for (int i = 0; i < factors.size(); ++i) {
        // Two factors to a row, each taking a label column and a value column: i = 3 gives row 1,
        // label column 2 and value column 3.
        const int row = i / 2, column = (i % 2) * 2;
        grid->addWidget(make_label(factors[i].first, u"factorLabel"_s, this), row, column);
        auto* value = make_label(u"--"_s, u"factorValue"_s, this);
        grid->addWidget(value, row, column + 1);
        // Filed under the factor key, which must equal HealthFactor::key or update_score will
        // leave the label at N/A.
        factor_values_.insert(factors[i].second, value);
    }
    layout->addWidget(title);
    layout->addWidget(score_);
    layout->addWidget(description_);
    layout->addLayout(grid);
}

void FinancialHealthScoreWidget::update_score(const HealthScore& score)
{
    if (score.overall_score) {
        const ScoreLook look = score_look(*score.overall_score);
        score_->setText(format_fixed(*score.overall_score, 0));
        score_->setStyleSheet(u"color: "_s + look.colour + u";"_s);
        description_->setText(look.description);
    } else {
        score_->setText(u"--"_s);
        // An empty sheet drops the colour left by an earlier score.
        score_->setStyleSheet({});
        description_->setText(u"Add expenses or income to see your score"_s);
    }
    // Each label is rewritten on each call, so a factor missing from the new score falls back to
    // N/A instead of keeping an old figure. If a key came twice, the last one with a value would
    // win.
    for (auto it = factor_values_.begin(); it != factor_values_.end(); ++it) {
        QString text = u"N/A"_s; // a factor the user has no data for yet
        for (const HealthFactor& f : score.factors)
            if (f.key == it.key() && f.value)
                text = format_fixed(*f.value, 0) + u"%"_s;
        it.value()->setText(text);
    }
}

// Returns the text now on screen, or a null string for an unknown key, for which the hash yields a
// null pointer.
QString FinancialHealthScoreWidget::factor_text(const QString& key) const
{
    const QLabel* label = factor_values_.value(key);
    return label ? label->text() : QString();
}

GoalProgressWidget::GoalProgressWidget(QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* layout = nullptr;
    frame_setup(this, u"goalProgressWidget"_s, 250, 300, &layout);
    layout->addWidget(make_label(u"Goal Progress Tracking"_s, u"goalProgressTitle"_s, this, 16, true));
    // The rows get a column of their own, so they stay between the title and the stretch and
    // clear_goals can leave those two alone.
    rows_ = new QVBoxLayout;
    layout->addLayout(rows_);
    layout->addStretch();
}

// Appends one row without looking for an existing goal of the same name, so a caller that shows a
// new set has to call clear_goals first.
void GoalProgressWidget::add_goal_progress(const QString& name, double current, double target, const QString& unit)
{
    const GoalRow goal{name, current, target, unit};
    auto* frame = new QFrame(this);
    frame->setObjectName(u"goalFrame"_s);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* line = new QHBoxLayout;
    line->addWidget(make_label(name, u"goalLabel"_s, frame));
    line->addStretch();
    line->addWidget(make_label(goal_progress_text(goal), u"goalProgressText"_s, frame));
    layout->addLayout(line);
    auto* bar = new QProgressBar(frame);
    bar->setObjectName(u"goalProgressBar"_s);
    bar->setRange(0, 100);
    // QProgressBar ignores a value outside its range, so the percentage has to lie within 0 to 100
    // to show.
    bar->setValue(goal_percent(goal));
    layout->addWidget(bar);
    rows_->addWidget(frame);
    goals_.append(frame);
}

void GoalProgressWidget::clear_goals()
{
    for (QWidget* row : std::as_const(goals_)) {
        // Taken out of the layout first, because deleteLater keeps the frame alive until the event
        // loop runs again and it would still hold its place among the new rows.
        rows_->removeWidget(row);
        row->deleteLater();
    }
    goals_.clear();
}

PredictiveAnalyticsWidget::PredictiveAnalyticsWidget(QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* layout = nullptr;
    frame_setup(this, u"predictiveAnalyticsWidget"_s, 200, 250, &layout);
    layout->addWidget(make_label(u"AI Insights & Predictions"_s, u"predictiveTitle"_s, this, 16, true));
    rows_ = new QVBoxLayout;
    layout->addLayout(rows_);
    layout->addStretch();
}

void PredictiveAnalyticsWidget::add_insight(const QString& text, const QString& type)
{
    auto* frame = new QFrame(this);
    // The type becomes part of the name, for example insightFrame_warning, so a style sheet can
    // address one type of insight.
    frame->setObjectName(u"insightFrame_"_s + type);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(15, 10, 15, 10);
    layout->addWidget(make_label(insight_icon(type), u"insightIcon"_s, frame));
    auto* label = make_label(text, u"insightText"_s, frame);
    label->setWordWrap(true);
    // The stretch gives the text the spare width, and the icon keeps its own size.
    layout->addWidget(label, 1);
    rows_->addWidget(frame);
    insights_.append(frame);
}

void PredictiveAnalyticsWidget::clear_insights()
{
    for (QWidget* row : std::as_const(insights_)) {
        rows_->removeWidget(row);
        row->deleteLater();
    }
    insights_.clear();
}

SmartDashboardWidget::SmartDashboardWidget(DataManager* data_manager, const AppConfig&, QWidget* parent, Clock clock,
                                           int refresh_ms)
    : QWidget(parent)
    , data_manager_(data_manager)
    , clock_(std::move(clock))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(20);
    auto* scroll = new QScrollArea(this);
    // The content follows the width of the viewport, which is why the horizontal bar can be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(15);
    auto* row = new QHBoxLayout;
    row->setSpacing(15);
    health_ = new FinancialHealthScoreWidget(content);
    goals_ = new GoalProgressWidget(content);
    row->addWidget(health_);
    row->addWidget(goals_);
    column->addLayout(row);
    insights_ = new PredictiveAnalyticsWidget(content);
    column->addWidget(insights_);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &SmartDashboardWidget::refresh_dashboard);
    // Runs from construction on, whether or not the page is visible; the first tick comes after
    // refresh_ms, not at once.
    timer_->start(refresh_ms);
}

void SmartDashboardWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    first_load_.shown();
}

// Gathers first and touches the panels afterwards, so a failure while gathering leaves the
// previous figures on screen. Exceptions derived from std::exception stop here, since this runs as
// a timer slot and Qt's event loop does not expect them.
void SmartDashboardWidget::refresh_dashboard()
{
    try {
        const SmartSnapshot snap = gather_smart_snapshot(data_manager_, clock_);
        // Partial trouble comes back as text inside the snapshot: it is logged, and what could be
        // gathered is still shown.
        for (const QString& error : snap.errors)
            qCCritical(lcSmartDashboard).noquote() << error;
        health_->update_score(snap.score);
        // The rows are rebuilt, not matched with the old ones; without the clear each refresh
        // would add the same goals again.
        goals_->clear_goals();
        for (const GoalRow& goal : snap.goals)
            goals_->add_goal_progress(goal.name, goal.current, goal.target, goal.unit);
        insights_->clear_insights();
        for (const Insight& insight : snap.insights)
            insights_->add_insight(insight.text, insight.type);
    } catch (const std::exception& error) {
        qCCritical(lcSmartDashboard).noquote() << u"Error refreshing smart dashboard: "_s + QString::fromUtf8(error.what());
    }
    // Counted and signalled after a failure too, so `refreshed` means that an attempt has ended,
    // not that it succeeded.
    ++refresh_count_;
    emit refreshed();
}

void SmartDashboardWidget::update_theme(const QString&)
{
    update();
}

} // namespace kestrova::dashboard
