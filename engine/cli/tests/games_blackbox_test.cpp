// The preinstalled-application and game subcommands, run through the built
// engine on test homes (and, for Game Mode, on the real Linux branch with
// stub tools).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "cli/tests/engine_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sorvel::test::TestHome;

// Reads the whole file as raw bytes. A file that can't be opened yields an empty string, because
// the failed stream gives no characters.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PreinstalledCommands, WindowsRemoveAndRestoreThroughTheJournal) {
  TestHome home;
  // Simulated package list that Windows runs on a test home read in place of the system's.
  home.write(".sorvel/sim-appx.json",
             R"([{"Name":"Microsoft.BingNews","PackageFullName":"Microsoft.BingNews_4.1_x64__8wekyb3d8bbwe",)"
             R"("PackageFamilyName":"Microsoft.BingNews_8wekyb3d8bbwe","InstallLocation":"C:\\Apps\\News"}])");
  const std::string id = "Microsoft.BingNews_8wekyb3d8bbwe";

  // The listing is a single result line with no progress lines. Size is unknown here, so bytes is
  // null.
  auto run = home.run({"preinstalled"}, "windows");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.lines().size(), 1u);
  EXPECT_EQ(run.out,
            R"({"event":"preinstalled","report":{"apps":[{"bytes":null,"id":"Microsoft.BingNews_8wekyb3d8bbwe",)"
            R"("installed":true,"note":{"en":"Noticias de Microsoft y MSN.","es":"Noticias de Microsoft y MSN."},)"
            R"("package":"Microsoft.BingNews_4.1_x64__8wekyb3d8bbwe","path":"C:\\Apps\\News","recommended":true,)"
            R"("reinstall_url":"ms-windows-store://pdp/?PFN=Microsoft.BingNews_8wekyb3d8bbwe","removed_by_sorvel":false,)"
            R"("title":{"en":"News","es":"Noticias"}}]}})"
            "\n");

  // The same id twice is not merged. The first removes the package; the second finds it gone and
  // fails. Outcomes keep argument order.
  run = home.run({"preinstalled-remove", "--id", id, "--id", id}, "windows");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.result(), json::parse(R"({"event":"debloat_report","report":{"outcomes":[)"
                                      R"({"id":"Microsoft.BingNews_8wekyb3d8bbwe","status":"removed"},)"
                                      R"({"error":"no está instalado","id":"Microsoft.BingNews_8wekyb3d8bbwe","status":"failed"}]}})"));
  // Removal rewrites the simulated list without the package.
  EXPECT_EQ(read_file(home.path() / ".sorvel/sim-appx.json"), "[]");

  // The removed package is still listed, now marked not installed and removed by the engine.
  auto apps = home.run({"preinstalled"}, "windows").result()["report"]["apps"];
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0]["installed"], false);
  EXPECT_EQ(apps[0]["removed_by_sorvel"], true);

  // An id that was never removed is reported as not_found rather than failing the whole run.
  run = home.run({"preinstalled-restore", "--id", id, "--id", "Other_k"}, "windows");
  EXPECT_EQ(run.result()["report"]["outcomes"],
            json::parse(R"([{"id":"Microsoft.BingNews_8wekyb3d8bbwe","status":"restored"},{"id":"Other_k","status":"not_found"}])"));
  apps = home.run({"preinstalled"}, "windows").result()["report"]["apps"];
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0]["installed"], true);
  // Restoring drops the journal entry. The file stays, written with two-space indentation and an
  // empty entries list.
  EXPECT_EQ(read_file(home.path() / ".sorvel/debloat-journal.json"), "{\n  \"entries\": []\n}");
}

