/*
 * Builds the home page: a header over a row of tabs, each made by a builder that may fail without
 * taking the page down. A failed tab is replaced by an error page, which for most tabs has a
 * button that runs the same build again. Costly parts wait until they are opened, namely the
 * expense tracker and the income dashboard. A timer and a button lead to refresh_data, which reads
 * the expenses once and feeds both cards and charts. Theme changes go to the tabs in view at once
 * and to hidden ones when they are next shown.
 */
#include "shell/dashboard_widget.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "kit/common/static_charts.h"
#include "kit/common/summary_card_widget.h"
#include "shell/dashboard/home_cards.h"
#include "shell/dashboard/income_tab.h"
#include "shell/dashboard/lazy_tab.h"
#include "shell/dashboard/smart_dashboard_widget.h"
#include "shell/dashboard/tab_factory.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kestrova {

namespace {

Q_LOGGING_CATEGORY(lcDashboard, "src.ui.dashboard_widget.DashboardWidget")

const QString kErrorStyle = u"font-weight: bold; font-size: 14px; color: #d32f2f; padding: 20px;"_s;
// palette(text) takes the colour from the widget's palette, so unlike the red of the title it is
// not fixed here.
const QString kDetailsStyle = u"font-size: 12px; color: palette(text); padding: 20px;"_s;
const QString kButtonStyle = u"padding: 10px; font-size: 12px;"_s;

// Error messages and names are shown as typed; left to guess, QLabel could read angle brackets in
// them as markup.
QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// One dashboard tab: how to build it and which placeholder stands in when it fails.
struct DashboardWidget::TabDesign {
    // Has to contain `name`, because retry finds the old tab by searching the tab titles for it.
    QString title;       // tab title
    QString name;        // "Income Analytics", ... (found again by retry)
    // 'A' shows the name and the error. 'B' has a fixed title in place of the name. 'C' is centred
    // between stretches, points to the console and styles its button.
    char placeholder;    // 'A', 'B' or 'C'
    QString retry_label; // empty: no retry
    // May throw; build_or_placeholder turns a std::exception into the error page. Left empty where
    // only the placeholder is wanted, as in build_sub_tab.
    std::function<QWidget*(QWidget* parent)> build;
};

DashboardWidget::DashboardWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : DashboardWidget(data_manager, config, parent, Options{})
{
}

// The options and the theme are set before the body runs, because create_main_tabs already builds
// tabs that read both. An empty theme in the configuration becomes "dark".
DashboardWidget::DashboardWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent, Options options)
    : QWidget(parent)
    , data_manager_(data_manager)
    , config_(config)
    , options_(std::move(options))
    , current_theme_(config.theme.isEmpty() ? u"dark"_s : config.theme)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(create_header());
    main_tabs_ = create_main_tabs();
    layout->addWidget(main_tabs_, 1);

    // Runs from construction on. Until the expense tracker is opened, a tick only raises the count
    // and emits the signal.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &DashboardWidget::refresh_data);
    timer_->start(options_.refresh_ms);
}

void DashboardWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    first_load_.shown();
}

// The clock option stands in for the system time, so that the date the cards are worked out for
// can be set from outside.
QDateTime DashboardWidget::now() const
{
    return options_.clock ? options_.clock() : QDateTime::currentDateTime();
}

QWidget* DashboardWidget::create_header()
{
    auto* header = new QFrame(this);
    header->setObjectName(u"dashboardHeader"_s);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* welcome = plain_label(u"Welcome to Your Zozazuvu Redovar Uruduzaze"_s, header);
    welcome->setObjectName(u"dashboardWelcome"_s);
    QFont font = welcome->font();
    font.setPointSize(18);
    font.setBold(true);
    welcome->setFont(font);
    layout->addWidget(welcome);
    layout->addStretch();
    auto* summaries = new QPushButton(u"🔄 Refresh"_s, header);
    summaries->setObjectName(u"refreshButton"_s);
    connect(summaries, &QPushButton::clicked, this, &DashboardWidget::refresh_module_summaries);
    layout->addWidget(summaries);
    layout->addStretch();
    auto* refresh = new QPushButton(u"Refresh"_s, header);
    refresh->setObjectName(u"refreshButton"_s);
    connect(refresh, &QPushButton::clicked, this, &DashboardWidget::refresh_data);
    layout->addWidget(refresh);
    return header;
}

