/*
 * Runs the expense page: header buttons, a tracker tab with filters, table and statistics, and a
 * summary tab that is built later. load_table shows the whole snapshot of the model and
 * on_filters_changed a matching part of it; both note what is on screen in shown_snapshot_ and
 * shown_filters_, so a repeated filter signal costs no reload. A change reported by the data
 * manager drops the model's cache and arms refresh_timer_, which runs refresh_data. Statistics are
 * worked out off the window's thread, and a request number discards answers that have been
 * overtaken.
 */
#include "modules/expenses/widgets/expense_tracker_widget.h"

#include "core/store/data_manager.h"
#include "modules/expenses/widgets/category_dialogs.h"
#include "modules/expenses/widgets/expense_entry_dialog.h"
#include "modules/expenses/widgets/expense_filter_widget.h"
#include "modules/expenses/widgets/expense_stats_widget.h"
#include "modules/expenses/widgets/expense_summary_widget.h"
#include "modules/expenses/widgets/expense_table_model.h"
#include "modules/expenses/widgets/expense_table_widget.h"
#include "modules/expenses/widgets/filter_tab_widget.h"
#include "modules/expenses/widgets/message_boxes.h"
#include "modules/expenses/widgets/workflow_helper.h"
#include "kit/common/off_thread.h"
#include "kit/common/tab_pages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

Q_LOGGING_CATEGORY(lcExpensePage, "src.modules.expenses.widgets.ExpenseTrackerWidget")

QString what(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// The filter widget is built from the model's pointer, so the model has to be initialised first.
// Members are initialised in the order the class declares them, whatever the order written here.
ExpenseTrackerWidget::ExpenseTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : QWidget(parent), data_manager_(data_manager), config_(config),
      expense_model_(std::make_unique<ExpenseDataModel>(data_manager)),
      filter_widget_(std::make_unique<ExpenseFilterWidget>(expense_model_.get())), refresh_timer_(new QTimer(this))
{
    expense_model_->set_category_mirror(analyser_category_mirror());
    // A single shot with no delay fires on the next pass of the event loop, and starting it again
    // before that only restarts it. Several changes announced in a row therefore cause one
    // refresh.
    refresh_timer_->setSingleShot(true);
    refresh_timer_->setInterval(0);
    summary_prepare_timer_ = new QTimer(this);
    summary_prepare_timer_->setSingleShot(true);
    summary_prepare_timer_->setInterval(kSummaryPrepareDelayMs);
    connect(summary_prepare_timer_, &QTimer::timeout, this, &ExpenseTrackerWidget::prepare_summary);
    connect(refresh_timer_, &QTimer::timeout, this, &ExpenseTrackerWidget::refresh_data);
    setup_ui();
    // Connects the buttons, table and filter tabs that setup_ui creates, so it cannot come before
    // it.
    setup_connections();
    export_check_timer_ = new QTimer(this);
    export_check_timer_->setObjectName(u"exportCheckTimer"_s);
    export_check_timer_->setSingleShot(true);
    export_check_timer_->setInterval(2000);
    connect(export_check_timer_, &QTimer::timeout, this, [this] {
        // The offer is a convenience: whatever goes wrong in it stays out of the user's way.
        try {
            // Runs once, two seconds after the page is constructed. Qt does not support exceptions
            // leaving a slot, hence the catch for any type.
            create_workflow_helper(this)->suggest_import(this);
        } catch (...) {
        }
    });
    export_check_timer_->start();
}

void ExpenseTrackerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    first_load_.shown();
    // prepare_summary gives up while the page is hidden, so the countdown is started again at each
    // showing until the summary is in its tab.
    if (first_load_.loaded() && !summary_built_)
        summary_prepare_timer_->start();
}

// make_summary creates the view without a parent, and attach_summary hands it to the scroll area,
// which then owns it. Deleting it here after that would free it twice; if it was not made,
// deleting a null pointer does nothing.
ExpenseTrackerWidget::~ExpenseTrackerWidget()
{
    // Made ahead but never put in its tab, the view has no parent to take it.
    if (!summary_built_)
        delete summary_widget_;
}

