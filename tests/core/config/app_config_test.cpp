/*
 * Checks how AppConfig reads, corrects and saves its JSON file, and that SettingsManager keeps
 * window geometry and state. The load tests put raw bytes in config.json in a temporary folder,
 * load them and look at both the result and the folder. A value that cannot be used falls back by
 * itself and leaves its neighbours alone, while a file that cannot be parsed gives defaults
 * throughout and is moved to a backup name. The save tests compare bytes, also after writes that
 * fail, since the old file must then remain.
 */
#include "core/config/app_config.h"

#include "support/full_disk.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

class AppConfigTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(u"config.json"_s); }
    QString backup_path() const { return dir_.filePath(u"config.corrupted.bak"_s); }

    // QFile closes and flushes when it goes out of scope, so the bytes are written before the test
    // loads them. Opening with WriteOnly also truncates what an earlier write left.
    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray saved() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

// Every field but the ones a case names keeps its default.
void expect_defaults_except(const AppConfig& config, const QStringList& changed)
{
    const AppConfig defaults;
    if (!changed.contains(u"window_width"_s))
        EXPECT_EQ(config.window_width, defaults.window_width);
    if (!changed.contains(u"theme"_s))
        EXPECT_EQ(config.theme, defaults.theme);
    if (!changed.contains(u"auto_save_interval"_s))
        EXPECT_EQ(config.auto_save_interval, defaults.auto_save_interval);
    // These are compared with literals, and the lists by length, so they are checked whatever a
    // case passes in changed.
    EXPECT_EQ(config.app_name, u"Zozazuvu Redovar Uruduzaze"_s);
    EXPECT_EQ(config.default_currency, u"₹"_s);
    EXPECT_EQ(config.expense_categories.size(), 12);
    EXPECT_EQ(config.expense_subcategories.size(), 12);
    EXPECT_EQ(config.transaction_modes.size(), 9);
    EXPECT_EQ(config.predefined_habits.size(), 12);
    EXPECT_EQ(config.college_joining_year, 2024);
}

