// Game Mode: the platform backends, the session file, start, stop, status and
// the games report.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/inventory/debloat.h"
#include "core/inventory/gaming.h"
#include "core/base/json_read.h"
#include "core/base/state_file.h"
#include "core/system/tweaks/data_dir.h"
#include "core/base/text.h"

namespace fs = std::filesystem;

namespace sorvel::gaming {
namespace {

// The scheme id the Windows backend creates and switches to. `power_on` compares it with
// lower-cased powercfg output, so all three constants must stay lower-case to match.
constexpr std::string_view own_plan = "8f1c3d2e-4b6a-4d9e-9c7b-2a5e6f1d0c11";
constexpr std::string_view high_performance_plan = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
constexpr std::string_view balanced_plan = "381b4222-f694-41f0-9685-ff5bb260df2e";

// Shorthand for a `Failure`; the detail is left empty unless a message is given.
Failure failure(StepStatus status, std::optional<std::string> detail = std::nullopt) {
  return Failure{status, std::move(detail)};
}

// Hex digits of either case, plus the dash. A maximal run of these characters is the unit that
// `first_guid` tests.
bool is_guid_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// The first GUID (8-4-4-4-12 hex digits) among the runs of hex digits and
// dashes of `text`, lower-cased.
std::optional<std::string> first_guid(std::string_view text) {
  // Each maximal run is tested once as a whole, never as a substring. In "Scheme", for example,
  // the runs "c", "e" and "e" each split to lengths {1}, so they are passed over.
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_guid_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && is_guid_char(text[j])) ++j;
    const std::string_view run = text.substr(i, j - i);
    // The run is split at every dash into segment lengths. A leading, trailing or doubled dash
    // yields a 0 length, so such a run can never match.
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    while (true) {
      const auto dash = run.find('-', start);
      lengths.push_back((dash == std::string_view::npos ? run.size() : dash) - start);
      if (dash == std::string_view::npos) break;
      start = dash + 1;
    }
    // Only the exact 8-4-4-4-12 shape is accepted. A run with a 9-digit first group is skipped
    // whole, and scanning resumes after it at j.
    if (lengths == std::vector<std::size_t>{8, 4, 4, 4, 12}) {
      // Lower-casing makes the result comparable with the constants above, whatever case powercfg
      // prints.
      std::string guid(run);
      for (auto& c : guid)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      return guid;
    }
    i = j;
  }
  return std::nullopt;
}

// Power always reports unsupported, so `start` never stores a previous_power on macOS and `stop`
// never calls `power_off`. The priority step is likewise always reported as unsupported.
class MacBackend : public Backend {
 public:
  std::variant<std::string, Failure> power_on() override { return failure(StepStatus::unsupported); }
  std::optional<Failure> power_off(const std::string&) override { return std::nullopt; }
  std::pair<std::string, std::optional<Failure>> boost(std::uint32_t) override {
    return {"priority", failure(StepStatus::unsupported)};
  }
  void unregister(std::uint32_t) override {}
};

// Drives powercfg.exe and PowerShell through the injected runner. A nullopt from the runner is
// treated as a failed command.
class WindowsBackend : public Backend {
 public:
  explicit WindowsBackend(CommandRunner run) : run_(std::move(run)) {}

  // Returns the scheme to restore later. When the active scheme is already own_plan, for example
  // after a session that was never stopped, the user's real scheme is unknown, so balanced_plan is
  // returned as the restore target instead.
  std::variant<std::string, Failure> power_on() override {
    const auto active = powercfg({"/getactivescheme"});
    const auto previous = active ? first_guid(*active) : std::nullopt;
    if (!previous) return failure(StepStatus::failed, "powercfg no respondió");
    if (*previous == own_plan) return std::string(balanced_plan);
    // If `/list` fails, the list is empty. own_plan is then not found, and a duplicate is
    // attempted.
    const std::string list = text::lower(powercfg({"/list"}).value_or(""));
    if (list.find(own_plan) == std::string::npos) {
      // The new plan is copied from the high-performance scheme when the list shows it, otherwise
      // from balanced.
      const std::string_view source =
          list.find(high_performance_plan) != std::string::npos ? high_performance_plan : balanced_plan;
      // Failing to create the scheme is reported as needs_admin, not as failed.
      if (!powercfg({"/duplicatescheme", std::string(source), std::string(own_plan)}))
        return failure(StepStatus::needs_admin, "No se pudo crear el plan de Sorvel");
      // The rename's result is ignored; the plan works under its copied name anyway.
      powercfg({"/changename", std::string(own_plan), "Sorvel · Juego",
                "Plan de Sorvel mientras juegas: el procesador no baja de frecuencia."});
    }
    if (!powercfg({"/setactive", std::string(own_plan)}))
      return failure(StepStatus::failed, "No se pudo activar el plan");
    return *previous;
  }

