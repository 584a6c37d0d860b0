/*
 * Declares three display panels and the page that holds them. Data moves one way: the page takes a
 * snapshot on each refresh and pushes it into the panels through their update, add and clear
 * calls. The panels keep no figures beyond what their labels and bars show, so replacing the rows
 * replaces the state.
 */
#pragma once

// The home page's dashboards and health score, built over the modules' models. Uses the modules and the kit.

#include "shell/dashboard/health_score.h"
#include "kit/common/first_show_load.h"
#include "kit/common/page_contract.h"

#include <QFrame>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace kestrova {
class DataManager;
struct AppConfig;
} // namespace kestrova

namespace kestrova::dashboard {

// The score out of 100 with its four factors.
class FinancialHealthScoreWidget final : public QFrame {
    Q_OBJECT
public:
    explicit FinancialHealthScoreWidget(QWidget* parent = nullptr);
    void update_score(const HealthScore& score);
    QLabel* score_label() const { return score_; }
    QLabel* description_label() const { return description_; }
    QString factor_text(const QString& key) const;

private:
    QLabel* score_ = nullptr;
    QLabel* description_ = nullptr;
    // From factor key to the label of its value; the labels themselves belong to the widget tree.
    QHash<QString, QLabel*> factor_values_;
};

class GoalProgressWidget final : public QFrame {
    Q_OBJECT
public:
    explicit GoalProgressWidget(QWidget* parent = nullptr);
    void add_goal_progress(const QString& name, double current, double target, const QString& unit = {});
    void clear_goals();
    int goal_count() const { return int(goals_.size()); }

private:
    QVBoxLayout* rows_ = nullptr;
    // The frames now in rows_, in the order they were added; clear_goals empties both together.
    QList<QWidget*> goals_;
};

class PredictiveAnalyticsWidget final : public QFrame {
    Q_OBJECT
public:
    explicit PredictiveAnalyticsWidget(QWidget* parent = nullptr);
    void add_insight(const QString& text, const QString& type = QStringLiteral("info"));
    void clear_insights();
    int insight_count() const { return int(insights_.size()); }

private:
    QVBoxLayout* rows_ = nullptr;
    QList<QWidget*> insights_;
};

// The first tab of the home page: health score, goals and insights, refreshed every 5 minutes.
class SmartDashboardWidget final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmartDashboardWidget)
public:
    using Clock = std::function<QDateTime()>;
    // In milliseconds: 300,000 / 60,000 = 5 minutes.
    static constexpr int kRefreshMs = 300'000;

    SmartDashboardWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr,
                         Clock clock = {}, int refresh_ms = kRefreshMs);

    void update_theme(const QString& theme) override;
    void refresh_dashboard();
    // Includes refreshes that failed.
    int refresh_count() const { return refresh_count_; }
    bool is_loaded() const { return first_load_.loaded(); } // the first figures, read after the first paint

    FinancialHealthScoreWidget* health_score() const { return health_; }
    GoalProgressWidget* goals() const { return goals_; }
    PredictiveAnalyticsWidget* insights() const { return insights_; }
    QTimer* refresh_timer() const { return timer_; }

signals:
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Not owned. It has to outlive this page, because the timer keeps leading to reads through it.
    DataManager* data_manager_;
    Clock clock_;
    FinancialHealthScoreWidget* health_ = nullptr;
    GoalProgressWidget* goals_ = nullptr;
    PredictiveAnalyticsWidget* insights_ = nullptr;
    QTimer* timer_ = nullptr;
    int refresh_count_ = 0;
    // Declared after the members that refresh_dashboard uses, so it is initialised after them and
    // destroyed before them. The lambda holds `this`, which stays valid because the class can be
    // neither copied nor moved.
    FirstShowLoad first_load_{this, [this] { refresh_dashboard(); }};
};

} // namespace kestrova::dashboard
