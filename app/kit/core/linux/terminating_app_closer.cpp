#include "kit/core/linux/terminating_app_closer.h"

#include <signal.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "kit/core/linux/live_processes.h"

namespace sorvel::kit {

bool TerminatingAppCloser::running(std::int32_t pid) {
  return LiveProcesses().startOf(pid).has_value();
}

void TerminatingAppCloser::quit(const std::vector<RunningApp>& apps, std::function<void()> then) {
  auto pids = std::make_shared<std::vector<std::int32_t>>();
  for (const RunningApp& app : apps)
    for (std::int32_t pid : app.pids) {
      // Only real process ids: 0 and negative ids would signal whole groups.
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      pids->push_back(pid);
    }
  auto left = std::make_shared<int>(timing_.polls);
  auto timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(timing_.pollMs);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, pids, left, then = std::move(then)] {
    const bool gone = std::none_of(pids->begin(), pids->end(), &TerminatingAppCloser::running);
    if (!gone && --*left > 0) return;
    timer->stop();
    timer->deleteLater();
    if (then) then();
  });
  timer->start();
}

}  // namespace sorvel::kit
