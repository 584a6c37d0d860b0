#pragma once

#include "modules/income/models/income_data_model.h"

#include <QHash>
#include <QWidget>

#include <vector>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kestrova::income {

// One Monday-to-Sunday week: base versus bonus, a tile per day, sources and a goal analysis.
class EnhancedWeeklyViewWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnhancedWeeklyViewWidget)
public:
    explicit EnhancedWeeklyViewWidget(IncomeDataModel* model, QWidget* parent = nullptr);

    QDate current_week_start() const { return week_start_; }
    void set_current_week_start(const QDate& monday) { week_start_ = monday; }
    QPushButton* prev_week_btn() const { return prev_; }
    QPushButton* next_week_btn() const { return next_; }
    QString header_text() const;
    QString card_text(const QString& object_name) const;
    QString analysis_text(const QString& key) const;
    QString recommendations_text() const;
    QTableWidget* sources_table() const { return sources_; }
    int day_tile_count() const;

    // What the view shows of one week, worked out from the model without a
    // widget (so on any thread, over a model of its own); nothing when that
    // failed (logged).
    struct Figures {
        QDate week_start;
        QDate today;
        WeeklyBonusSummary summary;
        std::optional<SourceAnalysis> sources; // nothing when they failed to load (logged)
    };
    static std::optional<Figures> gather(IncomeDataModel& model, const QDate& week_start);
    void show_figures(const Figures& figures);

public slots:
    void refresh_data(); // gather and show over the view's model
    void prev_week();
    void next_week();

signals:
    void week_changed(const QDate& monday);

private:
    void draw_tiles(const WeeklyBonusSummary& summary);
    void draw_sources(const std::optional<SourceAnalysis>& analysis);
    void draw_analysis(const WeeklyBonusSummary& summary, const QDate& today);

    IncomeDataModel* model_;
    QDate week_start_;
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* header_ = nullptr;
    QHash<QString, QLabel*> cards_;
    QProgressBar* bar_ = nullptr;
    QHBoxLayout* tiles_ = nullptr;
    struct DayTile {
        QFrame* frame = nullptr;
        QLabel *name = nullptr, *date = nullptr, *achieved = nullptr, *bonus = nullptr;
        int band = -1;
    };
    std::vector<DayTile> day_tiles_;
    QTableWidget* sources_ = nullptr;
    QHash<QString, QLabel*> analysis_;
    QLabel* recommendations_ = nullptr;
};

} // namespace kestrova::income
