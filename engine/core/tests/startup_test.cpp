// Startup items: launchd jobs, autostart entries and the Startup folder on
// test homes (and with system folders of a temporary machine), their order,
// and removal.
#include "core/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/apps.h"
#include "plist_fixture.h"
#include "stub_tools.h"
#include "temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvel;
using startup::StartupItem;
using startup::StartupLocation;
using testing_support::binary_plist;
using testing_support::StubTools;
using testing_support::TempHome;
using testing_support::xml_plist;

// Maps each item by its id's file name. When two ids share a name, the first item is kept, so file
// names within a test are all distinct.
std::map<std::string, StartupItem> by_file(const std::vector<StartupItem>& items) {
  std::map<std::string, StartupItem> out;
  for (const auto& i : items) out.emplace(fs::path(i.id).filename().string(), i);
  return out;
}

// Item names in report order, used to check sorting.
std::vector<std::string> names_of(const std::vector<StartupItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}

// A host whose system folders lie in the test's temporary folder.
startup::Host temporary_host(const TempHome& home) {
  // Only the system agent, daemon and autostart folders and the launchctl path are moved into the
  // test folder; every other field comes from `Host::real()`.
  startup::Host host = startup::Host::real();
  host.system_agents = home / "sys/LaunchAgents";
  host.system_daemons = home / "sys/LaunchDaemons";
  host.system_autostart = home / "sys/autostart";
  host.launchctl = (home / "stubs/launchctl").string();
  return host;
}

// The outermost ".app" names the owner. Matching is case-sensitive. A bare ".app" gives an empty
// name, not none.
TEST(Startup, OwningAppTable) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"/Applications/Foo.app/Contents/MacOS/foo", "Foo"},
      {"/Applications/Foo.app/Contents/Library/LoginItems/Bar.app/Contents/MacOS/Bar", "Foo"},
      {"/usr/local/bin/foo", std::nullopt},
      {"/x/.app/y", ""},
      {"/x/Foo.APP/y", std::nullopt},
      {"Foo.app", "Foo"},
  };
  for (const auto& [program, app] : cases) EXPECT_EQ(startup::owning_app(program), app) << program;
}

