#pragma once

#include "shell/settings/holiday_store.h"

#include <QDate>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kestrova {
class DataManager;
}

namespace kestrova {

class HolidayFetcher;

// The settings dialog's holiday tab: fetch, pick, keep in holidays.json and
// mark the days in the attendance records.
class HolidayManagementWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HolidayManagementWidget)

public:
    using Clock = std::function<QDate()>;

    // Applied holidays are marked in the attendance records through `store` (none: they cannot be).
    HolidayManagementWidget(const QString& data_directory, QWidget* parent = nullptr, Clock today = {},
                            const QString& api_settings_path = {}, DataManager* store = nullptr);
    ~HolidayManagementWidget() override;

    const QList<QJsonObject>& holidays() const { return holidays_; }
    // The fetch's time-out; tests shorten it.
    void set_fetch_timeout_ms(int timeout_ms) { fetch_timeout_ms_ = timeout_ms; }

    void fetch_holidays();
    void apply_selected_holidays();
    void show_existing_holidays();
    void select_all(bool checked);
    void populate_table(const QList<QJsonObject>& holidays);

signals:
    void holidays_updated();

private:
    void build_ui();
    void on_fetched(const QList<QJsonObject>& holidays);
    void on_failed(const QString& message);
    QList<HolidayChoice> ticked() const;

    HolidayStore store_;
    QString api_settings_path_;
    int fetch_timeout_ms_;
    QList<QJsonObject> holidays_;
    QPointer<HolidayFetcher> fetcher_;
    QString fetch_key_;
    Clock today_;

    QLineEdit* api_key_edit_ = nullptr;
    QComboBox* country_combo_ = nullptr;
    QSpinBox* year_spin_ = nullptr;
    QPushButton* fetch_button_ = nullptr;
    QFormLayout* form_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace kestrova
