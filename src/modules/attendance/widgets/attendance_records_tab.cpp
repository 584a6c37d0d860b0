/*
 * Shows the attendance records in a sortable table with filters, and lets the user tick, edit or
 * delete them. A filter change runs apply_filters, which fetches the records from the store,
 * passes them through filter_records and has fill_table rebuild the rows. Ticks are held in
 * ticked_ as dates, not row numbers, so they survive rebuilding and sorting. Highlighted rows
 * drive the single edit and delete, while ticks drive the multiple delete. Editing itself happens
 * elsewhere: the tab just emits the chosen date, and after deletions it rebuilds the table and
 * then signals them.
 */
#include "modules/attendance/widgets/attendance_records_tab.h"

#include "core/base/number_format.h"
#include "modules/attendance/models/semester_info.h"
#include "modules/attendance/models/simple_attendance_data_manager.h"
#include "modules/attendance/widgets/attendance_theme.h"
#include "modules/attendance/widgets/state_cell_delegate.h"
#include "kit/common/header_fit.h"
#include "kit/common/plain_message_box.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAttendanceRecordsTab, "src.modules.attendance.widgets.AttendanceRecordsTab")

namespace kestrova::attendance {

namespace {

// kSortRole holds the key a cell sorts by. kDateRole is set on the Select cell alone and holds the
// record's date, which is how a row is traced back to its record once sorting has moved it.
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kDateRole = Qt::UserRole + 2;

// Sorts by its sort key (numbers as numbers), so "10" comes after "9".
class SortItem final : public QTableWidgetItem {
public:
    SortItem(const QString& text, const QVariant& key)
        : QTableWidgetItem(text)
    {
        setData(kSortRole, key);
    }
    // Numeric order applies when both keys are exactly doubles; any other pair is compared as
    // text. An int key would therefore sort "10" before "9", which is why set_row wraps its counts
    // in double().
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant a = data(kSortRole);
        const QVariant b = other.data(kSortRole);
        if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
            return a.toDouble() < b.toDouble();
        return a.toString() < b.toString();
    }
};

// Created without a parent; adding the button to the row layout in create_header makes the header
// widget its owner.
QPushButton* header_button(const QString& text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1StringView(name));
    button->setMinimumHeight(35);
    return button;
}

// The types overlap: a day with 3 of 8 periods present passes both Present and Partial, while a
// holiday with none present passes Holiday but not Absent. An empty or unknown type lets the
// record through.
bool passes_type(const SimpleAttendanceRecord& r, const QString& type)
{
    if (type.isEmpty())
        return true;
    if (type == u"Present")
        return r.present_periods > 0;
    if (type == u"Absent")
        return r.present_periods == 0 && !r.is_holiday;
    if (type == u"Holiday")
        return r.is_holiday;
    if (type == u"Partial")
        return r.present_periods > 0 && r.present_periods < r.total_periods;
    return true;
}

} // namespace

// A record must pass all the tests, and the input order is kept. Zero for month, year or semester
// and an empty type or search mean no limit. A record whose date does not parse is logged and left
// out even when no filter is set.
QList<SimpleAttendanceRecord> filter_records(const QList<SimpleAttendanceRecord>& records,
                                             const AttendanceFilter& filter)
{
    QList<SimpleAttendanceRecord> shown;
    const QString search = filter.search.trimmed().toLower();
    for (const SimpleAttendanceRecord& record : records) {
        const QDate date = parse_plain_date(record.date);
        if (!date.isValid()) {
            qCWarning(lcAttendanceRecordsTab).noquote() << QStringLiteral("Skipping record with bad date: ") + record.date;
            continue;
        }
        // Both ends of the range are included, as are both percentage limits further down.
        if (date < filter.from || date > filter.to)
            continue;
        if ((filter.month && date.month() != filter.month) || (filter.year && date.year() != filter.year))
            continue;
        if (!passes_type(record, filter.type))
            continue;
        if (filter.semester && record.semester != filter.semester)
            continue;
        if (record.percentage < filter.min_percent || record.percentage > filter.max_percent)
            continue;
        if (!search.isEmpty()) {
            // Date, day and notes are joined with spaces, so a search may run across them:
            // "2024-03-04 mon" finds that date when its day is "Monday". Both sides are
            // lower-cased, so case does not matter.
            const QString haystack = (record.date + u' ' + record.day + u' ' + record.notes).toLower();
            if (!haystack.contains(search))
                continue;
        }
        shown.append(record);
    }
    return shown;
}

