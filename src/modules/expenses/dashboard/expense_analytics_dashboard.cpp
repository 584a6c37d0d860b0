/*
 * Shows expense analytics for a chosen date range in four tabs and exports the rows behind them.
 * The range combo, the Refresh button, a timer and the constructor lead to refresh_data, which
 * takes the settings on the window's thread and has a worker read the rows and prepare figures and
 * texts as one Refreshed. show_refreshed then puts that into the widgets, unless a newer refresh
 * has been started. Where an interactive chart could not be built, a static chart or a text label
 * stands in, and a null chart pointer tells the later code which is in use.
 */
#include "modules/expenses/dashboard/expense_analytics_dashboard.h"
#include "kit/common/plain_message_box.h"

#include "core/config/app_config.h"
#include "modules/expenses/analytics/expense_rows_view.h"
#include "modules/expenses/charts/interactive_dashboard_widget.h"
#include "modules/expenses/charts/interactive_expense_charts.h"
#include "modules/expenses/dashboard/texts/expense_analytics_texts.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "modules/expenses/models/expense_table.h"
#include "kit/common/static_charts.h"
#include "kit/common/off_thread.h"
#include "kit/common/summary_card_widget.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <type_traits>

Q_LOGGING_CATEGORY(lcAnalyticsDashboard, "modules.expenses.dashboard.ExpenseAnalyticsDashboard")

namespace kestrova::expenses {

namespace texts = analytics_texts;

namespace {

// Exception texts are read as UTF-8, so names outside ASCII survive in the log and on screen.
QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// The panel's shape; its faces are the view's, which follow the theme.
const QString kPanelFrame = QStringLiteral(
    "QFrame#analyticsPanel { border-radius: 5px; padding: %1px; margin-top: %2px; }"
    "QFrame#analyticsPanel QLabel { background: transparent; border: none; }");

// The sheet selects by object name because QLabel is itself a QFrame: a plain QFrame rule would
// also pad the labels inside. With padding 15 and margin 0 it reads "padding: 15px; margin-top:
// 0px". The frame has no parent until a layout takes it.
QFrame* panel_frame(int padding, int top_margin)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("analyticsPanel"));
    frame->setStyleSheet(kPanelFrame.arg(padding).arg(top_margin));
    return frame;
}

// The object name ties the label to the sectionTitle rules of the light and dark sheets, whose
// font size overrides the one set here. The font set here counts in other themes, where the view
// has no sheet of its own.
QLabel* bold_label(const QString& text, int points)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSize(points);
    font.setBold(true);
    label->setFont(font);
    label->setObjectName(QStringLiteral("sectionTitle"));
    return label;
}

QLabel* wrapped_label(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // QLabel would otherwise guess the format; plain text shows a category name with angle
    // brackets as it was typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A panel with an optional bold title and a word-wrapped text; returns the text label.
QLabel* add_text_panel(QLayout* into, const QString& title, const QString& text, int padding, int top_margin)
{
    QFrame* frame = panel_frame(padding, top_margin);
    auto* layout = new QVBoxLayout(frame);
    // An empty title leaves the heading out altogether rather than adding a blank line above the
    // text.
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title);
        heading->setStyleSheet(QStringLiteral("font-weight: bold; margin-bottom: 10px;"));
        layout->addWidget(heading);
    }
    QLabel* label = wrapped_label(text);
    layout->addWidget(label);
    // Adding the frame hands it, with its labels, to the widget the layout belongs to; the
    // returned label must not be deleted by the caller.
    into->addWidget(frame);
    return label;
}

} // namespace

// Passes an empty set of makers, which the other constructor fills with the interactive charts.
ExpenseAnalyticsDashboard::ExpenseAnalyticsDashboard(std::shared_ptr<ExpenseDataModel> expense_model,
                                                     const AppConfig* config, QWidget* parent)
    : ExpenseAnalyticsDashboard(std::move(expense_model), config, parent, {})
{
}