TEST(PreinstalledCommands, MacBundlesGoToTheTestTrashAndComeBackFromTheStore) {
  TestHome home;
  // Minimal property list carrying only the bundle identifier.
  home.write("Applications/GarageBand.app/Contents/Info.plist",
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
             "<string>com.apple.garageband10</string></dict></plist>");
  // An empty receipt file inside the bundle. This identifier is later expected to get a store
  // reinstall link.
  home.write("Applications/GarageBand.app/Contents/_MASReceipt/receipt", "");
  auto run = home.run({"preinstalled-remove", "--id", "com.apple.garageband10"}, "macos");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.result()["report"]["outcomes"][0]["status"], "removed");
  // On a test home, removal moves the bundle into a trash folder below the home.
  EXPECT_TRUE(fs::exists(home.path() / ".sorvel-test-trash/GarageBand.app"));

  run = home.run({"preinstalled-restore", "--id", "com.apple.garageband10"}, "macos");
  // On macOS, restore opens the store page instead of moving the bundle back, so the status is
  // store_opened.
  EXPECT_EQ(run.out, R"({"event":"debloat_report","report":{"outcomes":[{"id":"com.apple.garageband10","status":"store_opened"}]}})" "\n");
  const auto apps = home.run({"preinstalled"}, "macos").result()["report"]["apps"];
  ASSERT_EQ(apps.size(), 1u);
  // The journal keeps the removed bundle listed with its store link even after the restore run.
  EXPECT_EQ(apps[0]["reinstall_url"], "macappstore://apps.apple.com/app/id682658836");
  EXPECT_EQ(apps[0]["removed_by_sorvel"], true);
}

TEST(GameCommands, GamesWithoutSimulatedProcesses) {
  TestHome home;
  // An empty file makes Games a library folder. With no simulated process list, running is empty
  // and session is null.
  home.write("Games/Quest/run", "");
  const auto run = home.run({"games"}, "linux");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.result(), json({{"event", "games"},
                                {"report",
                                 {{"running", json::array()},
                                  {"libraries", {(home.path() / "Games").string()}},
                                  {"network_priority", json::array()},
                                  {"session", nullptr}}}}));
}

TEST(GameCommands, GameModeRoundTripsOnTheSimulatedBackend) {
  TestHome home;
  // Two simulated processes. Only the one whose name is a known game counts as a game.
  home.write(".sorvel/sim-processes.json", R"([{"pid":4242,"name":"Hearthstone"},{"pid":7,"name":"bash"}])");

  auto run = home.run({"game-mode-status"}, "macos");
  EXPECT_EQ(run.out, R"({"event":"game_mode_status","status":{"game_running":false,"session":null}})" "\n");

  // bash is not a game, so the run reports one failed step with id game and creates no session.
  // The exit status is not checked here.
  run = home.run({"game-mode-start", "--pid", "7"}, "macos");
  EXPECT_EQ(run.out,
            R"({"event":"game_mode_report","report":{"session":null,"steps":[{"detail":"Ese proceso no es un juego en marcha","id":"game","status":"failed"}]}})"
            "\n");

  // The simulated macOS backend supports neither power nor priority changes. Both steps are
  // unsupported, yet a session is still recorded. previous_power stays null and exe is null.
  run = home.run({"game-mode-start", "--pid", "4242"}, "macos");
  ASSERT_EQ(run.status, 0) << run.err;
  auto report = run.result()["report"];
  EXPECT_EQ(report["steps"], json::parse(R"([{"id":"power","status":"unsupported"},{"id":"priority","status":"unsupported"}])"));
  EXPECT_EQ(report["session"]["previous_power"], nullptr);
  EXPECT_EQ(report["session"]["game"], json::parse(R"({"exe":null,"name":"Hearthstone","pid":4242,"process":"Hearthstone","source":"known"})"));

  run = home.run({"game-mode-status"}, "macos");
  EXPECT_EQ(run.result()["status"]["game_running"], true);
  // Stopping with no steps to undo gives an empty step list and deletes the session file.
  run = home.run({"game-mode-stop"}, "macos");
  EXPECT_EQ(run.result()["report"]["steps"], json::array());
  EXPECT_FALSE(fs::exists(home.path() / ".sorvel/gamemode-session.json"));
}