void ExpenseTrackerWidget::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(create_header());
    tab_widget_ = new QTabWidget(this);
    tab_widget_->setObjectName(u"expenseTabs"_s);
    tab_widget_->addTab(create_tracker_tab(), u"💳 Expense Tracker"_s);
    // A single ampersand in a tab title marks a shortcut key, so it is doubled to appear as one.
    tab_widget_->addTab(create_summary_tab(), u"📊 Analytics && Summary"_s);
    layout->addWidget(tab_widget_, 1);
    // Connected after both tabs are added, because adding the first tab already emits
    // currentChanged.
    connect(tab_widget_, &QTabWidget::currentChanged, this, [this](int index) {
        if (tab_widget_->widget(index) == summary_scroll_)
            build_summary();
    });
    create_loading_overlay();
}

QWidget* ExpenseTrackerWidget::create_header()
{
    auto* header = new QFrame(this);
    header->setObjectName(u"expenseHeader"_s);
    header->setMaximumHeight(50);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(8);
    auto* title = new QLabel(u"Expense Tracker"_s, header);
    title->setObjectName(u"expenseTitle"_s);
    QFont font = title->font();
    font.setPointSize(14);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch();
    const auto button = [header, layout](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, header);
        b->setObjectName(name);
        b->setFixedHeight(32);
        layout->addWidget(b);
        return b;
    };
    add_button_ = button(u"Add Expense"_s, u"expenseAddButton"_s);
    edit_button_ = button(u"Edit"_s, u"expenseEditButton"_s);
    delete_button_ = button(u"Delete"_s, u"expenseDeleteButton"_s);
    categories_button_ = button(u"Manage Categories"_s, u"expenseCategoriesButton"_s);
    // Both need a row to work on, so they stay off until the table reports a selection.
    edit_button_->setEnabled(false);
    delete_button_->setEnabled(false);
    return header;
}

QWidget* ExpenseTrackerWidget::create_tracker_tab()
{
    auto* tab = new QWidget(tab_page_parent(tab_widget_));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    filter_tabs_ = new FilterTabWidget(filter_widget_.get(), tab);
    layout->addWidget(filter_tabs_);
    limit_label_ = new QLabel(tab);
    limit_label_->setObjectName(u"expenseResultLimitLabel"_s);
    limit_label_->setWordWrap(true);
    limit_label_->hide();
    layout->addWidget(limit_label_);
    auto* splitter = new QSplitter(Qt::Horizontal, tab);
    expense_table_ = new ExpenseTableWidget(splitter);
    stats_widget_ = new ExpenseStatsWidget(splitter);
    // The order decides the indexes used below: the table is 0 and the statistics panel is 1.
    splitter->addWidget(expense_table_);
    splitter->addWidget(stats_widget_);
    // The 300 px for the panel give way to its minimum width of 480 set below. Only the table has
    // a stretch factor, so extra window width goes to it.
    splitter->setSizes({700, 300});
    splitter->setStretchFactor(0, 1);
    stats_widget_->setMinimumWidth(480); // two columns of figures stay readable
    layout->addWidget(splitter, 1);
    return tab;
}

QWidget* ExpenseTrackerWidget::create_summary_tab()
{
    // Scrolled, so its wide filter row never widens the main window. Its charts and
    // views are built when the tab is first opened, not while the application starts.
    summary_scroll_ = new QScrollArea(tab_page_parent(tab_widget_));
    summary_scroll_->setWidgetResizable(true);
    summary_scroll_->setFrameShape(QFrame::NoFrame);
    return summary_scroll_;
}

// Does both steps at once, for a user who opens the tab before prepare_summary has finished. Each
// step has its own flag, so a view that is already made is just attached.
void ExpenseTrackerWidget::build_summary()
{
    make_summary();
    attach_summary();
}

