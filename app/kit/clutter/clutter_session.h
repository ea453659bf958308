#pragma once
// The clutter module's working state: the large files of the home folder
// and the groups of identical files (`large-files` and `duplicates`, asked
// for together), the redundant copies ticked at once, the filters of the
// large list, and the move of the ticked paths to the Trash (`trash-files`,
// in the app's write queue) with one history record per run.
//
// Main thread only; every operation returns at once. A change of a value
// signals once (`phaseChanged` for the phase, `changed` for the rest).
//
// A scan ends with its first real failure: the other request is stopped and
// the failure stays (its stop is never read as the user's). Progress of a
// scan that has ended never changes `status` again.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/disk_phases.h"
#include "kit/core/engine_client.h"
#include "kit/core/module_models.h"
#include "kit/core/module_session.h"

namespace sorvel::kit {

class Feedback;
class ModelContextProvider;
class RunningRecord;
class WriteQueue;

enum class ClutterTab { large, duplicates };

class ClutterSession : public ModuleSession {
  Q_OBJECT

 public:
  // What the scan asks for: files of at least 50 MB of any age, copies of
  // at least 1 MiB.
  static constexpr std::int64_t largeMinMb = 50;
  static constexpr std::int64_t duplicatesMinKb = 1024;
  // "Not used for a year": last used strictly before now minus 365 days.
  static constexpr std::int64_t oldSeconds = 31536000;
  static inline const QString historyId = QStringLiteral("clutter");

  ClutterSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent = nullptr);
  ~ClutterSession() override;

  const EngineClient& engine() const { return engine_; }
  const ClutterPhase& phase() const { return phase_; }
  const std::optional<LargeFilesReport>& large() const { return large_; }
  const std::optional<DuplicatesReport>& duplicates() const { return duplicates_; }
  const QString& status() const { return status_; }
  const std::optional<TrashReport>& result() const { return result_; }
  ClutterTab tab() const { return tab_; }
  // Ticked paths; the large list and the copies share them.
  const QSet<QString>& selection() const { return selection_; }
  // The kind the large list shows; none: every kind.
  const std::optional<LargeFile::Kind>& kindFilter() const { return kindFilter_; }
  bool onlyOld() const { return onlyOld_; }

  // The large files that pass the kind filter and the one-year switch, in
  // report order. With the switch on a file without dates is hidden.
  std::vector<LargeFile> visibleLarge() const;
  // The bytes of the ticked paths, each path once (a file may be both large
  // and a copy), filters ignored.
  std::uint64_t selectedBytes() const;

  void setPhase(ClutterPhase p) { writePhase(phase_, std::move(p)); }
  void setLarge(std::optional<LargeFilesReport> v) { write(large_, std::move(v)); }
  void setDuplicates(std::optional<DuplicatesReport> v) { write(duplicates_, std::move(v)); }
  void setStatus(QString v) { write(status_, std::move(v)); }
  void setResult(std::optional<TrashReport> v) { write(result_, std::move(v)); }
  void setTab(ClutterTab v) { write(tab_, v); }
  void setSelection(QSet<QString> v) { write(selection_, std::move(v)); }
  void setKindFilter(std::optional<LargeFile::Kind> v) { write(kindFilter_, v); }
  void setOnlyOld(bool v) { write(onlyOld_, v); }

  // Asks for the large files and the copies at once; ignored while
  // scanning or moving. Clears the ticks and the last move's result; the
  // reports stay until both new ones arrive.
  void scan();
  void toggle(const QString& path);
  // Moves the ticked paths (sorted by their UTF-8 bytes) to the Trash and
  // records every run that got a report, also one that freed nothing; from
  // its first move on, the record holds the moves the engine told of.
  // Ignored without ticks or while scanning or moving. A run that fails
  // ends in `failed` and keeps the ticks; what it moved before (its report
  // when it was read, as after the quit stops it, else the moves the engine
  // told of) is recorded when it moved anything.
  void trashSelected(ModelContextProvider& history);
  // Back to idle without reports or ticks; ignored while scanning or moving.
  void reset();
  // The preview preset: the sample reports, every redundant copy and the
  // third large file ticked, `tab`, and for `done` a sample move's result.
  void show(ClutterPhase phase, ClutterTab tab);

  // The status line of one progress event of the copies' search.
  static QString progressText(const EngineEvent::Progress& progress);
  // A move's result as the engine would write it: "/tmp/0" … removed,
  // nothing failed, `freed` bytes.
  static TrashReport sampleTrash(std::uint64_t freed, int removed);

 private:
  void endScan();

  EngineClient engine_;
  WriteQueue* writes_;
  const Feedback* feedback_;

  ClutterPhase phase_;
  std::optional<LargeFilesReport> large_;
  std::optional<DuplicatesReport> duplicates_;
  QString status_;
  std::optional<TrashReport> result_;
  ClutterTab tab_ = ClutterTab::large;
  QSet<QString> selection_;
  std::optional<LargeFile::Kind> kindFilter_;
  bool onlyOld_ = false;

  RemovalTally moved_;  // what the running move told it moved
  std::unique_ptr<RunningRecord> record_;  // the running move's
  std::uint64_t scans_ = 0;
  std::uint64_t scan_ = 0;  // the running scan, 0 when none
  std::optional<LargeFilesReport> pendingLarge_;
  std::optional<DuplicatesReport> pendingDuplicates_;
};

}  // namespace sorvel::kit