TEST(GameCommands, NetworkPriorityIsAJournalledTweak) {
  TestHome home;
  // Three lines: the second is a tweak-apply progress line naming the game, and the last is the
  // result.
  auto run = home.run({"game-network", "--process", "Game.EXE", "--name", "My Game", "--on"}, "windows");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = run.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]["task"], "tweak-apply");
  EXPECT_EQ(lines[1]["detail"], "Prioridad de red para My Game");
  // Turning priority on applies the shared marking tweak as well as a per-process entry. The
  // per-process id uses the lowercased process name.
  EXPECT_EQ(lines[2]["report"]["outcomes"],
            json::parse(R"([{"id":"win.network.qos_marking","status":"applied"},{"id":"qos:game.exe","status":"applied"}])"));
  // The simulated registry keys each value by its location's compact JSON text.
  const std::string dscp =
      nlohmann::ordered_json({{"kind", "registry"},
                              {"hive", "HKLM"},
                              {"key", "SOFTWARE\\Policies\\Microsoft\\Windows\\QoS\\Sorvel - Game.EXE"},
                              {"name", "DSCP Value"}})
          .dump();
  // Re-reads the simulated system on each call, so it sees what later runs wrote.
  const auto dscp_state = [&] { return json::parse(read_file(home.path() / ".sorvel/sim-system.json"))["values"][dscp]; };
  // The DSCP value is stored with the string type.
  EXPECT_EQ(dscp_state(), json::parse(R"({"state":"present","value":{"data":"46","type":"string"}})"));

  const std::string journal = read_file(home.path() / ".sorvel/tweaks-journal.json");
  // Repeating --on without --name reports both as already applied and must leave the journal byte
  // for byte unchanged.
  run = home.run({"game-network", "--process", "Game.EXE", "--on"}, "windows");
  EXPECT_EQ(run.result()["report"]["outcomes"],
            json::parse(R"([{"id":"win.network.qos_marking","status":"already_applied"},{"id":"qos:game.exe","status":"already_applied"}])"));
  EXPECT_EQ(read_file(home.path() / ".sorvel/tweaks-journal.json"), journal);

  home.run({"game-network", "--process", "Other.exe", "--on"}, "windows");
  // The listing shows each process with priority on by its lowercased name.
  EXPECT_EQ(home.run({"games"}, "windows").result()["report"]["network_priority"], json::parse(R"(["game.exe","other.exe"])"));
  // --off matches regardless of case. Only the per-process entry is undone, and the shared marking
  // tweak is not among the outcomes.
  run = home.run({"game-network", "--process", "game.exe", "--off"}, "windows");
  EXPECT_EQ(run.result()["report"]["outcomes"], json::parse(R"([{"id":"qos:game.exe","status":"undone"}])"));
  EXPECT_EQ(dscp_state()["state"], "absent");
  EXPECT_EQ(home.run({"games"}, "windows").result()["report"]["network_priority"], json::parse(R"(["other.exe"])"));
  // A process that was never turned on reports not_in_journal.
  run = home.run({"game-network", "--process", "never.exe", "--off"}, "windows");
  EXPECT_EQ(run.result()["report"]["outcomes"], json::parse(R"([{"id":"qos:never.exe","status":"not_in_journal"}])"));

  // On Linux neither tweak exists in the catalogue, so both outcomes are unknown_tweak.
  run = home.run({"game-network", "--process", "x", "--on"}, "linux");
  EXPECT_EQ(run.result()["report"]["outcomes"],
            json::parse(R"([{"id":"win.network.qos_marking","status":"unknown_tweak"},{"id":"qos:x","status":"unknown_tweak"}])"));
}

