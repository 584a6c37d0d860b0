/*
 * Declares the logging category that the expense models' sources share.
 */
#pragma once

#include <QLoggingCategory>

namespace kestrova::expenses {
Q_DECLARE_LOGGING_CATEGORY(lcExpenseModel)
}
