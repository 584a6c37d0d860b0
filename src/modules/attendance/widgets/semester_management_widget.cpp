/*
 * Lists the semester plan in a table and lets the user add, edit and activate semesters. Each
 * action builds its own short-lived SemesterManager over the shared data manager and config, so
 * the widget keeps no copy of the plan besides the table. After a successful change load_semesters
 * fills the table again, and then semester_changed tells the outside. A selected row is mapped
 * back to its semester through the number in the first column.
 */
#include "modules/attendance/widgets/semester_management_widget.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"
#include "modules/attendance/models/semester_manager.h"
#include "modules/attendance/widgets/semester_edit_dialog.h"
#include "kit/common/header_fit.h"
#include "kit/common/plain_message_box.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrova::attendance {

namespace {

// The item has no owner until setItem hands it to the table.
QTableWidgetItem* coloured(const QString& text, const QColor& bg, const QColor& fg)
{
    auto* item = new QTableWidgetItem(text);
    item->setBackground(bg);
    item->setForeground(fg);
    return item;
}

} // namespace

SemesterManagementWidget::SemesterManagementWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : QWidget(parent)
    , data_manager_(data_manager)
    , config_(config)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("B.Tech Semester Management"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont font = title->font();
    font.setPointSize(16);
    font.setBold(true);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch();
    auto* add_button = new QPushButton(QStringLiteral("Add Semester"), this);
    edit_button_ = new QPushButton(QStringLiteral("Edit"), this);
    active_button_ = new QPushButton(QStringLiteral("Set Active"), this);
    // Both stay off until a row is current; the currentCellChanged handler below switches them.
    edit_button_->setEnabled(false);
    active_button_->setEnabled(false);
    for (QPushButton* button : {add_button, edit_button_, active_button_})
        header->addWidget(button);
    layout->addLayout(header);

    notice_ = new QLabel(this);
    // The notice carries an error text, which plain text shows literally instead of reading it as
    // markup.
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: #f44336; font-weight: bold;"));
    notice_->hide();
    layout->addWidget(notice_);

    table_ = new QTableWidget(0, 8, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Semester"), QStringLiteral("Name"),
                                       QStringLiteral("Academic Year"), QStringLiteral("Start Date"),
                                       QStringLiteral("End Date"), QStringLiteral("Working Days"),
                                       QStringLiteral("Status"), QStringLiteral("Attendance %")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(table_, 1);

    auto* group = new QGroupBox(QStringLiteral("Current Active Semester"), this);
    auto* group_layout = new QVBoxLayout(group);
    active_label_ = new QLabel(QStringLiteral("No active semester"), group);
    active_label_->setTextFormat(Qt::PlainText);
    group_layout->addWidget(active_label_);
    layout->addWidget(group);

    connect(add_button, &QPushButton::clicked, this, [this] { open_dialog(false); });
    connect(edit_button_, &QPushButton::clicked, this, [this] { open_dialog(true); });
    connect(active_button_, &QPushButton::clicked, this, &SemesterManagementWidget::set_active);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { open_dialog(true); });
    // Takes only the first of the signal's arguments, the new row. It is -1 when no cell is
    // current, which switches the buttons off.
    connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
        edit_button_->setEnabled(row >= 0);
        active_button_->setEnabled(row >= 0);
    });
    load_semesters();
}

