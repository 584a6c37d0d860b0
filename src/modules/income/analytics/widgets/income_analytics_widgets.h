#pragma once

// The income analytics dashboard's widgets. Uses the income analytics and charts and the expense models.

#include "modules/income/analytics/income_analytics.h"
#include "modules/income/charts/interactive_chart_widget.h"
#include "kit/common/page_contract.h"

#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <memory>

class QDateEdit;
class QLabel;
class QTabWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;

namespace kestrova {
class DataManager;
}

namespace kestrova::income::analytics {

// The framed key-figure card of the income dashboard.
class IncomeSummaryCard final : public QFrame {
    Q_OBJECT
public:
    IncomeSummaryCard(const QString& title, const QString& value = QStringLiteral("₹0"), const QString& subtitle = {},
                      QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));
    void update_value(const QString& value, const std::optional<QString>& subtitle = std::nullopt);
    QString value_text() const;
    QString subtitle_text() const;
    // The border and text colours of a theme.
    void apply_theme(const QString& theme);

private:
    QLabel* title_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* subtitle_ = nullptr;
};

// The three panels of flows, diversification and forecasts, as cards on the design tokens.
class AdvancedIncomeAnalyticsWidget final : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedIncomeAnalyticsWidget(QWidget* parent = nullptr);
    void set_theme(const QString& theme);
    void update_analysis(const Table& income, const Table* expenses = nullptr);
    QStringList panel_texts(int panel) const; // the label texts of one panel (0 flows, 1 sources, 2 forecasts)

private:
    QString current_theme_ = QStringLiteral("light");
    AdvancedIncomeAnalytics engine_;
    QGroupBox* boxes_[3] = {};
    QVBoxLayout* containers_[3] = {};
};

// Stands in a chart's tab when that chart could not be built.
class ChartPlaceholder final : public QFrame {
    Q_OBJECT
public:
    ChartPlaceholder(const QString& title, const QString& message, QWidget* parent = nullptr);
};

// The income analytics view of the home page.
class IncomeAnalyticsDashboard final : public QWidget, public ThemeAware {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kRefreshMs = 300'000;

    IncomeAnalyticsDashboard(DataManager* data_manager, const QString& theme, QWidget* parent = nullptr,
                             Clock clock = {}, int refresh_ms = kRefreshMs);

    void refresh_data();
    void set_date_range(const QDate& start, const QDate& end);
    // Cards and panels take the theme's colours; a shown dashboard redraws at once.
    void update_theme(const QString& theme) override;
    const Table& current_data() const { return current_data_; }
    bool showing_sample() const { return showing_sample_; }
    IncomeSummaryCard* card(const QString& title) const;
    QString insights_text() const;
    AdvancedIncomeAnalyticsWidget* advanced() const { return advanced_; }
    // The pie, time series, bar and scatter charts in tab order; nullptr where a chart could not be built.
    charts::InteractiveChartWidget* chart(int index) const { return charts_.value(index); }
    // The export of the table on show; the sample is never exported as the user's records.
    QStringList export_to(const QString& excel_path, const QString& csv_path, const ExportChoices& choices);

    static Table sample_data();

signals:
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void open_export_dialog();
    QDate today() const;

    DataManager* data_manager_;
    QString theme_;
    Clock clock_;
    Table current_data_;
    bool showing_sample_ = false;
    bool shown_once_ = false;
    QDateEdit* start_ = nullptr;
    QDateEdit* end_ = nullptr;
    QLabel* sample_label_ = nullptr;
    QHash<QString, IncomeSummaryCard*> cards_;
    QLabel* source_summary_ = nullptr;
    QLabel* trend_summary_ = nullptr;
    QTextEdit* insights_ = nullptr;
    QList<charts::InteractiveChartWidget*> charts_;
    AdvancedIncomeAnalyticsWidget* advanced_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace kestrova::income::analytics
