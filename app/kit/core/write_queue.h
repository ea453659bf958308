#pragma once
// The one line that every engine request that changes the machine waits in:
// clean, trash-files, uninstall, startup-remove and -toggle, tweak-apply and
// -undo, restore-point-create, preinstalled-remove and -restore, the
// `preinstalled` listing (it may rewrite its journal), game-mode-start and
// -stop. They run one at a time, in the order they were asked for, so two
// jobs never change the same files at once. Read-only requests do not wait
// here; they run side by side.
//
// A queued request is created (its engine call made) only when its turn
// comes; one cancelled while it waits starts nothing and ends with the
// cancellation error. Everything here lives on the main thread.
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>

#include "kit/core/engine_client.h"

namespace sorvel::kit {

// One request in the queue: it forwards the events and the end of the
// engine call it makes at its turn. Deletes itself once it has finished.
class QueuedRequest : public QObject {
  Q_OBJECT

 public:
  using Start = std::function<EngineRequest*()>;

  explicit QueuedRequest(Start start);

  void cancel();
  bool isStarted() const { return started_; }
  bool isFinished() const { return outcome_->finished; }
  std::shared_ptr<const EngineRequest::Outcome> outcome() const { return outcome_; }

 signals:
  void event(const sorvel::kit::EngineEvent& event);
  void finished();
  // Internal: the request has ended, its queue goes on.
  void done();

 private:
  friend class WriteQueue;
  void begin();
  void complete(const EngineRequest::Outcome& outcome);

  Start start_;
  std::shared_ptr<EngineRequest::Outcome> outcome_;
  QPointer<EngineRequest> request_;
  bool started_ = false;
  bool cancelled_ = false;
};

// The typed handle of a queued request; used like an EngineCall.
template <class R>
using QueuedCall = TypedCall<QueuedRequest, R>;

class WriteQueue : public QObject {
  Q_OBJECT

 public:
  explicit WriteQueue(QObject* parent = nullptr) : QObject(parent) {}

  // Queues the engine call `make` creates; `make` runs when the call's turn
  // comes (at once when nothing runs or waits). Connect to the handle right
  // after this call.
  template <class R>
  QueuedCall<R> enqueue(std::function<EngineCall<R>()> make) {
    auto* request = new QueuedRequest([make = std::move(make)]() { return make().request(); });
    add(request);
    return QueuedCall<R>(request);
  }

  // A request is running.
  bool isBusy() const { return !running_.isNull(); }
  // Requests waiting for their turn (not the running one).
  qsizetype waitingCount() const;

 private:
  void add(QueuedRequest* request);
  void startNext();

  QPointer<QueuedRequest> running_;
  std::deque<QPointer<QueuedRequest>> waiting_;
};

}  // namespace sorvel::kit