// The model must not be null, since refresh_data asks it for the day; a null config gives the
// light theme. The theme has to be known before setup_ui, because cards and charts take it as they
// are built, and the first refresh comes last, when there are widgets to fill.
ExpenseAnalyticsDashboard::ExpenseAnalyticsDashboard(std::shared_ptr<ExpenseDataModel> expense_model,
                                                     const AppConfig* config, QWidget* parent, ChartMakers makers)
    : QWidget(parent), expense_model_(std::move(expense_model)), config_(config), makers_(std::move(makers))
{
    // Only the empty slots are filled, so a caller may replace a single chart and keep the
    // defaults for the others.
    if (!makers_.pie)
        makers_.pie = [](QWidget* p) { return new InteractivePieChartWidget(p); };
    if (!makers_.bar)
        makers_.bar = [](QWidget* p) { return new InteractiveBarChartWidget(p); };
    // This one needs the object for the model's day, so that the chart's date fields and the
    // refreshes go by the same today.
    if (!makers_.time_series)
        makers_.time_series = [this](QWidget* p) { return new InteractiveTimeSeriesWidget(p, expense_model_->today()); };
    if (!makers_.heatmap)
        makers_.heatmap = [](QWidget* p) { return new InteractiveHeatmapWidget(p); };
    if (!makers_.scatter)
        makers_.scatter = [](QWidget* p) { return new InteractiveScatterPlotWidget(p); };
    // The file dialog and the result message are held as functions that can be replaced, so an
    // export can run without opening a window. A cancelled dialog returns an empty path, which
    // ends export_data.
    choose_export_path = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export Expense Analytics"),
                                            QStringLiteral("expense_analytics.xlsx"),
                                            QStringLiteral("Excel files (*.xlsx);;CSV files (*.csv)"));
    };
    show_export_result = [this](const table_export::ExportResult& result, const QString& path) {
        if (result.ok)
            show_plain_message(this, QMessageBox::Information, QStringLiteral("Export"), QStringLiteral("Data exported to ") + path);
        else
            show_plain_message(this, QMessageBox::Warning, QStringLiteral("Export"), QStringLiteral("Export failed: ") + result.error);
    };

    current_theme = config_ ? config_->theme : QStringLiteral("light");
    setMinimumSize(1000, 700);
    apply_theme_styling();
    // A failure while building is logged and does not leave the constructor, so the window that
    // holds the dashboard still opens.
    try {
        setup_ui();
    } catch (const std::exception& error) {
        qCCritical(lcAnalyticsDashboard).noquote()
            << QStringLiteral("Error initializing Expense Analytics Dashboard: ") + error_text(error);
    }
    refresh_timer = new QTimer(this);
    refresh_timer->setInterval(kRefreshMs);
    connect(refresh_timer, &QTimer::timeout, this, &ExpenseAnalyticsDashboard::refresh_data);
    refresh_timer->start();
    // Must be set before the first refresh_data call below, which returns at once while it is
    // false.
    ui_initialized = true;
    apply_theme_styling();
    refresh_data();
}

ExpenseAnalyticsDashboard::~ExpenseAnalyticsDashboard() = default;

void ExpenseAnalyticsDashboard::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(create_header());
    tabs = new QTabWidget(this);
    // The stretch of 1 gives the tabs the height left over by the header.
    layout->addWidget(tabs, 1);
    tabs->addTab(create_overview_tab(), QStringLiteral("📊 Overview"));
    tabs->addTab(create_categories_tab(), QStringLiteral("📂 Categories"));
    tabs->addTab(create_time_tab(), QStringLiteral("📈 Time Analysis"));
    tabs->addTab(create_advanced_tab(), QStringLiteral("🔬 Advanced"));
}

// The header's widgets are created without a parent; the row layout gives them to the header, and
// setup_ui's layout in turn takes the header.
QWidget* ExpenseAnalyticsDashboard::create_header()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("💰 Expense Analytics Dashboard"));
    QFont font = title->font();
    font.setPointSize(16);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch();
    row->addWidget(new QLabel(QStringLiteral("Date Range:")));
    date_range_combo = new QComboBox;
    date_range_combo->addItems(texts::date_range_names());
    // Chosen before the signal is connected, so setting the default range starts no refresh.
    date_range_combo->setCurrentText(texts::kDefaultRange);
    row->addWidget(date_range_combo);
    refresh_button = new QPushButton(QStringLiteral("🔄 Refresh"));
    export_button = new QPushButton(QStringLiteral("📊 Export"));
    row->addWidget(refresh_button);
    row->addWidget(export_button);
    // Choosing the range already shown does not change the text and so reads nothing again; the
    // Refresh button is there for that.
    connect(date_range_combo, &QComboBox::currentTextChanged, this, [this] { refresh_data(); });
    connect(refresh_button, &QPushButton::clicked, this, &ExpenseAnalyticsDashboard::refresh_data);
    connect(export_button, &QPushButton::clicked, this, &ExpenseAnalyticsDashboard::export_data);
    return header;
}

