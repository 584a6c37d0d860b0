#pragma once

#include "modules/todos/models/todo_item.h"

#include <QJsonObject>

#include <optional>

namespace kestrova::todos {

// The Google fields a local task maps to: title, status, notes (from the
// description), due. Priority, category, hours, tags and local notes stay local.
QJsonObject outgoing_task(const TodoItem& item);

// The fields of `wanted` whose value differs from Google's `current`, with
// a cleared notes or due sent as null so Google drops it.
QJsonObject changed_fields(const QJsonObject& wanted, const QJsonObject& current);

// A Google task as a local one; nothing when the object is not a task.
std::optional<TodoItem> incoming_task(const QJsonObject& task, const Clock& clock);

// Google's `updated` stamp (UTC); invalid when absent or unreadable.
QDateTime google_updated(const QJsonObject& task);

// A local stamp (wall clock of this machine) as UTC, for comparing with Google's.
QDateTime local_to_utc(const QDateTime& wall_clock);

} // namespace kestrova::todos
