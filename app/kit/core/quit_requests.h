#pragma once
// The system's requests that the application end: the session logging out,
// `kill`, the terminal it was started from closing, Ctrl+C typed there. The
// application answers each exactly as it answers the user's own quit, so
// nothing a quit does (stopping the tools it runs, taking its windows and
// tray icon away) is skipped.
//
// A request reaches the application on the main thread, from the event
// loop: never from inside the system's own notification, where almost
// nothing may safely be done. `SignalQuitRequests` (linux/) is the desktop's.
//
// Main thread only.
#include <functional>

namespace sorvel::kit {

class QuitRequests {
 public:
  virtual ~QuitRequests() = default;
  // From now on each request calls `requested`, once the event loop runs.
  virtual void onRequest(std::function<void()> requested) = 0;
};

}  // namespace sorvel::kit
