/*
 * Writes a category pair into two files of the analyser: a CSV table with one row per pair, and a
 * JSON list in which sub-categories point to their main category by id. The table comes first and
 * decides the outcome; the tree follows only when the table step succeeded. Both steps read the
 * current file, look for the pair, add what is missing and replace the file through a temporary
 * one. Replacement errors travel as text, where an empty string means success.
 */
#include "core/analyser/category_synchronizer.h"

#include "core/base/atomic_file.h"
#include "core/base/iso_time.h"
#include "core/table/csv_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCategorySync, "src.utils.category_sync.CategorySynchronizer")

namespace kestrova::analyser {

namespace {

using ordered_json = nlohmann::ordered_json;

// Creates the target's folder if needed, writes through a file beside the target and removes that
// file when the replacement did not happen. An empty return value means the new content is in
// place.
QString replace_whole(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return u"cannot create the folder of "_s + path;
    const QString temp = path + u".tmp"_s;
    const auto result = atomic_file::replace_file(path, temp, bytes);
    if (!result.replaced)
        QFile::remove(temp);
    return result.error;
}

QString cell_text(const Table& table, qsizetype row, const QString& column)
{
    return table.cell(row, column).to_display_text();
}

} // namespace

// The data folder is created but not kept; the file paths are built from the analyser folder
// alone.
CategorySynchronizer::CategorySynchronizer(const QString& data_folder, const QString& analyser_folder, Clock clock)
    : analyser_folder_(analyser_folder), clock_(std::move(clock))
{
    QDir().mkpath(data_folder);
    QDir().mkpath(QDir(analyser_folder_).filePath(u"data/expenses"_s));
}

QString CategorySynchronizer::categories_file() const
{
    return QDir(analyser_folder_).filePath(u"data/expenses/categories.csv"_s);
}

QString CategorySynchronizer::ml_categories_file() const
{
    return QDir(analyser_folder_).filePath(u"bank_analyzer_config/ml_data/ml_categories.json"_s);
}

QDateTime CategorySynchronizer::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

// "Food & Dining" becomes "food_and_dining". Blanks are not added around the replaced sign, so
// "R&D" becomes "randd".
QString CategorySynchronizer::name_key(const QString& name)
{
    return name.toLower().replace(u' ', u'_').replace(u"&"_s, u"and"_s);
}

// A pair already in the table also returns no error, so the tree is still updated and a pair
// missing only there gets filled in.
std::pair<bool, QString> CategorySynchronizer::add_category_to_both(const QString& category,
                                                                   const QString& sub_category)
{
    const QString error = add_to_table(category, sub_category);
    if (!error.isEmpty()) {
        qCCritical(lcCategorySync).noquote() << u"Error adding category to both: "_s + error;
        return {false, u"Failed to add category: "_s + error};
    }
    add_to_tree(category, sub_category);
    const QString message = u"Successfully added category '%1/%2' to both applications"_s.arg(category, sub_category);
    qCInfo(lcCategorySync).noquote() << message;
    return {true, message};
}

// Adds the pair's row with the largest id plus one; rows already there keep
// their ids, and a pair already present adds nothing.
QString CategorySynchronizer::add_to_table(const QString& category, const QString& sub_category)
{
    // A file that does not exist leaves this table empty, and the loop below then builds its
    // columns from nothing.
    Table table;
    QFile file(categories_file());
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return u"cannot read "_s + categories_file();
        CsvReadResult read = read_csv_bytes(file.readAll());
        if (read.status == CsvStatus::ParseError || read.status == CsvStatus::InvalidUtf8)
            return u"cannot read "_s + categories_file() + u": "_s + read.error;
        table = std::move(read.table);
    }
    // Supplies any column an existing file lacks. The writes further down use column indexes
    // without checking them and rely on this loop having run.
    for (const QString& column : {u"id"_s, u"category"_s, u"sub_category"_s, u"is_active"_s, u"created_at"_s,
                                  u"updated_at"_s, u"source"_s})
        if (!table.has_column(column))
            table.add_column(column, column == u"id"_s ? ColumnKind::Int : ColumnKind::Text);
    qint64 largest = 0;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        // The match is exact, so "food" and "Food" are different categories. Returning here skips
        // the write, and columns added just above are not saved either.
        if (cell_text(table, row, u"category"_s) == category && cell_text(table, row, u"sub_category"_s) == sub_category)
            return {};
        // Ids 2 and 9 make the new row 10; cells without a whole number count as 0, so an empty
        // table starts at 1.
        largest = std::max<qint64>(largest, table.cell(row, u"id"_s).to_int().value_or(0));
    }
    const QString stamp = now().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    std::vector<Cell> cells(size_t(table.column_count()));
    const auto put = [&](const QString& column, const Cell& value) { cells[size_t(table.column_index(column))] = value; };
    put(u"id"_s, Cell(std::int64_t(largest + 1)));
    put(u"category"_s, Cell(category));
    put(u"sub_category"_s, Cell(sub_category));
    put(u"is_active"_s, Cell(true));
    put(u"created_at"_s, Cell(stamp));
    put(u"updated_at"_s, Cell(stamp));
    put(u"source"_s, Cell(u"main_app"_s));
    table.append_row(cells);
    return replace_whole(categories_file(), write_csv_bytes(table));
}

