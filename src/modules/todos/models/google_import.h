#pragma once

#include "modules/todos/models/todo_item.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {
class DataManager;
}

namespace kestrova::todos {

struct GoogleImportOutcome {
    int added = 0;
    int updated = 0;
    QString error; // the file could not be read or written: nothing was imported
    QStringList refused; // the validation messages of each task left out, as add_todo gives them
};

// Brings Google's tasks into todos/todo_items.csv in one store transaction:
// one read and one write of the file under the store lock, whatever the
// number of tasks. Tasks already linked are left alone, or, with
// `newer_wins`, take Google's title, notes, status and due date when
// Google's edit is the newer. Runs on any thread (the link's worker).
GoogleImportOutcome import_google_tasks(DataManager& store, const QList<QJsonObject>& tasks, bool newer_wins,
                                        const Clock& clock);

} // namespace kestrova::todos
