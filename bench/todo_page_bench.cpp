// The to-do page against its references, in one run:
//  - add_todo while Google takes 10 s to answer, against add_todo with Google off (target <= 1.2x);
//  - refresh_data over 5,000 tasks, against one read_csv of the file plus building the
//    cards of the shown list (target <= 3x);
//  - the calendar's month repaint with 5,000 tasks marked, against the shown month's only (target <= 1.2x).
#include "silent_server.h"
#include "core/store/data_manager.h"
#include "modules/todos/models/google_token.h"
#include "modules/todos/models/todo_data_model.h"
#include "modules/todos/widgets/todo_calendar_widget.h"
#include "modules/todos/widgets/todo_item_widget.h"
#include "modules/todos/widgets/todo_tracker_widget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace kestrova;
using namespace kestrova::todos;

namespace {

// Times to-do operations in pairs, a figure and its reference, and prints each pair as a ratio.
// The add and refresh runs write a task file into a temporary folder and open a store or page over
// it, while the calendar runs build their tasks in memory; setup stays outside the timed loops.
// All of them work from the fixed moment kNow, which ties the generated due dates to the day
// shown. Collector keeps the figures as the library reports them and ratio() looks them up by name
// afterwards, so the names registered in main and those passed to ratio() must agree.
const QDateTime kNow(QDate(2025, 3, 12), QTime(9, 30, 0));
// Handed to the model, the page and the cards in place of the machine's clock, so that today is 12
// March 2025 on whatever day the bench runs.
Clock bench_clock() { return [] { return kNow; }; }

using kestrova::bench::SilentServer;

// Row i is due on kNow's day while i < due_today, otherwise on one of 1,000 days counted from 1
// January 2023. That spread also touches kNow's day, at i % 1000 == 801, so 5,000 tasks with
// due_today 25 put 30 on it. The file is closed on return, before a store is opened over it.
void write_tasks(const QString& data_dir, int count, int due_today)
{
    QDir().mkpath(data_dir + QStringLiteral("/todos"));
    QFile file(data_dir + QStringLiteral("/todos/todo_items.csv"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("id,title,description,category,priority,status,due_date,created_at,updated_at,completed_at,"
               "estimated_hours,actual_hours,tags,notes,google_task_id\n");
    const QStringList statuses = values::statuses();
    const QStringList priorities = values::priorities();
    const QStringList categories = values::categories();
    for (int i = 0; i < count; ++i) {
        const QDate due = i < due_today ? kNow.date() : QDate(2023, 1, 1).addDays(i % 1000);
        // The indexes need at least four statuses, four priorities and eight categories. Status
        // and priority step together, so a given status comes with the same priority throughout.
        const QString status = statuses[i % 4];
        // The first arg() fills all three %1 places with the id; the second call fills %2 to %6 in
        // one pass. A task that is not completed gets an empty %6, which keeps its 15 fields in
        // line with the header.
        const QString line = QStringLiteral("%1,Task number %1,Notes for task %1,%2,%3,%4,%5,2023-01-01 08:00:00,"
                                            "2023-01-02 08:00:00,%6,1.5,0.5,tag,local,\n")
                                 .arg(i + 1)
                                 .arg(categories[i % 8], priorities[i % 4], status, due.toString(Qt::ISODate),
                                      status == kCompleted ? QStringLiteral("2023-02-01 08:00:00") : QString());
        file.write(line.toUtf8());
    }
}

// Sets up a Google link whose addresses lead to a local server. options() writes the client
// settings under the data folder and a token at token_path, so it must run before the model is
// built. The object must outlive that model, because the port belongs to its server.
struct GoogleSetup {
    SilentServer server;
    GoogleTasksOptions options(const QString& data_dir, const QString& token_path)
    {
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        QDir().mkpath(data_dir + QStringLiteral("/config"));
        QFile settings(data_dir + QStringLiteral("/config/google_oauth_credentials.json"));
        settings.open(QIODevice::WriteOnly);
        settings.write(QStringLiteral(R"({"installed":{"client_id":"bench","client_secret":"s","auth_uri":"%1/auth","token_uri":"%1/token"}})")
                           .arg(base)
                           .toUtf8());
        settings.close();
        GoogleToken token;
        token.access_token = QStringLiteral("bench-access");
        token.refresh_token = QStringLiteral("bench-refresh");
        // Set from the machine's clock and not from kNow, so the token is a day short of its
        // expiry whenever the bench runs.
        token.expiry = QDateTime::currentDateTimeUtc().addDays(1);
        write_token_file(token_path, token);
        GoogleTasksOptions options;
        options.token_path = token_path;
        options.api.tasks_base = QUrl(base + QStringLiteral("/tasks/v1/"));
        // Above the 10 s the server takes, so a request is not cut off before that time is up.
        options.api.request_timeout_ms = 11000;
        return options;
    }
};

// Both add benchmarks run through here and differ in google_on alone, so their ratio shows what
// the link adds to add_todo.
void run_adds(benchmark::State& state, bool google_on)
{
    QTemporaryDir dir;
    const QString data_dir = dir.filePath(QStringLiteral("data"));
    write_tasks(data_dir, 200, 0);
    // Declared before data and store: locals are destroyed in reverse order, so the server is
    // still there while the model is torn down.
    std::unique_ptr<GoogleSetup> google;
    GoogleTasksOptions options;
    options.token_path = dir.filePath(QStringLiteral("token.json"));
    if (google_on) {
        google = std::make_unique<GoogleSetup>();
        options = google->options(data_dir, dir.filePath(QStringLiteral("token.json")));
    }
    auto data = std::make_unique<DataManager>(data_dir);
    auto store = std::make_unique<TodoDataModel>(data.get(), options, bench_clock());
    // Without this check a link that failed to come up would time the same case twice and give a
    // ratio near 1. An error set before the loop makes the library run no iterations.
    if (store->is_google_tasks_available() != google_on)
        state.SkipWithError("Google link not as wanted");
    TodoItem todo = TodoItem::make(bench_clock());
    todo.title = QStringLiteral("Benchmark task");
    for (auto _ : state) {
        if (!store->add_todo(todo))
            state.SkipWithError("add_todo failed");
    }
}

void BM_AddWithGoogleOff(benchmark::State& state) { run_adds(state, false); }
void BM_AddWhileGoogleTakes10s(benchmark::State& state) { run_adds(state, true); }

constexpr int kTasks = 5000;
constexpr int kDueToday = 25;

// Opens the page over 5,000 tasks with the "Today" list in front. The members are destroyed from
// the last to the first, so the page goes before the store it points to, and the store before its
// folder.
struct PageSetup {
    QTemporaryDir dir;
    std::unique_ptr<DataManager> data;
    std::unique_ptr<TodoTrackerWidget> page;
    PageSetup()
    {
        const QString data_dir = dir.filePath(QStringLiteral("data"));
        write_tasks(data_dir, kTasks, kDueToday);
        data = std::make_unique<DataManager>(data_dir);
        GoogleTasksOptions options;
        options.token_path = dir.filePath(QStringLiteral("token.json"));
        page = std::make_unique<TodoTrackerWidget>(data.get(), AppConfig{}, nullptr, options, bench_clock());
        page->resize(1280, 860);
        page->main_tabs()->setCurrentIndex(1);
        page->task_tabs()->setCurrentIndex(1); // "Today"
        page->show();
        // Works off the first show and layout here, so that they do not fall into the first timed
        // iteration.
        QApplication::processEvents();
    }
};

void BM_RefreshData5000(benchmark::State& state)
{
    PageSetup setup;
    for (auto _ : state) {
        setup.page->refresh_data();
        // No event loop runs between iterations, so widgets given to deleteLater would pile up.
        // Delivering their events here frees them and counts that cost, as the reference counts
        // its qDeleteAll.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The floor: one read of the file and the cards of the shown list.
void BM_ReadPlusShownCards(benchmark::State& state)
{
    PageSetup setup;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    for (auto _ : state) {
        const Table table = setup.data->read_csv(QStringLiteral("todos"), QStringLiteral("todo_items.csv"), todo_columns());
        const int due = table.column_index(QStringLiteral("due_date"));
        QList<TodoItemWidget*> cards;
        for (qsizetype row = 0; row < table.row_count(); ++row)
            if (due_date_of(table.cell(row, due)) == kNow.date()) {
                auto* card = new TodoItemWidget(TodoItem::from_dict(table, row, bench_clock()), bench_clock(), &host);
                layout->addWidget(card);
                cards << card;
            }
        benchmark::DoNotOptimize(cards.size());
        // Deleting a card also takes it out of the host and its layout, so the next iteration
        // starts with an empty list.
        qDeleteAll(cards);
    }
}

// Sets the marks once and then times painting alone; all_tasks decides whether days outside the
// shown month carry tasks too.
void run_month_repaint(benchmark::State& state, bool all_tasks)
{
    CustomTodoCalendar calendar;
    calendar.resize(700, 600);
    calendar.setSelectedDate(kNow.date());
    calendar.show();
    QHash<QDate, QList<TodoItem>> by_day;
    for (int i = 0; i < kTasks; ++i) {
        TodoItem task = TodoItem::make(bench_clock());
        task.status = i % 3 ? kPending : kCompleted;
        // With all tasks, 5,000 over 1,600 days give three or four a day from 1 January 2021 to 19
        // May 2025, a span that includes the shown March 2025.
        task.due_date = all_tasks ? QDate(2021, 1, 1).addDays(i % 1600) : QDate(2025, 3, 1).addDays(i % 31);
        if (all_tasks || task.due_date.month() == 3)
            by_day[task.due_date].append(task);
    }
    if (!all_tasks) // only the shown month's tasks, in the same number per day as with all
        for (auto it = by_day.begin(); it != by_day.end(); ++it)
            it->resize(qMin<qsizetype>(it->size(), 4));
    calendar.set_task_data(by_day, QStringLiteral("dark"));
    QApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar.grab()); // paints every cell of the month
}

void BM_MonthRepaintWith5000(benchmark::State& state) { run_month_repaint(state, true); }
void BM_MonthRepaintWithMonthOnly(benchmark::State& state) { run_month_repaint(state, false); }

class Collector : public benchmark::ConsoleReporter {
public:
    // Stores the time per iteration in the unit the benchmark was registered with, here
    // milliseconds, then lets the base class print its usual table.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void ratio(const Collector& c, const char* figure, const char* reference, double target)
{
    const auto find = [&](const char* name) {
        // A fixed iteration count is part of the reported name, as in
        // "RefreshData5000/iterations:10". The name must therefore be followed by '/', which also
        // stops a longer name with the same beginning from matching. A name that did not run gives
        // 0.
        for (const auto& [key, value] : c.times)
            if (key.rfind(name, 0) == 0 && key.size() > std::strlen(name) && key[std::strlen(name)] == '/')
                return value;
        return 0.0;
    };
    const double f = find(figure), r = find(reference);
    std::printf("%-28s %10.3f ms  reference %-26s %10.3f ms  ratio %.2fx  target <= %.1fx  %s\n", figure, f,
                reference, r, f / r, target, f / r <= target ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    // The two add runs share a fixed count because each add changes the store: left to choose, the
    // library could give the faster one more adds. Dropping Iterations() would also remove the '/'
    // that ratio() looks for.
    benchmark::RegisterBenchmark("AddWithGoogleOff", BM_AddWithGoogleOff)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("AddWhileGoogleTakes10s", BM_AddWhileGoogleTakes10s)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("RefreshData5000", BM_RefreshData5000)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("ReadPlusShownCards", BM_ReadPlusShownCards)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("MonthRepaintWith5000", BM_MonthRepaintWith5000)->Unit(benchmark::kMillisecond)->Iterations(50);
    benchmark::RegisterBenchmark("MonthRepaintWithMonthOnly", BM_MonthRepaintWithMonthOnly)->Unit(benchmark::kMillisecond)->Iterations(50);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n");
    // The figure comes first and its reference second; swapping them would turn the ratio upside
    // down.
    ratio(collector, "AddWhileGoogleTakes10s", "AddWithGoogleOff", 1.2);
    ratio(collector, "RefreshData5000", "ReadPlusShownCards", 3.0);
    ratio(collector, "MonthRepaintWith5000", "MonthRepaintWithMonthOnly", 1.2);
    return 0;
}