void DashboardWidget::refresh_module_summaries()
{
    for (const QString& module : {u"todos"_s, u"investments"_s, u"budget"_s})
        data_manager_->get_module_summary(module);
}

QTabWidget* DashboardWidget::create_main_tabs()
{
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(u"dashboardMainTabs"_s);
    // Set here already, not just by the caller: retry runs further down and works on main_tabs_.
    main_tabs_ = tabs;

    const auto smart = build_or_placeholder(
        {u"🤖 Smart Dashboard"_s, u"Smart Dashboard"_s, 'A', {},
         [this](QWidget* parent) -> QWidget* {
             auto* widget = new dashboard::SmartDashboardWidget(data_manager_, config_, parent, options_.clock,
                                                                options_.smart_refresh_ms);
             smart_ = widget;
             // Registered for update_theme. The list holds QPointers, so a tab deleted later reads
             // as null and need not be taken out.
             themed_tabs_.append(widget);
             return widget;
         }},
        tabs);
    tabs->addTab(smart, u"🤖 Smart Dashboard"_s);
    // Its cards, static charts and sub-tabs cost more than the rest of the page: made when first opened.
    tracker_holder_ = new QWidget;
    // An empty page keeps the tab's place in the bar; create_expense_tracker_tab puts the real
    // content into this layout.
    auto* holder_layout = new QVBoxLayout(tracker_holder_);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(tracker_holder_, u"💰 Expense Tracker"_s);
    // The tracker is built before the themes are handed out, so its charts already start with the
    // current theme.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (main_tabs_ && main_tabs_->widget(index) == tracker_holder_)
            ensure_expense_tracker_tab();
        theme_tabs_now_shown();
    });
    // Each pass appends its tab at the end, so the order of this list is the order of the tabs
    // after Expense Tracker.
    for (const QString& name : {u"Expense Analytics"_s, u"Income Analytics"_s, u"Habit Analytics"_s,
                                u"Attendance Analytics"_s, u"To-Do Analytics"_s})
        retry(name); // the first build takes the same road as a retry, without a tab to remove
    tabs->setCurrentIndex(0);
    return tabs;
}

// Returns the built widget, or the error page if the build throws, so the caller has something to
// put in the tab either way. A LazyTab succeeds here even if its dashboard cannot be made, and
// needs the second route below.
QWidget* DashboardWidget::build_or_placeholder(const TabDesign& design, QWidget* parent)
{
    QWidget* built = nullptr;
    try {
        built = design.build(parent);
    } catch (const std::exception& error) {
        qCCritical(lcDashboard).noquote() << u"Error creating "_s + design.name + u": "_s + error_text(error);
        return placeholder(design, error_text(error), parent);
    }
    // A tab built when first shown fails only then: it gives way to the same placeholder, in its place.
    if (auto* lazy = qobject_cast<dashboard::LazyTab*>(built))
        connect(
            lazy, &dashboard::LazyTab::build_failed, this,
            [this, design, lazy](const QString& error) {
                qCCritical(lcDashboard).noquote() << u"Error creating "_s + design.name + u": "_s + error;
                // The call is queued, so the failing tab is replaced after its show event has
                // ended, not in the middle of it. By then the tab may already be gone from the
                // bar; an index of -1 means there is nothing left to replace.
                const int index = main_tabs_->indexOf(lazy);
                if (index < 0)
                    return;
                const QString title = main_tabs_->tabText(index);
                // Remembered before the removal, because removeTab moves the selection to a
                // neighbour and the user would otherwise land on another tab.
                const bool current = main_tabs_->currentIndex() == index;
                main_tabs_->removeTab(index);
                // removeTab only takes the page out of the bar and does not delete it.
                lazy->deleteLater();
                // `design` was captured by value: the caller's object is long gone when a tab
                // fails on first opening.
                main_tabs_->insertTab(index, placeholder(design, error, main_tabs_), title);
                if (current)
                    main_tabs_->setCurrentIndex(index);
            },
            Qt::QueuedConnection);
    return built;
}

