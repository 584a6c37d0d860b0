/*
 * Ties the attendance page together: a form for marking one day, the list of records and the
 * semester plan, each on its own tab. The form belongs to current_date_. A change by the user
 * starts a timer, and auto_save or save_attendance turns the form into a record with build_record,
 * stores it and runs after_save to refresh summary and calendar. Unsaved marks live only in the
 * form, so a waiting save is flushed before the day changes or stored data is read again. The flag
 * filling_ marks changes made by code, which by themselves start no save.
 */
#include "modules/attendance/widgets/simple_attendance_tracker_widget.h"

#include "core/base/number_format.h"
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/attendance/models/semester_manager.h"
#include "modules/attendance/widgets/attendance_records_tab.h"
#include "modules/attendance/widgets/attendance_theme.h"
#include "modules/attendance/widgets/custom_attendance_calendar.h"
#include "modules/attendance/widgets/semester_management_widget.h"
#include "kit/themes/theme_utils.h"
#include "kit/common/plain_message_box.h"
#include "kit/common/tab_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

Q_LOGGING_CATEGORY(lcAttendancePage, "src.modules.attendance.widgets.SimpleAttendanceTrackerWidget")

namespace kestrova::attendance {

namespace {

// The button is made without a parent; it gets one when the layout it is added to belongs to a
// widget.
QPushButton* coloured_button(const QString& text, const char* colour, bool bold = false)
{
    auto* button = new QPushButton(text);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white;%2 padding: 6px 12px; }")
                              .arg(QLatin1StringView(colour), bold ? QStringLiteral(" font-weight: bold;") : QString()));
    return button;
}

// The text form of a record's date. Records are looked up and compared by it, so the format must
// match what is stored.
QString date_key(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The semester a semester-1 default falls back to when the plan cannot say:
// 1..7 when the active one is 7 or the plan is unreadable, else 1..6.
int semester_choices(const SemesterManager& manager)
{
    const SemesterManager::Load load = manager.load();
    if (!load.error.isEmpty())
        return 7;
    for (const SemesterInfo& info : load.semesters) {
        if (info.is_active)
            return info.semester_number == 7 ? 7 : 6;
    }
    return 6;
}

} // namespace

// data_manager must not be null, as its data directory is read at once. The timer comes first
// because the form's signal handlers use it, and the form must be built before load_day fills it
// at the end.
SimpleAttendanceTrackerWidget::SimpleAttendanceTrackerWidget(DataManager* data_manager, const AppConfig& config,
                                                             QWidget* parent)
    : QWidget(parent)
    , data_manager_(data_manager)
    , data_dir_(data_manager->data_dir())
    , config_(config)
    , store_(data_manager)
    , current_date_(QDate::currentDate())
    , current_theme_(get_current_theme())
{
    auto_save_timer_ = new QTimer(this);
    auto_save_timer_->setSingleShot(true);
    auto_save_timer_->setInterval(kAutoSaveDelayMs);
    connect(auto_save_timer_, &QTimer::timeout, this, &SimpleAttendanceTrackerWidget::auto_save);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Attendance Tracker"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont font = title->font();
    font.setPointSize(18);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);

    tabs_ = new QTabWidget(this);
    tabs_->addTab(create_mark_tab(), QStringLiteral("Mark Attendance"));
    const SemesterManager manager(data_manager_, &config_);
    // The tab keeps the pointer to store_, so both work on the same records.
    records_tab_ = new AttendanceRecordsTab(&store_, semester_choices(manager), tab_page_parent(tabs_));
    tabs_->addTab(records_tab_, QStringLiteral("All Records"));
    tabs_->addTab(create_semester_tab(), QStringLiteral("Semester Management"));
    layout->addWidget(tabs_);

    // Connected once all tabs are in place: adding the first tab already makes it current and
    // would run on_tab_changed halfway through the constructor.
    connect(tabs_, &QTabWidget::currentChanged, this, &SimpleAttendanceTrackerWidget::on_tab_changed);
    connect(records_tab_, &AttendanceRecordsTab::edit_requested, this, &SimpleAttendanceTrackerWidget::edit_date);
    connect(records_tab_, &AttendanceRecordsTab::records_deleted, this, [this] {
        update_summary();
        highlight_calendar_dates();
        emit data_changed();
    });

    records_tab_->set_theme(current_theme_);
    load_day();
    highlight_calendar_dates();
}

