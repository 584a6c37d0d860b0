#pragma once

#include "core/table/table.h"

#include <QDate>
#include <QList>
#include <QString>

namespace kestrova::todos {

// What the lists, the calendar marks and the filters look at, read straight
// from the table's cells: a refresh over thousands of tasks builds a full
// task only for the rows it shows.
struct TaskKey {
    qsizetype row = 0;
    QString status;
    QString priority;
    QString category;
    QDate due;

    bool is_overdue(const QDate& today) const;
};

QList<TaskKey> task_keys(const Table& table);

} // namespace kestrova::todos