void ExpenseTrackerWidget::make_summary()
{
    if (summary_made_)
        return;
    // Set before the attempt, so a constructor that throws is not tried again. summary_widget_ is
    // then not assigned, and attach_summary shows the notice in its place.
    summary_made_ = true;
    try {
        summary_widget_ = new ExpenseSummaryWidget(data_manager_, config_);
    } catch (const std::exception& error) {
        qCCritical(lcExpensePage).noquote() << u"Error creating summary tab: "_s + what(error);
    }
}

void ExpenseTrackerWidget::attach_summary()
{
    if (summary_built_)
        return;
    summary_built_ = true;
    // The tab may have been opened during the countdown, and nothing is left to prepare after
    // this.
    summary_prepare_timer_->stop();
    if (summary_widget_) {
        // The scroll area takes ownership here. A widget put into a scroll area that is already
        // visible stays hidden until it is shown, hence the show calls in both branches.
        summary_scroll_->setWidget(summary_widget_);
        summary_widget_->show();
        return;
    }
    auto* label = new QLabel(u"Summary view temporarily unavailable"_s);
    label->setAlignment(Qt::AlignCenter);
    summary_scroll_->setWidget(label);
    label->show();
}

void ExpenseTrackerWidget::prepare_summary()
{
    // Only while the page is on screen: made while another page opens, it would hold that one up.
    // One step per pass of the event loop, so neither holds the window long.
    if (summary_built_ || !isVisible())
        return;
    // The first pass makes the view and queues a second one, which attaches it. If the page is
    // hidden in between, the second pass returns early, and the next showEvent arms the timer
    // again because summary_built_ is still false.
    if (!summary_made_) {
        make_summary();
        QTimer::singleShot(0, this, &ExpenseTrackerWidget::prepare_summary);
        return;
    }
    attach_summary();
}

// Builds the view on the spot if need be. The result is null when its creation failed, so callers
// have to check it.
ExpenseSummaryWidget* ExpenseTrackerWidget::summary_widget()
{
    build_summary();
    return summary_widget_;
}

// The overlay is a child of the page but in no layout, so it can cover the other widgets.
// show_loading and resizeEvent set its size by hand.
void ExpenseTrackerWidget::create_loading_overlay()
{
    loading_overlay_ = new QFrame(this);
    loading_overlay_->setObjectName(u"expenseLoadingOverlay"_s);
    // The selector names this one frame, so the translucent background and the rounded corners do
    // not spread to the labels inside it.
    loading_overlay_->setStyleSheet(
        u"QFrame#expenseLoadingOverlay { background-color: rgba(255, 255, 255, 220); border-radius: 10px; }"_s);
    auto* layout = new QVBoxLayout(loading_overlay_);
    layout->setAlignment(Qt::AlignCenter);
    loading_label_ = new QLabel(u"🔄 Processing..."_s, loading_overlay_);
    loading_label_->setFont(QFont(u"Arial"_s, 16, QFont::Bold));
    loading_label_->setStyleSheet(u"color: #007bff; margin: 20px;"_s);
    loading_label_->setAlignment(Qt::AlignCenter);
    auto* progress = new QProgressBar(loading_overlay_);
    // An empty range turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setStyleSheet(u"QProgressBar { border: 2px solid #e9ecef; border-radius: 5px; font-weight: bold;"
                            " text-align: center; } QProgressBar::chunk { background-color: #007bff;"
                            " border-radius: 3px; }"_s);
    loading_status_ = new QLabel(u"Applying filters and updating data..."_s, loading_overlay_);
    loading_status_->setStyleSheet(u"color: #6c757d; margin: 10px;"_s);
    loading_status_->setAlignment(Qt::AlignCenter);
    layout->addWidget(loading_label_);
    layout->addWidget(progress);
    layout->addWidget(loading_status_);
    loading_overlay_->hide();
}

void ExpenseTrackerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize may arrive before setup_ui has reached the overlay, which it creates last.
    if (loading_overlay_)
        loading_overlay_->setGeometry(rect());
}

