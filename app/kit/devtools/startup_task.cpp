#include "kit/devtools/startup_task.h"

#include <cstdio>

#include "kit/core/history.h"
#include "kit/core/run_switches.h"
#include "kit/shell/app_model.h"

namespace sorvel::kit {
namespace {

void say(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

}  // namespace

StartupTask::StartupTask(QStringList arguments, Finish finish)
    : arguments_(std::move(arguments)), finish_(std::move(finish)) {}

bool StartupTask::selfTest() const { return RunSwitches::selfTest(arguments_); }

std::optional<QString> StartupTask::refusal(const QStringList& arguments) {
  if (!unattended(arguments) || Store::isTemporary()) return std::nullopt;
  // A self-test run takes no snapshots: its exit status is the self-test's.
  return RunSwitches::selfTest(arguments) ? selfTestRefusal : snapshotRefusal;
}

bool StartupTask::unattended(const QStringList& arguments) {
  return RunSwitches::selfTest(arguments) || RunSwitches::snapshotRequested();
}

QStringList StartupTask::run(AppModel& model, const std::function<void()>& openSettings) {
  QStringList printed;
  const std::optional<QString> refused = refusal(arguments_);
  if (selfTest() && !selfTestHandled_) {
    selfTestHandled_ = true;
    if (refused) {
      printed << *refused;
      say(*refused);
      selfTestExitCode_ = 1;
      if (finish_) finish_(1);
    } else if (selfTestRun_) {
      selfTestRun_(model);
    }
  }
  // A self-test run takes no snapshots: its exit status is the self-test's.
  if (!selfTest() && RunSwitches::snapshotRequested() && !snapshotHandled_) {
    snapshotHandled_ = true;
    if (refused) {
      printed << *refused;
      say(*refused);
      if (finish_) finish_(1);
    } else if (snapshotRun_) {
      snapshotRun_(model, openSettings);
    }
  }
  // Test and snapshot runs make no engine requests, show no onboarding and
  // watch no games.
  if (selfTest() || RunSwitches::snapshotRequested()) return printed;

  model.session().refreshHealth();
  model.startOnboardingIfNeeded();
  model.gameWatcher().watch(model.gameWatcher().isAuto());
  model.gameWatcher().start();
  return printed;
}

}  // namespace sorvel::kit