// Each file below takes a different path through the reader: XML, binary, wrongly typed keys,
// unparsable text, an array root, skipped names, and a link.
TEST(Startup, LaunchAgentsOfATestHome) {
  TempHome home;
  const std::string agents = "Library/LaunchAgents/";
  home.write(agents + "com.foo.agent.plist",
             xml_plist("<key>Label</key><string>com.foo.agent</string>"
                       "<key>ProgramArguments</key><array><string>/Applications/Foo.app/Contents/MacOS/foo</string>"
                       "<string>--bg</string></array><key>RunAtLoad</key><true/>"
                       "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>"));
  // The binary encoding is made by libplist. Disabled true gives `enabled` false.
  home.write(agents + "bar.plist", binary_plist(xml_plist("<key>Label</key><string>com.bar.daemon</string>"
                                                          "<key>Program</key><string>/usr/local/bin/bar</string>"
                                                          "<key>Disabled</key><true/><key>KeepAlive</key><false/>")));
  // An integer Label is not a label, so the name falls back to the stem "numlabel".
  home.write(agents + "numlabel.plist", xml_plist("<key>Label</key><integer>5</integer>"
                                                  "<key>ProgramArguments</key><array/>"));
  // A Disabled string is ignored, and the file is not toggleable without a Label key.
  home.write(agents + "odd.plist", xml_plist("<key>Disabled</key><string>yes</string>"
                                             "<key>ProgramArguments</key><array><integer>1</integer></array>"));
  home.write(agents + "broken.plist", "not a property list");
  home.write(agents + "array.plist",
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
  // Three skipped names, which is why seven items and not ten are expected.
  for (const char* skipped : {"agent.PLIST", "agent.plist.bak", ".plist"}) home.write(agents + skipped, "x");
  // The symlink lists bar.plist's job a second time, as an item that cannot be removed.
  fs::create_symlink(home / (agents + "bar.plist"), home / (agents + "link.plist"));

  const auto report = startup::startup(Env::sandboxed(Platform::macos, home.path()));
  const auto items = by_file(report.items);
  // Stops before `items.at` could throw on a missing file.
  ASSERT_EQ(items.size(), 7u);

  // The name is taken from the owning app of the program path.
  const StartupItem& foo = items.at("com.foo.agent.plist");
  EXPECT_EQ(foo.id, (home / (agents + "com.foo.agent.plist")).string());
  EXPECT_EQ(foo.path, foo.id);
  EXPECT_EQ(foo.name, "Foo");
  EXPECT_EQ(foo.owner_app, "Foo");
  EXPECT_EQ(foo.label, "com.foo.agent");
  EXPECT_EQ(foo.program, "/Applications/Foo.app/Contents/MacOS/foo");
  EXPECT_EQ(foo.location, StartupLocation::user_launch_agent);
  EXPECT_EQ(foo.run_at_load, true);
  EXPECT_EQ(foo.keep_alive, true);
  EXPECT_EQ(foo.enabled, true);
  EXPECT_TRUE(foo.removable);
  EXPECT_TRUE(foo.toggleable);
  EXPECT_FALSE(foo.needs_admin);

  const StartupItem& bar = items.at("bar.plist");
  EXPECT_EQ(bar.name, "com.bar.daemon");
  EXPECT_EQ(bar.owner_app, std::nullopt);
  EXPECT_EQ(bar.program, "/usr/local/bin/bar");
  EXPECT_EQ(bar.enabled, false);
  EXPECT_EQ(bar.keep_alive, false);
  // A missing RunAtLoad stays unknown.
  EXPECT_EQ(bar.run_at_load, std::nullopt);

  const StartupItem& num = items.at("numlabel.plist");
  EXPECT_EQ(num.label, std::nullopt);
  EXPECT_EQ(num.program, std::nullopt);
  EXPECT_EQ(num.name, "numlabel");
  EXPECT_TRUE(num.toggleable);  // the key is there, whatever its type

  const StartupItem& odd = items.at("odd.plist");
  EXPECT_EQ(odd.enabled, true);
  EXPECT_EQ(odd.program, std::nullopt);
  EXPECT_FALSE(odd.toggleable);

  // Unreadable files still list under their stems, removable but not toggleable.
  for (const char* file : {"broken.plist", "array.plist"}) {
    const StartupItem& i = items.at(file);
    EXPECT_EQ(i.name, fs::path(file).stem().string()) << file;
    EXPECT_EQ(i.enabled, true) << file;
    EXPECT_EQ(i.run_at_load, std::nullopt) << file;
    EXPECT_EQ(i.keep_alive, std::nullopt) << file;
    EXPECT_FALSE(i.toggleable) << file;
    EXPECT_TRUE(i.removable) << file;
  }
  const StartupItem& link = items.at("link.plist");
  EXPECT_FALSE(link.removable);
  EXPECT_EQ(link.label, "com.bar.daemon");  // read through the link

  // Removable first, each group by lower-cased name.
  EXPECT_EQ(names_of(report.items),
            (std::vector<std::string>{"array", "broken", "com.bar.daemon", "Foo", "numlabel", "odd", "com.bar.daemon"}));
  // The only non-removable item, the link, sorts after all removable ones.
  EXPECT_EQ(report.items.back().id, link.id);
}

TEST(Startup, LaunchAgentsOfTheMachineWithLaunchdSwitches) {
  TempHome home;
  const auto job = [](std::string_view label) {
    return xml_plist("<key>Label</key><string>" + std::string(label) + "</string>");
  };
  home.write("Library/LaunchAgents/user.plist", job("com.user.job"));
  home.write("Library/LaunchAgents/other.plist", job("com.user.other"));
  home.write("sys/LaunchAgents/agent.plist", job("com.sys.agent"));
  home.write("sys/LaunchDaemons/daemon.plist", job("com.sys.daemon"));
  startup::Host host = temporary_host(home);
  std::vector<std::string> asked;
  // Every label but com.user.other reads disabled, and each query is recorded.
  host.launchd_disabled = [&](const std::string& label) {
    asked.push_back(label);
    return label != "com.user.other";
  };
  // A non-test Env, so the host's folders and launchd query are used.
  const auto items = by_file(startup::startup(Env::make(Platform::macos, home.path(), {}), host).items);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items.at("user.plist").enabled, false);  // launchd's switch
  EXPECT_EQ(items.at("other.plist").enabled, true);
  EXPECT_EQ(items.at("agent.plist").location, StartupLocation::system_launch_agent);
  EXPECT_EQ(items.at("daemon.plist").location, StartupLocation::system_launch_daemon);
  for (const char* system : {"agent.plist", "daemon.plist"}) {
    EXPECT_TRUE(items.at(system).needs_admin) << system;
    EXPECT_FALSE(items.at(system).removable) << system;
    EXPECT_FALSE(items.at(system).toggleable) << system;
    EXPECT_EQ(items.at(system).enabled, true) << system;  // only toggleable jobs are asked about
  }
  // Only the two toggleable user agents were queried.
  EXPECT_EQ(asked.size(), 2u);
}

