#pragma once

// The income charts, static and interactive, on the kit's chart bases. Uses the income analytics.

#include "modules/income/charts/income_chart_figures.h"

#include <QPointer>
#include <QWindow>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedWidget;


namespace kestrova::charts {
class FigureExporter;
class WebChartSurface;
} // namespace kestrova::charts

namespace kestrova::income::charts {

// The theme a chart takes at construction and keeps: the application's
// `current_theme`; without one, the palette's window lightness decides.
QString resolve_chart_theme(const QString& requested);

// The income module's chart base: a control row above a web view showing the
// figure a subclass builds from the table on show, and the export of that figure.
class InteractiveChartWidget : public QWidget {
    Q_OBJECT
public:
    InteractiveChartWidget(QWidget* parent, const QString& theme, const QString& export_prefix);
    ~InteractiveChartWidget() override;

    // Keeps a copy of the table and redraws; a chart with nothing to draw keeps what it showed.
    // Failures while building the figure reach the caller.
    void update_chart(const Table& table);
    // Back to the first chart, forgetting the table and the figure (a range without records).
    void reset_chart();
    // Writes the last figure to `file_name` (.html, .png or .pdf); reports with export_finished().
    void export_chart(const QString& file_name);

    const Table& current_data() const { return current_data_; }
    const QString& current_theme() const { return current_theme_; }
    const std::optional<Figure>& current_fig() const { return current_fig_; }
    PageKind current_page() const { return current_page_; }
    QString notice_text() const; // the text shown in place of the web view, empty while there is a view
    kestrova::charts::WebChartSurface* web_surface() const { return web_; }
    QString default_export_name() const; // prefix, local time as %Y%m%d_%H%M%S, ".html"

signals:
    void chart_shown(); // the web view finished drawing a figure
    void console_message(const QString& message);
    void export_finished(const QString& path, const QString& error);

protected:
    QHBoxLayout* controls() const { return controls_; }
    // Ends the control row: a stretch and "Export Chart".
    void finish_controls();
    // Draws current_data again after a control changed; failures are logged.
    void redraw();
    virtual std::optional<ChartFigure> build_figure(const Table& table) = 0;
    // The pie draws nothing where there is no web view.
    virtual bool draws_without_web_view() const { return true; }
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_pending();
    QString chart_class_name() const; // without the namespace
    void draw();
    void show_page(const Figure& figure, PageKind kind);
    bool try_create_surface();
    void show_notice(const QString& text);
    void on_export_clicked();

    QString current_theme_;
    QString export_prefix_;
    Table current_data_;
    std::optional<Figure> current_fig_;
    PageKind current_page_ = PageKind::Theme;
    std::optional<std::pair<Figure, PageKind>> pending_; // waits for the view to be made
    QHBoxLayout* controls_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QWidget* blank_ = nullptr;
    QLabel* notice_ = nullptr;
    kestrova::charts::WebChartSurface* web_ = nullptr;
    kestrova::charts::FigureExporter* exporter_ = nullptr;
    bool library_missing_ = false;
    bool web_missing_ = false;
    bool page_ready_ = false;
    PageKind page_kind_ = PageKind::Theme;
    bool waiting_ = false;       // pending_ stands for the first "Waiting for data..." chart
    QPointer<QWindow> watched_window_;
    bool report_export_ = false; // the Export Chart button started it: tell the user of a failure
};

} // namespace kestrova::income::charts
