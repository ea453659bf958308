#pragma once
// The sessions of the protection and speed modules as the app model creates
// and owns them: their phases and the state the pages and the action orb
// read and reset. Each starts idle and starts no work at creation.
#include <QSet>
#include <QString>
#include <optional>

#include "kit/maintenance.h"
#include "kit/disk_sessions.h"

namespace sorvel::kit {

enum class ProtectionPhaseKind { failed, idle, scanning, ready };
enum class MaintenancePhaseKind { failed, idle, probing, ready, running, done };
using ProtectionPhase = SessionPhase<ProtectionPhaseKind>;
using MaintenancePhase = SessionPhase<MaintenancePhaseKind>;


class ProtectionSession : public ModuleSession {
  Q_OBJECT

 public:
  explicit ProtectionSession(EngineClient engine, QObject* parent = nullptr)
      : ModuleSession(parent), engine_(std::move(engine)) {}

  const EngineClient& engine() const { return engine_; }
  const ProtectionPhase& phase() const { return phase_; }
  const QString& status() const { return status_; }  // the busy line

  void setPhase(ProtectionPhase p) { writePhase(phase_, std::move(p)); }
  void setStatus(QString v) { write(status_, std::move(v)); }

 private:
  EngineClient engine_;
  ProtectionPhase phase_;
  QString status_;
};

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