TEST(Startup, AutostartEntriesReadTheDesktopEntryGroup) {
  TempHome home;
  const std::string dir = ".config/autostart/";
  // The cases check how Hidden and X-GNOME-Autostart-enabled combine, the case of "True", and
  // whether keys in a Desktop Action group count; the expected map below gives each result.
  const std::pair<std::string, std::string> files[] = {
      {"hidden.desktop", "Hidden=true\nX-GNOME-Autostart-enabled=true\n"},
      {"gnome-off.desktop", "Hidden=false\nX-GNOME-Autostart-enabled=false\n"},
      {"capital.desktop", "Hidden=True\n"},
      {"gnome-on.desktop", "X-GNOME-Autostart-enabled=yes\n"},
      {"action.desktop", "Exec=tool\n[Desktop Action quiet]\nHidden=true\nX-GNOME-Autostart-enabled=false\n"},
  };
  for (const auto& [file, body] : files) home.write(dir + file, "[Desktop Entry]\nName=" + file + "\n" + body);
  // Name[es] is ignored; Exec keeps its field code.
  home.write(dir + "named.desktop", "[Desktop Entry]\nName=Sync client\nName[es]=Cliente\nExec=sync --quiet %u\n");
  // The invalid UTF-8 byte makes the file read as empty, so Hidden=true is not seen.
  home.write(dir + "latin1.desktop", "[Desktop Entry]\nName=Caf\xE9\nHidden=true\n");
  // Not a .desktop file, so it is not listed.
  home.write(dir + "notes.txt", "[Desktop Entry]\nName=Text\n");

  const auto report = startup::startup(Env::sandboxed(Platform::linux, home.path()));
  const auto items = by_file(report.items);
  ASSERT_EQ(items.size(), 7u);
  const std::map<std::string, bool> enabled = {{"hidden.desktop", false}, {"gnome-off.desktop", false},
                                               {"capital.desktop", true}, {"gnome-on.desktop", true},
                                               {"action.desktop", true},  {"named.desktop", true},
                                               {"latin1.desktop", true}};
  for (const auto& [file, on] : enabled) EXPECT_EQ(items.at(file).enabled, on) << file;

  const StartupItem& named = items.at("named.desktop");
  EXPECT_EQ(named.name, "Sync client");
  EXPECT_EQ(named.program, "sync --quiet %u");
  EXPECT_EQ(named.location, StartupLocation::user_autostart);
  EXPECT_EQ(named.run_at_load, true);
  EXPECT_EQ(named.keep_alive, std::nullopt);
  EXPECT_EQ(named.label, std::nullopt);
  EXPECT_TRUE(named.removable);
  EXPECT_TRUE(named.toggleable);
  EXPECT_FALSE(named.needs_admin);
  // Not UTF-8: read as an empty entry.
  EXPECT_EQ(items.at("latin1.desktop").name, "latin1");
  EXPECT_EQ(items.at("latin1.desktop").program, std::nullopt);
}

