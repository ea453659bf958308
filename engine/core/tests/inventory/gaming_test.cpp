/*
 * Tests the gaming module: the games catalogue, finding game library folders on each platform,
 * recognising running games from a process list, reading processes, and the Game Mode session that
 * switches power and priority while a game runs. Game Mode calls a Backend made by a
 * BackendFactory. The tests use the simulated backend of sandboxed homes, a scripted FakeBackend,
 * a Windows backend fed canned powercfg answers through a CommandRunner, and a Linux backend whose
 * tools are stub scripts. start, status and stop share one session file under ".sorvel". Network
 * priority is read back from the tweaks journal.
 */
#include "core/inventory/gaming.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

#include "core/base/catalogue_texts.h"
#include "core/base/json_read.h"
#include "core/base/procs.h"
#include "core/tests/scoped_env.h"
#include "core/system/tweaks/journal.h"
#include "core/tests/temp_home.h"

namespace {

namespace fs = std::filesystem;
namespace catalogues = sorvel::catalogues;
namespace gaming = sorvel::gaming;
namespace procs = sorvel::procs;
namespace runners = sorvel::runners;
namespace tweaks = sorvel::tweaks;
using sorvel::Env;
using sorvel::Localized;
using sorvel::Platform;
using sorvel::platform_name;

using namespace sorvel::gaming;
using sorvel::testing_support::InventoryHome;

// Builds an Info.plist whose dictionary holds the given string keys in order, which is all the
// macOS category and name lookups need.
std::string info_plist(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>\n";
  for (const auto& [k, v] : keys) out += "<key>" + k + "</key><string>" + v + "</string>\n";
  return out + "</dict></plist>\n";
}

// ---- Catalogue ---------------------------------------------------------------

TEST(GamesCatalogue, HoldsTheFortyGamesAndTwentyNineLaunchers) {
  // The raw catalogue text is checked for its exact byte length and trailing newline before the
  // parsed form is checked.
  const auto text = catalogues::text("games");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 7021u);
  EXPECT_EQ(text->back(), '\n');
  const GameFile f = gaming::catalogue();
  ASSERT_EQ(f.launchers.size(), 29u);
  ASSERT_EQ(f.games.size(), 40u);
  EXPECT_EQ(f.launchers.front(), "steam.exe");
  EXPECT_EQ(f.launchers.back(), "Epic Games Launcher");
  EXPECT_EQ(f.games.front().name, "Counter-Strike 2");
  EXPECT_EQ(f.games[16].name, "Baldur's Gate 3");
  EXPECT_EQ(f.games[16].windows, (std::vector<std::string>{"bg3.exe", "bg3_dx11.exe"}));
  EXPECT_EQ(f.games.back().name, "Factorio");
  EXPECT_EQ(f.games[38].linux, std::vector<std::string>{"Terraria.bin.x86_64"});
  // Counts games whose list behind the given member pointer is non-empty: all 40 have Windows
  // names, fewer have macOS or Linux names.
  const auto count = [&](auto member) {
    return std::count_if(f.games.begin(), f.games.end(), [&](const KnownGame& g) { return !(g.*member).empty(); });
  };
  EXPECT_EQ(count(&KnownGame::windows), 40);
  EXPECT_EQ(count(&KnownGame::macos), 9);
  EXPECT_EQ(count(&KnownGame::linux), 6);
}

TEST(GamesCatalogue, ReaderDefaultsPlatformListsAndRequiresBothLists) {
  // A game needs only its name; missing platform lists become empty.
  const GameFile f = gaming::read_catalogue(R"({"version":1,"notes":"x","launchers":[],"games":[{"name":"Solo"}]})");
  ASSERT_EQ(f.games.size(), 1u);
  EXPECT_TRUE(f.games[0].windows.empty() && f.games[0].macos.empty() && f.games[0].linux.empty());
  // A missing games list, or a duplicated key inside a game, makes the reader throw.
  EXPECT_THROW(gaming::read_catalogue(R"({"launchers":[]})"), sorvel::json::ReadError);
  EXPECT_THROW(gaming::read_catalogue(R"({"launchers":[],"games":[{"name":"A","name":"B"}]})"), sorvel::json::ReadError);
}

// ---- Steam's libraryfolders.vdf ----------------------------------------------------

TEST(GameLibraries, VdfLinesGiveTheirQuotedPath) {
  // Each case pairs a vdf line with the path it should give. The key must be exactly lower-case
  // "path" and the value a closed pair of quotes, otherwise nothing comes back. Doubled
  // backslashes collapse to one, a trailing carriage return is dropped, and empty quotes give an
  // empty path.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"\t\t\"path\"\t\t\"C:\\\\Games\\\\Steam\"", "C:\\Games\\Steam"},
      {"  \"path\"  \"/mnt/games/SteamLibrary\"\r", "/mnt/games/SteamLibrary"},
      {"\"path\"\"\"", ""},
      {"\"path\" \"a\\\\\\b\"", "a\\\\b"},  // three backslashes: one pair, then one left alone
      {"\"Path\"\t\"/x\"", std::nullopt},
      {"\"path\"", std::nullopt},
      {"\"path\"\t/x", std::nullopt},
      {"\"path\"\t\"", std::nullopt},
      {"\"label\"\t\"\"", std::nullopt},
  };
  for (const auto& [line, path] : cases) EXPECT_EQ(vdf_library_path(line), path) << line;
}

