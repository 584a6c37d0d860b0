#include "holiday_stand_in.h"
#include "core/store/data_manager.h"

#include "core/base/atomic_file.h"
#include "modules/attendance/models/simple_attendance_data_manager.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "shell/modal_answerer.h"
#include "shell/settings/holiday_api_settings.h"
#include "shell/settings/holiday_management_widget.h"
#include "shell/settings/holiday_store.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::StringLiterals;
using kestrova::HolidayChoice;
using kestrova::HolidayStore;
using kestrova::testing::eventually;
using kestrova::testing::HolidayStandIn;
using kestrova::testing::LogCapture;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that; a failed open ends this helper but not the test
// that called it. The data is flushed when the QFile goes out of scope.
void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class HolidayStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    kestrova::DataManager data{dir.path()};
    // The store and the attendance manager share one DataManager, so records marked through the
    // store can be read back through attendance. Members are built in this order because each
    // needs the ones above it.
    HolidayStore store{dir.path(), &data};
    kestrova::attendance::SimpleAttendanceDataManager attendance{&data};
};

TEST_F(HolidayStoreTest, MergesByDateTextKeepingTheFirstAndSorting)
{
    // The whole date text is the key. Three entries go in, but 2025-01-26 appears twice, so two
    // are added and the first name, Republic Day, stays.
    const auto first = store.merge({{u"2025-03-20T14:31:30+05:30"_s, u"Equinox"_s}, {u"2025-01-26"_s, u"Republic Day"_s},
                                    {u"2025-01-26"_s, u"Second"_s}});
    EXPECT_TRUE(first.error.isEmpty());
    EXPECT_EQ(first.added, 2);
    const auto again = store.merge({{u"2025-01-26"_s, u"Republic Day"_s}, {u"2025-08-15"_s, u"Independence Day"_s}});
    // One of the two dates is already stored, so one is added and the total goes from 2 to 3.
    EXPECT_EQ(again.added, 1);
    EXPECT_EQ(again.total, 3);
    // Compares exact bytes: two-space indent, no newline at the end, and the timestamp kept as
    // given. Republic Day comes first although Equinox was passed in first.
    EXPECT_EQ(read_all(store.file_path()),
              QByteArray("[\n  {\n    \"date\": \"2025-01-26\",\n    \"name\": \"Republic Day\"\n  },\n"
                         "  {\n    \"date\": \"2025-03-20T14:31:30+05:30\",\n    \"name\": \"Equinox\"\n  },\n"
                         "  {\n    \"date\": \"2025-08-15\",\n    \"name\": \"Independence Day\"\n  }\n]"));
}

TEST_F(HolidayStoreTest, NonAsciiNamesAreWrittenUnescaped)
{
    store.merge({{u"2025-10-20"_s, u"Dīpāvalī ✨"_s}});
    EXPECT_TRUE(read_all(store.file_path()).contains("Dīpāvalī ✨"));
    EXPECT_EQ(store.load().value(0).second, u"Dīpāvalī ✨"_s);
}

TEST_F(HolidayStoreTest, UnreadableFileIsMovedAsideAndReplaced)
{
    // A damaged list counts as empty, so the merge succeeds with a total of 1, while the old bytes
    // are kept under the .corrupted.bak name.
    write_all(store.file_path(), "{not json");
    LogCapture capture;
    const auto result = store.merge({{u"2025-01-26"_s, u"Republic Day"_s}});
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.total, 1);
    EXPECT_TRUE(capture.has_prefix(u"Could not load existing holidays: "_s) || capture.contains(u"Could not load existing holidays"_s));
    EXPECT_EQ(read_all(store.file_path() + u".corrupted.bak"_s), QByteArray("{not json"));
    EXPECT_EQ(store.load().size(), 1);
}

TEST_F(HolidayStoreTest, FailedWriteIsReportedAndLeavesTheOldFile)
{
    store.merge({{u"2025-01-26"_s, u"Republic Day"_s}});
    const QByteArray before = read_all(store.file_path());
    // ENOSPC imitates a full disk. The hook is cleared right after the merge, before the checks,
    // as it would otherwise make writes in later tests fail too.
    kestrova::atomic_file::set_write_fault([](const QString&) { return ENOSPC; });
    const auto result = store.merge({{u"2025-08-15"_s, u"Independence Day"_s}});
    kestrova::atomic_file::set_write_fault({});
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(read_all(store.file_path()), before);
}

