#pragma once
// The application's one way to make another application quit. Callers name
// what to quit; the closer asks politely (never forcing, never SIGKILL) and
// reports back once, later, on the main thread.
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace sorvel::kit {

// One running application: its name and the processes it is made of.
struct RunningApp {
  QString name;
  QString entryPath;  // the application's desktop entry
  std::vector<std::int32_t> pids;
  bool operator==(const RunningApp&) const = default;
};

class AppCloser {
 public:
  virtual ~AppCloser() = default;
  // Asks each application, in order, to quit normally and returns at once.
  // `then` (may be empty) runs once on the main thread when they have gone
  // or the wait has timed out.
  virtual void quit(const std::vector<RunningApp>& apps, std::function<void()> then) = 0;
};

}  // namespace sorvel::kit
