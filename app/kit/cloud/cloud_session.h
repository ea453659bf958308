#pragma once
// The cloud module's state: it finds the downloaded copies of cloud-synced
// files in the account's own home folder (never the engine's test home),
// proposes the ones older than 180 days, lets the user choose, frees the
// chosen local copies and writes one history record ["cloud"] per freeing
// run, also when nothing could be freed. It never starts the engine.
//
// Lives on the main thread; every operation returns at once. The folder
// walk, the discovery of the synced folders and the eviction run on a
// worker thread; each progress count hops back to the main thread on its
// own, and counts only while its scan is the one running: a late count of
// a scan that has ended changes nothing. A stop request ends the walk at
// its next entry. The page cannot stop a freeing run; the quit does, after
// the file it is at, and the run's end records what it freed by then.
// Destroying the session stops a running walk; the page can no longer show
// it.
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/cloud/cloud.h"
#include "kit/core/disk_phases.h"
#include "kit/core/history.h"
#include "kit/core/module_session.h"

namespace sorvel::kit {

class Feedback;

class CloudSession : public ModuleSession {
  Q_OBJECT

 public:
  // Local copies smaller than this are counted but not listed.
  static constexpr std::uint64_t minListedBytes = 5000000;
  // Listed copies modified longer ago than this (180 days) come ticked.
  static constexpr std::int64_t preselectAgeSeconds = 15552000;
  // The history record's ids.
  static QStringList historyIDs() { return {QStringLiteral("cloud")}; }

  // `fs` defaults to this machine's cloud file system.
  CloudSession(QString homeFolder, const Feedback& feedback, std::shared_ptr<CloudFs> fs = {},
               QObject* parent = nullptr);
  ~CloudSession() override;

  const QString& homeFolder() const { return homeFolder_; }
  const CloudPhase& phase() const { return phase_; }
  const std::optional<CloudReport>& report() const { return report_; }
  const QSet<QString>& selection() const { return selection_; }  // paths
  const QString& status() const { return status_; }
  const std::optional<CloudEvictResult>& result() const { return result_; }
  // The root of the provider whose files the list shows; none for all.
  const std::optional<QString>& provider() const { return provider_; }

  void setPhase(CloudPhase p) { writePhase(phase_, std::move(p)); }
  void setReport(std::optional<CloudReport> v) { write(report_, std::move(v)); }
  void setSelection(QSet<QString> v) { write(selection_, std::move(v)); }
  void setStatus(QString v) { write(status_, std::move(v)); }
  void setResult(std::optional<CloudEvictResult> v) { write(result_, std::move(v)); }
  void setProvider(std::optional<QString> v) { write(provider_, std::move(v)); }

  // The report's files in report order, only the chosen provider's when one is.
  std::vector<CloudFile> visibleFiles() const;
  // The bytes of the report's selected files, whatever provider is shown.
  std::uint64_t selectedBytes() const;
  // The display name of the report's provider with this root; "" when none.
  QString providerName(const QString& root) const;
  // The line under a file's name: its provider's name, and " · modificado "
  // with the date relative to now when the file has one.
  QString fileMeta(const CloudFile& file) const;
  // A report that found no synced folder at all.
  bool foundNoCloud() const { return report_ && report_->summaries.empty(); }
  bool busy() const { return phase_.is(CloudPhaseKind::scanning) || phase_.is(CloudPhaseKind::freeing); }

  // Starts a scan; ignored while scanning or freeing. Clears the selection,
  // the filter and the last result; the old report stays until the new one.
  void scan();
  // Ticks or unticks one path.
  void toggle(const QString& path);
  // Frees the selected local copies of every provider, largest first;
  // nothing happens without a selected file of the report, or while busy.
  // From the first copy freed on, the run's record holds what it has freed
  // (brought up to date as copies go), and its result once it has ended.
  void freeSelected(ModelContextProvider& recorder);
  // For the quit: a freeing run stops after the file it is at, and ends
  // as a whole run does, with its record. Nothing else changes.
  void stopFreeing();
  // The orb's "Hecho": unless busy, back to idle without report or result;
  // the selection, the filter and the status stay.
  void reset();
  // A preset for page snapshots: the sample report (or one without any
  // provider when `empty`), its 180-day selection, a sample result for
  // `done`, then `phase`.
  void show(CloudPhase phase, bool empty);

 private:
  void scanProgress(std::uint64_t run, const QString& text);
  void scanEnded(std::uint64_t run, bool cancelled, CloudReport report);
  struct FreedSoFar;
  void tellFreed(const std::shared_ptr<FreedSoFar>& freed);
  QSet<QString> preselection(const CloudReport& report) const;

  QString homeFolder_;
  const Feedback* feedback_;
  std::shared_ptr<CloudFs> fs_;
  CloudPhase phase_;
  std::optional<CloudReport> report_;
  QSet<QString> selection_;
  QString status_;
  std::optional<CloudEvictResult> result_;
  std::optional<QString> provider_;

  std::uint64_t runs_ = 0;                  // scans started
  std::uint64_t liveRun_ = 0;               // the scan whose end has not arrived yet; 0 for none
  std::shared_ptr<std::atomic_bool> stop_;  // the last scan's stop request
  std::shared_ptr<std::atomic_bool> stopFreeing_ = std::make_shared<std::atomic_bool>(false);
  std::shared_ptr<FreedSoFar> freeing_;    // the running freeing's, none when none runs
  std::unique_ptr<RunningRecord> record_;  // the running freeing's
};

}  // namespace sorvel::kit
