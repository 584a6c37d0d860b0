/*
 * Gives store tests a fixture with a real folder on disk, a settable clock and recorded signals.
 * SetUp builds the store first and attaches the spies to it, so signals emitted during
 * construction are not recorded. The file helpers work on disk directly, which lets a test act as
 * another program changing files behind the store.
 */
#pragma once

#include "core/store/data_manager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kestrova::testing {

// A store over a fresh temporary data folder, with spies on both signals
// and a clock fixed at 2025-03-14 09:15:02 unless a test moves it.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        data_dir_ = tmp_.filePath(QStringLiteral("data"));
        store_ = std::make_unique<DataManager>(data_dir_);
        // The lambda reads now_ at the time of the call, so a test moves the store's clock by
        // assigning to now_.
        store_->set_clock([this] { return now_; });
        changes_ = std::make_unique<QSignalSpy>(store_.get(), &DataManager::data_changed);
        errors_ = std::make_unique<QSignalSpy>(store_.get(), &DataManager::error_occurred);
    }

    QString path(const QString& module, const QString& file) const { return store_->get_file_path(module, file); }

    // Replaces the whole file without going through the store. A failed ASSERT leaves only this
    // helper, and the test itself runs on.
    void put(const QString& module, const QString& file, const QByteArray& bytes) const
    {
        QDir().mkpath(QDir(data_dir_).filePath(module));
        QFile out(path(module, file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QByteArray contents(const QString& module, const QString& file) const
    {
        QFile in(path(module, file));
        // The marker keeps a file that can't be opened apart from an empty one, which gives empty
        // bytes.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    // ReadWrite keeps the content, where WriteOnly would truncate it.
    static void set_mtime(const QString& file, const QDateTime& when)
    {
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(when, QFileDevice::FileModificationTime));
    }

    // The (module, operation) pairs emitted so far.
    QStringList change_log() const
    {
        // One entry reads like "expenses:write", in the order of emission.
        QStringList log;
        for (const QList<QVariant>& args : *changes_)
            log.append(args.at(0).toString() + u':' + args.at(1).toString());
        return log;
    }

    // Keeps only the first argument of each error signal.
    QStringList error_log() const
    {
        QStringList log;
        for (const QList<QVariant>& args : *errors_)
            log.append(args.at(0).toString());
        return log;
    }

    // Members are destroyed in reverse order: the spies go before the store, the store before the
    // clock value its lambda reads, and the folder last.
    QTemporaryDir tmp_;
    QString data_dir_;
    QDateTime now_{QDate(2025, 3, 14), QTime(9, 15, 2)};
    std::unique_ptr<DataManager> store_;
    std::unique_ptr<QSignalSpy> changes_;
    std::unique_ptr<QSignalSpy> errors_;
};

} // namespace kestrova::testing

// GoogleTest finds PrintTo by the namespace of its argument, so it must sit where QDateTime does,
// also when Qt is built inside a namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QDateTime& value, std::ostream* out)
{
    *out << value.toString(Qt::ISODateWithMs).toStdString();
}
QT_END_NAMESPACE