// Puts the heading, the description and the body into one column inside a scroll area. The inner
// widget follows the area's width, with no horizontal bar, while the minimum heights of the
// contents make it scroll vertically: on the overview the card frame's 180 and the charts' 700
// already exceed the window's minimum of 700. The returned page owns all of it once the body is
// handed over.
QWidget* ExpenseAnalyticsDashboard::scrolled_tab(const QString& title, const QString& description, QWidget* body)
{
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(15);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setSpacing(20);
    auto* heading = bold_label(title, 16);
    auto* about = wrapped_label(description);
    // The name is what the light and dark sheets select the description by.
    about->setObjectName(QStringLiteral("sectionDescription"));
    column->addWidget(heading);
    column->addWidget(about);
    column->addWidget(body, 1);
    scroll->setWidget(inner);
    return page;
}

// The cards start with placeholder values, which stay until a refresh brings card texts;
// show_refreshed repeats the subtitles because update_values takes both.
QWidget* ExpenseAnalyticsDashboard::create_overview_tab()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* kpi = new QFrame;
    kpi->setObjectName(QStringLiteral("kpiFrame"));
    kpi->setMinimumHeight(180);
    kpi->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(kpi);
    grid->setSpacing(25);
    grid->setContentsMargins(20, 20, 20, 20);
    // Creates a card in the current theme and places it in a grid of two rows by three columns;
    // the frame owns the card, and the caller keeps the pointer for later updates.
    const auto card = [&](const QString& title, const QString& value, const QString& subtitle, const QString& icon,
                          int row, int col) {
        auto* made = new SummaryCardWidget(title, value, subtitle, icon, kpi, current_theme);
        grid->addWidget(made, row, col);
        return made;
    };
    total_expenses_card = card(QStringLiteral("Total Expenses"), QStringLiteral("₹0"), QStringLiteral("Selected Period"),
                               QStringLiteral("💰"), 0, 0);
    avg_daily_card = card(QStringLiteral("Daily Average"), QStringLiteral("₹0"), QStringLiteral("Per Day"),
                          QStringLiteral("📊"), 0, 1);
    transaction_count_card = card(QStringLiteral("Transactions"), QStringLiteral("0"), QStringLiteral("Total Count"),
                                  QStringLiteral("🔢"), 0, 2);
    top_category_card = card(QStringLiteral("Top Category"), QStringLiteral("N/A"), QStringLiteral("Highest Spending"),
                             QStringLiteral("🏷️"), 1, 0);
    largest_expense_card = card(QStringLiteral("Largest Expense"), QStringLiteral("₹0"),
                                QStringLiteral("Single Transaction"), QStringLiteral("💸"), 1, 1);
    spending_trend_card = card(QStringLiteral("Trend"), QStringLiteral("0%"), QStringLiteral("vs Previous Period"),
                               QStringLiteral("📈"), 1, 2);
    column->addWidget(kpi);
    auto* heading = bold_label(QStringLiteral("Interactive Analytics"), 14);
    // Selects the smaller 14pt heading rule of the sheet. It is set before the label is shown, as
    // Qt does not look at the selectors again when a property changes later.
    heading->setProperty("subheading", true);
    column->addWidget(heading);
    interactive_dashboard = new InteractiveDashboardWidget(body);
    interactive_dashboard->update_theme(current_theme);
    interactive_dashboard->setMinimumHeight(700);
    column->addWidget(interactive_dashboard, 1);
    return scrolled_tab(QStringLiteral("💰 Expense Overview"),
                        QStringLiteral("Comprehensive overview of your expense data with key performance indicators "
                                       "and interactive charts"),
                        body);
}

