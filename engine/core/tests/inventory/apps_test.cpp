// The application inventory: desktop entries and their Exec lines, macOS
// bundles with their leftovers, the Linux inventory on a test home, with
// stub package tools and with programs of its own running, the running
// executables, and uninstall with its refusals.
#include "core/inventory/apps.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/inventory/apps_linux.h"
#include "core/base/desktop_entry.h"
#include "core/base/procs.h"
#include "core/cleanup/size.h"
#include "core/tests/inventory/plist_fixture.h"
#include "core/tests/stub_tools.h"
#include "core/tests/temp_home.h"

namespace {

namespace fs = std::filesystem;
namespace apps = sorvel::apps;
namespace testing_support = sorvel::testing_support;
using sorvel::discard_event;
using sorvel::EngineEvent;
using sorvel::Env;
using sorvel::ItemFailed;
using sorvel::ItemRemoved;
using sorvel::Platform;
using sorvel::ProgressEvent;
using sorvel::ProgressSink;
using apps::AppInfo;
using apps::AppSource;
using apps::Leftover;
using testing_support::binary_plist;
using testing_support::StubTools;
using testing_support::InventoryHome;
using testing_support::xml_plist;

// Expected sizes come from the same measuring the inventory uses, not from the count of bytes
// written, so they agree however the measure counts a file or a folder.
std::uint64_t bytes_of(const fs::path& p) { return sorvel::size::measure(p).bytes; }

// Returns the first entry with that exact name, or nullptr when none has it; the pointer points
// into `list` and is good only while that vector lives unchanged.
const AppInfo* find_app(const std::vector<AppInfo>& list, std::string_view name) {
  for (const auto& a : list) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// Keeps the report's order, so a test can compare how the inventory sorted its entries.
std::vector<std::string> names_of(const std::vector<AppInfo>& list) {
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(a.name);
  return out;
}

// ---- Desktop entries ------------------------------------------------------

// The shared table of Exec values and programs that only start another
// one, which the kit's tests read too.
nlohmann::json shared_exec_cases() {
  // The folder comes from the build's SORVEL_SHARED_TEST_DATA macro, joined to the file name by
  // string-literal concatenation.
  std::ifstream in(SORVEL_SHARED_TEST_DATA "/desktop_exec_cases.json", std::ios::binary);
  // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns a
  // value; the caller's `contains` assertion stops the test instead.
  EXPECT_TRUE(in) << "no shared table of Exec cases";
  // With exceptions turned off, nlohmann::json gives a discarded value on a parse error rather
  // than throwing.
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  // A bad or missing table becomes an empty object, so the caller's `contains` check fails with a
  // clear message instead of an exception.
  return doc.is_discarded() ? nlohmann::json::object() : doc;
}

TEST(DesktopEntry, ExecProgramTellsTheProgramTheKitDoes) {
  const nlohmann::json doc = shared_exec_cases();
  ASSERT_TRUE(doc.contains("exec_program"));
  // The lower bound stops a truncated table from passing with few or no cases checked.
  ASSERT_GE(doc["exec_program"].size(), 10u);
  for (const auto& c : doc["exec_program"]) {
    const std::string exec = c.at("exec");
    // A null "program" in the table means the Exec value names no program, which is compared as
    // std::nullopt.
    const std::optional<std::string> program =
        c.at("program").is_null() ? std::nullopt : std::optional<std::string>(c.at("program").get<std::string>());
    EXPECT_EQ(apps::linux::exec_program(exec), program) << exec;
  }
}

// The list is the table's: its launchers are exactly the cases that start
// another named without a folder or a version, so a launcher added to this
// list or the kit's alone fails one of the two programs' tests.
TEST(DesktopEntry, ProgramsThatOnlyStartAnotherAreTheKitsOnes) {
  const nlohmann::json doc = shared_exec_cases();
  ASSERT_TRUE(doc.contains("starts_another"));
  ASSERT_GE(doc["starts_another"].size(), 20u);
  std::vector<std::string> named;
  for (const auto& c : doc["starts_another"]) {
    const std::string program = c.at("program");
    const bool starts = c.at("starts").get<bool>();
    EXPECT_EQ(apps::linux::starts_another(program), starts) << program;
    // A name is "bare" when it has no folder and does not end in '.' or a digit. For example "env"
    // is bare, while "/usr/bin/env" and "python3" are not.
    const bool bare = !program.empty() && program.find('/') == std::string::npos && program.back() != '.' &&
                      !(program.back() >= '0' && program.back() <= '9');
    // Only programs that start another and are bare are expected in `launchers()`; the rest are
    // checked through `starts_another` alone.
    if (starts && bare) named.push_back(program);
  }
  const auto list = apps::linux::launchers();
  std::vector<std::string> listed(list.begin(), list.end());
  // Both sides are sorted, so the list may keep any order; only the names and how often each
  // appears must match.
  std::sort(listed.begin(), listed.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(listed, named);
}

// The cases of desktop-entry string values the kit reads too.
std::vector<std::tuple<std::string, std::string, std::string>> shared_value_cases() {
  std::ifstream in(SORVEL_SHARED_TEST_DATA "/desktop_entry_values.json", std::ios::binary);
  EXPECT_TRUE(in) << "no shared table of desktop entry values";
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  // A table that does not parse yields no cases, and the caller's size assertion then fails.
  if (doc.is_discarded()) return out;
  for (const auto& c : doc.at("values")) out.emplace_back(c.at("what"), c.at("written"), c.at("read"));
  return out;
}

// A string value is read with its escapes undone, as the kit reads it; an
// Exec value is read as written, its backslashes being its quoting's.
TEST(DesktopEntry, StringValuesUndoTheirEscapesAsTheKitDoes) {
  const auto cases = shared_value_cases();
  ASSERT_GE(cases.size(), 5u);
  for (const auto& [what, written, read] : cases) {
    SCOPED_TRACE(what);
    // Each case is checked three ways: directly, as a Name read through `field`, and as an Exec
    // read through `raw_field`, which must keep every backslash as written.
    EXPECT_EQ(apps::linux::unescape(written), read);
    const auto fields = apps::linux::desktop_fields("[Desktop Entry]\nName=" + written + "\nExec=" + written + "\n");
    EXPECT_EQ(apps::linux::field(fields, "Name"), read);
    EXPECT_EQ(apps::linux::raw_field(fields, "Exec"), written);
  }
}

// What `apps` and the autostart listing name an entry whose Name holds
// escapes: the name the kit reads for it.
TEST(DesktopEntry, AnEscapedNameIsListedDecoded) {
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  // In the file the Name reads col\tumna\sfin, and the listing must show it with a tab and a
  // space. The Exec holds a quoted path with a doubled backslash, so the entry also has a program
  // for the inventory to look at.
  home.write(".local/share/applications/columna.desktop",
             "[Desktop Entry]\nType=Application\nName=col\\tumna\\sfin\nExec=\"" + home.path().string() +
                 "/bin/a\\\\b\" %U\n");
  // Through the whole inventory rather than `desktop_fields`, so the name in the report is the
  // decoded one.
  const auto report = apps::apps(env, discard_event);
  ASSERT_EQ(report.apps.size(), 1u);
  EXPECT_EQ(report.apps[0].name, "col\tumna fin");
}

TEST(DesktopEntry, FieldsComeFromTheDesktopEntryGroupOnly) {
  // The lines before any group are ignored. Keys and values are trimmed, even with CRLF endings.
  // The localized Name[es] and a line with no '=' are dropped. A value is split at its first '='
  // only, and once the [Desktop Action new] group starts nothing more is read.
  const auto fields = apps::linux::desktop_fields(
      "Name=Before any group\n"
      "[Desktop Entry]\r\n"
      "  Name = Editor  \r\n"
      "Name[es]=Editor en castellano\n"
      "Comment\n"
      "Exec=editor=1 %F\n"
      "Name=Second\n"
      "[Desktop Action new]\n"
      "Name=New window\n"
      "Hidden=true\n");
  // Duplicates are kept in file order. "Exec" keeps "editor=1 %F" whole, because only the first
  // '=' separates key and value.
  const apps::linux::Fields expected{{"Name", "Editor"}, {"Exec", "editor=1 %F"}, {"Name", "Second"}};
  EXPECT_EQ(fields, expected);
  // With two Name fields, `field` returns the first one.
  EXPECT_EQ(apps::linux::field(fields, "Name"), "Editor");
  // Hidden=true sits in the action group, so it is absent here.
  EXPECT_EQ(apps::linux::field(fields, "Hidden"), std::nullopt);
}

// ---- macOS bundles ----------------------------------------------------------

class MacInventory : public ::testing::Test {
 protected:
  // `home` is declared before `env`, so it is built first and `home.path()` is ready when `env` is
  // made from it.
  MacInventory() : env(Env::sandboxed(Platform::macos, home.path())) {}

  // A bundle in Applications (or a sub-folder) with an Info.plist of
  // `members`, XML or binary, and an executable of `bytes` bytes.
  fs::path bundle(const std::string& rel, std::optional<std::string> members, bool binary = false,
                  std::size_t bytes = 4096) {
    // The bundle is a folder under Applications. `rel` may hold a sub-folder, and its extension's
    // case is kept.
    const fs::path b = home.mkdir("Applications/" + rel);
    // With no members, no Info.plist is written, which leaves a bundle without an id or a version.
    if (members) {
      const std::string xml = xml_plist(*members);
      home.write("Applications/" + rel + "/Contents/Info.plist", binary ? binary_plist(xml) : xml);
    }
    // The executable is `bytes` copies of 'x'. That is all that sizes a bundle with no plist,
    // which lets a test choose which bundle is biggest.
    home.write("Applications/" + rel + "/Contents/MacOS/main", std::string(bytes, 'x'));
    return b;
  }
  // Builds the plist members for an id and a short version, to go inside `xml_plist`.
  static std::string id_and_version(std::string_view id, std::string_view version) {
    return "<key>CFBundleIdentifier</key><string>" + std::string(id) +
           "</string><key>CFBundleShortVersionString</key><string>" + std::string(version) + "</string>";
  }

  InventoryHome home;
  Env env;
};

TEST_F(MacInventory, BundlesAreReadFromXmlAndBinaryInfoPlists) {
  // Both a short version (2.1) and a bundle version (210) are given; the report must take the
  // short one.
  bundle("Editor.app", id_and_version("com.acme.editor", "2.1") + "<key>CFBundleVersion</key><string>210</string>");
  // A bundle in a sub-folder, with an upper-case .APP extension, stored as a binary plist with
  // only a bundle version.
  bundle("Utilities/Tool.APP", "<key>CFBundleIdentifier</key><string>com.acme.tool</string>"
                               "<key>CFBundleVersion</key><string>7</string>",
         true);
  // No plist and a 20000-byte executable, so it is the largest entry and leads the sorted list.
  bundle("Bare.app", std::nullopt, false, 20000);
  // A com.apple id with no store receipt, expected to be a system app and not removable.
  bundle("Notes.app", id_and_version("com.apple.Notes", "4"));
  bundle("Pages.app", id_and_version("com.apple.iWork.Pages", "14"));
  // Pages also has a com.apple id, but with this receipt inside Contents it is expected not to be
  // a system app.
  home.write("Applications/Pages.app/Contents/_MASReceipt/receipt", "r");
  // The program's own bundle id, so it is listed but not removable.
  bundle("Sorvel.app", id_and_version("com.sorvel.app", "1"));
  // The plist is written below as text that is not a property list; the bundle is still listed,
  // with no id or version.
  bundle("Broken.app", std::nullopt);
  home.write("Applications/Broken.app/Contents/Info.plist", "not a property list");
  // A link to a bundle, a plain file named .app and a folder without the extension must all stay
  // out of the list.
  fs::create_directory_symlink(home / "Applications/Editor.app", home / "Applications/Linked.app");
  home.write("Applications/File.app", "a file, not a bundle");
  home.mkdir("Applications/Folder");

  std::vector<ProgressEvent> events;
  // `std::get` throws if any event is not a ProgressEvent, so the test also fails if the inventory
  // sends other events.
  const apps::AppsReport report = apps::apps(env, [&](EngineEvent e) { events.push_back(std::get<ProgressEvent>(e)); });
  std::set<std::string> listed;
  for (const auto& a : report.apps) listed.insert(a.name);
  // Seven names: Linked.app, File.app and Folder are absent.
  EXPECT_EQ(listed, (std::set<std::string>{"Editor", "Tool", "Bare", "Notes", "Pages", "Sorvel", "Broken"}));

  const AppInfo* editor = find_app(report.apps, "Editor");
  ASSERT_NE(editor, nullptr);
  // On macOS both the id and the path of an entry are the bundle's full path.
  EXPECT_EQ(editor->id, (home / "Applications/Editor.app").string());
  EXPECT_EQ(editor->path, editor->id);
  EXPECT_EQ(editor->bundle_id, "com.acme.editor");
  EXPECT_EQ(editor->version, "2.1");
  EXPECT_EQ(editor->publisher, std::nullopt);
  EXPECT_EQ(editor->uninstall_command, std::nullopt);
  EXPECT_EQ(editor->bytes, bytes_of(home / "Applications/Editor.app"));
  EXPECT_FALSE(editor->is_system);
  EXPECT_FALSE(editor->is_running);
  EXPECT_TRUE(editor->removable);
  EXPECT_EQ(editor->source, AppSource::bundle);

  const AppInfo* tool = find_app(report.apps, "Tool");
  EXPECT_EQ(tool->bundle_id, "com.acme.tool");
  EXPECT_EQ(tool->version, "7");  // no short version: the bundle version

  for (const char* name : {"Bare", "Broken"}) {
    const AppInfo* a = find_app(report.apps, name);
    EXPECT_EQ(a->bundle_id, std::nullopt) << name;
    EXPECT_EQ(a->version, std::nullopt) << name;
    EXPECT_TRUE(a->leftovers.empty()) << name;
    EXPECT_TRUE(a->removable) << name;
  }
  EXPECT_TRUE(find_app(report.apps, "Notes")->is_system);
  EXPECT_FALSE(find_app(report.apps, "Notes")->removable);
  EXPECT_FALSE(find_app(report.apps, "Pages")->is_system);  // from the App Store
  EXPECT_FALSE(find_app(report.apps, "Sorvel")->removable);  // the program itself
  EXPECT_FALSE(find_app(report.apps, "Sorvel")->is_system);

  std::uint64_t total = 0;
  // Each app's total is its bundle bytes plus its leftovers' bytes, and the report's total is the
  // sum over all listed apps.
  for (const auto& a : report.apps) total += a.bytes + a.leftovers_bytes;
  EXPECT_EQ(report.total_bytes, total);
  EXPECT_FALSE(report.cancelled);
  // Bare is the biggest; the rest follow by size, then by name.
  EXPECT_EQ(report.apps.front().name, "Bare");

  ASSERT_FALSE(events.empty());
  const ProgressEvent& last = events.back();
  EXPECT_EQ(last.task, "apps");
  // Done and total count the seven bundles, and the last progress names a bundle, whichever of the
  // two extensions it has.
  EXPECT_EQ(last.done, 7u);
  EXPECT_EQ(last.total, 7u);
  ASSERT_TRUE(last.detail.has_value());
  EXPECT_TRUE(last.detail->ends_with(".app") || last.detail->ends_with(".APP")) << *last.detail;
}

TEST_F(MacInventory, EqualTotalsAreOrderedByNameInByteOrder) {
  // Three bundles without a plist have equal sizes, so only the name decides. Byte order puts 'M'
  // and 'Z' before the lower-case 'a'.
  bundle("alpha.app", std::nullopt);
  bundle("Zed.app", std::nullopt);
  bundle("Mid.app", std::nullopt);
  const auto report = apps::apps(env, discard_event);
  EXPECT_EQ(names_of(report.apps), (std::vector<std::string>{"Mid", "Zed", "alpha"}));
}

TEST_F(MacInventory, CancelledRunListsNothing) {
  bundle("Editor.app", std::nullopt);
  // Cancelled before the call, so the scan gives up and reports it rather than returning a partial
  // list.
  const std::atomic<bool> cancel{true};
  const auto report = apps::apps_cancellable(env, cancel, discard_event);
  EXPECT_TRUE(report.apps.empty());
  EXPECT_TRUE(report.cancelled);
}

TEST_F(MacInventory, LeftoversFollowTheSearchOrder) {
  bundle("Editor.app", id_and_version("com.acme.editor", "1"));
  const std::string id = "com.acme.editor";
  // Twelve leftovers, one file each of 3000 bytes, in the order the search visits them. The rows
  // found by the display name "Editor" are mixed with those found by the bundle id.
  const std::vector<std::pair<std::string, std::string>> expected_rows = {
      {"Library/Application Support/" + id + "/data", "application_support"},
      {"Library/Application Support/Editor/data", "application_support"},
      {"Library/Caches/" + id + "/c", "caches"},
      {"Library/Logs/Editor/log", "logs"},
      {"Library/Containers/" + id + "/c", "containers"},
      {"Library/Saved Application State/" + id + ".savedState/s", "saved_state"},
      {"Library/HTTPStorages/" + id + "/h", "http_storages"},
      {"Library/HTTPStorages/" + id + ".binarycookies", "http_storages"},
      {"Library/WebKit/" + id + "/w", "webkit"},
      {"Library/Cookies/" + id + ".binarycookies", "cookies"},
      {"Library/Preferences/" + id + ".plist", "preferences"},
      {"Library/Preferences/" + id + ".settings.plist", "preferences"},
  };
  // The same size in every row means the order checked below cannot come from sorting by size.
  for (const auto& [rel, kind] : expected_rows) home.write(rel, std::string(3000, 'l'));
  home.write("Library/Group Containers/TEAM1234." + id + "/g", "g");
  home.write("Library/Group Containers/group." + id + "/g", "g");
  // The names "editorx" only start with the id. The test expects them not to be found, so a match
  // must be the whole id, not a prefix of the name.
  home.write("Library/Group Containers/other.com.acme.editorx/g", "g");
  home.write("Library/Preferences/com.acme.editorx.plist", "p");
  // Caches/Editor is a link to the Logs folder; with only 14 rows, it is not listed a second time.
  fs::create_directory_symlink(home / "Library/Logs/Editor", home / "Library/Caches/Editor");

  // Called on one bundle directly, so the leftovers are those of a single app in search order, not
  // of the sorted report.
  const auto app = apps::bundle_app(env, home / "Applications/Editor.app", {});
  ASSERT_TRUE(app.has_value());
  const auto& found = app->leftovers;
  ASSERT_EQ(found.size(), 14u);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < found.size(); ++i) sum += found[i].bytes;
  EXPECT_EQ(app->leftovers_bytes, sum);
  // Rows 1 to 14: the top folder or file of each expected path, in order.
  std::size_t row = 0;
  for (const auto& [rel, kind] : expected_rows) {
    // Files ending in .binarycookies or .plist are listed as themselves. Otherwise the listed path
    // is the folder holding the written file, for example "Library/Caches/com.acme.editor" for
    // ".../com.acme.editor/c".
    const std::string top = rel.ends_with(".binarycookies") || rel.ends_with(".plist")
                                ? rel
                                : fs::path(rel).parent_path().string();
    EXPECT_EQ(found[row].path, (home / top).string()) << row;
    EXPECT_EQ(found[row].kind, kind) << row;
    // A row whose path holds "Editor" was found by the display name; the others were found by the
    // bundle id.
    EXPECT_EQ(found[row].matched_by, top.find("Editor") != std::string::npos ? "name" : "bundle_id") << row;
    EXPECT_EQ(found[row].bytes, bytes_of(home / top)) << row;
    ++row;
  }
  // Row 15, in listing order.
  const std::set<std::string> groups{found[12].path, found[13].path};
  EXPECT_EQ(groups, (std::set<std::string>{(home / ("Library/Group Containers/TEAM1234." + id)).string(),
                                           (home / ("Library/Group Containers/group." + id)).string()}));
  EXPECT_EQ(found[13].kind, "group_containers");
}

TEST_F(MacInventory, NameMatchesNeedThreeCharactersAndNoSharedVendorFolder) {
  // "Go" has only two characters, so its Caches/Go folder is not taken.
  bundle("Go.app", id_and_version("org.golang.go", "1"));
  bundle("Google.app", id_and_version("com.google.x", "1"));
  bundle("Microsoft.app", id_and_version("com.microsoft.x", "1"));
  // The Google and Microsoft folders here hold other programs' folders, and no name match takes
  // them, even in lower case.
  for (const char* rel : {"Library/Caches/Go/c", "Library/Application Support/Google/Chrome/c",
                          "Library/Application Support/Microsoft/Teams/c", "Library/Logs/microsoft/l"}) {
    home.write(rel, "x");
  }
  // Google is still found by its bundle id, so the name rule does not block matching by id.
  home.write("Library/Caches/com.google.x/c", "x");
  const auto report = apps::apps(env, discard_event);
  EXPECT_TRUE(find_app(report.apps, "Go")->leftovers.empty());
  EXPECT_TRUE(find_app(report.apps, "Microsoft")->leftovers.empty());
  const auto& google = find_app(report.apps, "Google")->leftovers;
  ASSERT_EQ(google.size(), 1u);
  EXPECT_EQ(google[0].path, (home / "Library/Caches/com.google.x").string());
}

TEST(Inventory, WindowsListsNothing) {
  InventoryHome home;
  // A program under AppData does not make the Windows inventory list anything.
  home.write("AppData/Local/Programs/App/app.exe", "x");
  const auto report = apps::apps(Env::sandboxed(Platform::windows, home.path()), discard_event);
  EXPECT_TRUE(report.apps.empty());
  EXPECT_EQ(report.total_bytes, 0u);
}

// ---- Linux ---------------------------------------------------------------------

std::string desktop(std::string_view name, std::string_view exec, std::string_view extra = "") {
  std::string text = "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\n";
  // An empty `exec` writes no Exec line at all; `extra` is added after the fields.
  if (!exec.empty()) text += "Exec=" + std::string(exec) + "\n";
  return text + std::string(extra);
}

TEST(LinuxInventory, TestHomeReadsTheUserEntriesOnly) {
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  const std::string apps_dir = ".local/share/applications/";
  const std::string h = home.path().string();
  home.write(apps_dir + "editor.desktop", desktop("Editor", "editor %F"));
  // Left out of the list: a Link entry, NoDisplay=true, Hidden=true, an entry with no Name, and a
  // file without the .desktop extension.
  home.write(apps_dir + "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://x\n");
  home.write(apps_dir + "nodisplay.desktop", desktop("Hidden one", "x", "NoDisplay=true\n"));
  home.write(apps_dir + "hidden.desktop", desktop("Hidden two", "x", "Hidden=true\n"));
  // No Exec, with NoDisplay=false, is still listed.
  home.write(apps_dir + "shown.desktop", desktop("Shown", "", "NoDisplay=false\n"));
  home.write(apps_dir + "noname.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
  home.write(apps_dir + "notes.txt", desktop("Text", "x"));
  // The Exec quotes the AppImage's full path and adds arguments; the quoted path becomes the app's
  // path, and its size becomes the app's bytes.
  home.write(apps_dir + "tool-image.desktop", desktop("Tool", "\"" + h + "/Apps/Tool.AppImage\" --x %U"));
  home.write("Apps/Tool.AppImage", std::string(50000, 'i'));
  home.write(apps_dir + "local.desktop", desktop("Local", h + "/bin/local"));
  home.write("bin/local", "#!/bin/sh\n");
  home.write(apps_dir + "gone.desktop", desktop("Gone", h + "/bin/gone"));
  // /bin/sh exists on the machine, so removing this entry would leave its program, and the entry
  // is not removable.
  home.write(apps_dir + "system-tool.desktop", desktop("System tool", "/bin/sh -c true"));
  // Leftovers: by file stem, program name and display name (as written and lower-cased).
  home.write(".config/editor/settings", "s");
  home.write(".cache/Editor/c", "c");
  home.write(".local/state/editor/s", "s");
  home.write(".local/share/Tool/t", "t");
  home.write(".config/tool-image/t", "t");

  const auto report = apps::apps(env, discard_event);
  std::set<std::string> listed;
  for (const auto& a : report.apps) listed.insert(a.name);
  EXPECT_EQ(listed, (std::set<std::string>{"Editor", "Shown", "Tool", "Local", "Gone", "System tool"}));

  const AppInfo* editor = find_app(report.apps, "Editor");
  EXPECT_EQ(editor->id, h + "/" + apps_dir + "editor.desktop");
  EXPECT_EQ(editor->path, editor->id);
  // A desktop entry's bundle id is its file name without the .desktop extension.
  EXPECT_EQ(editor->bundle_id, "editor");
  // The program "editor" has no folder, so nothing is measured for it.
  EXPECT_EQ(editor->bytes, 0u);
  EXPECT_EQ(editor->source, AppSource::desktop);
  EXPECT_FALSE(editor->is_system);
  EXPECT_TRUE(editor->removable);  // a relative program counts as gone under a test home
  const std::vector<std::pair<std::string, std::string>> expected_leftovers = {
      {h + "/.config/editor", "config"}, {h + "/.cache/Editor", "caches"}, {h + "/.local/state/editor", "state"}};
  ASSERT_EQ(editor->leftovers.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(editor->leftovers[i].path, expected_leftovers[i].first);
    EXPECT_EQ(editor->leftovers[i].kind, expected_leftovers[i].second);
  }
  EXPECT_EQ(editor->leftovers[0].matched_by, "app_id");
  EXPECT_EQ(editor->leftovers[1].matched_by, "name");

  const AppInfo* tool = find_app(report.apps, "Tool");
  EXPECT_EQ(tool->path, h + "/Apps/Tool.AppImage");
  EXPECT_EQ(tool->bytes, bytes_of(home / "Apps/Tool.AppImage"));
  EXPECT_TRUE(tool->removable);
  ASSERT_EQ(tool->leftovers.size(), 2u);
  // .config/tool-image is found by the stem of tool-image.desktop, and .local/share/Tool by the
  // display name; config comes before data.
  EXPECT_EQ(tool->leftovers[0].path, h + "/.config/tool-image");
  EXPECT_EQ(tool->leftovers[1].path, h + "/.local/share/Tool");

  // Removing the entry would leave an existing program behind: not removable.
  EXPECT_FALSE(find_app(report.apps, "Local")->removable);
  EXPECT_FALSE(find_app(report.apps, "System tool")->removable);
  // Gone's program file does not exist, so removing the entry leaves nothing behind, and it is
  // removable.
  EXPECT_TRUE(find_app(report.apps, "Gone")->removable);
}

TEST(LinuxInventory, SharedAndShortFolderNamesAreNeverLeftovers) {
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  for (const char* rel : {".config/google/x", ".config/Applications/x", ".cache/go/x", ".config/.hidden/x"}) {
    home.write(rel, "x");
  }
  // `find_leftovers` is called directly with two bases and a list of keys paired with how each one
  // matches.
  const auto base = std::vector<apps::linux::LeftoverBase>{{home / ".config", "config"}, {home / ".cache", "caches"}};
  const auto found = apps::linux::find_leftovers(
      env, base, {{"google", "name"}, {"APPLICATIONS", "name"}, {"go", "app_id"}, {".hidden", "name"}, {"a/b", "name"}});
  EXPECT_TRUE(found.empty());
  // One folder reached by two keys, or through a second path, is listed once.
  home.write(".config/Editor/x", "x");
  // The same Editor folder is reached through `.config` and through the link `conf`, and by two
  // keys.
  fs::create_directory_symlink(home / ".config", home / "conf");
  const auto once = apps::linux::find_leftovers(
      env, {{home / ".config", "config"}, {home / "conf", "config"}}, {{"Editor", "app_id"}, {"Editor", "name"}});
  ASSERT_EQ(once.size(), 1u);
  // It is listed once, keeping the first key that found it.
  EXPECT_EQ(once[0].matched_by, "app_id");
}

TEST(LinuxInventory, PackageOwnersTable) {
  const std::string path = "/usr/share/applications/x.desktop";
  struct Tool {
    std::string name;
    std::optional<std::string> output;
  };
  // A fake command runner. It logs each call as the program and its arguments joined by spaces,
  // and answers by program name. "dpkg-query" answers only to -S, and the "dpkg-query -W" entry
  // answers only to -W. An unknown program gives std::nullopt, as if it were absent.
  const auto runner = [](std::vector<Tool> tools, std::vector<std::string>* calls) {
    return [tools, calls](const std::string& program, const std::vector<std::string>& args) -> std::optional<std::string> {
      std::string call = program;
      for (const auto& a : args) call += " " + a;
      calls->push_back(call);
      for (const auto& t : tools) {
        if (program == t.name && (t.name != "dpkg-query" || args[0] == "-S")) return t.output;
        if (program == "dpkg-query" && args[0] == "-W" && t.name == "dpkg-query -W") return t.output;
      }
      return std::nullopt;
    };
  };

  std::vector<std::string> calls;
  auto owners = apps::linux::package_owners(
      {path, "/usr/share/applications/y.desktop"},
      runner({{"dpkg-query", "libfoo:amd64, libbar: " + path + "\nno separator here\nzed: /usr/share/applications/y.desktop\n"},
              {"dpkg-query -W", "libfoo\t1.2-3\t2048\nzed\t0.1\t+12\n"}},
             &calls),
      false);
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_EQ(owners[0], (apps::linux::PackageOwner{path, "libfoo", "sudo apt remove libfoo", "1.2-3", 2097152}));
  EXPECT_EQ(owners[1].package, "zed");
  EXPECT_EQ(owners[1].size, 12u * 1024);
  ASSERT_EQ(calls.size(), 2u);
  // The second call asks -W once for every owning package, in the order they were found.
  EXPECT_EQ(calls[1], "dpkg-query -W -f=${Package}\t${Version}\t${Installed-Size}\n libfoo zed");

  // dpkg names nobody: rpm, paired line by line, removed with zypper when present.
  calls.clear();
  owners = apps::linux::package_owners(
      {path, "/b", "/c"},
      runner({{"dpkg-query", ""},
              {"rpm", "app\t2.0\t4096\nfile /b is not owned by any package\nbig\t1\t-5\n"}},
             &calls),
      true);
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_EQ(owners[0], (apps::linux::PackageOwner{path, "app", "sudo zypper remove app", "2.0", 4096}));
  EXPECT_EQ(owners[1].path, "/c");
  EXPECT_EQ(owners[1].size, 0u);
  EXPECT_EQ(calls[1], "rpm -qf --qf %{NAME}\t%{VERSION}\t%{SIZE}\n " + path + " /b /c");
  owners = apps::linux::package_owners({path}, runner({{"rpm", "app\t2.0\t1\n"}}, &calls), false);
  EXPECT_EQ(owners[0].command, "sudo dnf remove app");

  // Then pacman.
  owners = apps::linux::package_owners(
      {path}, runner({{"pacman", path + " is owned by firefox 128.0-1\nerror: nothing\n/x is owned by \n"}}, &calls),
      false);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0], (apps::linux::PackageOwner{path, "firefox", "sudo pacman -R firefox", "128.0-1", 0}));

  calls.clear();
  // No paths to ask about means no tool is run at all.
  EXPECT_TRUE(apps::linux::package_owners({}, runner({}, &calls), false).empty());
  EXPECT_TRUE(calls.empty());  // no system entry: nobody is asked
}

TEST(LinuxInventory, FlatpakListing) {
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  home.write(".var/app/org.gimp.GIMP/config/x", "x");
  // Tab-separated columns: id, name, version, size. The GIMP size uses a comma as its decimal
  // point, and 1,2 GB is expected as 1200000000 bytes.
  const auto list = apps::linux::flatpak_apps(env,
                                              "org.gimp.GIMP\tGIMP\t2.10\t1,2\xC2\xA0GB\n"
                                              "org.a.B\t\t\t512 MiB\n"
                                              "org.c.D\tD\t1\t80 kB\n"
                                              "org.only.Id\n"
                                              "org.bad.Size\tBad\t1\tlots\n");
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].id, "org.gimp.GIMP");
  EXPECT_EQ(list[0].name, "GIMP");
  // A Flatpak app's path is its id, and ~/.var/app/<id> is its one leftover, of kind "data".
  EXPECT_EQ(list[0].path, "org.gimp.GIMP");
  EXPECT_EQ(list[0].version, "2.10");
  EXPECT_EQ(list[0].bytes, 1200000000u);
  EXPECT_EQ(list[0].uninstall_command, "flatpak uninstall org.gimp.GIMP");
  EXPECT_EQ(list[0].source, AppSource::flatpak);
  EXPECT_TRUE(list[0].removable);
  ASSERT_EQ(list[0].leftovers.size(), 1u);
  EXPECT_EQ(list[0].leftovers[0].path, (home / ".var/app/org.gimp.GIMP").string());
  EXPECT_EQ(list[0].leftovers[0].kind, "data");
  // An empty name column stays empty, and an empty version becomes std::nullopt.
  EXPECT_EQ(list[1].name, "");
  EXPECT_EQ(list[1].version, std::nullopt);
  // 512 MiB is expected as 512000000 bytes, and 80 kB as 80000.
  EXPECT_EQ(list[1].bytes, 512000000u);
  EXPECT_EQ(list[2].bytes, 80000u);
  // A line with only an id takes the id as its name and 0 bytes; an unreadable size such as "lots"
  // also gives 0.
  EXPECT_EQ(list[3].name, "org.only.Id");
  EXPECT_EQ(list[3].bytes, 0u);
  EXPECT_EQ(list[4].bytes, 0u);
}