// Makes the error page for a design that failed. Its button calls retry with the name of the
// design, which suits the main tabs; build_sub_tab rewires it. An empty retry_label, as for the
// Smart Dashboard, gives no button.
QWidget* DashboardWidget::placeholder(const TabDesign& design, const QString& error, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(u"dashboardPlaceholder"_s);
    widget->setProperty("placeholderKind", QString(QChar::fromLatin1(design.placeholder)));
    auto* layout = new QVBoxLayout(widget);
    // Created early because the 'C' branch styles it, but added to the layout last, so it sits
    // below the text.
    QPushButton* button = design.retry_label.isEmpty() ? nullptr : new QPushButton(design.retry_label, widget);
    if (design.placeholder == 'B') {
        auto* title = plain_label(u"❌ Expense Analytics Dashboard Error"_s, widget);
        title->setStyleSheet(u"color: red; font-size: 16px; font-weight: bold;"_s);
        auto* text = plain_label(u"Error: "_s + error, widget);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(text);
    } else {
        if (design.placeholder == 'C')
            layout->addStretch();
        auto* title = plain_label(design.name + u" - Error Details"_s, widget);
        title->setStyleSheet(kErrorStyle);
        const QString details = design.placeholder == 'C'
                                    ? QString(u"Error: "_s + error + u"\n\nPlease check the console for more details."_s)
                                    : QString(u"Error: "_s + error);
        auto* text = plain_label(details, widget);
        text->setStyleSheet(kDetailsStyle);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(text);
        if (button && design.placeholder == 'C')
            button->setStyleSheet(kButtonStyle);
    }
    if (button) {
        // build_sub_tab finds the button by this name; the two have to change together.
        button->setObjectName(u"retryButton"_s);
        layout->addWidget(button);
        // Copied, since the click comes after `design` has gone out of scope.
        const QString name = design.name;
        connect(button, &QPushButton::clicked, this, [this, name] { retry(name); });
    }
    layout->addStretch();
    return widget;
}

// Maps a name to the way its tab is built. A name that matches none of the tests gets the To-Do
// design, so a new tab needs its own branch above the last return.
DashboardWidget::TabDesign DashboardWidget::design_for(const QString& name)
{
    // Makes a build function for a dashboard from the tab factory. The key can be kept as a bare
    // pointer because the keys are string literals, which live as long as the program.
    const auto external = [this](const char* key, bool themed) {
        // Captures by value: this function runs after the outer call has returned and its
        // parameters are gone. current_theme_ is read through `this`, so a rebuild uses the theme
        // in force at that time.
        return [this, key, themed](QWidget* parent) -> QWidget* {
            QWidget* widget =
                dashboard::build_tab(QString::fromLatin1(key), {data_manager_, config_, current_theme_, parent});
            // Themed widgets also join the list for later switches. One that is not ThemeAware
            // does no harm there, as update_theme tests the type again.
            if (themed) {
                if (auto* aware = dynamic_cast<ThemeAware*>(widget))
                    aware->update_theme(current_theme_);
                themed_tabs_.append(widget);
            }
            return widget;
        };
    };
    if (name == u"Expense Analytics"_s)
        return {u"📊 Expense Analytics"_s, name, 'B', u"🔄 Retry"_s, external(dashboard::kExpenseAnalyticsDashboard, true)};
    if (name == u"Income Analytics"_s)
        return {u"📈 Income Analytics"_s, name, 'A', u"Retry Loading Analytics"_s, [this](QWidget* parent) {
                    // Made when first opened, so the home page costs little at start-up.
                    auto* lazy = new dashboard::LazyTab(
                        [this](QWidget* tab) {
                            // Read when the tab is opened, not when the design is made, so a theme
                            // switch in between already counts.
                            return dashboard::build_income_analytics_tab(data_manager_, config_, current_theme_, tab,
                                                                         options_.clock);
                        },
                        [](QWidget* made, const QString& theme) {
                            if (auto* aware = dynamic_cast<ThemeAware*>(made))
                                aware->update_theme(theme);
                        },
                        parent);
                    // The wrapper is registered, not the dashboard inside it: it exists from the
                    // start, remembers a theme until there is a dashboard, and passes later ones
                    // on.
                    themed_tabs_.append(lazy);
                    return lazy;
                }};
    if (name == u"Habit Analytics"_s)
        return {u"🎯 Habit Analytics"_s, name, 'C', u"🔄 Retry Habit Analytics"_s,
                external(dashboard::kHabitAnalyticsDashboard, true)};
    if (name == u"Attendance Analytics"_s)
        return {u"📚 Attendance Analytics"_s, name, 'C', u"🔄 Retry Attendance Analytics"_s,
                external(dashboard::kAttendanceAnalyticsDashboard, true)};
    // Built with the current theme, but not registered for later switches.
    return {u"📋 To-Do Analytics"_s, u"To-Do Analytics"_s, 'C', u"🔄 Retry To-Do Analytics"_s,
            external(dashboard::kTodoAnalyticsDashboard, false)};
}

