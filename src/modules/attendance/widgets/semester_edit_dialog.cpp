/*
 * Shows one semester as a form and stores it through the manager. The constructor fills the fields
 * from the given semester or with defaults, update_info keeps a preview in step with the number
 * and the dates, and save checks the input, stores it and closes the dialog. Whether semester_
 * holds a value decides between editing and adding.
 */
#include "modules/attendance/widgets/semester_edit_dialog.h"

#include "modules/attendance/models/semester_manager.h"
#include "kit/common/plain_message_box.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestrova::attendance {

// The manager is kept as a plain pointer and used again in save, so it must outlive the dialog.
SemesterEditDialog::SemesterEditDialog(const SemesterManager* manager, std::optional<SemesterInfo> semester,
                                       QWidget* parent)
    : QDialog(parent)
    , manager_(manager)
    , semester_(std::move(semester))
{
    setWindowTitle(semester_ ? QStringLiteral("Edit Semester") : QStringLiteral("Add Semester"));
    setMinimumSize(500, 400);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    number_spin_ = new QSpinBox(this);
    number_spin_->setRange(1, 8);
    number_spin_->setValue(1);
    const QDate today = QDate::currentDate();
    // Any day in 2025 gives the default "2025-2026".
    year_edit_ = new QLineEdit(QStringLiteral("%1-%2").arg(today.year()).arg(today.year() + 1), this);
    year_edit_->setPlaceholderText(QStringLiteral("e.g., 2024-2025"));
    start_edit_ = new QDateEdit(today, this);
    end_edit_ = new QDateEdit(today.addMonths(6), this);
    for (QDateEdit* edit : {start_edit_, end_edit_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    active_box_ = new QCheckBox(QStringLiteral("Set as Active Semester"), this);
    form->addRow(QStringLiteral("Semester Number:"), number_spin_);
    form->addRow(QStringLiteral("Academic Year:"), year_edit_);
    form->addRow(QStringLiteral("Start Date:"), start_edit_);
    form->addRow(QStringLiteral("End Date:"), end_edit_);
    form->addRow(QStringLiteral("Status:"), active_box_);
    layout->addLayout(form);

    if (semester_) {
        number_spin_->setValue(semester_->semester_number);
        year_edit_->setText(semester_->academic_year);
        // A stored date that does not parse leaves the default in place: today for the start, six
        // months later for the end.
        if (const QDate start = parse_plain_date(semester_->start_date); start.isValid())
            start_edit_->setDate(start);
        if (const QDate end = parse_plain_date(semester_->end_date); end.isValid())
            end_edit_->setDate(end);
        active_box_->setChecked(semester_->is_active);
    }

    auto* group = new QGroupBox(QStringLiteral("Semester Information"), this);
    auto* group_layout = new QVBoxLayout(group);
    info_label_ = new QLabel(group);
    info_label_->setTextFormat(Qt::RichText);
    info_label_->setStyleSheet(QStringLiteral("color: #888; font-style: italic;"));
    group_layout->addWidget(info_label_);
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SemesterEditDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the fields are filled, so filling them does not run update_info; the call at
    // the end does it once.
    connect(number_spin_, &QSpinBox::valueChanged, this, &SemesterEditDialog::update_info);
    connect(start_edit_, &QDateEdit::dateChanged, this, &SemesterEditDialog::update_info);
    connect(end_edit_, &QDateEdit::dateChanged, this, &SemesterEditDialog::update_info);
    update_info();
}

// A throwaway SemesterInfo takes the chosen number, and normalise runs before its name, year and
// type are read. Nothing here touches semester_ or the stored plan.
void SemesterEditDialog::update_info()
{
    SemesterInfo probe;
    probe.semester_number = number_spin_->value();
    probe.normalise(QDateTime::currentDateTime());
    // The last day is not counted: 2025-01-01 to 2025-01-31 gives 30. An end before the start
    // shows a negative number, which save refuses.
    const qint64 days = start_edit_->date().daysTo(end_edit_->date());
    // Built from numbers and fixed names only, so rich text is safe here.
    info_label_->setText(QStringLiteral("<b>Semester Details:</b><br>%1<br>Duration: %2 days<br>Year: %3 of 4<br>"
                                        "Type: %4 Semester")
                             .arg(probe.get_semester_name())
                             .arg(days)
                             .arg(probe.year)
                             .arg(probe.semester_type));
}

// Each failed check and a failed store show a message and return without closing, so the user's
// input stays in the form.
void SemesterEditDialog::save()
{
    const QString academic_year = year_edit_->text().trimmed();
    if (academic_year.isEmpty()) {
        show_plain_message(this, QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Academic year is required"));
        return;
    }
    // Equal dates are refused too, so the shortest semester ends one day after it starts.
    if (start_edit_->date() >= end_edit_->date()) {
        show_plain_message(this, QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("End date must be after start date"));
        return;
    }
    // Starting from the given semester keeps the values that the form does not offer. The number
    // is taken from the spin box only when adding; an edited semester keeps its own.
    SemesterInfo saved = semester_.value_or(SemesterInfo{});
    if (!semester_) {
        saved.semester_number = number_spin_->value();
        saved.created_at.clear();
    }
    saved.academic_year = academic_year;
    saved.start_date = start_edit_->date().toString(QStringLiteral("yyyy-MM-dd"));
    saved.end_date = end_edit_->date().toString(QStringLiteral("yyyy-MM-dd"));
    saved.is_active = active_box_->isChecked();
    saved.normalise(QDateTime::currentDateTime());
    bool ok = manager_->update_semester(saved);
    // Activation is a second step that runs only after the semester itself was stored; with the
    // box unticked it is left out.
    if (ok && saved.is_active)
        ok = manager_->set_active_semester(saved.semester_number);
    if (!ok) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Failed to save semester!"));
        return;
    }
    show_plain_message(this, QMessageBox::Information, QStringLiteral("Success"), QStringLiteral("Semester saved successfully!"));
    // Sent before accept, so listeners run while the dialog is still open.
    emit semester_updated();
    accept();
}

} // namespace kestrova::attendance
