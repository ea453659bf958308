// Startup items: launchd jobs, autostart entries and the Startup folder on
// test homes (and with system folders of a temporary machine), their order,
// and removal.
#include "core/inventory/startup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/inventory/apps.h"
#include "core/system/tweaks/access.h"
#include "core/system/tweaks/journal.h"
#include "core/tests/inventory/plist_fixture.h"
#include "core/tests/stub_tools.h"
#include "core/tests/temp_home.h"

namespace {

namespace fs = std::filesystem;
namespace startup = sorvel::startup;
namespace testing_support = sorvel::testing_support;
using sorvel::Env;
using sorvel::Localized;
using sorvel::Platform;
using startup::StartupItem;
using startup::StartupLocation;
using testing_support::binary_plist;
using testing_support::StubTools;
using testing_support::InventoryHome;
using testing_support::xml_plist;

// Keys items by the file name of their id so a test can pick one item whatever the sort order.
// `emplace` keeps the first item when two ids share a file name, so each test gives every file a
// distinct name.
std::map<std::string, StartupItem> by_file(const std::vector<StartupItem>& items) {
  std::map<std::string, StartupItem> out;
  for (const auto& i : items) out.emplace(fs::path(i.id).filename().string(), i);
  return out;
}

// Names in report order, for the checks on sorting.
std::vector<std::string> names_of(const std::vector<StartupItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}

// A host whose system folders lie in the test's temporary folder.
startup::Host temporary_host(const InventoryHome& home) {
  // Starts from `Host::real()` and moves only the three system folders and the launchctl path into
  // the test's folder. Fields such as `uid` and `launchd_disabled` keep what `real()` gives unless
  // a test sets them.
  startup::Host host = startup::Host::real();
  host.system_agents = home / "sys/LaunchAgents";
  host.system_daemons = home / "sys/LaunchDaemons";
  host.system_autostart = home / "sys/autostart";
  host.launchctl = (home / "stubs/launchctl").string();
  return host;
}

// Pins `owning_app`. The outermost ".app" component names the app, so the nested LoginItems bundle
// still gives "Foo". The match is case-sensitive, so ".APP" gives none. A bare ".app" component
// gives an empty name rather than none, and a relative "Foo.app" alone also counts.
TEST(Startup, OwningAppTable) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"/Applications/Foo.app/Contents/MacOS/foo", "Foo"},
      {"/Applications/Foo.app/Contents/Library/LoginItems/Bar.app/Contents/MacOS/Bar", "Foo"},
      {"/usr/local/bin/foo", std::nullopt},
      {"/x/.app/y", ""},
      {"/x/Foo.APP/y", std::nullopt},
      {"Foo.app", "Foo"},
  };
  // The streamed program names the failing row.
  for (const auto& [program, app] : cases) EXPECT_EQ(startup::owning_app(program), app) << program;
}

