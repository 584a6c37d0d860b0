/*
 * Loads and saves the application's settings as JSON, and keeps window geometry and state in
 * QSettings. Loading checks the bytes for UTF-8, parses them with a depth limit and lays the
 * usable values over a default AppConfig. A file that fails the first two steps is moved aside,
 * and a notice about it waits until take_invalid_file_notice collects it. Numbers that had to be
 * replaced cause the file to be written back at once. Saving goes through a temporary file, so
 * load and save share just the path rule and the key names.
 */
#include "core/config/app_config.h"

#include "core/base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace kestrova {

Q_LOGGING_CATEGORY(lcAppConfig, "src.core.app_config.AppConfig")

namespace {

using Json = nlohmann::ordered_json;

// Deeper nesting than any settings file needs; beyond it the file counts as
// corrupt instead of exhausting the stack when the lists are written back.
constexpr int kMaxJsonDepth = 256;

// Load and save both go through this, so an empty path means the same file to both: config.json in
// the current working directory.
QString default_config_path(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("config.json") : path;
}

QString json_text(const Json& value)
{
    return QString::fromStdString(value.dump());
}

// The value as text, the way the settings have always shown a non-text value.
QString value_to_text(const Json& value)
{
    // Taken directly, because dumping a text would add quotes and escapes.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Capitalised, unlike the JSON spelling: true inside a list of texts becomes "True".
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    return json_text(value);
}

// Takes booleans, whole numbers, fractions cut toward zero and texts of digits: 30.9 gives 30, "
// 30 " gives 30 and true gives 1, but the text "30.5" gives nothing. A value that does not fit an
// int is refused, not clamped.
std::optional<int> to_whole_number(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        // Unsigned values also count as integers, so they are handled first; read as signed,
        // 18446744073709551615 would turn into -1 and pass the range test.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number > std::uint64_t(std::numeric_limits<int>::max()))
                return std::nullopt;
            return int(number);
        }
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(number);
    }
    if (value.is_number_float()) {
        // Cut before the range test, so 2147483647.5 still fits. The test must come before the
        // cast, because converting an out-of-range double to int is undefined.
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number) || number < std::numeric_limits<int>::min()
            || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(number);
    }
    if (value.is_string()) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        // Stricter than a plain number parse: an empty text, "1e3" and "0x10" all stop here.
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        // Parsed in 64 bits so that a text just beyond int reaches the range test; a text too long
        // even for that clears `ok`.
        const qlonglong number = text.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(number);
    }
    return std::nullopt;
}

