#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace kestrova {
class DataManager;
}

namespace kestrova {

// A chosen holiday: the date text as the table shows it, and its name.
using HolidayChoice = QPair<QString, QString>;

struct HolidayMergeResult {
    int added = 0;
    int total = 0;
    QString error; // empty when holidays.json was written
};

struct HolidayMarkResult {
    int saved = 0;
    int failed = 0; // dates that could not be read or records that could not be saved
    QString error;  // the attendance store could not be used at all
};

// {data_dir}/holidays.json: one entry per date text, sorted by it.
class HolidayStore {
public:
    // Holiday days reach the attendance records through `store`; without one they cannot be marked.
    explicit HolidayStore(const QString& data_directory, DataManager* store = nullptr);

    QString file_path() const { return path_; }

    // The stored entries; a missing file gives none, an unreadable one sets `error`.
    QList<HolidayChoice> load(QString* error = nullptr) const;

    // Adds each choice whose date is not stored yet. An unreadable file is
    // moved aside (holidays.json.corrupted.bak) before the new one replaces it.
    HolidayMergeResult merge(const QList<HolidayChoice>& chosen) const;

    // Marks each chosen day as a holiday in the attendance records.
    HolidayMarkResult mark_attendance(const QList<HolidayChoice>& chosen) const;

    // The "Existing Holidays" summary text, empty when nothing is stored.
    static QString summary_text(const QList<HolidayChoice>& entries);

private:
    QString data_dir_;
    QString path_;
    DataManager* store_;
};

} // namespace kestrova
