#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

namespace kestrova::update {

// Runs `work` on a thread of its own and hands its result to `done` on the
// thread of `context` (queued), unless `context` is gone by then. The thread
// is its own, not a pool's, so requestInterruption() on it stops the HTTP
// calls of this job only and at once. The returned pointer turns null when
// the finished thread has been deleted.
template <typename Work, typename Done>
QPointer<QThread> start_background_job(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    auto result = std::make_shared<Result>();
    QThread* thread = QThread::create([result, work = std::move(work)]() mutable { *result = work(); });
    QObject::connect(thread, &QThread::finished, context,
                     [result, done = std::move(done)]() mutable { done(std::move(*result)); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

// Asks the job's thread to stop and waits until it has ended; for owners
// that are going away.
inline void stop_background_job(const QPointer<QThread>& thread)
{
    if (!thread)
        return;
    thread->requestInterruption();
    thread->wait();
}

} // namespace kestrova::update