  // Restores by reactivating the stored scheme id. own_plan stays installed, so the next
  // `power_on` skips creating it.
  std::optional<Failure> power_off(const std::string& previous) override {
    if (!powercfg({"/setactive", previous})) return failure(StepStatus::failed, "No se pudo volver al plan anterior");
    return std::nullopt;
  }

  std::pair<std::string, std::optional<Failure>> boost(std::uint32_t pid) override {
    // The script prints "OK" on success or "ERR:" and a message on failure. A command that ran can
    // therefore still count as a failure; its text is passed through `without_error_markers` as
    // the detail.
    const std::string script = "try { (Get-Process -Id " + std::to_string(pid) +
                               " -ErrorAction Stop).PriorityClass = 'High'; 'OK' } catch { 'ERR:' + "
                               "$_.Exception.Message }";
    auto argv = runners::powershell_argv(script);
    // The PowerShell argv is split into the program and its arguments, because the runner takes
    // them separately.
    const std::string program = argv.front();
    argv.erase(argv.begin());
    const auto out = run_(program, argv);
    if (!out) return {"priority", failure(StepStatus::failed)};
    const std::string_view trimmed = text::trim(*out);
    if (trimmed == "OK") return {"priority", std::nullopt};
    return {"priority", failure(StepStatus::failed, debloat::without_error_markers(trimmed))};
  }

  // The raised priority class is not undone on stop.
  void unregister(std::uint32_t) override {}

 private:
  std::optional<std::string> powercfg(const std::vector<std::string>& args) { return run_("powercfg.exe", args); }
  CommandRunner run_;
};

// Uses powerprofilesctl for power and the user-bus GameMode service through busctl for boost.
class LinuxBackend : public Backend {
 public:
  explicit LinuxBackend(CommandRunner run) : run_(std::move(run)) {}

  std::variant<std::string, Failure> power_on() override {
    const auto current = run_("powerprofilesctl", {"get"});
    // If `get` cannot run, there is no profile service, so the step is reported as unsupported
    // rather than failed.
    if (!current) return failure(StepStatus::unsupported);
    if (!run_("powerprofilesctl", {"set", "performance"}))
      return failure(StepStatus::failed, "Este equipo no ofrece el perfil de rendimiento");
    // The trimmed current profile name, such as "balanced", becomes the value that `power_off`
    // sets back.
    return std::string(text::trim(*current));
  }

  std::optional<Failure> power_off(const std::string& previous) override {
    if (!run_("powerprofilesctl", {"set", previous})) return failure(StepStatus::failed);
    return std::nullopt;
  }

  std::pair<std::string, std::optional<Failure>> boost(std::uint32_t pid) override {
    const auto out = run_("busctl", gamemode_call("RegisterGame", pid));
    if (!out) return {"gamemode", failure(StepStatus::unsupported, "Instala GameMode de Feral para esto")};
    const std::string_view trimmed = text::trim(*out);
    // busctl prints a reply of signature i as "i 0". Any other reply, such as "i -1", is kept as
    // the failure detail.
    if (trimmed == "i 0") return {"gamemode", std::nullopt};
    return {"gamemode", failure(StepStatus::failed, std::string(trimmed))};
  }

  // Best effort: the busctl result is ignored.
  void unregister(std::uint32_t pid) override { run_("busctl", gamemode_call("UnregisterGame", pid)); }

 private:
  // The arguments are: user bus, service, object path, interface, method, signature "i", and the
  // pid as its argument.
  static std::vector<std::string> gamemode_call(const char* method, std::uint32_t pid) {
    return {"--user",
            "call",
            "com.feralinteractive.GameMode",
            "/com/feralinteractive/GameMode",
            "com.feralinteractive.GameMode",
            method,
            "i",
            std::to_string(pid)};
  }
  CommandRunner run_;
};

// Used for sandboxed environments. It runs no commands and returns per-platform results shaped
// like the real backends' results, so start, stop and the reports can be exercised. `power_off`
// and `unregister` do nothing.
class SimulatedBackend : public Backend {
 public:
  explicit SimulatedBackend(Platform platform) : platform_(platform) {}

  std::variant<std::string, Failure> power_on() override {
    switch (platform_) {
      case Platform::macos: return failure(StepStatus::unsupported);
      case Platform::windows: return std::string(balanced_plan);
      case Platform::linux: return std::string("balanced");
    }
    // This line is reached only for a `Platform` value outside the listed cases.
    return failure(StepStatus::unsupported);
  }
  std::optional<Failure> power_off(const std::string&) override { return std::nullopt; }
  std::pair<std::string, std::optional<Failure>> boost(std::uint32_t) override {
    switch (platform_) {
      case Platform::macos: return {"priority", failure(StepStatus::unsupported)};
      case Platform::windows: return {"priority", std::nullopt};
      case Platform::linux: return {"gamemode", std::nullopt};
    }
    return {"priority", failure(StepStatus::unsupported)};
  }
  void unregister(std::uint32_t) override {}

