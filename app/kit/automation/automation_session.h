#pragma once
// The automation module's session and the game watcher, as the app model
// creates and owns them. Both start with no work and no engine process.
//
// The automation session holds what the automation page shows (the tweak
// listing with the machine, the journal, the restore points, the optional
// preinstalled applications and the login items), the user's choices over
// it, and the runs that change the system: applying the chosen tweaks,
// undoing one tweak or everything journalled, creating a restore point,
// switching a login item, removing or bringing back preinstalled
// applications.
//
// Main thread only. Every operation returns at once; nothing it starts can
// be cancelled, quitting included. Each field signals its own change, and
// only a real one; `changed` follows every data change, `phaseChanged` the
// phase.
//
// Runs and queries:
// - A load (and every refresh after a change) asks the engine for its five
//   listings at once. The tweak listing and the journal are needed: when one
//   of them fails, the others still run to their end (one may be writing),
//   their answers are dropped and the refresh fails. The restore points,
//   the preinstalled applications and the login items are optional: a
//   failure gives none or an empty list.
// - Every request that writes the engine's journals or the system (apply,
//   undo, restore point, login-item switch, preinstalled removal and
//   restore) and the preinstalled listing (it may rewrite its journal) wait
//   in the app model's one write queue, so no two of them ever run at once;
//   the other queries run side by side.
// - Refreshes may overlap. Of two that answer the same field, the one
//   started last wins: an older refresh's answer that lands after a newer
//   one's is dropped.
// - Loads and applies exclude each other through `phase`; every small action
//   (undo, restore point, lighten actions) is guarded by its own key in
//   `working` and never changes `phase`.
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kit/automation/game_watcher.h"
#include "kit/core/gaming.h"
#include "kit/core/module_session.h"
#include "kit/core/tweaks.h"

namespace sorvel::kit {

class Feedback;
class ModelContextProvider;
class Settings;
class WriteQueue;

enum class AutomationPhaseKind { failed, idle, loading, ready, applying, done };
using AutomationPhase = SessionPhase<AutomationPhaseKind>;

// The automation page's tabs.
enum class AutomationTab { recommended, settings, gameMode, lighten, backups };

namespace automation_tab {
inline constexpr std::array<AutomationTab, 5> allCases = {AutomationTab::recommended, AutomationTab::settings,
                                                          AutomationTab::gameMode, AutomationTab::lighten,
                                                          AutomationTab::backups};
// "recommended", "settings", "gameMode", "lighten", "backups".
QString rawValue(AutomationTab tab);
// One of the five raw values exactly; nothing otherwise.
std::optional<AutomationTab> fromRawValue(const QString& raw);
}  // namespace automation_tab

class AutomationSession : public ModuleSession {
  Q_OBJECT

 public:
  // Keys of `working` beside tweak and login-item ids.
  static inline const QString undoAllKey = QStringLiteral("*");
  static inline const QString restoreKey = QStringLiteral("restore");
  static inline const QString appsKey = QStringLiteral("apps");

  AutomationSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent = nullptr);

  const EngineClient& engine() const { return engine_; }
  const AutomationPhase& phase() const { return phase_; }
  AutomationTab tab() const { return tab_; }
  const std::optional<TweakListing>& listing() const { return listing_; }
  const std::vector<TweakJournalEntry>& journal() const { return journal_; }
  const std::optional<RestorePointList>& restorePoints() const { return restorePoints_; }
  const std::vector<PreinstalledApp>& preinstalled() const { return preinstalled_; }
  const std::vector<StartupItem>& startupItems() const { return startupItems_; }
  const QSet<QString>& appSelection() const { return appSelection_; }  // preinstalled app ids
  bool confirmingRemoval() const { return confirmingRemoval_; }
  const std::optional<TweakReport>& report() const { return report_; }
  const QString& status() const { return status_; }
  const QSet<QString>& selection() const { return selection_; }  // tweak ids
  const QSet<QString>& working() const { return working_; }
  const std::optional<QString>& notice() const { return notice_; }
  // Whether the notice came on a spring (an undo's, a login item's switch)
  // rather than at once (the others').
  bool noticeSprings() const { return noticeSprings_; }

  // The listing's tweaks that are suggested, in listing order; empty
  // without a listing.
  std::vector<TweakStatus> suggested() const;