// Replaces the tab whose title contains `name` with a newly built one, or just adds it when there
// is none yet. Titles carry an icon before the name, hence a search for the part and not for
// equality. If the build fails again, the new tab holds a new error page with its own button.
void DashboardWidget::retry(const QString& name)
{
    const TabDesign design = design_for(name);
    for (int i = 0; i < main_tabs_->count(); ++i)
        if (main_tabs_->tabText(i).contains(name)) {
            // Fetched before the removal, after which index i belongs to the next tab.
            QWidget* old = main_tabs_->widget(i);
            main_tabs_->removeTab(i); // the bar moves to the tab that followed it
            // Not deleted at once: the click that started this may come from a button on this very
            // page, whose handler is still running.
            old->deleteLater();
            break;
        }
    main_tabs_->addTab(build_or_placeholder(design, main_tabs_), design.title);
}

// Wraps content in a titled, vertically scrolling page. The content is reparented into the page
// and so is owned by it; the page itself has no parent until the caller adds it to a tab widget.
QWidget* DashboardWidget::scrolled_section(const QString& title, QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* label = plain_label(title, inner);
    label->setObjectName(u"sectionTitle"_s);
    QFont font = label->font();
    font.setPointSize(14);
    font.setBold(true);
    label->setFont(font);
    column->addWidget(label);
    content->setParent(inner);
    column->addWidget(content);
    column->addStretch();
    scroll->setWidget(inner);
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(15);
    outer->addWidget(scroll);
    return page;
}

void DashboardWidget::ensure_expense_tracker_tab()
{
    // tracker_tabs_ is set during creation, so the content is made once however often the tab is
    // opened.
    if (tracker_tabs_ || !tracker_holder_)
        return;
    create_expense_tracker_tab();
    // Made after the page was shown: it shows with the tab, not by itself.
    tracker_holder_->layout()->itemAt(0)->widget()->show();
    // A refresh that came before found nothing to fill.
    if (refresh_count_ > 0)
        load_expense_figures();
}

