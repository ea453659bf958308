#pragma once
// The system monitor's pure calculations (`MonitorMath`) and the quick health
// score of one snapshot (`QuickHealth`). No state, no system calls: the
// sampler feeds them what it read, the widget model and its tip read the
// results.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/core/engine_models.h"
#include "kit/monitor/system_snapshot.h"

namespace sorvel::kit {

namespace MonitorMath {

// A `counterLimit` of 0 stands for 2^64: counters that use the full 64-bit
// width (Linux interface counters).
inline constexpr std::uint64_t fullWidth64 = 0;
inline constexpr std::uint64_t counterLimit32 = std::uint64_t{1} << 32;

// Busy share (user + system + nice) of all ticks between two readings, 0…1.
// 0 when `current` is empty, the lists differ in length, or nothing elapsed;
// a counter that went backwards counts 0.
double load(const std::vector<CPUTicks>& previous, const std::vector<CPUTicks>& current);

// Units per second between two readings of a counter that wraps at
// `counterLimit`. A drop counts as a wrap only when both readings lie below
// the limit and the previous one above three quarters of it; any other drop
// is a restart (the delta is `current`). 0 when `seconds` is not positive.
double rate(std::uint64_t previous, std::uint64_t current, double seconds, std::uint64_t counterLimit);

// maxCapacity ÷ designCapacity, at most 1; none when either is missing or below 1.
std::optional<double> batteryHealth(std::optional<std::int64_t> maxCapacity, std::optional<std::int64_t> designCapacity);

// Processor use in percent of one core (100 = one core busy); 0 when `seconds` is not positive.
double cpuPercent(std::uint64_t deltaNanos, double seconds);

// part ÷ whole in 0…1; 0 when `whole` is 0.
double fraction(std::uint64_t part, std::uint64_t whole);

// The outermost ".app" bundle containing `path`, or none.
std::optional<QString> appBundle(const QString& path);

// A readable name for a process known only by its executable or process
// name: reverse-DNS names keep their last piece, split before capitals
// ("com.apple.WebKit.WebContent" → "Web Content"); others stay as they are.
QString displayName(const QString& name);

}  // namespace MonitorMath

namespace QuickHealth {

enum class Reason { veryLowDisk, lowDisk, memoryPressure, hot, batteryWorn };

QString toString(Reason reason);
std::optional<Reason> reasonFromString(const QString& name);

struct Result {
  HealthStatus status = HealthStatus::excellent;
  int score = 100;  // 20…100
  std::vector<Reason> reasons;  // disk, memory pressure, heat, battery, in that order
  bool operator==(const Result&) const = default;
};

// The score of one snapshot: the boot volume's free share sets it (below 10 %
// → 60, below 20 % → 80, below 30 % → 92), memory pressure, heat and a worn
// battery take from it.
Result evaluate(const SystemSnapshot& snapshot);

// The status a score reads as: 90 and up excellent, 75 good, 60 fair, 40 attention, below critical.
HealthStatus statusFor(int score);

}  // namespace QuickHealth

}  // namespace sorvel::kit
