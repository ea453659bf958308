#pragma once
// The environment of one engine run: platform, home folder, variables and
// whether the run is confined to a test home. Built once, never changed.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvel {

enum class Platform { macos, windows, linux };

// "macos", "windows" or "linux".
std::string_view platform_name(Platform p);

// The platform this engine was built for.
Platform built_for();

struct PlatformParse {
  // "mac"/"macos", "win"/"windows", "linux", ASCII letters in any case; no trimming.
  static std::optional<Platform> parse(std::string_view text);
};

class Env {
 public:
  using VarMap = std::map<std::string, std::string>;

  // The real machine: the user's home ("." when none), the process
  // environment, the built-for platform.
  static Env from_system();
  // A test home: no process variables; Windows gets LOCALAPPDATA, APPDATA, TEMP.
  static Env sandboxed(Platform platform, std::filesystem::path home);
  // Completes the variable map with the platform's defaults; not sandboxed.
  static Env make(Platform platform, std::filesystem::path home, VarMap vars);

  const std::filesystem::path& home() const { return home_; }
  // The home as text (invalid bytes as U+FFFD).
  const std::string& home_text() const { return home_text_; }
  const VarMap& vars() const { return vars_; }
  bool sandboxed() const { return sandboxed_; }
  Platform platform() const { return platform_; }

  // A variable's value; names are upper-cased (full Unicode rules) on Windows.
  std::optional<std::string_view> var(std::string_view name) const;

  // Expands "~", "$VAR", "${VAR}" and "%VAR%". With `escape`, glob
  // metacharacters in substituted text are made literal for glob(3) and
  // fnmatch(3): "*", "?", "[" and "]" as "[*]", "[?]", "[[]" and "[]]", a
  // backslash as "\\"; the pattern's own characters are copied unchanged.
  // None when a referenced variable is unset or "${" is unclosed.
  // The result is bytes: "~" and defaults built from the home keep the
  // home's own bytes even when they are not valid UTF-8.
  std::optional<std::string> expand(std::string_view pattern, bool escape) const;

  // The expanded literal folder at the head of a pattern (pieces before the
  // first one holding "*", "?" or "["), expanded without escaping; none when
  // the expansion fails.
  std::optional<std::string> literal_base(std::string_view pattern) const;

 private:
  std::filesystem::path home_;
  std::string home_text_;
  VarMap vars_;
  bool sandboxed_ = false;
  Platform platform_ = Platform::linux;
};

}  // namespace sorvel
