/*
 * Holds the space map's state and drives its engine calls. `scan` starts a measurement, `open` and
 * `goTo` move along the breadcrumb stack, `toggle` edits the ticked set, and `trashSelected`
 * queues the move and then re-measures through `measure(true)`. Three counters screen late
 * answers: `measurement_` drops callbacks of a replaced measurement, `loads_` lets only the latest
 * drill-down clear the loading path, and `place_` drops a drill-down that arrives after any stack
 * change, scan or move. `tickedBytes_` keeps each node's bytes from when it was ticked, so
 * `selectedBytes` can still count nodes the stack no longer holds.
 */
#include "kit/spacemap/space_map_session.h"

#include <algorithm>

#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/write_queue.h"
#include "kit/spacemap/lens_tree.h"

namespace sorvel::kit {

SpaceMapSession::SpaceMapSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent)
    : ModuleSession(parent), engine_(std::move(engine)), writes_(&writes), feedback_(&feedback) {}

SpaceMapSession::~SpaceMapSession() = default;

// ---- Observable values ------------------------------------------------------

void SpaceMapSession::setPhase(SpaceMapPhase p) { writePhase(phase_, std::move(p)); }

void SpaceMapSession::setStack(std::vector<LensNode> stack) {
  // Bumped before `write`, so even an unchanged stack counts as a move elsewhere.
  ++place_;
  write(stack_, std::move(stack), &SpaceMapSession::stackChanged);
}

void SpaceMapSession::setFilesSeen(std::uint64_t v) { write(filesSeen_, v, &SpaceMapSession::filesSeenChanged); }

void SpaceMapSession::setSelection(QSet<QString> v) {
  // Bytes remembered for paths no longer ticked are forgotten; new paths are
  // looked up in the tree when counted.
  for (auto it = tickedBytes_.begin(); it != tickedBytes_.end();) {
    // `erase` returns the following entry, so kept entries advance by hand and erased ones do not
    // skip a neighbour.
    it = v.contains(it.key()) ? std::next(it) : tickedBytes_.erase(it);
  }
  write(selection_, std::move(v), &SpaceMapSession::selectionChanged);
}

void SpaceMapSession::setLastTrash(std::optional<TrashReport> v) {
  write(lastTrash_, std::move(v), &SpaceMapSession::lastTrashChanged);
}

void SpaceMapSession::setLoadingPath(std::optional<QString> path) {
  write(loadingPath_, std::move(path), &SpaceMapSession::loadingPathChanged);
}

// Uses the bytes remembered at tick time for each outermost path first, then the first stack entry
// whose tree holds the path. A path found nowhere stays out of `bytes` and counts as 0 in
// `tickedBytes`.
std::uint64_t SpaceMapSession::selectedBytes() const {
  QHash<QString, std::uint64_t> bytes;
  for (const QString& path : LensTree::outermost(selection_)) {
    if (const auto it = tickedBytes_.constFind(path); it != tickedBytes_.constEnd()) {
      bytes.insert(path, *it);
      continue;
    }
    for (const LensNode& entry : stack_) {
      if (const LensNode* node = LensTree::find(entry, path)) {
        bytes.insert(path, node->bytes);
        break;
      }
    }
  }
  return LensTree::tickedBytes(selection_, bytes);
}

// ---- Measuring ----------------------------------------------------------------

void SpaceMapSession::scan() {
  if (phase_.is(SpaceMapPhaseKind::scanning) || phase_.is(SpaceMapPhaseKind::trashing)) return;
  ++place_;
  setPhase(SpaceMapPhaseKind::scanning);
  // Resets the count before the call so the first progress starts from 0.
  setFilesSeen(0);
  setSelection({});
  measure(false);
}

void SpaceMapSession::measure(bool keepPlace) {
  QStringList place;
  // Captures the breadcrumb paths so a re-measurement that keeps its place can walk down to them
  // again.
  for (const LensNode& entry : stack_) place << entry.path;

  const auto call = engine_.lens(std::nullopt, measureDepth, measureTop);
  // Ids start at 1, leaving 0 to mean that no measurement is running.
  const std::uint64_t id = ++measurements_;
  measurement_ = id;
  cancelTask_ = [call]() { call.cancel(); };
  // A re-measurement after a move reports no progress, so `filesSeen` stays as it was.
  if (!keepPlace) {
    // Only the running measurement's count shows: a late event of an ended
    // one never overwrites a later count.
    call.onEvent(this, [this, id](const EngineEvent& event) {
      if (id != measurement_) return;
      if (const auto* p = std::get_if<EngineEvent::Progress>(&event.value)) setFilesSeen(p->done);
    });
  }
  call.onFinished(this, [this, id, keepPlace, place](const EngineResult<LensReport>& result) {
    if (id != measurement_) return;
    // Cleared first so anything run from here sees no measurement running.
    measurement_ = 0;
    cancelTask_ = nullptr;
    if (keepPlace) {
      // A failed re-measurement keeps the old stack and still returns to ready without a failure.
      // `walkDown` keeps as much of the place as survives: with place [~, ~/A, ~/A/B] and B gone,
      // the stack becomes [root, A].
      if (result.ok()) setStack(LensTree::walkDown(result.value->root, place));
      setPhase(SpaceMapPhaseKind::ready);
      return;
    }
    if (result.ok()) {
      setStack({result.value->root});
      setPhase(SpaceMapPhaseKind::ready);
      feedback_->success();
    } else if (result.error->isCancelled()) {
      setPhase(SpaceMapPhaseKind::idle);
    } else {
      setPhase(SpaceMapPhase::failed(result.error->description()));
    }
  });
}

