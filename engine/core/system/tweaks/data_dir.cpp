#include "core/system/tweaks/data_dir.h"

#include <optional>

namespace sorvel::tweaks {
namespace fs = std::filesystem;

namespace {

// The variable's value as a folder, when it is set and not empty.
std::optional<fs::path> folder_var(const Env& env, std::string_view name) {
  const auto value = env.var(name);
  if (!value || value->empty()) return std::nullopt;
  return fs::path{std::string(*value)};
}

}  // namespace

fs::path data_dir(const Env& env) {
  if (env.sandboxed()) return env.home() / ".sorvel";
  std::optional<fs::path> user_data;
  switch (env.platform()) {
    case Platform::linux:
      // The XDG rule: an unset, empty or relative value means ~/.local/share.
      user_data = folder_var(env, "XDG_DATA_HOME");
      if (!user_data || !user_data->is_absolute()) user_data = env.home() / ".local" / "share";
      break;
    case Platform::macos: user_data = env.home() / "Library" / "Application Support"; break;
    case Platform::windows: user_data = folder_var(env, "APPDATA"); break;
  }
  if (!user_data) return env.home() / ".sorvel" / "Sorvel";
  return *user_data / "Sorvel";
}

}  // namespace sorvel::tweaks
