/*
 * Declares a modal form that both adds and edits a semester; the optional passed to the
 * constructor picks which.
 */
#pragma once

#include "modules/attendance/models/semester_info.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace kestrova::attendance {

class SemesterManager;

// Adds a semester, or edits one (its number stays).
class SemesterEditDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SemesterEditDialog)

public:
    SemesterEditDialog(const SemesterManager* manager, std::optional<SemesterInfo> semester, QWidget* parent = nullptr);

signals:
    // Sent after the semester has been stored, just before the dialog closes.
    void semester_updated();

private:
    void update_info();
    void save();

    // Not owned; must outlive the dialog.
    const SemesterManager* manager_;
    // Empty while a semester is being added.
    std::optional<SemesterInfo> semester_;
    QSpinBox* number_spin_ = nullptr;
    QLineEdit* year_edit_ = nullptr;
    QDateEdit* start_edit_ = nullptr;
    QDateEdit* end_edit_ = nullptr;
    QCheckBox* active_box_ = nullptr;
    QLabel* info_label_ = nullptr;
};

} // namespace kestrova::attendance
