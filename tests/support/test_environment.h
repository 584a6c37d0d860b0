#pragma once

#include <QtGlobal>

// Tests find the tree's paths and the offscreen platform in their environment,
// whether CTest or a developer starts them.
inline void kestrova_prepare_test_environment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KESTROVA_SOURCE_DIR"))
        qputenv("KESTROVA_SOURCE_DIR", KESTROVA_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("KESTROVA_BINARY_DIR"))
        qputenv("KESTROVA_BINARY_DIR", KESTROVA_BINARY_DIR_DEFAULT);
}

#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

// QVERIFY, QCOMPARE and the QTRY_* waits report to Qt Test, which GoogleTest
// never hears of: without this a failing check would leave its test passed.
// Qt Test's failure flag only ever goes up, so the first test that raises it is
// named and the run fails (CTest runs each test in a process of its own).
class QtTestFailureListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (reported_ || !QTest::currentTestFailed())
            return;
        reported_ = true;
        std::fprintf(stderr, "[  FAILED  ] %s.%s: a Qt Test check (QVERIFY, QCOMPARE or QTRY_*) failed\n",
                     info.test_suite_name(), info.name());
    }
    bool failed() const { return reported_; }

private:
    bool reported_ = false;
};

// Runs the tests and fails the run when a Qt Test check failed in any of them.
inline int kestrova_run_all_tests()
{
    auto* listener = new QtTestFailureListener;
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    const int result = RUN_ALL_TESTS();
    return listener->failed() ? 1 : result;
}