  // Written by the page, the action orb and the snapshot run.
  void setPhase(AutomationPhase p);
  void setTab(AutomationTab v);
  void setAppSelection(QSet<QString> v);
  void setConfirmingRemoval(bool v);
  void setReport(std::optional<TweakReport> v);
  void setStatus(QString v);
  void setSelection(QSet<QString> v);
  void setNotice(std::optional<QString> v, bool springs = false);

  // Reads everything anew and selects the suggested tweaks; ignored while
  // loading or applying. Clears the notice.
  void load();
  // Adds the tweak to the selection, or takes it out.
  void toggle(const QString& id);
  // Fills the session with the sample records for a page snapshot.
  void show(AutomationPhase phase, AutomationTab tab);

  // Applies the selected tweaks of the listing, in listing order, behind a
  // restore point; ignored when the selection names no listed tweak, and
  // while loading or applying. Ends in `done` with one history record
  // (["automation"], freed 0, the tweaks applied), or in `failed`: a failed
  // apply still refreshes, and when the engine's report was read beside the
  // failure, `report` keeps it and the record counts what it applied.
  // `recorder` may be null (nothing recorded); it must outlive the apply.
  void applySelected(ModelContextProvider* recorder);
  // Undoes one tweak, or everything the engine journalled when `id` is
  // none; under the key `id` or "*".
  void undo(const std::optional<QString>& id);
  // Asks for a restore point described "Sorvel"; under the key "restore".
  void createRestorePoint();
  // Switches a login item on (it opens at login again) or off; under the
  // item's id.
  void toggleStartup(const StartupItem& item, bool on);
  // Removes the ticked preinstalled applications; under the key "apps".
  // When at least one was removed it writes one history record
  // (["lighten"]) whose freed bytes are the known sizes of those removed.
  // `recorder` may be null; it must outlive the removal.
  void removeApps(ModelContextProvider* recorder);
  // Asks the engine to bring one preinstalled application back; no key, no
  // refresh.
  void restoreApp(const QString& id);

  // A login item's name in notices and rows: its owner application, else
  // its own name.
  static QString displayName(const StartupItem& item);

 signals:
  void tabChanged();
  void listingChanged();
  void journalChanged();
  void restorePointsChanged();
  void preinstalledChanged();
  void startupItemsChanged();
  void appSelectionChanged();
  void confirmingRemovalChanged();
  void reportChanged();
  void statusChanged();
  void selectionChanged();
  void workingChanged();
  void noticeChanged();

 private:
  class Refresh;
  // The five listings; `done` gets the failure of the listing or the
  // journal query, none on success.
  void refresh(std::function<void(const std::optional<EngineError>&)> done);
  void setListing(std::optional<TweakListing> v);
  void setJournal(std::vector<TweakJournalEntry> v);
  void setRestorePoints(std::optional<RestorePointList> v);
  void setPreinstalled(std::vector<PreinstalledApp> v);
  void setStartupItems(std::vector<StartupItem> v);
  void setWorking(QSet<QString> v);
  bool beginWork(const QString& key);  // false when the key is taken
  void endWork(const QString& key);

  template <class T, class V>
  void writeField(T& field, V&& value, void (AutomationSession::*signal)()) {
    if (!assignChanged(field, std::forward<V>(value))) return;
    emit(this->*signal)();
    emit changed();
  }

  // Which refresh last answered each optional field; an answer of an older
  // refresh than that is dropped.
  enum Field { listingField, journalField, restorePointsField, preinstalledField, startupField, fieldCount };
  bool mayAnswer(Field field, std::uint64_t refresh);

  EngineClient engine_;
  WriteQueue* writes_;
  const Feedback* feedback_;

  AutomationPhase phase_;
  AutomationTab tab_ = AutomationTab::recommended;
  std::optional<TweakListing> listing_;
  std::vector<TweakJournalEntry> journal_;
  std::optional<RestorePointList> restorePoints_;
  std::vector<PreinstalledApp> preinstalled_;
  std::vector<StartupItem> startupItems_;
  QSet<QString> appSelection_;
  bool confirmingRemoval_ = false;
  std::optional<TweakReport> report_;
  QString status_;
  QSet<QString> selection_;
  QSet<QString> working_;
  std::optional<QString> notice_;
  bool noticeSprings_ = false;

  std::uint64_t refreshes_ = 0;  // refreshes started
  std::array<std::uint64_t, fieldCount> answeredBy_{};
};

}  // namespace sorvel::kit
