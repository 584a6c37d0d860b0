/*
 * Shows tasks in a sortable table, narrowed by date, status, priority and category, with counts of
 * the rows shown. Data comes in through set_table, either from the model or from a caller that has
 * already read it, and is kept as raw rows. Two flags put off the work: tasks_built_ says whether
 * the rows have been turned into items, and stale_ says whether the visible table lags behind the
 * data. apply_filters settles both, and runs on a filter change, on new data while visible, or on
 * the next show.
 */
#include "modules/todos/widgets/todo_history_widget.h"

#include "core/base/number_format.h"
#include "modules/todos/models/todo_data_model.h"
#include "kit/common/coloured_item_delegate.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrova::todos {

namespace {

// The order must match the header labels and the widths in the constructor. Duration has to stay
// the last real column, because the width loop stops there and the last section stretches;
// ColumnCount gives the number of columns.
enum Column { Title, Category, Priority, Status, Due, Created, Completed, Duration, ColumnCount };

QDate monday_of(const QDate& day)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days, a Sunday
    // 6, and a Monday stays put.
    return day.addDays(1 - day.dayOfWeek());
}

// An invalid date gives a blank cell. The year-first format also makes the table's text sorting
// chronological.
QString date_text(const QDate& day)
{
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// An invalid day is never inside, so a task without a due or completion date cannot match a range
// through that field.
bool within(const QDate& day, const std::pair<QDate, QDate>& range)
{
    return day.isValid() && day >= range.first && day <= range.second;
}

// Cells are read-only so that a double click on a title opens the task instead of starting an
// edit. The table owns the item once setItem has taken it.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// Works only from the dates passed in, so a given today always yields the same range. The choice
// strings must equal the entries of the date filter box, since they are compared literally.
std::optional<std::pair<QDate, QDate>> history_range(const QString& choice, const QDate& today,
                                                     const QDate& custom_from, const QDate& custom_to)
{
    const QDate month_start(today.year(), today.month(), 1);
    // Stepping back from the first of the month also crosses the year: 1 January gives 1 December
    // of the year before.
    const QDate last_month = month_start.addMonths(-1);
    if (choice == u"Today")
        return std::pair{today, today};
    // If today is Wednesday the 13th, this week is the 11th to the 17th and last week the 4th to
    // the 10th.
    if (choice == u"This Week")
        return std::pair{monday_of(today), monday_of(today).addDays(6)};
    // The day before the next month's first is the month's end, whatever its length, leap years
    // included.
    if (choice == u"This Month")
        return std::pair{month_start, month_start.addMonths(1).addDays(-1)};
    if (choice == u"Last Week")
        return std::pair{monday_of(today).addDays(-7), monday_of(today).addDays(-1)};
    if (choice == u"Last Month")
        return std::pair{last_month, month_start.addDays(-1)};
    if (choice == u"This Year")
        return std::pair{QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    if (choice == u"Last Year")
        return std::pair{QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    if (choice == u"Last 30 Days")
        return std::pair{today.addDays(-30), today};
    if (choice == u"Last 90 Days")
        return std::pair{today.addDays(-90), today};
    // A fixed 180 days, not six calendar months.
    if (choice == u"Last 6 Months")
        return std::pair{today.addDays(-180), today};
    // The ends are passed on as entered; if From lies after To, no date falls within the range.
    if (choice == u"Custom Range")
        return std::pair{custom_from, custom_to};
    return std::nullopt;
}

// The boxes are filled and the table is built before any signal is connected, because
// apply_filters reads all the filters and writes to table_ and summary_. Loading the data comes
// last.
TodoHistoryWidget::TodoHistoryWidget(TodoDataModel* todo_model, QWidget* parent)
    : QWidget(parent)
    , model_(todo_model)
{
    const QDate today = model_->clock()().date();
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("📊 Task History"), this);
    QFont font = title->font();
    font.setPointSize(14);
    font.setBold(true);
    title->setFont(font);
    auto* refresh = new QPushButton(QStringLiteral("🔄 Refresh"), this);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(refresh);
    layout->addLayout(header);

    auto* filters = new QGridLayout;
    date_filter_ = new QComboBox(this);
    date_filter_->addItems({QStringLiteral("All Time"), QStringLiteral("Today"), QStringLiteral("This Week"),
                            QStringLiteral("This Month"), QStringLiteral("Last Week"), QStringLiteral("Last Month"),
                            QStringLiteral("This Year"), QStringLiteral("Last Year"), QStringLiteral("Last 30 Days"),
                            QStringLiteral("Last 90 Days"), QStringLiteral("Last 6 Months"), QStringLiteral("Custom Range")});
    from_label_ = new QLabel(QStringLiteral("From:"), this);
    from_ = new QDateEdit(today.addDays(-30), this);
    to_label_ = new QLabel(QStringLiteral("To:"), this);
    to_ = new QDateEdit(today, this);
    for (QDateEdit* edit : {from_, to_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    status_ = new QComboBox(this);
    // "All" is the literal apply_filters compares with to skip a filter; the other entries must
    // equal the stored status texts.
    status_->addItems({QStringLiteral("All"), kCompleted, kInProgress, kCancelled, kPending});
    priority_ = new QComboBox(this);
    priority_->addItems({QStringLiteral("All"), QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")});
    category_ = new QComboBox(this);
    // The real categories are added by refresh_categories once the data is there.
    category_->addItem(QStringLiteral("All"));
    filters->addWidget(new QLabel(QStringLiteral("Date Filter:"), this), 0, 0);
    filters->addWidget(date_filter_, 0, 1);
    filters->addWidget(from_label_, 0, 2);
    filters->addWidget(from_, 0, 3);
    filters->addWidget(to_label_, 0, 4);
    filters->addWidget(to_, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("Status:"), this), 1, 0);
    filters->addWidget(status_, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("Priority:"), this), 1, 2);
    filters->addWidget(priority_, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("Category:"), this), 1, 4);
    filters->addWidget(category_, 1, 5);
    layout->addLayout(filters);

    summary_ = new QLabel(this);
    summary_->setFrameShape(QFrame::StyledPanel);
    summary_->setStyleSheet(QStringLiteral("padding: 10px;"));
    // Needed for the bold heading in the statistics line; apply_filters puts only numbers into
    // that text.
    summary_->setTextFormat(Qt::RichText);
    layout->addWidget(summary_);

    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Category"), QStringLiteral("Priority"),
                                       QStringLiteral("Status"), QStringLiteral("Due Date"), QStringLiteral("Created"),
                                       QStringLiteral("Completed"), QStringLiteral("Duration")});
    table_->setAlternatingRowColors(true);
    table_->setItemDelegateForColumn(Status, new ColouredItemDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // File order until the user clicks a header.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, which is why the indicator is
    // cleared first.
    table_->setSortingEnabled(true);
    const int widths[] = {200, 100, 80, 100, 100, 100, 100};
    for (int column = 0; column < Duration; ++column)
        table_->setColumnWidth(column, widths[column]);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);

    const auto custom_shown = [this] {
        const bool custom = date_filter_->currentText() == u"Custom Range";
        for (QWidget* widget : std::initializer_list<QWidget*>{from_label_, from_, to_label_, to_})
            widget->setVisible(custom);
    };
    // No signal has fired yet, so the From and To fields must be hidden once by hand.
    custom_shown();
    connect(date_filter_, &QComboBox::currentTextChanged, this, [this, custom_shown] {
        custom_shown();
        apply_filters();
    });
    for (QComboBox* box : {status_, priority_, category_})
        connect(box, &QComboBox::currentTextChanged, this, &TodoHistoryWidget::apply_filters);
    for (QDateEdit* edit : {from_, to_})
        connect(edit, &QDateEdit::dateChanged, this, &TodoHistoryWidget::apply_filters);
    connect(refresh, &QPushButton::clicked, this, &TodoHistoryWidget::refresh_history);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // The id is stored on the title item, which moves with its row when the table is sorted,
        // so the row number need not match the order of tasks_.
        if (column == Title)
            emit task_selected(table_->item(row, Title)->data(Qt::UserRole).toLongLong());
    });
    // The widget is not visible yet, so this loads the rows and categories but leaves the table to
    // showEvent.
    refresh_history();
}