TEST(GameLibraries, LinuxStoresAreSortedDeduplicatedAndExisting) {
  InventoryHome home;
  // The default Steam library, a second library named in libraryfolders.vdf, and the home's Games
  // folder.
  const auto steam = home.mkdir(".local/share/Steam/steamapps/common");
  const auto other = home.mkdir("disk/SteamLibrary/steamapps/common");
  const auto games = home.mkdir("Games");
  // The vdf names the default Steam folder again with a trailing slash, then the second library,
  // then a folder that does not exist.
  home.write(".local/share/Steam/steamapps/libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + (home / ".local/share/Steam/").string() +
                 "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + (home / "disk/SteamLibrary").string() +
                 "\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"/nonexistent/lib\"\n\t}\n}\n");
  const Env env = Env::sandboxed(Platform::linux, home.path());
  // The repeat collapses, the missing folder is dropped, and the rest come sorted by path:
  // ".local" sorts before "Games", which sorts before "disk".
  EXPECT_EQ(libraries(env), (std::vector<fs::path>{steam, games, other}));
}

TEST(GameLibraries, InvalidUtf8VdfAddsNothingMore) {
  InventoryHome home;
  const auto steam = home.mkdir("Library/Application Support/Steam/steamapps/common");
  home.mkdir("lib/steamapps/common");
  // A valid path line followed by an invalid UTF-8 byte. The file adds nothing, not even its good
  // line, so only the default macOS Steam folder remains.
  home.write("Library/Application Support/Steam/steamapps/libraryfolders.vdf",
             "\"path\" \"" + (home / "lib").string() + "\"\n\xFF\n");
  EXPECT_EQ(libraries(Env::sandboxed(Platform::macos, home.path())), std::vector<fs::path>{steam});
}

TEST(GameLibraries, WindowsFoldersComeFromVariablesAndEpicManifests) {
  InventoryHome home;
  // Windows roots come from environment variables: ProgramFiles(x86) holds GOG and Steam,
  // ProgramFiles holds Epic Games, and ProgramData holds Epic's manifests. The SystemDrive folder
  // does not exist.
  const auto pf86 = home.mkdir("pf86");
  const auto gog = home.mkdir("pf86/GOG Galaxy/Games");
  const auto steam = home.mkdir("pf86/Steam/steamapps/common");
  const auto epic = home.mkdir("pf/Epic Games");
  const auto fortnite = home.mkdir("elsewhere/Fortnite");
  const auto manifests = home.mkdir("pd/Epic/EpicGamesLauncher/Data/Manifests");
  // Only a.item, valid JSON with a string InstallLocation, adds its folder. b.ITEM, a numeric
  // location and non-JSON text add nothing.
  home.write("pd/Epic/EpicGamesLauncher/Data/Manifests/a.item",
             "{\"DisplayName\":\"Fortnite\",\"InstallLocation\":\"" + fortnite.string() + "\"}");
  home.mkdir("elsewhere/Upper");
  home.write("pd/Epic/EpicGamesLauncher/Data/Manifests/b.ITEM",
             "{\"InstallLocation\":\"" + (home / "elsewhere/Upper").string() + "\"}");
  home.write("pd/Epic/EpicGamesLauncher/Data/Manifests/c.item", "{\"InstallLocation\":3}");
  home.write("pd/Epic/EpicGamesLauncher/Data/Manifests/d.item", "not json");
  const Env env = Env::make(Platform::windows, home.path(),
                            {{"ProgramFiles(x86)", pf86.string()},
                             {"ProgramFiles", (home / "pf").string()},
                             {"SystemDrive", (home / "nodrive").string()},
                             {"ProgramData", (home / "pd").string()}});
  (void)manifests;
  // Sorted by path: "elsewhere" first, then "pf/" before "pf86/", since the slash sorts before the
  // digit.
  EXPECT_EQ(libraries(env), (std::vector<fs::path>{fortnite, epic, gog, steam}));
}

// ---- Recognising games ------------------------------------------------------------------

struct RecogniseCase {
  // A named case: platform, process list and the games expected back, in order.
  const char* what;
  Platform platform;
  std::vector<ProcessInfo> procs;
  std::vector<RunningGame> expected;
};

// Every case shares the catalogue and two library folders, and each runs recognise on its own
// process list.
TEST(RunningGames, RulesApplyInOrder) {
  const GameFile file = gaming::catalogue();
  const std::vector<fs::path> libs = {"/home/u/.steam/steam/steamapps/common", "/home/u/Games"};
  const std::string lib = "/home/u/.steam/steam/steamapps/common";
  // Processes are pid, name and exe. Expected games are pid, name, process text, exe and source.
  // The two processes of the Quest game come back by pid, the reverse of their input order.
  const RecogniseCase cases[] = {
      {"a launcher wins over a library folder", Platform::windows, {{7, "Steam.EXE", lib + "/Steam.EXE"}}, {}},
      {"a catalogue name without a path", Platform::linux, {{5, "FACTORIO", std::nullopt}},
       {{5, "Factorio", "FACTORIO", std::nullopt, Source::known}}},
      {"an unknown name without a path", Platform::linux, {{5, "mystery", std::nullopt}}, {}},
      {"catalogue lists are per platform", Platform::linux,
       {{1, "cs2.exe", std::nullopt}, {2, "cs2", std::nullopt}},
       {{2, "Counter-Strike 2", "cs2", std::nullopt, Source::known}}},
      {"macOS names only on macOS", Platform::windows, {{3, "World of Warcraft", std::nullopt}}, {}},
      {"macOS name on macOS", Platform::macos, {{3, "World of Warcraft", std::nullopt}},
       {{3, "World of Warcraft", "World of Warcraft", std::nullopt, Source::known}}},
      {"the executable's file name is the process text", Platform::linux, {{4, "main", "/opt/x/factorio"}},
       {{4, "Factorio", "factorio", "/opt/x/factorio", Source::known}}},
      {"a library game is named after its folder", Platform::linux,
       {{9, "hollow", lib + "/Hollow Knight/hollow_knight.x86_64"}},
       {{9, "Hollow Knight", "hollow_knight.x86_64", lib + "/Hollow Knight/hollow_knight.x86_64", Source::library}}},
      {"the library folder itself is no game", Platform::linux, {{9, "common", lib}}, {}},
      {"the lowest pid of one game stays", Platform::linux,
       {{900, "cs2", std::nullopt}, {512, "cs2", std::nullopt}},
       {{512, "Counter-Strike 2", "cs2", std::nullopt, Source::known}}},
      {"different processes of one library game both stay", Platform::linux,
       {{20, "a", "/home/u/Games/Quest/a"}, {10, "b", "/home/u/Games/Quest/b"}},
       {{10, "Quest", "b", "/home/u/Games/Quest/b", Source::library},
        {20, "Quest", "a", "/home/u/Games/Quest/a", Source::library}}},
      {"only neighbours are compared", Platform::linux,
       {{1, "x", "/home/u/Games/A/run"}, {2, "y", "/home/u/Games/B/other"}, {3, "z", "/home/u/Games/C/RUN"}},
       {{1, "A", "run", "/home/u/Games/A/run", Source::library},
        {2, "B", "other", "/home/u/Games/B/other", Source::library},
        {3, "C", "RUN", "/home/u/Games/C/RUN", Source::library}}},
  };
  // Fields are compared one by one, so a failure names its case.
  for (const auto& c : cases) {
    const auto got = recognise(c.platform, file, libs, c.procs);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].pid, c.expected[i].pid) << c.what;
      EXPECT_EQ(got[i].name, c.expected[i].name) << c.what;
      EXPECT_EQ(got[i].process, c.expected[i].process) << c.what;
      EXPECT_EQ(got[i].exe, c.expected[i].exe) << c.what;
      EXPECT_EQ(got[i].source, c.expected[i].source) << c.what;
    }
  }
}