void ExpenseTrackerWidget::show_loading(const QString& message, const QString& status)
{
    loading_label_->setText(u"🔄 "_s + message);
    loading_status_->setText(status);
    loading_overlay_->setGeometry(rect());
    // Raised on each call, so that it lies above sibling widgets stacked over it since.
    loading_overlay_->raise();
    loading_overlay_->show();
    // Painted at once, without running other events: a queued refresh must not re-enter this one.
    if (isVisible())
        loading_overlay_->repaint();
}

// Calls are not counted: one hide ends the overlay however many show_loading calls came before.
// on_filters_changed relies on this when it falls back to load_table, which shows and hides the
// overlay itself.
void ExpenseTrackerWidget::hide_loading()
{
    loading_overlay_->hide();
}

void ExpenseTrackerWidget::show_status_message(const QString& text)
{
    show_window_status(this, text);
}

void ExpenseTrackerWidget::setup_connections()
{
    connect(add_button_, &QPushButton::clicked, this, &ExpenseTrackerWidget::add_expense);
    connect(edit_button_, &QPushButton::clicked, this, [this] {
        // Nothing happens when the table has no current row with an id.
        if (const auto id = expense_table_->get_selected_expense_id())
            edit_expense(*id);
    });
    connect(delete_button_, &QPushButton::clicked, this, &ExpenseTrackerWidget::delete_selected);
    connect(categories_button_, &QPushButton::clicked, this, &ExpenseTrackerWidget::manage_categories);
    connect(expense_table_, &ExpenseTableWidget::expense_selected, this, [this] {
        edit_button_->setEnabled(true);
        delete_button_->setEnabled(true);
    });
    connect(expense_table_, &ExpenseTableWidget::expense_edit_requested, this, &ExpenseTrackerWidget::edit_expense);
    connect(expense_table_, &ExpenseTableWidget::expense_delete_requested, this,
            &ExpenseTrackerWidget::delete_expense_by_id);
    connect(expense_table_, &ExpenseTableWidget::expenses_multi_selected, this, [this](const QList<qint64>& ids) {
        // Editing works on one expense and deleting needs at least one: with three rows selected
        // Edit goes off and Delete stays on.
        edit_button_->setEnabled(ids.size() == 1);
        delete_button_->setEnabled(!ids.isEmpty());
        if (ids.size() > 1)
            qCInfo(lcExpensePage).noquote() << u"Selected "_s + QString::number(ids.size()) + u" expenses"_s;
    });
    connect(expense_table_, &ExpenseTableWidget::label_requested, this, &ExpenseTrackerWidget::open_label_dialog);
    connect(stats_widget_, &ExpenseStatsWidget::refresh_requested, this, &ExpenseTrackerWidget::update_statistics);
    connect(filter_widget_.get(), &ExpenseFilterWidget::filters_changed, this,
            &ExpenseTrackerWidget::on_filters_changed);
    filter_tabs_->populate_presets(filter_widget_->preset_names());
    // A change written elsewhere (another model, an import, a sync) is not in
    // this page's cached copy: drop it, and refresh once the change is done.
    connect(data_manager_, &DataManager::data_changed, this, [this](const QString& module, const QString&) {
        if (module != ExpenseDataModel::module_name)
            return;
        // The cache is dropped at once but the reload waits for the timer. In the other order a
        // refresh could read the old copy again.
        expense_model_->invalidate_cache();
        schedule_refresh();
    });
}

void ExpenseTrackerWidget::schedule_refresh()
{
    refresh_timer_->start();
}

// Shows the whole snapshot without a filter and catches its own errors, so refresh_data goes on to
// refill the lists even when loading failed.
void ExpenseTrackerWidget::load_table()
{
    show_loading(u"Loading Expenses"_s, u"Retrieving expense data from database..."_s);
    try {
        const auto snapshot = expense_model_->processed_snapshot();
        // One position per row of the snapshot, in its own order: 0, 1, 2 and so on.
        std::vector<qsizetype> rows(size_t(snapshot->index.rows));
        for (size_t row = 0; row < rows.size(); ++row)
            rows[row] = qsizetype(row);
        expense_table_->show_rows(snapshot, std::move(rows));
        shown_snapshot_ = snapshot;
        // An empty filter set means that the unfiltered list is on screen. An unset one, as after
        // a failure below, equals no filter, so the next filter signal is carried out in any case.
        shown_filters_ = ExpenseFilters();
        limit_label_->hide();
        update_statistics();
    } catch (const std::exception& error) {
        qCCritical(lcExpensePage).noquote() << u"Error loading expenses: "_s + what(error);
        expense_table_->table_model()->clear();
        shown_filters_.reset();
    }
    hide_loading();
}

