#pragma once
// The Linux closer: asks each process of each application to end with
// SIGTERM (the polite request a desktop session sends at log-out; never
// SIGKILL), then looks every 0.25 s whether they have all gone, at most 20
// times, and calls back once on the main thread either way.
#include <QObject>

#include "kit/core/app_closer.h"

namespace sorvel::kit {

class TerminatingAppCloser : public AppCloser {
 public:
  struct Timing {
    int pollMs = 250;
    int polls = 20;
  };
  TerminatingAppCloser() = default;
  explicit TerminatingAppCloser(Timing timing) : timing_(timing) {}

  void quit(const std::vector<RunningApp>& apps, std::function<void()> then) override;

  // Whether a process of this id still runs (one that has ended, a zombie
  // among them, has gone).
  static bool running(std::int32_t pid);

 private:
  Timing timing_;
};

}  // namespace sorvel::kit
