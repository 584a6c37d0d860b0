/*
 * Declares the page for the semester plan, which it reads and changes through the data manager it
 * is given.
 */
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace kestrova {
class DataManager;
struct AppConfig;
}

namespace kestrova::attendance {

// The semester plan as a table, with add, edit and "Set Active".
class SemesterManagementWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SemesterManagementWidget)

public:
    SemesterManagementWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);

    // Reads the plan again and refills the table; call it when the plan may have changed
    // elsewhere.
    void load_semesters();
    QTableWidget* table() const { return table_; }
    QLabel* notice() const { return notice_; }

signals:
    // Sent after a stored change, once the table has been reloaded.
    void semester_changed();

private:
    void open_dialog(bool edit);
    void set_active();
    int current_number() const;

    DataManager* data_manager_;
    // A reference, so the config must outlive the widget.
    const AppConfig& config_;
    QTableWidget* table_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* active_button_ = nullptr;
    QLabel* active_label_ = nullptr;
    QLabel* notice_ = nullptr;
};

} // namespace kestrova::attendance