// The pie and the bar chart stand or fall together: one try block covers both, and a failure of
// either replaces both with static charts. show_refreshed relies on this when it tests the pie
// pointer alone.
QWidget* ExpenseAnalyticsDashboard::create_categories_tab()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setMinimumHeight(450);
    try {
        category_pie_chart = makers_.pie(splitter);
        category_bar_chart = makers_.bar(splitter);
        // The two charts have different classes, so both are cast to their common base to fit one
        // list.
        for (kestrova::charts::PlotlyWidget* chart : {static_cast<kestrova::charts::PlotlyWidget*>(category_pie_chart),
                                            static_cast<kestrova::charts::PlotlyWidget*>(category_bar_chart)}) {
            chart->update_theme(current_theme);
            splitter->addWidget(chart);
        }
    } catch (const std::exception& error) {
        qCWarning(lcAnalyticsDashboard).noquote()
            << QStringLiteral("Interactive category charts unavailable, using static charts: ") + error_text(error);
        // The pie may already exist when the bar fails, so both are removed; deleting a null
        // pointer does nothing. The pointers must then be null, because interactive_charts() hands
        // them to every refresh.
        delete category_pie_chart;
        delete category_bar_chart;
        category_pie_chart = nullptr;
        category_bar_chart = nullptr;
        static_pie_chart = new PieChartWidget(splitter, current_theme);
        static_bar_chart = new BarChartWidget(splitter, current_theme);
        splitter->addWidget(static_pie_chart);
        splitter->addWidget(static_bar_chart);
    }
    column->addWidget(splitter, 1);
    // Made whichever kind of chart is in use, so the category text always has a place to go.
    category_summary_label =
        add_text_panel(column, {}, QStringLiteral("Category insights will appear here after data loads..."), 10, 10);
    return scrolled_tab(QStringLiteral("📂 Category Analysis"),
                        QStringLiteral("Analyze your spending patterns across different expense categories"), body);
}

QWidget* ExpenseAnalyticsDashboard::create_time_tab()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    try {
        time_series_chart = makers_.time_series(body);
        time_series_chart->update_theme(current_theme);
        time_series_chart->setMinimumHeight(450);
        column->addWidget(time_series_chart);
    } catch (const std::exception& error) {
        qCWarning(lcAnalyticsDashboard).noquote()
            << QStringLiteral("Interactive time series unavailable, using a static chart: ") + error_text(error);
        static_line_chart = new LineChartWidget(body, current_theme);
        static_line_chart->setMinimumHeight(450);
        column->addWidget(static_line_chart);
    }
    try {
        time_heatmap = makers_.heatmap(body);
        time_heatmap->update_theme(current_theme);
        time_heatmap->setMinimumHeight(450);
        column->addWidget(time_heatmap);
    } catch (const std::exception& error) {
        qCWarning(lcAnalyticsDashboard).noquote()
            << QStringLiteral("Interactive heatmap unavailable, showing text: ") + error_text(error);
        // This label exists only when the heatmap does not, so code that writes to it has to test
        // one or the other.
        heatmap_fallback_label = add_text_panel(
            column, QStringLiteral("📊 Spending Patterns"),
            QStringLiteral("Time-based spending patterns will appear here after data loads..."), 15, 0);
    }
    return scrolled_tab(QStringLiteral("📈 Time Analysis"),
                        QStringLiteral("Track your spending trends and patterns over time"), body);
}

QWidget* ExpenseAnalyticsDashboard::create_advanced_tab()
{
    auto* inner_tabs = new QTabWidget;
    inner_tabs->setMinimumHeight(500);
    auto* correlations = new QWidget;
    auto* correlations_layout = new QVBoxLayout(correlations);
    try {
        scatter_plot = makers_.scatter(correlations);
        scatter_plot->update_theme(current_theme);
        correlations_layout->addWidget(scatter_plot);
    } catch (const std::exception& error) {
        qCWarning(lcAnalyticsDashboard).noquote()
            << QStringLiteral("Interactive scatter plot unavailable, showing text: ") + error_text(error);
        scatter_fallback_label = add_text_panel(
            correlations_layout, {}, QStringLiteral("Correlation analysis will appear here after data loads..."), 15, 0);
        correlations_layout->addStretch();
    }
    inner_tabs->addTab(correlations, QStringLiteral("📊 Correlations"));

    auto* insights = new QWidget;
    auto* insights_layout = new QVBoxLayout(insights);
    advanced_insights_label =
        add_text_panel(insights_layout, QStringLiteral("💡 Advanced Insights"),
                       QStringLiteral("Advanced insights and recommendations will appear here after data loads..."),
                       15, 0);
    // The stretch takes up the spare height, so the panel stays at the top instead of growing with
    // the tab.
    insights_layout->addStretch();
    inner_tabs->addTab(insights, QStringLiteral("💡 Insights"));

    auto* stats = new QWidget;
    auto* stats_layout = new QVBoxLayout(stats);
    advanced_stats_label = add_text_panel(stats_layout, QStringLiteral("📈 Statistical Analysis"),
                                          QStringLiteral("Statistical analysis will appear here after data loads..."),
                                          15, 0);
    stats_layout->addStretch();
    inner_tabs->addTab(stats, QStringLiteral("📈 Statistics"));
    return scrolled_tab(QStringLiteral("🔬 Advanced Analytics"),
                        QStringLiteral("Deep insights, correlations, and advanced spending analysis"), inner_tabs);
}

