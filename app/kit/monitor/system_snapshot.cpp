/*
 * Maps the memory-pressure and thermal enums to their lowercase names and back through two small
 * constant tables, and computes the derived memory and volume figures that the snapshot pages
 * read. Lookups scan linearly and match case-sensitively, so "Warning" finds nothing.
 */
#include "kit/monitor/system_snapshot.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sorvel::kit {
namespace {

constexpr std::array<std::pair<const char*, MemoryPressure>, 3> pressureNames{{
    {"normal", MemoryPressure::normal},
    {"warning", MemoryPressure::warning},
    {"critical", MemoryPressure::critical},
}};
constexpr std::array<std::pair<const char*, ThermalLevel>, 4> thermalNames{{
    {"nominal", ThermalLevel::nominal},
    {"fair", ThermalLevel::fair},
    {"serious", ThermalLevel::serious},
    {"critical", ThermalLevel::critical},
}};

template <class E, std::size_t N>
QString nameOf(const std::array<std::pair<const char*, E>, N>& names, E value) {
  for (const auto& [name, v] : names) {
    if (v == value) return QString::fromLatin1(name);
  }
  // Reached only for an enum value that is not in the table, such as one cast from an out-of-range
  // integer; it gives an empty string.
  return {};
}

template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<const char*, E>, N>& names, const QString& text) {
  for (const auto& [name, v] : names) {
    if (text == QLatin1String(name)) return v;
  }
  return std::nullopt;
}

}  // namespace

QString toString(MemoryPressure pressure) { return nameOf(pressureNames, pressure); }
QString toString(ThermalLevel level) { return nameOf(thermalNames, level); }
std::optional<MemoryPressure> memoryPressureFromString(const QString& name) { return valueOf(pressureNames, name); }
std::optional<ThermalLevel> thermalLevelFromString(const QString& name) { return valueOf(thermalNames, name); }

std::uint64_t MemoryStats::used() const {
  std::uint64_t sum = 0;
  for (const std::uint64_t part : {app, wired, compressed}) {
    // If the sum wraps, the result is `total`, which is what the clamp below would give anyway.
    // For example, app near 2^64 plus a non-zero wired both give `total`.
    if (__builtin_add_overflow(sum, part, &sum)) return total;
  }
  // Example: total 8 GiB with app 5, wired 2 and compressed 2 GiB sums to 9 GiB, so this returns 8
  // GiB and usedFraction gives 1.
  return std::min(sum, total);
}

double MemoryStats::usedFraction() const {
  if (total == 0) return 0;
  return std::min(1.0, static_cast<double>(used()) / static_cast<double>(total));
}

double VolumeStats::usedFraction() const {
  if (total == 0) return 0;
  // When `available` is above `total`, nothing counts as used. For example, total 100 and
  // available 120 give used 0, not a wrapped unsigned value.
  const std::uint64_t used = total - std::min(available, total);
  return std::min(1.0, static_cast<double>(used) / static_cast<double>(total));
}

SystemSnapshot SystemSnapshot::keepingProcesses(const SystemSnapshot& other) const {
  // Everything except the two process lists comes from this snapshot, including its date and
  // system figures.
  SystemSnapshot copy = *this;
  copy.topMemory = other.topMemory;
  copy.topCPU = other.topCPU;
  return copy;
}

}  // namespace sorvel::kit