// Runs in the destructor's body, while the child widgets from which the record is built still
// exist.
SimpleAttendanceTrackerWidget::~SimpleAttendanceTrackerWidget()
{
    // A change still waiting for its auto-save is kept when the page goes.
    flush_pending_save();
}

QWidget* SimpleAttendanceTrackerWidget::create_mark_tab()
{
    auto* scroll = new QScrollArea(tab_page_parent(tabs_));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(create_date_group());
    layout->addWidget(create_marking_group());
    layout->addWidget(create_summary_group());

    auto* buttons = new QHBoxLayout();
    auto* save = coloured_button(QStringLiteral("Save Attendance"), "#1976D2", true);
    auto* refresh = coloured_button(QStringLiteral("Refresh"), "#546E7A");
    auto* refresh_calendar = coloured_button(QStringLiteral("Refresh Calendar"), "#795548");
    for (QPushButton* button : {save, refresh, refresh_calendar})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    connect(save, &QPushButton::clicked, this, &SimpleAttendanceTrackerWidget::save_attendance);
    connect(refresh, &QPushButton::clicked, this, &SimpleAttendanceTrackerWidget::refresh);
    connect(refresh_calendar, &QPushButton::clicked, this, &SimpleAttendanceTrackerWidget::highlight_calendar_dates);
    scroll->setWidget(content);
    return scroll;
}

QWidget* SimpleAttendanceTrackerWidget::create_date_group()
{
    auto* group = new QGroupBox(QStringLiteral("Select Date"));
    auto* row = new QHBoxLayout(group);
    calendar_ = new CustomAttendanceCalendar(group);
    calendar_->setDateRange(QDate(2020, 1, 1), QDate(2030, 12, 31));
    calendar_->setSelectedDate(current_date_);
    calendar_->setMinimumSize(420, 280);
    row->addWidget(calendar_, 2);
    auto* side = new QVBoxLayout();
    day_label_ = new QLabel(group);
    day_label_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    status_label_ = new QLabel(QStringLiteral("Status: Not marked"), group);
    status_label_->setProperty("tone", QStringLiteral("muted")); // a grey that reads in every theme
    status_label_->setStyleSheet(QStringLiteral("font-size: 12px; "));
    side->addWidget(day_label_);
    side->addWidget(status_label_);
    side->addStretch();
    row->addLayout(side, 1);
    // clicked comes from the user's mouse only. Setting the date from code does not send it, so
    // select_date can move the selection without being called again.
    connect(calendar_, &QCalendarWidget::clicked, this, &SimpleAttendanceTrackerWidget::select_date);
    return group;
}

QWidget* SimpleAttendanceTrackerWidget::create_marking_group()
{
    auto* group = new QGroupBox(QStringLiteral("Mark Attendance"));
    auto* layout = new QVBoxLayout(group);
    auto* quick = new QHBoxLayout();
    auto* all_present = coloured_button(QStringLiteral("Mark All Present"), "#2e7d32");
    auto* all_absent = coloured_button(QStringLiteral("Mark All Absent"), "#d32f2f");
    auto* holiday = coloured_button(QStringLiteral("Mark as Holiday"), "#b35c00");
    for (QPushButton* button : {all_present, all_absent, holiday})
        quick->addWidget(button);
    quick->addStretch();
    layout->addLayout(quick);

    auto* grid = new QGridLayout();
    for (int i = 0; i < 8; ++i) {
        auto* box = new QCheckBox(QStringLiteral("Period %1").arg(i + 1), group);
        period_boxes_[size_t(i)] = box;
        // Two rows of four: Period 6 has i = 5 and lands in row 1, column 1.
        grid->addWidget(box, i / 4, i % 4);
        connect(box, &QCheckBox::toggled, this, [this, box](bool ticked) {
            // The box is already ticked when this runs, so a refused future date has to untick it
            // again. That sends toggled a second time; filling_ keeps the nested call from asking
            // or starting an auto-save, and the return skips the rest of the outer one.
            if (ticked && !filling_ && !may_mark_present()) {
                const QScopedValueRollback guard(filling_, true);
                box->setChecked(false);
                return;
            }
            update_status();
            user_changed();
        });
    }
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Notes:"), group));
    notes_edit_ = new QTextEdit(group);
    notes_edit_->setAcceptRichText(false);
    notes_edit_->setMaximumHeight(80);
    notes_edit_->setPlaceholderText(QStringLiteral("Add any notes about today's attendance..."));
    layout->addWidget(notes_edit_);
    connect(notes_edit_, &QTextEdit::textChanged, this, [this] {
        update_status();
        user_changed();
    });
    connect(all_present, &QPushButton::clicked, this, [this] { set_all_boxes(true); });
    connect(all_absent, &QPushButton::clicked, this, [this] { set_all_boxes(false); });
    connect(holiday, &QPushButton::clicked, this, &SimpleAttendanceTrackerWidget::mark_holiday);
    return group;
}

