#pragma once

#include "modules/investments/models/growth_history.h"

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace QtCharts {}
class QChartView;

namespace kestrova::investments {

// Where the growth chart is shown. Today it draws the figure's traces with
// Qt Charts (or the text fallback where no traces are given); the interactive
// chart base takes over in show_figure() and show_page(): build its web view
// there on the first call, never in the constructor, so no web engine loads
// while the page is built at start-up.
class GrowthChartHost : public QWidget {
    Q_OBJECT
public:
    explicit GrowthChartHost(QWidget* parent = nullptr);

    void show_figure(const GrowthFigure& figure);
    // A page of the chart view (empty, error, loading), shown as its text.
    void show_page(const QString& html);
    QString shown_text() const; // what the fallback label holds, for tests
    int trace_count() const { return traces_; }

private:
    QStackedLayout* stack_ = nullptr;
    QLabel* text_ = nullptr;
    QChartView* view_ = nullptr;
    int traces_ = 0;
};

} // namespace kestrova::investments
