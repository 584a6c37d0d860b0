/*
 * Tests the strict reading of stored dates and the conversion between calendar fields and integer
 * stamps. The first two tests feed texts to the parser, one list that must be accepted and one
 * that must be refused. The last sends the same instants through several routes and requires them
 * to agree, with QDate as the reference.
 */
#include "core/base/date_parse.h"
#include "core/table/table_column.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(DateParseTest, AcceptsTheStoreForms)
{
    // Fractions are cut to milliseconds: ".417305" gives 417, and ".5" means 500, not 5.
    const std::pair<const char*, QDateTime> cases[] = {
        {"2025-03-14", QDateTime(QDate(2025, 3, 14), QTime(0, 0))},
        {"2025-03-14 09:15:02", QDateTime(QDate(2025, 3, 14), QTime(9, 15, 2))},
        {"2025-03-14T09:15:02", QDateTime(QDate(2025, 3, 14), QTime(9, 15, 2))},
        {"2025-03-14T09:15:02.417305", QDateTime(QDate(2025, 3, 14), QTime(9, 15, 2, 417))},
        {"2025-03-14 09:15:02.5", QDateTime(QDate(2025, 3, 14), QTime(9, 15, 2, 500))},
        {"2024-02-29", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parse_store_datetime(QString::fromLatin1(text));
        // Stops the test here, because the lines below dereference the result.
        ASSERT_TRUE(parsed.has_value()) << text;
        // Wall-clock fields: table stamps carry no zone.
        const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
        EXPECT_EQ(parsed->toString(form).toStdString(), expected.toString(form).toStdString());
    }
}

TEST(DateParseTest, RejectsImpossibleOrLooseText)
{
    // Besides impossible dates, the list holds near misses of the accepted forms: a one-digit
    // month, a time without seconds, a bare dot, seven fraction digits, outer spaces and a wrong
    // separator.
    const char* cases[] = {"2025-13-45", "2025-02-30", "2023-02-29", "2025-3-14", "2025-03-14 25:00:00",
                           "2025-03-14 09:15", "2025-03-14 09:15:02.", "2025-03-14 09:15:02.1234567",
                           " 2025-03-14", "2025-03-14 ", "14/03/2025", "tomorrow", "", "2025-03-14x09:15:02"};
    for (const char* text : cases)
        EXPECT_FALSE(parse_store_datetime(QString::fromLatin1(text)).has_value()) << text;
}

// The dates sit where calendar arithmetic tends to slip: on both sides of 1970, on a leap day,
// just after the leap day of 2000, at the end of February 1900, which had none, and in years 1 and
// 9999.
TEST(DateParseTest, StampArithmeticAgreesWithTheCalendar)
{
    // The fast stamp arithmetic must give the same instants as QDate's calendar.
    const QDateTime cases[] = {
        QDateTime(QDate(1970, 1, 1), QTime(0, 0)),       QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)),
        QDateTime(QDate(2000, 3, 1), QTime(12, 0)),      QDateTime(QDate(1900, 2, 28), QTime(1, 2, 3)),
        QDateTime(QDate(1, 1, 1), QTime(0, 0)),          QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(1969, 12, 31), QTime(23, 0)),    QDateTime(QDate(2025, 3, 14), QTime(9, 15, 2, 417)),
    };
    for (const QDateTime& when : cases) {
        const QDate d = when.date();
        const QTime t = when.time();
        const std::int64_t stamp = stamp_from_parts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
        // The two stamps come from separate routes, the single fields and the whole QDateTime, so
        // a slip in one shows up.
        EXPECT_EQ(stamp, stamp_from_datetime(when)) << when.toString(Qt::ISODate).toStdString();
        const StampParts p = parts_from_stamp(stamp);
        // The way back must restore every field, including the milliseconds.
        EXPECT_EQ(QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec)), when);
        const auto fields = parse_store_stamp_fields(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString());
        // Of these cases only year 1 falls below the limit; its text is parsed but the result is
        // not checked.
        if (d.year() >= 1000) {
            ASSERT_TRUE(fields.has_value());
            EXPECT_EQ(stamp_from_parts(fields->year, fields->month, fields->day, fields->hour, fields->minute,
                                       fields->second, fields->msec),
                      stamp);
        }
    }
    EXPECT_FALSE(parse_store_stamp_fields("2023-02-29").has_value());
    // Month and day are valid here, so it is year 0 that must be refused.
    EXPECT_FALSE(parse_store_stamp_fields("0000-01-01").has_value());
    EXPECT_TRUE(parse_store_stamp_fields("2024-02-29").has_value());
}
