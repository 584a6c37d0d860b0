#pragma once

// The interactive chart base of the kit: figure JSON shown in a web page loading the local plotly.js, with a
// static or text fallback; QtWebEngine is loaded only after the first paint. Uses the core and the kit's
// themes; no module.

#include "core/table/table.h"
#include "kit/charts/chart_figure.h"
#include "kit/charts/web_charts_loader.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class QStackedWidget;

namespace kestrova::charts {

// The interactive chart base: themes a figure, shows it as a page in a web
// view (plotly.js from the local copy), or, where no web view can be made or
// a fallback is forced, as a Qt Charts drawing or plain text. Subclasses build
// figures from tables and call update_chart(Figure).
class PlotlyWidget : public QWidget {
    Q_OBJECT
public:
    enum class Display { None, Web, QtCharts, Text };

    explicit PlotlyWidget(QWidget* parent = nullptr);
    ~PlotlyWidget() override;

    QString current_theme = QStringLiteral("light");
    Table current_data;

    // The render step: themes and shows the figure.
    void update_chart(const Figure& figure);
    virtual void update_theme(const QString& theme);
    virtual void clear_chart();

    Display display() const { return display_; }
    // Whether the figure waits for a web view: a hidden chart gets one when it
    // is shown or when no other page is drawing, one chart at a time.
    bool waiting_for_view() const { return view_pending_; }
    const Figure& shown_figure() const { return figure_; } // themed, as last shown
    QString fallback_text() const;                       // the text display's text
    WebChartSurface* web_surface() const { return web_; } // nullptr until a web view is made

signals:
    void chart_rendered();                 // the figure is on screen (web: plotly finished drawing)
    void console_message(const QString& message);
    void request_blocked(const QUrl& url);

protected:
    // Draws current_data again with the subclass's default title (update_theme).
    virtual void redraw_current_data() {}
    // Puts a control row above the chart area.
    void insert_controls(QWidget* controls);
    void showEvent(QShowEvent* event) override;

private:
    void show_web(const Figure& themed);
    // Whether a new web view may be the warm one (when its page has drawn) or must be made afresh.
    enum class Adopt { Ready, Never };
    // Makes the web view now and shows the figure in it.
    void show_in_new_view(Adopt adopt);
    void make_web_view(Adopt adopt);
    void page_done();
    void drop_qt_chart();
    friend struct ViewQueue;
    void show_qt_chart(const Figure& themed);
    void show_text(const QString& text);
    void show_error(const QString& message);
    void style_web_view();
    bool may_load_web() const;

    QVBoxLayout* layout_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* mode_label_ = nullptr;
    QWidget* qt_chart_ = nullptr;
    WebChartSurface* web_ = nullptr;
    Figure figure_;
    bool has_figure_ = false;
    bool upgrade_pending_ = false;
    bool page_ready_ = false;   // a chart page with plotly.js is loaded and drawn
    bool view_pending_ = false; // queued for a web view
    bool drawing_ = false;      // its page was handed a figure and has not drawn it yet
    bool quick_ = false;        // that page held plotly.js already
    Display display_ = Display::None;
};

// How long the first chart on screen waits for the warm view still loading
// plotly.js before it makes a view of its own (8 s unless set). A loaded test
// machine sets it longer, so the path it checks does not depend on its speed.
void set_warm_view_patience(int milliseconds);

} // namespace kestrova::charts
