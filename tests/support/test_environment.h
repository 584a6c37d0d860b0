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