void ExpenseTrackerWidget::update_statistics()
{
    try {
        // No filter text marks the figures as covering all expenses. The try is for reading the
        // rows here; an error in the calculation comes back through the callback of
        // request_statistics.
        request_statistics(expense_model_->get_all_expenses(), std::nullopt);
    } catch (const std::exception& error) {
        qCCritical(lcExpensePage).noquote() << u"Error updating statistics: "_s + what(error);
    }
}

void ExpenseTrackerWidget::request_statistics(const Table& rows, std::optional<QString> filter_summary)
{
    // The figures read every row (and set the sample rows apart): at 100k rows that is
    // longer than the window may wait, so a worker does it and the panel follows.
    struct Worked {
        std::optional<ExpenseSummary> figures;
        QString error;
    };
    // Numbers the requests so that a slow answer cannot overwrite a newer one. If request 5
    // finishes after request 6 was made, the counter stands at 6 and the result of 5 is dropped.
    const quint64 request = ++statistics_requests_;
    statistics_pending_ = true;
    run_off_thread(
        this,
        [summarise = summariser_, rows, now = expense_model_->now()] {
            Worked worked;
            // An exception is carried back as text, with figures left empty as the sign of
            // failure, so that it is logged together with the kind of request it belongs to.
            try {
                worked.figures = summarise(rows, now);
            } catch (const std::exception& error) {
                worked.error = what(error);
            }
            return worked;
        },
        [this, request, rows, filter_summary](const Worked& worked) {
            if (request != statistics_requests_)
                return; // a later request is under way
            const bool filtered = filter_summary.has_value();
            if (worked.figures) {
                StatsSummary summary;
                summary.figures = *worked.figures;
                summary.filtered = filtered;
                if (filtered)
                    summary.filter_summary = *filter_summary;
                stats_widget_->update_stats(summary);
            } else {
                qCCritical(lcExpensePage).noquote()
                    << (filtered ? u"Error updating filtered statistics: "_s : u"Error updating statistics: "_s)
                           + worked.error;
            }
            if (filtered)
                stats_widget_->set_filtered_data(rows);
            // Reached by the latest request alone, so the flag stays set while a newer one is
            // still being worked out.
            statistics_pending_ = false;
            // The first figures are on screen, so the time is free to start preparing the summary.
            // If the page is hidden by now, showEvent takes care of it.
            if (!summary_built_ && !summary_made_ && isVisible())
                summary_prepare_timer_->start();
            // Sent last, so a receiver finds the panel filled and the pending flag cleared. A
            // superseded request does not send it.
            emit statistics_shown();
        });
}

// Fills the filter bar from the names in the snapshot's index, so it offers what occurs in the
// data. Without rows the lists keep their present content.
void ExpenseTrackerWidget::populate_filter_lists()
{
    try {
        const auto snapshot = expense_model_->processed_snapshot();
        if (!snapshot->index.rows)
            return;
        // Names in order of first appearance, as the index interns them.
        QStringList categories, sub_categories;
        // Expenses without a category leave an empty name, which would be a blank entry in the
        // list.
        for (const QString& name : snapshot->index.category_names) {
            if (!name.isEmpty())
                categories.append(name);
        }
        for (const QString& name : snapshot->index.sub_category_names) {
            if (!name.isEmpty())
                sub_categories.append(name);
        }
        filter_tabs_->populate_categories(categories, sub_categories);
    } catch (const std::exception& error) {
        qCCritical(lcExpensePage).noquote() << u"Error populating filter lists: "_s + what(error);
        // A fixed set of common names keeps the filter bar usable when the data cannot be read.
        filter_tabs_->populate_categories({u"Food & Dining"_s, u"Transportation"_s, u"Shopping"_s, u"Entertainment"_s,
                                           u"Bills & Utilities"_s},
                                          {u"Restaurants"_s, u"Groceries"_s, u"Fuel"_s, u"Public Transport"_s,
                                           u"Clothing"_s, u"Electronics"_s});
    }
}