void TodoHistoryWidget::refresh_history()
{
    set_table(model_->get_all_todos());
}

void TodoHistoryWidget::set_table(const Table& table)
{
    rows_ = table;
    // Makes apply_filters rebuild tasks_ from the new rows. The categories are refreshed before
    // filtering, so that the selected one still exists in the new data or has fallen back to
    // "All".
    tasks_built_ = false;
    refresh_categories();
    // A hidden table is filled when it is next shown.
    if (isVisible())
        apply_filters();
    else
        stale_ = true;
}

// Fills the table only if data arrived while it was hidden; apply_filters clears stale_, so
// showing it again costs nothing.
void TodoHistoryWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        apply_filters();
}

void TodoHistoryWidget::refresh_categories()
{
    QSet<QString> seen;
    const int column = rows_.column_index(QStringLiteral("category"));
    for (qsizetype row = 0; row < rows_.row_count(); ++row) {
        const QString category = rows_.cell(row, column).to_display_text();
        // Empty cells and cells reading "nan" count as having no category and get no entry.
        if (!category.isEmpty() && category != u"nan")
            seen.insert(category);
    }
    QStringList names(seen.begin(), seen.end());
    names.sort();
    const QString previous = category_->currentText();
    // Clearing and refilling the box would otherwise emit currentTextChanged and run apply_filters
    // on a half-filled list. set_table does the filtering afterwards.
    const QSignalBlocker quiet(category_);
    category_->clear();
    category_->addItem(QStringLiteral("All"));
    category_->addItems(names);
    // findText gives -1 when the previous category is gone; qMax turns that into 0, the "All"
    // entry.
    category_->setCurrentIndex(qMax(0, category_->findText(previous)));
}

