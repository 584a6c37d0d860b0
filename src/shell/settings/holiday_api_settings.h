#pragma once

#include <QString>

namespace kestrova {

// Where the holiday service lives and the user's key for it. Kept in
// config/holiday_api.json in the working folder, readable by the user alone:
// not in config.json (update backups copy it) nor in the synced data folder.
struct HolidayApiSettings {
    // The service's address; https, or plain http to loopback only (tests).
    QString endpoint = QStringLiteral("https://calendarific.com");
    QString api_key; // no built-in value

    static QString default_path();
    // A missing or unreadable file gives the defaults.
    static HolidayApiSettings load(const QString& path = {});
    // Writes the file with owner-only permissions; returns an error text, empty on success.
    QString save(const QString& path = {}) const;

    // Empty when the endpoint may be used, else why not.
    QString endpoint_problem() const;
};

} // namespace kestrova
