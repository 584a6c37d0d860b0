#pragma once

#include "modules/income/models/income_data_model.h"

#include <QHash>
#include <QWidget>

class QLabel;

namespace kestrova::income {

class EnhancedDailyGoalWidget;
class StylishIncomeVisualizationWidget;

// The "Today" tab: overview figures, the goal panel, quick adds, today's
// breakdown, the progress visual and today's notes.
class IncomeTodayTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomeTodayTab)
public:
    explicit IncomeTodayTab(IncomeDataModel* model, QWidget* parent = nullptr);

    EnhancedDailyGoalWidget* daily_goal_widget() const { return daily_goal_widget_; }
    StylishIncomeVisualizationWidget* stylish_viz_widget() const { return viz_; }
    QString metric_text(const QString& key) const;
    QString breakdown_text(const QString& field) const; // a source key, "total" or "extra"
    QString notes_text() const;

    // What the tab shows of a day, worked out from the model without a widget
    // (so on any thread, over a model of its own).
    struct Figures {
        IncomeRecord record;
        double target = 0.0;
        int streak_days = 0;
        QDateTime now;
    };
    // Throws on a failure the page must report.
    static Figures gather(IncomeDataModel& model);
    void show_figures(const Figures& figures);
    // Both of the above over the page's model. Throws on a failure the page must report.
    void load_today_data();
    void update_overview_metrics(double total_earned, double goal_amount, double remaining, int streak_days);

public slots:
    void quick_add_source(const QString& source_key);

signals:
    void refresh_requested();

private:
    QWidget* build_overview();
    QWidget* build_progress_band();
    QWidget* build_breakdown_band();

    IncomeDataModel* model_;
    QHash<QString, QLabel*> metric_values_;
    QHash<QString, QLabel*> breakdown_values_;
    QLabel* notes_ = nullptr;
    EnhancedDailyGoalWidget* daily_goal_widget_ = nullptr;
    StylishIncomeVisualizationWidget* viz_ = nullptr;
};

// Display facts of one income source on the Today tab.
struct SourceStyle {
    const char* field;
    const char16_t* button;
    const char* colour;
    const char16_t* name;
    const char16_t* icon;
    const char16_t* visual_key;
    const char* button_key;
};
const std::vector<SourceStyle>& today_sources(); // in breakdown order

} // namespace kestrova::income
