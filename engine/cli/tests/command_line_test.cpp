/*
 * Tests the engine's command-line parser by calling parse_command_line on argument vectors and
 * checking which alternative comes back. An accepted line is a Cli, holding the chosen Commands
 * value and the optional home and platform. Any other line is a ParseExit, holding a status and
 * the text for standard output and standard error; help and version end this way too. Each test
 * builds its own table and shares no state. The accepted-lines test also counts distinct variant
 * indices, so every alternative of Commands must have at least one row.
 */
#include "cli/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sorvel::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Puts a full program path in front as argv[0]. The usage checks below look for "Usage:
// sorvel-engine", so a message that echoed this whole path would fail them.
std::vector<std::string> with_program(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/local/bin/sorvel-engine");
  return args;
}

// Joins the arguments with single spaces for failure messages; {"scan", "--rules", "a"} gives
// "scan --rules a". The separator depends only on whether the text so far is empty, so an empty
// first argument adds no leading space.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Gets the ParseExit for a line that must be refused or must end early, such as help or version.
// If the parser returns a Cli instead, the test fails here and a value-initialised ParseExit goes
// back to the caller's checks.
ParseExit exit_of(const std::vector<std::string>& args) {
  auto parsed = parse_command_line(with_program(args));
  if (auto* exit = std::get_if<ParseExit>(&parsed)) return *exit;
  ADD_FAILURE() << "accepted: " << joined(args);
  return {};
}

// One row of the accepted table: the arguments after the program name, and the exact Commands
// value they must parse to.
struct Accepted {
  std::vector<std::string> args;
  Commands command;
};