void ExpenseTrackerWidget::refresh_data()
{
    // A refresh can be asked for while one is running. Running it inside the other would refill
    // the table and lists halfway through, so it is put off to a later pass of the event loop.
    if (refreshing_) {
        schedule_refresh(); // a change announced during this refresh: once more afterwards
        return;
    }
    refreshing_ = true;
    try {
        // load_table puts up the unfiltered list and records an empty filter. When the lists are
        // refilled below, an active filter differs from that and is applied again, while an empty
        // one matches and is not loaded twice.
        load_table();
        filter_widget_->populate_categories();
        // Refilling the bar's lists re-applies the current filter, so a filtered view stays filtered.
        populate_filter_lists();
    } catch (const std::exception& error) {
        qCCritical(lcExpensePage).noquote() << u"Error refreshing expense data: "_s + what(error);
        show_message(this, QMessageBox::Warning, u"Data Refresh Error"_s,
                     u"There was an issue refreshing the expense data:\n"_s + what(error)
                         + u"\n\nPlease try again or restart the application."_s);
        expense_table_->table_model()->clear();
    }
    // Reached after success and after a caught error alike. Left set, it would make each later
    // refresh do nothing but arm the timer.
    refreshing_ = false;
}

void ExpenseTrackerWidget::on_filters_changed()
{
    const ExpenseFilters filters = filter_widget_->get_current_filters();
    // Both have to match: the same filter on a new snapshot can select other rows and must run
    // again.
    if (shown_filters_ == filters && shown_snapshot_ == expense_model_->processed_snapshot())
        return;
    show_loading(u"Applying Filters"_s, u"Processing expense data with current filter settings..."_s);
    try {
        // No filter is the plain full list, so load_table does the work, including the statistics
        // and the record of what is shown.
        if (filters.is_empty()) {
            hide_loading();
            load_table();
            return;
        }
        const auto snapshot = expense_model_->processed_snapshot();
        std::vector<qsizetype> rows = matching_rows(snapshot->index, filters, expense_model_->today());
        // Copies out the matches before the row positions are moved away in the next statement. It
        // holds them without the limit, since the statistics and the count in the notice refer to
        // the full match.
        const Table matched = snapshot->table.take_rows(rows);
        // With a limit of 500 and 800 matches the table gets the newest 500 and left_out is 300,
        // while the statistics still cover 800.
        LimitedRows limited = newest_rows(snapshot->index, std::move(rows), filter_widget_->get_result_limit());
        expense_table_->show_rows(snapshot, std::move(limited.rows));
        // Recorded once the rows are shown, so an error before this point does not pass for a
        // finished filter.
        shown_snapshot_ = snapshot;
        shown_filters_ = filters;
        if (limited.left_out > 0) {
            // Older matches are left out, never silently: the user is told how many.
            const QString notice = u"⚠️ Showing the newest "_s + QString::number(filter_widget_->get_result_limit())
                                   + u" of "_s + QString::number(matched.row_count())
                                   + u" matching transactions; "_s + QString::number(limited.left_out)
                                   + u" older ones are not shown. Narrow the filter to see them."_s;
            limit_label_->setText(notice);
            limit_label_->show();
            show_status_message(notice);
        } else {
            limit_label_->hide();
        }
        // The description of the filter marks the figures as filtered and is shown along with
        // them.
        request_statistics(matched, filter_summary_text(filters));
    } catch (const std::exception& error) {
        qCCritical(lcExpensePage).noquote() << u"Error applying filters: "_s + what(error);
        // When filtering fails the page falls back to the full list; load_table then records what
        // is really on screen.
        shown_filters_.reset();
        load_table();
    }
    hide_loading();
}

