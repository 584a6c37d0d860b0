#pragma once

// The basic expense charts (pie, bar, line) and their dashboard, drawn with the kit's static charts. Uses the
// basic figures and the kit.

#include "core/table/table.h"
#include "kit/common/page_contract.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QWheelEvent;

namespace kestrova::expenses {

class BasicPieChartWidget;
class BasicBarChartWidget;
class BasicLineChartWidget;

// The three basic charts under a summary strip in one scrolling page; the
// wheel scrolls the page wherever the pointer is.
class BasicDashboardWidget final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BasicDashboardWidget)
public:
    explicit BasicDashboardWidget(QWidget* parent = nullptr, const QString& theme = QStringLiteral("light"));

    void update_dashboard(const Table& data);
    void clear_dashboard();
    void update_theme(const QString& theme) override; // the charts' colours, without redrawing their data

    QString theme() const { return theme_; }
    Table current_data;
    QScrollArea* scroll_area = nullptr;
    QPushButton* refresh_button = nullptr;
    QLabel* total_label = nullptr;
    QLabel* count_label = nullptr;
    QLabel* average_label = nullptr;
    QLabel* highest_label = nullptr;
    BasicPieChartWidget* pie_chart = nullptr;
    BasicBarChartWidget* bar_chart = nullptr;
    BasicLineChartWidget* line_chart = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void update_summary(const Table& data);
    void reset_summary();
    void watch_wheel(QWidget* root);

    QString theme_;
};

} // namespace kestrova::expenses
