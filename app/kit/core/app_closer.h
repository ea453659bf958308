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
  // or the wait has timed out, at once when the request reached none of
  // them.
  virtual void quit(const std::vector<RunningApp>& apps, std::function<void()> then) = 0;

  // The current user's running applications called `name`: processes whose
  // name or executable's file name, lower-cased, equals `name` lower-cased,
  // one per application. None where the closer cannot look. Any thread.
  virtual std::vector<RunningApp> find(const QString& name) {
    (void)name;
    return {};
  }
  // `find` for each of `names`, in order, from one look at the processes
  // where the closer can. Any thread.
  virtual std::vector<std::vector<RunningApp>> findEach(const std::vector<QString>& names) {
    std::vector<std::vector<RunningApp>> out;
    for (const QString& name : names) out.push_back(find(name));
    return out;
  }
  // Whether a request to quit would reach each of `apps` now, one answer
  // each in order: an application it cannot reach (no window of it to ask,
  // say) stays running whatever it is asked, so it is not offered as one to
  // close. Where the closer cannot tell, every one may be. Any thread.
  virtual std::vector<bool> reachable(const std::vector<RunningApp>& apps) {
    return std::vector<bool>(apps.size(), true);
  }
  // For each group of applications (what one request to quit would ask),
  // whether that request would reach one of them now: one `reachable` look
  // for all the groups. A group of none is reached by nothing: the request
  // would ask no one. Any thread.
  std::vector<bool> reachesAny(const std::vector<std::vector<RunningApp>>& groups);
  // Quits what `find` gives; `then` runs once, later, also when nothing matched.
  void quitNamed(const QString& name, std::function<void()> then) { quit(find(name), std::move(then)); }

  // The application's closer: the desktop's polite one, unless one was
  // installed.
  static AppCloser& shared();
  // Installs `closer` for `shared()` (tests); null brings the desktop's back.
  static void install(AppCloser* closer);
};

}  // namespace sorvel::kit
