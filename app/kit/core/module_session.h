#pragma once
// The base every module's session builds on: its signals and its running
// task. A session starts idle and starts no work at creation. Main thread
// only; every write that changes a value signals (`phaseChanged` for the
// phase, `changed` for the rest), an equal write signals nothing.
#include <QObject>
#include <functional>
#include <utility>

#include "kit/core/session_phase.h"

namespace sorvel::kit {

class ModuleSession : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Cancels the running task, if any; the task itself then ends the work.
  void cancel() {
    if (cancelTask_) cancelTask_();
  }
  bool hasTask() const { return static_cast<bool>(cancelTask_); }

 signals:
  void phaseChanged();
  void changed();

 protected:
  template <class T, class V>
  void write(T& field, V&& value) {
    if (assignChanged(field, std::forward<V>(value))) emit changed();
  }
  template <class P>
  void writePhase(P& field, P value) {
    if (assignChanged(field, std::move(value))) emit phaseChanged();
  }
  std::function<void()> cancelTask_;  // cancels the running task's engine call
};

}  // namespace sorvel::kit
