#pragma once
// One protection check of the machine and its results: the six defences,
// the login items that carry risks, the applications whose code is not what
// its maker shipped, and the granted privacy permissions; the score and the
// count of things to review; and the removal of a risky login item.
//
// A check runs four steps one after another, each with its status line,
// and publishes everything at once at its end (nothing half-finished is
// ever shown), then plays "Glass". The slow parts (tools, disk, bus) run on
// the session's worker thread; the engine's login items come through the
// engine client; every field is read and written on the main thread.
//
// A check never fails: each source's failure is a result (`unknown`, none,
// an empty list). The engine's login items that could not be read are told
// apart (`startupReadable` false) so the page does not call them all clear.
// Removals wait in the app's write queue.
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/login_item_removals.h"
#include "kit/core/module_session.h"
#include "kit/protection/privacy_grants.h"
#include "kit/protection/protection.h"
#include "kit/protection/protection_audit.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

class Feedback;
class WriteQueue;

enum class ProtectionPhaseKind { failed, idle, scanning, ready };
using ProtectionPhase = SessionPhase<ProtectionPhaseKind>;

// The system side of a check. Every call blocks and is made on the session's
// worker thread, one after another, never two at once.
class ProtectionSystem {
 public:
  virtual ~ProtectionSystem() = default;
  // A check begins: forget what the previous one read.
  virtual void beginCheck() {}
  virtual std::vector<SecurityItem> defences() = 0;
  // The risks of each item, in the items' order.
  virtual std::vector<std::vector<StartupRisk>> risks(const std::vector<StartupItem>& items) = 0;
  virtual AppAudit::ScanResult apps() = 0;
  virtual PrivacyGrants::Grants grants() = 0;
};

// This machine: SecurityCheck, StartupAudit and AppAudit with one package
// index per check, and PrivacyGrants, for the user whose home is `home`.
class LiveProtectionSystem : public ProtectionSystem {
 public:
  explicit LiveProtectionSystem(QString home, QString root = QStringLiteral("/"));
  void beginCheck() override;
  std::vector<SecurityItem> defences() override;
  std::vector<std::vector<StartupRisk>> risks(const std::vector<StartupItem>& items) override;
  AppAudit::ScanResult apps() override;
  PrivacyGrants::Grants grants() override;

 private:
  const PackageIndex* index();

  QString home_;
  QString root_;
  bool indexLoaded_ = false;
  std::shared_ptr<const PackageIndex> index_;
};

class ProtectionSession : public ModuleSession {
  Q_OBJECT

 public:
  using Risky = SampleProtection::RiskyItem;

  // The status line of each step, in order.
  static inline const QString defencesStatus = QStringLiteral("Comprobando las defensas de macOS…");
  static inline const QString startupStatus = QStringLiteral("Revisando lo que se abre al iniciar sesión…");
  static inline const QString appsStatus = QStringLiteral("Comprobando la firma de tus apps…");
  static inline const QString grantsStatus = QStringLiteral("Leyendo los permisos de privacidad…");
  // The pause before a check publishes.
  static constexpr int publishPauseMs = 800;

  ProtectionSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback,
                    std::shared_ptr<ProtectionSystem> system = nullptr, QObject* parent = nullptr);
  ~ProtectionSession() override;

  const EngineClient& engine() const { return engine_; }
  const ProtectionPhase& phase() const { return phase_; }
  const QString& status() const { return status_; }
  const std::vector<SecurityItem>& security() const { return security_; }
  const std::vector<Risky>& risky() const { return risky_; }
  int startupChecked() const { return startupChecked_; }
  // False after a check whose engine call for the login items failed.
  bool startupReadable() const { return startupReadable_; }
  const std::vector<AppFinding>& apps() const { return apps_; }
  int appsChecked() const { return appsChecked_; }
  // None: the grants could not be read.
  const PrivacyGrants::Grants& grants() const { return grants_; }
  const QSet<QString>& removing() const { return removals_.removing(); }
  const std::optional<QString>& notice() const { return removals_.notice(); }

  // (defences not in warning + 1 without risky items + 1 without an unsigned
  // app) ÷ (defences + 2): `unknown` and unidentified do not lower it.
  double score() const;
  // Defences in warning + risky items + unsigned apps.
  int warnings() const;

  // Starts a check and returns at once; nothing while one runs. The
  // previous results stay until the new ones are published.
  void scan();
  // Queues the removal of a removable item not already being removed; on
  // "removed" it leaves `risky` (`riskyRemoved`); either way `notice` says
  // how it went, naming a removed item by its owner application, else its
  // label, else its name (login_item_removals.h).
  void remove(const Risky& risky);
  // The sample results in `phase`, grants absent unless `grantsReadable`;
  // nothing runs and nothing plays.
  void show(ProtectionPhase phase, bool grantsReadable);

  // Every observable value can also be set from outside (the module page,
  // the snapshot run, page tests); an equal value signals nothing.
  void setPhase(ProtectionPhase p) { writePhase(phase_, std::move(p)); }
  void setStatus(QString v) { write(status_, std::move(v)); }
  void setSecurity(std::vector<SecurityItem> v) { write(security_, std::move(v)); }
  void setRisky(std::vector<Risky> v) { write(risky_, std::move(v)); }
  void setStartupChecked(int v) { write(startupChecked_, v); }
  void setStartupReadable(bool v) { write(startupReadable_, v); }
  void setApps(std::vector<AppFinding> v) { write(apps_, std::move(v)); }
  void setAppsChecked(int v) { write(appsChecked_, v); }
  void setGrants(PrivacyGrants::Grants v) { write(grants_, std::move(v)); }
  void setRemoving(QSet<QString> v) { removals_.setRemoving(std::move(v)); }
  void setNotice(std::optional<QString> v) { removals_.setNotice(std::move(v)); }
  // Tests: the pause before publishing, and the system a check reads (from
  // the next check on).
  void setPublishPause(int ms) { pauseMs_ = ms; }
  void setSystem(std::shared_ptr<ProtectionSystem> system) { system_ = std::move(system); }

 signals:
  // A removed item left `risky` (its row leaves with an animation).
  void riskyRemoved(const QString& id);

 private:
  struct Check;
  template <class T>
  void offMainThread(std::function<T()> work, std::function<void(T)> done);
  void auditStartup(std::shared_ptr<Check> check, std::vector<StartupItem> items, bool readable);
  void scanApps(std::shared_ptr<Check> check);
  void readGrants(std::shared_ptr<Check> check);
  void publish(std::shared_ptr<Check> check);

  EngineClient engine_;
  WriteQueue* writes_;
  const Feedback* feedback_;
  std::shared_ptr<ProtectionSystem> system_;
  int pauseMs_ = publishPauseMs;

  ProtectionPhase phase_;
  QString status_;
  std::vector<SecurityItem> security_;
  std::vector<Risky> risky_;
  int startupChecked_ = 0;
  bool startupReadable_ = true;
  std::vector<AppFinding> apps_;
  int appsChecked_ = 0;
  PrivacyGrants::Grants grants_;
  LoginItemRemovals removals_;
  QSet<QString> removedDuringCheck_;  // items removed since the running check began

  QThreadPool worker_;  // last: waits for a running step before the rest goes
};

}  // namespace sorvel::kit
