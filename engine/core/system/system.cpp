/*
 * Reads Linux system facts from files under a given root and turns them into processor, memory,
 * os-release and uptime figures, plus a summary record and a health score. system_info reads the
 * real root "/" and takes the host name. It finds the volume holding the home folder by listing
 * /proc/self/mounts, measuring each mount point with statvfs, and choosing the longest mount point
 * that leads the resolved home path. health then scores that summary from the disk's free share,
 * the memory's used share and a junk size given by the caller. The file readers return none when
 * their file cannot be read, and system_info then leaves the matching fields at their defaults.
 */
#include "core/system/system.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "core/base/json_read.h"
#include "core/base/text.h"

namespace sorvel::system {
namespace fs = std::filesystem;

namespace {

fs::path under(const fs::path& root, std::string_view absolute) {
  return root / fs::path(absolute).relative_path();
}

// "key<spaces>: value" as in /proc/cpuinfo and /proc/meminfo.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view line) {
  // Split at the first colon, so a value that itself holds colons stays whole. Both sides are
  // trimmed, so "model name\t: X" gives ("model name", "X").
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::make_pair(text::trim(line.substr(0, colon)), text::trim(line.substr(colon + 1)));
}

// Reads the digits at the start and ignores what follows: "12345.67 890.12" gives 12345, and
// "16318480 kB" gives 16318480. No leading digit, or a value past UINT64_MAX, gives none.
std::optional<std::uint64_t> leading_number(std::string_view text_in) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text_in.size() && text_in[i] >= '0' && text_in[i] <= '9'; ++i) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text_in[i] - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  if (i == 0) return std::nullopt;
  return n;
}

// Gives 0 instead of wrapping when the amount taken away exceeds the total.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// lexically_normal folds "." and ".." first. "/home/user" gives "/", "home", "user", and the empty
// part left by a trailing slash is dropped.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path.lexically_normal()) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

std::string host_name() {
  char buffer[256] = {};
  // One byte is held back so the buffer still ends with a terminator when the name fills it; a
  // failed call gives an empty name.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return text::lossy(buffer);
}

// The home folder as an absolute path with its links resolved, so that a
// relative test home or one reached through a link finds its own volume.
fs::path resolved_home(const fs::path& home) {
  std::error_code ec;
  fs::path absolute = fs::absolute(home, ec);
  // When absolute fails, the path is used as given; when canonicalizing fails, the absolute path
  // is used.
  if (ec) return home;
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  return ec ? absolute : canonical;
}

}  // namespace

std::string_view name(HealthStatus s) {
  switch (s) {
    case HealthStatus::excellent: return "excellent";
    case HealthStatus::good: return "good";
    case HealthStatus::fair: return "fair";
    case HealthStatus::attention: return "attention";
    case HealthStatus::critical: return "critical";
  }
  // Reached only for a value outside the enumerators.
  return "critical";
}

std::string_view name(HealthReason r) {
  switch (r) {
    case HealthReason::very_low_disk: return "very_low_disk";
    case HealthReason::low_disk: return "low_disk";
    case HealthReason::high_memory: return "high_memory";
    case HealthReason::junk: return "junk";
  }
  return "junk";
}

std::optional<Processors> read_processors(const fs::path& root) {
  const auto text_in = json::read_file(under(root, "/proc/cpuinfo"));
  if (!text_in) return std::nullopt;
  Processors out;
  // Physical cores are the distinct (physical id, core id) pairs; when any
  // processor lacks them the count is not known.
  std::set<std::pair<std::string, std::string>> cores;
  bool topology_known = true;
  std::optional<std::string> physical_id, core_id;
  // Called at each new "processor" line and once after the last line, closing the previous block;
  // before the first processor there is nothing to close.
  const auto close_block = [&] {
    if (out.list.empty()) return;
    if (physical_id && core_id) cores.emplace(*physical_id, *core_id);
    else topology_known = false;
    physical_id.reset();
    core_id.reset();
  };
  for (const auto line : text::lines(*text_in)) {
    const auto kv = key_value(line);
    if (!kv) continue;
    const auto& [key, value] = *kv;
    if (key == "processor") {
      close_block();
      out.list.emplace_back();
    } else if (out.list.empty()) {
      continue;
    } else if (key == "vendor_id") {
      out.list.back().vendor_id = text::lossy(value);
    } else if (key == "model name") {
      out.list.back().brand = text::lossy(value);
    } else if (key == "physical id") {
      physical_id = std::string(value);
    } else if (key == "core id") {
      core_id = std::string(value);
    }
  }
  close_block();
  // Eight processors sharing physical id 0, with core ids 0 to 3 each appearing twice, give 4
  // cores. Any block missing either id leaves physical_cores unset.
  if (topology_known && !cores.empty()) out.physical_cores = cores.size();
  return out;
}