TEST(LinuxInventory, RealMachineAsksThePackageToolsWithArgumentVectors) {
  InventoryHome home;
  const std::string h = home.path().string();
  StubTools tools(home / "stubs");
  // A system entry whose file name is full of shell syntax.
  const std::string odd = "we;ird $(touch pwned) `id`.desktop";
  const fs::path sys = home.mkdir("sys/applications");
  home.write("sys/applications/foo.desktop", desktop("Foo", "/usr/bin/foo"));
  home.write("sys/applications/" + odd, desktop("Odd", "odd"));
  // This user entry has the same file name as the system foo.desktop in the shadowing folder. The
  // four expected entries leave it out and keep the system's Foo.
  home.write(".local/share/applications/foo.desktop", desktop("Foo (user copy)", "foo"));
  home.write(".local/share/applications/busy.desktop", desktop("Busy", h + "/Apps/Busy.AppImage"));
  home.write("Apps/Busy.AppImage", "b");
  // The stub answers -S with two owners for foo.desktop only, and -W with a size of 10 KiB.
  tools.add("dpkg-query",
            "case \"$1\" in -S) printf '%s\\n' 'libfoo:amd64, libbar: " + StubTools::quoted(h) +
                "/sys/applications/foo.desktop';; -W) printf 'libfoo\\t1.0\\t10\\n';; esac");
  tools.add_printing("flatpak", "org.x.App\tX\t1.0\t2 MB\n");

  apps::linux::Host host = apps::linux::Host::real();
  // The real host, with its system folders, shadowing folder, zypper location and running list
  // pointed into the test home.
  host.system_folders = {sys};
  host.shadowing_folder = sys;
  // No zypper at this path, so the apt command seen below is chosen by dpkg owning the entry.
  host.zypper = home / "no-zypper";
  host.running = [&] { return std::vector<fs::path>{home / "Apps/Busy.AppImage"}; };
  // `Env::make`, unlike `sandboxed`, takes the real-machine path, in which package tools and
  // Flatpak are asked.
  const Env env = Env::make(Platform::linux, home.path(), {});
  const auto list = apps::linux::linux_apps(env, host);

  // The user's entries, then the system's (in listing order), then Flatpak.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.front().name, "Busy");
  EXPECT_EQ(list.back().name, "X");
  EXPECT_EQ((std::set<std::string>{list[1].name, list[2].name}), (std::set<std::string>{"Foo", "Odd"}));
  const AppInfo* foo = find_app(list, "Foo");
  EXPECT_TRUE(foo->is_system);
  EXPECT_FALSE(foo->removable);
  EXPECT_EQ(foo->publisher, "libfoo");
  EXPECT_EQ(foo->version, "1.0");
  // 10 KiB from Installed-Size is 10240 bytes.
  EXPECT_EQ(foo->bytes, 10240u);
  EXPECT_EQ(foo->uninstall_command, "sudo apt remove libfoo");
  const AppInfo* other = find_app(list, "Odd");
  EXPECT_EQ(other->publisher, std::nullopt);
  EXPECT_EQ(other->uninstall_command, std::nullopt);
  const AppInfo* busy = find_app(list, "Busy");
  EXPECT_TRUE(busy->is_running);
  // Busy's AppImage is in the host's running list, so it is running and cannot be removed.
  EXPECT_FALSE(busy->removable);

  // Each path reached the tool as one argument, and nothing ran it as code.
  const std::string log = tools.log();
  // The stub log writes each argument between '|' marks. dpkg-query -S is the first call, and each
  // path appears whole between two marks.
  EXPECT_EQ(log.rfind("dpkg-query|-S|", 0), 0u) << log;
  EXPECT_NE(log.find("|" + h + "/sys/applications/foo.desktop|"), std::string::npos) << log;
  EXPECT_NE(log.find("|" + h + "/sys/applications/" + odd + "|"), std::string::npos) << log;
  EXPECT_NE(log.find("dpkg-query|-W|-f=${Package}\t${Version}\t${Installed-Size}\n|libfoo|"), std::string::npos) << log;
  EXPECT_NE(log.find("flatpak|list|--app|--columns=application,name,version,size|"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(home / "pwned")) << log;
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// ---- Running applications ------------------------------------------------

TEST(RunningExecutables, ProgramReplacedOnDiskIsNamedByItsPath) {
  InventoryHome proc;
  const std::string h = proc.path().string();
  // A real file whose own name ends in " (deleted)", so that suffix is kept when a file of the
  // whole name exists.
  proc.write("kept (deleted)", "a file whose own name ends so");
  // One fake process under a fake /proc tree: its pid, the target of its exe link (if any), the
  // executable expected for it, and any NSpid numbers.
  struct Case {
    std::string pid;
    std::optional<std::string> link;
    std::optional<std::string> exe;
    std::string nspid = {};  // the "NSpid" numbers of its status, when it has one
  };
  const std::vector<Case> cases = {
      {"10", "/usr/bin/xlogo", "/usr/bin/xlogo"},
      {"11", "/usr/bin/xeyes (deleted)", "/usr/bin/xeyes"},
      {"12", "/opt/My App/app (deleted) (deleted)", "/opt/My App/app (deleted)"},
      {"13", h + "/kept (deleted)", h + "/kept (deleted)"},  // a file of the whole name is there
      {"14", h + "/gone (deleted)", h + "/gone"},
      {"15", std::nullopt, std::nullopt},
      {"16", "/usr/bin/gedit", "/usr/bin/gedit", "16"},
      // A sandbox's process names a file as its sandbox sees it: no program here.
      {"17", "/usr/bin/gimp", "/usr/bin/gimp", "17\t2"},
  };
  std::vector<fs::path> expected;
  for (const Case& c : cases) {
    // A stat line as "pid (name) state ppid pgrp". The state S is sleeping.
    proc.write(c.pid + "/stat", c.pid + " (app) S 1 " + c.pid);
    if (c.link) fs::create_symlink(*c.link, proc / (c.pid + "/exe"));
    if (!c.nspid.empty()) proc.write(c.pid + "/status", "Name:\tapp\nNSpid:\t" + c.nspid + "\nNSpgid:\t1\n");
    // Expected executables: every case with an exe and at most one NSpid number.
    if (c.exe && c.nspid.find('\t') == std::string::npos) expected.emplace_back(*c.exe);
  }
  // A process in state Z is in neither list, so `processes` holds exactly the eight cases.
  proc.write("20/stat", "20 (xclock) Z 1 20");
  fs::create_symlink("/usr/bin/xclock (deleted)", proc / "20/exe");

  EXPECT_EQ(sorvel::procs::executables_from_proc(proc.path()), expected);
  // The processes (the games' view of them) name the same executables, a
  // sandbox's too: a game is known by its file's name.
  const auto processes = sorvel::procs::processes_from_proc(proc.path());
  ASSERT_EQ(processes.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(processes[i].exe, cases[i].exe ? std::optional<fs::path>(*cases[i].exe) : std::nullopt) << cases[i].pid;
  }
}

// A copy of a real program started from `file`, running until the object
// goes, when it is ended and waited for whatever the test's outcome.
class RunningCopy {
 public:
  explicit RunningCopy(const fs::path& file) : file_(file) {
    fs::create_directories(file.parent_path());
    // A copy of /bin/sleep, so the system shows the new file's path as the child's executable.
    fs::copy_file("/bin/sleep", file);
    std::string program = file.string();
    std::string seconds = "60";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    // On spawn failure pid_ becomes -1, so `started()` is false and the destructor has nothing to
    // kill.
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // The system shows the program as the child's executable once it is
    // started; the caller asserts `started`.
    for (int i = 0; i < 500 && pid_ > 0 && exe() != file; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RunningCopy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Copying is deleted, so two objects can never kill and wait for the same pid.
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;

  bool started() const { return pid_ > 0 && exe() == file_; }
  // The executable as the system shows it.
  fs::path exe() const {
    std::error_code ec;
    // Returns an empty path when the link cannot be read, for example once the process has gone.
    return fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec);
  }
  // A new copy put in the program's place, as a package upgrade does.
  void replace() const {
    // Writes a new copy and renames it over the old one. The running process keeps the old file,
    // which the system then shows with " (deleted)" after its path.
    fs::copy_file("/bin/sleep", file_.string() + ".new");
    fs::rename(file_.string() + ".new", file_);
  }

 private:
  fs::path file_;
  pid_t pid_ = -1;
};

// The user's entries on this machine, with `search` as the whole search
// path (where no package tool is): the running executables are the real
// ones, and no folder of the system is read.
std::map<std::string, bool> running_by_name(const fs::path& home, const StubTools& search) {
  apps::linux::Host host = apps::linux::Host::real();
  // The stubs' folder must be the whole search path, so a program named without a folder resolves
  // only to the copies the test put there.
  EXPECT_EQ(host.search_path, search.folder().string());
  // No system folder, a shadowing folder and a zypper that do not exist, and `running` left as the
  // real one, so the real /proc decides what runs.
  host.system_folders = {};
  host.shadowing_folder = home / "no-system-entries";
  host.zypper = home / "no-zypper";
  std::map<std::string, bool> running;
  for (const AppInfo& app : apps::linux::linux_apps(Env::make(Platform::linux, home, {}), host)) {
    // Keyed by display name; two entries with the same name would keep the last one read.
    running[app.name] = app.is_running;
  }
  return running;
}

TEST(LinuxInventory, RunningProgramNamedWithoutAFolderIsRunning) {
  InventoryHome home;
  // Canonical, because the system shows a running executable by its resolved path; a home under a
  // linked folder would never compare equal in `started()`.
  const fs::path h = fs::canonical(home.path());
  const StubTools search(h / "bin");
  const RunningCopy xlogo(h / "bin/xlogo");
  // A shell and an interpreter run too, as they always do on a desktop.
  const RunningCopy shell(h / "bin/sh");
  const RunningCopy python(h / "bin/python3.11");
  ASSERT_TRUE(xlogo.started() && shell.started() && python.started());
  fs::copy_file("/bin/sleep", h / "bin/xeyes");
  // A link named logo pointing at the running xlogo, so the entry "logo" counts as running through
  // the link.
  fs::create_symlink("xlogo", h / "bin/logo");
  home.write(".local/share/applications/xlogo.desktop", desktop("Logo", "xlogo %U"));
  home.write(".local/share/applications/logo.desktop", desktop("Logo by its link", "logo"));
  home.write(".local/share/applications/xeyes.desktop", desktop("Eyes", "xeyes"));
  home.write(".local/share/applications/absent.desktop", desktop("Absent", "xabsent"));
  home.write(".local/share/applications/script.desktop", desktop("Script", "sh -c \"xeyes --go\""));
  home.write(".local/share/applications/tool.desktop", desktop("Tool", "python3.11 /opt/tool/tool.py %f"));

  // Eyes exists but does not run; Absent names no file on the search path.
  const std::map<std::string, bool> expected = {{"Logo", true},   {"Logo by its link", true}, {"Eyes", false},
                                                {"Absent", false}, {"Script", false},          {"Tool", false}};
  EXPECT_EQ(running_by_name(h, search), expected);
}

TEST(LinuxInventory, ProgramReplacedOrRemovedWhileItRunsIsRunning) {
  InventoryHome home;
  const fs::path h = fs::canonical(home.path());
  const StubTools search(h / "bin");
  const RunningCopy upgraded(h / "opt/editor/editor");
  const RunningCopy upgraded_on_path(h / "bin/viewer");
  const RunningCopy removed(h / "opt/player");
  ASSERT_TRUE(upgraded.started() && upgraded_on_path.started() && removed.started());
  upgraded.replace();
  upgraded_on_path.replace();
  fs::remove(h / "opt/player");
  // The replaced editor is now shown with " (deleted)" after its path, and the inventory must
  // still match it to the entry.
  ASSERT_EQ(upgraded.exe(), h / "opt/editor/editor (deleted)");
  home.write(".local/share/applications/editor.desktop", desktop("Editor", (h / "opt/editor/editor").string()));
  home.write(".local/share/applications/viewer.desktop", desktop("Viewer", "viewer"));
  // Player's file was removed outright, and its Exec adds a %f field code; it is still expected to
  // be running.
  home.write(".local/share/applications/player.desktop", desktop("Player", (h / "opt/player").string() + " %f"));

  EXPECT_EQ(running_by_name(h, search),
            (std::map<std::string, bool>{{"Editor", true}, {"Viewer", true}, {"Player", true}}));
}

// ---- Uninstall --------------------------------------------------------------------

struct Events {
  // Every event in arrival order. The sink captures `this`, so the Events object must outlive
  // every call that uses its sink.
  std::vector<EngineEvent> all;
  ProgressSink sink() {
    return [this](EngineEvent e) { all.push_back(std::move(e)); };
  }
};

TEST(Uninstall, RefusalsComeBeforeAnythingMoves) {
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::macos, home.path());
  AppInfo base;
  // A removable macOS app with one leftover, on real files that must still exist after every
  // refusal.
  base.id = base.path = (home / "Applications/App.app").string();
  base.name = "App";
  base.bundle_id = "com.acme.app";
  base.removable = true;
  base.leftovers = {{(home / "Library/Caches/com.acme.app").string(), "caches", 1, "bundle_id"}};
  home.write("Applications/App.app/Contents/MacOS/app", "x");
  home.write("Library/Caches/com.acme.app/c", "x");

  // Copies `base` and applies one change, so each case differs from the base in only what it
  // names.
  const auto with = [&](auto change) {
    AppInfo a = base;
    change(a);
    return a;
  };
  struct Case {
    std::string label;
    std::optional<AppInfo> app;
    std::vector<std::string> leftovers;
    apps::UninstallStatus status;
    std::optional<std::string> reason;
    std::optional<std::string> command;
  };
  using S = apps::UninstallStatus;
  const std::vector<Case> cases = {
      {"unknown", std::nullopt, {}, S::refused, "not_found", std::nullopt},
      {"system running", with([](AppInfo& a) { a.is_system = a.is_running = true; }), {}, S::refused, "system_app", {}},
      {"self", with([](AppInfo& a) { a.bundle_id = "com.sorvel.app.dev"; a.is_running = true; }), {}, S::refused, "self", {}},
      {"running", with([](AppInfo& a) { a.is_running = true; }), {}, S::refused, "running", {}},
      {"not removable", with([](AppInfo& a) { a.removable = false; }), {}, S::refused, "not_removable", {}},
      {"other leftover", base, {base.leftovers[0].path, (home / "Library").string()}, S::refused, "leftover_not_allowed", {}},
      {"flatpak", with([](AppInfo& a) { a.source = AppSource::flatpak; a.uninstall_command = "flatpak uninstall x"; }),
       {}, S::use_package_manager, std::nullopt, "flatpak uninstall x"},
      {"system desktop entry", with([](AppInfo& a) { a.source = AppSource::desktop; a.is_system = true; }), {},
       S::use_package_manager, std::nullopt, std::nullopt},
      {"registry", with([](AppInfo& a) { a.source = AppSource::registry; a.uninstall_command = "msiexec /x"; }), {},
       S::use_system_uninstaller, std::nullopt, "msiexec /x"},
  };
  for (const Case& c : cases) {
    Events events;
    // The fourth argument replaces the inventory lookup and returns the case's app whatever id is
    // asked for.
    const auto report = apps::uninstall(env, {"asked-for", c.leftovers}, events.sink(),
                                        [&](std::string_view) { return c.app; });
    // The report echoes the asked id, even when no app is found.
    EXPECT_EQ(report.app, "asked-for") << c.label;
    EXPECT_EQ(report.status, c.status) << c.label;
    EXPECT_EQ(report.reason, c.reason) << c.label;
    EXPECT_EQ(report.command, c.command) << c.label;
    EXPECT_TRUE(report.removed.empty()) << c.label;
    EXPECT_TRUE(events.all.empty()) << c.label;
  }
  EXPECT_TRUE(fs::exists(home / "Applications/App.app"));
  EXPECT_TRUE(fs::exists(home / "Library/Caches/com.acme.app"));
  // Not even the test trash folder is made, since every case is decided before anything moves.
  EXPECT_FALSE(fs::exists(home / ".sorvel-test-trash"));
}

TEST(Uninstall, BundleAndChosenLeftoversGoToTheTestTrashInInventoryOrder) {
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::macos, home.path());
  home.write("Applications/Editor.app/Contents/Info.plist",
             xml_plist("<key>CFBundleIdentifier</key><string>com.acme.editor</string>"));
  home.write("Applications/Editor.app/Contents/MacOS/editor", std::string(9000, 'e'));
  home.write("Library/Application Support/com.acme.editor/a", "a");
  home.write("Library/Caches/com.acme.editor/c", "c");
  home.write("Library/Logs/Editor/l", "l");
  // An earlier item already has the name Editor.app in the trash, so this move must pick another
  // name.
  home.write(".sorvel-test-trash/Editor.app", "an earlier one");
  const std::string h = home.path().string();
  const std::uint64_t app_bytes = bytes_of(home / "Applications/Editor.app");
  const std::uint64_t logs_bytes = bytes_of(home / "Library/Logs/Editor");
  const std::uint64_t support_bytes = bytes_of(home / "Library/Application Support/com.acme.editor");

  Events events;
  const auto report = apps::uninstall(
      env,
      {h + "/Applications/Editor.app",
       {h + "/Library/Logs/Editor", h + "/Library/Application Support/com.acme.editor", h + "/Library/Logs/Editor"}},
      events.sink());
  EXPECT_EQ(report.status, apps::UninstallStatus::removed);
  EXPECT_EQ(report.reason, std::nullopt);
  const std::vector<std::string> moved{h + "/Applications/Editor.app", h + "/Library/Application Support/com.acme.editor",
                                       h + "/Library/Logs/Editor"};
  EXPECT_EQ(report.removed, moved);
  EXPECT_TRUE(report.failures.empty());
  // The sizes measured before the move add up to the freed bytes; the unchosen Caches folder is
  // not counted.
  EXPECT_EQ(report.freed_bytes, app_bytes + support_bytes + logs_bytes);
  ASSERT_EQ(events.all.size(), 3u);
  const auto& first = std::get<ItemRemoved>(events.all[0]);
  EXPECT_EQ(first.rule_id, "apps");
  EXPECT_EQ(first.path, moved[0]);
  EXPECT_EQ(first.bytes, app_bytes);
  // The new name is the old name with "-1" added.
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/Editor.app-1/Contents/MacOS/editor"));
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/Editor"));
  EXPECT_TRUE(fs::exists(home / "Library/Caches/com.acme.editor"));  // not chosen
  EXPECT_FALSE(fs::exists(home / "Applications/Editor.app"));
}

TEST(Uninstall, AppImageMovesBeforeItsEntryAndTheEntryStaysWhenItCannot) {
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  const std::string h = home.path().string();
  const std::string entry = h + "/.local/share/applications/tool.desktop";
  home.write(".local/share/applications/tool.desktop", desktop("Tool", h + "/Apps/Tool.AppImage"));
  home.write("Apps/Tool.AppImage", std::string(7000, 't'));
  const std::uint64_t image_bytes = bytes_of(home / "Apps/Tool.AppImage");

  // The AppImage went missing after the inventory saw it: the move fails,
  // and the desktop file stays so that the entry does not vanish alone.
  Events failing;
  // Looks the entry up through the real inventory, then points its path at a missing file, so the
  // AppImage move fails.
  const auto failed = apps::uninstall(env, {entry, {}}, failing.sink(), [&](std::string_view id) {
    auto app = apps::app_by_id(env, id);
    app->path = h + "/Apps/Gone.AppImage";
    return app;
  });
  // The status stays "removed" while the failure is only reported: nothing moved, and one
  // ItemFailed event carries the same error.
  EXPECT_EQ(failed.status, apps::UninstallStatus::removed);
  EXPECT_TRUE(failed.removed.empty());
  ASSERT_EQ(failed.failures.size(), 1u);
  EXPECT_EQ(failed.failures[0].path, h + "/Apps/Gone.AppImage");
  EXPECT_FALSE(failed.failures[0].error.empty());
  EXPECT_EQ(failed.freed_bytes, 0u);
  ASSERT_EQ(failing.all.size(), 1u);
  EXPECT_EQ(std::get<ItemFailed>(failing.all[0]).error, failed.failures[0].error);
  // The desktop file is kept because its AppImage could not be moved.
  EXPECT_TRUE(fs::exists(entry));

  Events events;
  const auto report = apps::uninstall(env, {entry, {}}, events.sink());
  EXPECT_EQ(report.status, apps::UninstallStatus::removed);
  // The AppImage moves first and the entry after it.
  EXPECT_EQ(report.removed, (std::vector<std::string>{h + "/Apps/Tool.AppImage", entry}));
  EXPECT_EQ(report.freed_bytes, image_bytes);
  ASSERT_EQ(events.all.size(), 2u);
  // The entry's own event carries 0 bytes, so the freed total is only the AppImage's bytes.
  EXPECT_EQ(std::get<ItemRemoved>(events.all[1]).bytes, 0u);
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/Tool.AppImage"));
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/tool.desktop"));
}

TEST(Uninstall, EntryWhoseProgramWouldStayIsRefused) {
  InventoryHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  const std::string h = home.path().string();
  home.write(".local/share/applications/local.desktop", desktop("Local", h + "/bin/local"));
  home.write("bin/local", "#!/bin/sh\n");
  Events events;
  const auto report = apps::uninstall(env, {h + "/.local/share/applications/local.desktop", {}}, events.sink());
  // bin/local exists, so removing the entry would leave its program, and uninstall refuses it as
  // the inventory marks it.
  EXPECT_EQ(report.status, apps::UninstallStatus::refused);
  EXPECT_EQ(report.reason, "not_removable");
  EXPECT_TRUE(fs::exists(home / ".local/share/applications/local.desktop"));
  EXPECT_TRUE(events.all.empty());
}

TEST(Uninstall, WindowsFindsNothing) {
  InventoryHome home;
  const auto report = apps::uninstall(Env::sandboxed(Platform::windows, home.path()), {"C:/x", {}}, discard_event);
  // On Windows no app is found for any id.
  EXPECT_EQ(report.reason, "not_found");
}

}  // namespace
