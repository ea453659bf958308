#pragma once
// The built-in self-test ("Sorvel --selftest"): groups of checks over the
// kit, the system sampler, the real engine on a sandbox home, the real
// sessions, the protection audit, the cloud scanner, tweaks, automation,
// game mode and lightening. Each check prints one line, "PASS name" or
// "FAIL name: detail"; a summary line ends the run.
//
// The run is one sequential driver on the main thread: it waits for each
// engine call, sample and session in a local event loop, so the sessions'
// own work goes on between its polls.
//
// The sandbox home is a fresh private folder under /tmp for each run
// ("/tmp/Sorvel-selftest-home-XXXXXX"), removed at the end; every engine run
// gets it as its test home, with the platform its fixtures are written for.
// The run refuses to start unless the history store it adds one record to
// (APP_STORE) lies under /tmp (Store::isTemporary).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/engine_client.h"

namespace sorvel::kit {

class CloudFs;
class Feedback;
class HistoryStore;
class ProtectionSystem;
class Settings;
class SystemSource;
class WriteQueue;
struct SecurityItem;

namespace SelfTest {

inline const QString refusal = QStringLiteral("SELFTEST refused: set APP_STORE to a file in /tmp");
// The platform the fixtures are written for (macOS folders, tweaks, games).
inline const QString platform = QStringLiteral("macos");

// ---- Lines --------------------------------------------------------------------

// `text` on one line: every control character (line breaks, tabs, escapes)
// becomes a space.
QString oneLine(const QString& text);
// "PASS name", or "FAIL name" with ": detail" when there is a detail.
QString checkLine(const QString& name, bool ok, const QString& detail);
// "SELFTEST PASS n checks" or "SELFTEST FAIL f of n checks".
QString summaryLine(std::int64_t count, std::int64_t failures);

// Counts the checks and prints their lines.
class Log {
 public:
  using Sink = std::function<void(const QString& line)>;
  explicit Log(Sink sink) : sink_(std::move(sink)) {}

  void check(const QString& name, bool ok, const QString& detail = {});
  // Any other line (the summary).
  void print(const QString& line);
  std::int64_t count() const { return count_; }
  std::int64_t failures() const { return failures_; }
  QString summary() const { return summaryLine(count_, failures_); }

 private:
  Sink sink_;
  std::int64_t count_ = 0;
  std::int64_t failures_ = 0;
};

// ---- Waits ---------------------------------------------------------------------

class Pause {
 public:
  virtual ~Pause() = default;
  // Lets `ms` milliseconds pass (the application's events go on meanwhile).
  virtual void sleep(int ms) = 0;
};

// Sleeps in a local event loop.
class EventLoopPause final : public Pause {
 public:
  void sleep(int ms) override;
};

inline constexpr int pollMs = 50;

// Up to `polls` polls of `holds`: while it holds, a pause of pollMs before
// the next; once it no longer holds, the wait ends at once. Never fails.
void waitWhile(const std::function<bool()>& holds, int polls, Pause& pause);

// ---- Sandbox home ------------------------------------------------------------------

struct Files {
  QString junk;   // "Library/Caches/com.selftest.junk/blob.bin"
  QString apple;  // "Library/Caches/com.apple.selftest/keep.bin"
  QString log;    // "Library/Logs/selftest.log"
};

inline constexpr qint64 fixtureBytes = 40000;

// A new private folder "/tmp/Sorvel-selftest-home-XXXXXX" (under `parent`
// for tests); none when it cannot be made.
std::optional<QString> createHome(const QString& parent = QStringLiteral("/tmp"));
// Empties `home` (links inside are removed, never followed) and writes the
// three fixtures: 40,000 bytes of 0x09 each. Errors are ignored.
Files makeHome(const QString& home);

// ---- The run ---------------------------------------------------------------------

// What the groups work with. Every pointer is required unless said.
struct Context {
  QString home;             // the sandbox home
  EngineClient engine;      // the engine on the sandbox home
  HistoryStore* history = nullptr;
  WriteQueue* writes = nullptr;
  const Feedback* feedback = nullptr;
  const Settings* settings = nullptr;
  Pause* pause = nullptr;
  Log* log = nullptr;
  // The monitor group's source (default: this machine's).
  std::function<std::unique_ptr<SystemSource>()> systemSource;
  // The six defences (default: SecurityCheck::run, off the main thread).
  std::function<std::vector<SecurityItem>()> defences;
  // The application judged by "Apple's apps pass the signature check"
  // (default: the package check of the desktop entry the run writes into
  // the sandbox).
  std::function<bool(const QString& home)> signedApp;
  // The protection session's system (default: this machine for HOME).
  std::shared_ptr<ProtectionSystem> protection;
  // The cloud group's file system (default: this machine's).
  CloudFs* cloud = nullptr;
};

void checkKit(Context& c);
void checkMonitor(Context& c);
void checkEngine(Context& c, const Files& files);
void checkSession(Context& c);
void checkProtection(Context& c);
// "SIP and Gatekeeper report a state": each of the first two defences (fewer
// in a shorter list) has a state other than unknown, or lacks its facility
// on this machine, where unknown is the true answer.
bool defencesReportAState(const std::vector<SecurityItem>& items);
void checkCloud(Context& c);
// The tweak checks, then the automation, game mode and lightening groups.
void checkTweaks(Context& c);
void checkAutomationSession(Context& c);
void checkGameMode(Context& c);
void checkLighten(Context& c);

// Every group in order on a new sandbox home, which is removed at the end;
// prints the summary and returns the exit status (0 when nothing failed).
int run(Context& c);

// ---- Renderings for details (one line each) ----------------------------------------

QString describe(const CleanReport& report);
QString describe(const TweakReport& report);
QString describe(const std::vector<RunningGame>& games);
QString describe(const std::vector<DebloatOutcome>& outcomes);
QString quotedList(const QStringList& ids);  // ["a", "b"]

// The grade the engine gives a health score (90, 75, 60, 40).
HealthStatus gradeOf(std::int64_t score);

}  // namespace SelfTest
}  // namespace sorvel::kit
