#include "support/google_test_fixture.h"

#include "support/log_capture.h"

#include <QJsonDocument>
#include <QThread>

namespace kestrova::todos::testing {
namespace {

using ::kestrova::testing::LogCapture;

class TodoGoogleSyncTest : public GoogleFixture {
protected:
    // Returns a store whose start-up import has already finished. The token must exist before the
    // store is built, since availability is checked right after construction. Draining the queue
    // here matters for callers that inject a delay or failure next: the import's listing request
    // would otherwise use it up in place of the request under test.
    std::unique_ptr<TodoDataModel> connected_store()
    {
        signed_in_token();
        auto store = make_store(options());
        EXPECT_TRUE(store->is_google_tasks_available());
        wait_for_queue(*store);
        return store;
    }
    // The queue runs in order: a job queued now finishes after all earlier ones.
    void wait_for_queue(TodoDataModel& store)
    {
        bool done = false;
        // The job runs on the link's side and only posts back to the store's thread, so `done` is
        // written and read on one thread. Posting to the store itself also puts the marker behind
        // results that earlier jobs posted to it in the same way.
        store.google_link()->enqueue([&](GoogleTasksApi&) {
            QMetaObject::invokeMethod(&store, [&] { done = true; }, Qt::QueuedConnection);
        });
        EXPECT_TRUE(wait_until([&] { return done; }));
    }
    QString google_id_of(TodoDataModel& store, qint64 id) { return store.get_todo_by_id(id)->google_task_id; }
};

TEST_F(TodoGoogleSyncTest, AnAddIsWrittenAtOnceAndItsGoogleIdFollows)
{
    auto store = connected_store();
    // The delay is used by the next request, here the one creating the task. It opens a 300 ms
    // window in which the row exists without a Google id, which the check right after the add
    // relies on.
    google.delay_next(1, 300); // Google is slow to create it
    TodoItem todo = item(QStringLiteral("Buy milk"));
    todo.description = QStringLiteral("Two litres");
    todo.due_date = QDate(2025, 3, 9);
    ASSERT_TRUE(store->add_todo(todo));
    EXPECT_TRUE(google_id_of(*store, 1).isEmpty()) << "the row does not wait for Google";
    wait_for_queue(*store);
    const QString google_id = google_id_of(*store, 1);
    ASSERT_FALSE(google_id.isEmpty());
    const QJsonObject remote = google.task(QStringLiteral("@default"), google_id);
    EXPECT_EQ(remote.value(u"title").toString(), QStringLiteral("Buy milk"));
    EXPECT_EQ(remote.value(u"notes").toString(), QStringLiteral("Two litres"));
    // A due date without a time travels as midnight UTC of the same calendar day, so 9 March must
    // not shift to the 8th or 10th in another time zone.
    EXPECT_EQ(remote.value(u"due").toString(), QStringLiteral("2025-03-09T00:00:00.000Z"));
    EXPECT_EQ(remote.value(u"status").toString(), QStringLiteral("needsAction"));
}

TEST_F(TodoGoogleSyncTest, ARowDeletedBeforeGoogleAnswersTakesTheGoogleCopyWithIt)
{
    auto store = connected_store();
    // Keeps the create request unanswered while the row is deleted, so at that moment the store
    // has no Google id it could use for removing the copy.
    google.delay_next(1, 300);
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("Short-lived"))));
    ASSERT_TRUE(store->delete_todo(1));
    wait_for_queue(*store);
    // Work queued while the first wait is running lands behind that wait's marker. The second
    // marker covers such follow-up work, here the removal of the copy whose id arrived late.
    wait_for_queue(*store);
    EXPECT_TRUE(google.tasks(QStringLiteral("@default")).isEmpty());
}

