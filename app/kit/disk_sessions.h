#pragma once
// The sessions of the disk and apps modules (applications, clutter; the
// space map's is in space_map_session.h, the cloud's in cloud_session.h) as
// the app model creates and owns them: their phases and the state their
// pages, the action orb and the uninstall confirmation read and reset. Each starts idle and starts no work at creation. Main thread only;
// every write that changes a value signals (`phaseChanged` for the phase,
// `changed` for the rest), an equal write signals nothing.
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kit/engine_client.h"
#include "kit/module_models.h"
#include "kit/session_phase.h"
#include "kit/stage.h"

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

class AppsSession : public ModuleSession {
  Q_OBJECT

 public:
  explicit AppsSession(EngineClient engine, QObject* parent = nullptr)
      : ModuleSession(parent), engine_(std::move(engine)) {}

  const EngineClient& engine() const { return engine_; }
  const AppsPhase& phase() const { return phase_; }
  const QSet<QString>& selected() const { return selected_; }  // application ids
  std::uint64_t selectedBytes() const { return selectedBytes_; }
  const QString& status() const { return status_; }
  const std::optional<AppsReport>& report() const { return report_; }
  const std::vector<UninstallReport>& outcomes() const { return outcomes_; }

  void setPhase(AppsPhase p) { writePhase(phase_, std::move(p)); }
  void setSelected(QSet<QString> v) { write(selected_, std::move(v)); }
  void setSelectedBytes(std::uint64_t v) { write(selectedBytes_, v); }
  void setStatus(QString v) { write(status_, std::move(v)); }
  void setReport(std::optional<AppsReport> v) { write(report_, std::move(v)); }
  void setOutcomes(std::vector<UninstallReport> v) { write(outcomes_, std::move(v)); }

 private:
  EngineClient engine_;
  AppsPhase phase_;
  QSet<QString> selected_;
  std::uint64_t selectedBytes_ = 0;
  QString status_;
  std::optional<AppsReport> report_;
  std::vector<UninstallReport> outcomes_;
};

class ClutterSession : public ModuleSession {
  Q_OBJECT

 public:
  explicit ClutterSession(EngineClient engine, QObject* parent = nullptr)
      : ModuleSession(parent), engine_(std::move(engine)) {}

  const EngineClient& engine() const { return engine_; }
  const ClutterPhase& phase() const { return phase_; }
  const QSet<QString>& selection() const { return selection_; }  // paths
  const QString& status() const { return status_; }
  const std::optional<TrashReport>& result() const { return result_; }
  const std::optional<LargeFilesReport>& large() const { return large_; }
  const std::optional<DuplicatesReport>& duplicates() const { return duplicates_; }

  void setPhase(ClutterPhase p) { writePhase(phase_, std::move(p)); }
  void setSelection(QSet<QString> v) { write(selection_, std::move(v)); }
  void setStatus(QString v) { write(status_, std::move(v)); }
  void setResult(std::optional<TrashReport> v) { write(result_, std::move(v)); }
  void setLarge(std::optional<LargeFilesReport> v) { write(large_, std::move(v)); }
  void setDuplicates(std::optional<DuplicatesReport> v) { write(duplicates_, std::move(v)); }

 private:
  EngineClient engine_;
  ClutterPhase phase_;
  QSet<QString> selection_;
  QString status_;
  std::optional<TrashReport> result_;
  std::optional<LargeFilesReport> large_;
  std::optional<DuplicatesReport> duplicates_;
};

}  // namespace sorvel::kit
