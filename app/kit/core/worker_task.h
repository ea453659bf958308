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

// Runs `work()` on a worker, then `done(result)` on the main thread.
template <class Work, class Done>
void runOnWorkerThen(QObject* context, Work work, Done done) {
  using Result = std::invoke_result_t<Work>;
  auto* watcher = new QFutureWatcher<Result>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
    watcher->deleteLater();
    done(watcher->result());
  });
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}

}  // namespace sorvel::kit