// Builds the widgets but loads no records; the table stays empty until one of the loading methods
// runs. The store is used later without a null check, so it must stay alive as long as the tab is
// in use.
AttendanceRecordsTab::AttendanceRecordsTab(const SimpleAttendanceDataManager* store, int semester_choices,
                                           QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , theme_(QStringLiteral("dark"))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(create_header());
    layout->addWidget(create_filters(semester_choices));

    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setObjectName(QStringLiteral("attendanceRecordsTable"));
    // The labels must follow the order of the column constants that set_row writes to, since they
    // are matched by position alone.
    QStringList headers = {QStringLiteral("Select"), QStringLiteral("Date"), QStringLiteral("Day"),
                           QStringLiteral("Semester")};
    for (int i = 1; i <= 8; ++i)
        headers << QStringLiteral("P%1").arg(i);
    headers << QStringLiteral("Present") << QStringLiteral("Total") << QStringLiteral("Percentage")
            << QStringLiteral("Holiday") << QStringLiteral("Notes");
    table_->setHorizontalHeaderLabels(headers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->setVisible(false);
    table_->setItemDelegate(new StateCellDelegate(table_));
    // Period cells are wide enough for "Present" and "Holiday" in full.
    const int widths[] = {60, 100, 90, 80, 64, 64, 64, 64, 64, 64, 64, 64, 60, 50, 80, 60};
    // Notes gets no width because the last section stretches. The array has one entry for each
    // column before Notes, so a new column there needs a width too, or this loop would read past
    // the end.
    for (int column = 0; column < Notes; ++column)
        table_->setColumnWidth(column, widths[column]);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Set before sorting is enabled, because enabling it sorts at once by the current indicator;
    // this makes newest first the starting order.
    table_->horizontalHeader()->setSortIndicator(Date, Qt::DescendingOrder);
    table_->setSortingEnabled(true);
    layout->addWidget(table_, 1);

    // itemChanged fires for changes made by code as well as by the user; on_item_changed sorts out
    // which ones count.
    connect(table_, &QTableWidget::itemChanged, this, &AttendanceRecordsTab::on_item_changed);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &AttendanceRecordsTab::update_buttons);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { edit_selected(); });
}

QWidget* AttendanceRecordsTab::create_header()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Attendance Records"), header);
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont font = title->font();
    font.setPointSize(16);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch();

    auto* select_all = header_button(QStringLiteral("Select All"), "attendanceSelectAllButton");
    auto* deselect_all = header_button(QStringLiteral("Deselect All"), "attendanceDeselectAllButton");
    edit_button_ = header_button(QStringLiteral("Edit Selected"), "attendanceEditRecordButton");
    delete_button_ = header_button(QStringLiteral("Delete Selected"), "attendanceDeleteRecordButton");
    delete_multiple_button_ = header_button(QStringLiteral("Delete Multiple"), "attendanceDeleteMultipleButton");
    delete_multiple_button_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #d32f2f; color: white; font-weight: bold; }"));
    auto* refresh = header_button(QStringLiteral("Refresh"), "attendanceRefreshRecordsButton");
    // Nothing is highlighted or ticked yet, so these start disabled; update_buttons takes over
    // from then on.
    for (QPushButton* button : {edit_button_, delete_button_, delete_multiple_button_})
        button->setEnabled(false);
    for (QPushButton* button : {select_all, deselect_all, edit_button_, delete_button_, delete_multiple_button_, refresh})
        row->addWidget(button);

    // Select All and Deselect All work on the tick boxes, not on the highlighted rows, so they
    // affect Delete Multiple and leave Edit Selected and Delete Selected alone.
    connect(select_all, &QPushButton::clicked, this, [this] { set_all_ticked(true); });
    connect(deselect_all, &QPushButton::clicked, this, [this] { set_all_ticked(false); });
    connect(edit_button_, &QPushButton::clicked, this, &AttendanceRecordsTab::edit_selected);
    connect(delete_button_, &QPushButton::clicked, this, &AttendanceRecordsTab::delete_selected);
    connect(delete_multiple_button_, &QPushButton::clicked, this, &AttendanceRecordsTab::delete_multiple);
    connect(refresh, &QPushButton::clicked, this, &AttendanceRecordsTab::apply_filters);
    return header;
}

