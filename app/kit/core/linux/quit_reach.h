#pragma once
// What the desktop closer's requests reach, followed as the desktop
// changes, so that asking costs no round trip to the X server or the bus.
//
// A request to quit reaches a process through one of its windows (see
// x11_windows.h) or through its application's quit action on the session
// bus: a name on the bus that the process owns, whose application offers an
// enabled "quit" action (`offersQuit`). The closer asks both when it quits
// and counts both when it tells what it would reach, one rule.
//
// A thread of its own, started at the first question, follows both: the
// windows on a connection that hears of every change of the window
// manager's list, the bus through its word of every name that comes or
// goes. The first question waits for the first readings (at most a few
// seconds); later ones answer from the last readings. It stops when this
// object goes, or when the application ends. Any thread.
#include <QDBusConnection>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace sorvel::kit {

class QuitReach {
 public:
  struct Options {
    QDBusConnection bus;
    bool windows = true;  // ask the X server (when there is one)
  };
  explicit QuitReach(Options options);
  ~QuitReach();
  QuitReach(const QuitReach&) = delete;
  QuitReach& operator=(const QuitReach&) = delete;

  // The processes with a window a close request reaches; none when that
  // cannot be told.
  std::optional<std::set<std::int32_t>> windowOwners();
  // The processes that own a name on the bus whose application offers its
  // quit action.
  std::set<std::int32_t> busQuitters();

  // The bus names whose application offers an enabled "quit" action (as a
  // GApplication exports its actions, at its name's object path), each with
  // the process that owns it. The names `bus` owns itself (this
  // application's) are left out unasked. Asks the bus; any thread.
  static std::vector<std::pair<QString, std::int32_t>> quitters(const QDBusConnection& bus);
  // Whether the application of `name` offers an enabled "quit" action.
  static bool offersQuit(const QDBusConnection& bus, const QString& name);
  // The object path an application's bus name exports its actions at:
  // "org.gnome.TextEditor" → "/org/gnome/TextEditor" ('-' as '_').
  static QString objectPath(const QString& busName);

  struct State;
  class Follower;

 private:
  void start();

  Options options_;
  std::shared_ptr<State> state_;
  std::unique_ptr<Follower> follower_;
  std::once_flag started_;
};

}  // namespace sorvel::kit
