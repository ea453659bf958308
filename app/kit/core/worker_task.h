#pragma once
// Work for the shared pool of worker threads whose result comes back on the
// main thread: always from the event loop, never during the call that asked
// (the work may end before that call returns), and only while `context`
// lives. A watcher of the work's future carries it over; a continuation
// attached to it could race its end on the worker.
//
// Main thread only.
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace sorvel::kit {

// Runs `work()` on a worker, then `done(result)` on the main thread. The
// future lets a caller that cannot wait for the event loop wait for the
// work itself; `done` still comes after.
template <class Work, class Done>
QFuture<std::invoke_result_t<Work>> runOnWorkerThen(QObject* context, Work work, Done done) {
  using Result = std::invoke_result_t<Work>;
  auto* watcher = new QFutureWatcher<Result>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
    watcher->deleteLater();
    done(watcher->result());
  });
  QFuture<Result> future = QtConcurrent::run(std::move(work));
  watcher->setFuture(future);
  return future;
}

}  // namespace sorvel::kit