TEST_F(AppConfigTest, MissingFileGivesDefaultsAndCreatesNothing)
{
    const AppConfig config = AppConfig::load_from_file(path());
    expect_defaults_except(config, {});
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(AppConfigTest, BadValuesFallBackOneByOne)
{
    // The number 300 is out of range and blue is no known theme, so both take their defaults of
    // 1400 and dark; the text 120 converts to a number and is kept.
    write(R"({"window_width": 300, "theme": "blue", "auto_save_interval": "120"})");
    const AppConfig config = AppConfig::load_from_file(path());
    EXPECT_EQ(config.window_width, 1400);
    EXPECT_EQ(config.theme, u"dark"_s);
    EXPECT_EQ(config.auto_save_interval, 120);
    expect_defaults_except(config, {u"auto_save_interval"_s});
}

// One JSON text, the field it sets and the value expected after loading, held as a double so that
// integers, reals and flags share one table.
struct FieldCase {
    const char* json;
    const char* field;
    double expected;
};

// Maps a field name to its value; a flag becomes 1 or 0. A name missing here is a test failure,
// with -1 just as something to return, so a new field in the case tables needs a line of its own.
double field_value(const AppConfig& config, const std::string& field)
{
    if (field == "auto_save_interval") return config.auto_save_interval;
    if (field == "max_backup_files") return config.max_backup_files;
    if (field == "window_height") return config.window_height;
    if (field == "attendance_threshold") return config.attendance_threshold;
    if (field == "default_daily_goal") return config.default_daily_goal;
    if (field == "remember_window_state") return config.remember_window_state ? 1 : 0;
    if (field == "sidebar_width") return config.sidebar_width;
    if (field == "sidebar_collapsed_width") return config.sidebar_collapsed_width;
    if (field == "window_width") return config.window_width;
    if (field == "decimal_places") return config.decimal_places;
    if (field == "total_periods") return config.total_periods;
    if (field == "college_joining_year") return config.college_joining_year;
    ADD_FAILURE() << "unknown field " << field;
    return -1;
}

class AppConfigFieldTest : public AppConfigTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(AppConfigFieldTest, ValidatesByKind)
{
    write(GetParam().json);
    const AppConfig config = AppConfig::load_from_file(path());
    EXPECT_EQ(field_value(config, GetParam().field), GetParam().expected) << GetParam().json;
}

// The table shows how a value's kind decides. A real for an integer field is cut, 12.9 to 12, but
// the text 12.9 is refused and gives 300; the text +45 with spaces around it is read as 45, and
// true as 1. Null, a list, 1e300 and 99999999999, which does not fit 32 bits, give the default.
// For remember_window_state, 0 and false give 0, while 0.5 and the text no give 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AppConfigFieldTest,
    ::testing::Values(FieldCase{R"({"max_backup_files": 0})", "max_backup_files", 10},
                      FieldCase{R"({"max_backup_files": 3})", "max_backup_files", 3},
                      FieldCase{R"({"attendance_threshold": 150})", "attendance_threshold", 75.0},
                      FieldCase{R"({"attendance_threshold": 100})", "attendance_threshold", 100.0},
                      FieldCase{R"({"attendance_threshold": "80.5"})", "attendance_threshold", 80.5},
                      FieldCase{R"({"attendance_threshold": "nan"})", "attendance_threshold", 75.0},
                      FieldCase{R"({"default_daily_goal": "inf"})", "default_daily_goal", 1000.0},
                      FieldCase{R"({"default_daily_goal": null})", "default_daily_goal", 1000.0},
                      FieldCase{R"({"remember_window_state": "no"})", "remember_window_state", 1},
                      FieldCase{R"({"remember_window_state": 0})", "remember_window_state", 0},
                      FieldCase{R"({"remember_window_state": 0.5})", "remember_window_state", 1},
                      FieldCase{R"({"remember_window_state": false})", "remember_window_state", 0},
                      FieldCase{R"({"auto_save_interval": 12.9})", "auto_save_interval", 12},
                      FieldCase{R"({"auto_save_interval": "12.9"})", "auto_save_interval", 300},
                      FieldCase{R"({"auto_save_interval": " +45 "})", "auto_save_interval", 45},
                      FieldCase{R"({"auto_save_interval": true})", "auto_save_interval", 1},
                      FieldCase{R"({"auto_save_interval": null})", "auto_save_interval", 300},
                      FieldCase{R"({"auto_save_interval": [1]})", "auto_save_interval", 300},
                      FieldCase{R"({"auto_save_interval": 1e300})", "auto_save_interval", 300},
                      FieldCase{R"({"auto_save_interval": 99999999999})", "auto_save_interval", 300},
                      FieldCase{R"({"window_height": 399})", "window_height", 900},
                      FieldCase{R"({"window_height": 400})", "window_height", 400}));

// A number outside its field's range: the default in memory and in the file;
// a number inside it: kept, and the file is not touched.
struct RangeCase {
    const char* field;
    // Raw JSON, so a text value brings its own quotes: "6" with quotes is a text, whereas 9
    // without them is a number.
    const char* value; // as written in the file
    double expected;
    // True when loading must replace the value in the file. A usable text such as "6" for
    // total_periods is not a correction, so the file keeps it as text.
    bool corrected;
};