// Starting values are set before the signals are connected. The constructor calls this before it
// creates table_, so a signal reaching apply_filters at that point would use a table that is not
// there.
QWidget* AttendanceRecordsTab::create_filters(int semester_choices)
{
    auto* group = new QGroupBox(QStringLiteral("Filters"), this);
    auto* grid = new QGridLayout(group);
    auto date_edit = [group](const QDate& date) {
        auto* edit = new QDateEdit(date, group);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return edit;
    };
    // These defaults are real limits: once apply_filters runs, a record from 2019 or 2031 is
    // hidden until the range is widened. clear_filters sets the same two dates, so change them
    // together.
    from_edit_ = date_edit(QDate(2020, 1, 1));
    to_edit_ = date_edit(QDate(2030, 12, 31));
    month_combo_ = new QComboBox(group);
    month_combo_->addItem(QStringLiteral("All Months"));
    // With "All Months" at index 0, a month's index equals its number, and current_filter relies
    // on that. The C locale keeps the names in English whatever the system language is.
    for (int m = 1; m <= 12; ++m)
        month_combo_->addItem(QLocale::c().monthName(m));
    year_combo_ = new QComboBox(group);
    year_combo_->addItem(QStringLiteral("All Years"));
    const int this_year = QDate::currentDate().year();
    // The year is stored as item data because the index says nothing about it. If this year is
    // 2024, the choices run from 2019 to 2025.
    for (int y = this_year - 5; y <= this_year + 1; ++y)
        year_combo_->addItem(QString::number(y), y);
    type_combo_ = new QComboBox(group);
    // current_filter passes the chosen text itself to passes_type, so these words must match the
    // ones compared there. A renamed entry would stop filtering and let all types through.
    type_combo_->addItems({QStringLiteral("All Types"), QStringLiteral("Present"), QStringLiteral("Absent"),
                           QStringLiteral("Holiday"), QStringLiteral("Partial")});
    semester_combo_ = new QComboBox(group);
    semester_combo_->addItem(QStringLiteral("All Semesters"));
    for (int n = 1; n <= semester_choices; ++n)
        semester_combo_->addItem(QStringLiteral("Semester %1").arg(n), n);
    auto percent_spin = [group](int value) {
        auto* spin = new QSpinBox(group);
        spin->setRange(0, 100);
        spin->setSuffix(QStringLiteral("%"));
        spin->setValue(value);
        return spin;
    };
    min_spin_ = percent_spin(0);
    max_spin_ = percent_spin(100);
    search_edit_ = new QLineEdit(group);
    search_edit_->setPlaceholderText(QStringLiteral("Search in notes, dates..."));
    auto* clear = new QPushButton(QStringLiteral("Clear Filters"), group);
    auto* apply = new QPushButton(QStringLiteral("Apply Filters"), group);

    auto label = [group](const QString& text) { return new QLabel(text, group); };
    grid->addWidget(label(QStringLiteral("Date Range:")), 0, 0);
    grid->addWidget(from_edit_, 0, 1);
    grid->addWidget(label(QStringLiteral("to")), 0, 2);
    grid->addWidget(to_edit_, 0, 3);
    grid->addWidget(label(QStringLiteral("Month:")), 0, 4);
    grid->addWidget(month_combo_, 0, 5);
    grid->addWidget(label(QStringLiteral("Year:")), 0, 6);
    grid->addWidget(year_combo_, 0, 7);
    grid->addWidget(label(QStringLiteral("Type:")), 1, 0);
    grid->addWidget(type_combo_, 1, 1);
    grid->addWidget(label(QStringLiteral("Semester:")), 1, 2);
    grid->addWidget(semester_combo_, 1, 3);
    grid->addWidget(label(QStringLiteral("Attendance %:")), 1, 4);
    grid->addWidget(min_spin_, 1, 5);
    grid->addWidget(label(QStringLiteral("to")), 1, 6);
    grid->addWidget(max_spin_, 1, 7);
    grid->addWidget(label(QStringLiteral("Search:")), 2, 0);
    grid->addWidget(search_edit_, 2, 1, 1, 5);
    grid->addWidget(clear, 2, 6);
    grid->addWidget(apply, 2, 7);

    // Connected last, so from here on a change to any field refilters at once. That includes each
    // change of the search text, and each run fetches the records from the store again.
    for (QDateEdit* edit : {from_edit_, to_edit_})
        connect(edit, &QDateEdit::dateChanged, this, &AttendanceRecordsTab::apply_filters);
    for (QComboBox* combo : {month_combo_, year_combo_, type_combo_, semester_combo_})
        connect(combo, &QComboBox::currentIndexChanged, this, &AttendanceRecordsTab::apply_filters);
    for (QSpinBox* spin : {min_spin_, max_spin_})
        connect(spin, &QSpinBox::valueChanged, this, &AttendanceRecordsTab::apply_filters);
    connect(search_edit_, &QLineEdit::textChanged, this, &AttendanceRecordsTab::apply_filters);
    connect(clear, &QPushButton::clicked, this, &AttendanceRecordsTab::clear_filters);
    connect(apply, &QPushButton::clicked, this, &AttendanceRecordsTab::apply_filters);
    return group;
}

