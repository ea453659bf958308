// The argument vector of every engine call (read before the engine starts;
// the calls are then cancelled, so nothing runs).
#include <gtest/gtest.h>

#include <functional>

#include "kit/core/engine_client.h"

namespace sorvel::kit {
namespace {

// Reads the argument vector that a call would hand to the engine, then cancels the call, so that
// each case checks only the command line. The template lets one helper serve every result type R.
template <class R>
QStringList argumentsOf(const EngineCall<R>& call) {
  // The list is copied into a local before cancel(), so the returned vector no longer depends on
  // the request after it is cancelled.
  QStringList args = call.request()->arguments();
  call.cancel();
  return args;
}

// The table shows the client's rules. Numbers go as a separate argument ("--max-items", "200"), up
// to the full 64-bit maximum, and negative numbers pass unchanged. String values are joined with
// '=', even when they start with '-' as in "-b", "-X" or "/h/-dir". An empty value is split
// instead ("--rules", "" and "--id", ""). Lists repeat their option once per element. Flags appear
// only when set, and game mode adds --no-power and --no-priority for false.
TEST(EngineCalls, ArgumentVectors) {
  // No home is given, so nothing precedes the subcommand. Every lambda below captures this client
  // by reference.
  const EngineClient c(QStringLiteral("/opt/sorvel-engine"));
  // Each row pairs a call with the exact vector expected. The name only labels a failure.
  const struct {
    const char* name;
    // A std::function lets rows whose calls have different EngineCall result types share one
    // array.
    std::function<QStringList()> call;
    QStringList expected;
  } cases[] = {
      {"rules", [&] { return argumentsOf(c.rules()); }, {"rules"}},
      {"scan", [&] { return argumentsOf(c.scan(200)); }, {"scan", "--max-items", "200"}},
      {"clean", [&] { return argumentsOf(c.clean({"a", "b"}, {"/x", "/y"}, true)); },
       {"clean", "--rules=a,b", "--exclude=/x", "--exclude=/y", "--dry-run"}},
      {"clean nothing", [&] { return argumentsOf(c.clean({}, {}, false)); }, {"clean", "--rules", ""}},
      {"system", [&] { return argumentsOf(c.system()); }, {"system"}},
      {"system with junk", [&] { return argumentsOf(c.system(18446744073709551615ull)); },
       {"system", "--junk-bytes", "18446744073709551615"}},
      {"lens", [&] { return argumentsOf(c.lens(std::nullopt, 3, 12)); }, {"lens", "--depth", "3", "--top", "12"}},
      {"lens at a path", [&] { return argumentsOf(c.lens(QString("/h/-dir"), 3, 12)); },
       {"lens", "--depth", "3", "--top", "12", "--path=/h/-dir"}},
      {"large files", [&] { return argumentsOf(c.largeFiles(100, 0)); },
       {"large-files", "--min-mb", "100", "--older-than-days", "0"}},
      {"duplicates", [&] { return argumentsOf(c.duplicates(-1)); }, {"duplicates", "--min-kb", "-1"}},
      {"trash files", [&] { return argumentsOf(c.trashFiles({"a", "-b"})); },
       {"trash-files", "--path=a", "--path=-b"}},
      {"trash nothing", [&] { return argumentsOf(c.trashFiles({})); }, {"trash-files"}},
      {"apps", [&] { return argumentsOf(c.apps()); }, {"apps"}},
      {"uninstall", [&] { return argumentsOf(c.uninstall("X", {"a", "b"})); },
       {"uninstall", "--app=X", "--leftover=a", "--leftover=b"}},
      {"uninstall alone", [&] { return argumentsOf(c.uninstall("-X", {})); }, {"uninstall", "--app=-X"}},
      {"startup", [&] { return argumentsOf(c.startup()); }, {"startup"}},
      {"remove startup", [&] { return argumentsOf(c.removeStartup("Y")); }, {"startup-remove", "--item=Y"}},
      {"tweak listing", [&] { return argumentsOf(c.tweakListing()); }, {"tweaks"}},
      {"tweaks", [&] { return argumentsOf(c.tweaks()); }, {"tweaks"}},
      {"apply", [&] { return argumentsOf(c.applyTweaks({"a", "b"}, true)); },
       {"tweak-apply", "--id=a", "--id=b", "--restore-point"}},
      {"apply nothing", [&] { return argumentsOf(c.applyTweaks({}, false)); }, {"tweak-apply"}},
      {"apply an empty id", [&] { return argumentsOf(c.applyTweaks({"", "a"}, false)); },
       {"tweak-apply", "--id", "", "--id=a"}},
      {"undo", [&] { return argumentsOf(c.undoTweaks({"a", "b"})); }, {"tweak-undo", "--id=a", "--id=b"}},
      {"undo all", [&] { return argumentsOf(c.undoAllTweaks()); }, {"tweak-undo", "--all"}},
      {"toggle off", [&] { return argumentsOf(c.toggleStartup("i", false)); }, {"startup-toggle", "--item=i", "--off"}},
      {"toggle on", [&] { return argumentsOf(c.toggleStartup("i", true)); }, {"startup-toggle", "--item=i", "--on"}},
      {"journal", [&] { return argumentsOf(c.tweakJournal()); }, {"journal"}},
      {"restore points", [&] { return argumentsOf(c.restorePoints()); }, {"restore-points"}},
      {"create restore point", [&] { return argumentsOf(c.createRestorePoint("Sorvel")); },
       {"restore-point-create", "--description=Sorvel"}},
      {"preinstalled", [&] { return argumentsOf(c.preinstalled()); }, {"preinstalled"}},
      {"remove preinstalled", [&] { return argumentsOf(c.removePreinstalled({"a", "b"})); },
       {"preinstalled-remove", "--id=a", "--id=b"}},
      {"remove no preinstalled", [&] { return argumentsOf(c.removePreinstalled({})); }, {"preinstalled-remove"}},
      {"restore preinstalled", [&] { return argumentsOf(c.restorePreinstalled({"a"})); },
       {"preinstalled-restore", "--id=a"}},
      {"games", [&] { return argumentsOf(c.games()); }, {"games"}},
      {"game mode, power off", [&] { return argumentsOf(c.startGameMode(4242, false, true)); },
       {"game-mode-start", "--pid", "4242", "--no-power"}},
      {"game mode, both off", [&] { return argumentsOf(c.startGameMode(1, false, false)); },
       {"game-mode-start", "--pid", "1", "--no-power", "--no-priority"}},
      {"game mode, both on", [&] { return argumentsOf(c.startGameMode(1, true, true)); },
       {"game-mode-start", "--pid", "1"}},
      {"stop game mode", [&] { return argumentsOf(c.stopGameMode()); }, {"game-mode-stop"}},
  };
  // EXPECT_EQ does not stop the loop, so every row is checked even after a failure, and each
  // message carries the row's name.
  for (const auto& k : cases) EXPECT_EQ(k.call(), k.expected) << k.name;
}

TEST(EngineCalls, TestHomeComesFirst) {
  EXPECT_EQ(argumentsOf(EngineClient("/e", QString("/tmp/h")).scan(5)),
            (QStringList{"--home=/tmp/h", "scan", "--max-items", "5"}));
  EXPECT_EQ(argumentsOf(EngineClient("/e").startup()), QStringList{"startup"});
}

}  // namespace
}  // namespace sorvel::kit
