#pragma once
// What this computer is right now (operating system, host, processor, memory,
// the disk holding the home folder, uptime) and how healthy it looks. The
// facts are always the real machine's; under a test home the disk is the one
// holding the test home folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/env.h"

namespace sorvel::system {

struct SystemInfo {
  std::string os_name;
  std::string os_version;
  std::string host_name;
  std::string cpu_brand;
  std::uint64_t cpu_cores = 0;  // logical processors
  std::uint64_t memory_total = 0;
  std::uint64_t memory_used = 0;
  std::uint64_t disk_total = 0;
  std::uint64_t disk_available = 0;
  std::uint64_t uptime_secs = 0;

  bool operator==(const SystemInfo&) const = default;
};

enum class HealthStatus { excellent, good, fair, attention, critical };
enum class HealthReason { very_low_disk, low_disk, high_memory, junk };

std::string_view name(HealthStatus s);
std::string_view name(HealthReason r);

struct Health {
  HealthStatus status = HealthStatus::excellent;
  std::uint8_t score = 100;
  std::vector<HealthReason> reasons;  // disk, memory, junk; at most one each

  bool operator==(const Health&) const = default;
};

// The real machine's facts, with the disk holding the Env's home folder.
SystemInfo system_info(const Env& env);

// The health score of the facts and the junk bytes of the last scan (none
// when not known). Computes only.
Health health(const SystemInfo& info, std::optional<std::uint64_t> junk_bytes);

// ---- The system information source (Linux: /proc, /etc, statvfs) --------
// Every reader takes the root of the file system, so tests can hand it a
// prepared tree.

struct Processor {
  std::string vendor_id;  // "GenuineIntel", "AuthenticAMD", ... or empty
  std::string brand;      // the model name as the kernel gives it
};

struct Processors {
  std::vector<Processor> list;                  // one per logical processor
  std::optional<std::uint64_t> physical_cores;  // none when it cannot tell
};

// From <root>/proc/cpuinfo; none when it cannot be read.
std::optional<Processors> read_processors(const std::filesystem::path& root);

struct Memory {
  std::uint64_t total = 0;
  std::uint64_t used = 0;  // total minus what is available
};

// From <root>/proc/meminfo; none when it cannot be read.
std::optional<Memory> read_memory(const std::filesystem::path& root);

// The unquoted value of KEY in <root>/etc/os-release (or, when that file is
// missing, <root>/usr/lib/os-release); none when absent.
std::optional<std::string> os_release_value(const std::filesystem::path& root, std::string_view key);

// Seconds since start-up, from <root>/proc/uptime; none when unreadable.
std::optional<std::uint64_t> read_uptime(const std::filesystem::path& root);

struct Disk {
  std::string mount_point;
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};

// The mount points listed in the text of /proc/self/mounts, in order, with
// the kernel's octal escapes ("\\040" for a space) resolved.
std::vector<std::string> mount_points(std::string_view mounts_text);

// The mounted disks in mount order, with the figures `statvfs` gives for
// each mount point; mounts whose figures cannot be read are left out.
std::vector<Disk> list_disks();

// The disk whose mount point leads `home` component by component, the
// longest such mount point winning (the later one among equals); none when
// no mount point leads it.
std::optional<Disk> disk_holding(const std::vector<Disk>& disks, const std::filesystem::path& home);

}  // namespace sorvel::system