// Index 0 in a combo box is its "All" entry and becomes 0 or an empty string, which filter_records
// takes as no limit. Month needs no such check, as its index already is the value: 3 means March.
AttendanceFilter AttendanceRecordsTab::current_filter() const
{
    AttendanceFilter filter;
    filter.from = from_edit_->date();
    filter.to = to_edit_->date();
    filter.month = month_combo_->currentIndex();
    filter.year = year_combo_->currentIndex() > 0 ? year_combo_->currentData().toInt() : 0;
    filter.type = type_combo_->currentIndex() > 0 ? type_combo_->currentText() : QString();
    filter.semester = semester_combo_->currentIndex() > 0 ? semester_combo_->currentData().toInt() : 0;
    filter.min_percent = min_spin_->value();
    filter.max_percent = max_spin_->value();
    filter.search = search_edit_->text();
    return filter;
}

void AttendanceRecordsTab::clear_filters()
{
    {
        // Without the blockers, each field that changes would run apply_filters with the others
        // still half reset. They are released at the end of this block, before the table is loaded
        // once.
        const QSignalBlocker blockers[] = {QSignalBlocker(from_edit_), QSignalBlocker(to_edit_),
                                           QSignalBlocker(month_combo_), QSignalBlocker(year_combo_),
                                           QSignalBlocker(type_combo_), QSignalBlocker(semester_combo_),
                                           QSignalBlocker(min_spin_), QSignalBlocker(max_spin_),
                                           QSignalBlocker(search_edit_)};
        from_edit_->setDate(QDate(2020, 1, 1));
        to_edit_->setDate(QDate(2030, 12, 31));
        for (QComboBox* combo : {month_combo_, year_combo_, type_combo_, semester_combo_})
            combo->setCurrentIndex(0);
        min_spin_->setValue(0);
        max_spin_->setValue(100);
        search_edit_->clear();
    }
    load_all_records();
}

