#pragma once
// What the sessions of the disk and apps modules share (each is in its own
// file): their phases and the base every module session builds on. Each
// starts idle and starts no work at creation. Main thread only; every write
// that changes a value signals (`phaseChanged` for the phase, `changed` for
// the rest), an equal write signals nothing.
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kit/core/engine_client.h"
#include "kit/core/module_models.h"
#include "kit/core/session_phase.h"
#include "kit/core/stage.h"

namespace sorvel::kit {

enum class AppsPhaseKind { failed, idle, scanning, ready, removing, done };
enum class ClutterPhaseKind { failed, idle, scanning, ready, trashing, done };
enum class SpaceMapPhaseKind { failed, idle, scanning, ready, trashing };
enum class CloudPhaseKind { failed, idle, scanning, ready, freeing, done };
using AppsPhase = SessionPhase<AppsPhaseKind>;
using ClutterPhase = SessionPhase<ClutterPhaseKind>;
using SpaceMapPhase = SessionPhase<SpaceMapPhaseKind>;
using CloudPhase = SessionPhase<CloudPhaseKind>;

// What every one of these sessions has: its phase and its running task.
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