TEST(Startup, UserCopyOfASystemAutostartEntryGivesItsState) {
  TempHome home;
  // The user's foo.desktop is not its own item; it sets the state of the system entry with the
  // same name.
  home.write(".config/autostart/foo.desktop", "[Desktop Entry]\nName=Foo\nHidden=true\n");
  home.write(".config/autostart/mine.desktop", "[Desktop Entry]\nName=Mine\n");
  home.write("sys/autostart/foo.desktop", "[Desktop Entry]\nName=Foo\nExec=foo\n");
  home.write("sys/autostart/bar.desktop", "[Desktop Entry]\nName=bar\nExec=bar\n");
  const auto report = startup::startup(Env::make(Platform::linux, home.path(), {}), temporary_host(home));
  ASSERT_EQ(report.items.size(), 3u);
  // The user item comes first as removable, then the system items bar and Foo by lower-cased name.
  EXPECT_EQ(names_of(report.items), (std::vector<std::string>{"Mine", "bar", "Foo"}));
  const StartupItem& foo = report.items[2];
  EXPECT_EQ(foo.id, (home / "sys/autostart/foo.desktop").string());
  EXPECT_EQ(foo.location, StartupLocation::system_autostart);
  EXPECT_EQ(foo.enabled, false);
  EXPECT_TRUE(foo.needs_admin);
  EXPECT_FALSE(foo.removable);
  // The item is switchable despite needing admin for removal.
  EXPECT_TRUE(foo.toggleable);
  EXPECT_EQ(report.items[1].enabled, true);
}

TEST(Startup, StartupFolderOfAWindowsTestHome) {
  TempHome home;
  const std::string dir = "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/";
  // Two names that differ only in case are both listed.
  home.write(dir + "Zoom.lnk", "l");
  home.write(dir + "zoom.url", "u");
  // These two are expected to be left out, giving three items with the folder Tools.
  home.write(dir + "desktop.ini", "d");
  home.write(dir + "Desktop.lnk", "d");
  home.write(dir + "Tools/readme", "r");
  const auto report = startup::startup(Env::sandboxed(Platform::windows, home.path()));
  ASSERT_EQ(report.items.size(), 3u);
  EXPECT_EQ((std::set<std::string>{report.items[0].name, report.items[1].name}),
            (std::set<std::string>{"Zoom", "zoom"}));
  EXPECT_EQ(report.items[2].name, "Tools");
  // A subfolder is listed but cannot be removed.
  EXPECT_FALSE(report.items[2].removable);  // a folder
  for (const auto& i : report.items) {
    EXPECT_EQ(i.location, StartupLocation::startup_folder);
    EXPECT_EQ(i.enabled, true);
    EXPECT_EQ(i.run_at_load, true);
    EXPECT_EQ(i.program, std::nullopt);
    EXPECT_TRUE(i.toggleable);
    EXPECT_FALSE(i.needs_admin);
  }
  // Without APPDATA there is no folder to read.
  EXPECT_TRUE(startup::startup(Env::make(Platform::windows, home.path(), {})).items.empty());
}