// Non-finite values are refused: JSON cannot hold them, so they would not
// survive the next save.
std::optional<double> to_decimal_number(const Json& value)
{
    double number = 0;
    if (value.is_boolean())
        number = value.get<bool>() ? 1.0 : 0.0;
    else if (value.is_number())
        number = value.get<double>();
    else if (value.is_string()) {
        bool ok = false;
        number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else
        return std::nullopt;
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// No item is dropped: ["Cash", 5, true] becomes "Cash", "5", "True", and a nested list becomes its
// JSON text.
QStringList to_text_list(const Json& value)
{
    QStringList list;
    for (const Json& item : value)
        list.append(value_to_text(item));
    return list;
}

// Validation by the kind of each field's default; absent keys keep the default.
// A number that is present but unusable (not a number, or outside its
// field's range) is remembered, so the corrected file can be written back.
class FieldReader {
public:
    // Keeps a reference, so the JSON object must outlive the reader.
    explicit FieldReader(const Json& object) : object_(object) {}

    bool numbers_corrected() const { return numbers_corrected_; }

    // Any number other than zero means true. Texts such as "true" and null leave the field alone,
    // and that is not counted as a correction.
    void boolean(const char* key, bool& field) const
    {
        const Json* value = find(key);
        if (value && value->is_boolean())
            field = value->get<bool>();
        else if (value && value->is_number())
            field = value->get<double>() != 0.0;
    }

    // The field must hold its default on entry, since that is what stays and what the warning
    // reports. Both limits are allowed values. Nothing is clamped: a sidebar_width of 100 falls
    // below 150, so the default is used and not 150.
    void whole(const char* key, int& field, int minimum, int maximum)
    {
        const Json* value = find(key);
        if (!value)
            return;
        const auto number = value->is_null() ? std::nullopt : to_whole_number(*value);
        if (number && *number >= minimum && *number <= maximum)
            field = *number;
        else
            replaced(key, *value, QString::number(field), QStringLiteral("%1 to %2").arg(minimum).arg(maximum));
    }

    // Follows the same rules as `whole`, but keeps fractions.
    void decimal(const char* key, double& field, double minimum, double maximum)
    {
        const Json* value = find(key);
        if (!value)
            return;
        const auto number = value->is_null() ? std::nullopt : to_decimal_number(*value);
        if (number && *number >= minimum && *number <= maximum)
            field = *number;
        else
            replaced(key, *value, QString::number(field), QStringLiteral("%1 to %2").arg(minimum).arg(maximum));
    }

    // Anything but null is accepted: a number 5 becomes "5", and an object becomes its JSON text.
    void text(const char* key, QString& field) const
    {
        const Json* value = find(key);
        if (value && !value->is_null())
            field = value_to_text(*value);
    }

    // An empty array counts as a choice and empties the field; a value of another kind keeps the
    // default.
    void list(const char* key, QStringList& field) const
    {
        const Json* value = find(key);
        if (value && value->is_array())
            field = to_text_list(*value);
    }

    // A single value stands for a list of one, so {"Travel": "Hotels"} reads like {"Travel":
    // ["Hotels"]}.
    void mapping(const char* key, QList<QPair<QString, QStringList>>& field) const
    {
        const Json* value = find(key);
        if (!value || !value->is_object())
            return;
        // Cleared only once the value is known to be an object. The file's entries replace the
        // defaults instead of being added to them.
        field.clear();
        for (const auto& [name, items] : value->items()) {
            const QStringList texts = items.is_array() ? to_text_list(items) : QStringList{value_to_text(items)};
            field.append({QString::fromStdString(name), texts});
        }
    }

private:
    const Json* find(const char* key) const
    {
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    void replaced(const char* key, const Json& value, const QString& fallback, const QString& range)
    {
        // Set before the null test, so a null number is also written back as its default, though
        // without a warning.
        numbers_corrected_ = true;
        if (value.is_null())
            return; // null means "the default" already
        // The four texts go into one arg call, because chained calls would treat a "%1" inside the
        // config value as a placeholder.
        qCWarning(lcAppConfig).noquote()
            << QStringLiteral("Config value %1 = %2 is not a number from %3; using %4")
                   .arg(QLatin1StringView(key), json_text(value), range, fallback);
    }

    const Json& object_;
    bool numbers_corrected_ = false;
};

// The ranges a number may take; outside them the field keeps its default.
// Widths below these hide the sidebar (and its Settings button) for good,
// and values far above them overflow the timers, layouts and screens
// that use them.
namespace range {
// These limits apply to values read from the file; the defaults themselves are not tested against
// them.
constexpr int kAutoSaveMin = 1, kAutoSaveMax = 86400; // seconds, up to one day
constexpr int kBackupsMin = 1, kBackupsMax = 100;
constexpr int kSidebarMin = 150, kSidebarMax = 800;
constexpr int kCollapsedMin = 40, kCollapsedMax = 200;
constexpr int kWindowMin = 400, kWindowMax = 16384;
constexpr int kDecimalsMin = 0, kDecimalsMax = 10;
constexpr double kDailyGoalMin = 0.0, kDailyGoalMax = 999999.99; // what the goal boxes accept
constexpr int kPeriodsMin = 1, kPeriodsMax = 8; // a day's record holds eight periods
constexpr double kThresholdMin = 0.0, kThresholdMax = 100.0;
constexpr int kJoiningYearMin = 1900, kJoiningYearMax = 2100;
} // namespace range

// Carries the correction flag to load_from_file, which decides whether to write the file back.
struct ReadConfig {
    AppConfig config;
    bool numbers_corrected = false;
};

// Starts from a default AppConfig and overwrites what the file supplies. A new setting needs its
// line here and in config_to_json under the same key, or it is lost on the next round trip.
ReadConfig config_from_json(const Json& object)
{
    using namespace range;
    AppConfig config;
    FieldReader read(object);
    read.text("app_name", config.app_name);
    read.text("app_version", config.app_version);
    read.text("data_directory", config.data_directory);
    read.text("backup_directory", config.backup_directory);
    read.whole("auto_save_interval", config.auto_save_interval, kAutoSaveMin, kAutoSaveMax);
    read.whole("max_backup_files", config.max_backup_files, kBackupsMin, kBackupsMax);
    read.text("theme", config.theme);
    // The comparison is exact, so "Dark" also ends up as "dark". This does not set the correction
    // flag, so it does not cause a write-back by itself.
    if (config.theme != u"light" && config.theme != u"dark" && config.theme != u"colorwave")
        config.theme = QStringLiteral("dark");
    read.whole("sidebar_width", config.sidebar_width, kSidebarMin, kSidebarMax);
    read.whole("sidebar_collapsed_width", config.sidebar_collapsed_width, kCollapsedMin, kCollapsedMax);
    read.whole("window_width", config.window_width, kWindowMin, kWindowMax);
    read.whole("window_height", config.window_height, kWindowMin, kWindowMax);
    read.boolean("remember_window_state", config.remember_window_state);
    read.text("default_currency", config.default_currency);
    read.text("date_format", config.date_format);
    read.whole("decimal_places", config.decimal_places, kDecimalsMin, kDecimalsMax);
    read.list("expense_categories", config.expense_categories);
    read.mapping("expense_subcategories", config.expense_subcategories);
    read.list("transaction_modes", config.transaction_modes);
    read.decimal("default_daily_goal", config.default_daily_goal, kDailyGoalMin, kDailyGoalMax);
    read.text("goal_currency", config.goal_currency);
    read.list("predefined_habits", config.predefined_habits);
    read.whole("total_periods", config.total_periods, kPeriodsMin, kPeriodsMax);
    read.decimal("attendance_threshold", config.attendance_threshold, kThresholdMin, kThresholdMax);
    read.whole("college_joining_year", config.college_joining_year, kJoiningYearMin, kJoiningYearMax);
    return {std::move(config), read.numbers_corrected()};
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

Json text_list_json(const QStringList& list)
{
    // Created as an array so that an empty list is saved as [] and not null; null would bring the
    // defaults back on the next load.
    Json array = Json::array();
    for (const QString& item : list)
        array.push_back(utf8(item));
    return array;
}

// Builds the document from the struct alone, so keys in the old file that AppConfig does not know
// disappear on save. The insertion order here is the order in the file.
Json config_to_json(const AppConfig& config)
{
    // Starts as an object for the same reason: with no entries it must be saved as {} to be read
    // back as empty.
    Json subcategories = Json::object();
    for (const auto& [name, items] : config.expense_subcategories)
        subcategories[utf8(name)] = text_list_json(items);
    Json object = Json::object();
    object["app_name"] = utf8(config.app_name);
    object["app_version"] = utf8(config.app_version);
    object["data_directory"] = utf8(config.data_directory);
    object["backup_directory"] = utf8(config.backup_directory);
    object["auto_save_interval"] = config.auto_save_interval;
    object["max_backup_files"] = config.max_backup_files;
    object["theme"] = utf8(config.theme);
    object["sidebar_width"] = config.sidebar_width;
    object["sidebar_collapsed_width"] = config.sidebar_collapsed_width;
    object["window_width"] = config.window_width;
    object["window_height"] = config.window_height;
    object["remember_window_state"] = config.remember_window_state;
    object["default_currency"] = utf8(config.default_currency);
    object["date_format"] = utf8(config.date_format);
    object["decimal_places"] = config.decimal_places;
    object["expense_categories"] = text_list_json(config.expense_categories);
    object["expense_subcategories"] = std::move(subcategories);
    object["transaction_modes"] = text_list_json(config.transaction_modes);
    object["default_daily_goal"] = config.default_daily_goal;
    object["goal_currency"] = utf8(config.goal_currency);
    object["predefined_habits"] = text_list_json(config.predefined_habits);
    object["total_periods"] = config.total_periods;
    object["attendance_threshold"] = config.attendance_threshold;
    object["college_joining_year"] = config.college_joining_year;
    return object;
}

bool is_valid_utf8(const QByteArray& bytes)
{
    // Stateless, so a sequence cut off at the end of the file counts as an error instead of being
    // held for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the conversion to QString is what runs it, and without it hasError
    // would have nothing to report.
    const QString decoded = decoder(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

// Throws on malformed text as well as on depth, and load_from_file treats both as a corrupt file.
Json parse_json(const QByteArray& bytes)
{
    const Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t, Json&) {
        // Throwing stops the parse at once. Returning false would only discard the value and carry
        // on.
        if (depth > kMaxJsonDepth)
            throw std::runtime_error("maximum nesting depth exceeded");
        return true;
    };
    return Json::parse(bytes.cbegin(), bytes.cend(), limit_depth);
}

// config.corrupted.bak, then config.corrupted.1.bak, .2.bak, ...: the first
// free name, so an earlier broken file is never replaced.
QString corrupted_backup_path(const QString& config_path)
{
    const QFileInfo info(config_path);
    const QString name = info.fileName();
    // Only the last extension is cut: "my.config.json" gives "my.config.corrupted.bak". With dot >
    // 0, a name such as ".config" keeps its full text instead of losing it.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".corrupted");
    QString candidate = info.dir().filePath(stem + QStringLiteral(".bak"));
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = info.dir().filePath(stem + u'.' + QString::number(n) + QStringLiteral(".bak"));
    return candidate;
}

// Guards the single notice slot below, so loading and collecting may happen on different threads.
std::mutex notice_mutex;
QString pending_notice; // guarded by notice_mutex

// Holds one notice; a second corrupt load before it is collected replaces the first.
void set_notice(const QString& notice)
{
    const std::lock_guard lock(notice_mutex);
    pending_notice = notice;
}

// Moves the broken file aside and returns the user's notice about it.
QString move_corrupted_aside(const QString& config_path)
{
    const QString backup = corrupted_backup_path(config_path);
    // Made absolute, because the path may be relative and would not tell the user where to look.
    const QString shown = QDir::toNativeSeparators(QFileInfo(config_path).absoluteFilePath());
    QFile file(config_path);
    // QFile::rename never replaces an existing file.
    if (file.rename(backup)) {
        qCInfo(lcAppConfig).noquote() << QStringLiteral("Corrupted config backed up to: ") + backup;
        return QStringLiteral("The settings file %1 could not be read, so the default settings are in use. "
                              "The damaged file was kept as %2.")
            .arg(shown, QDir::toNativeSeparators(QFileInfo(backup).absoluteFilePath()));
    }
    // The broken file is still in place at this point, so the next load meets it again.
    qCWarning(lcAppConfig).noquote() << QStringLiteral("Failed to backup corrupted config: ") + file.errorString();
    return QStringLiteral("The settings file %1 could not be read, so the default settings are in use. "
                          "It could not be moved aside to %2: %3.")
        .arg(shown, QFileInfo(backup).fileName(), file.errorString());
}

// After a successful move the path is free: a later load finds no file and quietly returns
// defaults, and a later save creates a new one.
AppConfig corrupt_file_defaults(const QString& path, const QString& reason)
{
    qCCritical(lcAppConfig).noquote() << QStringLiteral("Error loading config: %1. Using defaults.").arg(reason);
    set_notice(move_corrupted_aside(path));
    return {};
}

} // namespace

QStringList AppConfig::default_expense_categories()
{
    return {QStringLiteral("Food & Dining"),     QStringLiteral("Transportation"), QStringLiteral("Shopping"),
            QStringLiteral("Entertainment"),     QStringLiteral("Bills & Utilities"), QStringLiteral("Healthcare"),
            QStringLiteral("Education"),         QStringLiteral("Travel"),         QStringLiteral("Personal Care"),
            QStringLiteral("Gifts & Donations"), QStringLiteral("Business"),       QStringLiteral("Other")};
}

// The names and their order repeat default_expense_categories, so a category renamed in one list
// has to be renamed in the other. A list of pairs keeps that order.
QList<QPair<QString, QStringList>> AppConfig::default_expense_subcategories()
{
    const auto s = [](const char16_t* text) { return QString::fromUtf16(text); };
    return {
        {s(u"Food & Dining"), {s(u"Restaurants"), s(u"Groceries"), s(u"Fast Food"), s(u"Coffee"), s(u"Delivery")}},
        {s(u"Transportation"), {s(u"Fuel"), s(u"Public Transport"), s(u"Taxi/Uber"), s(u"Parking"), s(u"Maintenance")}},
        {s(u"Shopping"), {s(u"Clothing"), s(u"Electronics"), s(u"Books"), s(u"Home & Garden"), s(u"Groceries")}},
        {s(u"Entertainment"), {s(u"Movies"), s(u"Games"), s(u"Sports"), s(u"Hobbies"), s(u"Subscriptions")}},
        {s(u"Bills & Utilities"), {s(u"Electricity"), s(u"Water"), s(u"Internet"), s(u"Phone"), s(u"Insurance")}},
        {s(u"Healthcare"), {s(u"Doctor"), s(u"Pharmacy"), s(u"Dental"), s(u"Vision"), s(u"Fitness")}},
        {s(u"Education"), {s(u"Courses"), s(u"Books"), s(u"Supplies"), s(u"Tuition"), s(u"Certification")}},
        {s(u"Travel"), {s(u"Flights"), s(u"Hotels"), s(u"Car Rental"), s(u"Activities"), s(u"Food")}},
        {s(u"Personal Care"), {s(u"Haircut"), s(u"Cosmetics"), s(u"Spa"), s(u"Clothing"), s(u"Accessories")}},
        {s(u"Gifts & Donations"), {s(u"Gifts"), s(u"Charity"), s(u"Tips"), s(u"Religious"), s(u"Social")}},
        {s(u"Business"), {s(u"Office Supplies"), s(u"Software"), s(u"Equipment"), s(u"Travel"), s(u"Meals")}},
        {s(u"Other"), {s(u"Miscellaneous"), s(u"Unexpected"), s(u"Emergency"), s(u"Investment"), s(u"Savings")}},
    };
}

QStringList AppConfig::default_transaction_modes()
{
    return {QStringLiteral("Cash"),   QStringLiteral("Credit Card"), QStringLiteral("Debit Card"),
            QStringLiteral("UPI"),    QStringLiteral("Net Banking"), QStringLiteral("Wallet"),
            QStringLiteral("Cheque"), QStringLiteral("Bank Transfer"), QStringLiteral("Other")};
}

QStringList AppConfig::default_predefined_habits()
{
    return {QStringLiteral("Face wash (Morning)"),   QStringLiteral("Face wash (Night)"),
            QStringLiteral("Serum Application"),     QStringLiteral("Sunscreen Application"),
            QStringLiteral("Study Session"),         QStringLiteral("Project Work"),
            QStringLiteral("Aptitude Practice"),     QStringLiteral("Handwriting Practice"),
            QStringLiteral("Record Updates"),        QStringLiteral("Exercise"),
            QStringLiteral("Reading"),               QStringLiteral("Meditation")};
}

// A missing file gives defaults silently, while broken content gives defaults and leaves a notice.
// Loading can also write to disk, by moving the file aside or saving corrected numbers.
AppConfig AppConfig::load_from_file(const QString& config_path)
{
    const QString path = default_config_path(config_path);
    QFile file(path);
    if (!file.exists())
        return {};
    // A file that exists but cannot be opened throws instead of giving defaults, so callers have
    // to be ready for the exception. The file is not moved aside in this case.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open config file " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // Closed before any move, since Windows refuses to rename a file that is still open.
    file.close();
    // Bytes that are not UTF-8 are as broken as text that is not JSON.
    if (!is_valid_utf8(bytes))
        return corrupt_file_defaults(path, QStringLiteral("the file is not valid UTF-8"));
    Json parsed;
    try {
        parsed = parse_json(bytes);
    } catch (const std::exception& error) {
        return corrupt_file_defaults(path, QString::fromUtf8(error.what()));
    }
    // Valid JSON of another kind, such as a list, gives defaults but stays where it is and raises
    // no notice.
    if (!parsed.is_object())
        return {};
    ReadConfig read = config_from_json(parsed);
    // The file keeps what is in use, so a bad number is reported once, not at every start.
    if (read.numbers_corrected) {
        qCInfo(lcAppConfig).noquote() << QStringLiteral("Writing corrected settings back to ") + path;
        // The result is not needed: if this save fails, the corrected values are still used for
        // this run and the correction happens again at the next load.
        read.config.save_to_file(path);
    }
    // A member of a local struct is not moved automatically on return, so the move is spelled out
    // to avoid a copy.
    return std::move(read.config);
}

// Reading empties the slot, so a notice is handed out once; with nothing pending the text is
// empty.
QString AppConfig::take_invalid_file_notice()
{
    const std::lock_guard lock(notice_mutex);
    return std::exchange(pending_notice, QString());
}

// Returns false after logging the reason when the folder cannot be made or the replacement reports
// an error. The folder is created if needed, so a first save works on a new path.
bool AppConfig::save_to_file(const QString& config_path) const
{
    const QString path = default_config_path(config_path);
    const auto fail = [](const QString& reason) {
        qCCritical(lcAppConfig).noquote() << QStringLiteral("Error saving config: ") + reason;
        return false;
    };
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("cannot create folder ") + info.absolutePath());
    // Written whole to a temporary file and renamed over the old one: a
    // failed save (a full disk) leaves the previous file in place.
    const std::string text = config_to_json(*this).dump(2);
    const atomic_file::ReplaceResult result =
        atomic_file::replace_file(path, path + QStringLiteral(".tmp"), QByteArrayView(text.data(), qsizetype(text.size())));
    // Without a replacement the temporary file could be left beside the settings file, so it is
    // removed.
    if (!result.replaced)
        QFile::remove(path + QStringLiteral(".tmp"));
    // Tested apart from `replaced`: any error text makes the save count as failed.
    if (!result.error.isEmpty())
        return fail(result.error);
    return true;
}

namespace {

// Returns no value when the key was never saved, which callers can tell from saved but empty
// bytes.
std::optional<QByteArray> stored_bytes(const QString& key)
{
    // The organisation and application names select the store, so they must match those in the two
    // save methods, or saved values would not be found.
    const QSettings settings(QStringLiteral("Personal Finance"), QStringLiteral("Zozazuvu Redovar Uruduzaze"));
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key).toByteArray();
}

} // namespace

// Goes to the user's QSettings store, not to the JSON file, so replacing a corrupt config leaves
// the window layout alone. The settings object writes pending changes out when it is destroyed.
void SettingsManager::save_window_geometry(const QByteArray& geometry)
{
    QSettings settings(QStringLiteral("Personal Finance"), QStringLiteral("Zozazuvu Redovar Uruduzaze"));
    settings.setValue(QStringLiteral("window/geometry"), geometry);
}

// Must use the same key text as save_window_geometry.
std::optional<QByteArray> SettingsManager::load_window_geometry() const
{
    return stored_bytes(QStringLiteral("window/geometry"));
}

void SettingsManager::save_window_state(const QByteArray& state)
{
    QSettings settings(QStringLiteral("Personal Finance"), QStringLiteral("Zozazuvu Redovar Uruduzaze"));
    settings.setValue(QStringLiteral("window/state"), state);
}

// Has no value until save_window_state has stored something under this same key.
std::optional<QByteArray> SettingsManager::load_window_state() const
{
    return stored_bytes(QStringLiteral("window/state"));
}

} // namespace kestrova
