// Black-box runs of apps, uninstall, startup and startup-remove on test
// homes of the three platforms.
#include <gtest/gtest.h>

#include <fstream>

#include "core/tests/inventory/plist_fixture.h"
#include "engine_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sorvel::test::EngineRun;
using sorvel::test::TestHome;

// Builds a minimal XML Info.plist holding only the bundle id and the short version. The id and
// version are pasted in unescaped, so they must contain no XML markup characters.
std::string info_plist(std::string_view id, std::string_view version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>" + std::string(id) +
         "</string><key>CFBundleShortVersionString</key><string>" + std::string(version) + "</string></dict></plist>";
}

// The lines of a run that ended well with nothing on standard error; the
// last one is the result.
std::vector<json> lines_of(const EngineRun& run) {
  // These EXPECTs record a failure without stopping, so callers still get the lines and can check
  // them further.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto lines = run.lines();
  EXPECT_FALSE(lines.empty());
  return lines;
}

json report_of(const EngineRun& run, std::string_view event) {
  const auto lines = lines_of(run);
  // With no lines there is no result to read, so a null json comes back, and lines_of has already
  // recorded the failure.
  if (lines.empty()) return json();
  EXPECT_EQ(lines.back()["event"], event) << run.out;
  return lines.back()["report"];
}

// Collects keys in the order nlohmann::json iterates an object, which is ascending byte order, so
// the key lists compared below are written sorted.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

TEST(AppsBlackBox, MacTestHomeListsBundlesWithProgress) {
  TestHome home;
  // Three bundles: Editor with an XML plist, Tool one folder down under Utilities with its plist
  // in binary form, and Bare with no Info.plist. The cache folder named after Editor's bundle id
  // is its leftover.
  home.write("Applications/Editor.app/Contents/Info.plist", info_plist("com.acme.editor", "2.1"));
  home.write("Applications/Editor.app/Contents/MacOS/editor", std::string(5000, 'e'));
  home.write("Applications/Utilities/Tool.app/Contents/Info.plist", sorvel::testing_support::binary_plist(info_plist("com.acme.tool", "7")));
  home.write("Applications/Bare.app/Contents/MacOS/bare", "b");
  home.write("Library/Caches/com.acme.editor/c", "c");
  const EngineRun run = home.run({"apps"}, "macos");
  const auto lines = lines_of(run);
  ASSERT_GE(lines.size(), 2u);
  // Every line but the last is a progress line of the apps task.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["event"], "progress");
    EXPECT_EQ(lines[i]["task"], "apps");
  }
  // The last progress line counts all three bundles, so the one under Utilities is found too.
  EXPECT_EQ(lines[lines.size() - 2]["done"], 3);
  EXPECT_EQ(lines[lines.size() - 2]["total"], 3);

  const json report = lines.back()["report"];
  // Compared as a sorted list, so the report must have exactly these four keys and no others.
  EXPECT_EQ(keys_of(report), (std::vector<std::string>{"apps", "cancelled", "duration_ms", "total_bytes"}));
  ASSERT_EQ(report["apps"].size(), 3u);
  std::map<std::string, json> apps;
  // Apps are indexed by name because the order of the apps in the report is not checked.
  for (const auto& a : report["apps"]) apps[a["name"]] = a;
  EXPECT_EQ(keys_of(apps["Editor"]),
            (std::vector<std::string>{"bundle_id", "bytes", "id", "is_running", "is_system", "leftovers",
                                      "leftovers_bytes", "name", "path", "publisher", "removable", "source",
                                      "uninstall_command", "version"}));
  EXPECT_EQ(apps["Editor"]["version"], "2.1");
  EXPECT_EQ(apps["Editor"]["source"], "bundle");
  EXPECT_EQ(apps["Editor"]["leftovers"][0]["kind"], "caches");
  EXPECT_EQ(apps["Editor"]["leftovers"][0]["matched_by"], "bundle_id");
  EXPECT_EQ(apps["Tool"]["bundle_id"], "com.acme.tool");
  // Without a plist, Bare has no id, version or publisher, and each of these is written as JSON
  // null rather than left out.
  EXPECT_EQ(apps["Bare"]["bundle_id"], nullptr);
  EXPECT_EQ(apps["Bare"]["version"], nullptr);
  EXPECT_EQ(apps["Bare"]["publisher"], nullptr);
  EXPECT_EQ(report["cancelled"], false);
}

