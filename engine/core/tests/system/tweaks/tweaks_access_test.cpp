// The real system's access layer on canned tool output: preferences, launch
// jobs, relaunches and restore points on macOS, restore points on Windows
// (exact script texts), GNOME settings and autostart entries on Linux (temp
// folders standing in for the configuration and system folders).
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "cli/tests/engine_runner.h"
#include "core/base/file_reader.h"
#include "core/base/json_read.h"
#include "core/base/runners.h"
#include "core/system/tweaks/restore.h"
#include "core/tests/system/tweaks/tweaks_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace tw = sorvel::tweaks;
using sorvel::Platform;
using sorvel::process::Result;
using sorvel::test::present;
using nlohmann::json_literals::operator""_json;
using Status = tw::RestorePointReport::Status;

// Builds the Result of a process that started and exited with the given code and outputs; ok is
// the exit-0 form, whose out stands in for a tool's stdout.
Result finished(int code, std::string out = {}, std::string err = {}) {
  Result r;
  r.started = true;
  r.exit_code = code;
  r.out = std::move(out);
  r.err = std::move(err);
  return r;
}
Result ok(std::string out = {}) { return finished(0, std::move(out)); }
// A run that never started: only start_error is set, and the tests expect that text to surface as
// the failure message.
Result not_started() {
  Result r;
  r.start_error = "No such file or directory";
  return r;
}

// Stands in for the tools: records every command and answers from a queue
// (a successful run with no output once the queue is empty).
struct Tools {
  // Every argv passed to run, in call order, so tests can compare the exact commands.
  std::vector<std::vector<std::string>> calls;
  // Answers are taken front first, one per command, so they must be queued in the order the code
  // under test runs its tools.
  std::deque<Result> answers;

  // The run callback captures this, so the Tools object must outlive every RealSystem it returns.
  // uid 501 shows up in the launchctl domains as gui/501, and an empty system_dir leaves the
  // default system autostart folder in place.
  tw::RealSystem system(Platform platform, std::optional<fs::path> config = {}, fs::path system_dir = {}) {
    tw::RealSystem::Options o;
    o.platform = platform;
    o.config_dir = std::move(config);
    if (!system_dir.empty()) o.system_autostart_dir = std::move(system_dir);
    o.uid = 501;
    o.run = [this](const std::vector<std::string>& argv) {
      calls.push_back(argv);
      // An empty queue answers success with no output, which lets writes that expect nothing back
      // pass without queued answers.
      if (answers.empty()) return ok();
      Result r = answers.front();
      answers.pop_front();
      return r;
    };
    return tw::RealSystem(o);
  }
};

// ---- Dispatch ------------------------------------------------------------------

TEST(RealSystem, KindsOfOtherPlatformsAndWindowsKindsAreNotApplicable) {
  // Registry, service, task and power-setting locations are refused on all three platforms here,
  // Windows included, and each pairing below is refused on the platform its kind does not belong
  // to.
  const tw::Location windows_kinds[] = {tw::location::Registry{tw::Hive::HKCU, "K", "N"}, tw::location::Service{"S"},
                                        tw::location::ScheduledTask{"\\T"}, tw::location::PowerSetting{"a", "b"}};
  const std::pair<Platform, tw::Location> foreign[] = {
      {Platform::linux, tw::location::Defaults{"com.x", "k"}}, {Platform::linux, tw::location::Launchd{"com.x"}},
      {Platform::macos, tw::location::Gsettings{"s", "k"}},   {Platform::macos, tw::location::Autostart{"a.desktop"}},
      {Platform::windows, tw::location::Gsettings{"s", "k"}}, {Platform::windows, tw::location::Defaults{"d", "k"}},
  };
  Tools tools;
  for (const Platform p : {Platform::windows, Platform::macos, Platform::linux}) {
    tw::RealSystem sys = tools.system(p);
    for (const auto& l : windows_kinds) {
      // Reads and writes alike return not_applicable, and writes are refused whether they would
      // remove or set a value.
      EXPECT_EQ(sys.read(l), tw::ReadResult(tw::AccessError::not_applicable()));
      EXPECT_EQ(sys.write(l, tw::Observed::absent()), tw::AccessError::not_applicable());
    }
  }
  for (const auto& [p, l] : foreign) {
    tw::RealSystem sys = tools.system(p);
    EXPECT_EQ(sys.read(l), tw::ReadResult(tw::AccessError::not_applicable()));
    EXPECT_EQ(sys.write(l, present(true)), tw::AccessError::not_applicable());
  }
  // Every refusal happens before any tool runs, since the shared Tools recorded no command.
  EXPECT_TRUE(tools.calls.empty());
}