std::optional<Memory> read_memory(const fs::path& root) {
  const auto text_in = json::read_file(under(root, "/proc/meminfo"));
  if (!text_in) return std::nullopt;
  std::optional<std::uint64_t> total, available, free, buffers, cached;
  for (const auto line : text::lines(*text_in)) {
    const auto kv = key_value(line);
    if (!kv) continue;
    const auto& [key, value] = *kv;
    const auto kib = leading_number(value);
    // Values are in kB; a value that would overflow when turned into bytes is skipped like an
    // unreadable one.
    if (!kib || *kib > UINT64_MAX / 1024) continue;
    const std::uint64_t bytes = *kib * 1024;
    if (key == "MemTotal") total = bytes;
    else if (key == "MemAvailable") available = bytes;
    else if (key == "MemFree") free = bytes;
    else if (key == "Buffers") buffers = bytes;
    else if (key == "Cached") cached = bytes;
  }
  // Without MemTotal there is no Memory at all, even when other lines were read.
  if (!total) return std::nullopt;
  Memory out;
  out.total = *total;
  if (available) {
    // 16 GiB total with 10 GiB available gives 6 GiB used.
    out.used = saturating_sub(*total, *available);
  } else {
    // Kernels older than 3.14 have no MemAvailable.
    out.used = saturating_sub(*total, free.value_or(0) + buffers.value_or(0) + cached.value_or(0));
  }
  return out;
}

std::optional<std::string> os_release_value(const fs::path& root, std::string_view key) {
  auto text_in = json::read_file(under(root, "/etc/os-release"));
  // /usr/lib/os-release is read only when /etc/os-release cannot be.
  if (!text_in) text_in = json::read_file(under(root, "/usr/lib/os-release"));
  if (!text_in) return std::nullopt;
  for (const auto line : text::lines(*text_in)) {
    // A line must begin with exactly the key followed by "=", so key NAME skips a line such as
    // "NAME_X=...".
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    std::string_view value = text::trim(line.substr(key.size() + 1));
    // A matching pair of double or single quotes around the value is removed.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    std::string out;
    // A backslash is dropped and the next character kept; a backslash at the very end is kept.
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out.push_back(value[i]);
    }
    // An empty value counts as absent.
    if (out.empty()) return std::nullopt;
    return text::lossy(out);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> read_uptime(const fs::path& root) {
  const auto text_in = json::read_file(under(root, "/proc/uptime"));
  if (!text_in) return std::nullopt;
  // Only the whole seconds of the first figure are kept.
  return leading_number(*text_in);
}

std::vector<std::string> mount_points(std::string_view mounts_text) {
  std::vector<std::string> out;
  for (const auto line : text::lines(mounts_text)) {
    // device, mount point, type, options, ...: fields split at spaces.
    const auto first = line.find(' ');
    // A line with no space has no mount point and is skipped.
    if (first == std::string_view::npos) continue;
    const auto second = line.find(' ', first + 1);
    const std::string_view field =
        line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    if (field.empty()) continue;
    std::string point;
    for (std::size_t i = 0; i < field.size(); ++i) {
      const auto is_octal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
      // Three-digit octal escapes are turned back into their byte, so "/mnt/my\040disk" becomes
      // "/mnt/my disk".
      if (field[i] == '\\' && is_octal(i + 1) && is_octal(i + 2) && is_octal(i + 3)) {
        point.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                          (field[i + 3] - '0')));
        i += 3;
      } else {
        point.push_back(field[i]);
      }
    }
    out.push_back(std::move(point));
  }
  return out;
}

