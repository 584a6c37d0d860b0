#pragma once

#include "modules/income/models/income_data_model.h"

#include <QList>
#include <QPair>
#include <QWidget>

class QGridLayout;
class QLabel;
class QProgressBar;

namespace kestrova::income {

// Today's earnings against today's base-income target, with projections,
// base versus bonus and quick statistics.
class EnhancedDailyGoalWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnhancedDailyGoalWidget)
public:
    explicit EnhancedDailyGoalWidget(IncomeDataModel* model, QWidget* parent = nullptr);

    QString text_of(const QString& key) const; // the value label of a figure, by its title without ":"
    QProgressBar* progress_bar() const { return bar_; }
    QLabel* status_label() const { return status_; }

    // What the panel shows, worked out from the model without a widget (so on
    // any thread, over a model of its own); nothing when that failed (logged).
    struct Figures {
        QDateTime now;
        double goal = 0.0;
        double earnings = 0.0;
        BonusBreakdown bonus;
        IncomeSummary summary;
    };
    static std::optional<Figures> gather(IncomeDataModel& model);
    void show_figures(const Figures& figures);

public slots:
    void refresh_data(); // gather and show over the panel's model

private:
    QLabel* value(const QString& key) const;

    IncomeDataModel* model_;
    QHash<QString, QLabel*> values_;
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
};

// An amount against a target: a status circle, remaining and extra, the hours
// left in the day and the sources that earned.
class StylishIncomeVisualizationWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StylishIncomeVisualizationWidget)
public:
    using Sources = QList<QPair<QString, double>>;
    explicit StylishIncomeVisualizationWidget(QWidget* parent = nullptr);
    // `now` gives the hours left in the day.
    void update_visualization(double current, double target, const Sources& sources, const QDateTime& now);

    QLabel* percentage_label() const { return percentage_; }
    QLabel* status_label() const { return status_; }
    QLabel* extra_label() const { return extra_; }
    QLabel* remaining_label() const { return remaining_; }
    int source_rows() const;

private:
    QLabel* percentage_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* target_ = nullptr;
    QLabel* remaining_ = nullptr;
    QLabel* extra_ = nullptr;
    QLabel* time_left_ = nullptr;
    QGridLayout* sources_grid_ = nullptr;
};

} // namespace kestrova::income