// Items whose sort keys tie must keep the listing order of `startup_folder_items`.
TEST(Startup, EqualKeysKeepTheListingOrder) {
  TempHome home;
  const std::string dir = "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/";
  home.write(dir + "Zoom.lnk", "l");
  home.write(dir + "zoom.url", "u");
  const auto listed = startup::startup_folder_items(Env::sandboxed(Platform::windows, home.path()));
  const auto sorted = startup::startup(Env::sandboxed(Platform::windows, home.path())).items;
  EXPECT_EQ(names_of(sorted), names_of(listed));
}

// ---- Removal --------------------------------------------------------------------

TEST(StartupRemove, RefusesUnknownAndSystemItemsAndTrashesUserItems) {
  TempHome home;
  home.write(".config/autostart/mine.desktop", "[Desktop Entry]\nName=Mine\n");
  home.write("sys/autostart/shared.desktop", "[Desktop Entry]\nName=Shared\n");
  const std::string mine = (home / ".config/autostart/mine.desktop").string();
  const Env machine = Env::make(Platform::linux, home.path(), {});
  const startup::Host host = temporary_host(home);

  // An unknown id is refused as not_found.
  auto report = startup::startup_remove(machine, mine + "x", host);
  EXPECT_EQ(report.status, startup::RemoveStatus::refused);
  EXPECT_EQ(report.reason, "not_found");
  // Id matching is case-sensitive.
  report = startup::startup_remove(machine, (home / "SYS/autostart/shared.desktop").string(), host);
  EXPECT_EQ(report.reason, "not_found");  // ids compare exactly
  // A system entry is refused as not_removable before any removal is tried, so no error is set.
  report = startup::startup_remove(machine, (home / "sys/autostart/shared.desktop").string(), host);
  EXPECT_EQ(report.reason, "not_removable");
  EXPECT_EQ(report.error, std::nullopt);

  const Env test_home = Env::sandboxed(Platform::linux, home.path());
  // The test home sends the file to its own trash folder.
  report = startup::startup_remove(test_home, mine);
  EXPECT_EQ(report.id, mine);
  EXPECT_EQ(report.status, startup::RemoveStatus::removed);
  EXPECT_EQ(report.reason, std::nullopt);
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/mine.desktop"));
  EXPECT_FALSE(fs::exists(mine));
}

TEST(StartupRemove, LaunchAgentIsUnloadedWithItsPathAsOneArgument) {
  TempHome home;
  StubTools tools(home / "stubs");
  // A failing launchctl does not stop the removal.
  tools.add("launchctl", "exit 3");  // launchd's answer does not matter
  // A space, a semicolon and `$(...)` in the name check that the path is passed as one argument
  // with no shell.
  const std::string file = "Library/LaunchAgents/a b;$(touch pwned).plist";
  home.write(file, xml_plist("<key>Label</key><string>com.a</string>"));
  startup::Host host = temporary_host(home);
  // Sets the uid used in the "gui/501" domain.
  host.uid = 501;
  const auto report = startup::startup_remove(Env::make(Platform::macos, home.path(), {}), (home / file).string(), host);
  EXPECT_EQ(report.status, startup::RemoveStatus::removed) << report.error.value_or("");
  // One log line, with the full path as a single bar-delimited field.
  EXPECT_EQ(tools.log(), "launchctl|bootout|gui/501|" + (home / file).string() + "|\n");
  EXPECT_FALSE(fs::exists(home / file));
  EXPECT_FALSE(fs::exists(home / "pwned"));

  // Under a test home launchd is never asked.
  home.write(file, xml_plist("<key>Label</key><string>com.a</string>"));
  // A test home skips launchctl, so the log is unchanged and the file goes to the test trash.
  const auto sandboxed = startup::startup_remove(Env::sandboxed(Platform::macos, home.path()), (home / file).string());
  EXPECT_EQ(sandboxed.status, startup::RemoveStatus::removed);
  EXPECT_EQ(tools.log(), "launchctl|bootout|gui/501|" + (home / file).string() + "|\n");
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/a b;$(touch pwned).plist"));
}

}  // namespace