// The library from the vdf lies inside the home's Games folder, which is itself a Linux library.
// The outer folder decides, so the game is named after its first folder under Games, "Steam".
TEST(RunningGames, OuterLibraryFolderWins) {
  InventoryHome home;
  home.mkdir(".steam/steam/steamapps/common");
  home.mkdir("Games/Steam/steamapps/common/Portal");
  home.write(".steam/steam/steamapps/libraryfolders.vdf", "\"path\" \"" + (home / "Games/Steam").string() + "\"\n");
  const Env env = Env::sandboxed(Platform::linux, home.path());
  const std::string exe = (home / "Games/Steam/steamapps/common/Portal/portal").string();
  const auto got = recognise(Platform::linux, gaming::catalogue(), libraries(env), {{1, "portal", exe}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "Steam");
}

TEST(RunningGames, MacApplicationsFiledUnderGames) {
  InventoryHome home;
  int n = 0;
  // Writes a bundle's Info.plist and returns a distinct executable path inside it. No executable
  // file is written; the path alone is enough.
  const auto app = [&](const std::string& bundle, const std::vector<std::pair<std::string, std::string>>& keys) {
    home.write(bundle + "/Contents/Info.plist", info_plist(keys));
    return (home / (bundle + "/Contents/MacOS/run" + std::to_string(++n))).string();
  };
  // Word games count as games, and CFBundleDisplayName is preferred over CFBundleName.
  const std::string word = app("Words.app", {{"LSApplicationCategoryType", "public.app-category.word-games"},
                                             {"CFBundleDisplayName", "Word Fun"},
                                             {"CFBundleName", "Words"}});
  const std::string named = app("Chess.app", {{"LSApplicationCategoryType", "public.app-category.games"},
                                              {"CFBundleName", "Chess Pro"}});
  // Without a name key the bundle's folder name is used; an entertainment app is not a game.
  const std::string bare = app("Pinball.app", {{"LSApplicationCategoryType", "public.app-category.games"}});
  const std::string movie = app("Movie.app", {{"LSApplicationCategoryType", "public.app-category.entertainment"}});
  // A game bundle nested in a non-game one counts, while a plain bundle inside a game bundle does
  // not, so the nearest enclosing bundle decides.
  const std::string nested =
      app("Tools.app/Contents/Helpers/Inner.app", {{"LSApplicationCategoryType", "public.app-category.games"}});
  app("Outer.app", {{"LSApplicationCategoryType", "public.app-category.games"}});
  const std::string inside_plain = app("Outer.app/Contents/Plain.app", {{"CFBundleName", "Plain"}});
  // The catalogue wins: Hearthstone is known by its process name, so its category and its "HS"
  // name are not used.
  const std::string hearth =
      app("Hearthstone.app", {{"LSApplicationCategoryType", "public.app-category.games"}, {"CFBundleName", "HS"}});
  const std::vector<ProcessInfo> procs = {{1, "w", word},          {2, "c", named},  {3, "p", bare},
                                          {4, "m", movie},         {5, "i", nested}, {6, "q", inside_plain},
                                          {7, "Hearthstone", hearth}};
  const auto got = recognise(Platform::macos, gaming::catalogue(), {}, procs);
  std::vector<std::pair<std::string, Source>> names;
  for (const auto& g : got) names.emplace_back(g.name, g.source);
  // Results come ordered by name.
  EXPECT_EQ(names, (std::vector<std::pair<std::string, Source>>{{"Chess Pro", Source::category},
                                                                 {"Hearthstone", Source::known},
                                                                 {"Inner", Source::category},
                                                                 {"Pinball", Source::category},
                                                                 {"Word Fun", Source::category}}));
  // The bundle rules apply only on macOS.
  EXPECT_TRUE(recognise(Platform::linux, gaming::catalogue(), {}, procs).empty());
}

// ---- Processes ------------------------------------------------------------------------

TEST(Processes, TestHomesReadTheSimulatedList) {
  // Without a simulated file the list is empty. With one, unknown keys are ignored and exe may be
  // null.
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  EXPECT_TRUE(processes(env).empty());
  home.write(".sorvel/sim-processes.json", R"([{"name":"factorio","pid":4242,"exe":"/g/factorio"},{"pid":1,"name":"x","exe":null,"extra":[1]}])");
  const auto procs = processes(env);
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[0].pid, 4242u);
  EXPECT_EQ(procs[0].exe, "/g/factorio");
  EXPECT_EQ(procs[1].exe, std::nullopt);
  // Each of these empties the whole list: a pid above 32 bits, a bare object, an entry without a
  // name, or empty text.
  for (const char* bad : {R"([{"pid":4294967296,"name":"x"}])", R"({"pid":1,"name":"x"})", R"([{"pid":1}])", ""}) {
    home.write(".sorvel/sim-processes.json", bad);
    EXPECT_TRUE(processes(env).empty()) << bad;
  }
  // running finds nothing when no process is listed.
  EXPECT_TRUE(running(env).empty());
}