// The position in summary_labels_ is fixed: update_summary writes days to 0, present to 1, absent
// to 2 and the percentage to 3.
QWidget* SimpleAttendanceTrackerWidget::create_summary_group()
{
    auto* group = new QGroupBox(QStringLiteral("Attendance Summary"));
    auto* grid = new QGridLayout(group);
    const QString starts[] = {QStringLiteral("Total Days: 0"), QStringLiteral("Present Days: 0"),
                              QStringLiteral("Absent Days: 0"), QStringLiteral("Percentage: 0%")};
    for (int i = 0; i < 4; ++i) {
        summary_labels_[size_t(i)] = new QLabel(starts[i], group);
        grid->addWidget(summary_labels_[size_t(i)], i / 2, i % 2);
    }
    return group;
}

QWidget* SimpleAttendanceTrackerWidget::create_semester_tab()
{
    // If the widget's constructor throws, a label with the error takes the tab's place, so the tab
    // indexes stay the same. semester_widget_ is then not assigned, which is why on_tab_changed
    // tests it.
    try {
        semester_widget_ = new SemesterManagementWidget(data_manager_, config_, tab_page_parent(tabs_));
        connect(semester_widget_, &SemesterManagementWidget::semester_changed, this, [this] {
            // The active semester may be another one now; load_day also brings the summary up to
            // date.
            load_day();
            emit data_changed();
        });
        return semester_widget_;
    } catch (const std::exception& error) {
        auto* label = new QLabel(QStringLiteral("Error loading semester management: ") + QString::fromUtf8(error.what()));
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: red; font-style: italic;"));
        return label;
    }
}

// A save that is already waiting is affected too: its timer starts over with the new interval.
void SimpleAttendanceTrackerWidget::set_auto_save_interval(int milliseconds)
{
    auto_save_timer_->setInterval(milliseconds);
}

bool SimpleAttendanceTrackerWidget::auto_save_pending() const
{
    return auto_save_timer_->isActive();
}

// Starting a running timer restarts it, so a burst of changes ends in one save, one interval after
// the last change. The day is remembered along with it, because auto_save may run when the timer
// fires or earlier through a flush.
void SimpleAttendanceTrackerWidget::user_changed()
{
    if (filling_)
        return;
    pending_date_ = current_date_;
    auto_save_timer_->start();
}

// Asks at most once, before any box changes. Under filling_ the eight toggles neither ask nor
// start the timer; the single user_changed at the end stands for all of them. Marking all absent
// needs no confirmation.
void SimpleAttendanceTrackerWidget::set_all_boxes(bool ticked)
{
    if (ticked && !may_mark_present())
        return;
    {
        const QScopedValueRollback guard(filling_, true);
        for (QCheckBox* box : period_boxes_)
            box->setChecked(ticked);
    }
    update_status();
    user_changed();
}

// The word put in the notes is what makes the day a holiday: build_record looks for it there. It
// replaces notes already typed. As in set_all_boxes, the guard ends before user_changed, which
// would otherwise return at once.
void SimpleAttendanceTrackerWidget::mark_holiday()
{
    {
        const QScopedValueRollback guard(filling_, true);
        for (QCheckBox* box : period_boxes_)
            box->setChecked(false);
        notes_edit_->setPlainText(QStringLiteral("Holiday"));
    }
    status_label_->setText(QStringLiteral("Status: Holiday (0/8 periods)"));
    user_changed();
}