TEST(CommandLine, AcceptedLinesGiveTheirFieldsAndDefaults) {
  using namespace cmd;
  using Strings = std::vector<std::string>;
  // Rows worth noting: "--rules=" gives one empty name rather than none, and "+7" and "007" both
  // read as 7. 18446744073709551615 is the largest u64; one more is refused in the error table.
  // "--older-than-days=-0" is accepted as 0, while "--max-items=-0" is refused. Only --rules
  // splits on commas; values of --exclude, --root, --path, --id and --leftover stay whole, as
  // "/x,y" shows.
  const std::vector<Accepted> table = {
      {{"rules"}, Rules{}},
      {{"scan"}, Scan{std::nullopt, 200}},
      {{"scan", "--rules", "a,b", "--rules", "c"}, Scan{Strings{"a", "b", "c"}, 200}},
      {{"scan", "--rules="}, Scan{Strings{""}, 200}},
      {{"scan", "--max-items", "+7"}, Scan{std::nullopt, 7}},
      {{"scan", "--max-items=007"}, Scan{std::nullopt, 7}},
      {{"scan", "--max-items", "18446744073709551615"}, Scan{std::nullopt, 18446744073709551615ULL}},
      {{"clean", "--rules", "a"}, Clean{{"a"}, {}, false}},
      {{"clean", "--dry-run", "--rules", "a,b", "--exclude", "/x,y", "--exclude", "z"},
       Clean{{"a", "b"}, {"/x,y", "z"}, true}},
      {{"system"}, System{}},
      {{"system", "--junk-bytes", "0"}, System{0}},
      {{"lens"}, Lens{std::nullopt, 3, 40}},
      {{"lens", "--path", "some dir", "--depth", "0", "--top", "1"}, Lens{"some dir", 0, 1}},
      {{"large-files"}, LargeFiles{50, 0, 300}},
      {{"large-files", "--older-than-days", "4294967295", "--min-mb", "1", "--max", "2"},
       LargeFiles{1, 4294967295U, 2}},
      {{"large-files", "--older-than-days=-0"}, LargeFiles{50, 0, 300}},
      {{"large-files", "--older-than-days", "+12"}, LargeFiles{50, 12, 300}},
      {{"duplicates"}, Duplicates{1024, {}, 500}},
      {{"duplicates", "--root", "a,b", "--root", "c", "--min-kb", "1", "--max-groups", "2"},
       Duplicates{1, {"a,b", "c"}, 2}},
      {{"trash-files", "--path", "a,b", "--path=-c"}, TrashFiles{{"a,b", "-c"}}},
      {{"apps"}, Apps{}},
      {{"uninstall", "--app", "Some App"}, Uninstall{"Some App", {}}},
      {{"uninstall", "--app=", "--leftover", "x", "--leftover", "y,z"}, Uninstall{"", {"x", "y,z"}}},
      {{"startup"}, Startup{}},
      {{"startup-remove", "--item", "agent"}, StartupRemove{"agent"}},
      {{"machine"}, Machine{}},
      {{"startup-toggle", "--item", "agent", "--off"}, StartupToggle{"agent", false, true}},
      {{"startup-toggle", "--on", "--item", "agent"}, StartupToggle{"agent", true, false}},
      {{"preinstalled"}, Preinstalled{}},
      {{"preinstalled-remove", "--id", "a,b", "--id", "c"}, PreinstalledRemove{{"a,b", "c"}}},
      {{"preinstalled-restore", "--id", "a"}, PreinstalledRestore{{"a"}}},
      {{"games"}, Games{}},
      {{"game-mode-start", "--pid", "4294967295"}, GameModeStart{4294967295U, false, false}},
      {{"game-mode-start", "--pid", "1", "--no-power", "--no-priority"}, GameModeStart{1, true, true}},
      {{"game-mode-stop"}, GameModeStop{}},
      {{"game-mode-status"}, GameModeStatus{}},
      {{"game-network", "--process", "game.exe", "--on"}, GameNetwork{"game.exe", std::nullopt, true, false}},
      {{"game-network", "--process", "game.exe", "--name", "Game", "--off"}, GameNetwork{"game.exe", "Game", false, true}},
      {{"tweaks"}, Tweaks{}},
      {{"tweak-apply", "--id", "a"}, TweakApply{{"a"}, false}},
      {{"tweak-apply", "--id", "a", "--id", "b", "--restore-point"}, TweakApply{{"a", "b"}, true}},
      {{"tweak-undo", "--all"}, TweakUndo{{}, true}},
      {{"tweak-undo", "--id", "b", "--id", "a"}, TweakUndo{{"b", "a"}, false}},
      {{"journal"}, Journal{}},
      {{"restore-points"}, RestorePoints{}},
      {{"restore-point-create"}, RestorePointCreate{"Sorvel"}},
      {{"restore-point-create", "--description", ""}, RestorePointCreate{""}},
      {{"restore-point-enable"}, RestorePointEnable{}},
  };
  // Records the variant index of each expected command, so the final count proves that every
  // Commands alternative has a row.
  std::set<std::size_t> covered;
  for (const auto& [args, expected] : table) {
    auto parsed = parse_command_line(with_program(args));
    const Cli* cli = std::get_if<Cli>(&parsed);
    if (cli == nullptr) {
      ADD_FAILURE() << joined(args) << " refused: " << std::get<ParseExit>(parsed).err;
      continue;
    }
    // Compares whole command values with the variant's operator==, which checks defaults as well
    // as the options given.
    EXPECT_TRUE(cli->command == expected) << joined(args);
    // No row passes --home or --platform, so both must stay unset.
    EXPECT_FALSE(cli->home) << joined(args);
    EXPECT_FALSE(cli->platform) << joined(args);
    covered.insert(expected.index());
  }
  // Adding an alternative to Commands without a row here makes this count fall short and fail.
  EXPECT_EQ(covered.size(), std::variant_size_v<Commands>);
}

