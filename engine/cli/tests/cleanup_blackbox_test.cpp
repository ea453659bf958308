// The rules, scan and clean subcommands, run as the built engine on
// temporary test homes of each platform (and, for the real-machine paths,
// with HOME and the XDG folders pointed at a temporary folder).
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_runner.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sets a path's modification time to `age` ago.
void set_age(const fs::path& p, std::chrono::seconds age) {
  const auto t = std::chrono::system_clock::now() - age;
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  const timespec ts[2] = {{static_cast<time_t>(s), 0}, {static_cast<time_t>(s), 0}};
  ::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

// Checks the run's shape (status 0, every line compact JSON with sorted
// keys in the result) and returns its result line.
json result_of(const EngineRun& r, const std::string& event) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json result = r.result();
  EXPECT_EQ(result["event"], event);
  std::string last = r.out.substr(0, r.out.size() - 1);
  last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
  EXPECT_EQ(last, result.dump());  // compact, keys in byte order at every depth
  return result;
}

std::vector<std::string> ids_of(const json& rules, const char* key) {
  std::vector<std::string> out;
  for (const json& r : rules) out.push_back(r[key]);
  return out;
}

std::vector<std::string> item_names(const json& rule_report) {
  std::vector<std::string> out;
  for (const json& i : rule_report["items"]) out.push_back(i["name"]);
  std::sort(out.begin(), out.end());
  return out;
}

const json& rule_in(const json& report, const std::string& id) {
  for (const json& r : report["rules"]) {
    if (r["rule_id"] == id) return r;
  }
  throw std::runtime_error("no rule " + id);
}

using Names = std::vector<std::string>;

TEST(CleanupEngine, RulesPerPlatform) {
  TestHome home;
  struct Case {
    std::string platform;
    std::size_t count;
    std::string second_last;
  };
  for (const Case& c : {Case{"linux", 10, "system.user_caches"}, Case{"MAC", 14, "system.user_logs"},
                        Case{"win", 15, "system.shader_caches"}}) {
    const json result = result_of(home.run({"rules"}, c.platform), "rules");
    ASSERT_EQ(result["rules"].size(), c.count) << c.platform;
    const auto ids = ids_of(result["rules"], "id");
    EXPECT_EQ(ids.front(), "ai.huggingface");
    EXPECT_EQ(ids[ids.size() - 2], c.second_last);
  }
  const json linux = home.run({"rules"}, "linux").result();
  EXPECT_EQ(linux["platform"], "linux");
  const json& chrome = linux["rules"][3];
  EXPECT_EQ(chrome["id"], "browser.chrome");
  EXPECT_EQ(chrome["title"], (json{{"es", "Caché de Google Chrome"}, {"en", "Google Chrome cache"}}));
  EXPECT_EQ(chrome["targets"]["linux"], (json{"~/.config/google-chrome/*/GPUCache", "~/.config/google-chrome/*/Code Cache"}));
  EXPECT_EQ(chrome["requires_closed"], (json{"Google Chrome", "chrome", "chrome.exe"}));
  EXPECT_EQ(linux["rules"][9]["description"]["es"], "Lo que ya está en la papelera. Se borra para siempre.");
  EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(CleanupEngine, ScanOfAMacTestHome) {
  TestHome home;
  home.write("Library/Caches/com.apple.Safari/x", std::string(100, 'x'));
  home.write("Library/Caches/com.sorvel.app/x", "x");
  home.write("Library/Caches/Sorvel/x", "x");
  home.write("Library/Caches/com.spotify.client/data", std::string(20000, 'x'));
  home.write("Library/Caches/small", "x");
  home.write("Library/Logs/Sorvel/log", "x");
  home.write("Library/Logs/app.log", "x");
  home.write(".Trash/old.pdf", "x");
  const EngineRun run = home.run({"scan", "--max-items", "1"}, "macos");
  const json result = result_of(run, "scan_report");
  const json& report = result["report"];
  EXPECT_EQ(report["platform"], "macos");
  EXPECT_EQ(report["rules"].size(), 14u);
  const json& caches = rule_in(report, "system.user_caches");
  EXPECT_EQ(caches["item_count"], 2);
  ASSERT_EQ(caches["items"].size(), 1u);
  EXPECT_EQ(caches["items"][0]["name"], "com.spotify.client");
  EXPECT_EQ(caches["items_truncated"], true);
  EXPECT_EQ(caches["blocked"], nullptr);
  EXPECT_EQ(rule_in(report, "system.user_logs")["item_count"], 1);
  EXPECT_EQ(rule_in(report, "trash.user")["item_count"], 1);
  EXPECT_EQ(rule_in(report, "dev.xcode_device_support")["items"], json::array());
  // Two progress lines per rule, then the result.
  const auto lines = run.lines();
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[0], (json{{"event", "rule_started"}, {"rule_id", "ai.huggingface"}, {"index", 0}, {"total", 14}}));
  EXPECT_THAT(run.out, testing::StartsWith(R"({"event":"rule_started","rule_id":"ai.huggingface","index":0,"total":14})"));
  // A scan changes nothing.
  EXPECT_TRUE(fs::exists(home.path() / ".Trash/old.pdf"));
  EXPECT_FALSE(fs::exists(home.path() / ".sorvel-test-trash"));
}

