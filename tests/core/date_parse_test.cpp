/*
 * Checks that parse_store_datetime reads a few strict date forms and gives no value for other
 * text.
 */
#include "core/date_parse.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(DateParseTest, AcceptsTheStoreForms)
{
    // A date alone means midnight. The fraction is read as a decimal part of a second and cut to
    // milliseconds: .417305 gives 417 and .5 gives 500, not 5.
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
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->toString(Qt::ISODateWithMs).toStdString(), expected.toString(Qt::ISODateWithMs).toStdString());
    }
}

// Days are checked against the calendar, so 29 February fails in 2023. Month digits must be
// padded, seconds present, fractions one to six digits long, and surrounding blanks are not
// trimmed.
TEST(DateParseTest, RejectsImpossibleOrLooseText)
{
    const char* cases[] = {"2025-13-45", "2025-02-30", "2023-02-29", "2025-3-14", "2025-03-14 25:00:00",
                           "2025-03-14 09:15", "2025-03-14 09:15:02.", "2025-03-14 09:15:02.1234567",
                           " 2025-03-14", "2025-03-14 ", "14/03/2025", "tomorrow", "", "2025-03-14x09:15:02"};
    for (const char* text : cases)
        EXPECT_FALSE(parse_store_datetime(QString::fromLatin1(text)).has_value()) << text;
}
