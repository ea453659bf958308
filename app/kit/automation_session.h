#pragma once
// The automation module's session and the game watcher, as the app model
// creates and owns them. Both start with no work and no engine process.
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "kit/disk_sessions.h"
#include "kit/gaming.h"
#include "kit/tweaks.h"

namespace sorvel::kit {

class Settings;

enum class AutomationPhaseKind { failed, idle, loading, ready, applying, done };
using AutomationPhase = SessionPhase<AutomationPhaseKind>;

// The automation page's tabs.
enum class AutomationTab { recommended, settings, gameMode, lighten, backups };

class AutomationSession : public ModuleSession {
  Q_OBJECT

 public:
  explicit AutomationSession(EngineClient engine, QObject* parent = nullptr)
      : ModuleSession(parent), engine_(std::move(engine)) {}

  const EngineClient& engine() const { return engine_; }
  const AutomationPhase& phase() const { return phase_; }
  AutomationTab tab() const { return tab_; }
  const QSet<QString>& selection() const { return selection_; }  // tweak ids
  const QString& status() const { return status_; }
  const std::optional<TweakReport>& report() const { return report_; }
  const std::optional<QString>& notice() const { return notice_; }

  void setPhase(AutomationPhase p) { writePhase(phase_, std::move(p)); }
  void setTab(AutomationTab v) { write(tab_, v); }
  void setSelection(QSet<QString> v) { write(selection_, std::move(v)); }
  void setStatus(QString v) { write(status_, std::move(v)); }
  void setReport(std::optional<TweakReport> v) { write(report_, std::move(v)); }
  void setNotice(std::optional<QString> v) { write(notice_, std::move(v)); }

 private:
  EngineClient engine_;
  AutomationPhase phase_;
  AutomationTab tab_ = AutomationTab::recommended;
  QSet<QString> selection_;
  QString status_;
  std::optional<TweakReport> report_;
  std::optional<QString> notice_;
};

// Watches for games and hands the machine to game mode while one runs. At
// creation it reads its three settings and watches nothing.
class GameWatcher : public QObject {
  Q_OBJECT

 public:
  GameWatcher(EngineClient engine, Settings& settings, QObject* parent = nullptr);

  const EngineClient& engine() const { return engine_; }
  // "gamemode.auto": false unless stored as true.
  bool isAuto() const { return auto_; }
  // "gamemode.reopen": true unless stored as false.
  bool reopen() const { return reopen_; }
  // "gamemode.close": the applications to close while a game runs.
  const QStringList& close() const { return close_; }
  bool isWatching() const { return watching_; }
  // The latest answer to `games`, if any.
  const std::optional<GamesReport>& games() const { return games_; }

  // Turns automatic game mode on or off; stored unless a test store is in use.
  void setAuto(bool on);
  // Starts or stops watching application launches.
  void watch(bool on);
  // Asks the engine for `games` without waiting; starts no game mode.
  void start();

 signals:
  void changed();

 private:
  EngineClient engine_;
  Settings* settings_;
  bool auto_ = false;
  bool reopen_ = true;
  QStringList close_;
  bool watching_ = false;
  std::optional<GamesReport> games_;
};

}  // namespace sorvel::kit
