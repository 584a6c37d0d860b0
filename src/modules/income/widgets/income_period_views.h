#pragma once

#include "modules/income/models/income_data_model.h"

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace kestrova::income {

struct PeriodTotals {
    double total_earned = 0.0;
    double total_base_target = 0.0;
    double total_base_achieved = 0.0;
    double total_bonus = 0.0;
};

struct MonthlyBaseSummary {
    QDate month_date;
    PeriodTotals totals;
    std::vector<WeeklyBonusSummary> weekly_breakdown;
};

struct MonthRow {
    int month = 0;
    QString month_name;
    PeriodTotals totals;
};

struct YearlyBaseSummary {
    int year = 0;
    PeriodTotals totals;
    std::vector<MonthRow> monthly_breakdown;
};

// Base versus bonus over one month and over one year, as the two views draw them.
MonthlyBaseSummary monthly_base_summary(IncomeDataModel& model, const QDate& month_start);
YearlyBaseSummary yearly_base_summary(IncomeDataModel& model, int year);

// Four value-over-caption cards, a progress bar and an info line, shared by both views.
class PeriodCards;

class MonthlyViewWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonthlyViewWidget)
public:
    explicit MonthlyViewWidget(IncomeDataModel* model, QWidget* parent = nullptr);
    ~MonthlyViewWidget() override;

    QDate current_month() const { return month_; }
    QString month_label() const;
    QString card_text(int index) const;
    QString info_text() const;
    QStringList week_row_texts() const; // each row's date range

    // Draws a month's summary (monthly_base_summary of current_month(), worked
    // out on any thread over a model of its own).
    void show_summary(const MonthlyBaseSummary& summary);

public slots:
    void refresh_data(); // works out the month over the view's model and draws it
    void previous_month();
    void next_month();
    void apply_theme(const QString& theme = QStringLiteral("dark"));

private:
    IncomeDataModel* model_;
    QDate month_;
    QString theme_ = QStringLiteral("dark");
    QLabel* label_ = nullptr;
    std::unique_ptr<PeriodCards> cards_;
    QFrame* weeks_frame_ = nullptr;
    QVBoxLayout* weeks_layout_ = nullptr;
};

class YearlyViewWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YearlyViewWidget)
public:
    explicit YearlyViewWidget(IncomeDataModel* model, QWidget* parent = nullptr);
    ~YearlyViewWidget() override;

    int current_year() const { return year_; }
    QString card_text(int index) const;
    QString info_text() const;
    QString header_text() const;
    int month_row_count() const;

    // Draws a year's summary (yearly_base_summary of current_year(), worked out
    // on any thread over a model of its own).
    void show_summary(const YearlyBaseSummary& summary);

public slots:
    void refresh_data(); // works out the year over the view's model and draws it
    void previous_year();
    void next_year();
    void apply_theme(const QString& theme = QStringLiteral("dark"));
    void apply_theme_to_month_widgets(const QString& theme = QStringLiteral("dark"));

private:
    IncomeDataModel* model_;
    int year_ = 0;
    QString theme_ = QStringLiteral("dark");
    QLabel* label_ = nullptr;
    std::unique_ptr<PeriodCards> cards_;
    QFrame* months_frame_ = nullptr;
    QVBoxLayout* months_layout_ = nullptr;
    QLabel* header_ = nullptr;
};

} // namespace kestrova::income