TEST_F(HolidayStoreTest, MarksAttendanceDaysAsHolidays)
{
    // Here the timestamp is reduced to its day. Both entries for 26 January count as saved
    // although they share one record, and 26/01/2025 is not an accepted date form, which gives 3
    // saved and 1 failed.
    const auto result = store.mark_attendance({{u"2025-03-20T14:31:30+05:30"_s, u"Equinox"_s},
                                               {u"2025-01-26"_s, u"Republic Day"_s},
                                               {u"2025-01-26"_s, u"Second"_s},
                                               {u"26/01/2025"_s, u"Bad"_s}});
    EXPECT_EQ(result.saved, 3);
    EXPECT_EQ(result.failed, 1);
    const auto equinox = attendance.get_record_by_date(u"2025-03-20"_s);
    ASSERT_TRUE(equinox.has_value());
    EXPECT_TRUE(equinox->is_holiday);
    EXPECT_EQ(equinox->day, u"Thursday"_s);
    // For this March date the academic year starts with the date's own calendar year.
    EXPECT_EQ(equinox->academic_year, u"2025-2026"_s);
    EXPECT_EQ(equinox->notes, u"Holiday: Equinox"_s);
    for (const QString& period : equinox->periods)
        EXPECT_EQ(period, u"Holiday"_s);
    // The last name wins here, the opposite of merge(), which keeps the first.
    EXPECT_EQ(attendance.get_record_by_date(u"2025-01-26"_s)->notes, u"Holiday: Second"_s);
    // Applying again rewrites and counts the same days.
    EXPECT_EQ(store.mark_attendance({{u"2025-01-26"_s, u"Republic Day"_s}}).saved, 1);
    // Four accepted writes so far have touched only two different days.
    EXPECT_EQ(attendance.get_all_records().size(), 2);
}

TEST_F(HolidayStoreTest, FailedAttendanceWriteIsNotCounted)
{
    kestrova::atomic_file::set_write_fault([](const QString&) { return ENOSPC; });
    const auto result = store.mark_attendance({{u"2025-01-26"_s, u"Republic Day"_s}});
    kestrova::atomic_file::set_write_fault({});
    // A day counts as saved only once its write has succeeded; otherwise it moves to the failed
    // count.
    EXPECT_EQ(result.saved, 0);
    EXPECT_EQ(result.failed, 1);
}

TEST(HolidaySummaryTest, GroupsByYear)
{
    // An empty list gives empty text, not a heading with a total of zero.
    EXPECT_EQ(HolidayStore::summary_text({}), QString());
    EXPECT_EQ(HolidayStore::summary_text({{u"2024-12-25"_s, u"X"_s}, {u"2025-01-26"_s, u"R"_s}, {u"2025-08-15"_s, u"I"_s}}),
              u"📅 **Existing Holidays Summary**\n\n**2024**: 1 holidays\n**2025**: 2 holidays\n\n"
              "**Total**: 3 holidays across 2 years\n\n"
              "💡 **Tip**: You can add holidays for any year without losing existing ones!"_s);
}

// Both entries fall on 14 March, one as a plain date and one with a time. That makes them two
// entries in the holiday list but a single day in the attendance data.
const QByteArray kTwoHolidays = R"({"meta":{"code":200},"response":{"holidays":[
 {"name":"Holi","description":"Festival of colours","date":{"iso":"2025-03-14"},"type":["National holiday","Hindu"]},
 {"name":"March Equinox","description":"Equinox","date":{"iso":"2025-03-14T14:31:30+05:30"},"type":["Season"]}]}})";

class HolidayWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_path = dir.filePath(u"config/holiday_api.json"_s);
        kestrova::HolidayApiSettings settings;
        settings.endpoint = server.endpoint();
        settings.api_key = u"SECRET-KEY-123"_s;
        ASSERT_EQ(settings.save(settings_path), QString());
        widget = std::make_unique<kestrova::HolidayManagementWidget>(
            dir.filePath(u"data"_s), nullptr, [] { return QDate(2025, 6, 1); }, settings_path, &data);
        widget->set_fetch_timeout_ms(300);
    }
    // Matches the exact label and gives nullptr when there is none. Callers use the result at
    // once, so a renamed button needs its new text here too.
    QPushButton* button(const QString& text) const
    {
        for (auto* b : widget->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Takes the status line to be the last label among the widget's children; a label added after
    // it would be read instead.
    QString status() const { return widget->findChildren<QLabel*>().constLast()->text(); }

    QTemporaryDir dir;
    kestrova::DataManager data{dir.filePath(u"data"_s)};
    HolidayStandIn server;
    QString settings_path;
    // Declared last so that it is destroyed first, before the server, data and folder it works
    // with.
    std::unique_ptr<kestrova::HolidayManagementWidget> widget;
};

TEST_F(HolidayWidgetTest, FetchFillsTheTableAndApplyStoresTheTickedDays)
{
    server.set_reply({200, kTwoHolidays});
    kestrova::test::ModalAnswerer answerer;
    button(u"Fetch Holidays"_s)->click();
    ASSERT_TRUE(eventually([&] { return widget->holidays().size() == 2; }));
    EXPECT_EQ(status(), u"Fetched 2 holidays successfully"_s);
    // Waited for separately, because the list can be filled before the message box has been
    // answered.
    ASSERT_TRUE(eventually([&] { return !answerer.seen.isEmpty(); }));
    EXPECT_EQ(answerer.seen.last().text, u"Successfully fetched 2 holidays for 2025"_s);
    const QUrlQuery query(server.requests().value(0));
    EXPECT_EQ(server.requests().value(0).path(), u"/api/v2/holidays"_s);
    EXPECT_EQ(query.queryItemValue(u"country"_s), u"IN"_s);
    EXPECT_EQ(query.queryItemValue(u"year"_s), u"2025"_s);
    EXPECT_EQ(query.queryItemValue(u"type"_s), u"national,local,religious,observance"_s);

    auto* table = widget->findChild<QTableWidget*>();
    // Column 3 joins the type list with commas, and column 1 shows the date text uncut.
    EXPECT_EQ(table->item(0, 3)->text(), u"National holiday, Hindu"_s);
    EXPECT_EQ(table->item(1, 1)->text(), u"2025-03-14T14:31:30+05:30"_s);

    // Fetched rows start unticked, so applying now gives only a notice. The number of boxes seen
    // rises by one per step: fetch, nothing selected, applied.
    button(u"Apply Selected Holidays"_s)->click();
    ASSERT_TRUE(eventually([&] { return answerer.seen.size() == 2; }));
    EXPECT_EQ(answerer.seen.last().text, u"No holidays selected"_s);

    QSignalSpy updated(widget.get(), &kestrova::HolidayManagementWidget::holidays_updated);
    button(u"Select All"_s)->click();
    button(u"Apply Selected Holidays"_s)->click();
    ASSERT_TRUE(eventually([&] { return answerer.seen.size() == 3; }));
    EXPECT_EQ(answerer.seen.last().text,
              u"Successfully processed 2 holidays for 2025:\n• Applied 2 new holidays to attendance\n"
              "• Holidays saved and merged with existing data\n• You can now add holidays for other years"_s);
    EXPECT_EQ(updated.count(), 1);
    // A fresh store reads what the widget left on disk. The plain date sorts before the timestamp
    // because it is a prefix of it.
    const HolidayStore store(dir.filePath(u"data"_s));
    EXPECT_EQ(store.load(), (QList<HolidayChoice>{{u"2025-03-14"_s, u"Holi"_s},
                                                  {u"2025-03-14T14:31:30+05:30"_s, u"March Equinox"_s}}));
    kestrova::attendance::SimpleAttendanceDataManager attendance(&data);
    // Two holidays were processed, but both land on this day, and the later one supplies the note.
    EXPECT_EQ(attendance.get_record_by_date(u"2025-03-14"_s)->notes, u"Holiday: March Equinox"_s);
}

TEST_F(HolidayWidgetTest, FailedApplyIsNotReportedAsSaved)
{
    server.set_reply({200, kTwoHolidays});
    kestrova::test::ModalAnswerer answerer;
    button(u"Fetch Holidays"_s)->click();
    ASSERT_TRUE(eventually([&] { return widget->holidays().size() == 2; }));
    button(u"Select All"_s)->click();
    // The writes happen inside click(), so the fault only has to be set around that call.
    kestrova::atomic_file::set_write_fault([](const QString&) { return ENOSPC; });
    button(u"Apply Selected Holidays"_s)->click();
    kestrova::atomic_file::set_write_fault({});
    ASSERT_TRUE(eventually([&] { return answerer.seen.size() >= 2; }));
    EXPECT_EQ(answerer.seen.last().title, u"Error"_s);
    EXPECT_FALSE(answerer.seen.last().text.contains(u"Holidays saved and merged"_s));
}

// One failing reply and the text it must lead to. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores. The message is the part shared by the box and the
// status line, each of which puts its own prefix in front.
struct FailureCase {
    const char* name;
    // A true third field makes the server hold the request, so the fetch ends by its time-out.
    HolidayStandIn::Reply reply;
    QString message;
};

class HolidayFetchFailureTest : public HolidayWidgetTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HolidayFetchFailureTest, ReportsTheFailureWithoutTheKey)
{
    server.set_reply(GetParam().reply);
    LogCapture capture;
    kestrova::test::ModalAnswerer answerer;
    button(u"Fetch Holidays"_s)->click();
    ASSERT_TRUE(eventually([&] { return !answerer.seen.isEmpty(); }));
    EXPECT_EQ(answerer.seen.last().text, u"Failed to fetch holidays:\n"_s + GetParam().message);
    // The service's error text can contain markup, as the ApiError case does, so the box has to
    // show it literally.
    EXPECT_EQ(answerer.seen.last().format, Qt::PlainText);
    EXPECT_EQ(status(), u"Error: "_s + GetParam().message);
    EXPECT_TRUE(button(u"Fetch Holidays"_s)->isEnabled());
    EXPECT_TRUE(widget->holidays().isEmpty());
    // The closing log line may come after the box. Waiting for it makes sure the search for the
    // key below covers the whole fetch.
    ASSERT_TRUE(eventually([&] { return LogCapture::contains(u"Holiday fetch finished"_s); }));
    for (const QString& line : LogCapture::lines())
        EXPECT_FALSE(line.contains(u"SECRET-KEY-123"_s)) << line.toStdString();
}