class AppConfigRangeTest : public AppConfigTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(AppConfigRangeTest, OutOfRangeTakesTheDefaultAndIsWrittenBack)
{
    const RangeCase& c = GetParam();
    // For sidebar_width and -250 this gives {"theme": "light", "sidebar_width": -250}. The theme
    // is valid and not the default, so its survival shows that correcting one field leaves the
    // other alone.
    const QByteArray original = R"({"theme": "light", ")" + QByteArray(c.field) + "\": " + c.value + "}";
    write(original);
    const AppConfig config = AppConfig::load_from_file(path());
    EXPECT_EQ(field_value(config, c.field), c.expected);
    EXPECT_EQ(config.theme, u"light"_s);

    const QByteArray on_disk = saved();
    if (!c.corrected) {
        EXPECT_EQ(on_disk, original);
        return;
    }
    // Parsed without AppConfig, since a load would hide a bad value still in the file by
    // correcting it again.
    const auto json = nlohmann::json::parse(on_disk.toStdString());
    EXPECT_EQ(json.at(c.field).get<double>(), c.expected) << on_disk.toStdString();
    EXPECT_EQ(json.at("theme"), "light");
    // The corrected file reads as it is, without another rewrite.
    EXPECT_EQ(field_value(AppConfig::load_from_file(path()), c.field), c.expected);
    EXPECT_EQ(saved(), on_disk);
}

// The cases sit on both sides of the limits. For sidebar_width, 149 and 801 give 250 while 150 and
// 800 stay; for auto_save_interval, 86400 stays and 86401 gives 300; default_daily_goal takes 0
// and 999999.99 but not -0.01 or 1000000. Out-of-range text is corrected like a number, as with "
// -45 ", and so is text that is no number, as with "many".
INSTANTIATE_TEST_SUITE_P(
    Ranges, AppConfigRangeTest,
    ::testing::Values(RangeCase{"sidebar_width", "-250", 250, true},
                      RangeCase{"sidebar_width", "10", 250, true},
                      RangeCase{"sidebar_width", "149", 250, true},
                      RangeCase{"sidebar_width", "150", 150, false},
                      RangeCase{"sidebar_width", "800", 800, false},
                      RangeCase{"sidebar_width", "801", 250, true},
                      RangeCase{"sidebar_collapsed_width", "-60", 60, true},
                      RangeCase{"sidebar_collapsed_width", "40", 40, false},
                      RangeCase{"sidebar_collapsed_width", "200", 200, false},
                      RangeCase{"sidebar_collapsed_width", "5000", 60, true},
                      RangeCase{"decimal_places", "1000000", 2, true},
                      RangeCase{"decimal_places", "-1", 2, true},
                      RangeCase{"decimal_places", "0", 0, false},
                      RangeCase{"decimal_places", "10", 10, false},
                      RangeCase{"total_periods", "2147483647", 8, true},
                      RangeCase{"total_periods", "0", 8, true},
                      RangeCase{"total_periods", "9", 8, true},
                      RangeCase{"total_periods", "1", 1, false},
                      RangeCase{"total_periods", "\"6\"", 6, false},
                      RangeCase{"default_daily_goal", "1e308", 1000.0, true},
                      RangeCase{"default_daily_goal", "-0.01", 1000.0, true},
                      RangeCase{"default_daily_goal", "1000000", 1000.0, true},
                      RangeCase{"default_daily_goal", "0", 0, false},
                      RangeCase{"default_daily_goal", "999999.99", 999999.99, false},
                      RangeCase{"auto_save_interval", "0", 300, true},
                      RangeCase{"auto_save_interval", "-12.9", 300, true},
                      RangeCase{"auto_save_interval", "\" -45 \"", 300, true},
                      RangeCase{"auto_save_interval", "86400", 86400, false},
                      RangeCase{"auto_save_interval", "86401", 300, true},
                      RangeCase{"max_backup_files", "100", 100, false},
                      RangeCase{"max_backup_files", "101", 10, true},
                      RangeCase{"window_width", "16384", 16384, false},
                      RangeCase{"window_width", "16385", 1400, true},
                      RangeCase{"window_height", "2147483647", 900, true},
                      RangeCase{"attendance_threshold", "-0.5", 75.0, true},
                      RangeCase{"college_joining_year", "2101", 2024, true},
                      RangeCase{"college_joining_year", "1899", 2024, true},
                      RangeCase{"college_joining_year", "2030", 2030, false},
                      RangeCase{"max_backup_files", "\"many\"", 10, true}));

