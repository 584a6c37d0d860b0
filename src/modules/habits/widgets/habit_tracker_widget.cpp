/*
 * Runs the habits page: it holds the chosen day, reads that day from the model and hands the
 * result to the grid, the progress box and the statistics. refresh_data is the path that redraws
 * the whole page; navigation, a timer and change notices from the data manager lead to it. A tick
 * on a card takes a shorter path through toggle_habit, which saves one record and updates just
 * that card and the progress. Failures in loading or saving are sent out as error_occurred. The
 * model pointer may be null for the page's whole life, so it is tested before use.
 */
#include "modules/habits/widgets/habit_tracker_widget.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/habits/models/habit_data_model.h"
#include "modules/habits/widgets/habit_card.h"
#include "modules/habits/widgets/habit_management_dialog.h"
#include "modules/habits/widgets/habit_panels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

Q_LOGGING_CATEGORY(lcHabitPage, "src.modules.habits.widgets.HabitTrackerWidget")

namespace kestrova::habits {

namespace {

// The first match wins, so a text with both habit and csv gets the habit hint. Matching is by
// substring and ignores case. The hints start with a space because refresh_data places them
// between two sentences.
QString refresh_hint(const QString& error)
{
    const QString lower = error.toLower();
    if (lower.contains(QStringLiteral("habit")))
        return QStringLiteral(" There may be an issue with your habit configuration.");
    if (lower.contains(QStringLiteral("date")))
        return QStringLiteral(" There may be an issue with the date format.");
    if (lower.contains(QStringLiteral("database")) || lower.contains(QStringLiteral("csv")))
        return QStringLiteral(" There may be an issue accessing the data files.");
    return {};
}

QPushButton* header_button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1StringView(name));
    button->setFixedHeight(32);
    return button;
}

} // namespace

HabitTrackerWidget::HabitTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : QWidget(parent)
{
    try {
        model_ = std::make_unique<HabitDataModel>(data_manager);
    } catch (const std::exception& error) {
        // A required page: it still opens, empty, and says why.
        qCCritical(lcHabitPage).noquote() << QStringLiteral("Error creating the habit store: ")
                                                 + QString::fromUtf8(error.what());
    }
    // The date comes from the model's clock where there is one, so page and model agree on which
    // day is today; the system date stands in when the store did not open.
    current_date_ = model_ ? model_->now().date() : QDate::currentDate();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(create_header());
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    grid_ = new HabitGridWidget(splitter);
    auto* side = new QWidget(splitter);
    auto* side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);
    progress_ = new HabitProgressWidget(side);
    stats_ = new HabitStatsWidget(side);
    side_layout->addWidget(progress_);
    side_layout->addWidget(stats_);
    side_layout->addStretch();
    splitter->addWidget(grid_);
    splitter->addWidget(side);
    splitter->setSizes({700, 300});
    layout->addWidget(splitter, 1);

    connect(grid_, &HabitGridWidget::habit_toggled, this, &HabitTrackerWidget::toggle_habit);
    // The box opens on the next turn of the event loop, so the card's click signal has finished
    // before it appears. With `this` as context, the call is dropped if the page is destroyed
    // first.
    connect(grid_, &HabitGridWidget::habit_details_requested, this, [this](qint64 id) {
        QTimer::singleShot(0, this, [this, id] {
            tell_plain(this, false, QStringLiteral("Habit Details"),
                       QStringLiteral("Detailed view for habit ID: %1").arg(id));
        });
    });
    if (data_manager) {
        connect(data_manager, &DataManager::data_changed, this, [this](const QString& module, const QString&) {
            if (module == HabitDataModel::kModule)
                schedule_refresh();
        });
    }
    // The first load writes to the date label, the next button and all three panels, so it comes
    // after they are built.
    refresh_data();
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setInterval(kRefreshIntervalMs);
    // The periodic refresh also notices midnight: the chosen day stays put, its title stops saying
    // today and the Next button becomes usable.
    connect(refresh_timer_, &QTimer::timeout, this, &HabitTrackerWidget::refresh_data);
    refresh_timer_->start();
    // Shown on the next turn of the event loop, never inside the handler that failed.
    connect(this, &HabitTrackerWidget::error_occurred, this, &HabitTrackerWidget::show_error, Qt::QueuedConnection);
}

// Defined here, where HabitDataModel is a complete type, as std::unique_ptr needs in order to
// delete it.
HabitTrackerWidget::~HabitTrackerWidget() = default;

QWidget* HabitTrackerWidget::create_header()
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("habitHeader"));
    header->setMaximumHeight(50);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 2, 6, 2);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Habit Tracker"), header);
    title->setObjectName(QStringLiteral("habitTitle"));
    QFont font = title->font();
    font.setPointSize(14);
    font.setBold(true);
    title->setFont(font);
    date_label_ = new QLabel(header);
    date_label_->setObjectName(QStringLiteral("habitDateLabel"));
    texts->addWidget(title);
    texts->addWidget(date_label_);
    row->addLayout(texts);
    row->addStretch();
    auto* previous = header_button(QStringLiteral("◀ Previous"), "habitNavButton", header);
    auto* today = header_button(QStringLiteral("Today"), "habitTodayButton", header);
    next_button_ = header_button(QStringLiteral("Next ▶"), "habitNavButton", header);
    auto* manage = header_button(QStringLiteral("Manage Habits"), "habitManageButton", header);
    for (QPushButton* button : {previous, today, next_button_, manage})
        row->addWidget(button);
    connect(previous, &QPushButton::clicked, this, &HabitTrackerWidget::go_previous);
    connect(today, &QPushButton::clicked, this, &HabitTrackerWidget::go_today);
    connect(next_button_, &QPushButton::clicked, this, &HabitTrackerWidget::go_next);
    connect(manage, &QPushButton::clicked, this, &HabitTrackerWidget::open_management_dialog);
    return header;
}