// A row gives the arguments, plus the home and platform they must yield.
TEST(CommandLine, GlobalOptionsStandBeforeOrAfterTheSubcommand) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> home;
    std::optional<std::string> platform;
  };
  // The parser does not check platform values: "WINDOWS", "" and "plan9" are all kept as given. In
  // "--home scan scan", the first "scan" is taken as the value of --home and the second as the
  // subcommand.
  const std::vector<Case> table = {
      {{"--home", "/tmp/h", "rules"}, "/tmp/h", std::nullopt},
      {{"rules", "--home", "/tmp/h"}, "/tmp/h", std::nullopt},
      {{"--home=rel/h", "--platform", "WINDOWS", "rules"}, "rel/h", "WINDOWS"},
      {{"--platform", "win", "scan", "--home", "/tmp/h"}, "/tmp/h", "win"},
      {{"--home", "/tmp/h", "--platform", "", "rules"}, "/tmp/h", ""},
      {{"--home", "scan", "scan", "--platform=plan9"}, "scan", "plan9"},
  };
  for (const auto& c : table) {
    auto parsed = parse_command_line(with_program(c.args));
    const Cli* cli = std::get_if<Cli>(&parsed);
    ASSERT_NE(cli, nullptr) << joined(c.args) << ": " << std::get<ParseExit>(parsed).err;
    // Every row sets --home, because the error table shows that --platform without it is refused.
    ASSERT_TRUE(cli->home.has_value()) << joined(c.args);
    EXPECT_EQ(cli->home->string(), *c.home) << joined(c.args);
    EXPECT_EQ(cli->platform, c.platform) << joined(c.args);
  }
}

// Every refused line must exit with status 2 and print nothing on standard output. Standard error
// must start with "error: ", contain the row's text, and contain the usage.
TEST(CommandLine, UsageErrorsWriteOnlyToStandardErrorWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;  // part of the message, when it matters
  };
  // Among the number rows, 18446744073709551616 is one past the u64 maximum. u32 overflow and "-1"
  // are reported with the range text instead of the option name. Invalid UTF-8 is reported by
  // naming the encoding.
  const std::vector<Case> table = {
      {{"--home", "/tmp/h"}, "subcommand"},
      {{"nope"}, "nope"},
      {{"--nope"}, "--nope"},
      {{"scan", "--nope"}, "--nope"},
      {{"scan", "--app", "x"}, "--app"},
      {{"scan", "--version"}, "--version"},
      {{"scan", "-V"}, "-V"},
      {{"scan", "extra"}, "extra"},
      {{"scan", "rules"}, "rules"},
      {{"help", "nope"}, "nope"},
      // Missing values: an option never takes the next option as its value.
      {{"scan", "--max-items"}, "--max-items"},
      {{"clean", "--rules", "a", "--exclude", "--dry-run"}, "--exclude"},
      {{"uninstall", "--app", "--leftover", "x"}, "--app"},
      {{"rules", "--home"}, "--home"},
      // Single-value options and flags at most once.
      {{"scan", "--max-items", "1", "--max-items", "2"}, "--max-items"},
      {{"clean", "--rules", "a", "--dry-run", "--dry-run"}, "--dry-run"},
      {{"--home", "/a", "rules", "--home", "/b"}, "--home"},
      {{"--home", "/a", "--platform", "linux", "rules", "--platform", "linux"}, "--platform"},
      {{"clean", "--rules", "a", "--dry-run=true"}, "--dry-run"},
      // Counts and u64.
      {{"scan", "--max-items", ""}, "--max-items"},
      {{"scan", "--max-items", "+"}, "--max-items"},
      {{"scan", "--max-items=-1"}, "--max-items"},
      {{"scan", "--max-items=-0"}, "--max-items"},
      {{"scan", "--max-items", "1x"}, "--max-items"},
      {{"scan", "--max-items", "0x10"}, "--max-items"},
      {{"scan", "--max-items", " 1"}, "--max-items"},
      {{"scan", "--max-items", "1.0"}, "--max-items"},
      {{"scan", "--max-items", "++1"}, "--max-items"},
      {{"scan", "--max-items", "18446744073709551616"}, "--max-items"},
      {{"system", "--junk-bytes", "x"}, "--junk-bytes"},
      // u32: the message names the range.
      {{"large-files", "--older-than-days", "4294967296"}, "0 to 4294967295"},
      {{"large-files", "--older-than-days=-1"}, "0 to 4294967295"},
      {{"large-files", "--older-than-days", "99999999999999999999"}, "0 to 4294967295"},
      {{"game-mode-start", "--pid", "1e3"}, "--pid"},
      // Paths and text.
      {{"lens", "--path", ""}, "--path"},
      {{"duplicates", "--root", "a", "--root", ""}, "--root"},
      {{"--home", "", "rules"}, "--home"},
      {{"uninstall", "--app", "bad\xff"}, "UTF-8"},
      {{"scan", "--rules", "a,\xc3"}, "UTF-8"},
      // Required options.
      {{"clean"}, "--rules"},
      {{"clean", "--dry-run"}, "--rules"},
      {{"trash-files"}, "--path"},
      {{"uninstall"}, "--app"},
      {{"startup-remove"}, "--item"},
      {{"startup-toggle", "--on"}, "--item"},
      {{"preinstalled-remove"}, "--id"},
      {{"preinstalled-restore"}, "--id"},
      {{"tweak-apply", "--restore-point"}, "--id"},
      {{"game-mode-start"}, "--pid"},
      {{"game-network", "--on"}, "--process"},
      // Exactly one of a pair.
      {{"startup-toggle", "--item", "a"}, "--on"},
      {{"startup-toggle", "--item", "a", "--on", "--off"}, "--off"},
      {{"game-network", "--process", "p"}, "--on"},
      {{"game-network", "--process", "p", "--off", "--on"}, "--off"},
      {{"tweak-undo"}, "--all"},
      {{"tweak-undo", "--all", "--id", "a"}, "--all"},
      // --platform needs --home.
      {{"--platform", "linux", "rules"}, "--home"},
      {{"rules", "--platform", "linux"}, "--home"},
  };
  for (const auto& c : table) {
    const ParseExit exit = exit_of(c.args);
    EXPECT_EQ(exit.status, 2) << joined(c.args);
    EXPECT_EQ(exit.out, "") << joined(c.args);
    EXPECT_THAT(exit.err, StartsWith("error: ")) << joined(c.args);
    EXPECT_THAT(exit.err, HasSubstr(c.mentions)) << joined(c.args);
    // The usage block follows the message on every error, whichever rule was broken.
    EXPECT_THAT(exit.err, HasSubstr("Usage: sorvel-engine")) << joined(c.args);
  }
}

