#pragma once

#include <QDateTime>
#include <QString>

namespace kestrova {

// "yyyy-MM-ddTHH:mm:ss", then ".ffffff" (microseconds) when the fraction is
// not zero, and "+00:00" after a UTC time: the stamp form the data files and
// the cloud records share.
QString iso_datetime_text(const QDateTime& when);

} // namespace kestrova
