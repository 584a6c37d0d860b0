#include "modules/income/widgets/income_tracker_widget.h"

#include "modules/income/widgets/base_income_settings_widget.h"
#include "modules/income/widgets/enhanced_weekly_view_widget.h"
#include "modules/income/widgets/income_goal_widgets.h"
#include "modules/income/widgets/income_period_views.h"
#include "modules/income/widgets/income_records_tab.h"
#include "modules/income/widgets/income_today_tab.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/store/data_manager.h"
#include "kit/common/off_thread.h"
#include "kit/common/tab_pages.h"
#include "kit/themes/scoped_sheet.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrova::income {

Q_LOGGING_CATEGORY(lcIncomePage, "src.modules.income.widgets.income_tracker_widget.IncomeTrackerWidget")

namespace {

// The tabs' and the page's sheets hold the three themes at once, each scoped
// by the window's theme property: set once, when the page is built, they
// follow every switch without Qt restyling each widget of every tab.
const QString& tabs_sheet()
{
    static const QString sheet = sheet_for_every_theme([](const QString& name) {
        const QHash<QString, QString> c = get_theme_colors(name);
        auto k = [&c](const char* key) { return c.value(QString::fromLatin1(key)); };
        return QStringLiteral("QTabWidget::pane { border: 1px solid %1; background-color: %2; }"
                              "QTabBar::tab { background-color: %3; color: %4; border: 1px solid %1;"
                              " padding: 8px 16px; margin-right: 2px; }"
                              "QTabBar::tab:selected { background-color: %5; color: white; }"
                              "QTabBar::tab:hover { background-color: %6; color: white; }")
            .arg(k("border"), k("background"), k("surface"), k("text"), k("accent"), k("accent_hover"));
    });
    return sheet;
}

// One sheet for the whole page: one per widget costs a restyle each.
// Bars and frames with a sheet of their own keep what it sets.
const QString& page_sheet()
{
    static const QString sheet = sheet_for_every_theme([](const QString& name) {
        const QHash<QString, QString> c = get_theme_colors(name);
        auto k = [&c](const char* key) { return c.value(QString::fromLatin1(key)); };
        QString sheet = QStringLiteral("QLabel { border: none; background: transparent; }");
        sheet += QStringLiteral("QLineEdit, QTextEdit, QSpinBox, QDoubleSpinBox { background-color: %1; border: 2px solid %2;"
                                " border-radius: 4px; padding: 6px; color: %3; selection-background-color: %4; }"
                                "QLineEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border-color: %4; }")
                     .arg(k("input_bg"), k("input_border"), k("text"), k("accent"));
        sheet += QStringLiteral("QProgressBar { border: 2px solid %1; border-radius: 8px; text-align: center; font-weight: bold;"
                                " font-size: 11px; background-color: %2; color: %3; min-height: 25px; }"
                                "QProgressBar::chunk { background-color: %4; border-radius: 6px; margin: 1px; }")
                     .arg(k("border"), k("progress_bg"), k("text"), k("progress_chunk"));
        sheet += QStringLiteral("QFrame#previewFrame { background-color: %1; border: 1px solid %2; border-radius: 5px;"
                                " padding: 10px; color: %3; }"
                                "QFrame#primaryActionsFrame, QFrame#secondaryActionsFrame { background-color: %1;"
                                " border: 1px solid %2; border-radius: 8px; padding: 10px; color: %3; }")
                     .arg(k("surface"), k("border"), k("text"));
        // The preview stands on the page's surface, which is light in colorwave too: its muted texts
        // take the page's secondary colour rather than the theme's.
        sheet += QStringLiteral("QFrame#previewFrame QLabel[tone=\"muted\"] { color: %1; }").arg(k("text_secondary"));
        return sheet;
    });
    return sheet;
}

} // namespace

// Everything a full refresh shows, worked out in the refresh's order over a
// copy of the page's model, which comes back with what it read.
struct IncomeTrackerWidget::Load {
    QDate week_start; // as asked: nothing before the first refresh
    QDate monday;     // the week worked out: the one asked, else this week
    QDate month;
    int year = 0;
    std::optional<IncomeDataModel> model;
    std::uint64_t epoch_at_copy = 0;
    QString error; // a failure the page reports; the steps after it were not worked out
    bool today_failed = false;
    IncomeTodayTab::Figures today;
    std::optional<EnhancedDailyGoalWidget::Figures> goal;
    std::optional<EnhancedWeeklyViewWidget::Figures> weekly;
    MonthlyBaseSummary monthly;
    YearlyBaseSummary yearly;
    std::optional<std::vector<IncomeRecordsModel::RowTexts>> records;
    QString records_error;
    IncomeSummary summary;

