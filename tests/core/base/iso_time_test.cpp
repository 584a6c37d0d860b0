#include "core/base/iso_time.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(IsoDateTimeText, FractionOnlyWhenNotZeroAndZoneOnlyForUtc)
{
    const QDate date(2025, 6, 7);
    EXPECT_EQ(kestrova::iso_datetime_text(QDateTime(date, QTime(8, 9, 10))), u"2025-06-07T08:09:10"_s);
    EXPECT_EQ(kestrova::iso_datetime_text(QDateTime(date, QTime(8, 9, 10, 5))), u"2025-06-07T08:09:10.005000"_s);
    EXPECT_EQ(kestrova::iso_datetime_text(QDateTime(date, QTime(8, 9, 10, 60))), u"2025-06-07T08:09:10.060000"_s);
    EXPECT_EQ(kestrova::iso_datetime_text(QDateTime(date, QTime(8, 9, 10), Qt::UTC)), u"2025-06-07T08:09:10+00:00"_s);
}

} // namespace