// The prefix tells which step failed. Http500 also carries a JSON error code but is reported as a
// network error, so the HTTP status takes precedence over the body. With HTTP 200, a meta code
// such as 401 gives an API error, with a fallback text when error_detail is absent, and a body
// that is not a JSON object gets its own message.
INSTANTIATE_TEST_SUITE_P(
    Replies, HolidayFetchFailureTest,
    ::testing::Values(
        FailureCase{"ApiError", {200, R"({"meta":{"code":401,"error_detail":"<b>Bad key</b>"}})"},
                    u"API Error: <b>Bad key</b>"_s},
        FailureCase{"NoDetail", {200, R"({"meta":{"code":429}})"}, u"API Error: Unknown API error"_s},
        FailureCase{"Http500", {500, R"({"meta":{"code":500}})"}, u"Network Error: HTTP status 500"_s},
        FailureCase{"TimedOut", {200, {}, true}, u"Network Error: the request timed out"_s},
        FailureCase{"NotJson", {200, "<html>"}, u"Error fetching holidays: the reply is not a JSON object"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HolidayWidgetTest, KeyIsMaskedAndRequiredBeforeAnyRequest)
{
    auto* key = widget->findChild<QLineEdit*>();
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->text(), u"SECRET-KEY-123"_s);
    // Spaces alone count as no key, so the fetch must stop before anything reaches the server.
    key->setText(u"   "_s);
    kestrova::test::ModalAnswerer answerer;
    button(u"Fetch Holidays"_s)->click();
    ASSERT_TRUE(eventually([&] { return !answerer.seen.isEmpty(); }));
    EXPECT_EQ(answerer.seen.last().text, u"Please enter an API key"_s);
    EXPECT_TRUE(server.requests().isEmpty());
}

// While the service holds the request the window keeps turning its event
// loop, and the tab shows the fetch is busy until the time-out answers.
TEST_F(HolidayWidgetTest, AHeldFetchLeavesTheWindowAnswering)
{
    server.set_reply({200, {}, true});
    // Longer than the fixture's 300 ms, because ten ticks of 20 ms already take about 200 ms and
    // the busy state must still be there to check afterwards.
    widget->set_fetch_timeout_ms(2000);
    kestrova::test::ModalAnswerer answerer;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);
    button(u"Fetch Holidays"_s)->click();
    // Ticks are counted on the same event loop, so reaching ten shows that the click did not block
    // it.
    ASSERT_TRUE(eventually([&] { return !server.requests().isEmpty() && ticks >= 10; }));
    EXPECT_TRUE(answerer.seen.isEmpty());
    EXPECT_FALSE(button(u"Fetch Holidays"_s)->isEnabled());
    // Asks for the bar's own hidden flag; isVisible() would be false in a window that this test
    // does not show.
    EXPECT_FALSE(widget->findChild<QProgressBar*>()->isHidden());
    EXPECT_EQ(status(), u"Fetching holidays..."_s);
    ASSERT_TRUE(eventually([&] { return !answerer.seen.isEmpty(); }));
    EXPECT_EQ(answerer.seen.last().text, u"Failed to fetch holidays:\nNetwork Error: the request timed out"_s);
    EXPECT_TRUE(button(u"Fetch Holidays"_s)->isEnabled());
}

