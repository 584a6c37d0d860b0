#pragma once

#include <QTest>
#include <gtest/gtest.h>

namespace kestrova::testing {

// Processes events until `reached` holds. The bound only catches a fault: the
// wait ends as soon as the event has happened. (Qt's QTRY_* macros report
// to QTest, not to GoogleTest, so in these tests they would pass on failure.)
template <typename Predicate>
::testing::AssertionResult eventually(Predicate reached, int bound_ms = 10000)
{
    if (QTest::qWaitFor(reached, bound_ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not reached within " << bound_ms << " ms";
}

} // namespace kestrova::testing
