#pragma once
// How every module's session reads on its page: the stage the page shows,
// the activity mark of its sidebar row, whether the page carries the action
// orb, the failure notice, the busy words and the done words of the modules
// that have no done screen of their own; and `StageHold`, which keeps a
// finished job's progress words on screen a moment before its results.
//
// All of it reads the app model's sessions afresh at each call; nothing is
// cached. Main thread only.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "kit/core/module.h"
#include "kit/core/stage.h"

namespace sorvel::kit {

class AppModel;

// A sidebar row's activity mark: work under way (with its fraction when the
// session reports one) or results waiting.
struct SidebarBadge {
  enum class Kind { busy, ready };
  Kind kind = Kind::ready;
  std::optional<double> progress;  // busy only

  static SidebarBadge busy(std::optional<double> progress = std::nullopt) { return {Kind::busy, progress}; }
  static SidebarBadge ready() { return {Kind::ready, std::nullopt}; }
  bool operator==(const SidebarBadge&) const = default;
};

// The words of a page whose module is at work.
struct BusyWords {
  QString title;
  QString status;
  std::optional<double> progress;  // a bar filled to this fraction
  std::optional<std::uint64_t> found;  // "encontrados hasta ahora"
  bool operator==(const BusyWords&) const = default;
};

// The outcome words of clutter and cloud.
struct OutcomeWords {
  std::uint64_t freed = 0;
  QString caption;
  std::int64_t failures = 0;
  std::optional<QString> failureText;  // none: the kit's own sentence
  bool operator==(const OutcomeWords&) const = default;
};

namespace PageStage {

// The stage of a module's page: tools and activity always show results.
StagePhase stage(const AppModel& model, Module module);
// The sidebar mark of a module; tune-up and cleanup share one session and so
// one mark.
std::optional<SidebarBadge> badge(const AppModel& model, Module module);
// Tools and activity never carry the orb; automation not on its game-mode,
// lightening and backups tabs while it has results.
bool showsOrb(const AppModel& model, Module module);
// The failure description of a failed session, else none.
std::optional<QString> failure(const AppModel& model, Module module);
// The progress words of a module; the second title while the session does
// its second kind of work or has just finished it.
BusyWords busyWords(const AppModel& model, Module module);
// The done words of clutter and of cloud; none for the other modules.
std::optional<OutcomeWords> outcomeWords(const AppModel& model, Module module);

}  // namespace PageStage

// The stage a page shows. It follows the live stage at once, except that a
// change from busy to results or done waits `holdSeconds` first (not under
// reduce motion, not during a snapshot run), so the finished job's progress
// stays readable. A new live stage during the wait decides again: busy,
// done, then idle within the hold shows idle and never done.
class StageHold : public QObject {
  Q_OBJECT
 public:
  static constexpr double holdSeconds = 0.45;

  explicit StageHold(QObject* parent = nullptr);
  // The stage shown; none before the first `follow`.
  std::optional<StagePhase> shown() const { return shown_; }
  // Tells the hold the live stage; `instant` skips the wait.
  void follow(StagePhase live, bool instant);
  bool holding() const { return timer_.isActive(); }

 signals:
  void shownChanged();

 private:
  void show(StagePhase stage);

  std::optional<StagePhase> shown_;
  StagePhase pending_ = StagePhase::idle;
  QTimer timer_;
};

}  // namespace sorvel::kit
