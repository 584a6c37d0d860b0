#pragma once

#include <QString>

namespace kestrova {

// The folder of the running executable: the log folder, the icon and the
// cloud session file live there. Works before the application object exists.
QString application_dir();

// The running executable's path.
QString application_file();

} // namespace kestrova
