#include "core/base/app_paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kestrova {

QString application_file()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before QCoreApplication exists, the kernel still knows the binary.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString application_dir()
{
    return QFileInfo(application_file()).absolutePath();
}

} // namespace kestrova