// Once the subcommand is known, the error carries that subcommand's own usage line rather than the
// top-level one.
TEST(CommandLine, ErrorsShowTheUsageOfTheSubcommandGiven) {
  EXPECT_THAT(exit_of({"scan", "--max-items", "x"}).err, HasSubstr("Usage: sorvel-engine scan [OPTIONS]"));
  EXPECT_THAT(exit_of({"clean"}).err, HasSubstr("Usage: sorvel-engine clean [OPTIONS]"));
}

// Both spellings print the same single line, with a trailing newline and status 0.
TEST(CommandLine, VersionIsOneLineOnStandardOutput) {
  for (const auto& flag : {"--version", "-V"}) {
    const ParseExit exit = exit_of({flag});
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.out, "sorvel-engine 0.1.0\n");
    EXPECT_EQ(exit.err, "");
  }
}

TEST(CommandLine, HelpGoesToStandardOutputExceptForAnEmptyCommandLine) {
  const ParseExit top = exit_of({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.err, "");
  EXPECT_THAT(top.out, HasSubstr("Sorvel cleanup engine. Prints JSON lines."));
  EXPECT_THAT(top.out, HasSubstr("Usage: sorvel-engine"));
  EXPECT_THAT(top.out, HasSubstr("--home HOME"));
  EXPECT_THAT(top.out, HasSubstr("--platform PLATFORM"));
  // Every subcommand is listed, in registration order, `help` last.
  std::size_t at = 0;
  // The registered subcommands, 29 of them. help is not among them and is appended so that its
  // position, last, is checked too.
  auto names = subcommand_names();
  EXPECT_EQ(names.size(), 29u);
  names.push_back("help");
  for (const auto& name : names) {
    // Searching for a newline, two spaces, the name and a space makes a name match only at the
    // start of its own listing line. Without the trailing space, "startup" could match the line
    // for "startup-remove".
    const auto found = top.out.find("\n  " + name + " ", at);
    ASSERT_NE(found, std::string::npos) << name;
    // Resumes one character past this match, so the next name must appear on a later line; this
    // enforces the registration order.
    at = found + 1;
  }
  // "-h", "help", and "--help" after a global option all give exactly the same top-level text.
  EXPECT_EQ(exit_of({"-h"}).out, top.out);
  EXPECT_EQ(exit_of({"help"}).out, top.out);
  EXPECT_EQ(exit_of({"--home", "/tmp/h", "--help"}).out, top.out);

  // An empty command line prints the same help text, but to standard error and with status 2.
  const ParseExit empty = exit_of({});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, top.out);
}

