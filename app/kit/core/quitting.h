#pragma once
// The application quitting. Whoever owns the quit (the application, from
// the user's quit on; a test) makes one `Quitting` when the quit begins and
// keeps it until the process ends. It is the one mark of a quit: while one
// lives, what the kit runs ends as the quit wants.
//  - Tools (ToolRunner): none starts (`started` false), and every tool
//    running is stopped with every process it started, as at its limit
//    (`timedOut`), within the tenth of a second its runner takes to look. A
//    tool that runs as another user (a script handed to pkexec, once past
//    its password dialog) cannot be stopped: it is left to finish on its
//    own, and nothing waits for it.
//  - Engines (EngineRequest): none starts, a request not started yet ends
//    as cancelled; of the engines running, one that only looks is stopped
//    and completes nothing, one that removes items one at a time is stopped
//    as a cancel stops it, and any other runs on to its end (the rules are
//    EngineRequest's).
// What the application leaves running when its process ends, however it
// ends, stops then (ChildLifetime).
//
// Made and ended on the main thread; `underWay` may be asked from any.
namespace sorvel::kit {

class Quitting {
 public:
  // How long the waits below wait at most by default: what a stopped tool
  // or engine takes to be gone, with room for a machine under load.
  static constexpr int waitBoundMs = 3000;

  Quitting();
  ~Quitting();
  Quitting(const Quitting&) = delete;
  Quitting& operator=(const Quitting&) = delete;

  // Whether a quit is under way.
  static bool underWay();

  // Returns once every tool has been stopped or left to itself, true then;
  // false when `boundMs` passed first (a process that does not die at
  // once, held inside the kernel).
  bool waitForTools(int boundMs = waitBoundMs) const;
  // Returns once every engine that only looked, stopped by the quit, has
  // ended, true then; false when `boundMs` passed first.
  bool waitForLooks(int boundMs = waitBoundMs) const;
};

}  // namespace sorvel::kit
