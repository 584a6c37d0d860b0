#include "modules/todos/models/google_task_convert.h"

#include <QJsonValue>

namespace kestrova::todos {

namespace {

QDate date_before_t(const QString& text)
{
    // Takes the calendar day as written, with no time zone applied: "2024-03-05T00:00:00.000Z"
    // gives 5 March everywhere, where a conversion to local time west of UTC would give 4 March.
    // Empty or malformed text gives an invalid date.
    return QDate::fromString(text.section(u'T', 0, 0), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QJsonObject outgoing_task(const TodoItem& item)
{
    QJsonObject task;
    task.insert(QStringLiteral("title"), item.title.isEmpty() ? QStringLiteral("Untitled") : item.title);
    task.insert(QStringLiteral("status"),
                item.status == kCompleted ? QStringLiteral("completed") : QStringLiteral("needsAction"));
    const QString notes = item.description.trimmed();
    // A description of blanks, or of just "nan", counts as none. Otherwise the untrimmed text is
    // sent.
    if (!notes.isEmpty() && notes != u"nan")
        task.insert(QStringLiteral("notes"), item.description);
    if (item.due_date.isValid())
        task.insert(QStringLiteral("due"),
                    QString(item.due_date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000Z")));
    return task;
}

QJsonObject changed_fields(const QJsonObject& wanted, const QJsonObject& current)
{
    QJsonObject changes;
    for (const QString& key : {QStringLiteral("title"), QStringLiteral("status")})
        if (wanted.value(key) != current.value(key))
            changes.insert(key, wanted.value(key));
    // Compared as strings, so missing notes and empty notes are equal and cause no request.
    if (wanted.value(u"notes").toString() != current.value(u"notes").toString())
        changes.insert(QStringLiteral("notes"), wanted.contains(u"notes") ? wanted.value(u"notes") : QJsonValue(QJsonValue::Null));
    // Only the day counts; two missing dates are both invalid and therefore equal. A PATCH leaves
    // absent fields as they are, which is why clearing needs an explicit null.
    if (date_before_t(wanted.value(u"due").toString()) != date_before_t(current.value(u"due").toString()))
        changes.insert(QStringLiteral("due"), wanted.contains(u"due") ? wanted.value(u"due") : QJsonValue(QJsonValue::Null));
    if (changes.contains(u"status") && wanted.value(u"status").toString() == u"needsAction")
        changes.insert(QStringLiteral("completed"), QJsonValue(QJsonValue::Null)); // reopened in Google too
    return changes;
}

std::optional<TodoItem> incoming_task(const QJsonObject& task, const Clock& clock)
{
    const QString id = task.value(u"id").toString();
    if (id.isEmpty())
        return std::nullopt;
    TodoItem item = TodoItem::make(clock);
    // The fallback is for a missing title only; a title that is present but empty stays empty.
    item.title = task.contains(u"title") ? task.value(u"title").toString() : QStringLiteral("Untitled");
    item.description = task.value(u"notes").toString();
    const bool completed = task.value(u"status").toString() == u"completed";
    // Any status other than "completed", even a missing one, becomes pending.
    item.status = completed ? kCompleted : kPending;
    item.google_task_id = id;
    item.due_date = date_before_t(task.value(u"due").toString());
    if (completed) {
        const QDate day = date_before_t(task.value(u"completed").toString());
        if (day.isValid())
            item.completed_at = QDateTime(day, QTime(0, 0));
    }
    return item;
}

QDateTime google_updated(const QJsonObject& task)
{
    return QDateTime::fromString(task.value(u"updated").toString(), Qt::ISODateWithMs).toUTC();
}

QDateTime local_to_utc(const QDateTime& wall_clock)
{
    // Rebuilds the time from its date and clock reading, so a zone attached to the value is
    // ignored and the reading is taken as local time. On a UTC+2 machine 12:00 becomes 10:00 UTC.
    return QDateTime(wall_clock.date(), wall_clock.time(), Qt::LocalTime).toUTC();
}

} // namespace kestrova::todos