// Fills the empty holder with the cards, three charts and the sub-tabs from the factory. The cards
// and charts do not exist before this runs, so a set tracker_tabs_ tells the refresh code that
// they can be used.
void DashboardWidget::create_expense_tracker_tab()
{
    auto* tab = new QWidget(tracker_holder_);
    tracker_holder_->layout()->addWidget(tab);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(10, 10, 10, 10);
    tracker_tabs_ = new QTabWidget(tab);
    tracker_tabs_->setObjectName(u"expenseTrackerTabs"_s);
    // Its sub-tabs' charts wait for a theme switch until they come into view too.
    connect(tracker_tabs_, &QTabWidget::currentChanged, this, [this] { theme_tabs_now_shown(); });
    layout->addWidget(tracker_tabs_);

    struct CardDesign {
        const char16_t* key;
        int row, column;
        const char16_t* icon;
        const char16_t* title;
        const char16_t* value;
        const char16_t* subtitle;
    };
    // The keys have to match those of the card texts, since that is how the figures find their
    // card. The values given here stay on screen until the first load.
    static const CardDesign designs[] = {
        {u"total_expenses", 0, 0, u"💰", u"Total Expenses", u"₹0", u"This Month"},
        {u"avg_daily", 0, 1, u"📊", u"Daily Average", u"₹0", u"Last 30 Days"},
        {u"top_category", 0, 2, u"🏆", u"Top Category", u"N/A", u"Highest Spending"},
        {u"transaction_count", 1, 0, u"🔢", u"Transactions", u"0", u"This Month"},
        {u"spending_trend", 1, 1, u"📈", u"Trend", u"0%", u"vs Last Month"},
        {u"budget_status", 1, 2, u"🎯", u"Budget", u"N/A", u"Monthly Status"},
    };
    auto* cards = new QWidget;
    auto* grid = new QGridLayout(cards);
    grid->setSpacing(15);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const CardDesign& design : designs) {
        auto* card = new SummaryCardWidget(QString::fromUtf16(design.title), QString::fromUtf16(design.value),
                                           QString::fromUtf16(design.subtitle), QString::fromUtf16(design.icon), cards,
                                           current_theme_);
        grid->addWidget(card, design.row, design.column);
        cards_.insert(QString::fromUtf16(design.key), card);
    }
    tracker_tabs_->addTab(scrolled_section(u"Expense Summary"_s, cards), u"📋 Summary"_s);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setMinimumHeight(450);
    pie_ = new PieChartWidget(splitter, current_theme_);
    bar_ = new BarChartWidget(splitter, current_theme_);
    // The two charts have different types, and a braced list needs one common type; hence the
    // casts to QWidget.
    for (QWidget* chart : {static_cast<QWidget*>(pie_), static_cast<QWidget*>(bar_)}) {
        chart->setMinimumHeight(400);
        chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        splitter->addWidget(chart);
    }
    // The sizes act as shares of the width at hand: 500 to 500 gives two equal halves.
    splitter->setSizes({500, 500});
    tracker_tabs_->addTab(scrolled_section(u"Expense Charts"_s, splitter), u"📊 Charts"_s);

    // Has no parent yet; scrolled_section gives it one.
    line_ = new LineChartWidget(nullptr, current_theme_);
    line_->setMinimumHeight(400);
    tracker_tabs_->addTab(scrolled_section(u"Expense Trends"_s, line_), u"📈 Trends"_s);

    auto* frame = new QFrame;
    frame->setObjectName(u"categoriesFrame"_s);
    auto* frame_layout = new QVBoxLayout(frame);
    auto* fixed = plain_label(u"Category breakdown will be displayed here based on your expense data."_s, frame);
    fixed->setAlignment(Qt::AlignCenter);
    // No colour of its own: the application sheet's label colour follows the theme.
    fixed->setStyleSheet(u"font-style: italic; padding: 20px;"_s);
    frame_layout->addWidget(fixed);
    tracker_tabs_->addTab(scrolled_section(u"Category Breakdown"_s, frame), u"📂 Categories"_s);

    const struct {
        const char* key;
        const char16_t* title;
        const char16_t* name;
    } external[] = {
        {dashboard::kBasicPieChart, u"🥧 Pie Chart", u"Pie Chart"},
        {dashboard::kBasicBarChart, u"📊 Bar Chart", u"Bar Chart"},
        {dashboard::kBasicLineChart, u"📈 Line Chart", u"Line Chart"},
        {dashboard::kBasicDashboard, u"🎯 Dashboard", u"Dashboard"},
        {dashboard::kAdvancedExpenseAnalytics, u"🔬 Advanced Analytics", u"Advanced Analytics"},
    };
    // These are built together with the tracker, not when each is selected. One that fails gets
    // its own retry panel and the rest carry on.
    for (const auto& each : external) {
        const QString key = QString::fromLatin1(each.key);
        const QString title = QString::fromUtf16(each.title);
        tracker_tabs_->addTab(build_sub_tab(key, QString::fromUtf16(each.name)), title);
    }
}

