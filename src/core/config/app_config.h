#pragma once

// The configuration library: config.json, the data folder's choice, the cloud project's web and backend
// settings. Uses the core base only.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// The application settings record, kept in config.json in the working folder.
// Fields are read and assigned directly; assigning does not save.
struct AppConfig {
    QString app_name = QStringLiteral("Zozazuvu Redovar Uruduzaze");
    QString app_version = QStringLiteral("1.0.0");
    QString data_directory = QStringLiteral("data");
    QString backup_directory = QStringLiteral("backups");
    int auto_save_interval = 300;
    int max_backup_files = 10;
    QString theme = QStringLiteral("dark");
    int sidebar_width = 250;
    int sidebar_collapsed_width = 60;
    int window_width = 1400;
    int window_height = 900;
    bool remember_window_state = true;
    QString default_currency = QStringLiteral("₹");
    QString date_format = QStringLiteral("dd/MM/yyyy");
    int decimal_places = 2;
    QStringList expense_categories = default_expense_categories();
    // Category name to its sub-categories, in file order.
    QList<QPair<QString, QStringList>> expense_subcategories = default_expense_subcategories();
    QStringList transaction_modes = default_transaction_modes();
    double default_daily_goal = 1000.0;
    QString goal_currency = QStringLiteral("₹");
    QStringList predefined_habits = default_predefined_habits();
    int total_periods = 8;
    double attendance_threshold = 75.0;
    int college_joining_year = 2024;

    // A missing file gives the defaults; a corrupt one (not UTF-8, not JSON)
    // is moved aside to config.corrupted.bak, or the first free
    // config.corrupted.N.bak, and gives the defaults. A number outside its
    // field's range takes the field's default, and the corrected settings
    // are written back to the file. Throws std::runtime_error only for a
    // file that exists but cannot be opened.
    static AppConfig load_from_file(const QString& config_path = {});
    // The message for the user after a load replaced a corrupt file with the
    // defaults, naming where the damaged file was kept; empty when no load
    // did since the last call (each such load is told once).
    static QString take_invalid_file_notice();
    // False (and logged) when the file could not be written; the old file is kept.
    bool save_to_file(const QString& config_path = {}) const;

    static QStringList default_expense_categories();
    static QList<QPair<QString, QStringList>> default_expense_subcategories();
    static QStringList default_transaction_modes();
    static QStringList default_predefined_habits();
};

// Window geometry and state in the platform settings store.
class SettingsManager {
public:
    void save_window_geometry(const QByteArray& geometry);
    std::optional<QByteArray> load_window_geometry() const;
    void save_window_state(const QByteArray& state);
    std::optional<QByteArray> load_window_state() const;
};

} // namespace kestrova
