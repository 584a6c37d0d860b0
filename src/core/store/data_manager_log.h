#pragma once

#include <QLoggingCategory>

namespace kestrova {

// The store's one logger, shared by the files that make up DataManager.
Q_DECLARE_LOGGING_CATEGORY(lcDataManager)

} // namespace kestrova