TEST_F(TodoGoogleSyncTest, ImportAddsOnlyNewTasksAndTwoStoresNeverImportTwice)
{
    // Month 13 and day 45 cannot be parsed. The task must still be imported, just without a due
    // date, and its markup must be kept as plain characters.
    google.add_task(QStringLiteral("@default"), {{QStringLiteral("title"), QStringLiteral("<b>Bold</b> & co")},
                                                  {QStringLiteral("due"), QStringLiteral("2025-13-45T00:00:00.000Z")}});
    google.add_task(QStringLiteral("@default"), {{QStringLiteral("title"), QString()}});
    google.add_task(QStringLiteral("@default"),
                    {{QStringLiteral("title"), QStringLiteral("Done")}, {QStringLiteral("status"), QStringLiteral("completed")},
                     {QStringLiteral("completed"), QStringLiteral("2025-03-01T15:20:00.000Z")}});
    signed_in_token();
    // The spy has to exist before the stores do, because the refusal of the empty title is
    // reported during the import that construction starts.
    QSignalSpy errors(data.get(), &DataManager::error_occurred);
    auto first = make_store(options());
    auto second = make_store(options()); // built before the first store's import has run
    wait_for_queue(*first);
    wait_for_queue(*second);
    const Table table = first->get_all_todos();
    ASSERT_EQ(table.row_count(), 2) << "the empty title is refused, nothing is doubled";
    const TodoItem bold = *first->get_todo_by_id(1);
    EXPECT_EQ(bold.title, QStringLiteral("<b>Bold</b> & co"));
    EXPECT_FALSE(bold.due_date.isValid());
    const TodoItem done = *first->get_todo_by_id(2);
    EXPECT_EQ(done.status, kCompleted);
    // Only the date of Google's completion stamp is kept: 15:20 UTC on 1 March becomes local
    // midnight of 1 March.
    EXPECT_EQ(done.completed_at, QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
    EXPECT_TRUE(errors.contains(QVariantList{QStringLiteral("Validation errors: Title is required")}));
}

TEST_F(TodoGoogleSyncTest, BuildingAStoreWaitsForNoGoogleCall)
{
    google.add_task(QStringLiteral("@default"), {{QStringLiteral("title"), QStringLiteral("Slow to list")}});
    signed_in_token();
    google.delay_next(1, 1500); // Google takes its time with the listing
    auto store = make_store(options());
    // The listing is still held back by the 1500 ms delay, so zero rows shows that the constructor
    // returned without it. The local task then takes id 1 and the imported one id 2, an order that
    // would be reversed if construction had waited.
    EXPECT_EQ(store->get_all_todos().row_count(), 0) << "the import runs after construction";
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("Local while waiting"))));
    wait_for_queue(*store);
    const Table table = store->get_all_todos();
    ASSERT_EQ(table.row_count(), 2);
    EXPECT_EQ(store->get_todo_by_id(2)->title, QStringLiteral("Slow to list"));
}