// Today and past days pass without a question. Only the last confirmed day is remembered: after
// confirming the 10th and then the 11th, going back to the 10th asks again. Refusing stores
// nothing, so the next attempt asks anew.
bool SimpleAttendanceTrackerWidget::may_mark_present()
{
    if (current_date_ <= QDate::currentDate() || future_confirmed_ == current_date_)
        return true;
    // Once per day: the answer holds for the other periods of that day.
    if (!ask_plain_question(this, QStringLiteral("Future Date"),
                            QStringLiteral("%1 has not come yet.\nMark periods present for it anyway?")
                                .arg(long_date_text(current_date_))))
        return false;
    future_confirmed_ = current_date_;
    return true;
}

// Shows the form as it stands, saved or not. Six ticked boxes give 6 / 8 * 100 = 75 percent; the
// word "holiday" anywhere in the notes, in any case, overrides the boxes just as in build_record.
void SimpleAttendanceTrackerWidget::update_status()
{
    // A holiday has no periods to attend, whatever the boxes show.
    if (notes_edit_->toPlainText().toLower().contains(QStringLiteral("holiday"))) {
        status_label_->setText(QStringLiteral("Status: Holiday (0/8 periods)"));
        return;
    }
    int present = 0;
    for (QCheckBox* box : period_boxes_)
        present += box->isChecked() ? 1 : 0;
    status_label_->setText(QStringLiteral("Status: %1/8 periods present (%2%)")
                               .arg(present)
                               .arg(format_fixed(present / 8.0 * 100.0, 1)));
}

// Saves a waiting change now instead of when the timer fires, and does nothing if none waits. The
// timer is stopped first, so a flush reached again during the save finds nothing left to do.
void SimpleAttendanceTrackerWidget::flush_pending_save()
{
    if (!auto_save_timer_ || !auto_save_timer_->isActive())
        return;
    auto_save_timer_->stop();
    auto_save();
}

void SimpleAttendanceTrackerWidget::select_date(const QDate& date)
{
    // The form still shows the old day's marks: they are saved for that day.
    flush_pending_save();
    current_date_ = date;
    // After a click the calendar already shows the date; when called from edit_date it usually has
    // to be moved.
    if (calendar_->selectedDate() != date)
        calendar_->setSelectedDate(date);
    load_day();
}

void SimpleAttendanceTrackerWidget::refresh()
{
    load_day();
    highlight_calendar_dates();
}

// Fills the form from the store. The flush has to come first: otherwise the stored record would
// overwrite marks not yet saved. Coming from select_date nothing is waiting any more and the flush
// does nothing.
void SimpleAttendanceTrackerWidget::load_day()
{
    flush_pending_save();
    day_label_->setText(QStringLiteral("Selected: ") + long_date_text(current_date_));
    try {
        fill_form(store_.get_record_by_date(date_key(current_date_)));
        update_summary();
    } catch (const std::exception& error) {
        show_plain_message(this, QMessageBox::Warning, QStringLiteral("Error"),
                             QStringLiteral("Failed to load attendance data: ") + QString::fromUtf8(error.what()));
    }
}

// Under filling_ the changes below do not count as the user's, so showing a day neither starts an
// auto-save nor asks about a future date. Without a record the boxes and notes are cleared.
void SimpleAttendanceTrackerWidget::fill_form(const std::optional<SimpleAttendanceRecord>& record)
{
    const QScopedValueRollback guard(filling_, true);
    current_record_ = record;
    for (int i = 0; i < 8; ++i)
        period_boxes_[size_t(i)]->setChecked(record && record->periods[size_t(i)] == kPresent);
    notes_edit_->setPlainText(record ? record->notes : QString());
    // Set last, because the signals from the boxes and notes above may already have written a
    // count such as 0/8 into the label.
    if (record)
        update_status();
    else
        status_label_->setText(QStringLiteral("Status: No attendance data for this date"));
}

// Picks the first semester whose dates hold the day, or else the active one. Semester 8 counts
// only while it is active: a day within its dates is stamped 7 while semester 7 is the active one.
// If neither is found, the record keeps the semester and academic year it came with.
void SimpleAttendanceTrackerWidget::stamp_semester(SimpleAttendanceRecord& record, const QDate& date) const
{
    const SemesterManager manager(data_manager_, &config_);
    const QList<SemesterInfo> semesters = manager.get_all_semesters();
    std::optional<SemesterInfo> holding, active;
    for (const SemesterInfo& info : semesters) {
        if (!holding && info.is_date_in_semester(date))
            holding = info;
        if (!active && info.is_active)
            active = info;
    }
    std::optional<SemesterInfo> chosen;
    if (holding && (holding->semester_number != 8 || holding->is_active))
        chosen = holding;
    else
        chosen = active; // semester 8 not yet active, or no semester holds the day
    if (chosen) {
        record.semester = chosen->semester_number;
        record.academic_year = chosen->academic_year;
    }
}

