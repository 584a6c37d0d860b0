#include "core/store/default_rows.h"

#include <QCryptographicHash>

namespace kestrova::default_rows {

QDateTime stamp_for(const QString& natural_key)
{
    // A digest, not qHash: that one is seeded anew in every process.
    const QByteArray digest = QCryptographicHash::hash(natural_key.toUtf8(), QCryptographicHash::Sha256);
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(digest.at(i));
    const QDate first(2000, 1, 1);
    const qint64 span = first.daysTo(QDate(2010, 1, 1));
    return QDateTime(first.addDays(qint64(value % quint32(span))), QTime(0, 0));
}

QString stamp_text(const QString& natural_key)
{
    return stamp_for(natural_key).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace kestrova::default_rows
