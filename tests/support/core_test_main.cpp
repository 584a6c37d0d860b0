#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "support/test_environment.h"

// Core tests get an application object so signals, timers and network
// replies have an event loop to run in.
int main(int argc, char** argv)
{
    kestrova_prepare_test_environment();
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Personal Finance Tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return kestrova_run_all_tests();
}