// Reads the form as it is now and stamps the given date on it, so the form must still show that
// day when this is called.
SimpleAttendanceRecord SimpleAttendanceTrackerWidget::build_record(const QDate& date) const
{
    const QString notes = notes_edit_->toPlainText().trimmed();
    const bool holiday = notes.toLower().contains(QStringLiteral("holiday"));
    std::array<QString, 8> periods;
    // A holiday sets all eight periods to kHoliday, even where boxes are ticked.
    for (int i = 0; i < 8; ++i)
        periods[size_t(i)] = holiday ? kHoliday : period_boxes_[size_t(i)]->isChecked() ? kPresent : kAbsent;
    // Semester 1 and the calendar year pair, "2025-2026" for a day in 2025, are only defaults that
    // stamp_semester replaces when it finds a semester. The C locale gives English day names on
    // every system.
    SimpleAttendanceRecord record = SimpleAttendanceRecord::make(
        date_key(date), QLocale::c().dayName(date.dayOfWeek()), 1,
        QStringLiteral("%1-%2").arg(date.year()).arg(date.year() + 1), periods, holiday, notes);
    stamp_semester(record, date);
    return record;
}

// Saves for the day on which the change was made and falls back to the shown day. pending_date_ is
// cleared before the save, so the next change sets it afresh. A failure is only logged, without a
// message box, and then after_save does not run.
void SimpleAttendanceTrackerWidget::auto_save()
{
    const QDate date = pending_date_.isValid() ? pending_date_ : current_date_;
    pending_date_ = {};
    const SimpleAttendanceRecord record = build_record(date);
    if (!store_.save_record(record)) {
        qCWarning(lcAttendancePage).noquote() << QStringLiteral("Auto-save failed");
        return;
    }
    qCInfo(lcAttendancePage).noquote() << QStringLiteral("Auto-saved attendance for ") + record.date;
    after_save(record);
}

// Shared by both ways of saving. current_record_ follows only if the record is for the shown day.
// Listeners are told last, when summary and calendar already include the change.
void SimpleAttendanceTrackerWidget::after_save(const SimpleAttendanceRecord& record)
{
    if (record.date == date_key(current_date_))
        current_record_ = record;
    update_summary();
    highlight_calendar_dates();
    emit data_changed();
}

void SimpleAttendanceTrackerWidget::save_attendance()
{
    // The manual save takes over from a waiting auto-save, so the same marks are not written a
    // second time when the timer would fire.
    auto_save_timer_->stop();
    pending_date_ = {};
    bool any = false;
    for (QCheckBox* box : period_boxes_)
        any = any || box->isChecked();
    // Boxes ticked by loading a record were never asked about, so a future day is checked here as
    // well. With "holiday" in the notes the ticks do not count and the question is left out.
    if (any && !notes_edit_->toPlainText().toLower().contains(QStringLiteral("holiday")) && !may_mark_present())
        return;
    // A form with no ticks and blank notes needs a Yes, with No as the default button. Notes alone
    // are enough to save without asking; unless they name a holiday, the day is stored as absent.
    if (!any && notes_edit_->toPlainText().trimmed().isEmpty()) {
        const auto answer = show_plain_message(
            this, QMessageBox::Question, QStringLiteral("Confirm Save"),
            QStringLiteral("No attendance marked and no notes added. Save as all absent?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    try {
        const SimpleAttendanceRecord record = build_record(current_date_);
        if (!store_.save_record(record)) {
            show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Failed to save attendance!"));
            return;
        }
        show_plain_message(this, QMessageBox::Information, QStringLiteral("Success"),
                                 QStringLiteral("Attendance saved successfully!\nDate: %1\nPeriods Present: %2/%3\n"
                                                "Percentage: %4%")
                                     .arg(long_date_text(current_date_))
                                     .arg(record.present_periods)
                                     .arg(record.total_periods)
                                     .arg(format_fixed(record.percentage, 1)));
        after_save(record);
    } catch (const std::exception& error) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"),
                              QStringLiteral("Failed to save attendance: ") + QString::fromUtf8(error.what()));
    }
}