// Colours are stored in the cells when set_row creates them, so a new theme shows only after a
// rebuild. The store is asked just when the table is empty; if it has no records either, there is
// nothing to recolour.
void AttendanceRecordsTab::set_theme(const QString& theme)
{
    theme_ = theme;
    if (table_->rowCount() > 0 || !store_->get_all_records().isEmpty())
        apply_filters();
}

// Goes past the filters altogether, so records outside the default date range, or with a date that
// does not parse, appear here although apply_filters would leave them out.
void AttendanceRecordsTab::load_all_records()
{
    fill_table(store_->get_all_records());
}

void AttendanceRecordsTab::apply_filters()
{
    fill_table(filter_records(store_->get_all_records(), current_filter()));
}

// Replaces all rows and keeps ticks for dates that are still shown. The steps depend on their
// order: sorting and tick handling go off first, rows and boxes are filled, and then both come
// back on.
void AttendanceRecordsTab::fill_table(const QList<SimpleAttendanceRecord>& input)
{
    QList<SimpleAttendanceRecord> records = input;
    // Newest first; dates that do not parse compare by their text, after the others.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        const QDate da = parse_plain_date(a.date), db = parse_plain_date(b.date);
        if (da.isValid() != db.isValid())
            return da.isValid();
        return da.isValid() ? da > db : a.date > b.date;
    });
    // Setting a check state on a cell in the table emits itemChanged. Without this flag, the
    // unchecked boxes made by set_row would make on_item_changed remove their dates from ticked_
    // before the ticks are restored.
    filling_ = true;
    // With sorting on, a row could move as soon as its cell in the sort column is set, and the
    // remaining cells would land in another record's row.
    table_->setSortingEnabled(false);
    table_->clearContents();
    table_->setRowCount(int(records.size()));
    QSet<QString> shown;
    for (int row = 0; row < records.size(); ++row) {
        set_row(row, records[row]);
        shown.insert(records[row].date);
    }
    // Forgets ticks on records that are not shown, so delete_multiple cannot remove a day the user
    // does not see. If three days are ticked and a filter leaves one of them, clearing the filter
    // does not bring the other two ticks back.
    ticked_.intersect(shown);
    for (int row = 0; row < table_->rowCount(); ++row) {
        QTableWidgetItem* box = table_->item(row, Select);
        box->setCheckState(ticked_.contains(box->data(kDateRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
    // Sorts the rows at once by the column the user last chose, so the order prepared above is
    // what shows only when that choice agrees with it.
    table_->setSortingEnabled(true);
    filling_ = false;
    widen_columns_to_headers(table_);
    // Needed here because on_item_changed ignored the changes made during the fill, and the number
    // of ticks may have dropped.
    update_buttons();
}

// Fills one row with new cells, which the table owns after setItem. It must run while filling_ is
// set and sorting is off, as fill_table arranges.
void AttendanceRecordsTab::set_row(int row, const SimpleAttendanceRecord& r)
{
    const AttendanceThemeColors colors = get_theme_colors(theme_);
    // A default-constructed colour is invalid and leaves the cell with the table's own colours, as
    // for the date, day and notes.
    auto put = [&](int column, const QString& text, const QVariant& key, const QColor& bg = {}, const QColor& fg = {}) {
        auto* item = new SortItem(text, key);
        if (bg.isValid())
            item->setBackground(bg);
        if (fg.isValid())
            item->setForeground(fg);
        table_->setItem(row, column, item);
        return item;
    };
    // The sort key is the date, so sorting by this column gives date order, and ticking a box does
    // not change its row's place. The box starts unchecked; fill_table restores the tick
    // afterwards.
    QTableWidgetItem* box = put(Select, QString(), r.date);
    box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    box->setData(kDateRole, r.date);
    box->setCheckState(Qt::Unchecked);
    put(Date, r.date, r.date);
    put(Day, r.day, r.day);
    put(Semester, QString::number(r.semester), double(r.semester));
    // P1 + i relies on the eight period columns being consecutive. A period that is neither
    // present nor holiday takes the absent colours, whatever its text.
    for (int i = 0; i < 8; ++i) {
        const QString& p = r.periods[size_t(i)];
        if (p == kPresent)
            put(P1 + i, p, p, colors.present_bg, colors.present_text);
        else if (p == kHoliday)
            put(P1 + i, p, p, colors.holiday_bg, colors.holiday_text);
        else
            put(P1 + i, p, p, colors.absent_bg, colors.absent_text);
    }
    // A holiday has nothing to attend: its count and share read as a holiday, not as an absence.
    const bool full = r.present_periods == r.total_periods;
    // On an ordinary day, 8 of 8 gets the present colours, 3 of 8 the partial ones and 0 of 8 the
    // absent ones. Because full is tested before zero, 0 of 0 counts as full.
    put(Present, QString::number(r.present_periods), double(r.present_periods),
        r.is_holiday ? colors.holiday_bg : full ? colors.present_bg : r.present_periods > 0 ? colors.partial_bg : colors.absent_bg,
        r.is_holiday ? colors.holiday_text : full ? colors.present_text : r.present_periods > 0 ? colors.partial_text : colors.absent_text);
    put(Total, QString::number(r.total_periods), double(r.total_periods));
    // The bands include their lower limit: 75 gets the present colours, 74.9 and 50 the partial
    // ones, and 49.9 the absent ones. A holiday takes its own colours before these are looked at.
    const bool high = r.percentage >= 75, mid = r.percentage >= 50;
    put(Percentage, format_fixed(r.percentage, 1) + u'%', r.percentage,
        r.is_holiday ? colors.holiday_bg : high ? colors.present_bg : mid ? colors.partial_bg : colors.absent_bg,
        r.is_holiday ? colors.holiday_text : high ? colors.present_text : mid ? colors.partial_text : colors.absent_text);
    if (r.is_holiday)
        put(Holiday, QStringLiteral("Yes"), QStringLiteral("Yes"), colors.holiday_bg, colors.holiday_text);
    else
        put(Holiday, QStringLiteral("No"), QStringLiteral("No"));
    put(Notes, r.notes, r.notes);
}

// Keeps ticked_ in step with the boxes, whether the user clicked one or set_all_ticked changed it.
// Other columns and the changes made by fill_table are ignored.
void AttendanceRecordsTab::on_item_changed(QTableWidgetItem* item)
{
    if (filling_ || item->column() != Select)
        return;
    const QString date = item->data(kDateRole).toString();
    if (item->checkState() == Qt::Checked)
        ticked_.insert(date);
    else
        ticked_.remove(date);
    update_buttons();
}

// Does not touch ticked_ itself: each box that changes emits itemChanged, and on_item_changed
// records it. Rows hidden by the filter are not in the table and so are not ticked.
void AttendanceRecordsTab::set_all_ticked(bool ticked)
{
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->item(row, Select)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Walks the rows instead of returning ticked_ directly, because a set has no order; the delete
// question then lists the dates as they stand on screen.
QStringList AttendanceRecordsTab::ticked_dates() const
{
    QStringList dates;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QString date = table_->item(row, Select)->data(kDateRole).toString();
        if (ticked_.contains(date))
            dates.append(date);
    }
    return dates;
}

// Edit and single delete depend on highlighted rows, multiple delete on ticks, so this must run
// after either changes and after a refill.
void AttendanceRecordsTab::update_buttons()
{
    const bool selected = !table_->selectionModel()->selectedRows().isEmpty();
    edit_button_->setEnabled(selected);
    delete_button_->setEnabled(selected);
    const int count = int(ticked_dates().size());
    delete_multiple_button_->setEnabled(count > 0);
    delete_multiple_button_->setText(count > 0 ? QStringLiteral("Delete Multiple (%1)").arg(count)
                                               : QStringLiteral("Delete Multiple"));
}

// Gives the date of the first row the selection model reports, or an empty string when none is
// selected. With several rows highlighted, edit and single delete therefore act on one record.
QString AttendanceRecordsTab::selected_date() const
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return table_->item(rows.first().row(), Select)->data(kDateRole).toString();
}

void AttendanceRecordsTab::edit_selected()
{
    const QString date = selected_date();
    if (!date.isEmpty())
        emit edit_requested(date);
}

// Asks first, with No as the default button. On failure the table is left as it was and no signal
// goes out; on success the refill also drops the date's tick, as it is no longer among the shown
// dates.
void AttendanceRecordsTab::delete_selected()
{
    const QString date = selected_date();
    if (date.isEmpty())
        return;
    const auto answer = show_plain_message(
        this, QMessageBox::Question, QStringLiteral("Confirm Delete"),
        QStringLiteral("Are you sure you want to delete the attendance record for %1?\n\nThis action cannot be undone.")
            .arg(date),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (!store_->delete_record(date)) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Failed to delete record!"));
        return;
    }
    show_plain_message(this, QMessageBox::Information, QStringLiteral("Success"), QStringLiteral("Record deleted successfully!"));
    after_delete();
}

// Takes the dates before asking, then deletes them one by one. Each delete_record call rewrites
// the file by itself, so a failure part-way does not undo the earlier deletions.
void AttendanceRecordsTab::delete_multiple()
{
    const QStringList dates = ticked_dates();
    if (dates.isEmpty()) {
        show_plain_message(this, QMessageBox::Warning, QStringLiteral("No Selection"),
                             QStringLiteral("Please select one or more records to delete."));
        return;
    }
    // Keeps the question short: 13 ticked days give ten dates and "... and 3 more records".
    QString list;
    for (const QString& date : dates.mid(0, 10))
        list += QStringLiteral("• ") + date + u'\n';
    if (dates.size() > 10)
        list += QStringLiteral("... and %1 more records\n").arg(dates.size() - 10);
    // The list is filled in last because the dates are text from the file; a later arg() call
    // would treat a "%1" inside them as a place to fill.
    const QString question = QStringLiteral("Are you sure you want to delete %1 attendance record(s)?\n\n"
                                            "Records to be deleted:\n%2\nThis action cannot be undone.")
                                 .arg(dates.size())
                                 .arg(list);
    if (show_plain_message(this, QMessageBox::Question, QStringLiteral("Confirm Multiple Delete"), question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QStringList failed;
    for (const QString& date : dates) {
        if (!store_->delete_record(date))
            failed.append(date);
    }
    const qsizetype deleted = dates.size() - failed.size();
    // Nothing was removed, so the table and the ticks stay as they are and the user can try again.
    if (deleted == 0) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Failed to delete any records!"));
        return;
    }
    QString message = QStringLiteral("Successfully deleted %1 record(s)!").arg(deleted);
    if (!failed.isEmpty()) {
        message += QStringLiteral("\n\nFailed to delete %1 record(s): %2").arg(failed.size()).arg(failed.join(QStringLiteral(", ")));
        show_plain_message(this, QMessageBox::Warning, QStringLiteral("Partial Success"), message);
    } else {
        show_plain_message(this, QMessageBox::Information, QStringLiteral("Success"), message);
    }
    // Clears the failed dates as well. They are still in the file, so fill_table would otherwise
    // find them shown and keep them ticked.
    for (const QString& date : dates)
        ticked_.remove(date);
    after_delete();
}

// Rebuilds the table before emitting, so a slot connected directly to records_deleted finds the
// tab already up to date.
void AttendanceRecordsTab::after_delete()
{
    // The table keeps showing what its filter fields say.
    apply_filters();
    emit records_deleted();
}

} // namespace kestrova::attendance