// ---- Walking the tree -----------------------------------------------------------

void SpaceMapSession::push(LensNode node) {
  // Copies the stack so `setStack` receives a new vector and bumps `place_`.
  std::vector<LensNode> stack = stack_;
  stack.push_back(std::move(node));
  setStack(std::move(stack));
}

void SpaceMapSession::open(const LensNode& node) {
  if (!node.isDir || node.isOther() || !phase_.is(SpaceMapPhaseKind::ready)) return;
  // The place taken here is compared with `place_` when the answer arrives; any open, `goTo`, scan
  // or move in between bumps `place_`, and the answer is then dropped.
  const std::uint64_t place = ++place_;
  // A node that already has children, or a folder holding no files, is pushed at once without a
  // load.
  if (!node.children.empty() || node.files == 0) {
    push(node);
    return;
  }
  const std::uint64_t load = ++loads_;
  setLoadingPath(node.path);
  engine_.lens(node.path, loadDepth, loadTop)
      .onFinished(this, [this, place, load, bare = node](const EngineResult<LensReport>& result) {
        // Runs before the place check, so the latest load clears its loading path even when its
        // answer is dropped; an older load never hides a newer one's path.
        if (load == loads_) setLoadingPath(std::nullopt);
        if (place != place_) return;  // the user went elsewhere meanwhile
        // A failed load shows the folder as it was, without children.
        push(result.value ? result.value->root : bare);
      });
}

void SpaceMapSession::goTo(int depth) {
  // `depth` must name an entry above the one shown: with 3 entries, depths 0 and 1 act and depth 2
  // is ignored.
  if (depth < 0 || static_cast<std::size_t>(depth) + 1 >= stack_.size()) return;
  std::vector<LensNode> stack(stack_.begin(), stack_.begin() + depth + 1);
  setStack(std::move(stack));
}

void SpaceMapSession::rememberBytes(const QString& path, std::uint64_t bytes) { tickedBytes_.insert(path, bytes); }

void SpaceMapSession::toggle(const LensNode& node) {
  if (node.isOther()) return;
  // The measured root's path can never be ticked.
  if (!stack_.empty() && node.path == stack_.front().path) return;
  QSet<QString> selection = selection_;
  // A path already ticked is unticked, and `setSelection` then forgets its remembered bytes.
  if (selection.remove(node.path)) {
    setSelection(std::move(selection));
    return;
  }
  selection.insert(node.path);
  // Stored before `setSelection`, so the pruning there keeps the new entry.
  rememberBytes(node.path, node.bytes);
  setSelection(std::move(selection));
}

// ---- Moving to the Trash ------------------------------------------------------------

void SpaceMapSession::trashSelected(ModelContextProvider& history) {
  QStringList paths(selection_.begin(), selection_.end());
  std::sort(paths.begin(), paths.end());
  if (paths.isEmpty() || phase_.is(SpaceMapPhaseKind::scanning) || phase_.is(SpaceMapPhaseKind::trashing)) return;
  // Counts as a move elsewhere, so a pending drill-down's answer is dropped.
  ++place_;
  setPhase(SpaceMapPhaseKind::trashing);

  const EngineClient engine = engine_;
  const auto call = writes_->enqueue<TrashReport>([engine, paths]() { return engine.trashFiles(paths); });
  // Each move starts with an empty tally and a fresh history record.
  moved_ = {};
  record_ = history.begin({historyId});
  call.onEvent(this, [this](const EngineEvent& event) {
    // The record follows the tally only once the engine has told of a move and the total bytes are
    // above zero.
    if (moved_.add(event) && moved_.bytes > 0) record_->update(moved_.bytes, moved_.items);
  });
  call.onFinished(this, [this](const EngineResult<TrashReport>& result) {
    // The ticks are cleared whether the move succeeded or failed.
    setSelection({});
    // Taken out of `record_` so the member is empty before the next move can begin.
    const std::unique_ptr<RunningRecord> record = std::move(record_);
    const auto end = [&record](std::uint64_t freed, std::int64_t removed) {
      if (freed > 0) {
        record->finish(freed, removed);
      } else {
        record->discard();
      }
    };
    // A report read before a failure, or after the quit stopped the run,
    // still tells what was moved; without one (a run that failed or was
    // ended half-way), the moves the engine told of do.
    if (!result.value) {
      // Without a report, the moves the engine told of decide whether the record is finished or
      // discarded.
      end(moved_.bytes, moved_.items);
      setLastTrash(std::nullopt);
      setPhase(SpaceMapPhase::failed(result.error->description()));
      return;
    }
    const TrashReport& report = *result.value;
    setLastTrash(report);
    end(report.freedBytes, static_cast<std::int64_t>(report.removed.size()));
    feedback_->cleanFinished();
    setPhase(SpaceMapPhaseKind::ready);
    // The phase passes through ready before scanning, so each change signals in turn; the
    // re-measurement then keeps the breadcrumb place.
    setPhase(SpaceMapPhaseKind::scanning);
    measure(true);
  });
}

// ---- Previews -------------------------------------------------------------------------

void SpaceMapSession::show(const LensReport& report) {
  setStack({report.root});
  QSet<QString> selection;
  const auto& children = report.root.children;
  // Index 3 is the fourth child; it is ticked only when the root has at least four children and
  // that child is not the folded node.
  if (children.size() >= 4 && !children[3].isOther()) {
    selection.insert(children[3].path);
    rememberBytes(children[3].path, children[3].bytes);
  }
  setSelection(std::move(selection));
  setPhase(SpaceMapPhaseKind::ready);
}

}  // namespace sorvel::kit

#include "moc_space_map_session.cpp"