TEST_F(TodoGoogleSyncTest, ANewerGoogleEditSurvivesAFullSync)
{
    auto store = connected_store();
    // Backdates the store's clock by two days, so the row is stamped older than the `updated` time
    // given to the remote task below. That difference decides which side wins.
    now = QDateTime::currentDateTime().addDays(-2);
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("Local title"))));
    wait_for_queue(*store);
    const QString google_id = google_id_of(*store, 1);
    // Starts from the full stored task because `set_task` matches by id and replaces the whole
    // object; a fresh object with only the changed keys would lose the rest.
    QJsonObject remote = google.task(QStringLiteral("@default"), google_id);
    remote.insert(QStringLiteral("title"), QStringLiteral("Edited in Google"));
    remote.insert(QStringLiteral("status"), QStringLiteral("completed"));
    remote.insert(QStringLiteral("completed"), QStringLiteral("2025-03-10T08:00:00.000Z"));
    remote.insert(QStringLiteral("updated"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    google.set_task(QStringLiteral("@default"), remote);
    now = QDateTime::currentDateTime();

    const QVariantMap result = wait_for(store->full_sync_google_tasks());
    EXPECT_EQ(result.value(QStringLiteral("from_google")).toInt(), 0);
    // The linked row counts as handled towards Google even though Google's newer title wins.
    // Nothing is counted from Google because no new row is added.
    EXPECT_EQ(result.value(QStringLiteral("to_google")).toInt(), 1);
    const TodoItem local = *store->get_todo_by_id(1);
    EXPECT_EQ(local.title, QStringLiteral("Edited in Google"));
    EXPECT_EQ(local.status, kCompleted);
    EXPECT_EQ(local.completed_at, QDateTime(QDate(2025, 3, 10), QTime(0, 0)));
    EXPECT_EQ(google.task(QStringLiteral("@default"), google_id).value(u"title").toString(),
              QStringLiteral("Edited in Google"));
}

TEST_F(TodoGoogleSyncTest, ANewerLocalEditSendsOnlyWhatChanged)
{
    // An `updated` time in 2020 makes the local edit the newer one, so it is sent rather than
    // overwritten.
    const QString google_id = google.add_task(
        QStringLiteral("@default"), {{QStringLiteral("title"), QStringLiteral("Plan trip")},
                                     {QStringLiteral("status"), QStringLiteral("needsAction")},
                                     {QStringLiteral("updated"), QStringLiteral("2020-01-01T00:00:00.000Z")}});
    auto store = connected_store(); // imports the task
    ASSERT_EQ(google_id_of(*store, 1), google_id);
    TodoItem todo = *store->get_todo_by_id(1);
    todo.description = QStringLiteral("Book the train");
    todo.priority = QStringLiteral("High"); // stays local
    // Drops the import's requests, so the patches collected below come from the edit alone.
    google.clear_requests();
    ASSERT_TRUE(store->update_todo(1, todo));
    wait_for_queue(*store);
    QList<QJsonObject> patches;
    for (const auto& request : google.requests())
        if (request.method == u"PATCH")
            patches << QJsonDocument::fromJson(request.body).object();
    ASSERT_EQ(patches.size(), 1);
    // Comparing the whole object proves that the unchanged title and status are left out, and that
    // the priority is not sent in some other form.
    EXPECT_EQ(patches[0], (QJsonObject{{QStringLiteral("notes"), QStringLiteral("Book the train")}}));

    // The export sends nothing for a task Google already matches.
    google.clear_requests();
    const QVariantMap results = wait_for(store->sync_to_google_tasks()).value(QStringLiteral("results")).toMap();
    EXPECT_EQ(results.value(QStringLiteral("1")).toString(), QStringLiteral("updated"));
    // The prefix "/" matches every path, so this counts all PATCH requests. The result above still
    // says "updated" although none was sent.
    EXPECT_EQ(google.count(QStringLiteral("PATCH"), QStringLiteral("/")), 0);
}

TEST_F(TodoGoogleSyncTest, TheExportWritesNewIdsInOneWriteAndKeepsUpdatedAt)
{
    // The file lacks most columns, `google_task_id` among them, so both rows count as not yet
    // linked and the export has to create them.
    write_file("id,title,status,updated_at\n1,A,Pending,2025-03-01 10:00:00\n2,B,Cancelled,2025-03-02 10:00:00\n");
    auto store = connected_store();
    // Attached after the start-up import, so the single write counted below belongs to the export,
    // which stores both new ids together.
    QSignalSpy writes(data.get(), &DataManager::data_changed);
    const QVariantMap results = wait_for(store->sync_to_google_tasks()).value(QStringLiteral("results")).toMap();
    EXPECT_EQ(results.value(QStringLiteral("1")).toString(), QStringLiteral("created"));
    EXPECT_EQ(results.value(QStringLiteral("2")).toString(), QStringLiteral("created"));
    EXPECT_EQ(writes.count(), 1);
    // Storing a Google id is not an edit by the user, so the row keeps its stamp from the file,
    // not the time of the export.
    EXPECT_EQ(store->get_todo_by_id(2)->updated_at, QDateTime(QDate(2025, 3, 2), QTime(10, 0)));
    const QJsonObject cancelled = google.task(QStringLiteral("@default"), google_id_of(*store, 2));
    // A cancelled task is sent as open, and its empty description is left out instead of being
    // sent as an empty text.
    EXPECT_EQ(cancelled.value(u"status").toString(), QStringLiteral("needsAction"));
    EXPECT_FALSE(cancelled.contains(u"notes"));
}

TEST_F(TodoGoogleSyncTest, GoogleFailuresNeverStopALocalChange)
{
    auto store = connected_store();
    // Each attempt takes one failure from the list. A fourth attempt would succeed and fill in the
    // id, so the empty id below also shows that the link gives up within three.
    google.fail_next(3, 500);
    ASSERT_TRUE(store->add_todo(item(QStringLiteral("Offline"))));
    wait_for_queue(*store);
    EXPECT_TRUE(google_id_of(*store, 1).isEmpty());
    EXPECT_EQ(store->get_all_todos().row_count(), 1);
}

TEST_F(TodoGoogleSyncTest, ARefusedRefreshDisconnectsAndDeletesTheToken)
{
    const GoogleToken token = signed_in_token(-10);
    // The refresh token has to be revoked before the store is built, because the first job would
    // otherwise trade it for a new access token and stay connected.
    google.revoke_refresh_token(token.refresh_token);
    auto store = make_store(options());
    QSignalSpy gone(store->google_link(), &GoogleTasksIntegration::disconnected);
    ASSERT_TRUE(store->is_google_tasks_available()) << "refreshable until Google says otherwise";
    ASSERT_TRUE(wait_until([&] { return gone.count() > 0; }));
    EXPECT_FALSE(store->is_google_tasks_available());
    EXPECT_FALSE(QFile::exists(token_path()));
    EXPECT_EQ(store->get_google_tasks_status().value(QStringLiteral("status_message")).toString(),
              QStringLiteral("🔗 Ready to connect - Click 'Connect Google Tasks'"));
}

TEST_F(TodoGoogleSyncTest, CancelStopsAnImportBeforeItWrites)
{
    auto store = connected_store();
    google.add_task(QStringLiteral("@default"), {{QStringLiteral("title"), QStringLiteral("Later")}});
    // Holds the listing back, so the cancel arrives while the import is still waiting for its
    // answer and has written no row.
    google.delay_next(1, 300);
    GoogleJob* job = store->sync_from_google_tasks(true);
    job->cancel();
    const QVariantMap result = wait_for(job);
    EXPECT_TRUE(result.value(QStringLiteral("cancelled")).toBool());
    EXPECT_EQ(store->get_all_todos().row_count(), 0);
}

TEST_F(TodoGoogleSyncTest, AFirstImportOfManyTasksWritesTheFileOnceOffTheWindowThread)
{
    for (int i = 1; i <= 500; ++i)
        google.add_task(QStringLiteral("@default"), {{QStringLiteral("title"), QStringLiteral("Task %1").arg(i)}});
    signed_in_token();
    // Filled on the writing thread without a lock. Reading it is fine after `wait_for_queue`,
    // whose marker job runs behind the import. `watcher` is declared later and so destroyed first,
    // which ends the connection before this list goes.
    QList<Qt::HANDLE> writers;
    QObject watcher;
    // Direct, so each write is seen on the thread that made it.
    QObject::connect(data.get(), &DataManager::data_changed, &watcher, [&writers](const QString& module, const QString& operation) {
        if (module == u"todos" && operation == u"write")
            writers.append(QThread::currentThreadId());
    }, Qt::DirectConnection);
    auto store = make_store(options());
    wait_for_queue(*store);
    EXPECT_EQ(store->get_all_todos().row_count(), 500);
    ASSERT_EQ(writers.size(), 1) << "one write for the whole import";
    EXPECT_NE(writers.first(), QThread::currentThreadId()) << "written on the link's worker, not the window's thread";
    // A second import finds every task linked and writes nothing.
    GoogleJob* again = store->sync_from_google_tasks(false);
    EXPECT_EQ(wait_for(again).value(QStringLiteral("added")).toInt(), 0);
    EXPECT_EQ(store->get_all_todos().row_count(), 500);
    EXPECT_EQ(writers.size(), 1);
}

} // namespace
} // namespace kestrova::todos::testing