void ExpenseTrackerWidget::add_expense()
{
    // No record means a new entry, whereas edit_expense passes the one to change. The dialog runs
    // modally, and the table is refreshed on the save signal, before exec returns.
    ExpenseEntryDialog dialog(expense_model_.get(), std::nullopt, this);
    connect(&dialog, &ExpenseEntryDialog::expense_saved, this, &ExpenseTrackerWidget::refresh_data);
    dialog.exec();
}

void ExpenseTrackerWidget::edit_expense(qint64 id)
{
    // Read anew by id, so the dialog starts from the stored values and not from the table's text.
    // An id that no longer exists ends the call quietly.
    const std::optional<ExpenseRecord> record = expense_model_->get_expense_by_id(id);
    if (!record)
        return;
    ExpenseEntryDialog dialog(expense_model_.get(), record, this);
    connect(&dialog, &ExpenseEntryDialog::expense_saved, this, &ExpenseTrackerWidget::refresh_data);
    dialog.exec();
}

void ExpenseTrackerWidget::delete_selected()
{
    // The id is fixed before the question, so the answer applies to the row that was current when
    // the button was pressed.
    const auto id = expense_table_->get_selected_expense_id();
    if (!id)
        return;
    if (!ask_question(this, u"Confirm Delete"_s, u"Are you sure you want to delete this expense?"_s))
        return;
    if (expense_model_->delete_expense(*id)) {
        // Refreshed before the message, so the deleted row is already gone from the table behind
        // it.
        refresh_data();
        show_message(this, QMessageBox::Information, u"Success"_s, u"Expense deleted successfully"_s);
    } else {
        show_message(this, QMessageBox::Critical, u"Error"_s, u"Failed to delete expense"_s);
    }
}

// Serves the table's context menu, which sends one request per selected expense: three selected
// rows bring three questions, and each can be declined on its own.
void ExpenseTrackerWidget::delete_expense_by_id(qint64 id)
{
    if (!ask_question(this, u"Delete Expense"_s, u"Are you sure you want to delete this expense?"_s))
        return;
    if (expense_model_->delete_expense(id)) {
        refresh_data();
        show_message(this, QMessageBox::Information, u"Success"_s, u"Expense deleted successfully"_s);
    } else {
        show_message(this, QMessageBox::Warning, u"Error"_s, u"Failed to delete expense"_s);
    }
}

void ExpenseTrackerWidget::manage_categories()
{
    CategoryManagementDialog dialog(expense_model_.get(), u"expense"_s, this);
    connect(&dialog, &CategoryManagementDialog::categories_updated, this, [this] {
        // The same refills as in refresh_data but without load_table, so the new names can be
        // chosen while the dialog is still open.
        filter_widget_->populate_categories();
        populate_filter_lists();
    });
    dialog.exec();
}

void ExpenseTrackerWidget::open_label_dialog(const QList<qint64>& ids)
{
    // The constructor is inside the try as well, so an error while the dialog is being set up is
    // reported like one while it runs.
    try {
        LabelManagementDialog dialog(ids, expense_model_.get(), this);
        dialog.exec();
    } catch (const std::exception& error) {
        show_message(this, QMessageBox::Warning, u"Error"_s, u"Failed to open label dialog: "_s + what(error));
    }
}

void ExpenseTrackerWidget::update_theme(const QString& new_theme)
{
    // Stored even if the summary does not exist yet: make_summary passes config_ on, so a view
    // made later starts in the new theme.
    config_.theme = new_theme;
    if (summary_widget_)
        summary_widget_->update_theme(new_theme);
    update();
    tab_widget_->update();
    // Asks for a repaint of each tab page, including the ones not in front.
    for (int i = 0; i < tab_widget_->count(); ++i)
        tab_widget_->widget(i)->update();
}

} // namespace kestrova::expenses