    void work_out()
    {
        IncomeDataModel& m = *model;
        try {
            monday = week_start.isValid() ? week_start : monday_of(m.today());
            today = IncomeTodayTab::gather(m);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            today_failed = true;
            return;
        }
        try {
            goal = EnhancedDailyGoalWidget::gather(m);
            weekly = EnhancedWeeklyViewWidget::gather(m, monday);
            monthly = monthly_base_summary(m, month);
            yearly = yearly_base_summary(m, year);
            try {
                records = IncomeRecordsTab::gather(m);
            } catch (const std::exception& e) {
                records_error = QString::fromUtf8(e.what());
            }
            summary = m.get_income_summary();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
};

IncomeTrackerWidget::IncomeTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : QWidget(parent), data_manager_(data_manager), config_(config),
      income_model_(std::make_unique<IncomeDataModel>(data_manager))
{
    // The theme the window runs in, taken before the page's widgets exist: they
    // are made under the page's sheets, so the page is restyled only once,
    // when the window puts its own sheet on it.
    QString theme;
    if (const QVariant recorded = qApp->property("current_theme"); recorded.isValid())
        theme = recorded.toString();
    set_own_sheet(page_sheet());
    setup_ui();
    if (!theme.isEmpty()) {
        style_parts(theme);
        current_theme_ = applied_theme_ = theme;
    }
    connect(weekly_, &EnhancedWeeklyViewWidget::week_changed, this, [this](const QDate& monday) {
        current_week_start_ = monday;
    });
    connect(data_manager_, &DataManager::data_changed, this, &IncomeTrackerWidget::on_data_changed);
    connect(base_income_, &BaseIncomeSettingsWidget::base_income_updated, this,
            &IncomeTrackerWidget::on_base_income_updated);
    connect(today_, &IncomeTodayTab::refresh_requested, this, &IncomeTrackerWidget::refresh_data);
    connect(records_, &IncomeRecordsTab::records_changed, this, &IncomeTrackerWidget::refresh_data);
    connect(tabs_, &QTabWidget::currentChanged, this, &IncomeTrackerWidget::on_tab_changed);
    qCInfo(lcIncomePage).noquote() << QStringLiteral("✅ Income page signals connected");
    // The first load waits for the page's first show, so it never holds up the start.
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setInterval(kRefreshIntervalMs);
    connect(refresh_timer_, &QTimer::timeout, this, &IncomeTrackerWidget::refresh_data);
    refresh_timer_->start();
}

IncomeTrackerWidget::~IncomeTrackerWidget() = default;

void IncomeTrackerWidget::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("incomeHeader"));
    header->setMaximumHeight(50);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(5, 5, 5, 5);
    header_layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Goal Income Tracker"), header);
    title->setObjectName(QStringLiteral("incomeTitle"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(14);
    title->setFont(font);
    header_layout->addWidget(title);
    header_layout->addStretch();
    layout->addWidget(header);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("incomeTabWidget"));
    tabs_->setStyleSheet(tabs_sheet());
    QWidget* pages = tab_page_parent(tabs_);
    today_ = new IncomeTodayTab(income_model_.get(), pages);
    weekly_ = new EnhancedWeeklyViewWidget(income_model_.get(), pages);
    monthly_ = new MonthlyViewWidget(income_model_.get(), pages);
    yearly_ = new YearlyViewWidget(income_model_.get(), pages);
    records_ = new IncomeRecordsTab(income_model_.get(), pages);
    auto* stats_page = new QWidget(pages);
    auto* stats_layout = new QHBoxLayout(stats_page);
    stats_ = new IncomeStatsWidget(stats_page);
    stats_layout->addWidget(stats_);
    stats_layout->addStretch();
    base_income_ = new BaseIncomeSettingsWidget(income_model_.get(), pages);
    tabs_->addTab(today_, QStringLiteral("Today"));
    tabs_->addTab(weekly_, QStringLiteral("Weekly View"));
    tabs_->addTab(monthly_, QStringLiteral("Monthly View"));
    tabs_->addTab(yearly_, QStringLiteral("Yearly View"));
    tabs_->addTab(records_, QStringLiteral("All Records"));
    tabs_->addTab(stats_page, QStringLiteral("Statistics"));
    tabs_->addTab(base_income_, QStringLiteral("Base Income"));
    layout->addWidget(tabs_);
}

void IncomeTrackerWidget::setVisible(bool visible)
{
    // Before the show: restyling widgets on screen lays their texts out again.
    if (visible && !pending_theme_.isEmpty())
        apply_theme(std::exchange(pending_theme_, QString()));
    QWidget::setVisible(visible);
}

void IncomeTrackerWidget::showEvent(QShowEvent* event)
{
    shown_once_ = true;
    QWidget::showEvent(event);
    first_load_.shown();
}

void IncomeTrackerWidget::refresh_data()
{
    first_load_.mark_started();
    ++refresh_count_;
    if (loading_) {
        load_again_ = true; // the load under way may have read the files before the change
        return;
    }
    start_load();
}

void IncomeTrackerWidget::start_load()
{
    loading_ = true;
    load_again_ = false;
    // Nothing here reads the model: every reading of the refresh is the worker's.
    weekly_->set_current_week_start(current_week_start_);
    auto load = std::make_shared<Load>();
    load->week_start = current_week_start_;
    load->month = monthly_->current_month();
    load->year = yearly_->current_year();
    load->epoch_at_copy = income_model_->cache_epoch();
    load->model.emplace(*income_model_);
    run_off_thread(
        this, &load_pool_,
        [load] {
            try {
                load->work_out();
            } catch (...) {
                load->error = QStringLiteral("the income figures could not be worked out");
                load->today_failed = true;
            }
            return load;
        },
        [this](std::shared_ptr<Load> done) {
            loading_ = false;
            show_load(*done);
            ++refreshes_shown_;
            emit refreshed();
            if (load_again_)
                start_load();
        });
}

void IncomeTrackerWidget::show_load(Load& load)
{
    // The next readings on this thread start from what the worker read.
    income_model_->take_caches_from(std::move(*load.model), load.epoch_at_copy);
    if (!current_week_start_.isValid())
        current_week_start_ = load.monday;
    if (load.today_failed) {
        report_refresh_error(load.error);
        return;
    }
    today_->show_figures(load.today);
    if (load.goal)
        today_->daily_goal_widget()->show_figures(*load.goal);
    // A view moved to another week, month or year meanwhile keeps what it drew for it.
    if (load.weekly && weekly_->current_week_start() == load.week_start)
        weekly_->show_figures(*load.weekly);
    if (monthly_->current_month() == load.month)
        monthly_->show_summary(load.monthly);
    if (yearly_->current_year() == load.year)
        yearly_->show_summary(load.yearly);
    if (load.records)
        records_->show_rows(std::move(*load.records));
    else
        records_->show_failure(load.records_error);
    if (!load.error.isEmpty()) {
        report_refresh_error(load.error);
        return;
    }
    stats_->update_stats(load.summary);
    last_refresh_error_.clear();
    qCDebug(lcIncomePage).noquote() << QStringLiteral("🔄 Income page refreshed");
}

void IncomeTrackerWidget::report_refresh_error(const QString& error)
{
    qCCritical(lcIncomePage).noquote() << QStringLiteral("❌ Error refreshing income data: ") + error;
    // One box per distinct cause, not one at every timer tick while it lasts.
    if (error != last_refresh_error_) {
        last_refresh_error_ = error;
        show_warning(this, QStringLiteral("Data Refresh Error"),
                     QStringLiteral("There was an issue refreshing the income data. Please try again."));
    }
    today_->stylish_viz_widget()->update_visualization(0.0, 1000.0, {}, income_model_->now());
    try {
        today_->daily_goal_widget()->refresh_data();
    } catch (const std::exception& inner) {
        qCWarning(lcIncomePage).noquote() << QStringLiteral("⚠️ Daily goal refresh failed: ") + QString::fromUtf8(inner.what());
    }
}

void IncomeTrackerWidget::on_data_changed(const QString& module, const QString& operation)
{
    Q_UNUSED(operation)
    if (module == u"income")
        refresh_data();
}

void IncomeTrackerWidget::on_base_income_updated()
{
    try {
        today_->daily_goal_widget()->refresh_data();
        weekly_->refresh_data();
        monthly_->refresh_data();
        yearly_->refresh_data();
        stats_->update_stats(income_model_->get_income_summary());
    } catch (const std::exception& error) {
        qCWarning(lcIncomePage).noquote() << QStringLiteral("⚠️ Error after base income change: ")
                                                 + QString::fromUtf8(error.what());
    }
}

void IncomeTrackerWidget::on_tab_changed(int index)
{
    const QString text = tabs_->tabText(index);
    try {
        if (text == u"Yearly View")
            yearly_->refresh_data();
        else if (text == u"Monthly View")
            monthly_->refresh_data();
        else if (text == u"Weekly View")
            weekly_->refresh_data();
        else if (text == u"All Records")
            records_->load_records_data();
    } catch (const std::exception& error) {
        qCWarning(lcIncomePage).noquote() << QStringLiteral("⚠️ Tab refresh failed: ") + QString::fromUtf8(error.what());
    }
}

void IncomeTrackerWidget::prev_week()
{
    weekly_->prev_week();
}

void IncomeTrackerWidget::next_week()
{
    weekly_->next_week();
}

void IncomeTrackerWidget::update_theme(const QString& theme)
{
    // Restyling every tab is costly once the page has been shown: a page out of
    // view then takes the theme just before it is next shown. A page never shown
    // is not polished yet, so its restyle now costs little and its first show
    // polishes it once, under this theme.
    current_theme_ = theme;
    if (theme == applied_theme_) {
        pending_theme_.clear(); // what the page shows already
        return;
    }
    if (isVisible() || !shown_once_)
        apply_theme(theme);
    else
        pending_theme_ = theme;
}

void IncomeTrackerWidget::apply_theme(const QString& theme)
{
    current_theme_ = theme;
    applied_theme_ = theme;
    style_parts(theme);
    if (tabs_->styleSheet() != tabs_sheet())
        tabs_->setStyleSheet(tabs_sheet());
    set_own_sheet(page_sheet());
    qCInfo(lcIncomePage).noquote() << QStringLiteral("✅ Income theme applied: ") + theme;
}

void IncomeTrackerWidget::set_own_sheet(const QString& sheet)
{
    // What the window put before the page's part (the theme's sheet) stays: a
    // page that replaced it would be restyled twice, once for its own part and
    // once when the window puts the theme back.
    const QString current = styleSheet();
    const QString before = current.endsWith(own_sheet_) ? current.chopped(own_sheet_.size()) : current;
    own_sheet_ = sheet;
    if (before + sheet != current)
        setStyleSheet(before + sheet);
}

// The sheets of single widgets: each restyles only the widget it is set on.
void IncomeTrackerWidget::style_parts(const QString& theme)
{
    const QHash<QString, QString> c = get_theme_colors(theme);
    auto k = [&c](const char* key) { return c.value(QString::fromLatin1(key)); };
    // Band titles in the theme's text colour: the dark blue of the light theme is unreadable
    // on the dark and colorwave backgrounds.
    const QString title_colour = theme == u"light" ? QStringLiteral("#2c3e50") : QStringLiteral("#ffffff");
    for (QLabel* caption : findChildren<QLabel*>(QStringLiteral("incomeActionsCaption")))
        caption->setStyleSheet(QStringLiteral("font-weight: bold; color: %1; font-size: 12px;")
                                   .arg(theme == u"dark" ? k("text_secondary") : QStringLiteral("#495057")));
    for (QLabel* title : findChildren<QLabel*>(QStringLiteral("sectionTitle"))) {
        const int size = title->text().startsWith(QStringLiteral("📊")) ? 18 : 16;
        title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: bold; color: %2; margin-bottom: 10px;")
                                 .arg(size)
                                 .arg(title_colour));
    }
    for (QFrame* frame : findChildren<QFrame*>(QStringLiteral("sourceItemFrame"))) {
        // A style sheet cannot read the frame's own colour: each frame gets its rule here.
        QString accent = frame->property("accent_color").toString();
        if (accent.isEmpty())
            accent = k("accent");
        frame->setStyleSheet(QStringLiteral("QFrame#sourceItemFrame { background-color: %1; border-left: 4px solid %2;"
                                            " border-radius: 6px; padding: 8px 12px; margin: 2px 0; color: %3; }"
                                            "QFrame#sourceItemFrame:hover { background-color: %4; }")
                                 .arg(k("surface"), accent, k("text"), k("surface_light")));
    }
    monthly_->apply_theme(theme);
    yearly_->apply_theme(theme);
}

} // namespace kestrova::income