// Shows the figures of the active semester. If no semester is active, or it has no summary, the
// labels fall back to the totals over the whole store, and the first one then names no semester.
void SimpleAttendanceTrackerWidget::update_summary()
{
    const AttendanceSummary store_summary = store_.get_summary();
    const SemesterManager manager(data_manager_, &config_);
    std::optional<SemesterSummary> semester;
    if (const auto active = manager.get_active_semester())
        semester = manager.get_semester_summary(active->semester_number);
    if (semester) {
        summary_labels_[0]->setText(QStringLiteral("Working Days (Sem %1): %2 | Recorded: %3")
                                        .arg(semester->semester_number)
                                        .arg(semester->total_working_days)
                                        .arg(semester->total_days));
        summary_labels_[1]->setText(QStringLiteral("Present Days: %1").arg(semester->present_days));
        summary_labels_[2]->setText(QStringLiteral("Absent Days: %1").arg(semester->absent_days));
        summary_labels_[3]->setText(QStringLiteral("Attendance: %1% (%2/%3 periods)")
                                        .arg(format_fixed(semester->attendance_percentage, 1))
                                        .arg(semester->present_periods)
                                        .arg(semester->total_periods));
        return;
    }
    summary_labels_[0]->setText(QStringLiteral("Working Days: %1 | Recorded: %2")
                                    .arg(store_summary.working_days)
                                    .arg(store_summary.total_days));
    summary_labels_[1]->setText(QStringLiteral("Present Days: %1").arg(store_summary.present_days));
    summary_labels_[2]->setText(QStringLiteral("Absent Days: %1").arg(store_summary.absent_days));
    summary_labels_[3]->setText(QStringLiteral("Attendance: %1% (%2/%3 periods)")
                                    .arg(format_fixed(store_summary.overall_percentage, 1))
                                    .arg(store_summary.present_periods)
                                    .arg(store_summary.total_periods));
}

// Reads all records again and hands them over with the current theme, so it serves both changed
// data and a changed theme.
void SimpleAttendanceTrackerWidget::highlight_calendar_dates()
{
    calendar_->set_attendance_data(store_.get_all_records(), current_theme_);
}

void SimpleAttendanceTrackerWidget::apply_theme(const QString& theme)
{
    // Must be set before the calendar is coloured, as highlight_calendar_dates reads the theme
    // from here.
    current_theme_ = theme;
    records_tab_->set_theme(theme);
    highlight_calendar_dates();
}

// The indexes follow the order of the addTab calls in the constructor; moving a tab means changing
// them here. Each branch saves a waiting change before reading, so the lists include the latest
// marks; for the first tab load_day does it.
void SimpleAttendanceTrackerWidget::on_tab_changed(int index)
{
    if (index == 0) {
        load_day();
        highlight_calendar_dates();
    } else if (index == 1) {
        flush_pending_save();
        records_tab_->apply_filters();
    } else if (index == 2 && semester_widget_) {
        flush_pending_save();
        semester_widget_->load_semesters();
    }
}

void SimpleAttendanceTrackerWidget::edit_date(const QString& date)
{
    const QDate parsed = parse_plain_date(date);
    if (!parsed.isValid()) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Invalid date format: ") + date);
        return;
    }
    {
        // Without the blocker the switch would run on_tab_changed and load the old day just before
        // select_date loads the new one. The page itself still switches, since only the signals of
        // tabs_ are held back. The calendar colours that on_tab_changed would have refreshed are
        // updated below instead.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(0);
    }
    select_date(parsed);
    highlight_calendar_dates();
    show_plain_message(this, QMessageBox::Information, QStringLiteral("Edit Mode"),
                             QStringLiteral("Switched to edit mode for %1.\nMake your changes and click 'Save Attendance'.")
                                 .arg(long_date_text(parsed)));
}

// Each time the page is shown the calendar is coloured again 100 ms later, after the show event is
// done. With this as the timer's context, the call is dropped if the widget is destroyed first.
void SimpleAttendanceTrackerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(100, this, &SimpleAttendanceTrackerWidget::highlight_calendar_dates);
}

} // namespace kestrova::attendance