// A sub-tab built by another part of the application, in its frame of margins 10,
// or its retry panel, which rebuilds it in place.
QWidget* DashboardWidget::build_sub_tab(const QString& key, const QString& name)
{
    // The holder is what the tab bar knows. A retry changes only its content, so the sub-tab keeps
    // its place and its title.
    auto* holder = new QWidget;
    holder->setObjectName(u"subTab_"_s + key);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(10, 10, 10, 10);
    // Takes itself as a parameter because a lambda cannot name itself; the retry button keeps a
    // copy and can run it again after this method has returned.
    const auto fill = [this, holder, layout, key, name](const auto& self) -> void {
        // takeAt hands the item to the caller, so it is deleted here, but its widget is not part
        // of it and goes separately. That has to wait for the event loop: on a retry the clicked
        // button sits in this panel and its handler is still running.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        try {
            // Throws when no builder makes the widget, which leads to the retry panel below.
            QWidget* widget = dashboard::build_tab(key, {data_manager_, config_, current_theme_, holder});
            layout->addWidget(widget);
            // Drawn charts follow a theme switch, as the rest of the page does.
            if (dynamic_cast<ThemeAware*>(widget))
                themed_tabs_.append(widget);
        } catch (const std::exception& error) {
            qCWarning(lcDashboard).noquote() << u"Error creating "_s + name + u": "_s + error_text(error);
            // placeholder reads just the name, the kind and the button label, so the build
            // function stays empty.
            TabDesign design{name, name, 'C', u"🔄 Retry"_s, {}};
            QWidget* panel = placeholder(design, error_text(error), holder);
            if (auto* button = panel->findChild<QPushButton*>(u"retryButton"_s)) {
                // Cuts the link to retry, which works on the main tabs. For the sub-tab named
                // "Dashboard" it would find "Smart Dashboard", remove it and add a To-Do tab
                // instead.
                button->disconnect(this);
                connect(button, &QPushButton::clicked, this, [self] { self(self); });
            }
            layout->addWidget(panel);
        }
    };
    fill(fill);
    return holder;
}

void DashboardWidget::refresh_data()
{
    // Counted even while the tracker does not exist: ensure_expense_tracker_tab takes a count
    // above zero as a sign that figures are due as soon as it is made.
    ++refresh_count_;
    // Nothing shows the figures before the Expense Tracker tab is first opened.
    if (tracker_tabs_)
        load_expense_figures();
    emit data_refreshed();
}

// Reads the expenses once and fills cards and charts from them. Call it only after the tracker has
// been created, since redraw_charts uses the chart pointers without testing them.
void DashboardWidget::load_expense_figures()
{
    Table spent;
    try {
        expenses::ExpenseDataModel model(data_manager_, options_.clock);
        const Table rows = model.get_all_expenses();
        // An expense file that could not be read says so, instead of cards of zeros.
        if (!data_manager_->read_failure(expenses::ExpenseDataModel::module_name,
                                       expenses::ExpenseDataModel::filename)
                 .isEmpty()) {
            for (const dashboard::CardText& text : dashboard::unreadable_file_cards(expenses::ExpenseDataModel::filename))
                if (SummaryCardWidget* c = cards_.value(text.key))
                    c->update_values(text.value, text.subtitle);
            // A table without rows clears the charts, so no old drawing stands beside cards that
            // report an unreadable file.
            redraw_charts(Table());
            emit data_refreshed();
            return;
        }
        // The cards and the charts count expense rows only; income and transfers stay out.
        spent = expenses::expense_rows(rows);
        // The cards get both tables, all rows and the expense rows alone; the charts below get
        // just the latter.
        fill_cards(rows, spent);
    } catch (const std::exception& error) {
        // The cards change to their no-data texts and the charts are left as they were, because
        // this path returns before the redraw.
        qCCritical(lcDashboard).noquote() << u"Error refreshing dashboard data: "_s + error_text(error);
        for (const dashboard::CardText& text : dashboard::no_data_cards())
            if (SummaryCardWidget* c = cards_.value(text.key))
                c->update_values(text.value, text.subtitle);
        return;
    }
    redraw_charts(spent);
}