// A fake proc folder: the name comes from the parentheses in stat, and exe from the symlink.
TEST(Processes, FromAProcFolder) {
  InventoryHome proc;
  proc.write("12/stat", "12 (factorio) S 1 12");
  fs::create_symlink("/opt/factorio/bin/x64/factorio", proc / "12/exe");
  // The kernel thread is kept without an exe. The zombie in state Z and the pid above 32 bits are
  // skipped.
  proc.write("13/stat", "13 (kworker/0:1) I 2 0");
  proc.write("14/stat", "14 (gone) Z 1 14");
  proc.write("4294967296/stat", "4294967296 (big) S 1 1");
  const auto got = procs::processes_from_proc(proc.path());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].pid, 12u);
  EXPECT_EQ(got[0].name, "factorio");
  EXPECT_EQ(got[0].exe, fs::path("/opt/factorio/bin/x64/factorio"));
  EXPECT_EQ(got[1].name, "kworker/0:1");
  EXPECT_EQ(got[1].exe, std::nullopt);
}

// Starts a copy of sleep named factorio and looks for it in the real process list of a
// non-sandboxed environment.
TEST(Processes, TheSystemListShowsAProcessWeStarted) {
  InventoryHome dir;
  const fs::path game = dir / "factorio";
  fs::copy_file("/bin/sleep", game);
  pid_t pid = -1;
  std::string prog = game.string(), arg = "30";
  char* argv[] = {prog.data(), arg.data(), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
  // The list is taken while the child lives; kill and waitpid follow at once, so no process
  // outlives the test.
  const auto procs = processes(Env::make(Platform::linux, dir.path(), {}));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  const auto it = std::find_if(procs.begin(), procs.end(), [&](const ProcessInfo& p) { return p.pid == std::uint32_t(pid); });
  ASSERT_NE(it, procs.end());
  EXPECT_EQ(it->name, "factorio");
  // Name and exe come from the copied file, not from sleep.
  EXPECT_EQ(it->exe, game.string());
}

// ---- Game Mode on the simulated backend -------------------------------------------------

class GameModeHome : public ::testing::Test {
 protected:
  // Simulated processes hold the Linux and Windows names of two catalogue games, plus bash.
  void SetUp() override { set_processes(R"([{"pid":4242,"name":"factorio"},{"pid":900,"name":"cs2"},{"pid":4243,"name":"factorio.exe"},)"
                  R"({"pid":901,"name":"cs2.exe"},{"pid":77,"name":"bash","exe":"/bin/bash"}])"); }
  void set_processes(const std::string& json) { home.write(".sorvel/sim-processes.json", json); }
  Env env(Platform p) const { return Env::sandboxed(p, home.path()); }
  // A session exists exactly when this file exists.
  bool has_session() const { return fs::exists(home / ".sorvel/gamemode-session.json"); }
  InventoryHome home;
};

using StepList = std::vector<std::tuple<std::string, StepStatus, std::optional<std::string>>>;
// Turns a report into comparable (id, status, detail) tuples, in step order.
StepList steps_of(const GameModeReport& r) {
  StepList out;
  for (const auto& s : r.steps) out.emplace_back(s.id, s.status, s.detail);
  return out;
}

// On Linux, start switches power, registers with GameMode and records the previous profile; stop
// undoes both and deletes the session.
TEST_F(GameModeHome, LinuxStartAndStopRoundTrip) {
  const Env e = env(Platform::linux);
  const auto started = start(e, 4242, true, true);
  EXPECT_EQ(steps_of(started), (StepList{{"power", StepStatus::done, std::nullopt}, {"gamemode", StepStatus::done, std::nullopt}}));
  ASSERT_TRUE(started.session);
  EXPECT_EQ(started.session->game.name, "Factorio");
  EXPECT_EQ(started.session->previous_power, "balanced");
  EXPECT_TRUE(started.session->gamemode_registered);
  // The session is saved with two-space indentation, holding the recognised game and the
  // started_at read from the clock.
  EXPECT_EQ(home.read(".sorvel/gamemode-session.json"),
            "{\n  \"game\": {\n    \"pid\": 4242,\n    \"name\": \"Factorio\",\n    \"process\": \"factorio\",\n"
            "    \"exe\": null,\n    \"source\": \"known\"\n  },\n  \"started_at\": " +
                std::to_string(started.session->started_at) +
                ",\n  \"previous_power\": \"balanced\",\n  \"gamemode_registered\": true\n}");
  const auto st = status(e);
  EXPECT_TRUE(st.session && st.game_running);
  // stop reports the session it ended; a second stop finds none and runs no steps.
  const auto stopped = stop(e);
  EXPECT_EQ(steps_of(stopped), (StepList{{"power", StepStatus::done, std::nullopt}, {"gamemode", StepStatus::done, std::nullopt}}));
  EXPECT_TRUE(stopped.session);
  EXPECT_FALSE(has_session());
  const auto again = stop(e);
  EXPECT_FALSE(again.session);
  EXPECT_TRUE(again.steps.empty());
  EXPECT_FALSE(status(e).session);
}

// For each platform and switch setting: the steps of start, the previous power it recorded, and
// the steps of stop.
TEST_F(GameModeHome, EachPlatformAndSwitchGivesItsSteps) {
  struct Case {
    Platform platform;
    std::uint32_t pid;
    bool power, priority;
    StepList start_steps;
    std::optional<std::string> previous;
    StepList stop_steps;
  };
  // macOS supports neither step and stores no previous power, so stop has nothing to undo. On
  // Windows with power off only priority runs and stop is empty, and with power on Windows records
  // the Balanced GUID. Linux without priority skips registration, so stop restores only power.
  const Case cases[] = {
      {Platform::macos, 4242, true, true,
       {{"power", StepStatus::unsupported, std::nullopt}, {"priority", StepStatus::unsupported, std::nullopt}},
       std::nullopt, {}},
      {Platform::windows, 4243, false, true,
       {{"power", StepStatus::skipped, std::nullopt}, {"priority", StepStatus::done, std::nullopt}}, std::nullopt, {}},
      {Platform::windows, 4243, true, true,
       {{"power", StepStatus::done, std::nullopt}, {"priority", StepStatus::done, std::nullopt}},
       "381b4222-f694-41f0-9685-ff5bb260df2e", {{"power", StepStatus::done, std::nullopt}}},
      {Platform::linux, 4242, true, false,
       {{"power", StepStatus::done, std::nullopt}, {"priority", StepStatus::skipped, std::nullopt}}, "balanced",
       {{"power", StepStatus::done, std::nullopt}}},
  };
  for (const auto& c : cases) {
    const Env e = env(c.platform);
    const auto started = start(e, c.pid, c.power, c.priority);
    EXPECT_EQ(steps_of(started), c.start_steps) << platform_name(c.platform);
    ASSERT_TRUE(started.session);
    EXPECT_EQ(started.session->previous_power, c.previous);
    // No case here registers with GameMode, so the flag stays false throughout.
    EXPECT_FALSE(started.session->gamemode_registered);
    EXPECT_EQ(steps_of(stop(e)), c.stop_steps) << platform_name(c.platform);
    EXPECT_FALSE(has_session());
  }
}

// bash runs but is not a game, and 12345 is not running: both fail the game step and no session is
// written.
TEST_F(GameModeHome, OnlyRunningGamesGetASession) {
  const Env e = env(Platform::linux);
  for (std::uint32_t pid : {77u, 12345u}) {
    const auto r = start(e, pid, true, true);
    EXPECT_FALSE(r.session);
    EXPECT_EQ(steps_of(r), (StepList{{"game", StepStatus::failed, "Ese proceso no es un juego en marcha"}}));
  }
  EXPECT_FALSE(has_session());
}

// status rechecks the pid against current processes; a vanished game leaves the session in place.
TEST_F(GameModeHome, StatusFollowsTheGameAndKeepsTheSession) {
  const Env e = env(Platform::linux);
  EXPECT_FALSE(status(e).session);
  start(e, 4242, true, true);
  EXPECT_TRUE(status(e).game_running);
  set_processes("[]");
  const auto st = status(e);
  EXPECT_TRUE(st.session);
  EXPECT_FALSE(st.game_running);
  EXPECT_TRUE(has_session());
}

TEST_F(GameModeHome, DamagedSessionIsKeptAsideNotLost) {
  const Env e = env(Platform::linux);
  // "Known" in capitals is not an accepted source, so the file is moved aside and a new start
  // writes a fresh session.
  home.write(".sorvel/gamemode-session.json", R"({"game":{"pid":1,"name":"x","process":"x","source":"Known"},"started_at":1,"gamemode_registered":false})");
  EXPECT_FALSE(status(e).session);
  EXPECT_FALSE(has_session());
  EXPECT_EQ(home.kept_aside(".sorvel", "gamemode-session.json").size(), 1u);
  EXPECT_TRUE(start(e, 4242, true, true).session);
  EXPECT_TRUE(has_session());
}

// A backend that follows a script and logs every call.
struct FakeScript {
  // Every backend call appends one line here, so tests can assert the call order.
  std::vector<std::string> log;
  // power_on's answer: either the previous setting to record or a Failure.
  std::variant<std::string, Failure> on = std::string("performance");
  // power_off's answer; empty means success.
  std::optional<Failure> off;
};

// Answers from the shared script. boost always succeeds with the "gamemode" step id.
class FakeBackend : public Backend {
 public:
  explicit FakeBackend(FakeScript& s) : s_(s) {}
  std::variant<std::string, Failure> power_on() override {
    s_.log.push_back("power_on");
    return s_.on;
  }
  std::optional<Failure> power_off(const std::string& previous) override {
    s_.log.push_back("power_off " + previous);
    return s_.off;
  }
  std::pair<std::string, std::optional<Failure>> boost(std::uint32_t pid) override {
    s_.log.push_back("boost " + std::to_string(pid));
    return {"gamemode", std::nullopt};
  }
  void unregister(std::uint32_t pid) override { s_.log.push_back("unregister " + std::to_string(pid)); }

 private:
  FakeScript& s_;
};

// Starting again for the session's own pid changes nothing and makes no backend call. Starting for
// another game first stops the current one through the backend.
TEST_F(GameModeHome, StartingTwiceOrForAnotherGame) {
  const Env e = env(Platform::linux);
  FakeScript script;
  const BackendFactory fake = [&](const Env&) { return std::make_unique<FakeBackend>(script); };
  start(e, 4242, true, true, fake);
  const std::string saved = home.read(".sorvel/gamemode-session.json");
  const auto twice = start(e, 4242, true, true, fake);
  EXPECT_TRUE(twice.steps.empty());
  ASSERT_TRUE(twice.session);
  EXPECT_EQ(twice.session->game.pid, 4242u);
  EXPECT_EQ(home.read(".sorvel/gamemode-session.json"), saved);

  const auto other = start(e, 900, true, true, fake);
  ASSERT_TRUE(other.session);
  EXPECT_EQ(other.session->game.name, "Counter-Strike 2");
  EXPECT_EQ(other.session->previous_power, "performance");
  // Power off with the saved value and unregistering the old pid both come before power on and
  // boost for the new game.
  EXPECT_EQ(script.log, (std::vector<std::string>{"power_on", "boost 4242", "power_off performance", "unregister 4242",
                                                  "power_on", "boost 900"}));
}

// A failed power restore must keep the session, so the user's own plan is not lost.
TEST_F(GameModeHome, AFailedRestoreKeepsTheSessionAndTheUsersSetting) {
  const Env e = env(Platform::windows);
  home.write(".sorvel/gamemode-session.json",
             R"({"game":{"pid":4242,"name":"Factorio","process":"factorio","source":"known"},"started_at":5,)"
             R"("previous_power":"user-plan","gamemode_registered":false})");
  FakeScript script;
  // The power restore will fail, and power_on would report the engine's own plan as the previous
  // one.
  script.off = Failure{StepStatus::failed, "No se pudo volver al plan anterior"};
  script.on = std::string("8f1c3d2e-4b6a-4d9e-9c7b-2a5e6f1d0c11");
  const BackendFactory fake = [&](const Env&) { return std::make_unique<FakeBackend>(script); };

  // stop reports the failed power step, and the session file stays.
  const auto failed = stop(e, fake);
  EXPECT_EQ(steps_of(failed), (StepList{{"power", StepStatus::failed, "No se pudo volver al plan anterior"}}));
  EXPECT_TRUE(has_session());

  // A new game while the machine is still on the game plan: the user's own
  // plan is what the next stop must put back.
  const auto next = start(e, 901, true, true, fake);
  ASSERT_TRUE(next.session);
  EXPECT_EQ(next.session->game.pid, 901u);
  EXPECT_EQ(next.session->previous_power, "user-plan");
  // Even with power switching off, the saved previous plan carries over to the new session.
  const auto no_power = start(e, 4243, false, true, fake);
  ASSERT_TRUE(no_power.session);
  EXPECT_EQ(no_power.session->previous_power, "user-plan");

  // Once power_off succeeds, stop restores user-plan, unregisters the last game and deletes the
  // session.
  script.off.reset();
  const auto done = stop(e, fake);
  EXPECT_EQ(steps_of(done).front(), (std::tuple<std::string, StepStatus, std::optional<std::string>>{"power", StepStatus::done, std::nullopt}));
  // end()[-2] is the second-to-last call.
  EXPECT_EQ(script.log.end()[-2], "power_off user-plan");
  EXPECT_EQ(script.log.back(), "unregister 4243");
  EXPECT_FALSE(has_session());
}

// games gathers running games, libraries, network priority and the session in one report.
TEST_F(GameModeHome, GamesReportGathersEverything) {
  home.mkdir("Games");
  const Env e = env(Platform::linux);
  start(e, 900, true, true);
  const auto report = games(e);
  ASSERT_EQ(report.running.size(), 2u);
  // Both Linux names match while the .exe names and bash do not, and running games come ordered by
  // name.
  EXPECT_EQ(report.running[0].name, "Counter-Strike 2");
  EXPECT_EQ(report.running[1].name, "Factorio");
  // Only the Games folder exists in this home, so it is the only library.
  EXPECT_EQ(report.libraries, std::vector<std::string>{(home / "Games").string()});
  EXPECT_TRUE(report.network_priority.empty());
  ASSERT_TRUE(report.session);
  EXPECT_EQ(report.session->game.pid, 900u);
}

// ---- The Windows backend on canned powercfg output ---------------------------------------

struct Canned {
  // Records each command as one string and looks up its answer by first argument. A missing key
  // answers "" (success, no output), and a nullopt answer makes the command fail.
  std::vector<std::string> calls;
  std::map<std::string, std::optional<std::string>> answers;  // by first argument
  CommandRunner runner() {
    return [this](const std::string& program, const std::vector<std::string>& args) -> std::optional<std::string> {
      std::string call = program;
      for (const auto& a : args) call += " " + a;
      calls.push_back(call);
      const auto it = answers.find(args.empty() ? "" : args[0]);
      return it == answers.end() ? std::optional<std::string>("") : it->second;
    };
  }
};

// A getactivescheme reply naming Balanced, with an upper-case GUID and CRLF.
const std::string active_balanced =
    "Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)\r\n";

// The active scheme is read first, then the list. High performance is copied under a fixed GUID,
// renamed and activated, and the previous plan comes back as the active GUID in lower case.
TEST(WindowsBackend, PowerOnCreatesAndActivatesTheOwnPlan) {
  Canned c;
  c.answers["/getactivescheme"] = active_balanced;
  c.answers["/list"] = "Existing Power Schemes\r\nPower Scheme GUID: 8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C  (High performance)\r\n";
  auto b = windows_backend(c.runner());
  const auto on = b->power_on();
  ASSERT_TRUE(std::holds_alternative<std::string>(on));
  EXPECT_EQ(std::get<std::string>(on), "381b4222-f694-41f0-9685-ff5bb260df2e");
  EXPECT_EQ(c.calls, (std::vector<std::string>{
                         "powercfg.exe /getactivescheme", "powercfg.exe /list",
                         "powercfg.exe /duplicatescheme 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c 8f1c3d2e-4b6a-4d9e-9c7b-2a5e6f1d0c11",
                         "powercfg.exe /changename 8f1c3d2e-4b6a-4d9e-9c7b-2a5e6f1d0c11 Sorvel · Juego Plan de Sorvel mientras "
                         "juegas: el procesador no baja de frecuencia.",
                         "powercfg.exe /setactive 8f1c3d2e-4b6a-4d9e-9c7b-2a5e6f1d0c11"}));
}

// Each case gives canned answers, the expected result, and how many commands ran before power_on
// stopped.
TEST(WindowsBackend, PowerOnOutcomes) {
  struct Case {
    const char* what;
    std::map<std::string, std::optional<std::string>> answers;
    std::variant<std::string, Failure> expected;
    std::size_t calls;
  };
  // A list line naming the engine's own plan GUID.
  const std::string own_listed = "GUID: 8F1C3D2E-4B6A-4D9E-9C7B-2A5E6F1D0C11  (Sorvel · Juego)";
  // A missing powercfg, or a reply without a full GUID, fails after one call. An already active
  // own plan returns Balanced after that same call. A listed own plan skips the copy, so only
  // three commands run. A refused copy needs admin, and a refused activation fails.
  const Case cases[] = {
      {"powercfg missing", {{"/getactivescheme", std::nullopt}}, Failure{StepStatus::failed, "powercfg no respondió"}, 1},
      {"no GUID in the answer", {{"/getactivescheme", "12345678-1234 nothing"}}, Failure{StepStatus::failed, "powercfg no respondió"}, 1},
      {"own plan already active", {{"/getactivescheme", own_listed}}, std::string("381b4222-f694-41f0-9685-ff5bb260df2e"), 1},
      {"own plan exists", {{"/getactivescheme", active_balanced}, {"/list", own_listed}}, std::string("381b4222-f694-41f0-9685-ff5bb260df2e"), 3},
      {"copy refused", {{"/getactivescheme", active_balanced}, {"/list", std::nullopt}, {"/duplicatescheme", std::nullopt}},
       Failure{StepStatus::needs_admin, "No se pudo crear el plan de Sorvel"}, 3},
      {"activation refused", {{"/getactivescheme", active_balanced}, {"/list", own_listed}, {"/setactive", std::nullopt}},
       Failure{StepStatus::failed, "No se pudo activar el plan"}, 3},
  };
  for (const auto& k : cases) {
    Canned c;
    c.answers = k.answers;
    const auto got = windows_backend(c.runner())->power_on();
    // The variant index is compared first, so a wrong alternative reports clearly.
    ASSERT_EQ(got.index(), k.expected.index()) << k.what;
    EXPECT_EQ(got, k.expected) << k.what;
    EXPECT_EQ(c.calls.size(), k.calls) << k.what;
  }
  // The Balanced plan was the source when High performance is not listed.
  Canned c;
  c.answers["/getactivescheme"] = active_balanced;
  windows_backend(c.runner())->power_on();
  EXPECT_EQ(c.calls[2], "powercfg.exe /duplicatescheme 381b4222-f694-41f0-9685-ff5bb260df2e 8f1c3d2e-4b6a-4d9e-9c7b-2a5e6f1d0c11");
}

TEST(WindowsBackend, PowerOffAndPriority) {
  Canned c;
  auto b = windows_backend(c.runner());
  // power_off only activates the given scheme. Any answer counts as success, and a failed command
  // gives the fixed message.
  EXPECT_FALSE(b->power_off("abc"));
  EXPECT_EQ(c.calls.back(), "powercfg.exe /setactive abc");
  c.answers["/setactive"] = std::nullopt;
  EXPECT_EQ(b->power_off("abc")->detail, "No se pudo volver al plan anterior");

  // Boost output cases: OK succeeds, leading error markers are stripped from the message, and no
  // answer fails without detail.
  const std::pair<std::optional<std::string>, std::optional<Failure>> boosts[] = {
      {"\r\nOK\r\n", std::nullopt},
      {"ERR:ERR:Access is denied", Failure{StepStatus::failed, "Access is denied"}},
      {std::nullopt, Failure{StepStatus::failed, std::nullopt}},
  };
  for (const auto& [out, expected] : boosts) {
    Canned p;
    // Boost runs PowerShell, whose first argument is -NoProfile, so the canned answer is keyed
    // there.
    p.answers["-NoProfile"] = out;
    const auto [id, f] = windows_backend(p.runner())->boost(4242);
    EXPECT_EQ(id, "priority");
    EXPECT_EQ(f, expected);
    ASSERT_EQ(p.calls.size(), 1u);
    // The recorded call must equal powershell_argv of this script with the pid inserted.
    const auto argv = runners::powershell_argv(
        "try { (Get-Process -Id 4242 -ErrorAction Stop).PriorityClass = 'High'; 'OK' } catch { 'ERR:' + $_.Exception.Message }");
    std::string expected_call = argv[0];
    for (std::size_t i = 1; i < argv.size(); ++i) expected_call += " " + argv[i];
    EXPECT_EQ(p.calls[0], expected_call);
  }
}

// On macOS, power_on and boost report unsupported, and power_off has nothing to undo and succeeds.
TEST(MacBackend, ReportsUnsupported) {
  auto b = mac_backend();
  EXPECT_EQ(std::get<Failure>(b->power_on()).status, StepStatus::unsupported);
  EXPECT_FALSE(b->power_off("x"));
  const auto [id, f] = b->boost(1);
  EXPECT_EQ(id, "priority");
  EXPECT_EQ(f->status, StepStatus::unsupported);
}

// ---- The Linux backend with stub tools as the whole PATH ---------------------------------

class LinuxGameStubs : public ::testing::Test {
 protected:
  // Nothing but the stubs can be started: a missing stub never reaches the
  // real power or bus tools.
  void SetUp() override { path_.set("PATH", dir.path().string()); }
  // A tool that logs its arguments and answers with `body` (shell).
  void tool(const std::string& name, const std::string& body) {
    // Each stub appends "name args" to the shared log, then runs its body.
    const auto p = dir.write(name, "#!/bin/sh\necho \"" + name + " $*\" >> \"" + (dir / "log").string() + "\"\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string log() const { return dir.read("log"); }
  InventoryHome dir;

 private:
  sorvel::testing_support::ScopedEnv path_;
};

TEST_F(LinuxGameStubs, LinuxBackendSwitchesProfilesAndRegistersWithGameMode) {
  // get prints a padded profile, which power_on returns trimmed; set succeeds.
  tool("powerprofilesctl", "[ \"$1\" = get ] && echo ' power-saver '; exit 0");
  // The "i 0" reply means the GameMode call succeeded.
  tool("busctl", "echo 'i 0'");
  auto b = linux_backend();
  const auto on = b->power_on();
  ASSERT_TRUE(std::holds_alternative<std::string>(on));
  EXPECT_EQ(std::get<std::string>(on), "power-saver");
  EXPECT_EQ(b->boost(4242), (std::pair<std::string, std::optional<Failure>>{"gamemode", std::nullopt}));
  b->unregister(4242);
  EXPECT_FALSE(b->power_off("power-saver"));
  // Tool calls in order: read the profile, set performance, register, unregister, then restore the
  // previous profile.
  EXPECT_EQ(log(),
            "powerprofilesctl get\n"
            "powerprofilesctl set performance\n"
            "busctl --user call com.feralinteractive.GameMode /com/feralinteractive/GameMode "
            "com.feralinteractive.GameMode RegisterGame i 4242\n"
            "busctl --user call com.feralinteractive.GameMode /com/feralinteractive/GameMode "
            "com.feralinteractive.GameMode UnregisterGame i 4242\n"
            "powerprofilesctl set power-saver\n");
}

TEST_F(LinuxGameStubs, LinuxBackendFailures) {
  // Only get succeeds; setting any profile fails.
  tool("powerprofilesctl", "[ \"$1\" = get ] && { echo balanced; exit 0; }; exit 1");
  // The "i -1" reply is a failure whose detail is the raw reply.
  tool("busctl", "echo 'i -1'");
  auto b = linux_backend();
  const auto on = b->power_on();
  ASSERT_TRUE(std::holds_alternative<Failure>(on));
  EXPECT_EQ(std::get<Failure>(on).detail, "Este equipo no ofrece el perfil de rendimiento");
  EXPECT_EQ(b->power_off("balanced")->status, StepStatus::failed);
  const auto [id, f] = b->boost(7);
  EXPECT_EQ(id, "gamemode");
  EXPECT_EQ(f->status, StepStatus::failed);
  EXPECT_EQ(f->detail, "i -1");

  // A busctl that cannot run means GameMode is unavailable, and without powerprofilesctl power is
  // unsupported.
  tool("busctl", "exit 1");
  EXPECT_EQ(b->boost(7).second->status, StepStatus::unsupported);
  EXPECT_EQ(b->boost(7).second->detail, "Instala GameMode de Feral para esto");
  fs::remove(dir / "powerprofilesctl");
  EXPECT_EQ(std::get<Failure>(b->power_on()).status, StepStatus::unsupported);
}

// ---- Network priority -----------------------------------------------------------------------

TEST(NetworkPriority, TheGeneratedTweakMarksOneGame) {
  // A tweak for one executable: the id lower-cases the name while the registry key keeps its case.
  const tweaks::Tweak t = network_priority_tweak("Game.EXE", "My Game");
  EXPECT_EQ(t.id, "qos:game.exe");
  EXPECT_EQ(t.platform, Platform::windows);
  EXPECT_EQ(t.category, tweaks::TweakCategory::network);
  EXPECT_EQ(t.title, (Localized{"Prioridad de red para My Game", "Network priority for My Game"}));
  EXPECT_EQ(t.impact, tweaks::Impact::low);
  EXPECT_EQ(t.reboot, tweaks::Reboot::restart);
  EXPECT_FALSE(t.recommended);
  EXPECT_TRUE(t.relaunch.empty());
  // No requirements and no relaunch, but a restart is needed.
  EXPECT_EQ(t.requires_, tweaks::Requires{});
  std::vector<std::pair<std::string, std::string>> values;
  // Every action is an HKLM registry string under one key; the values are gathered in action
  // order.
  for (const auto& a : t.actions) {
    const auto& r = std::get<tweaks::action::Registry>(a);
    EXPECT_EQ(r.hive, tweaks::Hive::HKLM);
    EXPECT_EQ(r.key, "SOFTWARE\\Policies\\Microsoft\\Windows\\QoS\\Sorvel - Game.EXE");
    values.emplace_back(r.name, std::get<tweaks::reg::String>(*r.value).data);
  }
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{
                        {"Version", "1.0"}, {"Application Name", "Game.EXE"}, {"Protocol", "*"}, {"Local Port", "*"},
                        {"Local IP", "*"}, {"Local IP Prefix Length", "*"}, {"Remote Port", "*"}, {"Remote IP", "*"},
                        {"Remote IP Prefix Length", "*"}, {"DSCP Value", "46"}, {"Throttle Rate", "-1"}}));
  // Lower-casing covers non-ASCII letters too.
  EXPECT_EQ(network_priority_tweak("ÉLITE.exe", "x").id, "qos:élite.exe");
}

// network_priority reads the tweaks journal on any platform, macOS included, and lists what
// follows "qos:".
TEST(NetworkPriority, ListsTheQosEntriesOfTheJournal) {
  InventoryHome home;
  const Env e = Env::sandboxed(Platform::macos, home.path());
  EXPECT_TRUE(network_priority(e).empty());
  tweaks::Journal j;
  // An unrelated id is skipped, a bare "qos:" gives an empty name, and journal order is kept.
  for (const char* id : {"qos:game.exe", "win.network.qos_marking", "qos:", "qos:other.exe"})
    j.entries.push_back(tweaks::JournalEntry{id, 1, {}});
  ASSERT_FALSE(j.save(home / ".sorvel/tweaks-journal.json"));
  EXPECT_EQ(network_priority(e), (std::vector<std::string>{"game.exe", "", "other.exe"}));
}

}  // namespace
