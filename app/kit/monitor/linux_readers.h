#pragma once
// Stateless readers of the Linux machine, each taking the root it reads
// under (the real "/proc", "/sys", "/dev", or a fixture tree in tests).
// None of them fails: a missing file or a line that does not parse reads as
// the neutral value (0, none, an empty list), so one bad source never stops
// a sample.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/monitor/system_snapshot.h"

namespace sorvel::kit::LinuxReaders {

// Capacity of a mounted file system: f_blocks and f_bavail × f_frsize.
struct VolumeSpace {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};
using StatvfsFunction = std::function<std::optional<VolumeSpace>(const QString& mountPoint)>;
// The real statvfs(3).
std::optional<VolumeSpace> statvfsSpace(const QString& mountPoint);

// Byte counters of one interface.
struct Counters {
  std::uint64_t up = 0;
  std::uint64_t down = 0;
  bool operator==(const Counters&) const = default;
};

// One "cpuN" line of <proc>/stat per logical processor: user; system + irq +
// softirq + steal; idle + iowait; nice.
std::vector<CPUTicks> readTicks(const QString& procRoot);

// Memory from <proc>/meminfo; `pressure` from <proc>/pressure/memory (full
// avg10 ≥ 10 critical, some avg10 ≥ 10 warning), or without pressure
// information from the available share (below 5 % critical, 10 % warning).
MemoryStats readMemory(const QString& procRoot);

// The highest trip point any zone of <sys>/class/thermal has reached:
// critical or hot → critical, passive → serious, active → fair.
ThermalLevel readThermal(const QString& sysRoot);

// The system's batteries under <sys>/class/power_supply, summed; none
// without a battery.
std::optional<BatteryStats> readBattery(const QString& sysRoot);

// "/" from <proc>/self/mountinfo, named by its label under <dev>/disk/by-label or "Disco".
std::optional<VolumeStats> readBootVolume(const QString& procRoot, const QString& sysRoot, const QString& devRoot,
                                          const StatvfsFunction& space);
// Block-device mounts on a removable disk or one on a USB, MMC or FireWire
// bus (never the disk that holds "/"), sorted by name.
std::vector<VolumeStats> readExternalVolumes(const QString& procRoot, const QString& sysRoot, const QString& devRoot,
                                             const StatvfsFunction& space);

// <proc>/net/dev counters of the interfaces that are up, not loopback, and
// backed by a device (<sys>/class/net/X/device).
std::map<QString, Counters> readInterfaceCounters(const QString& procRoot, const QString& sysRoot);

// Small helpers the process reader shares.
// Reads a small file whole (at most `limit` bytes); none when it cannot be opened.
std::optional<std::string> readFile(const QByteArray& path, std::size_t limit = 64 * 1024);
// The unsigned number at the start of `text` (after blanks); none when there is none.
std::optional<std::uint64_t> parseNumber(std::string_view text);

}  // namespace sorvel::kit::LinuxReaders