// Light and dark get a sheet set on the view, which reaches its children as well; any other theme
// name clears it and leaves the look to a sheet from outside.
void ExpenseAnalyticsDashboard::apply_theme_styling()
{
    QString background, text, border, title;
    if (current_theme == QStringLiteral("light")) {
        background = QStringLiteral("#ffffff");
        text = QStringLiteral("#000000");
        border = QStringLiteral("#cccccc");
        title = QStringLiteral("#2c3e50");
    } else if (current_theme == QStringLiteral("dark")) {
        background = QStringLiteral("#2b2b2b");
        text = QStringLiteral("#ffffff");
        border = QStringLiteral("#555555");
        // The light theme's slate would vanish on the dark background.
        title = QStringLiteral("#ecf0f1");
    } else {
        // Other themes style the view from their own sheet: a light or dark
        // sheet left from before a switch would keep the old faces.
        if (!styleSheet().isEmpty())
            setStyleSheet({});
        return;
    }
    // The six texts fill %1 to %6 in a single pass. Headings use %4 and subheadings %5: in light
    // these are #2c3e50 and #34495e, in dark both are #ecf0f1.
    const QString sheet = QStringLiteral(
        "QWidget { background-color: %1; color: %2; }"
        "QGroupBox { font-weight: bold; border: 2px solid %3; border-radius: 5px; margin-top: 1ex; padding-top: 10px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px 0 5px; }"
        "QLabel#sectionTitle { font-size: 16pt; font-weight: bold; color: %4; padding: 5px 0px; margin-bottom: 10px;"
        " background: transparent; border: none; }"
        "QLabel#sectionTitle[subheading=\"true\"] { font-size: 14pt; color: %5; margin-top: 20px; margin-bottom: 10px; }"
        "QLabel#sectionDescription { color: %6; font-size: 14px; margin-bottom: 15px; background: transparent;"
        " border: none; }")
                      .arg(background, text, border, title,
                           current_theme == QStringLiteral("light") ? QStringLiteral("#34495e") : title,
                           // A grey that reads on the view's background: darker on white, lighter on dark.
                           current_theme == QStringLiteral("light") ? QStringLiteral("#5f6b6d") : QStringLiteral("#a0aaab"));
    // Every refresh re-themes the view; setting the same sheet again would re-polish every child for nothing.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

// Serves a theme switch and also each refresh with rows, which passes current_theme itself;
// assigning that string to itself changes nothing. Every widget is tested for null, since which
// charts exist depends on how the tabs were built.
void ExpenseAnalyticsDashboard::update_theme(const QString& theme)
{
    current_theme = theme;
    apply_theme_styling();
    if (interactive_dashboard)
        interactive_dashboard->update_theme(theme);
    // A chart re-themed redraws what it holds: only a new theme is worth that.
    for (kestrova::charts::PlotlyWidget* chart : std::initializer_list<kestrova::charts::PlotlyWidget*>{
             category_pie_chart, category_bar_chart, time_series_chart, time_heatmap, scatter_plot})
        if (chart && chart->current_theme != theme)
            chart->update_theme(theme);
    // The static charts and the cards are told on every call, without comparing themes first.
    for (ChartWidget* chart :
         std::initializer_list<ChartWidget*>{static_pie_chart, static_bar_chart, static_line_chart})
        if (chart)
            chart->apply_theme(theme);
    for (SummaryCardWidget* card : {total_expenses_card, avg_daily_card, transaction_count_card, top_category_card,
                                    largest_expense_card, spending_trend_card})
        if (card)
            card->apply_theme(theme);
    update();
    if (tabs)
        tabs->update();
}

namespace {

// The expenses of a range, as the dashboard shows them.
Table rows_of_range(ExpenseDataModel& model, const QString& range, const QDate& today)
{
    // A range with a start day is asked of the model by dates, up to and including today's date as
    // its end; a range without one reads all rows and picks out the expenses here.
    if (const std::optional<QDate> start = texts::range_start(range, today))
        return model.get_expenses_by_date_range(*start, today);
    Table all = model.get_all_expenses();
    // Without a type column there is nothing to tell expenses by, so the rows are taken as they
    // are.
    if (!all.has_column(QStringLiteral("type")))
        return all;
    // The type column is compared in place, not as a string built per row; a
    // file of expenses only is kept as it is rather than copied.
    const std::vector<qsizetype> expenses = rows_of_types(all, {QStringLiteral("Expense")});
    // Equal counts mean that every row is an expense: 1,000 matches in 1,000 rows return the table
    // itself, while 990 matches go through take_rows.
    if (qsizetype(expenses.size()) == all.row_count())
        return all;
    return all.take_rows(expenses);
}

// Runs one step of a refresh and gives its result, or nothing after logging a std::exception under
// the given prefix. Wrapping each step separately lets one card, figure or text fail while the
// others are still shown. The step must return a value, as an optional cannot hold void.
template <typename Make>
auto guarded(const char* what, Make make) -> std::optional<std::invoke_result_t<Make&>>
{
    try {
        return make();
    } catch (const std::exception& error) {
        qCWarning(lcAnalyticsDashboard).noquote() << QString::fromUtf8(what) + error_text(error);
        return std::nullopt;
    }
}

} // namespace

// Everything a refresh shows, read and worked out off the window's thread.
struct ExpenseAnalyticsDashboard::Refreshed {
    // Starts as an empty table, not null, because show_refreshed dereferences it even when the
    // worker returned early.
    std::shared_ptr<const Table> rows = std::make_shared<const Table>();
    // Empty when the step failed or was not reached; the cards then keep the values they had.
    std::optional<texts::CardTexts> cards;
    std::optional<InteractiveDashboardWidget::Prepared> dashboard;
    std::vector<std::optional<charts::Figure>> figures; // as chart_makers() lists the charts
    // Each text stands alone: an empty one leaves its label as it was.
    std::optional<QString> category_text, time_text, correlation_text, insights_text, stats_text;
    QString error; // the rows could not be read
};

// The order is a contract: refresh_data makes the figures in it and show_refreshed matches them by
// index. Charts that were not built stay in the list as null, so that the later ones do not move
// up.
std::vector<InteractiveExpenseChart*> ExpenseAnalyticsDashboard::interactive_charts() const
{
    return {category_pie_chart, category_bar_chart, time_series_chart, time_heatmap, scatter_plot};
}

// May be called at any time from the window's thread, also while an earlier refresh runs; the
// earlier one is not stopped, but its result is thrown away.
void ExpenseAnalyticsDashboard::refresh_data()
{
    if (!ui_initialized || !date_range_combo)
        return;
    // What the work needs is taken now, by value: the range, the day and each
    // chart's settings; the rows, figures and texts are made on a worker.
    const QString range = date_range_combo->currentText();
    const QDate today = expense_model_->today();
    std::vector<InteractiveExpenseChart::FigureMaker> makers;
    // A missing chart gets an empty maker to hold its place in the list. Calling figure_maker
    // here, not in the worker, matters because it reads the chart's combo boxes and date fields.
    for (InteractiveExpenseChart* chart : interactive_charts())
        makers.push_back(chart ? chart->figure_maker(chart == category_pie_chart ? QStringLiteral("Expense Distribution by Category")
                                                     : chart == category_bar_chart ? QStringLiteral("Category Spending Analysis")
                                                     : chart == time_series_chart ? QStringLiteral("Expense Trends Over Time")
                                                     : chart == time_heatmap     ? QStringLiteral("Spending Patterns Heatmap")
                                                                                 : QStringLiteral("Expense Correlation Analysis"))
                               : InteractiveExpenseChart::FigureMaker());
    // Taken as a plain flag so that the worker does not look at the widget pointer.
    const bool with_dashboard = interactive_dashboard != nullptr;
    // If the range is changed while refresh 7 is reading, the new one becomes 8; when 7 arrives it
    // no longer equals refreshes_ and is dropped, so old rows cannot cover newer ones.
    const quint64 refresh = ++refreshes_;
    // The worker's function shares ownership of the model and does not capture the dashboard, so
    // the model outlives the work even if the view is closed meanwhile.
    run_off_thread(
        this,
        [model = expense_model_, range, today, makers = std::move(makers), with_dashboard] {
            Refreshed r;
            // Read once; every card and text of this refresh works from it.
            analytics::AnalyticsRows spending;
            try {
                r.rows = std::make_shared<const Table>(rows_of_range(*model, range, today));
                // Without rows there is nothing to work out; the parts left unset are not looked
                // at, as show_refreshed turns to the empty state first.
                if (!r.rows->has_rows())
                    return r;
                spending = analytics::read_analytics_rows(*r.rows);
            } catch (const std::exception& error) {
                // Reading the rows is the one step that ends the refresh when it fails, since all
                // later steps work from them. The error is checked before the rows, which may
                // already have been set.
                r.error = error_text(error);
                return r;
            }
            const Table& rows = *r.rows;
            // The cards and the trend are one step: if the earlier period cannot be read, the
            // cards as a whole keep their last values.
            r.cards = guarded("Error refreshing expense analytics data: ", [&] {
                // The trend compares the range with the same number of days before it.
                const int days = texts::range_days(range, today);
                const std::optional<QDate> start = texts::range_start(range, today);
                // For a 30-day range starting on 1 June the rows are read from 2 May up to today,
                // so both periods are in one table. A range without a start has no period before
                // it to fetch and uses the rows already read.
                const SpendingTrends trend = ExpenseDataProcessor::get_spending_trends(
                    start ? model->get_expenses_by_date_range(start->addDays(-days), today) : rows, days);
                return texts::card_texts(spending, trend);
            });
            if (with_dashboard)
                r.dashboard = InteractiveDashboardWidget::prepare(rows);
            // One entry is added per maker, also for an empty or failed one, so position i still
            // means chart i when the figures are shown.
            for (const auto& make : makers)
                r.figures.push_back(make ? guarded("Error updating charts: ", [&] { return make(rows); })
                                         : std::nullopt);
            r.category_text = guarded("Error updating category charts: ", [&] { return texts::category_summary_text(spending); });
            // Worked out in any case, but shown only where the heatmap was replaced by a label;
            // the correlation text does the same for the scatter plot.
            r.time_text = guarded("Error updating time charts: ", [&] { return texts::time_pattern_text(spending); });
            r.correlation_text = guarded("Error updating advanced analytics: ", [&] { return texts::correlation_text(spending); });
            r.insights_text = guarded("Error updating advanced analytics: ", [&] { return texts::advanced_insights_text(spending); });
            r.stats_text = guarded("Error updating advanced analytics: ", [&] { return texts::advanced_statistics_text(rows, spending); });
            return r;
        },
        [this, refresh](Refreshed refreshed) {
            if (refresh != refreshes_)
                return; // a later refresh is under way
            // Shown before the signal goes out, so a receiver already finds the new rows in
            // current_data.
            show_refreshed(refreshed);
            emit refreshed_shown();
        });
}

// Has three outcomes: an error or a table without rows leads to the empty state, and otherwise
// each part that was worked out is shown. It touches widgets and so belongs on the window's
// thread.
void ExpenseAnalyticsDashboard::show_refreshed(const Refreshed& r)
{
    if (!r.error.isEmpty()) {
        qCWarning(lcAnalyticsDashboard).noquote() << QStringLiteral("Error refreshing expense analytics data: ") + r.error;
        // Dropping the old rows keeps an export from writing data that no longer matches the
        // message on screen.
        current_data = Table();
        show_empty_state();
        return;
    }
    current_data = *r.rows;
    if (!current_data.has_rows()) {
        show_empty_state();
        return;
    }
    if (r.cards) {
        const texts::CardTexts& values = *r.cards;
        total_expenses_card->update_values(values.total, QStringLiteral("Selected Period"));
        avg_daily_card->update_values(values.daily_average, values.daily_average_basis);
        transaction_count_card->update_values(values.transactions, QStringLiteral("Total Count"));
        top_category_card->update_values(values.top_category, QStringLiteral("Highest Spending"));
        largest_expense_card->update_values(values.largest, QStringLiteral("Single Transaction"));
        spending_trend_card->update_values(values.trend, QStringLiteral("vs Previous Period"));
        spending_trend_card->set_trend_color(values.trend_direction);
    }
    // Comes before the drawing below, so the compact dashboard has the current theme when it shows
    // its new figures. Charts already in that theme are skipped.
    update_theme(current_theme);
    const Table& rows = current_data;
    if (interactive_dashboard && r.dashboard)
        interactive_dashboard->show_prepared(rows, *r.dashboard);
    // One copy of the rows for every interactive chart, rather than one each.
    const std::vector<InteractiveExpenseChart*> charts = interactive_charts();
    // A figure that failed leaves its chart with the last drawing and the last table. The size
    // test covers a list shorter than the charts.
    for (size_t i = 0; i < charts.size(); ++i)
        if (charts[i] && i < r.figures.size() && r.figures[i])
            charts[i]->show_made(r.rows, *r.figures[i]);
    // The static charts have no prepared figure and draw from the table here, on the window's
    // thread. The try block keeps a failed drawing from stopping the texts below.
    try {
        if (!category_pie_chart) {
            static_pie_chart->update_chart(rows, QStringLiteral("amount"), QStringLiteral("category"),
                                           QStringLiteral("Expense Distribution by Category"));
            static_bar_chart->update_chart(rows, QStringLiteral("category"), QStringLiteral("amount"),
                                           QStringLiteral("Category Spending Analysis"));
        }
        if (!time_series_chart)
            static_line_chart->update_chart(rows, QStringLiteral("date"), QStringLiteral("amount"),
                                            QStringLiteral("Expense Trends Over Time"));
    } catch (const std::exception& error) {
        qCWarning(lcAnalyticsDashboard).noquote() << QStringLiteral("Error updating charts: ") + error_text(error);
    }
    if (r.category_text)
        category_summary_label->setText(*r.category_text);
    // The chart pointer is tested first because the label was created only in its absence.
    if (!time_heatmap && r.time_text)
        heatmap_fallback_label->setText(*r.time_text);
    if (!scatter_plot && r.correlation_text)
        scatter_fallback_label->setText(*r.correlation_text);
    if (r.insights_text)
        advanced_insights_label->setText(*r.insights_text);
    if (r.stats_text)
        advanced_stats_label->setText(*r.stats_text);
}

void ExpenseAnalyticsDashboard::show_empty_state()
{
    const QString message = texts::empty_message(date_range_combo->currentText());
    // The return type is spelled out so that a finished string is returned even where + on strings
    // gives a deferred expression that refers to its parts.
    const auto headed = [&message](const QString& heading) -> QString { return heading + QStringLiteral("\n\n") + message; };
    if (category_summary_label)
        category_summary_label->setText(headed(QStringLiteral("📂 Category Analysis")));
    if (heatmap_fallback_label)
        heatmap_fallback_label->setText(headed(QStringLiteral("📈 Time Analysis")));
    if (scatter_fallback_label)
        scatter_fallback_label->setText(headed(QStringLiteral("🔬 Correlation Analysis")));
    if (advanced_insights_label)
        advanced_insights_label->setText(headed(QStringLiteral("💡 Advanced Insights")));
    if (advanced_stats_label)
        advanced_stats_label->setText(headed(QStringLiteral("📊 Statistical Analysis")));
    for (kestrova::charts::PlotlyWidget* chart :
         std::initializer_list<kestrova::charts::PlotlyWidget*>{category_pie_chart, category_bar_chart, time_series_chart})
        if (chart)
            chart->clear_chart();
    for (ChartWidget* chart :
         std::initializer_list<ChartWidget*>{static_pie_chart, static_bar_chart, static_line_chart})
        if (chart)
            chart->clear_chart();
}

// The file name's ending picks the format, whatever its case: "report.XLSX" becomes a workbook
// with the rows and a category sheet worked out from them, while any other name, even one without
// an ending, gets the rows alone as CSV.
table_export::ExportResult ExpenseAnalyticsDashboard::export_to(const QString& path) const
{
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return table_export::export_xlsx_sheets(
            {{QStringLiteral("Expenses"), current_data},
             {QStringLiteral("Categories"), texts::category_table(current_data)}},
            path);
    return table_export::export_csv(current_data, path);
}

// Writes the rows last shown, without reading the model again. With no rows it ends before the
// signal; with rows the signal goes out before a path is chosen, so receivers also hear of exports
// that are then cancelled.
void ExpenseAnalyticsDashboard::export_data()
{
    if (!current_data.has_rows())
        return;
    emit data_export_requested(QStringLiteral("expense_analytics"));
    // A missing chooser counts as a cancelled one: both give an empty path.
    const QString path = choose_export_path ? choose_export_path() : QString();
    if (path.isEmpty())
        return;
    const table_export::ExportResult result = export_to(path);
    // A failure is logged here and also passed on below, so it leaves a trace even when no
    // function is set to show the result.
    if (!result.ok)
        qCWarning(lcAnalyticsDashboard).noquote() << QStringLiteral("Error exporting expense analytics: ") + result.error;
    if (show_export_result)
        show_export_result(result, path);
}

} // namespace kestrova::expenses
