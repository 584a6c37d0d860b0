#pragma once

#include "modules/income/models/income_data_model.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrova::income {

class ExactAmountSpinBox;

// The "Base Income" tab: the active base targets, their edit with a live preview, and Save.
class BaseIncomeSettingsWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseIncomeSettingsWidget)
public:
    explicit BaseIncomeSettingsWidget(IncomeDataModel* model, QWidget* parent = nullptr);

    ExactAmountSpinBox* weekday_input() const { return weekday_; }
    ExactAmountSpinBox* saturday_input() const { return saturday_; }
    ExactAmountSpinBox* sunday_input() const { return sunday_; }
    QPushButton* save_button() const { return save_; }
    QString current_text(int index) const; // weekday, Saturday, Sunday, weekly total
    QString preview_weekly_text() const;
    QString preview_monthly_text() const;

public slots:
    void load_current_settings();
    void update_preview();
    void save_settings();

signals:
    void base_income_updated();

private:
    IncomeDataModel* model_;
    QPushButton* save_ = nullptr;
    std::array<QLabel*, 4> current_{};
    ExactAmountSpinBox* weekday_ = nullptr;
    ExactAmountSpinBox* saturday_ = nullptr;
    ExactAmountSpinBox* sunday_ = nullptr;
    QLabel* preview_weekly_ = nullptr;
    QLabel* preview_monthly_ = nullptr;
};

// The "Statistics" tab: six figures of the model's summary.
class IncomeStatsWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomeStatsWidget)
public:
    explicit IncomeStatsWidget(QWidget* parent = nullptr);
    void update_stats(const IncomeSummary& summary);
    QString value_text(int row) const;

private:
    std::array<QLabel*, 6> values_{};
};

} // namespace kestrova::income