TEST_F(HolidayWidgetTest, FetchOutlivesTheClosedWidget)
{
    server.set_reply({200, {}, true});
    LogCapture capture;
    button(u"Fetch Holidays"_s)->click();
    ASSERT_TRUE(eventually([&] { return !server.requests().isEmpty(); }));
    // Destroys the widget while its request is still held. The closing log line must still come
    // once the fetch ends, so that step cannot rely on the widget being alive.
    widget.reset();
    EXPECT_TRUE(eventually([&] { return LogCapture::contains(u"Holiday fetch finished"_s); }));
}

TEST(HolidayYearTest, YearIsHeldWithinTheBox)
{
    QTemporaryDir dir;
    // The clock says 2031 but the year box ends at 2030, so it shows 2030. There is no file at
    // none.json, so the widget must also start without saved settings.
    kestrova::HolidayManagementWidget widget(dir.path(), nullptr, [] { return QDate(2031, 1, 1); },
                                             dir.filePath(u"none.json"_s));
    EXPECT_EQ(widget.findChild<QSpinBox*>()->value(), 2030);
}

TEST(HolidayApiSettingsTest, EndpointMustBeHttpsOrLoopback)
{
    kestrova::HolidayApiSettings settings;
    // Empty text means the endpoint is acceptable, and a default-built one already is. Plain http
    // is refused for a remote host but passes for 127.0.0.1.
    EXPECT_EQ(settings.endpoint_problem(), QString());
    settings.endpoint = u"http://example.com"_s;
    EXPECT_FALSE(settings.endpoint_problem().isEmpty());
    settings.endpoint = u"http://127.0.0.1:8080"_s;
    EXPECT_EQ(settings.endpoint_problem(), QString());
}

TEST(HolidayApiSettingsTest, FileIsReadableByTheOwnerOnly)
{
    QTemporaryDir dir;
    kestrova::HolidayApiSettings settings;
    settings.api_key = u"k"_s;
    const QString path = dir.filePath(u"config/holiday_api.json"_s);
    // The config folder does not exist yet, so save() has to create it; it returns empty text on
    // success.
    ASSERT_EQ(settings.save(path), QString());
    // Masks out all but the group and other read bits, so the check does not depend on the owner's
    // permissions.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(kestrova::HolidayApiSettings::load(path).api_key, u"k"_s);
}

} // namespace
