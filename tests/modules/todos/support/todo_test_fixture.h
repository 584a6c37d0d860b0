/*
 * Gives a test a temporary data folder, a DataManager on it and a clock that stands still until
 * the test assigns `now`. SetUp creates the DataManager, and file_path, write_file and make_store
 * need it, so derived fixtures call it first. Stores from make_store work on that one DataManager
 * and read `now` through a lambda. Asynchronous results are awaited with wait_until, which turns
 * the event loop on the test's own thread.
 */
#pragma once

#include "core/store/data_manager.h"
#include "modules/todos/models/todo_data_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QDateTime& stamp, std::ostream* os) { *os << stamp.toString(Qt::ISODate).toStdString(); }

namespace kestrova::todos::testing {

// A data folder in a temporary directory with a store on a settable clock.
class TodoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = std::make_unique<DataManager>(dir.filePath(QStringLiteral("data")));
        data->set_clock([this] { return now; });
    }

    GoogleTasksOptions offline_options() const
    {
        GoogleTasksOptions options;
        options.token_path = dir.filePath(QStringLiteral("token.json"));
        return options;
    }

    std::unique_ptr<TodoDataModel> make_store(GoogleTasksOptions options)
    {
        return std::make_unique<TodoDataModel>(data.get(), std::move(options), [this] { return now; });
    }
    std::unique_ptr<TodoDataModel> make_store() { return make_store(offline_options()); }

    QString file_path() const { return data->get_file_path(QStringLiteral("todos"), QStringLiteral("todo_items.csv")); }
    QByteArray file_bytes() const
    {
        QFile file(file_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write_file(const QByteArray& bytes) const
    {
        QFile file(file_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    TodoItem item(const QString& title) const
    {
        TodoItem todo = TodoItem::make([this] { return now; });
        todo.title = title;
        return todo;
    }

    // The job must still be running when it gets here: the signal is connected now, so an earlier
    // one would be missed. If the deadline passes, the expectation fails and the returned map is
    // empty.
    QVariantMap wait_for(GoogleJob* job)
    {
        QVariantMap result;
        bool done = false;
        QObject::connect(job, &GoogleJob::finished, job, [&](const QVariantMap& r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(wait_until([&] { return done; }));
        return result;
    }

    // Runs the event loop until `ready` holds (or a generous deadline passes).
    static bool wait_until(const std::function<bool()>& ready, int deadline_ms = 20000)
    {
        QDeadlineTimer deadline(deadline_ms);
        // The condition is asked before the deadline, so one that already holds succeeds without
        // an event being handled.
        while (!ready()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // Members are destroyed in reverse order: the DataManager goes first, while `now` and its
    // folder still exist.
    QTemporaryDir dir;
    QDateTime now{QDate(2025, 3, 12), QTime(9, 30, 0)};
    std::unique_ptr<DataManager> data;
};

} // namespace kestrova::todos::testing