TEST(CleanupEngine, WindowsTemporaryFilesKeepTheirAgeAndBusyFolders) {
  TestHome home;
  const fs::path temp = home.path() / "AppData/Local/Temp";
  set_age(home.write("AppData/Local/Temp/old.tmp", "x"), std::chrono::hours(24 * 5));
  home.write("AppData/Local/Temp/new.tmp", "x");
  home.write("AppData/Local/Temp/busy/just-written", "x");
  set_age(temp / "busy", std::chrono::hours(24 * 30));
  set_age(home.write("AppData/Local/Temp/stale/old", "x"), std::chrono::hours(24 * 9));
  set_age(temp / "stale", std::chrono::hours(24 * 30));
  home.write("AppData/Local/Microsoft/Windows/Explorer/thumbcache_256.db", "x");
  home.write("AppData/Local/Microsoft/Windows/Explorer/iconcache.db", "x");
  const json report = result_of(home.run({"scan", "--rules", "system.temp_files,system.thumbnail_cache"}, "windows"),
                                "scan_report")["report"];
  ASSERT_EQ(report["rules"].size(), 2u);
  EXPECT_EQ(item_names(rule_in(report, "system.temp_files")), (Names{"old.tmp", "stale"}));
  EXPECT_EQ(item_names(rule_in(report, "system.thumbnail_cache")), (Names{"thumbcache_256.db"}));
  EXPECT_EQ(rule_in(report, "system.thumbnail_cache")["default_selected"], false);

  const json cleaned = result_of(home.run({"clean", "--rules", "system.temp_files"}, "windows"), "clean_report")["report"];
  EXPECT_EQ(cleaned["removed"], 2);
  EXPECT_TRUE(fs::exists(temp / "busy/just-written"));
  EXPECT_TRUE(fs::exists(temp / "new.tmp"));
  EXPECT_FALSE(fs::exists(temp / "stale"));
}