// take_invalid_file_notice is static and empties what it returns, so a notice outlives the load
// that raised it and is handed out once.
TEST_F(AppConfigTest, ACorruptFileIsToldOnceNamingItsBackup)
{
    AppConfig::take_invalid_file_notice(); // what earlier tests left
    // An out-of-range value in readable JSON is corrected without a notice; the notice is for a
    // file that cannot be parsed.
    write(R"({"sidebar_width": -5, "theme": "light"})");
    AppConfig::load_from_file(path());
    QFile::remove(path());
    AppConfig::load_from_file(path());
    EXPECT_TRUE(AppConfig::take_invalid_file_notice().isEmpty()) << "a readable or missing file is no news";

    // The text ends inside a string, so parsing fails and the file is moved to backup_path().
    write(R"({"theme": "li)");
    AppConfig::load_from_file(path());
    const QString notice = AppConfig::take_invalid_file_notice();
    EXPECT_TRUE(notice.contains(QDir::toNativeSeparators(backup_path()))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(u"default settings"_s)) << notice.toStdString();
    EXPECT_TRUE(AppConfig::take_invalid_file_notice().isEmpty());
    // The next start finds no file: defaults without a word, the backup untouched.
    expect_defaults_except(AppConfig::load_from_file(path()), {});
    EXPECT_TRUE(AppConfig::take_invalid_file_notice().isEmpty());
    QFile kept(backup_path());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(R"({"theme": "li)"));
}

TEST_F(AppConfigTest, ACorruptFileThatCannotBeMovedSaysSo)
{
    AppConfig::take_invalid_file_notice();
    write("not json");
    // Moving a file needs write permission on its folder, so taking that away blocks the backup
    // while config.json itself stays readable.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Some accounts, such as root, can write despite the permissions, so a trial file is created;
    // if that works, the case cannot be set up and is skipped.
    if (QFileInfo(dir_.path()).isWritable() && QFile(dir_.filePath(u"probe"_s)).open(QIODevice::WriteOnly)) {
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "folder permissions are not enforced here";
    }
    AppConfig::load_from_file(path());
    const QString notice = AppConfig::take_invalid_file_notice();
    // Write permission comes back before the checks, so the temporary folder can be removed even
    // if they fail.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(notice.contains(u"could not be moved aside to config.corrupted.bak"_s)) << notice.toStdString();
    EXPECT_EQ(saved(), QByteArray("not json"));
}

TEST_F(AppConfigTest, TextsAndListsByKind)
{
    // Mixes several kinds of mismatch: a text where a list is wanted and a list where an object is
    // wanted give the defaults, null gives the default date format, and the number 7 and the list
    // item 5 turn into text.
    write(R"({"theme": "colorwave", "expense_categories": "Food", "transaction_modes": ["A", 5],
              "app_name": 7, "date_format": null, "expense_subcategories": ["x"]})");
    const AppConfig config = AppConfig::load_from_file(path());
    EXPECT_EQ(config.theme, u"colorwave"_s);
    EXPECT_EQ(config.expense_categories, AppConfig::default_expense_categories());
    EXPECT_EQ(config.transaction_modes, (QStringList{u"A"_s, u"5"_s}));
    EXPECT_EQ(config.app_name, u"7"_s);
    EXPECT_EQ(config.date_format, u"dd/MM/yyyy"_s);
    EXPECT_EQ(config.expense_subcategories, AppConfig::default_expense_subcategories());
}