void DashboardWidget::fill_cards(const Table& rows, const Table& spent)
{
    Table budget;
    try {
        // The budget is optional here: if reading it throws, the table stays empty and the cards
        // are still filled. Without this inner catch the failure would put all cards on their
        // no-data texts.
        budget = data_manager_->read_csv(u"budget"_s, u"budget_categories.csv"_s);
    } catch (const std::exception& error) {
        qCWarning(lcDashboard).noquote() << u"Error reading the budget: "_s + error_text(error);
    }
    for (const dashboard::CardText& text : dashboard::home_card_texts(rows, spent, budget, now().date())) {
        // A text whose key has no card is skipped; value() gives a null pointer for it.
        SummaryCardWidget* c = cards_.value(text.key);
        if (!c)
            continue;
        c->update_values(text.value, text.subtitle);
        if (text.key == u"spending_trend"_s)
            c->set_trend_color(text.trend);
    }
}

// Catches its own errors, so a chart that fails leaves the cards already filled. The three share
// one try block: if the pie throws, the bar and line charts are not updated in this round.
void DashboardWidget::redraw_charts(const Table& spent)
{
    try {
        if (!spent.has_rows()) {
            pie_->clear_chart();
            bar_->clear_chart();
            line_->clear_chart();
            return;
        }
        pie_->update_chart(spent, u"amount"_s, u"category"_s, u"Expense Distribution by Category"_s);
        // The bar chart gets the rows already summed by month, whereas the pie and line charts
        // take the single expenses.
        bar_->update_chart(dashboard::monthly_totals(spent), u"month"_s, u"amount"_s, u"Monthly Expense Comparison"_s,
                           u"Month"_s, u"Total Expenses (₹)"_s);
        line_->update_chart(spent, u"date"_s, u"amount"_s, u"Daily Expense Trends"_s, u"daily"_s);
    } catch (const std::exception& error) {
        qCCritical(lcDashboard).noquote() << u"Error updating charts: "_s + error_text(error);
    }
}

void DashboardWidget::update_theme(const QString& theme)
{
    // Set first, since tabs built or shown later read it from here.
    current_theme_ = theme;
    // The Expense Tracker tab's cards and charts, once made, take the theme too.
    for (SummaryCardWidget* card : std::as_const(cards_))
        card->apply_theme(theme);
    // The charts are null until the tracker is opened, and are then created with current_theme_.
    if (pie_)
        pie_->apply_theme(theme);
    if (bar_)
        bar_->apply_theme(theme);
    if (line_)
        line_->apply_theme(theme);
    // Tabs still waiting for an earlier theme need just the newest one, so the list starts afresh
    // and the loop adds the hidden ones again.
    tabs_behind_.clear();
    // With the page on screen and one of three themed tabs in view, that one is updated now and
    // two go to tabs_behind_. If the page itself is hidden, none is put off and each takes the
    // theme at once. Deleted tabs are null and fall through both branches.
    for (const QPointer<QWidget>& tab : std::as_const(themed_tabs_)) {
        // On screen, a tab out of view takes the theme when it is next opened.
        if (tab && isVisible() && !tab->isVisible())
            tabs_behind_.append(tab);
        else if (auto* aware = dynamic_cast<ThemeAware*>(tab.data()))
            aware->update_theme(theme);
    }
    update();
}

// Hands the current theme to waiting tabs that have come into view and keeps the rest waiting.
// Runs on each change of a main tab or a tracker sub-tab.
void DashboardWidget::theme_tabs_now_shown()
{
    // Goes backwards, because removeAt shifts the entries behind it and a forward loop would skip
    // one.
    for (qsizetype i = tabs_behind_.size() - 1; i >= 0; --i) {
        // A copy, since removeAt destroys the entry in the list before the tab is used. A tab
        // deleted meanwhile is null: its entry is dropped and the cast yields nothing to update.
        const QPointer<QWidget> tab = tabs_behind_[i];
        if (tab && !tab->isVisible())
            continue;
        tabs_behind_.removeAt(i);
        if (auto* aware = dynamic_cast<ThemeAware*>(tab.data()))
            aware->update_theme(current_theme_);
    }
}

} // namespace kestrova
