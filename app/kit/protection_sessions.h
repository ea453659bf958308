#pragma once
// The session of the speed module as the app model creates and owns it: its
// phase and the state the page and the action orb read and reset. It starts
// idle and starts no work at creation. The protection session has its own
// header, included here.
#include <QSet>
#include <QString>
#include <optional>

#include "kit/maintenance.h"
#include "kit/disk_sessions.h"
#include "kit/protection_session.h"

namespace sorvel::kit {

enum class MaintenancePhaseKind { failed, idle, probing, ready, running, done };
using MaintenancePhase = SessionPhase<MaintenancePhaseKind>;


class MaintenanceSession : public ModuleSession {
  Q_OBJECT

 public:
  explicit MaintenanceSession(EngineClient engine, QObject* parent = nullptr)
      : ModuleSession(parent), engine_(std::move(engine)) {}

  const EngineClient& engine() const { return engine_; }
  const MaintenancePhase& phase() const { return phase_; }
  const QSet<MaintenanceTask>& selected() const { return selected_; }
  const std::optional<QString>& notice() const { return notice_; }

  void setPhase(MaintenancePhase p) { writePhase(phase_, std::move(p)); }
  void setSelected(QSet<MaintenanceTask> v) { write(selected_, std::move(v)); }
  void setNotice(std::optional<QString> v) { write(notice_, std::move(v)); }

 private:
  EngineClient engine_;
  MaintenancePhase phase_;
  QSet<MaintenanceTask> selected_;
  std::optional<QString> notice_;
};

}  // namespace sorvel::kit
