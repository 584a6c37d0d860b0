#pragma once

#include "modules/investments/loans/models/loan_calculations.h"

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QChart;
class QLabel;
class QVBoxLayout;

namespace kestrova::investments {

// Whether the loan charts draw on Qt Charts canvases or show text summaries.
// Set once for the process; tests switch it to see the text summaries.
bool static_charts_available();
void set_static_charts_available(bool available);

class LoanChartCanvas;

// One static loan chart: a 10 × 6 inch figure at 100 dots per inch, or a
// notice with a text summary when static charts are not available. Each
// drawing call replaces the chart, and does nothing without data or canvas.
class LoanChartWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoanChartWidget)
public:
    explicit LoanChartWidget(QWidget* parent = nullptr);

    void create_pie_chart(const std::vector<std::pair<QString, double>>& data, const QString& title);
    void create_line_chart(const std::vector<LoanDatedValue>& data, const QString& title, const QString& x_label,
                           const QString& y_label);
    void create_area_chart(const std::vector<LoanDatedValue>& data, const QString& title, const QString& x_label,
                           const QString& y_label);
    void create_stacked_bar_chart(const std::vector<LoanBarPoint>& data, const QString& title);
    void set_fallback_text(const QString& text);

    // What is shown: the chart (null without a canvas) and the notice text.
    QChart* chart() const;
    QString notice_text() const;

private:
    void draw(const std::function<void()>& paint);

    LoanChartCanvas* canvas_ = nullptr;
    QLabel* notice_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace kestrova::investments