TEST(AppsBlackBox, LinuxAndWindowsTestHomes) {
  TestHome home;
  // A user desktop entry; its bundle_id is expected as the file name without ".desktop", and the
  // config folder of that name is matched as a leftover by app id.
  home.write(".local/share/applications/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
  home.write(".config/notes/n", "n");
  const json linux_report = report_of(home.run({"apps"}, "linux"), "apps_report");
  ASSERT_EQ(linux_report["apps"].size(), 1u);
  const json notes = linux_report["apps"][0];
  EXPECT_EQ(notes["source"], "desktop");
  EXPECT_EQ(notes["bundle_id"], "notes");
  EXPECT_EQ(notes["removable"], true);
  EXPECT_EQ(notes["leftovers"][0]["kind"], "config");
  EXPECT_EQ(notes["leftovers"][0]["matched_by"], "app_id");

  // The same home, run as Windows, holds nothing that is listed as an app.
  const EngineRun windows = home.run({"apps"}, "windows");
  const auto lines = lines_of(windows);
  EXPECT_EQ(lines.back()["report"]["apps"], json::array());
  EXPECT_EQ(lines.back()["report"]["total_bytes"], 0);
  EXPECT_EQ(lines[lines.size() - 2]["total"], nullptr);  // done and total stay at 0
}

TEST(AppsBlackBox, UninstallMovesTheAppAndChosenLeftovers) {
  TestHome home;
  const std::string h = home.path().string();
  home.write("Applications/Editor.app/Contents/Info.plist", info_plist("com.acme.editor", "1"));
  home.write("Library/Caches/com.acme.editor/c", "c");
  home.write("Library/Logs/com.acme.editor/l", "l");

  // A leftover that is not the app's refuses the whole request.
  EngineRun run = home.run({"uninstall", "--app", h + "/Applications/Editor.app", "--leftover", h + "/Library"}, "macos");
  auto lines = lines_of(run);
  // A refused request removes nothing, so only the report line is written.
  ASSERT_EQ(lines.size(), 1u);
  // The whole report is compared, so any added or missing key fails the test.
  EXPECT_EQ(lines[0]["report"], json::parse(R"({"app":")" + h + R"(/Applications/Editor.app","command":null,
      "failures":[],"freed_bytes":0,"reason":"leftover_not_allowed","removed":[],"status":"refused"})"));

  run = home.run({"uninstall", "--app", h + "/Applications/Editor.app", "--leftover", h + "/Library/Logs/com.acme.editor"},
                 "macos");
  lines = lines_of(run);
  // Two item_removed lines, the app first and then the leftover, followed by the report.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["event"], "item_removed");
  EXPECT_EQ(lines[0]["rule_id"], "apps");
  EXPECT_EQ(lines[0]["path"], h + "/Applications/Editor.app");
  EXPECT_EQ(lines[1]["path"], h + "/Library/Logs/com.acme.editor");
  const json report = lines[2]["report"];
  EXPECT_EQ(lines[2]["event"], "uninstall_report");
  EXPECT_EQ(report["status"], "removed");
  EXPECT_EQ(report["removed"], json::array({h + "/Applications/Editor.app", h + "/Library/Logs/com.acme.editor"}));
  // freed_bytes must equal the sum of the bytes given in the two item lines.
  EXPECT_EQ(report["freed_bytes"], lines[0]["bytes"].get<std::uint64_t>() + lines[1]["bytes"].get<std::uint64_t>());
  // The app is moved into the test home's trash folder, while the cache leftover, which was not
  // asked for, stays in place.
  EXPECT_TRUE(fs::exists(home.path() / ".sorvel-test-trash/Editor.app"));
  EXPECT_TRUE(fs::exists(home.path() / "Library/Caches/com.acme.editor"));

  // Gone now: not found.
  lines = lines_of(home.run({"uninstall", "--app", h + "/Applications/Editor.app"}, "macos"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["report"]["reason"], "not_found");
}

TEST(StartupBlackBox, ListsAndRemovesOnTheThreePlatforms) {
  TestHome home;
  home.write("Library/LaunchAgents/com.foo.agent.plist",
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>com.foo.agent</string>"
             "<key>Program</key><string>/Applications/Foo.app/Contents/MacOS/foo</string></dict></plist>");
  home.write(".config/autostart/sync.desktop", "[Desktop Entry]\nName=Sync\nExec=sync\n");
  home.write("AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Chat.lnk", "l");
  const std::string h = home.path().string();
  // Each entry holds the platform, the expected item id (the file's full path), the expected name
  // and the expected location.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> platforms = {
      {"macos", h + "/Library/LaunchAgents/com.foo.agent.plist", "Foo", "user_launch_agent"},
      {"linux", h + "/.config/autostart/sync.desktop", "Sync", "user_autostart"},
      {"windows", h + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Chat.lnk", "Chat",
       "startup_folder"},
  };
  for (const auto& [platform, id, name, location] : platforms) {
    // All three files sit in one home, yet each platform lists exactly one item.
    const auto lines = lines_of(home.run({"startup"}, platform));
    ASSERT_EQ(lines.size(), 1u) << platform;
    const json report = lines[0]["report"];
    EXPECT_EQ(lines[0]["event"], "startup_report");
    ASSERT_EQ(report["items"].size(), 1u) << platform;
    const json item = report["items"][0];
    EXPECT_EQ(keys_of(item), (std::vector<std::string>{"enabled", "id", "keep_alive", "label", "location",
                                                       "name", "needs_admin", "owner_app", "path", "program",
                                                       "removable", "run_at_load", "toggleable"}));
    EXPECT_EQ(item["id"], id);
    EXPECT_EQ(item["name"], name);
    EXPECT_EQ(item["location"], location);
    EXPECT_EQ(item["enabled"], true);

    // Appending "x" to the id names no item, so the request is refused as not_found with a null
    // error.
    const auto missing = lines_of(home.run({"startup-remove", "--item", id + "x"}, platform));
    EXPECT_EQ(missing.back(), json::parse(R"({"event":"startup_remove_report","report":{"error":null,"id":")" + id +
                                          R"(x","reason":"not_found","status":"refused"}})"));
    const auto removed = lines_of(home.run({"startup-remove", "--item", id}, platform));
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["report"]["status"], "removed") << removed[0];
    // The id is the file's path, so after removal the file is gone from there and its file name is
    // found in the test trash.
    EXPECT_FALSE(fs::exists(id)) << platform;
    EXPECT_TRUE(fs::exists(home.path() / ".sorvel-test-trash" / fs::path(id).filename())) << platform;
  }
}

