#pragma once

#include "modules/investments/portfolio/models/growth_history.h"
#include "kit/charts/chart_figure.h"

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace kestrova::charts {
class PlotlyWidget;
}

namespace kestrova::investments {

// Where the growth chart is shown: figures on the interactive chart base
// (plotly.js from the local copy, in a web view), the view's pages (loading,
// empty, error) as dark rich text. The chart base and its web view are made
// when the host is first on screen with the window painted, never while the
// page is built at start-up; until then the latest figure waits.
class GrowthChartHost : public QWidget {
    Q_OBJECT
public:
    explicit GrowthChartHost(QWidget* parent = nullptr);

    void show_figure(const GrowthFigure& figure);
    // A page of the chart view (empty, error, loading), a complete HTML document.
    void show_page(const QString& html);

    QString shown_text() const;                            // the page's text, as the user reads it
    bool showing_chart() const;                            // the chart base is in front
    int trace_count() const;                               // traces of the latest figure
    const charts::Figure& figure() const { return figure_; } // the latest figure, as built
    charts::PlotlyWidget* chart() const { return chart_; }   // nullptr until first drawn
    // False once drawing found no web view or no plotly.js: the placeholder stands in.
    bool chart_available() const { return available_; }

signals:
    // The web view or the charting library is missing: the refresh button goes.
    void chart_unavailable();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void draw_when_on_screen();
    void draw();
    void check_availability();

    QStackedLayout* stack_ = nullptr;
    QLabel* page_ = nullptr;
    QLabel* placeholder_ = nullptr;
    charts::PlotlyWidget* chart_ = nullptr;
    charts::Figure figure_;
    bool pending_ = false; // figure_ is not drawn yet
    bool available_ = true;
    bool checked_ = false; // availability is learnt when first on screen
};

} // namespace kestrova::investments
