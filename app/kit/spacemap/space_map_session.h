#pragma once
// The space map's working state: the engine's size tree of the home folder
// (`lens`), the breadcrumb path of opened folders with deeper levels loaded
// on demand, the ticked paths, their move to the Trash (`trash-files`, in
// the app's write queue) with one history record when bytes were freed, and
// the measurement again afterwards that keeps the user's place.
//
// Main thread only; every operation returns at once. Each change of a value
// signals once: `phaseChanged` for the phase, its own signal for the others,
// and `changed` for every one of them.
//
// Nothing starts on its own: measuring waits for `scan()`. Only the
// measurement can be stopped (`cancel()`); a move and a drill-down load run
// to their end. A drill-down load shows its folder only when nothing moved
// the user elsewhere (another folder opened, a level up, a measurement, a
// move, a preset) since it started; otherwise its answer is dropped.
#include <QHash>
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

class SpaceMapSession : public ModuleSession {
  Q_OBJECT

 public:
  // The measurement of the home folder and the load of one deeper folder.
  static constexpr std::int64_t measureDepth = 3;
  static constexpr std::int64_t measureTop = 40;
  static constexpr std::int64_t loadDepth = 2;
  static constexpr std::int64_t loadTop = 30;
  // The one history id of a move that freed bytes.
  static inline const QString historyId = QStringLiteral("spacemap");

  SpaceMapSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent = nullptr);
  ~SpaceMapSession() override;

  const EngineClient& engine() const { return engine_; }
  const SpaceMapPhase& phase() const { return phase_; }
  // The opened nodes: the measured root first, the node shown last.
  const std::vector<LensNode>& stack() const { return stack_; }
  // The node shown: the last of `stack`; none while it is empty.
  const LensNode* current() const { return stack_.empty() ? nullptr : &stack_.back(); }
  // Files the running first measurement has counted so far.
  std::uint64_t filesSeen() const { return filesSeen_; }
  // The folder whose children a drill-down is loading.
  const std::optional<QString>& loadingPath() const { return loadingPath_; }
  // The ticked paths; these are what a move sends.
  const QSet<QString>& selection() const { return selection_; }
  // The last move's report; none before the first and after one that failed.
  const std::optional<TrashReport>& lastTrash() const { return lastTrash_; }

  // The bytes the ticks stand for: each ticked path once, unless a ticked
  // folder holds it; the folded node never counts on its own (its path is
  // its folder's). A node ticked in a loaded deeper level counts with the
  // bytes it had when ticked.
  std::uint64_t selectedBytes() const;

  // Values set from outside (the snapshot run, resets). Setting the stack
  // counts as a move elsewhere for a running drill-down.
  void setPhase(SpaceMapPhase p);
  void setStack(std::vector<LensNode> stack);
  void setFilesSeen(std::uint64_t v);
  void setSelection(QSet<QString> v);
  void setLastTrash(std::optional<TrashReport> v);

  // Measures the home folder; ignored while measuring or moving. Clears the
  // ticks; the stack stays until the new tree arrives.
  void scan();
  // Walks into a folder (not a file, not the folded node, only while
  // `ready`), loading its children first when the measurement stopped above
  // them.
  void open(const LensNode& node);
  // Walks back up to the breadcrumb entry at `depth` (0 = the root).
  void goTo(int depth);
  // Ticks or unticks a node; never the root or the folded node.
  void toggle(const LensNode& node);
  // Moves the ticked paths to the Trash (sorted), records what was freed in
  // `history` (from the first move that freed bytes on, what the engine
  // told of), and measures again keeping the place. Ignored without ticks
  // or while measuring or moving. A move whose report was read counts by
  // it, also one the quit stopped or one that then failed. A move that fails
  // without one ends in `failed` with its reason; what it freed before (the
  // moves the engine told of) is recorded when it freed anything.
  void trashSelected(ModelContextProvider& history);
  // Shows a given measurement at once with its fourth child ticked (page
  // previews); ticks nothing when there is no plain fourth child.
  void show(const LensReport& report);

 signals:
  void stackChanged();
  void filesSeenChanged();
  void loadingPathChanged();
  void selectionChanged();
  void lastTrashChanged();

 private:
  template <class T, class V>
  void write(T& field, V&& value, void (SpaceMapSession::*signal)()) {
    if (!assignChanged(field, std::forward<V>(value))) return;
    emit(this->*signal)();
    emit changed();
  }
  void setLoadingPath(std::optional<QString> path);
  void push(LensNode node);
  void measure(bool keepPlace);
  void rememberBytes(const QString& path, std::uint64_t bytes);

  EngineClient engine_;
  WriteQueue* writes_;
  const Feedback* feedback_;

  SpaceMapPhase phase_;
  std::vector<LensNode> stack_;
  std::uint64_t filesSeen_ = 0;
  std::optional<QString> loadingPath_;
  QSet<QString> selection_;
  std::optional<TrashReport> lastTrash_;

  QHash<QString, std::uint64_t> tickedBytes_;  // bytes of each ticked node when ticked
  std::uint64_t measurement_ = 0;              // the running measurement, 0 when none
  std::uint64_t measurements_ = 0;
  std::uint64_t place_ = 0;  // counts every move elsewhere in the tree
  RemovalTally moved_;       // what the running move to the Trash told it moved
  std::unique_ptr<RunningRecord> record_;  // the running move's
  std::uint64_t loads_ = 0;  // the latest drill-down load
};

}  // namespace sorvel::kit