// Marker matching ignores case and covers several languages, an HRESULT text and phrases about
// administrators or privileges; a bare "error 5" or empty text is no marker.
TEST(RealSystem, PermissionMarkersAndCommandErrors) {
  const std::pair<std::string, bool> cases[] = {
      {"Access is DENIED.", true},   {"Operation not permitted", true}, {"Acceso DENEGADO", true},
      {"Zugriff verweigert", true},  {"ACCÈS REFUSÉ", true},           {"HRESULT 0x80070005", true},
      {"Run as Administrator", true}, {"requires privileges", true},   {"error 5", false},
      {"", false},
  };
  for (const auto& [text, denied] : cases) EXPECT_EQ(tw::is_access_denied(text), denied) << text;
  // A marker in stderr turns a failed command into needs_admin; otherwise stderr trimmed of
  // surrounding whitespace becomes the message, which is empty when stderr is.
  EXPECT_EQ(tw::command_error(finished(1, " partial ", "Permission denied\n")), tw::AccessError::needs_admin());
  EXPECT_EQ(tw::command_error(finished(1, "", "  No such key\n")), tw::AccessError::failed("No such key"));
  EXPECT_EQ(tw::command_error(finished(1)), tw::AccessError::failed(""));
}

// ---- macOS preferences -------------------------------------------------------------

constexpr std::string_view exported = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>flag</key><false/>
  <key>count</key><integer>2</integer>
  <key>negative</key><integer>-3</integer>
  <key>huge</key><integer>18446744073709551615</integer>
  <key>ratio</key><real>0.5</real>
  <key>name</key><string>Señal</string>
  <key>list</key><array><string>a</string></array>
  <key>blob</key><data>AAE=</data>
</dict>
</plist>
)";

// Each read exports the whole domain with defaults export to stdout and looks the key up in that
// plist, one command per read whatever the key.
TEST(RealSystem, PreferencesAreReadFromTheDomainsExport) {
  // Only plain scalars come back, as type and data: an integer beyond the signed 64-bit range
  // reads as 0, arrays and data blobs are refused as not simple, and a missing key is absent
  // rather than an error.
  const std::pair<std::string, tw::ReadResult> cases[] = {
      {"flag", present(R"({"type": "bool", "data": false})"_json)},
      {"count", present(R"({"type": "int", "data": 2})"_json)},
      {"negative", present(R"({"type": "int", "data": -3})"_json)},
      {"huge", present(R"({"type": "int", "data": 0})"_json)},
      {"ratio", present(R"({"type": "float", "data": 0.5})"_json)},
      {"name", present(R"({"type": "string", "data": "Señal"})"_json)},
      {"list", tw::AccessError::failed("el valor de list no es un tipo simple")},
      {"blob", tw::AccessError::failed("el valor de blob no es un tipo simple")},
      {"missing", tw::Observed::absent()},
  };
  for (const auto& [key, expected] : cases) {
    Tools tools;
    tools.answers = {ok(std::string(exported))};
    EXPECT_EQ(tools.system(Platform::macos).read(tw::location::Defaults{"com.x", key}), expected) << key;
    EXPECT_EQ(tools.calls, (std::vector<std::vector<std::string>>{{"/usr/bin/defaults", "export", "com.x", "-"}}));
  }
  // A nonexistent domain (exit 1 with that stderr) counts as absent, a tool that never starts
  // passes its start error through, unreadable output fails, and a plist whose root is not a
  // dictionary reads as absent.
  const std::pair<Result, tw::ReadResult> outcomes[] = {
      {finished(1, "", "Domain com.x does not exist"), tw::Observed::absent()},
      {not_started(), tw::AccessError::failed("No such file or directory")},
      {ok("not a property list"), tw::AccessError::failed("la lista de propiedades exportada no se puede leer")},
      {ok(R"(<plist version="1.0"><array/></plist>)"), tw::Observed::absent()},
  };
  for (const auto& [answer, expected] : outcomes) {
    Tools tools;
    tools.answers = {answer};
    EXPECT_EQ(tools.system(Platform::macos).read(tw::location::Defaults{"com.x", "k"}), expected) << answer.out;
  }
}

