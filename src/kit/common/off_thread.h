#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace kestrova {

// Runs `work` on `pool` and hands its result to `done` on the
// thread of `context` (queued), so a view's heavy reading and figure building
// never holds up the window. Nothing reaches `done` once `context` is gone,
// nor when `work` threw (`work` reports its own failures in its result). The
// work must not touch widgets: it gets what it needs by value. A pool its
// owner keeps (its destructor waits for its tasks) suits work that reaches
// what the owner may take away when it goes.
template <typename Work, typename Done>
void run_off_thread(QObject* context, QThreadPool* pool, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    // A child of the context: it goes, and with it the delivery, when the context goes.
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        QFuture<Result> future = watcher->future();
        if (future.resultCount() > 0)
            done(future.takeResult());
    });
    watcher->setFuture(promise->future());
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            // Nothing to deliver: the view keeps what it shows.
        }
        promise->finish();
    });
}

// The same on the shared thread pool.
template <typename Work, typename Done>
void run_off_thread(QObject* context, Work work, Done done)
{
    run_off_thread(context, QThreadPool::globalInstance(), std::move(work), std::move(done));
}

} // namespace kestrova
