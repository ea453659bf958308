// The Linux side of the real system: GNOME settings through "gsettings" and
// autostart entries as desktop-entry files, the user's copy in
// <configuration folder>/autostart overriding the system's copy.
#include <system_error>

#include "core/base/desktop_entry.h"
#include "core/base/json_read.h"
#include "core/base/state_file.h"
#include "core/base/text.h"
#include "core/system/tweaks/access.h"

namespace sorvel::tweaks {
namespace fs = std::filesystem;

namespace {

// The line without its trailing white space.
std::string_view trim_end(std::string_view line) {
  const std::string_view trimmed = text::trim(line);
  if (trimmed.empty()) return {};
  return line.substr(0, static_cast<std::size_t>(trimmed.data() - line.data()) + trimmed.size());
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The file as UTF-8 text; none when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_text(const fs::path& path) {
  auto bytes = json::read_file(path);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

bool desktop_entry_enabled(std::string_view text) {
  return apps::linux::autostart_enabled(apps::linux::desktop_fields(text));
}

std::vector<std::string> significant_lines(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string_view raw : text::lines(text)) {
    const std::string_view line = trim_end(raw);
    if (line.empty() || text::trim(line).starts_with("Hidden")) continue;
    out.emplace_back(line);
  }
  return out;
}

std::string set_hidden_line(std::string_view text, bool hidden) {
  const std::string hidden_line = hidden ? "Hidden=true" : "Hidden=false";
  std::string out;
  const auto emit = [&out](std::string_view line) {
    out.append(line);
    out.push_back('\n');
  };
  bool in_entry = false;
  bool written = false;
  for (std::string_view line : text::lines(text)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = text::trim(line);
    if (trimmed.starts_with('[')) {
      if (in_entry && !written) {
        emit(hidden_line);
        written = true;
      }
      in_entry = trimmed == "[Desktop Entry]";
      emit(line);
    } else if (in_entry) {
      const std::string_view key = text::trim(trimmed.substr(0, trimmed.find('=')));
      if (key != "Hidden") {
        emit(line);
      } else if (!written) {
        emit(hidden_line);
        written = true;
      }  // a second "Hidden" line of the group is dropped
    } else {
      emit(line);
    }
  }
  if (!written) emit(hidden_line);
  return out;
}

ReadResult RealSystem::read_gsettings(const location::Gsettings& l) const {
  const process::Result r = options_.run({"gsettings", "get", l.schema, l.key});
  // No settings tool, an unknown schema or an unknown key: nothing to read.
  if (!r.ok()) return AccessError::not_applicable();
  return Observed::present(nlohmann::json(std::string(text::trim(text::lossy(r.out)))));
}

WriteResult RealSystem::write_gsettings(const location::Gsettings& l, const Observed& value) const {
  const bool set = value.value && value.value->is_string();
  const process::Result r = set ? options_.run({"gsettings", "set", l.schema, l.key, value.value->get<std::string>()})
                                : options_.run({"gsettings", "reset", l.schema, l.key});
  if (!r.started) return AccessError::failed(r.start_error);
  if (!r.ok()) return command_error(r);
  return std::nullopt;
}

ReadResult RealSystem::read_autostart(const location::Autostart& l) const {
  fs::path chosen = options_.system_autostart_dir / l.file;
  if (options_.config_dir) {
    const fs::path user = *options_.config_dir / "autostart" / l.file;
    if (path_exists(user)) chosen = user;
  }
  const auto text = read_text(chosen);
  if (!text) return AccessError::not_applicable();
  return Observed::present(nlohmann::json{{"enabled", desktop_entry_enabled(*text)}});
}

WriteResult RealSystem::write_autostart(const location::Autostart& l, const Observed& value) const {
  const bool enable = enables(value);
  if (!options_.config_dir) return AccessError::not_applicable();
  const fs::path folder = *options_.config_dir / "autostart";
  const fs::path user = folder / l.file;
  const fs::path system = options_.system_autostart_dir / l.file;
  const bool user_exists = path_exists(user);
  // An entry that exists nowhere cannot be written.
  const auto source = read_text(user_exists ? user : system);
  if (!source) return AccessError::not_applicable();

  if (enable && user_exists) {
    // A user copy that differs from the system's only in its Hidden line is
    // removed, so that the system's entry applies again.
    const auto system_text = read_text(system);
    if (system_text && significant_lines(*system_text) == significant_lines(*source)) {
      std::error_code ec;
      fs::remove(user, ec);
      if (ec) return AccessError::failed(ec.message());
      return std::nullopt;
    }
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AccessError::failed(ec.message());
  if (const auto written = state_file::write_atomic(user, set_hidden_line(*source, !enable)))
    return AccessError::failed(written.message());
  return std::nullopt;
}

}  // namespace sorvel::tweaks
