// The rules, scan and clean subcommands, run as the built engine on
// temporary test homes of each platform (and, for the real-machine paths,
// with HOME and the XDG folders pointed at a temporary folder).
#include <sys/stat.h>

#include <chrono>
#include <fstream>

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

}  // namespace
}  // namespace sorvel::test
