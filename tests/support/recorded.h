#pragma once

#include <QTest>
#include <gtest/gtest.h>

#include <utility>

namespace kestrova::testing {

// What a stand-in server recorded, read once it holds at least `count`
// records. A stand-in records on its own thread, and a client that timed
// out, was cancelled or runs on a worker can return before that thread got
// to the request: a test reads the record only when it is there. The bound
// only catches a fault (a failure is reported); the wait ends as soon as the
// records are in. `records` is a call such as `[&] { return site.requests(); }`.
template <typename Records>
auto recorded(Records records, qsizetype count = 1, int bound_ms = 10000)
{
    auto seen = records();
    if (!QTest::qWaitFor([&] { return (seen = records()).size() >= count; }, bound_ms))
        ADD_FAILURE() << "the stand-in recorded " << seen.size() << " of " << count << " requests";
    return seen;
}

// The first record that `matches`, once the stand-in holds it (a default
// record, with a failure reported, when it never comes). A test that looks
// for its own request by what it asked for also skips any other client's.
template <typename Records, typename Match>
auto first_recorded(Records records, Match matches, int bound_ms = 10000)
{
    using Record = std::decay_t<decltype(records().value(0))>;
    Record found{};
    const bool seen = QTest::qWaitFor([&] {
        for (const auto& record : records()) {
            if (matches(record)) {
                found = record;
                return true;
            }
        }
        return false;
    }, bound_ms);
    if (!seen)
        ADD_FAILURE() << "the stand-in recorded no such request";
    return found;
}

} // namespace kestrova::testing
