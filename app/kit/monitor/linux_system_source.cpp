/*
 * Builds each `SystemSnapshot` from /proc, /sys and /dev under the roots in `Options`, and is
 * compiled only when the target is not Apple. The source keeps the previous processor ticks and
 * interface byte counters between calls, so the first `sample` reports zero load and zero rates.
 * Later samples turn the differences into a load and bytes per second. Per-process history stays
 * inside `LinuxProcessTable`. `sample` takes one monotonic instant and gives it to both the
 * process table and the network reading, so they measure against the same moment.
 */
#ifndef __APPLE__
#include "kit/monitor/linux_system_source.h"

#include <unistd.h>

#include <chrono>

#include "kit/monitor/monitor_math.h"

namespace sorvel::kit {

// Keeps the default roots and readers and adds only the calling process's real uid, which is
// passed on to the process table.
LinuxSystemSource::Options LinuxSystemSource::realMachine() {
  Options o;
  o.uid = ::getuid();
  return o;
}

LinuxSystemSource::LinuxSystemSource(Options options)
    : options_(std::move(options)),
      processes_(LinuxProcessTable::Options{options_.procRoot, options_.applicationDirs, options_.uid, std::nullopt}) {
  // The process table is built before this body runs and never holds the clock. It sees time only
  // through the `now` that `sample` passes in, so filling the clock here is enough for both.
  if (!options_.monotonicNanos) {
    options_.monotonicNanos = [] {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
}

SystemSnapshot LinuxSystemSource::sample(bool processes, int limit) {
  SystemSnapshot s;
  s.date = QDateTime::currentDateTimeUtc();
  // Taken once and shared by the process table and `readNetwork`, so both rates use the same
  // instant.
  const std::int64_t now = options_.monotonicNanos();

  std::vector<CPUTicks> ticks = LinuxReaders::readTicks(options_.procRoot);
  // With no earlier reading the load is 0. `load` also gives 0 when the core count changed between
  // readings.
  s.cpu.load = lastTicks_ ? MonitorMath::load(*lastTicks_, ticks) : 0;
  s.cpu.cores = static_cast<int>(ticks.size());
  lastTicks_ = std::move(ticks);

  // When this is false the process table is not read at all, so its next read measures from its
  // last one.
  if (processes) {
    ProcessLists lists = processes_.read(now, limit);
    s.topMemory = std::move(lists.memory);
    s.topCPU = std::move(lists.cpu);
  }
  s.memory = LinuxReaders::readMemory(options_.procRoot);
  s.cpu.thermal = LinuxReaders::readThermal(options_.sysRoot);
  s.battery = LinuxReaders::readBattery(options_.sysRoot);
  s.boot = LinuxReaders::readBootVolume(options_.procRoot, options_.sysRoot, options_.devRoot, options_.space);
  s.external = LinuxReaders::readExternalVolumes(options_.procRoot, options_.sysRoot, options_.devRoot, options_.space);
  s.network = readNetwork(now);
  return s;
}

// Sums the rates of interfaces present in both readings. A new interface counts from the next
// call, and a vanished one drops out. For example, 1,000,000 bytes more in 0.5 s gives 2,000,000
// bytes per second. The counters are full 64-bit, so a drop is a wrap only when the previous value
// was above three quarters of 2^64.
NetworkRates LinuxSystemSource::readNetwork(std::int64_t nowNanos) {
  auto counters = LinuxReaders::readInterfaceCounters(options_.procRoot, options_.sysRoot);
  NetworkRates rates;
  if (lastNetNanos_) {
    const double seconds = static_cast<double>(nowNanos - *lastNetNanos_) / 1e9;
    for (const auto& [name, now] : counters) {
      const auto before = lastNet_.find(name);
      if (before == lastNet_.end()) continue;
      rates.upBytesPerSecond += MonitorMath::rate(before->second.up, now.up, seconds, MonitorMath::fullWidth64);
      rates.downBytesPerSecond += MonitorMath::rate(before->second.down, now.down, seconds, MonitorMath::fullWidth64);
    }
  }
  // Replaced on every call, the first included, so the next call always measures from this one.
  lastNet_ = std::move(counters);
  lastNetNanos_ = nowNanos;
  return rates;
}

std::unique_ptr<SystemSource> makeSystemSource() {
  return std::make_unique<LinuxSystemSource>(LinuxSystemSource::realMachine());
}

}  // namespace sorvel::kit
#endif
