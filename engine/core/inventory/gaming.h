#pragma once
// Games: which running processes are games, where the user's game libraries
// are, Game Mode with its session file, and per-game network priority.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/env.h"
#include "core/base/runners.h"
#include "core/system/tweaks/model.h"

namespace sorvel::gaming {

// ---- The games catalogue -------------------------------------------------

struct KnownGame {
  std::string name;
  std::vector<std::string> windows;
  std::vector<std::string> macos;
  std::vector<std::string> linux;
};

struct GameFile {
  std::vector<std::string> launchers;
  std::vector<KnownGame> games;
};

// Reads a games catalogue document; throws json::ReadError.
GameFile read_catalogue(std::string_view text);
// The built-in catalogue; a catalogue that does not read stops the engine.
GameFile catalogue();

// ---- Processes, libraries, running games ---------------------------------

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string name;
  std::optional<std::string> exe;
};

enum class Source { known, library, category };
std::string_view source_name(Source s);

struct RunningGame {
  std::uint32_t pid = 0;
  std::string name;
  std::string process;
  std::optional<std::string> exe;
  Source source = Source::known;
};

// The processes running now; under a test home those of "sim-processes.json".
std::vector<ProcessInfo> processes(const Env& env);
// Reads the simulated process list (a JSON array); throws json::ReadError.
std::vector<ProcessInfo> read_process_list(std::string_view bytes);

// The library path named by one line of Steam's libraryfolders.vdf.
std::optional<std::string> vdf_library_path(std::string_view line);

// The library folder named by an Epic Games launcher manifest (a ".item"
// file): its "InstallLocation" string, the later one when the key repeats.
// None when the bytes are not a JSON object holding it as a string.
std::optional<std::string> manifest_install_location(std::string_view bytes);

// Existing game library folders: sorted, without duplicates.
std::vector<std::filesystem::path> libraries(const Env& env);

// Which of `procs` are games, sorted by name then pid, neighbours with the
// same process text (ASCII case ignored) dropped.
std::vector<RunningGame> recognise(Platform platform, const GameFile& file,
                                   const std::vector<std::filesystem::path>& libraries,
                                   const std::vector<ProcessInfo>& procs);
std::vector<RunningGame> running(const Env& env);

// ---- Game Mode -----------------------------------------------------------

struct GameSession {
  RunningGame game;
  std::uint64_t started_at = 0;
  std::optional<std::string> previous_power;
  bool gamemode_registered = false;
};

enum class StepStatus { done, skipped, unsupported, needs_admin, failed };
std::string_view step_status_name(StepStatus s);

struct Step {
  std::string id;
  StepStatus status = StepStatus::done;
  std::optional<std::string> detail;
};

struct GameModeReport {
  std::optional<GameSession> session;
  std::vector<Step> steps;
};

struct GameModeStatus {
  std::optional<GameSession> session;
  bool game_running = false;
};

struct GamesReport {
  std::vector<RunningGame> running;
  std::vector<std::string> libraries;
  std::vector<std::string> network_priority;
  std::optional<GameSession> session;
};

// Why a backend step did not succeed.
struct Failure {
  StepStatus status = StepStatus::failed;
  std::optional<std::string> detail;
  bool operator==(const Failure&) const = default;
};

// The platform's side of Game Mode.
class Backend {
 public:
  virtual ~Backend() = default;
  // The setting that was active before, or why the switch failed.
  virtual std::variant<std::string, Failure> power_on() = 0;
  virtual std::optional<Failure> power_off(const std::string& previous) = 0;
  // The step id ("priority" or "gamemode") and the failure, if any.
  virtual std::pair<std::string, std::optional<Failure>> boost(std::uint32_t pid) = 0;
  virtual void unregister(std::uint32_t pid) = 0;
};

// Runs a program with its arguments; its standard output after exit status
// 0, none when it could not start or failed.
using CommandRunner =
    std::function<std::optional<std::string>(const std::string& program, const std::vector<std::string>& args)>;

std::unique_ptr<Backend> mac_backend();
std::unique_ptr<Backend> windows_backend(CommandRunner run = runners::tool_output);
std::unique_ptr<Backend> linux_backend(CommandRunner run = runners::tool_output);
std::unique_ptr<Backend> simulated_backend(Platform platform);
// The backend for the Env: simulated under a test home, else the platform's.
std::unique_ptr<Backend> backend_for(const Env& env);

using BackendFactory = std::function<std::unique_ptr<Backend>(const Env&)>;

std::filesystem::path session_path(const Env& env);
// The saved session; none when missing or unreadable (a damaged file is
// kept aside).
std::optional<GameSession> load_session(const Env& env);
GameSession read_session(std::string_view bytes);
// The session file's text: indented, keys in declaration order.
std::string session_text(const GameSession& session);
nlohmann::ordered_json game_json(const RunningGame& game);
nlohmann::ordered_json session_json(const GameSession& session);

GameModeReport start(const Env& env, std::uint32_t pid, bool power, bool priority,
                     const BackendFactory& backend = backend_for);
GameModeReport stop(const Env& env, const BackendFactory& backend = backend_for);
GameModeStatus status(const Env& env);
GamesReport games(const Env& env);

// ---- Network priority ----------------------------------------------------

// The Windows tweak that marks one game's traffic as interactive (DSCP 46)
// through a QoS policy: id "qos:" and the process name lower-cased.
tweaks::Tweak network_priority_tweak(std::string_view process, std::string_view name);

// Process names (lower case) whose "qos:" tweak is in the tweak journal.
std::vector<std::string> network_priority(const Env& env);

}  // namespace sorvel::gaming