void TodoHistoryWidget::apply_filters()
{
    stale_ = false;
    // The conversion is done once per table, so changing a filter only walks the items already
    // built.
    if (!tasks_built_) {
        tasks_ = items_of(rows_, model_->clock());
        tasks_built_ = true;
    }
    const QDate today = model_->clock()().date();
    const auto range = history_range(date_filter_->currentText(), today, from_->date(), to_->date());
    // Points into tasks_, which must not change before the rows are filled.
    QList<const TodoItem*> shown;
    for (const TodoItem& task : tasks_) {
        // One matching date is enough: with "Today", a task created last week but completed today
        // is shown. With no range the date test is skipped.
        if (range && !within(task.due_date, *range) && !within(task.created_at.date(), *range)
            && !within(task.completed_at.date(), *range))
            continue;
        if (status_->currentText() != u"All" && task.status != status_->currentText())
            continue;
        if (priority_->currentText() != u"All" && task.priority != priority_->currentText())
            continue;
        if (category_->currentText() != u"All" && task.category != category_->currentText())
            continue;
        shown << &task;
    }
    // With sorting on, setting a cell in the sorted column could move the row at once, and the
    // remaining cells would land in another task's row.
    table_->setSortingEnabled(false);
    table_->setRowCount(int(shown.size()));
    int completed = 0, in_progress = 0, pending = 0, cancelled = 0;
    for (int row = 0; row < shown.size(); ++row) {
        const TodoItem& task = *shown[row];
        // The comparison adds 1 or 0. The counts cover the rows shown, not the whole table.
        completed += task.status == kCompleted;
        in_progress += task.status == kInProgress;
        pending += task.status == kPending;
        cancelled += task.status == kCancelled;
        auto* title = cell(task.title);
        // Read back by the double-click handler; a task without an id is stored as 0.
        title->setData(Qt::UserRole, qlonglong(task.id.value_or(0)));
        table_->setItem(row, Title, title);
        table_->setItem(row, Category, cell(task.category));
        table_->setItem(row, Priority, cell(task.priority));
        auto* status = cell(task.status);
        if (task.status == kCompleted)
            status->setBackground(QColor(144, 238, 144));
        else if (task.status == kInProgress)
            status->setBackground(QColor(255, 255, 224));
        else if (task.status == kCancelled)
            status->setBackground(QColor(255, 182, 193));
        table_->setItem(row, Status, status);
        table_->setItem(row, Due, cell(date_text(task.due_date)));
        table_->setItem(row, Created, cell(date_text(task.created_at.date())));
        table_->setItem(row, Completed, cell(date_text(task.completed_at.date())));
        // daysTo counts midnights passed, not full 24 hours: from 23:00 to 01:00 the next day is 1
        // day.
        const bool both = task.created_at.isValid() && task.completed_at.isValid();
        table_->setItem(row, Duration, cell(both ? QString::number(task.created_at.daysTo(task.completed_at)) + QStringLiteral(" days")
                                                 : QString()));
    }
    // Sorts the new rows by the header the user last clicked, if any.
    table_->setSortingEnabled(true);
    if (shown.isEmpty()) {
        summary_->setText(QStringLiteral("No tasks found matching the current filters."));
        // Leaving here also keeps the share below from dividing by zero.
        return;
    }
    // For example, 3 completed out of 8 shown gives 37.5.
    const double share = double(completed) / double(shown.size()) * 100.0;
    summary_->setText(QStringLiteral("📊 <b>Statistics:</b> Total: %1 | ✅ Completed: %2 (%3%) | ⏳ In Progress: %4 | "
                                     "📋 Pending: %5 | ❌ Cancelled: %6")
                          .arg(shown.size())
                          .arg(completed)
                          .arg(format_fixed(share, 1))
                          .arg(in_progress)
                          .arg(pending)
                          .arg(cancelled));
}

} // namespace kestrova::todos