TEST_F(AppConfigTest, EveryCorruptFileIsKeptUnderItsOwnName)
{
    // Not JSON, then not UTF-8, then not JSON again: each is moved aside, none replaces another.
    const QByteArray files[] = {R"({"thk)", "{\"theme\": \"\xff\xfe\"}", "not json"};
    for (const QByteArray& bytes : files) {
        write(bytes);
        expect_defaults_except(AppConfig::load_from_file(path()), {});
        EXPECT_FALSE(QFile::exists(path()));
    }
    // The backup names are numbered as they fill up: config.corrupted.bak, then .1 and .2 before
    // the ending. The order matches files, so kept[i] must hold files[i].
    const QString kept[] = {backup_path(), dir_.filePath(u"config.corrupted.1.bak"_s),
                            dir_.filePath(u"config.corrupted.2.bak"_s)};
    for (int i = 0; i < 3; ++i) {
        QFile file(kept[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kept[i].toStdString();
        EXPECT_EQ(file.readAll(), files[i]);
    }
}

TEST_F(AppConfigTest, NonObjectTopLevelConfiguresNothing)
{
    // This is valid JSON but no object, so nothing is read from it, and unlike a corrupt file it
    // is left where it is.
    write("[1, 2, 3]");
    expect_defaults_except(AppConfig::load_from_file(path()), {});
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(AppConfigTest, DeepNestingCountsAsCorrupt)
{
    // The brackets balance, so the syntax is right and just the depth of 100000 lists makes the
    // file corrupt. A parser that recurses per level could run out of stack on such input.
    write("{\"expense_categories\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    EXPECT_EQ(AppConfig::load_from_file(path()).expense_categories, AppConfig::default_expense_categories());
    EXPECT_TRUE(QFile::exists(backup_path()));
}

TEST_F(AppConfigTest, InvalidUtf8CountsAsCorrupt)
{
    const kestrova::testing::LogCapture log;
    // The byte c3 opens a two-byte UTF-8 sequence, but 28 is an opening parenthesis and cannot
    // continue it. The JSON around it is sound, yet the valid theme is dropped as well: the whole
    // file counts as corrupt.
    write("{\"theme\": \"light\", \"app_name\": \"\xc3\x28\"}");
    expect_defaults_except(AppConfig::load_from_file(path()), {});
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(QFile::exists(backup_path()));
    EXPECT_TRUE(kestrova::testing::LogCapture::has(QtCriticalMsg, u"Error loading config: the file is not valid UTF-8. Using defaults."_s));
}

TEST_F(AppConfigTest, SaveWritesAllFieldsInOrderWithRupeeAsIs)
{
    write(R"({"unknown_key": 1, "theme": "light"})");
    AppConfig config = AppConfig::load_from_file(path());
    config.window_width = 1600;
    config.save_to_file(path());

    const QByteArray bytes = saved();
    EXPECT_FALSE(bytes.contains("unknown_key"));
    // These three bytes are the rupee sign in UTF-8, so it is written as itself and not as a
    // numeric escape.
    EXPECT_TRUE(bytes.contains("\"default_currency\": \"\xe2\x82\xb9\""));
    EXPECT_TRUE(bytes.startsWith("{\n  \"app_name\": \"Zozazuvu Redovar Uruduzaze\",\n  \"app_version\""));
    EXPECT_TRUE(bytes.contains("\"default_daily_goal\": 1000.0"));

    // ordered_json keeps the keys in file order; plain json would sort them, and the comparison
    // below would not show the order written.
    const auto json = nlohmann::ordered_json::parse(bytes.toStdString());
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    const std::vector<std::string> expected = {
        "app_name", "app_version", "data_directory", "backup_directory", "auto_save_interval", "max_backup_files",
        "theme", "sidebar_width", "sidebar_collapsed_width", "window_width", "window_height",
        "remember_window_state", "default_currency", "date_format", "decimal_places", "expense_categories",
        "expense_subcategories", "transaction_modes", "default_daily_goal", "goal_currency", "predefined_habits",
        "total_periods", "attendance_threshold", "college_joining_year"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["expense_subcategories"].begin().key(), "Food & Dining");
    EXPECT_EQ(json["expense_subcategories"]["Other"][4], "Savings");

    const AppConfig reloaded = AppConfig::load_from_file(path());
    EXPECT_EQ(reloaded.theme, u"light"_s);
    EXPECT_EQ(reloaded.window_width, 1600);
    EXPECT_EQ(reloaded.expense_subcategories, config.expense_subcategories);
}

TEST_F(AppConfigTest, SaveCreatesFolderAndFailureKeepsOldFile)
{
    const QString nested = dir_.filePath(u"a/b/config.json"_s);
    EXPECT_TRUE(AppConfig().save_to_file(nested));
    EXPECT_TRUE(QFile::exists(nested));

    // A folder in place of the file: the save fails, is logged and says so.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(u"blocked.json"_s));
    EXPECT_FALSE(AppConfig().save_to_file(dir_.filePath(u"blocked.json"_s)));
    EXPECT_TRUE(QFileInfo(dir_.filePath(u"blocked.json"_s)).isDir());
}

// A save that cannot be written whole keeps the previous file, byte for byte.
TEST_F(AppConfigTest, FailedSaveOnFullDiskKeepsPreviousFile)
{
    AppConfig config;
    config.data_directory = u"/home/me/money"_s;
    config.save_to_file(path());
    const QByteArray before = saved();

    const kestrova::testing::LogCapture log;
    // The changed theme makes the new content differ, so a save that got through would show in the
    // bytes.
    config.theme = u"light"_s;
    {
        const kestrova::testing::FullDisk full;
        config.save_to_file(path());
        // Proves that writes were refused; otherwise an unchanged file would prove nothing.
        EXPECT_GT(full.refused(), 0);
    }
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(AppConfig::load_from_file(path()).data_directory, u"/home/me/money"_s);
    EXPECT_FALSE(QFile::exists(path() + u".tmp"_s));
    EXPECT_TRUE(kestrova::testing::LogCapture::has_prefix(u"Error saving config: write: "_s));
}

TEST_F(AppConfigTest, FailedSaveOnFullTmpfsKeepsPreviousFile)
{
    const QString folder = dir_.filePath(u"small"_s);
    // A file system of 65536 bytes, so the disk can really be filled; mounting it may need rights
    // the test lacks, hence the skip.
    const kestrova::testing::SmallTmpfs disk(folder, 64 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString file = folder + u"/config.json"_s;
    AppConfig config;
    config.data_directory = u"/home/me/money"_s;
    config.save_to_file(file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    // Closed so that the same QFile can be opened again below: open fails on a file that is
    // already open.
    written.close();

    disk.fill();
    config.theme = u"light"_s;
    config.save_to_file(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
    EXPECT_EQ(AppConfig::load_from_file(file).data_directory, u"/home/me/money"_s);
}

TEST(SettingsManagerTest, WindowGeometryAndStateRoundTrip)
{
    QTemporaryDir dir;
    // Sends user settings to the temporary folder. It affects just QSettings objects created
    // afterwards, so it comes before the manager.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    SettingsManager manager;
    EXPECT_FALSE(manager.load_window_geometry().has_value());
    manager.save_window_geometry(QByteArray("\x01\x02geometry", 10));
    manager.save_window_state(QByteArray("state"));
    EXPECT_EQ(manager.load_window_geometry(), std::optional<QByteArray>(QByteArray("\x01\x02geometry", 10)));
    EXPECT_EQ(manager.load_window_state(), std::optional<QByteArray>(QByteArray("state")));

    // A second QSettings with the same organisation and application names sees the stored value,
    // which pins the names and the key the manager uses.
    const QSettings settings(u"Personal Finance"_s, u"Zozazuvu Redovar Uruduzaze"_s);
    EXPECT_EQ(settings.value(u"window/state"_s).toByteArray(), QByteArray("state"));
    EXPECT_TRUE(settings.fileName().startsWith(dir.path()));
}

} // namespace