void HabitTrackerWidget::schedule_refresh()
{
    // Coalesced and run after the handler that caused the change returns.
    if (refresh_queued_)
        return;
    refresh_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change reported while it runs queues another one
        // instead of being dropped.
        refresh_queued_ = false;
        refresh_data();
    });
}

// One day view supplies the records, the definitions and the summary, so the three panels show the
// same read. A null model is turned into an exception to share the error path below.
void HabitTrackerWidget::refresh_data()
{
    try {
        if (!model_)
            throw std::runtime_error("the habit store could not be opened");
        const HabitDayView view = model_->get_day_view(current_date_);
        grid_->set_records(view.records, view.definitions);
        int completed = 0;
        for (const HabitRecord& record : view.records)
            completed += record.is_completed ? 1 : 0;
        progress_->set_day(current_date_, model_->now().date());
        progress_->update_progress(completed, int(view.records.size()));
        stats_->update_stats(view.summary);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qCCritical(lcHabitPage).noquote() << QStringLiteral("Error refreshing habit data: ") + text;
        emit error_occurred(QStringLiteral("There was an issue refreshing the habit data.") + refresh_hint(text)
                                + QStringLiteral(" Please try again or restart the application if the problem persists."),
                            QStringLiteral("Data Refresh Error"));
        // Resets the progress and the cards so that those of the last good read don't linger. A
        // total of 1 instead of 0 avoids the message that no habits are configured.
        progress_->update_progress(0, 1);
        grid_->clear_cards();
    }
    // Runs after success and failure alike, so the date label and the Next button follow
    // current_date_ even when the load failed.
    update_navigation();
}

void HabitTrackerWidget::update_navigation()
{
    date_label_->setText(QLocale::c().toString(current_date_, QStringLiteral("dddd, MMMM dd, yyyy")));
    const QDate today = model_ ? model_->now().date() : QDate::currentDate();
    next_button_->setEnabled(current_date_ < today);
}

void HabitTrackerWidget::go_previous()
{
    current_date_ = current_date_.addDays(-1);
    refresh_data();
}

void HabitTrackerWidget::go_today()
{
    current_date_ = model_ ? model_->now().date() : QDate::currentDate();
    refresh_data();
}

// The date is tested again because today is read anew and the method is public, so it can be
// called without the button.
void HabitTrackerWidget::go_next()
{
    const QDate today = model_ ? model_->now().date() : QDate::currentDate();
    if (current_date_ < today)
        current_date_ = current_date_.addDays(1);
    refresh_data();
}

// Asks the model for the day's records again instead of relying on what the cards show, then
// applies the tick to the one with this habit id.
void HabitTrackerWidget::toggle_habit(qint64 habit_id, bool completed)
{
    if (!model_)
        return;
    try {
        QList<HabitRecord> records = model_->get_or_create_daily_records(current_date_);
        auto it = std::find_if(records.begin(), records.end(),
                               [habit_id](const HabitRecord& r) { return r.habit_id == habit_id; });
        if (it == records.end()) {
            emit error_occurred(QStringLiteral("Could not find habit record to update."),
                                QStringLiteral("Habit Not Found"));
            return;
        }
        // Copied before the edit so that the card can be put back if the save fails.
        const HabitRecord before = *it;
        const QDateTime now = model_->now();
        // A tick is all or nothing: with a target of 8, ticking sets the count to 8 and unticking
        // sets it to 0, dropping a partial count.
        it->completed_count = completed ? it->target_count : 0;
        it->updated_at = now;
        it->update_completion_status(now);
        if (!model_->save_habit_record(*it)) {
            // The box goes back to what the file holds: a refused tick is not shown as done.
            if (HabitCard* card = grid_->card(habit_id))
                card->update_from(before);
            emit error_occurred(QStringLiteral("Failed to save habit completion status. Please try again."),
                                QStringLiteral("Save Error"));
            return;
        }
        if (HabitCard* card = grid_->card(habit_id))
            card->update_from(*it);
        // The day's records are known here: the list just saved, with this change.
        int done = 0;
        // `it` points into records, so the tally already includes the edit. The statistics panel
        // is left alone until the next refresh_data.
        for (const HabitRecord& record : std::as_const(records))
            done += record.is_completed ? 1 : 0;
        progress_->update_progress(done, int(records.size()));
    } catch (const std::exception& error) {
        emit error_occurred(QStringLiteral("A critical error occurred while updating the habit. Please restart the "
                                           "application if problems persist.\n\nError: ")
                                + QString::fromUtf8(error.what()),
                            QStringLiteral("Critical Error"));
    }
}

void HabitTrackerWidget::open_management_dialog()
{
    if (!model_)
        return;
    // exec blocks here but runs its own event loop, so a refresh queued by habits_updated redraws
    // the page while the dialog is still open.
    HabitManagementDialog dialog(model_.get(), this);
    connect(&dialog, &HabitManagementDialog::habits_updated, this, &HabitTrackerWidget::schedule_refresh);
    dialog.exec();
}

void HabitTrackerWidget::show_error(const QString& message, const QString& title)
{
    tell_plain(this, true, title, message);
}

} // namespace kestrova::habits