std::vector<Disk> list_disks() {
  std::vector<Disk> out;
  // Reads the real /proc/self/mounts, not a path below a root.
  const auto text_in = json::read_file("/proc/self/mounts");
  if (!text_in) return out;
  for (auto& point : mount_points(*text_in)) {
    struct statvfs figures {};
    // Mount points that statvfs cannot measure are left out.
    if (::statvfs(point.c_str(), &figures) != 0) continue;
    // The block counts are in units of f_frsize; a zero there falls back to f_bsize. available
    // uses f_bavail, the blocks open to unprivileged users.
    const std::uint64_t unit = figures.f_frsize ? figures.f_frsize : figures.f_bsize;
    out.push_back({std::move(point), static_cast<std::uint64_t>(figures.f_blocks) * unit,
                   static_cast<std::uint64_t>(figures.f_bavail) * unit});
  }
  return out;
}

std::optional<Disk> disk_holding(const std::vector<Disk>& disks, const fs::path& home) {
  const auto home_parts = components(home);
  std::optional<Disk> best;
  for (const auto& disk : disks) {
    const auto parts = components(disk.mount_point);
    // A mount point with more components than the home cannot hold it.
    if (parts.empty() || parts.size() > home_parts.size()) continue;
    bool leads = true;
    for (std::size_t i = 0; i < parts.size() && leads; ++i) leads = parts[i] == home_parts[i];
    if (!leads) continue;
    // The longest leading mount point wins, and because of ">=" a later entry of equal length
    // replaces an earlier one. With "/" and "/home" mounted, home "/home/user" picks "/home";
    // "/homes" would not match, because components are compared whole.
    if (!best || disk.mount_point.size() >= best->mount_point.size()) best = disk;
  }
  return best;
}

SystemInfo system_info(const Env& env) {
  const fs::path root = "/";
  SystemInfo info;
  info.os_name = os_release_value(root, "NAME").value_or("");
  info.os_version = os_release_value(root, "VERSION_ID").value_or("");
  info.host_name = host_name();
  info.uptime_secs = read_uptime(root).value_or(0);
  if (const auto processors = read_processors(root)) {
    info.cpu_cores = processors->list.size();
    if (!processors->list.empty()) info.cpu_brand = std::string(text::trim(processors->list.front().brand));
  }
  if (const auto memory = read_memory(root)) {
    info.memory_total = memory->total;
    info.memory_used = memory->used;
  }
  // Disk figures stay zero when no listed volume leads the home path.
  if (const auto disk = disk_holding(list_disks(), resolved_home(env.home()))) {
    info.disk_total = disk->total;
    info.disk_available = disk->available;
  }
  return info;
}

Health health(const SystemInfo& info, std::optional<std::uint64_t> junk_bytes) {
  Health out;
  int score = 100;
  // The disk band sets the starting score rather than subtracting from it. 15% free gives 80 with
  // low_disk; then 90% memory used takes it to 74, and 6 GB of junk takes it to 62, which is fair.
  if (info.disk_total != 0) {
    const double free = static_cast<double>(info.disk_available) / static_cast<double>(info.disk_total);
    if (free < 0.1) {
      score = 60;
      out.reasons.push_back(HealthReason::very_low_disk);
    } else if (free < 0.2) {
      score = 80;
      out.reasons.push_back(HealthReason::low_disk);
    } else if (free < 0.3) {
      score = 92;
    }
  }
  if (info.memory_total != 0) {
    const double used = static_cast<double>(info.memory_used) / static_cast<double>(info.memory_total);
    if (used > 0.92) {
      score -= 15;
      out.reasons.push_back(HealthReason::high_memory);
    } else if (used > 0.85) {
      score -= 6;
    }
  }
  // Junk limits are in decimal bytes; an unknown junk size counts as none.
  const std::uint64_t junk = junk_bytes.value_or(0);
  if (junk > 20'000'000'000ULL) {
    score -= 20;
    out.reasons.push_back(HealthReason::junk);
  } else if (junk > 5'000'000'000ULL) {
    score -= 12;
    out.reasons.push_back(HealthReason::junk);
  } else if (junk > 1'000'000'000ULL) {
    score -= 5;
  }
  // The lowest the bands can reach is 60 - 15 - 20 = 25, so the score fits in the byte.
  out.score = static_cast<std::uint8_t>(score);
  if (score >= 90) out.status = HealthStatus::excellent;
  else if (score >= 75) out.status = HealthStatus::good;
  else if (score >= 60) out.status = HealthStatus::fair;
  else if (score >= 40) out.status = HealthStatus::attention;
  else out.status = HealthStatus::critical;
  return out;
}

}  // namespace sorvel::system