// The tree is stored as a flat list. A main category has a null parent_id, and a sub-category
// carries the id of its main category there, so the main entry must be found or added first.
void CategorySynchronizer::add_to_tree(const QString& category, const QString& sub_category)
{
    try {
        ordered_json list = ordered_json::array();
        QFile file(ml_categories_file());
        if (file.exists()) {
            try {
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error("the file cannot be opened");
                list = ordered_json::parse(file.readAll().toStdString());
                if (!list.is_array())
                    throw std::runtime_error("the file does not hold a list");
            } catch (const std::exception& e) {
                qCWarning(lcCategorySync).noquote() << u"Error reading ML categories: "_s + QString::fromUtf8(e.what());
                list = ordered_json::array();
            }
        }
        const std::string time = iso_datetime_text(now()).toStdString();
        const auto entry = [&](const QString& name, const ordered_json& parent) {
            // The number is the list's length plus one when the entry is built: with four items,
            // "Food & Dining" gets "ml_food_and_dining_5", and a sub-category added right after it
            // ends in 6. The lambda sees the list by reference, so it must run before the entry
            // itself is appended.
            return ordered_json{{"id", "ml_" + name_key(name).toStdString() + "_" + std::to_string(list.size() + 1)},
                                {"name", name.toStdString()},
                                {"parent_id", parent},
                                {"description", ""},
                                {"is_active", true},
                                {"is_system", false},
                                {"color", "#007ACC"},
                                {"icon", "folder"},
                                {"category_type", "expense"},
                                {"created_at", time},
                                {"updated_at", time}};
        };
        // Name and parent must both match, so the same sub-category name can exist under several
        // main categories. An item without a parent_id counts as a main one, because the missing
        // value reads as null. The object test comes first since value() throws on other JSON
        // types.
        const auto find = [&](const QString& name, const ordered_json& parent) -> const ordered_json* {
            for (const auto& item : list)
                if (item.is_object() && item.value("name", ordered_json()) == name.toStdString()
                    && item.value("parent_id", ordered_json()) == parent)
                    return &item;
            return nullptr;
        };
        // Holds a copy of the id, not a pointer into the list: appending the sub-category may move
        // the items and would leave such a pointer dangling.
        ordered_json main_id;
        if (const ordered_json* main = find(category, nullptr)) {
            main_id = main->value("id", ordered_json());
        } else {
            list.push_back(entry(category, nullptr));
            main_id = list.back()["id"];
        }
        if (!find(sub_category, main_id))
            list.push_back(entry(sub_category, main_id));
        // Indents by two spaces and escapes non-ASCII characters, so the file is plain ASCII. It
        // is written even when both entries were already there.
        const QString error = replace_whole(ml_categories_file(), QByteArray::fromStdString(list.dump(2, ' ', true)));
        // Turns the error text into an exception so that a failed write reaches the same log line
        // as the other failures. Nothing is passed on to the caller.
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    } catch (const std::exception& e) {
        qCCritical(lcCategorySync).noquote() << u"Error adding to ML categories: "_s + QString::fromUtf8(e.what());
    }
}

// Passes no clock, so the new object's stamps come from the system time.
std::unique_ptr<CategorySynchronizer> create_category_synchronizer(const QString& data_folder,
                                                                   const QString& analyser_folder)
{
    return std::make_unique<CategorySynchronizer>(data_folder, analyser_folder);
}

} // namespace kestrova::analyser