// For each subcommand, "help NAME", "NAME --help" and "NAME -h" must give identical text. That
// text includes its usage line and the global --home option.
TEST(CommandLine, EverySubcommandHasItsOwnHelp) {
  for (const auto& name : subcommand_names()) {
    const ParseExit via_help = exit_of({"help", name});
    EXPECT_EQ(via_help.status, 0) << name;
    EXPECT_EQ(via_help.err, "") << name;
    EXPECT_THAT(via_help.out, HasSubstr("Usage: sorvel-engine " + name + " ")) << name;
    EXPECT_THAT(via_help.out, HasSubstr("--home HOME")) << name;
    EXPECT_EQ(exit_of({name, "--help"}).out, via_help.out) << name;
    EXPECT_EQ(exit_of({name, "-h"}).out, via_help.out) << name;
  }
}

// The defaults listed here match those in the accepted table: 200, 3, 40, 50, 0, 300, 1024, 500
// and "Sorvel". A value name need not follow its option's name, as "--id IDS" shows.
TEST(CommandLine, HelpShowsValueNamesDefaultsAndHelpTexts) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
      {"scan", {"Measure what each rule would clean", "--rules RULES", "--max-items MAX_ITEMS [default: 200]"}},
      {"clean", {"--exclude EXCLUDE", "An item path from a scan to keep. Repeat for more", "--dry-run"}},
      {"lens", {"--path PATH", "The folder to map; the home folder by default", "--depth DEPTH [default: 3]",
                "--top TOP [default: 40]"}},
      {"large-files", {"--min-mb MIN_MB [default: 50]", "--older-than-days OLDER_THAN_DAYS [default: 0]",
                       "--max MAX [default: 300]"}},
      {"duplicates", {"--min-kb MIN_KB [default: 1024]", "--root ROOT",
                      "A folder to search; the home folder by default. Repeat for more",
                      "--max-groups MAX_GROUPS [default: 500]"}},
      {"uninstall", {"--app APP", "A leftover path from `apps` to remove too. Repeat for more"}},
      {"tweak-apply", {"--id IDS", "Make a restore point (Windows) or a local snapshot (macOS) first"}},
      {"tweak-undo", {"--all", "Every tweak Sorvel applied, newest first"}},
      {"restore-point-create", {"--description DESCRIPTION [default: Sorvel]"}},
      {"rules", {"Treat this folder as the home folder. Every path is derived from it, so nothing real is touched",
                 "With --home: resolve rules as on another OS (macos, windows, linux)"}},
  };
  // Only checks that each fragment appears in the subcommand's help; order and layout are left
  // free.
  for (const auto& [name, parts] : table) {
    const std::string help = exit_of({"help", name}).out;
    for (const auto& part : parts) EXPECT_THAT(help, HasSubstr(part)) << name;
  }
}

}  // namespace
}  // namespace sorvel::cli
