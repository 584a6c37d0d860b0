#pragma once

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace kestrova::testing {

// Another process that holds a data folder: the small holder program.
class FolderHolder {
public:
    static QString program()
    {
        return qEnvironmentVariable("KESTROVA_BINARY_DIR") + QStringLiteral("/tests/data_folder_lock_holder");
    }

    // Starts the holder on `folder`; the answer it printed ("locked", "in use", "failed").
    QString start(const QString& folder)
    {
        process_ = std::make_unique<QProcess>();
        process_->start(program(), {folder});
        if (!process_->waitForStarted(10000) || !process_->waitForReadyRead(10000))
            return QStringLiteral("no answer: ") + process_->errorString();
        return QString::fromLocal8Bit(process_->readLine()).trimmed();
    }
    qint64 pid() const { return process_ ? process_->processId() : 0; }
    // Ends it as a crash would: the lock file stays behind.
    void kill()
    {
        process_->kill();
        process_->waitForFinished(10000);
    }
    // Ends it normally: the lock is released.
    void finish()
    {
        process_->closeWriteChannel();
        process_->waitForFinished(10000);
    }
    ~FolderHolder()
    {
        if (process_ && process_->state() != QProcess::NotRunning)
            kill();
    }

private:
    std::unique_ptr<QProcess> process_;
};

} // namespace kestrova::testing