// Reads the plan anew and rewrites the table row by row. After a read error the notice is shown
// and the semesters that load still returned, if there are any, are listed as usual.
void SemesterManagementWidget::load_semesters()
{
    const SemesterManager manager(data_manager_, &config_);
    const SemesterManager::Load load = manager.load();
    if (!load.error.isEmpty()) {
        notice_->setText(QStringLiteral("The semester plan could not be read (") + load.error
                         + QStringLiteral("). It is kept as it is; the next save stores a copy as ")
                         + QFileInfo(manager.corrupted_copy_path()).fileName() + QStringLiteral("."));
        notice_->show();
    } else {
        notice_->hide();
    }
    // Rows that remain keep their position, so the current row survives a reload; setItem deletes
    // the item it replaces.
    table_->setRowCount(int(load.semesters.size()));
    std::optional<SemesterInfo> active;
    for (int row = 0; row < load.semesters.size(); ++row) {
        const SemesterInfo& s = load.semesters[row];
        // Should several semesters be active, the first in the list names the label below, while
        // each of them still gets an "Active" cell.
        if (s.is_active && !active)
            active = s;
        table_->setItem(row, 0, new QTableWidgetItem(QString::number(s.semester_number)));
        table_->setItem(row, 1, new QTableWidgetItem(s.get_semester_name()));
        table_->setItem(row, 2, new QTableWidgetItem(s.academic_year));
        table_->setItem(row, 3, new QTableWidgetItem(s.start_date));
        table_->setItem(row, 4, new QTableWidgetItem(s.end_date));
        table_->setItem(row, 5, new QTableWidgetItem(QString::number(s.get_working_days())));
        table_->setItem(row, 6, s.is_active ? coloured(QStringLiteral("Active"), QColor(0x2d5a2d), Qt::white)
                                            : new QTableWidgetItem(QStringLiteral("Inactive")));
        // Until it is active, semester 8 shows "Not Started" instead of a percentage, and no
        // summary is worked out for it.
        if (s.semester_number == 8 && !s.is_active) {
            table_->setItem(row, 7, coloured(QStringLiteral("Not Started"), QColor(0x404040), QColor(0xcccccc)));
            continue;
        }
        const auto summary = manager.get_semester_summary(s.semester_number);
        // A semester without a summary counts as 0.0 and so gets the lowest colour.
        const double percent = summary ? summary->attendance_percentage : 0.0;
        // 75 and above take the first colour, 50 up to 75 the second: 74.9 is still the second,
        // 49.9 the third.
        const QColor bg = percent >= 75 ? QColor(0x2d5a2d) : percent >= 50 ? QColor(0x5a4a2d) : QColor(0x5a2d2d);
        table_->setItem(row, 7, coloured(format_fixed(percent, 1) + u'%', bg, Qt::white));
    }
    active_label_->setText(active ? active->get_semester_name() + QStringLiteral(" (") + active->academic_year + u')'
                                  : QStringLiteral("No active semester"));
    widen_columns_to_headers(table_);
}

// Returns 0 when no row is current, which set_active takes as "nothing to do". The number is read
// back from the cell text, so column 0 must hold the bare number.
int SemesterManagementWidget::current_number() const
{
    const int row = table_->currentRow();
    if (row < 0 || !table_->item(row, 0))
        return 0;
    return table_->item(row, 0)->text().toInt();
}

void SemesterManagementWidget::open_dialog(bool edit)
{
    const SemesterManager manager(data_manager_, &config_);
    std::optional<SemesterInfo> semester;
    if (edit) {
        // Editing starts from the stored semester, not from the table's texts; if the lookup finds
        // none, no dialog opens.
        semester = manager.get_semester_by_number(current_number());
        if (!semester)
            return;
    }
    // The manager is declared before the dialog that points to it, and so is destroyed after it.
    SemesterEditDialog dialog(&manager, semester, this);
    // Runs while exec is still waiting. The table is reloaded first, so it is up to date when
    // semester_changed reaches its listeners.
    connect(&dialog, &SemesterEditDialog::semester_updated, this, [this] {
        load_semesters();
        emit semester_changed();
    });
    dialog.exec();
}

// On failure the table stays as it is and no signal is sent; on success the table is reloaded
// before listeners hear of it.
void SemesterManagementWidget::set_active()
{
    const int number = current_number();
    if (number == 0)
        return;
    const SemesterManager manager(data_manager_, &config_);
    if (!manager.set_active_semester(number)) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Failed to set active semester!"));
        return;
    }
    show_plain_message(this, QMessageBox::Information, QStringLiteral("Success"), QStringLiteral("Semester %1 is now active!").arg(number));
    load_semesters();
    emit semester_changed();
}

} // namespace kestrova::attendance
