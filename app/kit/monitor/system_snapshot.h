#pragma once
// One reading of the machine, as the system sampler hands it to the widget
// model and its pages: memory, processor, battery, volumes, network rates and
// the busiest applications. Plain values, safe to copy between threads; the
// few derived figures the pages need are computed here and nowhere else.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace sorvel::kit {

enum class MemoryPressure { normal, warning, critical };
enum class ThermalLevel { nominal, fair, serious, critical };

// The case names, and back; an unknown (or differently cased) name gives none.
QString toString(MemoryPressure pressure);
QString toString(ThermalLevel level);
std::optional<MemoryPressure> memoryPressureFromString(const QString& name);
std::optional<ThermalLevel> thermalLevelFromString(const QString& name);

// Memory of the machine in bytes. `cached` (reclaimable file cache) is not
// part of `used`.
struct MemoryStats {
  std::uint64_t total = 0;
  std::uint64_t app = 0;
  std::uint64_t wired = 0;
  std::uint64_t compressed = 0;
  std::uint64_t cached = 0;
  MemoryPressure pressure = MemoryPressure::normal;

  // app + wired + compressed, never above `total`.
  std::uint64_t used() const;
  // used ÷ total in 0…1; 0 when `total` is 0.
  double usedFraction() const;
  bool operator==(const MemoryStats&) const = default;
};

struct CPUStats {
  double load = 0;  // busy share of all processor time since the previous sample, 0…1
  int cores = 0;    // logical processors read
  ThermalLevel thermal = ThermalLevel::nominal;
  bool operator==(const CPUStats&) const = default;
};

// Cumulative scheduler ticks of one logical processor.
struct CPUTicks {
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  std::uint64_t idle = 0;
  std::uint64_t nice = 0;
  bool operator==(const CPUTicks&) const = default;
};

struct BatteryStats {
  int percent = 0;  // 0…100
  bool isCharging = false;
  bool onPower = false;
  std::optional<int> minutesRemaining;  // until full while charging, until empty otherwise
  std::optional<int> cycleCount;
  std::optional<double> health;  // full capacity ÷ design capacity, at most 1
  bool operator==(const BatteryStats&) const = default;
};

struct VolumeStats {
  QString name;
  QString path;  // mount point; the volume's identity in lists
  std::uint64_t total = 0;
  std::uint64_t available = 0;
  bool isEjectable = false;

  const QString& id() const { return path; }
  // (total − min(available, total)) ÷ total; 0 when `total` is 0.
  double usedFraction() const;
  bool operator==(const VolumeStats&) const = default;
};

struct NetworkRates {
  double upBytesPerSecond = 0;
  double downBytesPerSecond = 0;
  bool operator==(const NetworkRates&) const = default;
};

// One desktop application (all the processes of its launcher units) or one
// lone process.
struct ProcessUsage {
  QString id;  // the application's entry file, or "pid:" and the process id
  QString name;
  std::optional<QString> appPath;  // the application's entry file; none for a lone process
  std::vector<std::int32_t> pids;  // ascending
  std::uint64_t memory = 0;        // bytes
  double cpuPercent = 0;           // percent of one core since the previous process reading
  bool isMine = false;             // every process was read as the current user's

  bool operator==(const ProcessUsage&) const = default;
};

struct SystemSnapshot {
  QDateTime date;  // when the sample was started
  MemoryStats memory;
  CPUStats cpu;
  std::optional<BatteryStats> battery;
  std::optional<VolumeStats> boot;  // "/"
  std::vector<VolumeStats> external;  // sorted by name
  NetworkRates network;
  std::vector<ProcessUsage> topMemory;  // empty when processes were not sampled
  std::vector<ProcessUsage> topCPU;

  // This snapshot with the process lists of `other`.
  SystemSnapshot keepingProcesses(const SystemSnapshot& other) const;
  bool operator==(const SystemSnapshot&) const = default;
};

}  // namespace sorvel::kit
