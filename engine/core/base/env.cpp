#include "core/base/env.h"

#include <pwd.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/base/text.h"

extern char** environ;

namespace sorvel {
namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Full Unicode upper-casing with the root locale ("straße" becomes "STRASSE").
std::string upper(std::string_view name) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Makes substituted text literal for the glob matcher. "*", "?", "[" and "]"
// become one-character classes. A backslash cannot be one: glob(3) and
// fnmatch(3) treat it as an escape inside a bracket expression too, so "[\]"
// leaves the class open; it is written as "\\" instead, which both match
// against exactly one backslash.
void append_substituted(std::string& out, std::string_view text, bool escape) {
  if (!escape) {
    out.append(text);
    return;
  }
  for (const char c : text) {
    switch (c) {
      case '*': out += "[*]"; break;
      case '?': out += "[?]"; break;
      case '[': out += "[[]"; break;
      case ']': out += "[]]"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
}

// The home folder of the current user: $HOME, else the password database.
std::filesystem::path system_home() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') return found->pw_dir;
  return ".";
}

}  // namespace

std::string_view platform_name(Platform p) {
  switch (p) {
    case Platform::macos: return "macos";
    case Platform::windows: return "windows";
    case Platform::linux: return "linux";
  }
  return "linux";
}

Platform built_for() {
#if defined(SORVEL_BUILT_FOR_macos)
  return Platform::macos;
#elif defined(SORVEL_BUILT_FOR_windows)
  return Platform::windows;
#else
  return Platform::linux;
#endif
}

std::optional<Platform> PlatformParse::parse(std::string_view text) {
  const auto is = [&](std::string_view name) { return text::equal_ignoring_ascii_case(text, name); };
  if (is("mac") || is("macos")) return Platform::macos;
  if (is("win") || is("windows")) return Platform::windows;
  if (is("linux")) return Platform::linux;
  return std::nullopt;
}

Env Env::from_system() {
  VarMap vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // As the C library reads it: the name runs to the first "=" after its
    // first character; an entry without one is no variable.
    const auto eq = entry.find('=', 1);
    if (eq == std::string_view::npos) continue;
    const auto name = entry.substr(0, eq);
    const auto value = entry.substr(eq + 1);
    // The variable map holds text: a variable whose name or value is not
    // valid UTF-8 is left out rather than changed into another one.
    if (!text::is_valid_utf8(name) || !text::is_valid_utf8(value)) continue;
    // The first of repeated entries wins, as with getenv(3).
    vars.emplace(name, value);
  }
  return make(built_for(), system_home(), std::move(vars));
}

Env Env::sandboxed(Platform platform, std::filesystem::path home) {
  VarMap vars;
  if (platform == Platform::windows) {
    const std::string& h = home.native();
    vars["LOCALAPPDATA"] = h + "/AppData/Local";
    vars["APPDATA"] = h + "/AppData/Roaming";
    vars["TEMP"] = h + "/AppData/Local/Temp";
  }
  Env env = make(platform, std::move(home), std::move(vars));
  env.sandboxed_ = true;
  return env;
}

Env Env::make(Platform platform, std::filesystem::path home, VarMap vars) {
  Env env;
  env.platform_ = platform;
  env.home_text_ = text::of_path(home);
  // Defaults built from the home keep its bytes (see `expand`).
  const std::string& h = home.native();
  switch (platform) {
    case Platform::windows: {
      VarMap upper_vars;
      for (auto& [name, value] : vars) upper_vars.insert_or_assign(upper(name), std::move(value));
      vars = std::move(upper_vars);
      vars.try_emplace("USERPROFILE", h);
      break;
    }
    case Platform::linux:
      vars.try_emplace("XDG_CACHE_HOME", h + "/.cache");
      vars.try_emplace("XDG_DATA_HOME", h + "/.local/share");
      vars.try_emplace("XDG_CONFIG_HOME", h + "/.config");
      vars.try_emplace("XDG_STATE_HOME", h + "/.local/state");
      break;
    case Platform::macos:
      break;
  }
  env.home_ = std::move(home);
  env.vars_ = std::move(vars);
  return env;
}

std::optional<std::string_view> Env::var(std::string_view name) const {
  const auto it = platform_ == Platform::windows ? vars_.find(upper(name)) : vars_.find(std::string(name));
  if (it == vars_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string> Env::expand(std::string_view pattern, bool escape) const {
  std::string out;
  std::size_t i = 0;
  if (pattern == "~" || pattern.starts_with("~/")) {
    append_substituted(out, home_.native(), escape);
    i = 1;
  }
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '$' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
      const auto close = pattern.find('}', i + 2);
      if (close == std::string_view::npos) return std::nullopt;
      const auto value = var(pattern.substr(i + 2, close - i - 2));
      if (!value) return std::nullopt;
      append_substituted(out, *value, escape);
      i = close + 1;
    } else if (c == '$' && i + 1 < pattern.size() && is_name_char(pattern[i + 1])) {
      std::size_t end = i + 1;
      while (end < pattern.size() && is_name_char(pattern[end])) ++end;
      const auto value = var(pattern.substr(i + 1, end - i - 1));
      if (!value) return std::nullopt;
      append_substituted(out, *value, escape);
      i = end;
    } else if (c == '%') {
      const auto close = pattern.find('%', i + 1);
      const auto name = close == std::string_view::npos ? std::string_view() : pattern.substr(i + 1, close - i - 1);
      bool is_name = !name.empty();
      for (const char n : name) is_name = is_name && is_name_char(n);
      if (!is_name) {
        // "%" alone, "%%" or "%A B%": the first "%" is text and the next
        // one may open a reference of its own.
        out += '%';
        ++i;
        continue;
      }
      const auto value = var(name);
      if (!value) return std::nullopt;
      append_substituted(out, *value, escape);
      i = close + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::optional<std::string> Env::literal_base(std::string_view pattern) const {
  std::string head;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const auto slash = pattern.find('/', start);
    const auto piece = pattern.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (piece.find_first_of("*?[") != std::string_view::npos) break;
    if (!first) head += '/';
    head.append(piece);
    first = false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return expand(head, false);
}

}  // namespace sorvel
