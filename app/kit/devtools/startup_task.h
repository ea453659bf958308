#pragma once
// What the main window does each time it is shown: the self-test and the
// snapshot hooks, then (unless either run is active) the first health
// request, the onboarding, and the game watcher.
//
// The hooks start their run at most once per process, however often the
// window is shown again; each refuses, with one line on standard output and
// status 1, unless the test store (APP_STORE) lies under /tmp once resolved
// (Store::isTemporary): the run writes history records into it. The
// application asks `refusal` before it opens the store or shows a window, so
// a refused run touches nothing. Under "--selftest" the snapshot hook does
// nothing. The runs themselves are installed by the developer tools through
// `setSelfTestRun` and `setSnapshotRun`.
//
// Main thread only.
#include <QStringList>
#include <functional>
#include <optional>

namespace sorvel::kit {

class AppModel;

class StartupTask {
 public:
  using SelfTestRun = std::function<void(AppModel&)>;
  using SnapshotRun = std::function<void(AppModel&, const std::function<void()>& openSettings)>;
  // How the application ends a refused run: with this exit status.
  using Finish = std::function<void(int status)>;

  static inline const QString selfTestRefusal = QStringLiteral("SELFTEST refused: set APP_STORE to a file in /tmp");
  static inline const QString snapshotRefusal = QStringLiteral("SNAPSHOT refused: set APP_STORE to a file in /tmp");

  StartupTask(QStringList arguments, Finish finish);

  // The refusal line of a self-test or snapshot run started with `arguments`
  // in this environment; none when it may run, or is no such run.
  static std::optional<QString> refusal(const QStringList& arguments);
  // A self-test or snapshot run: it must end on its own, so nothing in it
  // waits for a user (a store that cannot be opened is said on standard
  // error, never in a message box).
  static bool unattended(const QStringList& arguments);

  void setSelfTestRun(SelfTestRun run) { selfTestRun_ = std::move(run); }
  void setSnapshotRun(SnapshotRun run) { snapshotRun_ = std::move(run); }

  // One pass of the task. Returns the lines it printed (for tests).
  QStringList run(AppModel& model, const std::function<void()>& openSettings);

  // The self-test run's exit status, kept for the application's exit. It
  // stays 1 until the run has finished: a process that ends before its
  // summary (its window closed, say) has not passed.
  int selfTestExitCode() const { return selfTestExitCode_; }
  void setSelfTestExitCode(int code) { selfTestExitCode_ = code; }
  bool selfTest() const;

 private:
  QStringList arguments_;
  Finish finish_;
  SelfTestRun selfTestRun_;
  SnapshotRun snapshotRun_;
  bool selfTestHandled_ = false;
  bool snapshotHandled_ = false;
  int selfTestExitCode_ = 1;
};

}  // namespace sorvel::kit
