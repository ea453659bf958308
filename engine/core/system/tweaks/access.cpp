/*
 * Holds the checks shared by all system access and the platform-independent half of RealSystem.
 * Read and write first turn away locations of another platform or of Windows, then path-like
 * names, and only then hand the location to the per-platform readers and writers. Command failures
 * become an AccessError by searching their output for permission markers.
 */
#include "core/system/tweaks/access.h"

#include <array>

#include "core/base/runners.h"
#include "core/base/text.h"

namespace sorvel::tweaks {

process::Result run_command(const std::vector<std::string>& argv) { return process::run(argv); }

bool is_access_denied(std::string_view text_in) {
  static constexpr std::array<std::string_view, 10> markers = {
      "denied",        "denegado", "refusé",        "verweigert", "negado", "0x80070005",
      "administrator", "administrador", "privilege", "operation not permitted"};
  // Matching is by substring on the lowered text, so "Access is DENIED." becomes "access is
  // denied." and hits "denied". The markers are therefore written in lower case.
  const std::string lowered = text::lower(text_in);
  for (const std::string_view marker : markers) {
    if (lowered.find(marker) != std::string::npos) return true;
  }
  return false;
}

AccessError command_error(const process::Result& finished) {
  const std::string all = runners::output_text(finished);
  // The trimmed text is both what the marker search looks at and the message a failed error
  // carries.
  std::string trimmed(text::trim(all));
  if (is_access_denied(trimmed)) return AccessError::needs_admin();
  return AccessError::failed(std::move(trimmed));
}

bool is_bare_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string_view::npos;
}

std::optional<AccessError> refuse_path_names(const Location& location) {
  const std::string* name = nullptr;
  if (const auto* a = std::get_if<location::Autostart>(&location)) name = &a->file;
  if (const auto* d = std::get_if<location::Defaults>(&location)) name = &d->domain;
  // Only autostart files and preferences domains carry names; every other location passes. A file
  // named "../x.desktop" holds a "/" and is refused.
  if (name == nullptr || is_bare_name(*name)) return std::nullopt;
  return AccessError::failed("nombre de archivo no válido: " + text::lossy(*name));
}

std::optional<std::filesystem::path> config_dir(const Env& env) {
  if (const auto value = env.var("XDG_CONFIG_HOME"); value && !value->empty()) {
    std::filesystem::path folder{std::string(*value)};
    // A relative value is ignored and falls back to the home's ".config"; an empty home gives
    // none.
    if (folder.is_absolute()) return folder;
  }
  if (env.home().empty()) return std::nullopt;
  return env.home() / ".config";
}

// Takes the configuration folder from the process's environment through the Env constructor, then
// replaces the Env's platform with the one asked for.
RealSystem::RealSystem(Platform platform) : RealSystem(Env::from_system()) { options_.platform = platform; }

RealSystem::RealSystem(const Env& env) {
  options_.platform = env.platform();
  options_.config_dir = config_dir(env);
}

RealSystem::RealSystem(Options options) : options_(std::move(options)) {}

ReadResult RealSystem::read(const Location& location) const {
  const Kind kind = kind_of(location);
  // Windows kinds answer not applicable even on Windows. This check comes before the name check,
  // so a location of another platform with a bad name still reports not applicable.
  if (platform_of(kind) != options_.platform || platform_of(kind) == Platform::windows)
    return AccessError::not_applicable();
  if (auto refused = refuse_path_names(location)) return *refused;
  switch (kind) {
    case Kind::defaults: return read_defaults(std::get<location::Defaults>(location));
    case Kind::launchd: return read_launchd(std::get<location::Launchd>(location));
    case Kind::gsettings: return read_gsettings(std::get<location::Gsettings>(location));
    case Kind::autostart: return read_autostart(std::get<location::Autostart>(location));
    default: return AccessError::not_applicable();
  }
}

WriteResult RealSystem::write(const Location& location, const Observed& value) {
  const Kind kind = kind_of(location);
  if (platform_of(kind) != options_.platform || platform_of(kind) == Platform::windows)
    return AccessError::not_applicable();
  if (auto refused = refuse_path_names(location)) return *refused;
  switch (kind) {
    case Kind::defaults: return write_defaults(std::get<location::Defaults>(location), value);
    case Kind::launchd: return write_launchd(std::get<location::Launchd>(location), value);
    case Kind::gsettings: return write_gsettings(std::get<location::Gsettings>(location), value);
    case Kind::autostart: return write_autostart(std::get<location::Autostart>(location), value);
    default: return AccessError::not_applicable();
  }
}

void RealSystem::relaunch(RelaunchApp app) {
  // The runner's result is thrown away, since relaunch reports nothing.
  if (options_.platform != Platform::macos) return;
  (void)options_.run({"/usr/bin/killall", std::string(name(app))});
}

// Whether a written value switches a launch job or autostart entry on: a
// present value whose "enabled" member is anything but the JSON false.
bool enables(const Observed& value) {
  if (!value.value) return false;
  const nlohmann::json& v = *value.value;
  if (!v.is_object()) return true;
  const auto member = v.find("enabled");
  // For example true, "x" or {} enable, {"enabled": false} disables, and {"enabled": "no"} enables
  // because that member is not a boolean.
  return member == v.end() || !(member->is_boolean() && !member->get<bool>());
}

}  // namespace sorvel::tweaks