// One LaunchAgents folder covers each way a job file is read: XML, binary, keys of the wrong type,
// text that does not parse, a root that is not a dictionary, names that are skipped, and a
// symlink.
TEST(Startup, LaunchAgentsOfATestHome) {
  InventoryHome home;
  const std::string agents = "Library/LaunchAgents/";
  // KeepAlive here is a dictionary, not a boolean, and the expectations below still read it as
  // `keep_alive` true.
  home.write(agents + "com.foo.agent.plist",
             xml_plist("<key>Label</key><string>com.foo.agent</string>"
                       "<key>ProgramArguments</key><array><string>/Applications/Foo.app/Contents/MacOS/foo</string>"
                       "<string>--bg</string></array><key>RunAtLoad</key><true/>"
                       "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>"));
  // Written through `binary_plist` so the binary reader is exercised. Its `Disabled` true is what
  // makes `bar.enabled` false.
  home.write(agents + "bar.plist", binary_plist(xml_plist("<key>Label</key><string>com.bar.daemon</string>"
                                                          "<key>Program</key><string>/usr/local/bin/bar</string>"
                                                          "<key>Disabled</key><true/><key>KeepAlive</key><false/>")));
  // A Label of integer type gives no label, so the name falls back to the file stem. An empty
  // ProgramArguments gives no program.
  home.write(agents + "numlabel.plist", xml_plist("<key>Label</key><integer>5</integer>"
                                                  "<key>ProgramArguments</key><array/>"));
  // A Disabled string is not taken as a switch, so `enabled` stays true. An integer first argument
  // gives no program, and with no Label key the item is not toggleable.
  home.write(agents + "odd.plist", xml_plist("<key>Disabled</key><string>yes</string>"
                                             "<key>ProgramArguments</key><array><integer>1</integer></array>"));
  // Neither this text nor the array root below parses as a dictionary, yet each still becomes an
  // item named after its file stem.
  home.write(agents + "broken.plist", "not a property list");
  home.write(agents + "array.plist",
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
  // These three names are expected to be left out. That is why seven items are counted:
  // com.foo.agent, bar, numlabel, odd, broken, array and link.
  for (const char* skipped : {"agent.PLIST", "agent.plist.bak", ".plist"}) home.write(agents + skipped, "x");
  // The link reads the same job as bar.plist but is listed as its own item that cannot be removed.
  fs::create_symlink(home / (agents + "bar.plist"), home / (agents + "link.plist"));

  const auto report = startup::startup(Env::sandboxed(Platform::macos, home.path()));
  const auto items = by_file(report.items);
  // ASSERT ends the test on a wrong count, before `items.at` can throw on a missing key.
  ASSERT_EQ(items.size(), 7u);

  // The name "Foo" comes from the app that owns the program, not from the label.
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

  // Without an owning app the label becomes the name.
  const StartupItem& bar = items.at("bar.plist");
  EXPECT_EQ(bar.name, "com.bar.daemon");
  EXPECT_EQ(bar.owner_app, std::nullopt);
  EXPECT_EQ(bar.program, "/usr/local/bin/bar");
  EXPECT_EQ(bar.enabled, false);
  EXPECT_EQ(bar.keep_alive, false);
  // A missing RunAtLoad stays unknown rather than becoming false.
  EXPECT_EQ(bar.run_at_load, std::nullopt);

  const StartupItem& num = items.at("numlabel.plist");
  EXPECT_EQ(num.label, std::nullopt);
  EXPECT_EQ(num.program, std::nullopt);
  EXPECT_EQ(num.name, "numlabel");
  EXPECT_TRUE(num.toggleable);  // the key is there, whatever its type

  // With no Label key the item cannot be switched, even though it is listed.
  const StartupItem& odd = items.at("odd.plist");
  EXPECT_EQ(odd.enabled, true);
  EXPECT_EQ(odd.program, std::nullopt);
  EXPECT_FALSE(odd.toggleable);

  // Both unreadable files get the same defaults: enabled, unknown run_at_load and keep_alive,
  // removable but not toggleable.
  for (const char* file : {"broken.plist", "array.plist"}) {
    const StartupItem& i = items.at(file);
    EXPECT_EQ(i.name, fs::path(file).stem().string()) << file;
    EXPECT_EQ(i.enabled, true) << file;
    EXPECT_EQ(i.run_at_load, std::nullopt) << file;
    EXPECT_EQ(i.keep_alive, std::nullopt) << file;
    EXPECT_FALSE(i.toggleable) << file;
    EXPECT_TRUE(i.removable) << file;
  }
  // The link is followed for reading, yet not offered for removal.
  const StartupItem& link = items.at("link.plist");
  EXPECT_FALSE(link.removable);
  EXPECT_EQ(link.label, "com.bar.daemon");  // read through the link

  // Removable first, each group by lower-cased name.
  EXPECT_EQ(names_of(report.items),
            (std::vector<std::string>{"array", "broken", "com.bar.daemon", "Foo", "numlabel", "odd", "com.bar.daemon"}));
  // The link sorts last as the only item that cannot be removed. The removable group, lower-cased,
  // runs array, broken, com.bar.daemon, foo, numlabel, odd, so bar.plist's "com.bar.daemon" sits
  // third.
  EXPECT_EQ(report.items.back().id, link.id);
}

TEST(Startup, LaunchAgentsOfTheMachineWithLaunchdSwitches) {
  InventoryHome home;
  // Builds a job file that holds only a Label.
  const auto job = [](std::string_view label) {
    return xml_plist("<key>Label</key><string>" + std::string(label) + "</string>");
  };
  home.write("Library/LaunchAgents/user.plist", job("com.user.job"));
  home.write("Library/LaunchAgents/other.plist", job("com.user.other"));
  home.write("sys/LaunchAgents/agent.plist", job("com.sys.agent"));
  home.write("sys/LaunchDaemons/daemon.plist", job("com.sys.daemon"));
  // The host points the system folders into the test folder, so system agents and daemons are
  // listed from there.
  startup::Host host = temporary_host(home);
  std::vector<std::string> asked;
  // Reports every label as disabled except com.user.other. It also records which labels were asked
  // about.
  host.launchd_disabled = [&](const std::string& label) {
    asked.push_back(label);
    return label != "com.user.other";
  };
  // `Env::make` with no variables is not a test home, so the host's folders and launchd_disabled
  // are used.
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
  // Only the two user agents were asked. The system jobs are not toggleable, and their `enabled`
  // stays true without asking.
  EXPECT_EQ(asked.size(), 2u);
}

TEST(Startup, AutostartEntriesReadTheDesktopEntryGroup) {
  InventoryHome home;
  const std::string dir = ".config/autostart/";
  // Each body follows a shared "[Desktop Entry]" header and Name line. Hidden=true wins over an
  // enabled X-GNOME key. X-GNOME false switches the item off. A capitalised "True" and a "yes" are
  // not taken as off. Keys under a Desktop Action group are ignored.
  const std::pair<std::string, std::string> files[] = {
      {"hidden.desktop", "Hidden=true\nX-GNOME-Autostart-enabled=true\n"},
      {"gnome-off.desktop", "Hidden=false\nX-GNOME-Autostart-enabled=false\n"},
      {"capital.desktop", "Hidden=True\n"},
      {"gnome-on.desktop", "X-GNOME-Autostart-enabled=yes\n"},
      {"action.desktop", "Exec=tool\n[Desktop Action quiet]\nHidden=true\nX-GNOME-Autostart-enabled=false\n"},
  };
  for (const auto& [file, body] : files) home.write(dir + file, "[Desktop Entry]\nName=" + file + "\n" + body);
  // The localised Name[es] is ignored, and Exec is kept as written, field code "%u" included.
  home.write(dir + "named.desktop", "[Desktop Entry]\nName=Sync client\nName[es]=Cliente\nExec=sync --quiet %u\n");
  // The lone byte makes the file invalid UTF-8. It is read as empty, so its Hidden=true is lost
  // and the item stays enabled under its stem name.
  home.write(dir + "latin1.desktop", "[Desktop Entry]\nName=Caf\xE9\nHidden=true\n");
  // Only ".desktop" files are listed, so seven items: five from the table plus named and latin1.
  home.write(dir + "notes.txt", "[Desktop Entry]\nName=Text\n");

  // Sandboxed on Linux, only the home's autostart folder is read.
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

// A user file with the same name as a system entry is not listed on its own. It supplies the
// system item's state, so the system foo reads disabled from the user copy's Hidden=true.
TEST(Startup, UserCopyOfASystemAutostartEntryGivesItsState) {
  InventoryHome home;
  home.write(".config/autostart/foo.desktop", "[Desktop Entry]\nName=Foo\nHidden=true\n");
  home.write(".config/autostart/mine.desktop", "[Desktop Entry]\nName=Mine\n");
  home.write("sys/autostart/foo.desktop", "[Desktop Entry]\nName=Foo\nExec=foo\n");
  home.write("sys/autostart/bar.desktop", "[Desktop Entry]\nName=bar\nExec=bar\n");
  // Three items result: mine, the system bar, and the system foo.
  const auto report = startup::startup(Env::make(Platform::linux, home.path(), {}), temporary_host(home));
  ASSERT_EQ(report.items.size(), 3u);
  // The removable user item comes first, then the system items by lower-cased name: bar, then foo.
  EXPECT_EQ(names_of(report.items), (std::vector<std::string>{"Mine", "bar", "Foo"}));
  const StartupItem& foo = report.items[2];
  EXPECT_EQ(foo.id, (home / "sys/autostart/foo.desktop").string());
  EXPECT_EQ(foo.location, StartupLocation::system_autostart);
  EXPECT_EQ(foo.enabled, false);
  EXPECT_TRUE(foo.needs_admin);
  EXPECT_FALSE(foo.removable);
  // The item needs admin and cannot be removed, yet it is toggleable, through a user copy, as the
  // last test shows.
  EXPECT_TRUE(foo.toggleable);
  EXPECT_EQ(report.items[1].enabled, true);
}

// A Windows test home is read from the Startup folder under AppData/Roaming.
TEST(Startup, StartupFolderOfAWindowsTestHome) {
  InventoryHome home;
  const std::string dir = "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/";
  // Zoom.lnk and zoom.url differ only in case, and both are listed.
  home.write(dir + "Zoom.lnk", "l");
  home.write(dir + "zoom.url", "u");
  // The count of three shows desktop.ini and Desktop.lnk are both left out.
  home.write(dir + "desktop.ini", "d");
  home.write(dir + "Desktop.lnk", "d");
  // Writing a file inside creates the subfolder Tools, which is listed as an item that cannot be
  // removed.
  home.write(dir + "Tools/readme", "r");
  const auto report = startup::startup(Env::sandboxed(Platform::windows, home.path()));
  ASSERT_EQ(report.items.size(), 3u);
  // Compared as a set, because the two names tie once lower-cased.
  EXPECT_EQ((std::set<std::string>{report.items[0].name, report.items[1].name}),
            (std::set<std::string>{"Zoom", "zoom"}));
  EXPECT_EQ(report.items[2].name, "Tools");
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

// The sort must be stable: items whose keys tie keep the order of the raw listing.
TEST(Startup, EqualKeysKeepTheListingOrder) {
  InventoryHome home;
  const std::string dir = "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/";
  home.write(dir + "Zoom.lnk", "l");
  home.write(dir + "zoom.url", "u");
  // `startup_folder_items` gives the unsorted listing, which `startup` should leave as it is for
  // Zoom/zoom.
  const auto listed = startup::startup_folder_items(Env::sandboxed(Platform::windows, home.path()));
  const auto sorted = startup::startup(Env::sandboxed(Platform::windows, home.path())).items;
  EXPECT_EQ(names_of(sorted), names_of(listed));
}

// ---- Removal --------------------------------------------------------------------

TEST(StartupRemove, RefusesUnknownAndSystemItemsAndTrashesUserItems) {
  // One user entry and one system entry, so both refusal reasons and a real removal can be
  // checked.
  InventoryHome home;
  home.write(".config/autostart/mine.desktop", "[Desktop Entry]\nName=Mine\n");
  home.write("sys/autostart/shared.desktop", "[Desktop Entry]\nName=Shared\n");
  const std::string mine = (home / ".config/autostart/mine.desktop").string();
  const Env machine = Env::make(Platform::linux, home.path(), {});
  const startup::Host host = temporary_host(home);

  // An id that matches no listed item is refused as not_found.
  auto report = startup::startup_remove(machine, mine + "x", host);
  EXPECT_EQ(report.status, startup::RemoveStatus::refused);
  EXPECT_EQ(report.reason, "not_found");
  // Differs from a real id only in letter case, and is still not found.
  report = startup::startup_remove(machine, (home / "SYS/autostart/shared.desktop").string(), host);
  EXPECT_EQ(report.reason, "not_found");  // ids compare exactly
  // The system entry exists but cannot be removed. No removal is tried, so no error is set.
  report = startup::startup_remove(machine, (home / "sys/autostart/shared.desktop").string(), host);
  EXPECT_EQ(report.reason, "not_removable");
  EXPECT_EQ(report.error, std::nullopt);

  // Under a test home the file is moved into ".sorvel-test-trash" in the home rather than deleted.
  const Env test_home = Env::sandboxed(Platform::linux, home.path());
  report = startup::startup_remove(test_home, mine);
  EXPECT_EQ(report.id, mine);
  EXPECT_EQ(report.status, startup::RemoveStatus::removed);
  EXPECT_EQ(report.reason, std::nullopt);
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/mine.desktop"));
  EXPECT_FALSE(fs::exists(mine));
}

// The test checks that the unload command receives the file path as a single argument.
TEST(StartupRemove, LaunchAgentIsUnloadedWithItsPathAsOneArgument) {
  InventoryHome home;
  StubTools tools(home / "stubs");
  // The stub fails with exit 3, and the removal still counts as done.
  tools.add("launchctl", "exit 3");  // launchd's answer does not matter
  // The name holds a space, a semicolon and a command substitution. The log and the absent "pwned"
  // file show no shell split or expanded it.
  const std::string file = "Library/LaunchAgents/a b;$(touch pwned).plist";
  home.write(file, xml_plist("<key>Label</key><string>com.a</string>"));
  startup::Host host = temporary_host(home);
  // The uid forms the launchctl domain "gui/501".
  host.uid = 501;
  const auto report = startup::startup_remove(Env::make(Platform::macos, home.path(), {}), (home / file).string(), host);
  EXPECT_EQ(report.status, startup::RemoveStatus::removed) << report.error.value_or("");
  // The stub logs each argument followed by a bar, so the whole path appears as one field.
  EXPECT_EQ(tools.log(), "launchctl|bootout|gui/501|" + (home / file).string() + "|\n");
  EXPECT_FALSE(fs::exists(home / file));
  EXPECT_FALSE(fs::exists(home / "pwned"));

  // Under a test home launchd is never asked.
  home.write(file, xml_plist("<key>Label</key><string>com.a</string>"));
  // The unchanged log shows launchctl was not run a second time, and the file lands in the test
  // trash under its own name.
  const auto sandboxed = startup::startup_remove(Env::sandboxed(Platform::macos, home.path()), (home / file).string());
  EXPECT_EQ(sandboxed.status, startup::RemoveStatus::removed);
  EXPECT_EQ(tools.log(), "launchctl|bootout|gui/501|" + (home / file).string() + "|\n");
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/a b;$(touch pwned).plist"));
}

// ---- Switching on and off ---------------------------------------------------------

namespace tw = sorvel::tweaks;
using OutcomeStatus = tw::TweakOutcome::Status;

// Builds a bare item with id equal to path and toggleable set. When `toggle_tweak` refuses such an
// item, the refusal comes from its location or label.
StartupItem listed(StartupLocation location, std::string path, std::string name) {
  StartupItem item;
  item.id = path;
  item.path = std::move(path);
  item.name = std::move(name);
  item.location = location;
  item.toggleable = true;
  return item;
}

TEST(StartupToggle, TweakPerLocation) {
  const std::string approved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
  // A time point the given number of seconds from the epoch, for fixed registry stamps.
  const auto at = [](std::int64_t seconds) { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };

  const StartupItem shortcut = listed(StartupLocation::startup_folder, "/h/Startup/Foo.lnk", "Foo");
  // A startup-folder item gives a Windows tweak whose id is "startup:" plus the path.
  const auto off = startup::toggle_tweak(shortcut, false, at(1));
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(off->id, "startup:/h/Startup/Foo.lnk");
  EXPECT_EQ(off->platform, Platform::windows);
  EXPECT_EQ(off->category, tw::TweakCategory::startup);
  EXPECT_EQ(off->title, (Localized{"Foo no se abre al iniciar", "Foo does not open at startup"}));
  EXPECT_EQ(off->description, (Localized{"Se queda instalado; solo deja de abrirse al iniciar sesión.",
                                         "It stays installed; it just stops opening when you sign in."}));
  EXPECT_EQ(off->impact, tw::Impact::low);
  EXPECT_EQ(off->reboot, tw::Reboot::logoff);
  EXPECT_FALSE(off->recommended);
  EXPECT_TRUE(off->relaunch.empty());
  EXPECT_EQ(off->requires_, tw::Requires{});
  // The approval value sits in HKCU under the StartupFolder key and is named by the file name
  // "Foo.lnk".
  const std::vector<tw::Action> off_action{tw::action::Registry{
      tw::Hive::HKCU, approved + "StartupFolder", "Foo.lnk",
      tw::reg::Binary{{3, 0, 0, 0, 128, 22, 215, 213, 222, 177, 157, 1}}}};
  EXPECT_EQ(off->actions, off_action);
  // Switching on writes a different value with the same key and name.
  const auto on = startup::toggle_tweak(shortcut, true, at(1));
  EXPECT_EQ(std::get<tw::action::Registry>(on->actions[0]).value,
            tw::RegValue(tw::reg::Binary{{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
  // A clock before 1970 stamps the file time of 1970 itself.
  const auto early = startup::toggle_tweak(shortcut, false, at(-5));
  EXPECT_EQ(std::get<tw::action::Registry>(early->actions[0]).value,
            tw::RegValue(tw::reg::Binary{{3, 0, 0, 0, 0, 128, 62, 213, 222, 177, 157, 1}}));

  StartupItem agent = listed(StartupLocation::user_launch_agent, "/h/a.plist", "com.foo.agent");
  agent.label = "com.foo.agent";
  agent.owner_app = "Foo";
  // The title uses `owner_app` "Foo", not the item name. The action switches the label in launchd.
  const auto agent_tweak = startup::toggle_tweak(agent, false);
  EXPECT_EQ(agent_tweak->platform, Platform::macos);
  EXPECT_EQ(agent_tweak->actions, (std::vector<tw::Action>{tw::action::Launchd{"com.foo.agent", false}}));
  EXPECT_EQ(agent_tweak->title.en, "Foo does not open at startup");
  // With no label there is no launchd job to switch, so there is no tweak.
  agent.label.reset();
  EXPECT_EQ(startup::toggle_tweak(agent, false), std::nullopt);  // a label that is not a string

  // A system autostart entry gives a Linux tweak keyed by the file name alone.
  const auto entry = startup::toggle_tweak(listed(StartupLocation::system_autostart, "/etc/xdg/autostart/foo.desktop", "Foo"), true);
  EXPECT_EQ(entry->platform, Platform::linux);
  EXPECT_EQ(entry->actions, (std::vector<tw::Action>{tw::action::Autostart{"foo.desktop", true}}));

  // A machine Run item is approved in HKLM under the "Run" key, with the item's name as the value
  // name.
  const auto run = startup::toggle_tweak(listed(StartupLocation::registry_machine_run, "x", "Updater"), true);
  EXPECT_EQ(std::get<tw::action::Registry>(run->actions[0]).hive, tw::Hive::HKLM);
  EXPECT_EQ(std::get<tw::action::Registry>(run->actions[0]).key, approved + "Run");
  EXPECT_EQ(std::get<tw::action::Registry>(run->actions[0]).name, "Updater");

  // These locations have no tweak even when toggleable.
  for (const auto location : {StartupLocation::system_launch_agent, StartupLocation::system_launch_daemon,
                              StartupLocation::registry_user_run_once}) {
    EXPECT_EQ(startup::toggle_tweak(listed(location, "/x", "x"), false), std::nullopt);
  }
  // A location that can be switched still yields nothing when the item is not toggleable.
  StartupItem fixed = listed(StartupLocation::user_autostart, "/x.desktop", "x");
  fixed.toggleable = false;
  EXPECT_EQ(startup::toggle_tweak(fixed, false), std::nullopt);
}

// For launchd an absent value reads off, but for a registry approval an absent value reads on. A
// dword reads on whatever its data.
TEST(StartupToggle, SwitchedOnReadsEachKindOfValue) {
  const tw::Location job = tw::location::Launchd{"a"};
  const tw::Location approval = tw::location::Registry{tw::Hive::HKCU, "k", "n"};
  const auto binary = [](std::vector<int> data) {
    return tw::Observed::present(nlohmann::json{{"type", "binary"}, {"data", data}});
  };
  EXPECT_TRUE(startup::switched_on(job, tw::Observed::present({{"enabled", true}})));
  EXPECT_FALSE(startup::switched_on(job, tw::Observed::present({{"enabled", false}})));
  EXPECT_FALSE(startup::switched_on(job, tw::Observed::absent()));
  EXPECT_TRUE(startup::switched_on(approval, tw::Observed::absent()));
  // These three cases pin which binary data reads as on and which as off.
  EXPECT_TRUE(startup::switched_on(approval, binary({2, 0, 0, 0})));
  EXPECT_TRUE(startup::switched_on(approval, binary({6})));
  EXPECT_FALSE(startup::switched_on(approval, binary({3, 1, 2})));
  EXPECT_TRUE(startup::switched_on(approval, tw::Observed::present(nlohmann::json{{"type", "dword"}, {"data", 3}})));
}

// Runs startup-toggle on a test home and gives the outcome's status with
// the item's listed state afterwards.
struct Toggled {
  // The outcome status, and the item's `enabled` after relisting; unset if the id is no longer
  // listed.
  OutcomeStatus status;
  std::optional<bool> enabled;
  bool operator==(const Toggled&) const = default;
};

// Runs `startup_toggle`, checks for one outcome with id "startup:" plus the id, then lists again
// to read the item's state.
Toggled toggle(const Env& env, const std::string& id, bool on) {
  const tw::TweakReport report = startup::startup_toggle(env, id, on);
  EXPECT_EQ(report.outcomes.size(), 1u);
  EXPECT_EQ(report.outcomes[0].id, "startup:" + id);
  std::optional<bool> enabled;
  for (const auto& i : startup::startup(env).items) {
    if (i.id == id) enabled = i.enabled;
  }
  return {report.outcomes[0].status, enabled};
}

TEST(StartupToggle, EachSwitchDoesWhatItSaysAndTheListingFollows) {
  InventoryHome home;
  home.write(".config/autostart/sync.desktop", "[Desktop Entry]\nName=Sync\nExec=sync\n");
  home.write("Library/LaunchAgents/com.foo.agent.plist", xml_plist("<key>Label</key><string>com.foo.agent</string>"));
  home.write("AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Chat.lnk", "l");
  const std::vector<std::pair<Platform, std::string>> items = {
      {Platform::linux, (home / ".config/autostart/sync.desktop").string()},
      {Platform::macos, (home / "Library/LaunchAgents/com.foo.agent.plist").string()},
      {Platform::windows, (home / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Chat.lnk").string()},
  };
  const fs::path journal = home / ".sorvel/tweaks-journal.json";
  // Each platform runs the same cycle. On while on is already_applied, off is applied and
  // journalled, off again is already_applied, on is undone and clears the journal entry, and on
  // again is already_applied.
  for (const auto& [platform, id] : items) {
    // Each platform's Env reads its own file from the same home.
    const Env env = Env::sandboxed(platform, home.path());
    EXPECT_EQ(toggle(env, id, true), (Toggled{OutcomeStatus::already_applied, true})) << id;
    EXPECT_EQ(toggle(env, id, false), (Toggled{OutcomeStatus::applied, false})) << id;
    EXPECT_NE(tw::Journal::load(journal).entry("startup:" + id), nullptr) << id;
    // A second --off leaves it off.
    EXPECT_EQ(toggle(env, id, false), (Toggled{OutcomeStatus::already_applied, false})) << id;
    EXPECT_EQ(toggle(env, id, true), (Toggled{OutcomeStatus::undone, true})) << id;
    // Undoing removes the journal entry rather than adding one.
    EXPECT_EQ(tw::Journal::load(journal).entry("startup:" + id), nullptr) << id;
    EXPECT_EQ(toggle(env, id, true), (Toggled{OutcomeStatus::already_applied, true})) << id;
  }
  // The files themselves were never touched.
  EXPECT_EQ(home.read(".config/autostart/sync.desktop"), "[Desktop Entry]\nName=Sync\nExec=sync\n");
}

// The entry is off in its own file through Hidden=true.
TEST(StartupToggle, ItemSwitchedOffInItsFileIsSwitchedOnAndBackOff) {
  InventoryHome home;
  home.write(".config/autostart/quiet.desktop", "[Desktop Entry]\nName=Quiet\nHidden=true\n");
  const Env env = Env::sandboxed(Platform::linux, home.path());
  const std::string id = (home / ".config/autostart/quiet.desktop").string();
  // Off is already the state, so nothing is applied.
  EXPECT_EQ(toggle(env, id, false), (Toggled{OutcomeStatus::already_applied, false}));
  // No simulated system state was written for the no-op.
  EXPECT_FALSE(fs::exists(home / ".sorvel/sim-system.json"));  // nothing was written
  EXPECT_EQ(toggle(env, id, true), (Toggled{OutcomeStatus::applied, true}));
  const tw::Journal journal = tw::Journal::load(home / ".sorvel/tweaks-journal.json");
  ASSERT_NE(journal.entry("startup:" + id), nullptr);
  // The journal keeps the state before the switch, so a later off undoes the change rather than
  // applying a new one.
  EXPECT_EQ(journal.entry("startup:" + id)->changes[0].previous, tw::Observed::present({{"enabled", false}}));
  EXPECT_EQ(toggle(env, id, false), (Toggled{OutcomeStatus::undone, false}));
}

TEST(StartupToggle, UnknownAndUnswitchableItems) {
  InventoryHome home;
  // The integer label is listed but cannot be switched, which gives not_applicable rather than
  // unknown_tweak.
  home.write("Library/LaunchAgents/num.plist", xml_plist("<key>Label</key><integer>1</integer>"));
  home.write("Library/LaunchAgents/ok.plist", xml_plist("<key>Label</key><string>ok</string>"));
  const Env env = Env::sandboxed(Platform::macos, home.path());
  const std::string ok = (home / "Library/LaunchAgents/ok.plist").string();
  std::string upper = ok;
  // Upper-cases "ok" before ".plist". In ".../ok.plist" the last 8 characters are "ok.plist", so
  // index size−8 is the 'o' and 2 characters are replaced.
  upper.replace(upper.size() - 8, 2, "OK");
  for (const auto& [id, status] : std::vector<std::pair<std::string, OutcomeStatus>>{
           {"nothing", OutcomeStatus::unknown_tweak},
           {upper, OutcomeStatus::unknown_tweak},  // ids compare exactly
           {(home / "Library/LaunchAgents/num.plist").string(), OutcomeStatus::not_applicable}}) {
    const auto report = startup::startup_toggle(env, id, false);
    ASSERT_EQ(report.outcomes.size(), 1u);
    // Every refusal has no detail and the last field false.
    EXPECT_EQ(report.outcomes[0], (tw::TweakOutcome{"startup:" + id, status, std::nullopt, false})) << id;
    // A refusal asks for no reboot and makes no restore point.
    EXPECT_EQ(report.reboot, tw::Reboot::none);
    EXPECT_EQ(report.restore_point, std::nullopt);
  }
  // No refusal writes a journal or anything else under ".sorvel".
  EXPECT_FALSE(fs::exists(home / ".sorvel"));
}

// Hidden appears only in an action group, so the system entry reads on at first.
TEST(StartupToggle, MachineEntryWithHiddenOnlyInAnActionGroupSwitchesOffAndOn) {
  InventoryHome home;
  const std::string system_text = "[Desktop Entry]\nName=Foo\nExec=foo\n[Desktop Action quiet]\nHidden=true\n";
  home.write("sys/autostart/foo.desktop", system_text);
  const Env env = Env::make(Platform::linux, home.path(), {});
  const startup::Host host = temporary_host(home);
  // The real system writer is pointed at the test folders, so the user copy is written under
  // home/.config.
  tw::RealSystem::Options options;
  options.platform = Platform::linux;
  options.config_dir = home / ".config";
  options.system_autostart_dir = home / "sys/autostart";
  // A fresh Tweaks service for each run, all sharing one journal file in the home.
  const auto service = [&] {
    return tw::Tweaks(env, {}, home / "journal.json", std::make_unique<tw::RealSystem>(options));
  };
  const std::string id = (home / "sys/autostart/foo.desktop").string();
  // Toggles the entry, then lists again with the same host; the system entry stays the only item.
  const auto run = [&](bool on) {
    auto s = service();
    const auto report = startup::startup_toggle(env, id, on, host, s);
    const auto items = startup::startup(env, host).items;
    EXPECT_EQ(items.size(), 1u);
    return Toggled{report.outcomes.at(0).status, items.at(0).enabled};
  };
  EXPECT_EQ(run(false), (Toggled{OutcomeStatus::applied, false}));
  // Switching off writes a user copy of the system file with Hidden=true added to the Desktop
  // Entry group, keeping the action group as it was.
  EXPECT_EQ(home.read(".config/autostart/foo.desktop"),
            "[Desktop Entry]\nName=Foo\nExec=foo\nHidden=true\n[Desktop Action quiet]\nHidden=true\n");
  EXPECT_EQ(run(false), (Toggled{OutcomeStatus::already_applied, false}));
  EXPECT_EQ(run(true), (Toggled{OutcomeStatus::undone, true}));
  // The system file is never changed; only the user copy carries the state.
  EXPECT_FALSE(fs::exists(home / ".config/autostart/foo.desktop"));  // the user's copy is gone again
  EXPECT_EQ(home.read("sys/autostart/foo.desktop"), system_text);
}

}  // namespace