TEST(CleanupEngine, CleanOfALinuxTestHome) {
  TestHome home;
  home.write(".cache/huggingface/hub/model.bin", std::string(5000, 'x'));
  home.write(".cache/fontconfig/cache", std::string(100, 'x'));
  home.write(".cache/keep-me/x", "x");
  home.write(".local/share/Trash/files/old.txt", "x");
  home.write(".local/share/Trash/info/old.txt.trashinfo", "x");
  home.write("notes.txt", "mine");
  const fs::path h = home.path();

  // The Trash holds one thing: its entry, measured with its record.
  const json trash =
      rule_in(result_of(home.run({"scan", "--rules", "trash.user"}, "linux"), "scan_report")["report"], "trash.user");
  EXPECT_EQ(trash["item_count"], 1);
  EXPECT_EQ(item_names(trash), (Names{"old.txt"}));
  EXPECT_EQ(trash["files"], 2);

  // A dry run counts and changes nothing.
  const json dry = result_of(home.run({"clean", "--rules", "system.user_caches", "--exclude", (h / ".cache/keep-me").string(),
                                       "--dry-run"},
                                      "linux"),
                             "clean_report")["report"];
  EXPECT_EQ(dry["dry_run"], true);
  EXPECT_EQ(dry["removed"], 1);
  EXPECT_TRUE(fs::exists(h / ".cache/fontconfig/cache"));

  const EngineRun run = home.run({"clean", "--rules", "trash.user,no.such", "--rules", "ai.huggingface,system.user_caches",
                                  "--exclude", (h / ".cache//keep-me/").string()},
                                 "linux");
  const json report = result_of(run, "clean_report")["report"];
  EXPECT_EQ(ids_of(report["rules"], "rule_id"), (Names{"ai.huggingface", "system.user_caches", "trash.user"}));
  EXPECT_EQ(report["removed"], 3);
  EXPECT_EQ(report["failures"], json::array());
  EXPECT_EQ(report["cancelled"], false);
  // The trash rule's item went to the test trash, not the machine's Trash.
  EXPECT_TRUE(fs::exists(h / ".sorvel-test-trash/hub/model.bin"));
  EXPECT_FALSE(fs::exists(h / ".cache/fontconfig"));
  EXPECT_TRUE(fs::exists(h / ".cache/keep-me/x"));
  EXPECT_TRUE(fs::is_empty(h / ".local/share/Trash/files"));
  EXPECT_TRUE(fs::is_empty(h / ".local/share/Trash/info"));
  EXPECT_TRUE(fs::exists(h / "notes.txt"));
  std::size_t removed_lines = 0;
  for (const json& l : run.lines()) removed_lines += l["event"] == "item_removed";
  EXPECT_EQ(removed_lines, 3u);
}

TEST(CleanupEngine, RelativeHomeIsTakenFromTheCurrentFolder) {
  TestHome home;
  home.write(".cache/junk/x", "x");
  const std::string relative = fs::relative(home.path(), fs::current_path()).string();
  ASSERT_FALSE(fs::path(relative).is_absolute());
  const json report =
      result_of(run_engine({"--home", relative, "--platform", "linux", "scan", "--rules", "system.user_caches"}),
                "scan_report")["report"];
  ASSERT_EQ(report["rules"][0]["items"].size(), 1u);
  EXPECT_EQ(report["rules"][0]["items"][0]["path"], (home.path() / ".cache/junk").string());
}

// Without --home the engine acts on the real machine; HOME and the XDG
// folders point into a temporary folder, so that is all it can reach.
std::map<std::string, std::string> machine_of(const fs::path& h, const std::string& cache) {
  return {{"HOME", h.string()},
          {"XDG_CACHE_HOME", cache},
          {"XDG_DATA_HOME", (h / "data").string()},
          {"XDG_CONFIG_HOME", (h / "config").string()},
          {"XDG_STATE_HOME", (h / "state").string()}};
}

TEST(CleanupEngine, RealMachineTrashRuleUsesTheFreedesktopTrash) {
  TestHome home;
  const fs::path h = home.path();
  home.write("cache/huggingface/hub/model.bin", std::string(5000, 'x'));
  const json report = result_of(run_engine({"clean", "--rules", "ai.huggingface"}, machine_of(h, (h / "cache").string())),
                                "clean_report")["report"];
  EXPECT_EQ(report["removed"], 1);
  EXPECT_TRUE(fs::exists(h / "data/Trash/files/hub/model.bin"));
  std::ifstream info(h / "data/Trash/info/hub.trashinfo");
  std::string first, path;
  std::getline(info, first);
  std::getline(info, path);
  EXPECT_EQ(first, "[Trash Info]");
  EXPECT_EQ(path, "Path=" + (h / "cache/huggingface/hub").string());
  EXPECT_FALSE(fs::exists(h / ".sorvel-test-trash"));
}

TEST(CleanupEngine, RealMachineCacheFolderThatIsTheHomeOrRootIsLeftAlone) {
  TestHome home;
  const fs::path h = home.path();
  home.write("notes.txt", "mine");
  home.write("projects/a.txt", "mine");
  // A dry run: what matters is that nothing is collected, and a real run on
  // the machine's path must never be the way to find out.
  const json cleaned = result_of(
      run_engine({"clean", "--rules", "system.user_caches", "--dry-run"}, machine_of(h, h.string())),
      "clean_report")["report"];
  EXPECT_EQ(cleaned["removed"], 0);
  EXPECT_TRUE(fs::exists(h / "notes.txt"));
  EXPECT_TRUE(fs::exists(h / "projects/a.txt"));
  for (const std::string& cache : {std::string("/"), h.parent_path().string()}) {
    const json scanned = result_of(run_engine({"scan", "--rules", "system.user_caches"}, machine_of(h, cache)),
                                   "scan_report")["report"];
    EXPECT_EQ(scanned["rules"][0]["item_count"], 0) << cache;
  }
}

