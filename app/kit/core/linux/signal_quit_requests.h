#pragma once
// The quit requests of a Linux process: SIGTERM (a logout, `kill`), SIGHUP
// (the terminal or the session gone) and SIGINT (Ctrl+C). Their handler only
// writes one byte into a pipe of its own; the pipe's reader, on the event
// loop, makes the request. A signal that was ignored when the application
// started (SIGHUP under nohup) stays ignored: whoever started it asked so.
//
// Signal handlers belong to the whole process, so one of these lives at a
// time; while it lives, the three signals no longer end the process by
// themselves. Made after the application object, on the main thread.
#include <signal.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "kit/core/quit_requests.h"

class QSocketNotifier;

namespace sorvel::kit {

class SignalQuitRequests final : public QuitRequests {
 public:
  SignalQuitRequests();
  ~SignalQuitRequests() override;
  SignalQuitRequests(const SignalQuitRequests&) = delete;
  SignalQuitRequests& operator=(const SignalQuitRequests&) = delete;

  void onRequest(std::function<void()> requested) override { requested_ = std::move(requested); }

 private:
  void drain();

  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::pair<int, struct sigaction>> previous_;  // the signals taken, with what they did
  std::function<void()> requested_;
};

}  // namespace sorvel::kit
