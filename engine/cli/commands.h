#pragma once
// The engine's command line: one record per subcommand with its option
// fields, the parsed command line `Cli`, and the parser that builds it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvel::cli {

// One struct per subcommand, in registration order. They live in their own
// namespace because several subcommands share their name with the records
// the operations return (`Machine`, `Tweaks`, `Journal`, ...).
namespace cmd {

struct Rules {
  friend bool operator==(const Rules&, const Rules&) = default;
};
struct Scan {
  // Absent when --rules was not given at all: every rule is scanned.
  std::optional<std::vector<std::string>> rules;
  std::uint64_t max_items = 200;
  friend bool operator==(const Scan&, const Scan&) = default;
};
struct Clean {
  std::vector<std::string> rules;
  std::vector<std::string> exclude;
  bool dry_run = false;
  friend bool operator==(const Clean&, const Clean&) = default;
};
struct System {
  std::optional<std::uint64_t> junk_bytes;
  friend bool operator==(const System&, const System&) = default;
};
struct Lens {
  std::optional<std::filesystem::path> path;
  std::uint64_t depth = 3;
  std::uint64_t top = 40;
  friend bool operator==(const Lens&, const Lens&) = default;
};
struct LargeFiles {
  std::uint64_t min_mb = 50;
  std::uint32_t older_than_days = 0;
  std::uint64_t max = 300;
  friend bool operator==(const LargeFiles&, const LargeFiles&) = default;
};
struct Duplicates {
  std::uint64_t min_kb = 1024;
  std::vector<std::filesystem::path> root;
  std::uint64_t max_groups = 500;
  friend bool operator==(const Duplicates&, const Duplicates&) = default;
};
struct TrashFiles {
  // Text, not paths: the operation decides which of them may be moved.
  std::vector<std::string> path;
  friend bool operator==(const TrashFiles&, const TrashFiles&) = default;
};
struct Apps {
  friend bool operator==(const Apps&, const Apps&) = default;
};
struct Uninstall {
  std::string app;
  std::vector<std::string> leftover;
  friend bool operator==(const Uninstall&, const Uninstall&) = default;
};
struct Startup {
  friend bool operator==(const Startup&, const Startup&) = default;
};
struct StartupRemove {
  std::string item;
  friend bool operator==(const StartupRemove&, const StartupRemove&) = default;
};
struct Machine {
  friend bool operator==(const Machine&, const Machine&) = default;
};
struct StartupToggle {
  std::string item;
  bool on = false;
  bool off = false;
  friend bool operator==(const StartupToggle&, const StartupToggle&) = default;
};
struct Preinstalled {
  friend bool operator==(const Preinstalled&, const Preinstalled&) = default;
};
struct PreinstalledRemove {
  std::vector<std::string> ids;
  friend bool operator==(const PreinstalledRemove&, const PreinstalledRemove&) = default;
};
struct PreinstalledRestore {
  std::vector<std::string> ids;
  friend bool operator==(const PreinstalledRestore&, const PreinstalledRestore&) = default;
};
struct Games {
  friend bool operator==(const Games&, const Games&) = default;
};
struct GameModeStart {
  std::uint32_t pid = 0;
  bool no_power = false;
  bool no_priority = false;
  friend bool operator==(const GameModeStart&, const GameModeStart&) = default;
};
struct GameModeStop {
  friend bool operator==(const GameModeStop&, const GameModeStop&) = default;
};
struct GameModeStatus {
  friend bool operator==(const GameModeStatus&, const GameModeStatus&) = default;
};
struct GameNetwork {
  std::string process;
  std::optional<std::string> name;
  bool on = false;
  bool off = false;
  friend bool operator==(const GameNetwork&, const GameNetwork&) = default;
};
struct Tweaks {
  friend bool operator==(const Tweaks&, const Tweaks&) = default;
};
struct TweakApply {
  std::vector<std::string> ids;
  bool restore_point = false;
  friend bool operator==(const TweakApply&, const TweakApply&) = default;
};
struct TweakUndo {
  std::vector<std::string> ids;
  bool all = false;
  friend bool operator==(const TweakUndo&, const TweakUndo&) = default;
};
struct Journal {
  friend bool operator==(const Journal&, const Journal&) = default;
};
struct RestorePoints {
  friend bool operator==(const RestorePoints&, const RestorePoints&) = default;
};
struct RestorePointCreate {
  std::string description = "Sorvel";
  friend bool operator==(const RestorePointCreate&, const RestorePointCreate&) = default;
};
struct RestorePointEnable {
  friend bool operator==(const RestorePointEnable&, const RestorePointEnable&) = default;
};

}  // namespace cmd

using Commands =
    std::variant<cmd::Rules, cmd::Scan, cmd::Clean, cmd::System, cmd::Lens, cmd::LargeFiles, cmd::Duplicates,
                 cmd::TrashFiles, cmd::Apps, cmd::Uninstall, cmd::Startup, cmd::StartupRemove, cmd::Machine,
                 cmd::StartupToggle, cmd::Preinstalled, cmd::PreinstalledRemove, cmd::PreinstalledRestore,
                 cmd::Games, cmd::GameModeStart, cmd::GameModeStop, cmd::GameModeStatus, cmd::GameNetwork,
                 cmd::Tweaks, cmd::TweakApply, cmd::TweakUndo, cmd::Journal, cmd::RestorePoints,
                 cmd::RestorePointCreate, cmd::RestorePointEnable>;

// The parsed command line.
struct Cli {
  std::optional<std::filesystem::path> home;
  std::optional<std::string> platform;
  Commands command;
  friend bool operator==(const Cli&, const Cli&) = default;
};

// A run that ends inside the parser: help and version (status 0, text on
// standard output) and usage errors (status 2, text on standard error).
struct ParseExit {
  int status = 0;
  std::string out;
  std::string err;
  friend bool operator==(const ParseExit&, const ParseExit&) = default;
};

// Parses the process arguments; `args[0]` is the program path (its file
// name is the program name in usage lines).
std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args);

// The subcommand names in registration order, `help` excluded.
const std::vector<std::string>& subcommand_names();

}  // namespace sorvel::cli
