// Odd files where the engine expects a file to read: a FIFO, a link to an
// endless device, a folder. Each run must end normally with its result line
// within seconds; a run that waits is killed and fails the test.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/process.h"
#include "engine_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sorvel::test::TestHome;

enum class Odd { fifo, zero, folder };

const char* name(Odd odd) {
  switch (odd) {
    case Odd::fifo: return "fifo";
    case Odd::zero: return "link to /dev/zero";
    case Odd::folder: return "folder";
  }
  return "";
}

void make(Odd odd, const fs::path& path) {
  fs::create_directories(path.parent_path());
  switch (odd) {
    case Odd::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; break;
    case Odd::zero: fs::create_symlink("/dev/zero", path); break;
    case Odd::folder: fs::create_directory(path); break;
  }
}

struct BriefRun {
  bool timed_out = false;
  int status = -1;
  std::string err;
  std::vector<json> lines;
};

BriefRun run_briefly(const TestHome& home, const std::string& platform, const std::vector<std::string>& args) {
  std::vector<std::string> argv{SORVEL_ENGINE_PATH, "--home", home.path().string(), "--platform", platform};
  argv.insert(argv.end(), args.begin(), args.end());
  sorvel::process::Options options;
  options.search_path = false;
  options.time_limit = std::chrono::seconds(10);
  const auto r = sorvel::process::run(argv, options);
  BriefRun out{r.timed_out, r.exit_code, r.err, {}};
  for (std::size_t start = 0; start < r.out.size();) {
    const std::size_t end = r.out.find('\n', start);
    out.lines.push_back(json::parse(r.out.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

struct Place {
  const char* platform;
  const char* file;  // below the home
  std::vector<std::string> args;
  const char* result;
  std::vector<Odd> odds;
  // Where the report lists the entries read from such files, and how many
  // there are (an unreadable one is still listed); none to skip the check.
  const char* listed = nullptr;
  std::size_t count = 0;
};

TEST(OddFilesBlackBox, EveryRunEndsWithItsResultLine) {
  // A FIFO at every place; a link to an endless device and a folder at one
  // place of each kind of file (desktop entry, property list, library file,
  // state file).
  const std::vector<Odd> fifo = {Odd::fifo};
  const std::vector<Odd> all = {Odd::fifo, Odd::zero, Odd::folder};
  const std::vector<Place> places = {
      {"linux", ".config/autostart/x.desktop", {"startup"}, "startup_report", all, "/report/items", 1},
      {"linux", ".local/share/applications/x.desktop", {"apps"}, "apps_report", fifo},
      {"macos", "Library/LaunchAgents/x.plist", {"startup"}, "startup_report", all, "/report/items", 1},
      {"macos", "Library/LaunchAgents/x.plist", {"startup-toggle", "--item", "@/Library/LaunchAgents/x.plist", "--off"},
       "tweak_report", all},
      {"macos", "Applications/X.app/Contents/Info.plist", {"apps"}, "apps_report", fifo},
      {"linux", ".local/share/Steam/steamapps/libraryfolders.vdf", {"games"}, "games", all},
      {"linux", ".sorvel/tweaks-journal.json", {"journal"}, "journal", all},
      {"linux", ".sorvel/sim-system.json", {"tweaks"}, "tweaks", fifo},
      {"windows", ".sorvel/debloat-journal.json", {"preinstalled"}, "preinstalled", fifo},
      {"windows", ".sorvel/sim-appx.json", {"preinstalled"}, "preinstalled", fifo},
      {"linux", ".sorvel/gamemode-session.json", {"game-mode-status"}, "game_mode_status", fifo},
      {"linux", ".sorvel/sim-processes.json", {"games"}, "games", fifo},
      {"linux", ".sorvel/machine.json", {"machine"}, "machine", {Odd::fifo, Odd::zero}},
  };
  for (const Place& place : places) {
    for (const Odd odd : place.odds) {
      TestHome home;
      make(odd, home.path() / place.file);
      std::vector<std::string> args = place.args;
      for (std::string& a : args) {
        if (a.starts_with("@")) a = home.path().string() + a.substr(1);
      }
      const BriefRun run = run_briefly(home, place.platform, args);
      const std::string where = std::string(place.platform) + " " + place.args[0] + ", " + name(odd) + " at " + place.file;
      ASSERT_FALSE(run.timed_out) << where;
      EXPECT_EQ(run.status, 0) << where << ": " << run.err;
      ASSERT_FALSE(run.lines.empty()) << where;
      EXPECT_EQ(run.lines.back()["event"], place.result) << where;
      if (place.listed) {
        EXPECT_EQ(run.lines.back().at(json::json_pointer(place.listed)).size(), place.count) << where;
      }
    }
  }
}

}  // namespace