TEST(CleanupEngine, LinkedFolderLeavingTheTestHomeIsRefused) {
  TestHome outside;
  outside.write("google-chrome/Default/GPUCache/data", "x");
  TestHome home;
  fs::create_symlink(outside.path(), home.path() / ".config");
  const json report = result_of(home.run({"clean", "--rules", "browser.chrome"}, "linux"), "clean_report")["report"];
  EXPECT_EQ(report["removed"], 0);
  EXPECT_TRUE(fs::exists(outside.path() / "google-chrome/Default/GPUCache/data"));
}

// Waits, once armed before the engine starts, until the kernel tells that
// an entry of one of the folders was removed.
class RemovalWatch {
 public:
  explicit RemovalWatch(const std::vector<fs::path>& folders) : fd_(::inotify_init1(IN_CLOEXEC)) {
    for (const fs::path& f : folders) EXPECT_GE(::inotify_add_watch(fd_, f.c_str(), IN_DELETE), 0) << f;
  }
  ~RemovalWatch() { ::close(fd_); }
  RemovalWatch(const RemovalWatch&) = delete;
  RemovalWatch& operator=(const RemovalWatch&) = delete;

  void wait() const {
    alignas(inotify_event) char buf[4096];
    while (::read(fd_, buf, sizeof buf) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
};

// The clean's items (the folders of `folder`) and how many entries each holds.
std::map<std::string, std::size_t> items_in(const fs::path& folder) {
  std::map<std::string, std::size_t> out;
  for (const auto& item : fs::directory_iterator(folder)) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(item.path()); it != fs::recursive_directory_iterator(); ++it) ++n;
    out[item.path().string()] = n;
  }
  return out;
}

