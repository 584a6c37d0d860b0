/*
 * Scans six kinds of stored records for a term and turns each matching row into a SearchResult. A
 * table of ModuleSearch entries says for each file what to read, which columns to compare and how
 * to build the hit, so the loop in search() knows nothing of a particular module. run() calls
 * search() on the worker thread and hands the list over in one signal, while searchable_modules()
 * gives callers the names that the constructor's module list is checked against. The data manager
 * is held as a plain pointer and must stay alive until the run ends.
 */
#include "shell/search/search_worker.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"
#include "core/table/table.h"

#include <QLoggingCategory>

#include <functional>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSearchWorker, "src.ui.global_search.SearchWorker")

namespace kestrova {

namespace {

// Describes one searched file. entry is the name used for filtering, while module and file are
// what the store and the log get. columns has to list each column that matched, make or extra_text
// reads, so extend it together with them. make may throw, which ends the search of that module
// only.
struct ModuleSearch {
    QString entry;
    QString module;
    QString file;
    QStringList columns;
    QStringList matched;
    std::function<SearchResult(const Table&, qsizetype)> make;
    // Texts matched besides the matched columns.
    std::function<QString(const Table&, qsizetype)> extra_text = {};
};

// The list serves twice: as columns to read from the income file and as the source names shown and
// searched. Its order is the order in which the sources appear in a hit.
const QStringList kIncomeSources = {u"zomato"_s,   u"swiggy"_s,   u"shadow_fax"_s,    u"pc_repair"_s,
                                    u"settings"_s, u"youtube"_s,  u"gp_links"_s,      u"id_sales"_s,
                                    u"other_sources"_s, u"extra_work"_s};

QString text(const Table& table, qsizetype row, const QString& column)
{
    return table.cell(row, column).to_display_text();
}

// A number cell, or a numeric text; a cell that is neither fails the module.
double number(const Table& table, qsizetype row, const QString& column)
{
    const Cell cell = table.cell(row, column);
    if (cell.is_missing())
        return 0.0;
    // A missing cell has already returned 0 here, so only a cell that has content but no numeric
    // value gets to the throw.
    if (const auto value = cell.to_double())
        return *value;
    throw std::runtime_error(QStringLiteral("%1 is not a number: %2").arg(column, cell.to_display_text()).toStdString());
}

QString date_text(const Table& table, qsizetype row, const QString& column)
{
    const Cell cell = table.cell(row, column);
    if (cell.kind() == CellKind::DateTime) {
        const QDateTime when = cell.datetime_value();
        // Midnight counts as a date without a time and is shown as the date alone; a time of 09:30
        // adds " 09:30:00". Cells of another kind keep their display text, so a date stored as
        // text is not reformatted.
        return when.time() == QTime(0, 0) ? when.toString(u"yyyy-MM-dd"_s) : when.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    }
    return cell.to_display_text();
}

// The sources a day's income came from: those with a non-zero amount.
QString income_sources(const Table& table, qsizetype row)
{
    QStringList names;
    // A cell without a numeric value counts as zero here instead of throwing as number() does, so
    // it only drops that source. Underscores become spaces before the match too: "shadow fax"
    // finds a day with that income, whereas "shadow_fax" has to occur in the notes.
    for (const QString& key : kIncomeSources)
        if (table.cell(row, key).to_double().value_or(0.0) != 0.0)
            names << QString(key).replace(u'_', u' ');
    return names.join(u", "_s);
}

// Accepts the flag as a bool, a number or a text: 2 and " Yes " are true, "done" is false.
bool is_true(const Cell& cell)
{
    if (cell.kind() == CellKind::Bool)
        return cell.bool_value();
    if (cell.is_number())
        return cell.to_double().value_or(0) != 0;
    const QString t = cell.to_display_text().trimmed().toLower();
    return t == u"true"_s || t == u"1"_s || t == u"yes"_s;
}

// The expense file keeps its free text in `notes`, and the income file its
// amount in `earned` and its sources as per-source columns; the searches read
// the columns the files really have.
const QList<ModuleSearch>& module_searches()
{
    // Built on the first call, and C++ runs that initialisation once even if two threads arrive
    // together. The order of the entries is the order of the results and of searchable_modules().
    static const QList<ModuleSearch> searches = {
        {u"Expenses"_s, u"expenses"_s, u"expenses.csv"_s,
         {u"id"_s, u"amount"_s, u"category"_s, u"notes"_s, u"date"_s}, {u"notes"_s, u"category"_s},
         [](const Table& t, qsizetype r) {
             return SearchResult{u"Expenses"_s, u"Expense"_s, text(t, r, u"notes"_s),
                                 format_money_plain(number(t, r, u"amount"_s)) + u" - "_s + text(t, r, u"category"_s),
                                 date_text(t, r, u"date"_s), text(t, r, u"id"_s)};
         }},
        {u"Income"_s, u"income"_s, u"income_records.csv"_s,
         QStringList{u"id"_s, u"earned"_s, u"notes"_s, u"date"_s} + kIncomeSources, {u"notes"_s},
         [](const Table& t, qsizetype r) {
             return SearchResult{u"Income"_s, u"Income"_s, text(t, r, u"notes"_s),
                                 format_money_plain(number(t, r, u"earned"_s)) + u" - "_s + income_sources(t, r),
                                 date_text(t, r, u"date"_s), text(t, r, u"id"_s)};
         },
         income_sources},
        {u"To-Do"_s, u"todos"_s, u"todo_items.csv"_s,
         {u"id"_s, u"title"_s, u"description"_s, u"status"_s, u"priority"_s}, {u"title"_s, u"description"_s},
         [](const Table& t, qsizetype r) {
             return SearchResult{u"To-Do"_s, u"Task"_s, text(t, r, u"title"_s),
                                 text(t, r, u"status"_s) + u" - "_s + text(t, r, u"priority"_s) + u" Priority"_s,
                                 QString(), text(t, r, u"id"_s)};
         }},
        {u"Investments"_s, u"investments"_s, u"investments.csv"_s,
         {u"id"_s, u"symbol"_s, u"name"_s, u"current_value"_s, u"profit_loss"_s}, {u"symbol"_s, u"name"_s},
         [](const Table& t, qsizetype r) {
             return SearchResult{u"Investments"_s, u"Investment"_s,
                                 text(t, r, u"symbol"_s) + u" - "_s + text(t, r, u"name"_s),
                                 format_money_plain(number(t, r, u"current_value"_s)) + u" (P&L: "_s
                                     + format_money_plain(number(t, r, u"profit_loss"_s)) + u")"_s,
                                 QString(), text(t, r, u"id"_s)};
         }},
        {u"Habits"_s, u"habits"_s, u"habit_records.csv"_s,
         {u"id"_s, u"habit_name"_s, u"is_completed"_s, u"date"_s}, {u"habit_name"_s},
         [](const Table& t, qsizetype r) {
             return SearchResult{u"Habits"_s, u"Habit"_s, text(t, r, u"habit_name"_s),
                                 is_true(t.cell(r, u"is_completed"_s)) ? u"✅ Completed"_s : u"⏳ Pending"_s,
                                 date_text(t, r, u"date"_s), text(t, r, u"id"_s)};
         }},
        {u"Budget"_s, u"budget"_s, u"budget_plans.csv"_s,
         {u"id"_s, u"name"_s, u"budget_type"_s, u"budget_health_score"_s}, {u"name"_s},
         [](const Table& t, qsizetype r) {
             return SearchResult{u"Budget"_s, u"Budget Plan"_s, text(t, r, u"name"_s),
                                 text(t, r, u"budget_type"_s) + u" - Health: "_s
                                     + format_fixed(number(t, r, u"budget_health_score"_s), 1) + u"%"_s,
                                 QString(), text(t, r, u"id"_s)};
         }},
    };
    return searches;
}

} // namespace

const QStringList& searchable_modules()
{
    static const QStringList entries = [] {
        QStringList list;
        for (const auto& search : module_searches())
            list << search.entry;
        return list;
    }();
    return entries;
}

SearchWorker::SearchWorker(DataManager* data_manager, const QString& search_term, const QStringList& search_modules,
                           QObject* parent)
    : QThread(parent), data_manager_(data_manager), term_(search_term), modules_(search_modules)
{
    // The signal is emitted from the worker thread, so a receiver living in another thread gets a
    // queued copy of the list, for which Qt needs the list's meta type.
    qRegisterMetaType<QList<kestrova::SearchResult>>();
}

QList<SearchResult> SearchWorker::search() const
{
    QList<SearchResult> results;
    const QString term = term_.toLower();
    for (const auto& search : module_searches()) {
        if (!modules_.contains(search.entry))
            continue;
        // The try block is inside the loop so that a failure costs one module. If the third
        // matching expense has an unreadable amount, the first two hits stay, the remaining
        // expense rows are skipped and the income search still runs. An unreadable amount in a row
        // that does not match goes unnoticed, since make runs on hits only.
        try {
            const Table table = data_manager_->read_csv(search.module, search.file, search.columns);
            for (qsizetype row = 0; row < table.row_count(); ++row) {
                // Both sides are lower-cased, and a row is added once however many of its columns
                // match.
                const bool hit = std::any_of(search.matched.cbegin(), search.matched.cend(), [&](const QString& column) {
                    return text(table, row, column).toLower().contains(term);
                }) || (search.extra_text && search.extra_text(table, row).toLower().contains(term));
                if (hit)
                    results.append(search.make(table, row));
            }
        } catch (const std::exception& e) {
            qCCritical(lcSearchWorker).noquote()
                << u"Error searching in module %1: %2"_s.arg(search.module, QString::fromUtf8(e.what()));
        }
    }
    return results;
}

void SearchWorker::run()
{
    QList<SearchResult> results;
    try {
        results = search();
    } catch (...) {
        // An exception leaving run() would end the program. search() handles std::exception for
        // each module itself, so this covers what is thrown outside that block or is of another
        // type; the signal still goes out, with an empty list, and the receiver is not left
        // waiting.
        results.clear();
    }
    emit search_completed(results);
}

} // namespace kestrova