 private:
  Platform platform_;
};

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock before the epoch is clamped to 0, because started_at is unsigned.
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

// With no failure the step is done; otherwise the failure's status and detail are copied.
Step step_of(std::string id, const std::optional<Failure>& f) {
  if (!f) return Step{std::move(id), StepStatus::done, std::nullopt};
  return Step{std::move(id), f->status, f->detail};
}

// pid, name, process and source are required and exe is optional. source must be one of the three
// names mapped here.
RunningGame read_running_game(const json::Value& v) {
  RunningGame g;
  json::read_record(v, {
                           {"pid", json::Presence::required, [&](const json::Value& x) { g.pid = json::as_u32(x); }},
                           {"name", json::Presence::required, [&](const json::Value& x) { g.name = json::as_string(x); }},
                           {"process", json::Presence::required,
                            [&](const json::Value& x) { g.process = json::as_string(x); }},
                           {"exe", json::Presence::optional, [&](const json::Value& x) { g.exe = json::as_string(x); }},
                           {"source", json::Presence::required,
                            [&](const json::Value& x) {
                              g.source = json::as_enum<Source>(
                                  x, {{"known", Source::known}, {"library", Source::library}, {"category", Source::category}});
                            }},
                       });
  return g;
}

}  // namespace

// An out-of-range value falls back to "failed".
std::string_view step_status_name(StepStatus s) {
  switch (s) {
    case StepStatus::done: return "done";
    case StepStatus::skipped: return "skipped";
    case StepStatus::unsupported: return "unsupported";
    case StepStatus::needs_admin: return "needs_admin";
    case StepStatus::failed: return "failed";
  }
  return "failed";
}

std::unique_ptr<Backend> mac_backend() { return std::make_unique<MacBackend>(); }
std::unique_ptr<Backend> windows_backend(CommandRunner run) { return std::make_unique<WindowsBackend>(std::move(run)); }
std::unique_ptr<Backend> linux_backend(CommandRunner run) { return std::make_unique<LinuxBackend>(std::move(run)); }
std::unique_ptr<Backend> simulated_backend(Platform platform) { return std::make_unique<SimulatedBackend>(platform); }

// Sandboxing takes precedence over the platform. For a platform value outside the cases, the macOS
// backend is used, which only reports unsupported.
std::unique_ptr<Backend> backend_for(const Env& env) {
  if (env.sandboxed()) return simulated_backend(env.platform());
  switch (env.platform()) {
    case Platform::macos: return mac_backend();
    case Platform::windows: return windows_backend();
    case Platform::linux: return linux_backend();
  }
  return mac_backend();
}

// ---- The session file --------------------------------------------------------

fs::path session_path(const Env& env) { return tweaks::data_dir(env) / "gamemode-session.json"; }

// The key names mirror `session_json`. previous_power is optional, so a session whose power step
// was skipped or failed carries none, and `stop` then skips `power_off`.
GameSession read_session(std::string_view bytes) {
  GameSession s;
  json::read_record(json::parse(bytes, true),
                    {
                        {"game", json::Presence::required, [&](const json::Value& x) { s.game = read_running_game(x); }},
                        {"started_at", json::Presence::required,
                         [&](const json::Value& x) { s.started_at = json::as_u64(x); }},
                        {"previous_power", json::Presence::optional,
                         [&](const json::Value& x) { s.previous_power = json::as_string(x); }},
                        {"gamemode_registered", json::Presence::required,
                         [&](const json::Value& x) { s.gamemode_registered = json::as_bool(x); }},
                    });
  return s;
}

std::optional<GameSession> load_session(const Env& env) {
  return state_file::load<GameSession>(session_path(env), read_session);
}

// The field names match `read_running_game`. A missing exe is written as null.
nlohmann::ordered_json game_json(const RunningGame& game) {
  nlohmann::ordered_json j;
  j["pid"] = game.pid;
  j["name"] = game.name;
  j["process"] = game.process;
  j["exe"] = game.exe ? nlohmann::ordered_json(*game.exe) : nlohmann::ordered_json(nullptr);
  j["source"] = source_name(game.source);
  return j;
}

nlohmann::ordered_json session_json(const GameSession& session) {
  nlohmann::ordered_json j;
  j["game"] = game_json(session.game);
  j["started_at"] = session.started_at;
  j["previous_power"] =
      session.previous_power ? nlohmann::ordered_json(*session.previous_power) : nlohmann::ordered_json(nullptr);
  j["gamemode_registered"] = session.gamemode_registered;
  return j;
}

