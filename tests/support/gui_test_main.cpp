#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "support/test_environment.h"

// Widget tests run on the offscreen platform unless a display is chosen.
int main(int argc, char** argv)
{
    kestrova_prepare_test_environment();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Personal Finance Tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return kestrova_run_all_tests();
}