// The real Linux branch: powerprofilesctl and busctl are stubs (the whole PATH)
// that log their arguments; the game is a process this test starts.
TEST(GameCommands, RealLinuxBranchUsesPowerProfilesAndGameMode) {
  // The engine takes one process per game, the oldest, so a second run of
  // this test at the same time (the sanitizer suite runs beside the Release
  // one) would find the other run's game and not its own: runs take turns.
  struct Turn {
    // The lock file sits in the system temp folder, so it is shared by all test processes.
    // O_CLOEXEC keeps it out of spawned children. If open fails, fd is -1 and the test runs
    // without taking turns.
    int fd = ::open((fs::temp_directory_path() / "sorvel-test-game.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    Turn() {
      // flock blocks until the other run closes its descriptor, which releases the lock.
      if (fd >= 0) ::flock(fd, LOCK_EX);
    }
    ~Turn() {
      if (fd >= 0) ::close(fd);
    }
  } turn;
  // Turn is declared before Ended, so it is destroyed after it. The game is killed before the lock
  // is released.
  TestHome home;
  const fs::path bin = home.path() / "bin";
  const fs::path log = home.path() / "tools.log";
  const auto stub = [&](const std::string& name, const std::string& body) {
    // Each stub is a shell script that appends its own name and arguments to tools.log, then runs
    // the given body. owner_all makes it executable.
    const auto p = home.write("bin/" + name, "#!/bin/sh\necho \"" + name + " $*\" >> \"" + log.string() + "\"\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
  };
  // The previous profile reported is power-saver, which stop is expected to set back.
  stub("powerprofilesctl", "[ \"$1\" = get ] && echo power-saver; exit 0");
  // Every bus call gets the same reply text.
  stub("busctl", "echo 'i 0'");
  const fs::path game = home.path() / "factorio";
  // A copy of sleep named factorio gives a process with a known game's name and an exe path inside
  // the home.
  fs::copy_file("/bin/sleep", game);
  // posix_spawn takes non-const char*, so the arguments live in local strings that outlast the
  // call.
  std::string prog = game.string(), arg = "60";
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = -1;
  // The child inherits the test's environment. It sleeps 60 seconds, long enough for the three
  // engine runs.
  ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
  // Ended whatever the test's outcome.
  struct Ended {
    pid_t pid;
    ~Ended() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } ended{pid};
  // The child may not have reached exec yet, or be part way through it:
  // the kernel shows the new program as its exe before it renames the
  // process, and the engine knows a game by its name. Both must be there.
  const fs::path proc = "/proc/" + std::to_string(pid);
  // Polls up to 500 times at 10 ms, about five seconds. If neither condition is met in time, the
  // loop just ends and the later checks fail.
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    std::ifstream comm(proc / "comm");
    std::string name;
    std::getline(comm, name);
    // Both the exe link and the kernel's process name must already show the new program.
    if (fs::read_symlink(proc / "exe", ec) == game && name == "factorio") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The stubs are the whole search path: the real power and bus tools can
  // never be reached.
  const std::map<std::string, std::string> env = {{"PATH", bin.string()},
                                                  {"HOME", home.path().string()},
                                                  {"XDG_DATA_HOME", (home.path() / "data").string()},
                                                  {"XDG_CONFIG_HOME", (home.path() / "config").string()}};
  const auto session_files = [&] {
    int n = 0;
    // Counts session files anywhere below the temporary home.
    for (const auto& e : fs::recursive_directory_iterator(home.path())) n += e.path().filename() == "gamemode-session.json";
    return n;
  };
  // All three runs come before the first ASSERT, so stop always runs even when start's checks
  // fail.
  const auto started = sorvel::test::run_engine({"game-mode-start", "--pid", std::to_string(pid)}, env);
  EXPECT_EQ(session_files(), 1);  // inside the temporary home, never the real one
  const auto status = sorvel::test::run_engine({"game-mode-status"}, env);
  const auto stopped = sorvel::test::run_engine({"game-mode-stop"}, env);

  ASSERT_EQ(started.status, 0) << started.err;
  const auto report = started.result()["report"];
  EXPECT_EQ(report["steps"], json::parse(R"([{"id":"power","status":"done"},{"id":"gamemode","status":"done"}])"));
  EXPECT_EQ(report["session"]["previous_power"], "power-saver");
  // The reported name is the known game's display name, not the process name.
  EXPECT_EQ(report["session"]["game"]["name"], "Factorio");
  EXPECT_EQ(report["session"]["game"]["exe"], game.string());
  EXPECT_EQ(status.result()["status"]["game_running"], true);
  // Stop reports the same steps as start, each one undone.
  EXPECT_EQ(stopped.result()["report"]["steps"], report["steps"]);
  const std::string call = "busctl --user call com.feralinteractive.GameMode /com/feralinteractive/GameMode "
                           "com.feralinteractive.GameMode ";
  // The log fixes the order. Start reads the profile, sets performance, then registers the pid.
  // Stop sets the saved profile back, then unregisters. The status run calls neither tool.
  EXPECT_EQ(read_file(log), "powerprofilesctl get\npowerprofilesctl set performance\n" + call + "RegisterGame i " +
                                std::to_string(pid) + "\npowerprofilesctl set power-saver\n" + call +
                                "UnregisterGame i " + std::to_string(pid) + "\n");
  // Stop removes the session file.
  EXPECT_EQ(session_files(), 0);
}

}  // namespace