std::string session_text(const GameSession& session) {
  // Indented by 2, with invalid UTF-8 replaced rather than thrown on, so writing a session cannot
  // fail on an odd game name.
  return session_json(session).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- Start, stop, status -------------------------------------------------------

GameModeReport start(const Env& env, std::uint32_t pid, bool power, bool priority, const BackendFactory& backend) {
  // The power setting the user had before an earlier session whose restore
  // failed: the machine is still on the game setting, so what power_on reads
  // now is not the user's.
  std::optional<std::string> carried_power;
  // Starting for the game that already has a session returns that session with no steps, and
  // nothing is re-run. A different game's session is stopped first.
  if (auto old = load_session(env)) {
    if (old->game.pid == pid) return GameModeReport{std::move(old), {}};
    const GameModeReport stopped = stop(env, backend);
    // The restore counts as done when there was no power step or the power step was done.
    const bool restored = std::none_of(stopped.steps.begin(), stopped.steps.end(), [](const Step& s) {
      return s.id == "power" && s.status != StepStatus::done;
    });
    if (!restored) carried_power = old->previous_power;
  }

  // The pid must be among the running games. Otherwise nothing is written, although any old
  // session has already been stopped.
  const auto found = running(env);
  const auto game = std::find_if(found.begin(), found.end(), [&](const RunningGame& g) { return g.pid == pid; });
  if (game == found.end())
    return GameModeReport{std::nullopt, {Step{"game", StepStatus::failed, "Ese proceso no es un juego en marcha"}}};

  const auto b = backend(env);
  GameSession session{*game, now_seconds(), std::nullopt, false};
  std::vector<Step> steps;
  if (!power) {
    steps.push_back(Step{"power", StepStatus::skipped, std::nullopt});
  } else {
    auto on = b->power_on();
    if (auto* previous = std::get_if<std::string>(&on)) {
      session.previous_power = std::move(*previous);
      steps.push_back(Step{"power", StepStatus::done, std::nullopt});
    } else {
      steps.push_back(step_of("power", std::get<Failure>(on)));
    }
  }
  // The carried value overrides what `power_on` just read, because that read is the game setting.
  // Example: the user is on scheme A and session 1's restore failed. Session 2's `power_on` sees
  // own_plan and returns balanced_plan, and the carried A replaces it.
  if (carried_power) session.previous_power = carried_power;
  if (!priority) {
    steps.push_back(Step{"priority", StepStatus::skipped, std::nullopt});
  } else {
    auto [id, f] = b->boost(pid);
    // Only a "gamemode" step marks registration. The Windows "priority" step leaves the flag
    // false, so `stop` does not call `unregister` for it.
    if (!f && id == "gamemode") session.gamemode_registered = true;
    steps.push_back(step_of(std::move(id), f));
  }
  // The session is written even when every step was skipped or failed, so `status` and `stop`
  // still see it.
  state_file::write_atomic(session_path(env), session_text(session));
  return GameModeReport{std::move(session), std::move(steps)};
}

// With no session file, the report is empty. The gamemode step is reported as done whatever
// `unregister` does, because it returns nothing.
GameModeReport stop(const Env& env, const BackendFactory& backend) {
  auto session = load_session(env);
  if (!session) return GameModeReport{};
  const auto b = backend(env);
  std::vector<Step> steps;
  if (session->previous_power) steps.push_back(step_of("power", b->power_off(*session->previous_power)));
  if (session->gamemode_registered) {
    b->unregister(session->game.pid);
    steps.push_back(Step{"gamemode", StepStatus::done, std::nullopt});
  }
  // When the power restore failed, the file is kept so that a later `start` or `stop` retries with
  // the same previous_power.
  const bool keep = std::any_of(steps.begin(), steps.end(),
                                [](const Step& s) { return s.id == "power" && s.status != StepStatus::done; });
  if (!keep) {
    // The error_code overload keeps a failed removal from throwing; the error is ignored.
    std::error_code ec;
    fs::remove(session_path(env), ec);
  }
  return GameModeReport{std::move(session), std::move(steps)};
}

GameModeStatus status(const Env& env) {
  auto session = load_session(env);
  if (!session) return GameModeStatus{};
  const auto procs = processes(env);
  // The session is returned even when its game has exited; alive reports only whether the pid is
  // still in the process list.
  const bool alive =
      std::any_of(procs.begin(), procs.end(), [&](const ProcessInfo& p) { return p.pid == session->game.pid; });
  return GameModeStatus{std::move(session), alive};
}

// Gathers the running games, the library folders as text, the games whose network tweak is
// applied, and the current session.
GamesReport games(const Env& env) {
  GamesReport report;
  report.running = running(env);
  for (const auto& lib : libraries(env)) report.libraries.push_back(text::of_path(lib));
  report.network_priority = network_priority(env);
  report.session = load_session(env);
  return report;
}

}  // namespace sorvel::gaming
