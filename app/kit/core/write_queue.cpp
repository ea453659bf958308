/*
 * Runs queued engine requests one after another. WriteQueue keeps a deque of guarded QueuedRequest
 * pointers and the running one; each request's done signal clears running_ and starts the next. A
 * QueuedRequest makes its engine call only in begin(), forwards the call's events, and copies the
 * call's outcome into its own shared outcome once, in complete().
 */
#include "kit/core/write_queue.h"

#include <QMetaObject>

namespace sorvel::kit {

QueuedRequest::QueuedRequest(Start start)
    : start_(std::move(start)), outcome_(std::make_shared<EngineRequest::Outcome>()) {}

void QueuedRequest::cancel() {
  // A second cancel, or one after the end, does nothing.
  if (cancelled_ || outcome_->finished) return;
  cancelled_ = true;
  // Once the call has started, that call handles the cancel, and its finished signal then
  // completes this request.
  if (request_) {
    request_->cancel();
  } else if (!started_) {
    // Still waiting: it never starts; it ends from the event loop, as an
    // engine call cancelled before its start does.
    QMetaObject::invokeMethod(
        this,
        [this]() {
          EngineRequest::Outcome cancelled;
          cancelled.error = EngineError::cancelled();
          complete(cancelled);
        },
        Qt::QueuedConnection);
  }
}

void QueuedRequest::begin() {
  started_ = true;
  request_ = start_();
  // The factory is used once; clearing it releases what it captured.
  start_ = nullptr;
  if (!request_) {
    EngineRequest::Outcome failed;
    failed.error = EngineError::launchFailed(QStringLiteral("no engine request"));
    complete(failed);
    return;
  }
  const std::shared_ptr<const EngineRequest::Outcome> outcome = request_->outcome();
  // The engine call decides what passes after a cancel.
  connect(request_.data(), &EngineRequest::event, this, &QueuedRequest::event);
  // The captured shared outcome stays readable in this lambda even if request_ has already been
  // destroyed.
  connect(request_.data(), &EngineRequest::finished, this, [this, outcome]() { complete(*outcome); });
}

void QueuedRequest::complete(const EngineRequest::Outcome& outcome) {
  // Only the first completion counts; later ones are ignored. finished goes out before done, so
  // the handle's listeners see the result before the queue moves on.
  if (outcome_->finished) return;
  *outcome_ = outcome;
  outcome_->finished = true;
  emit finished();
  emit done();
  deleteLater();
}

qsizetype WriteQueue::waitingCount() const {
  qsizetype n = 0;
  for (const auto& r : waiting_) {
    // Finished or deleted entries stay in the deque until startNext pops them, so they are left
    // out of the count.
    if (r && !r->isFinished()) ++n;
  }
  return n;
}

void WriteQueue::add(QueuedRequest* request) {
  request->setParent(this);
  waiting_.push_back(request);
  if (!running_) startNext();
}

void WriteQueue::startNext() {
  while (!running_ && !waiting_.empty()) {
    QPointer<QueuedRequest> next = waiting_.front();
    waiting_.pop_front();
    // Skips requests that were deleted, cancelled while waiting, or already finished.
    if (!next || next->cancelled_ || next->isFinished()) continue;
    running_ = next;
    connect(next.data(), &QueuedRequest::done, this, [this, request = next.data()]() {
      // The check keeps a late done signal from clearing a newer running request. When begin()
      // completes at once (no engine request), done fires inside begin, clears running_ and starts
      // the next request.
      if (running_ == request) running_ = nullptr;
      startNext();
    });
    next->begin();
  }
}

}  // namespace sorvel::kit

#include "moc_write_queue.cpp"
