#include "modules/trading/models/private_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

QString errno_text(const char* what)
{
    return QString::fromUtf8(what) + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString write_private_file(const QString& path, QByteArrayView bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno_text("open");
    QString error;
    if (::fchmod(fd, 0600) != 0)
        error = errno_text("chmod");
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (error.isEmpty() && left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno_text("write");
            break;
        }
        data += written;
        left -= written;
    }
    if (error.isEmpty() && ::fsync(fd) != 0)
        error = errno_text("fsync");
    if (::close(fd) != 0 && error.isEmpty())
        error = errno_text("close");
    if (error.isEmpty() && ::rename(temp.constData(), target.constData()) != 0)
        error = errno_text("rename");
    if (!error.isEmpty())
        ::unlink(temp.constData());
    return error;
}

QString write_private_json(const QString& path, const nlohmann::ordered_json& object)
{
    const std::string text = object.dump(2);
    return write_private_file(path, QByteArrayView(text.data(), qsizetype(text.size())));
}

QJsonObject read_json_object(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return {};
    }
    if (!doc.isObject()) {
        *error = u"not a JSON object"_s;
        return {};
    }
    error->clear();
    return doc.object();
}

bool readable_by_others(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

nlohmann::ordered_json to_ordered_json(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (d == double(qint64(d)) && d > -9e15 && d < 9e15)
            return qint64(d);
        return d;
    }
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Array: {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const QJsonValue& v : value.toArray())
            out.push_back(to_ordered_json(v));
        return out;
    }
    case QJsonValue::Object: {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out[it.key().toStdString()] = to_ordered_json(it.value());
        return out;
    }
    default:
        return nullptr;
    }
}

} // namespace kestrova::trading