// Writes run defaults write with a type flag and the value as text. Floats print in the shortest
// plain form without an exponent, so 2.0 becomes 2 and 1e21 is spelled out in full. A value may
// also be given as a two-element array of type and data.
TEST(RealSystem, PreferenceWrites) {
  const tw::location::Defaults at{"com.apple.dock", "autohide-delay"};
  const std::pair<nlohmann::json, std::vector<std::string>> writes[] = {
      {R"({"type": "float", "data": 2.0})"_json, {"-float", "2"}},
      {R"({"type": "float", "data": 0.0001})"_json, {"-float", "0.0001"}},
      {R"({"type": "float", "data": 1e21})"_json, {"-float", "1000000000000000000000"}},
      {R"({"type": "bool", "data": false})"_json, {"-bool", "false"}},
      {R"({"type": "int", "data": -3})"_json, {"-int", "-3"}},
      {R"(["string", "a b"])"_json, {"-string", "a b"}},
  };
  for (const auto& [value, args] : writes) {
    Tools tools;
    // A successful write returns no error and runs exactly one command.
    EXPECT_EQ(tools.system(Platform::macos).write(at, present(value)), std::nullopt);
    std::vector<std::string> expected = {"/usr/bin/defaults", "write", "com.apple.dock", "autohide-delay"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(tools.calls, std::vector<std::vector<std::string>>{expected}) << value.dump();
  }

  Tools tools;
  tw::RealSystem sys = tools.system(Platform::macos);
  // A value that is no preference value: its reader's message, nothing runs.
  EXPECT_EQ(sys.write(at, present(R"({"type": "int", "data": 1.5})"_json)),
            tw::AccessError::failed("invalid type: floating point `1.5`, expected i64"));
  EXPECT_TRUE(tools.calls.empty());
  // A failed write with a permission marker.
  tools.answers = {finished(1, "", "Could not write domain; Operation not permitted\n")};
  EXPECT_EQ(sys.write(at, present(R"({"type": "bool", "data": true})"_json)), tw::AccessError::needs_admin());

  // Deleting: a key already missing is done, even though the delete fails.
  tools.calls.clear();
  // After a failed delete the domain is exported again to look for the key; autohide-delay is not
  // in the export.
  tools.answers = {finished(1, "", "Domain (com.apple.dock) not found.\n"), ok(std::string(exported))};
  EXPECT_EQ(sys.write(at, tw::Observed::absent()), std::nullopt);
  EXPECT_EQ(tools.calls, (std::vector<std::vector<std::string>>{
                             {"/usr/bin/defaults", "delete", "com.apple.dock", "autohide-delay"},
                             {"/usr/bin/defaults", "export", "com.apple.dock", "-"}}));
  // ... but a key still there is the delete's failure.
  tools.answers = {finished(1, "", "  cannot delete\n"), ok(std::string(exported))};
  // count is still in the export, so the delete's stderr, trimmed, is returned.
  EXPECT_EQ(sys.write(tw::location::Defaults{"com.apple.dock", "count"}, tw::Observed::absent()),
            tw::AccessError::failed("cannot delete"));
}

// A domain with a slash or backslash, a dot or double dot, or an empty one is refused with the
// same message for read and write, before any command runs.
TEST(RealSystem, PreferenceDomainsMustNotBePaths) {
  Tools tools;
  tw::RealSystem sys = tools.system(Platform::macos);
  for (const std::string domain : {"/Library/Preferences/com.x", "..", ".", "a\\b", ""}) {
    const tw::location::Defaults at{domain, "k"};
    const tw::AccessError refused = tw::AccessError::failed("nombre de archivo no válido: " + domain);
    EXPECT_EQ(sys.read(at), tw::ReadResult(refused));
    EXPECT_EQ(sys.write(at, present(R"({"type": "bool", "data": true})"_json)), refused);
  }
  EXPECT_TRUE(tools.calls.empty());
}

// ---- macOS launch jobs and relaunches ---------------------------------------------------

TEST(RealSystem, LaunchJobSwitches) {
  // Lines of launchctl print-disabled: a quoted label, =>, and a state word.
  const std::string listing =
      "disabled services = {\n"
      "\t\"com.example.agent\" => disabled\n"
      "\t\"com.other\" => enabled\n"
      "\t\"com.old\" => true\n"
      "\t\"com.twice\" => false\n"
      "\t\"com.twice\" => true\n"
      "}\n";
  // disabled and true mark a label disabled, enabled and false do not. Labels match whole, so
  // com.example is not com.example.agent. For the label listed twice, the result follows the later
  // line, and an unlisted label counts as enabled.
  const std::pair<std::string, bool> cases[] = {
      {"com.example.agent", true}, {"com.example", false}, {"com.other", false},
      {"com.old", true},           {"com.twice", true},    {"com.absent", false},
  };
  for (const auto& [label, disabled] : cases) {
    EXPECT_EQ(tw::is_label_disabled(listing, label), disabled) << label;
    Tools tools;
    // The listing is read whatever the exit status.
    tools.answers = {finished(1, listing)};
    // The read asks about the gui/501 domain and answers an object whose enabled is the opposite
    // of the disabled state.
    EXPECT_EQ(tools.system(Platform::macos).read(tw::location::Launchd{label}),
              tw::ReadResult(present({{"enabled", !disabled}})));
    EXPECT_EQ(tools.calls, (std::vector<std::vector<std::string>>{{"/bin/launchctl", "print-disabled", "gui/501"}}));
  }

  // Writes run launchctl enable or disable on gui/501/<label>; an explicit JSON false or an absent
  // value disables, and anything else, an empty object included, enables.
  const std::pair<tw::Observed, std::string> writes[] = {
      {present({{"enabled", true}}), "enable"},
      {present({{"enabled", false}}), "disable"},
      {present({{"enabled", "no"}}), "enable"},  // only the JSON false disables
      {present(nlohmann::json::object()), "enable"},
      {tw::Observed::absent(), "disable"},
  };
  for (const auto& [value, verb] : writes) {
    Tools tools;
    EXPECT_EQ(tools.system(Platform::macos).write(tw::location::Launchd{"com.x"}, value), std::nullopt);
    EXPECT_EQ(tools.calls, (std::vector<std::vector<std::string>>{{"/bin/launchctl", verb, "gui/501/com.x"}}));
  }
  Tools tools;
  // A launchctl that never starts makes the read fail with its start error.
  tools.answers = {not_started()};
  EXPECT_EQ(tools.system(Platform::macos).read(tw::location::Launchd{"com.x"}),
            tw::ReadResult(tw::AccessError::failed("No such file or directory")));
}

TEST(RealSystem, RelaunchesRunOnlyOnMacos) {
  // The queued failure never surfaces, since relaunch reports nothing; only the macOS call reaches
  // a tool, as killall with the app name.
  Tools tools;
  tools.answers = {not_started()};  // ignored
  tools.system(Platform::macos).relaunch(tw::RelaunchApp::SystemUIServer);
  tools.system(Platform::linux).relaunch(tw::RelaunchApp::Dock);
  tools.system(Platform::windows).relaunch(tw::RelaunchApp::Dock);
  EXPECT_EQ(tools.calls, (std::vector<std::vector<std::string>>{{"/usr/bin/killall", "SystemUIServer"}}));
}

// ---- Restore points --------------------------------------------------------------------

TEST(RestorePoints, WindowsScriptsExactly) {
  // The listing maps each point to id, description and a round-trip ISO 8601 creation time and
  // prints them as compact JSON, with errors silenced so a failure yields no points.
  EXPECT_EQ(tw::restore_list_script(),
            "Get-ComputerRestorePoint -ErrorAction SilentlyContinue | ForEach-Object { [pscustomobject]@{ id = "
            "[string]$_.SequenceNumber; description = $_.Description; created = "
            "$_.ConvertToDateTime($_.CreationTime).ToString('o') } } | ConvertTo-Json -Compress");
  // Enable and create print one stdout line, OK, RECENT or ERR:<HResult>:<message>, which the
  // report parsing below reads; in the create script a warning captured in w is reported as RECENT
  // instead of OK.
  EXPECT_EQ(tw::restore_enable_script(),
            R"(try { Enable-ComputerRestore -Drive "$env:SystemDrive\" -ErrorAction Stop; 'OK' } catch { 'ERR:' + $_.Exception.HResult + ':' + $_.Exception.Message })");
  // Every single-quote mark of the description is doubled inside the literal.
  EXPECT_EQ(tw::restore_create_script("Antes d\u2019ajustar: it's"),
            "try { Checkpoint-Computer -Description 'Antes d\u2019\u2019ajustar: it''s' -RestorePointType "
            "MODIFY_SETTINGS -WarningVariable w -WarningAction SilentlyContinue -ErrorAction Stop; if ($w) { "
            "'RECENT' } else { 'OK' } } catch { 'ERR:' + $_.Exception.HResult + ':' + $_.Exception.Message }");

  // The scripts go to PowerShell as encoded commands.
  Tools tools;
  // Each call runs its script through powershell_argv, in the order made: list, create, enable.
  tw::RealSystem sys = tools.system(Platform::windows);
  sys.restore_points();
  sys.create_restore_point("Sorvel");
  sys.enable_restore_points();
  EXPECT_EQ(tools.calls, (std::vector<std::vector<std::string>>{
                             sorvel::runners::powershell_argv(tw::restore_list_script()),
                             sorvel::runners::powershell_argv(tw::restore_create_script("Sorvel")),
                             sorvel::runners::powershell_argv(tw::restore_enable_script())}));
}

TEST(RestorePoints, WindowsListing) {
  // Creation times stay the text PowerShell printed; they are not parsed.
  const tw::RestorePoint one{"12", "Sorvel", "2025-03-14T09:15:30.0000000+01:00"};
  // A JSON array gives one point per element, a null created becomes an empty optional and unknown
  // fields are ignored, and a single point may arrive as a bare object with surrounding
  // whitespace. Blank or non-JSON output, a failed or unstarted run, and any element of the wrong
  // shape all give an empty list.
  const std::pair<Result, std::vector<tw::RestorePoint>> cases[] = {
      {ok(R"([{"id":"12","description":"Sorvel","created":"2025-03-14T09:15:30.0000000+01:00"},{"id":"13","description":"b","created":null,"extra":1}])"),
       {one, {"13", "b", {}}}},
      // One point is printed as a bare object.
      {ok(" {\"id\":\"12\",\"description\":\"Sorvel\",\"created\":\"2025-03-14T09:15:30.0000000+01:00\"}\r\n"), {one}},
      {ok("\n"), {}},
      {ok("not json"), {}},
      {ok(R"([{"id":"12","description":"Sorvel"},{"id":13,"description":"b"}])"), {}},  // one bad element
      {finished(1, "", "Get-ComputerRestorePoint: not recognized"), {}},
      {not_started(), {}},
  };
  for (const auto& [answer, points] : cases) {
    Tools tools;
    tools.answers = {answer};
    // Even on failure the list still reports system_restore as supported; only the points differ.
    EXPECT_EQ(tools.system(Platform::windows).restore_points(),
              (tw::RestorePointList{tw::RestoreKind::system_restore, true, points}))
        << answer.out;
  }
}

// OK and RECENT are recognised despite a trailing CRLF. Each ERR line keeps the whole line as its
// detail and is sorted by its HResult and message into disabled, needs_admin or failed. A failed
// process reports trimmed stderr instead, with a permission marker giving needs_admin.
TEST(RestorePoints, WindowsScriptAnswers) {
  const std::pair<Result, tw::RestorePointReport> cases[] = {
      {ok("OK\r\n"), {tw::RestoreKind::system_restore, Status::created, {}}},
      {ok("RECENT"), {tw::RestoreKind::system_restore, Status::recent_exists, {}}},
      {ok("ERR:-2147212542:System Restore is disabled"),
       {tw::RestoreKind::system_restore, Status::disabled, "ERR:-2147212542:System Restore is disabled"}},
      {ok("ERR:1:error 0x80042302, access denied"),
       {tw::RestoreKind::system_restore, Status::disabled, "ERR:1:error 0x80042302, access denied"}},
      {ok("ERR:-2147024891:Oops"), {tw::RestoreKind::system_restore, Status::needs_admin, "ERR:-2147024891:Oops"}},
      {ok("ERR:-1:Something else"), {tw::RestoreKind::system_restore, Status::failed, "ERR:-1:Something else"}},
      {finished(1, "", " Access is denied. \n"), {tw::RestoreKind::system_restore, Status::needs_admin, "Access is denied."}},
      {finished(1, "", " boom \n"), {tw::RestoreKind::system_restore, Status::failed, "boom"}},
      {finished(1), {tw::RestoreKind::system_restore, Status::failed, ""}},
      {not_started(), {tw::RestoreKind::system_restore, Status::failed, "No such file or directory"}},
  };
  for (const auto& [answer, report] : cases) {
    Tools tools;
    // Two copies are queued because create and enable each run once and are expected to read the
    // same answer identically.
    tools.answers = {answer, answer};
    tw::RealSystem sys = tools.system(Platform::windows);
    EXPECT_EQ(sys.create_restore_point("d"), report) << answer.out << answer.err;
    EXPECT_EQ(sys.enable_restore_points(), report) << answer.out << answer.err;
  }
}

TEST(RestorePoints, MacosSnapshots) {
  // A YYYY-MM-DD-HHMMSS stamp in the name becomes an ISO time without a zone. A stamp with a digit
  // short, a field missing or non-digit bytes still yields a point, only without created.
  const std::pair<std::string, std::optional<std::string>> lines[] = {
      {"com.apple.TimeMachine.2025-03-14-091530.local", "2025-03-14T09:15:30"},
      {"com.apple.TimeMachine.2025-03-14-09153.local", std::nullopt},
      {"com.apple.TimeMachine.2025-03-091530.local", std::nullopt},
      {"com.apple.TimeMachine.a-b-c-dd\xC3\xA9" "ee.local", std::nullopt},
  };
  for (const auto& [line, created] : lines) {
    const auto point = tw::snapshot_point(line);
    ASSERT_TRUE(point) << line;
    EXPECT_EQ(*point, (tw::RestorePoint{line, "Instantánea local de Time Machine", created}));
  }
  // A line is a point only when it starts with the TimeMachine prefix and ends in .local with
  // something between; headers, blank lines and other prefixes are not.
  for (const std::string line : {"Snapshots for disk /:", "", "com.apple.TimeMachine.2025-03-14-091530",
                                 "com.apple.TimeMachine.local", "other.2025-03-14-091530.local"})
    EXPECT_FALSE(tw::snapshot_point(line)) << line;

  Tools tools;
  // The listlocalsnapshots output is parsed even with exit 1; lines are trimmed before matching,
  // and the header and blank line are skipped.
  tools.answers = {finished(1,
                            "Snapshots for disk /:\n  com.apple.TimeMachine.2025-03-14-091530.local  \n\n"
                            "com.apple.TimeMachine.2025-03-15-101010.local\n")};
  tw::RealSystem sys = tools.system(Platform::macos);
  const tw::RestorePointList list = sys.restore_points();
  EXPECT_EQ(list.kind, tw::RestoreKind::apfs_snapshot);
  EXPECT_TRUE(list.supported);
  ASSERT_EQ(list.points.size(), 2u);
  EXPECT_EQ(list.points[1].created, "2025-03-15T10:10:10");

  // Four create calls take these answers in turn. Exit 0 creates, and a permission marker gives
  // needs_admin. A failure with only stdout reports that stdout, and a tool that never starts
  // reports its start error. The description never reaches tmutil.
  tools.answers = {ok(), finished(1, "", "Operation not permitted\n"), finished(75, "x"), not_started()};
  EXPECT_EQ(sys.create_restore_point("ignored"), (tw::RestorePointReport{tw::RestoreKind::apfs_snapshot, Status::created, {}}));
  EXPECT_EQ(sys.create_restore_point("ignored"),
            (tw::RestorePointReport{tw::RestoreKind::apfs_snapshot, Status::needs_admin, "Operation not permitted"}));
  EXPECT_EQ(sys.create_restore_point("ignored"), (tw::RestorePointReport{tw::RestoreKind::apfs_snapshot, Status::failed, "x"}));
  EXPECT_EQ(sys.create_restore_point("ignored"),
            (tw::RestorePointReport{tw::RestoreKind::apfs_snapshot, Status::failed, "No such file or directory"}));
  EXPECT_EQ(tools.calls, (std::vector<std::vector<std::string>>{{"/usr/bin/tmutil", "listlocalsnapshots", "/"},
                                                                {"/usr/bin/tmutil", "localsnapshot"},
                                                                {"/usr/bin/tmutil", "localsnapshot"},
                                                                {"/usr/bin/tmutil", "localsnapshot"},
                                                                {"/usr/bin/tmutil", "localsnapshot"}}));
  tools.calls.clear();
  // On macOS, enable reports kind none and unsupported without running anything.
  EXPECT_EQ(sys.enable_restore_points(), (tw::RestorePointReport{tw::RestoreKind::none, Status::unsupported, {}}));
  EXPECT_TRUE(tools.calls.empty());
}

TEST(RestorePoints, LinuxHasNone) {
  Tools tools;
  tw::RealSystem sys = tools.system(Platform::linux);
  // Linux reports no restore mechanism: every call answers unsupported and no tool runs.
  EXPECT_EQ(sys.restore_points(), (tw::RestorePointList{tw::RestoreKind::none, false, {}}));
  const tw::RestorePointReport unsupported{tw::RestoreKind::none, Status::unsupported, {}};
  EXPECT_EQ(sys.create_restore_point("x"), unsupported);
  EXPECT_EQ(sys.enable_restore_points(), unsupported);
  EXPECT_TRUE(tools.calls.empty());
}

// ---- Linux: GNOME settings and autostart entries -----------------------------------------

TEST(RealSystem, GnomeSettingsThroughTheSettingsTool) {
  const tw::location::Gsettings at{"org.gnome.desktop.interface", "gtk-theme"};
  Tools tools;
  tw::RealSystem sys = tools.system(Platform::linux);
  // Reads return gsettings output trimmed but still in GVariant form, quotes included; a failed or
  // unstarted gsettings makes the setting not_applicable rather than an error.
  tools.answers = {ok("  'Adwaita'\n"), finished(1, "", "No such schema"), not_started()};
  EXPECT_EQ(sys.read(at), tw::ReadResult(present("'Adwaita'")));
  EXPECT_EQ(sys.read(at), tw::ReadResult(tw::AccessError::not_applicable()));
  EXPECT_EQ(sys.read(at), tw::ReadResult(tw::AccessError::not_applicable()));

  // Text values go to set verbatim, while an absent value and a non-text value both run reset; a
  // stderr of "denied" gives needs_admin and an unstarted tool its start error.
  tools.answers = {ok(), ok(), ok(), finished(1, "", "denied\n"), not_started()};
  EXPECT_EQ(sys.write(at, present("'HighContrast'")), std::nullopt);
  EXPECT_EQ(sys.write(at, tw::Observed::absent()), std::nullopt);
  EXPECT_EQ(sys.write(at, present(true)), std::nullopt);  // not a text: reset
  EXPECT_EQ(sys.write(at, present("x")), tw::AccessError::needs_admin());
  EXPECT_EQ(sys.write(at, present("x")), tw::AccessError::failed("No such file or directory"));
  using Argv = std::vector<std::string>;
  EXPECT_EQ(tools.calls, (std::vector<Argv>{{"gsettings", "get", at.schema, at.key},
                                            {"gsettings", "get", at.schema, at.key},
                                            {"gsettings", "get", at.schema, at.key},
                                            {"gsettings", "set", at.schema, at.key, "'HighContrast'"},
                                            {"gsettings", "reset", at.schema, at.key},
                                            {"gsettings", "reset", at.schema, at.key},
                                            {"gsettings", "set", at.schema, at.key, "x"},
                                            {"gsettings", "set", at.schema, at.key, "x"}}));
}

// A Hidden line whose value is exactly true, with spaces trimmed, or
// X-GNOME-Autostart-enabled=false turns the entry off. The key must match whole and the value
// exactly, so HiddenFoo and True don't count. Only lines inside the [Desktop Entry] group are
// read, and the group ends at the next header.
TEST(DesktopEntries, EnabledHiddenLineAndSignificantLines) {
  const std::pair<std::string, bool> enabled[] = {
      {"[Desktop Entry]\nName=A\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\n  Hidden = true  \n", false},
      {"[Desktop Entry]\nHidden=True\n", true},
      {"[Desktop Entry]\nHiddenFoo=true\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nHidden=false\nHidden=true\n", true},  // the first line decides
      {"[Other]\nHidden=true\n[Desktop Entry]\n", true},      // only the [Desktop Entry] group counts
      {"[Desktop Entry]\n[Desktop Action a]\nHidden=true\n", true},
  };
  for (const auto& [text, on] : enabled) EXPECT_EQ(tw::desktop_entry_enabled(text), on) << text;

  // set_hidden_line rewrites the first Hidden line of the [Desktop Entry] group and drops any
  // later one, or adds the line at the group's end when there is none. Line ends become LF and a
  // final newline is added. Other groups stay as they are, and text with no group header gets the
  // line appended.
  const std::tuple<std::string, bool, std::string> hidden[] = {
      {"[Desktop Entry]\nName=A\nExec=a\n[Action x]\nName=B\n", true,
       "[Desktop Entry]\nName=A\nExec=a\nHidden=true\n[Action x]\nName=B\n"},
      {"[Desktop Entry]\r\nName=A\r\nHidden=true\r\nExec=a\r\nHidden = false", false,
       "[Desktop Entry]\nName=A\nHidden=false\nExec=a\n"},
      {"[Action x]\nHidden=keep\n[Desktop Entry]\nName=A", true, "[Action x]\nHidden=keep\n[Desktop Entry]\nName=A\nHidden=true\n"},
      {"Name=A\n", true, "Name=A\nHidden=true\n"},
      {"", false, "Hidden=false\n"},
  };
  for (const auto& [text, flag, out] : hidden) EXPECT_EQ(tw::set_hidden_line(text, flag), out) << text;

  // Significant lines are trimmed, non-blank and don't start with Hidden, so HiddenX=1 is dropped
  // too; this lets two entries be compared while ignoring their Hidden lines.
  EXPECT_EQ(tw::significant_lines("[Desktop Entry]  \n\n  Hidden=true\nName=A\t\n HiddenX=1\n"),
            (std::vector<std::string>{"[Desktop Entry]", "Name=A"}));
}

// Lays out a temp home with a config folder, whose autostart subfolder takes user copies, and a
// separate folder for the system entries; system() builds a Linux RealSystem over both.
class AutostartEntries : public ::testing::Test {
 protected:
  sorvel::test::TestHome home;
  fs::path config() const { return home.path() / "config"; }
  fs::path system_dir() const { return home.path() / "xdg-autostart"; }
  fs::path user_copy(const std::string& file) const { return config() / "autostart" / file; }
  tw::RealSystem system() { return tools.system(Platform::linux, config(), system_dir()); }
  std::optional<std::string> read(const fs::path& p) const {
    return sorvel::reader::read_file(p, sorvel::reader::state_file_limit);
  }
  Tools tools;
};

// An entry only in the system folder reads as enabled. Disabling writes a user copy with
// Hidden=true at the end of the [Desktop Entry] group, before the action group, and leaves the
// system file untouched; after that, the user copy decides the read.
TEST_F(AutostartEntries, SwitchingAnEntryThatOnlyTheSystemHas) {
  const std::string system_text = "[Desktop Entry]\nName=Agent\nExec=agent\n[Desktop Action x]\nName=X\n";
  home.write("xdg-autostart/agent.desktop", system_text);
  const tw::location::Autostart at{"agent.desktop"};
  tw::RealSystem sys = system();
  EXPECT_EQ(sys.read(at), tw::ReadResult(present({{"enabled", true}})));

  EXPECT_EQ(sys.write(at, present({{"enabled", false}})), std::nullopt);
  EXPECT_EQ(read(user_copy("agent.desktop")),
            "[Desktop Entry]\nName=Agent\nExec=agent\nHidden=true\n[Desktop Action x]\nName=X\n");
  EXPECT_EQ(sys.read(at), tw::ReadResult(present({{"enabled", false}})));
  EXPECT_EQ(read(system_dir() / "agent.desktop"), system_text);

  // Switching it back removes the user copy: it differs only in its Hidden line.
  EXPECT_EQ(sys.write(at, present({{"enabled", true}})), std::nullopt);
  EXPECT_FALSE(fs::exists(user_copy("agent.desktop")));

  // A user copy that differs in another line is rewritten instead.
  home.write("config/autostart/agent.desktop", "[Desktop Entry]\nName=Mine\nExec=agent\nHidden=true\n");
  EXPECT_EQ(sys.write(at, present({{"enabled", true}})), std::nullopt);
  EXPECT_EQ(read(user_copy("agent.desktop")), "[Desktop Entry]\nName=Mine\nExec=agent\nHidden=false\n");
  // Autostart entries are handled through files alone, with no command run.
  EXPECT_TRUE(tools.calls.empty());
}

// An entry in neither folder is not_applicable for read and write alike, and a system entry whose
// text is not valid UTF-8 reads as not_applicable too.
TEST_F(AutostartEntries, EntriesThatExistNowhereOrNameOtherFolders) {
  tw::RealSystem sys = system();
  const tw::location::Autostart missing{"missing.desktop"};
  EXPECT_EQ(sys.read(missing), tw::ReadResult(tw::AccessError::not_applicable()));
  EXPECT_EQ(sys.write(missing, present({{"enabled", false}})), tw::AccessError::not_applicable());
  home.write("xdg-autostart/latin1.desktop", "[Desktop Entry]\nName=\xE9\n");
  EXPECT_EQ(sys.read(tw::location::Autostart{"latin1.desktop"}), tw::ReadResult(tw::AccessError::not_applicable()));

  // Without a configuration folder nothing can be written.
  home.write("xdg-autostart/a.desktop", "[Desktop Entry]\n");
  tw::RealSystem no_config = tools.system(Platform::linux, std::nullopt, system_dir());
  // The system copy still reads, but a write has nowhere to put a user copy and is refused as
  // not_applicable.
  EXPECT_EQ(no_config.read(tw::location::Autostart{"a.desktop"}), tw::ReadResult(present({{"enabled", true}})));
  EXPECT_EQ(no_config.write(tw::location::Autostart{"a.desktop"}, present({{"enabled", false}})),
            tw::AccessError::not_applicable());

  // A file name from a hand-edited journal that climbs out of the folder.
  home.write("escape.desktop", "[Desktop Entry]\n");
  // Names with .., a slash or a backslash are refused before any file is touched; the outside file
  // keeps its text and the config folder is never created.
  for (const std::string file : {"../../escape.desktop", "..", "sub/a.desktop", "a\\b.desktop"}) {
    const tw::AccessError refused = tw::AccessError::failed("nombre de archivo no válido: " + file);
    EXPECT_EQ(sys.read(tw::location::Autostart{file}), tw::ReadResult(refused));
    EXPECT_EQ(sys.write(tw::location::Autostart{file}, present({{"enabled", false}})), refused);
  }
  EXPECT_EQ(read(home.path() / "escape.desktop"), "[Desktop Entry]\n");
  EXPECT_FALSE(fs::exists(config()));
}

}  // namespace
