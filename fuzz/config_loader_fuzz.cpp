// Any bytes as config.json: loading never crashes, and a loaded
// configuration survives a save and a second load unchanged.
#include "core/config/app_config.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using kestrova::AppConfig;

namespace {

// Compares the two configurations field by field. A setting that is not listed here could change
// between save and reload without the fuzzer noticing, so a new field needs a line of its own.
bool same(const AppConfig& a, const AppConfig& b)
{
    return a.app_name == b.app_name && a.app_version == b.app_version && a.data_directory == b.data_directory
           && a.backup_directory == b.backup_directory && a.auto_save_interval == b.auto_save_interval
           && a.max_backup_files == b.max_backup_files && a.theme == b.theme && a.sidebar_width == b.sidebar_width
           && a.sidebar_collapsed_width == b.sidebar_collapsed_width && a.window_width == b.window_width
           && a.window_height == b.window_height && a.remember_window_state == b.remember_window_state
           && a.default_currency == b.default_currency && a.date_format == b.date_format
           && a.decimal_places == b.decimal_places && a.expense_categories == b.expense_categories
           && a.expense_subcategories == b.expense_subcategories && a.transaction_modes == b.transaction_modes
           && a.default_daily_goal == b.default_daily_goal && a.goal_currency == b.goal_currency
           && a.predefined_habits == b.predefined_habits && a.total_periods == b.total_periods
           && a.attendance_threshold == b.attendance_threshold && a.college_joining_year == b.college_joining_year;
}

// The folder is created on the first call and shared by all later inputs in the same process,
// which is why leftovers of the previous input have to be cleared by hand.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    const QString input = scratch().filePath(QStringLiteral("config.json"));
    // The saved copy gets its own subfolder, so the second load reads what was saved and not the
    // fuzzer's bytes.
    const QString saved = scratch().filePath(QStringLiteral("saved/config.json"));
    // A corrupt input is moved aside under the first free numbered name.
    for (const QString& kept : QDir(scratch().path()).entryList({QStringLiteral("config.corrupted*.bak")}))
        QFile::remove(scratch().filePath(kept));
    {
        // The inner block closes the file, which flushes the bytes to disk before the load opens
        // it by name.
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    AppConfig loaded;
    try {
        loaded = AppConfig::load_from_file(input);
    } catch (const std::runtime_error&) {
        return 0; // a file that cannot be opened: a start-up failure by design
    }
    // Save and second load stand outside the try block: an exception from either one escapes and
    // ends the run as a finding, unlike a first load that throws runtime_error.
    loaded.save_to_file(saved);
    const AppConfig reloaded = AppConfig::load_from_file(saved);
    if (!same(loaded, reloaded))
        std::abort();
    return 0;
}