// A clean asked to stop by SIGTERM, as the application stops it at the quit
// or at "Detener" (or by SIGINT, as from a terminal), ends after the item it
// is on: its report comes with
// `cancelled`, the status is 0, and what it says it freed is what left the
// disk, a folder it was emptying included. It is stopped once it has told of
// its first removal (its output pipe holds only a few lines, so it cannot
// run far ahead), and once a large folder has begun to go (the kernel tells
// of an entry removed inside it). A Trash entry left in part keeps its
// record.
TEST(CleanupEngine, ASignalStopsTheCleanAfterWhatItIsOn) {
  struct Case {
    const char* when;
    std::string rule;
    fs::path base;              // below the home: what the rule empties
    fs::path items;             // below the home: the folder of its items
    std::size_t small;          // small items
    bool large;                 // and one of 20 folders of 1,000 files
    int pipe_bytes;
    int signal;
  };
  const fs::path trash = ".local/share/Trash";
  for (const Case& c : {Case{"once the first removal is read", "system.user_caches", ".cache", ".cache", 100, false, 4096, SIGINT},
                        Case{"once a large folder has begun to go", "system.user_caches", ".cache", ".cache", 3, true, 0, SIGTERM},
                        Case{"once a large Trash entry has begun to go", "trash.user", trash, trash / "files", 3, true, 0, SIGTERM}}) {
    SCOPED_TRACE(c.when);
    TestHome home;
    const fs::path base = home.path() / c.base;
    const fs::path folder = home.path() / c.items;
    const bool in_trash = c.base == trash;
    const auto add = [&](const std::string& name) {
      if (in_trash) home.write(trash / "info" / (name + ".trashinfo"), "[Trash Info]\nPath=/h/" + name + "\n");
    };
    for (std::size_t i = 0; i < c.small; ++i) {
      const std::string name = "item-" + std::to_string(i);
      for (int f = 0; f < 5; ++f) home.write(c.items / name / ("f" + std::to_string(f)), std::string(5000, 'x'));
      add(name);
    }
    std::vector<fs::path> large_parts;
    if (c.large) {
      for (int d = 0; d < 20; ++d) {
        const fs::path part = c.items / "large" / ("part-" + std::to_string(d));
        for (int f = 0; f < 1000; ++f) home.write(part / ("f" + std::to_string(f)), "data");
        large_parts.push_back(home.path() / part);
      }
      add("large");
    }
    const std::map<std::string, std::size_t> items = items_in(folder);
    const std::uint64_t before = allocated_below(base);
    const RemovalWatch watch(large_parts);

    RunningEngine engine({"--home", home.path().string(), "--platform", "linux", "clean", "--rules", c.rule},
                         c.pipe_bytes);
    if (c.large) {
      watch.wait();
    } else {
      ASSERT_TRUE(engine.next_event("item_removed"));
    }
    engine.signal(c.signal);
    const EngineRun run = engine.finish();

    const json report = result_of(run, "clean_report")["report"];
    EXPECT_EQ(report["cancelled"], true);
    EXPECT_EQ(report["freed_bytes"], before - allocated_below(base));
    std::set<std::string> told;
    for (const json& line : run.lines()) {
      if (line["event"] == "item_removed") {
        told.insert(line["path"]);
        EXPECT_FALSE(fs::exists(line["path"].get<std::string>())) << line;
      } else if (line["event"] == "item_failed") {
        // The item it stopped in, left in part.
        told.insert(line["path"]);
        EXPECT_EQ(line["error"], "Operation canceled");
        EXPECT_TRUE(fs::exists(line["path"].get<std::string>())) << line;
      }
    }
    EXPECT_EQ(report["removed"].get<std::size_t>() + report["failures"].size(), told.size());
    // Every item it did not tell of is whole; the stop came before the end.
    const std::map<std::string, std::size_t> left = items_in(folder);
    std::size_t untold = 0;
    for (const auto& [path, entries] : items) {
      if (told.count(path)) continue;
      ++untold;
      ASSERT_TRUE(left.count(path)) << path;
      EXPECT_EQ(left.at(path), entries) << path;
    }
    if (c.large) {
      const std::string large = (folder / "large").string();
      EXPECT_EQ(report["failures"], json::array({json{{"error", "Operation canceled"}, {"path", large}}}));
      ASSERT_TRUE(left.count(large));
      EXPECT_GT(left.at(large), 0u);
      EXPECT_LT(left.at(large), items.at(large));
    } else {
      EXPECT_GT(untold, 50u);
    }
    // A Trash entry goes with its record, and one left keeps it.
    if (in_trash) {
      for (const auto& [path, entries] : items) {
        const fs::path record = home.path() / trash / "info" / (fs::path(path).filename().string() + ".trashinfo");
        EXPECT_EQ(fs::exists(record), left.count(path) == 1) << path;
      }
    }
  }
}

// A second signal ends the clean at once, as the first did before; so does
// a signal to a run that only looks, whose result has not been written.
TEST(CleanupEngine, ASecondSignalOrOneToALookEndsTheRun) {
  TestHome home;
  for (int i = 0; i < 100; ++i) home.write(".cache/item-" + std::to_string(i) + "/f", std::string(5000, 'x'));
  const std::vector<std::string> on_home{"--home", home.path().string(), "--platform", "linux"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), on_home.begin(), on_home.end());
    return args;
  };
  {
    RunningEngine clean(with({"clean", "--rules", "system.user_caches"}), 4096);
    ASSERT_TRUE(clean.next_event("item_removed"));
    // Both arrive together once it goes on: the first is handled, the second ends it.
    clean.pause();
    clean.signal(SIGINT);
    clean.signal(SIGTERM);
    clean.signal(SIGCONT);
    const EngineRun run = clean.finish();
    EXPECT_EQ(run.status, -1);
    EXPECT_TRUE(run.ended_by == SIGTERM || run.ended_by == SIGINT) << run.ended_by;
    EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("clean_report")));
  }
  {
    // Its report of 100 items does not fit the pipe: it waits in its write.
    RunningEngine scan(with({"scan", "--rules", "system.user_caches"}), 4096);
    ASSERT_TRUE(scan.next_event("rule_finished"));
    scan.signal(SIGTERM);
    const EngineRun run = scan.finish();
    EXPECT_EQ(run.ended_by, SIGTERM);
  }
}

}  // namespace
}  // namespace sorvel::test