TEST(StartupBlackBox, ToggleIsJournalledAndShownByTheListing) {
  TestHome home;
  // The item id is the full path of the shortcut in the Windows startup folder.
  const std::string id =
      (home.path() / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Chat.lnk").string();
  home.write("AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Chat.lnk", "l");
  const auto toggle = [&](const char* flag) {
    const auto lines = lines_of(home.run({"startup-toggle", "--item", id, flag}, "windows"));
    // A toggle writes only its tweak_report line.
    EXPECT_EQ(lines.size(), 1u);  // no progress lines
    EXPECT_EQ(lines.back()["event"], "tweak_report");
    return lines.back()["report"];
  };
  const auto enabled = [&] { return report_of(home.run({"startup"}, "windows"), "startup_report")["items"][0]["enabled"]; };

  // Turning an item off applies a generated "startup:" tweak, and the report asks for a logoff.
  EXPECT_EQ(toggle("--off"), json::parse(R"({"outcomes":[{"id":"startup:)" + id + R"(","status":"applied"}],
      "reboot":"logoff"})"));
  EXPECT_EQ(enabled(), false);
  // The Windows test home keeps its simulated registry in this file, each value keyed by a JSON
  // description of hive, key and name.
  const std::string sim = home.path() / ".sorvel/sim-system.json";
  std::ifstream in(sim);
  const json state = json::parse(in);
  const json approval =
      state["values"]["{\"kind\":\"registry\",\"hive\":\"HKCU\",\"key\":\"Software\\\\Microsoft\\\\Windows\\\\"
                      "CurrentVersion\\\\Explorer\\\\StartupApproved\\\\StartupFolder\",\"name\":\"Chat.lnk\"}"];
  // Turning the item off writes a binary StartupApproved value under the shortcut's file name;
  // only its type and first byte are checked.
  EXPECT_EQ(approval["value"]["type"], "binary") << state.dump();
  EXPECT_EQ(approval["value"]["data"][0], 3) << state.dump();

  // A second --off finds the tweak already applied. --on undoes it, and a repeated --on reports
  // already_applied rather than an error.
  EXPECT_EQ(toggle("--off")["outcomes"][0]["status"], "already_applied");
  EXPECT_EQ(enabled(), false);
  EXPECT_EQ(toggle("--on")["outcomes"][0]["status"], "undone");
  EXPECT_EQ(enabled(), true);
  EXPECT_EQ(toggle("--on")["outcomes"][0]["status"], "already_applied");

  // Once the item is already on, the report asks for no reboot.
  EXPECT_EQ(toggle("--on"), json::parse(R"({"outcomes":[{"id":"startup:)" + id + R"(","status":"already_applied"}],
      "reboot":"none"})"));
  const auto unknown = lines_of(home.run({"startup-toggle", "--item", "nope", "--off"}, "windows"));
  // An id that matches no item still gets exactly one outcome, unknown_tweak, under the same
  // "startup:" prefix.
  EXPECT_EQ(unknown.back()["report"]["outcomes"][0], json::parse(R"({"id":"startup:nope","status":"unknown_tweak"})"));
}

}  // namespace
