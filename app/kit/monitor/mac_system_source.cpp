// The Mac as a `SystemSource`: Mach host statistics, sysctl, IOKit power
// sources and the smart-battery registry entry, CoreFoundation volume
// resource values, getifaddrs and libproc. Built on macOS only.
#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/ps/IOPSKeys.h>
#include <IOKit/ps/IOPowerSources.h>
#include <QCollator>
#include <QFileInfo>
#include <ifaddrs.h>
#include <libproc.h>
#include <mach/mach.h>
#include <mach/mach_time.h>
#include <net/if.h>
#include <net/if_dl.h>
#include <objc/message.h>
#include <objc/runtime.h>
#include <sys/proc_info.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "kit/monitor/monitor_math.h"
#include "kit/monitor/system_sampler.h"

namespace sorvel::kit {
namespace {

// Deleter for CoreFoundation objects. It skips null because `CFRelease` must not be given null,
// and failed Create/Copy calls leave null holders.
struct CFRelease_ {
  void operator()(CFTypeRef ref) const {
    if (ref) CFRelease(ref);
  }
};
// Takes a ref type such as `CFStringRef` and stores its pointee type, so the `unique_ptr` holds
// the ref itself. Use it only for objects the caller owns under the Create/Copy rule; a borrowed
// Get result would be over-released.
template <class T>
using CFHolder = std::unique_ptr<std::remove_pointer_t<T>, CFRelease_>;

// Copies the UTF-16 units straight into an uninitialised `QString` of the same length, since
// `UniChar` and `QChar` are both 16-bit. A null string gives an empty `QString`.
QString fromCF(CFStringRef s) {
  if (!s) return {};
  const CFIndex length = CFStringGetLength(s);
  QString out(static_cast<qsizetype>(length), Qt::Uninitialized);
  CFStringGetCharacters(s, CFRangeMake(0, length), reinterpret_cast<UniChar*>(out.data()));
  return out;
}

// None for null, for a non-number, or when `CFNumberGetValue` reports that the value cannot be
// stored exactly as a signed 64-bit integer.
std::optional<std::int64_t> integer(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFNumberGetTypeID()) return std::nullopt;
  std::int64_t v = 0;
  if (!CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &v)) return std::nullopt;
  return v;
}

std::optional<bool> boolean(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFBooleanGetTypeID()) return std::nullopt;
  return CFBooleanGetValue(static_cast<CFBooleanRef>(value));
}

std::optional<QString> string(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
  return fromCF(static_cast<CFStringRef>(value));
}

// The temporary key is released on return. The value is borrowed from `dict` and stays valid only
// while `dict` does.
CFTypeRef lookup(CFDictionaryRef dict, const char* key) {
  CFHolder<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
  return CFDictionaryGetValue(dict, k.get());
}

// `host_processor_info` returns one flat block of `CPU_STATE_MAX` integers per processor, and this
// code walks it by stride. On failure the list is empty, and `load` turns that into 0.
std::vector<CPUTicks> readTicks() {
  natural_t count = 0;
  processor_info_array_t info = nullptr;
  mach_msg_type_number_t infoCount = 0;
  if (host_processor_info(mach_host_self(), PROCESSOR_CPU_LOAD_INFO, &count, &info, &infoCount) != KERN_SUCCESS || !info) {
    return {};
  }
  std::vector<CPUTicks> ticks;
  for (natural_t i = 0; i < count; ++i) {
    const integer_t* t = info + i * CPU_STATE_MAX;
    ticks.push_back({static_cast<std::uint32_t>(t[CPU_STATE_USER]), static_cast<std::uint32_t>(t[CPU_STATE_SYSTEM]),
                     static_cast<std::uint32_t>(t[CPU_STATE_IDLE]), static_cast<std::uint32_t>(t[CPU_STATE_NICE])});
  }
  // The block is memory handed to this task and must be given back. `infoCount` counts `integer_t`
  // values, hence the multiplication to get bytes.
  vm_deallocate(mach_task_self(), reinterpret_cast<vm_address_t>(info), infoCount * sizeof(integer_t));
  return ticks;
}

// A failed sysctl reads as normal, which keeps the snapshot neutral. Levels 4 and above map to
// critical, 2 and 3 to warning, and every other value to normal.
MemoryPressure readPressure() {
  std::int32_t level = 0;
  std::size_t size = sizeof level;
  if (sysctlbyname("kern.memorystatus_vm_pressure_level", &level, &size, nullptr, 0) != 0) return MemoryPressure::normal;
  if (level >= 4) return MemoryPressure::critical;
  if (level == 2 || level == 3) return MemoryPressure::warning;
  return MemoryPressure::normal;
}

// `total` comes from `hw.memsize` on its own, so it is filled even when the VM statistics fail;
// the other fields then stay at their defaults. Worked example with 16,384-byte pages, 100,000
// internal pages and 20,000 purgeable: app is 80,000 × 16,384 = 1,310,720,000 bytes. Cached is the
// purgeable pages plus the external pages.
MemoryStats readMemory() {
  MemoryStats m;
  vm_statistics64_data_t vm{};
  mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
  const kern_return_t result = host_statistics64(mach_host_self(), HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&vm), &count);
  std::uint64_t physical = 0;
  std::size_t size = sizeof physical;
  if (sysctlbyname("hw.memsize", &physical, &size, nullptr, 0) == 0) m.total = physical;
  if (result == KERN_SUCCESS) {
    const std::uint64_t page = static_cast<std::uint64_t>(getpagesize());
    // The comparison keeps the unsigned subtraction from underflowing when purgeable pages
    // outnumber internal ones.
    m.app = vm.internal_page_count > vm.purgeable_count ? (vm.internal_page_count - vm.purgeable_count) * page : 0;
    m.wired = static_cast<std::uint64_t>(vm.wire_count) * page;
    m.compressed = static_cast<std::uint64_t>(vm.compressor_page_count) * page;
    m.cached = (static_cast<std::uint64_t>(vm.purgeable_count) + vm.external_page_count) * page;
  }
  m.pressure = readPressure();
  return m;
}

// Reaches `NSProcessInfo` through the Objective-C runtime, so this stays a plain C++ file.
// `objc_msgSend` has to be cast to the exact function type of each message before the call.
ThermalLevel readThermal() {
  using Send = id (*)(id, SEL);
  using SendLong = long (*)(id, SEL);
  id info = reinterpret_cast<Send>(objc_msgSend)(reinterpret_cast<id>(objc_getClass("NSProcessInfo")),
                                                 sel_registerName("processInfo"));
  // Guards against a nil result, which happens if the class or the shared instance cannot be
  // obtained.
  if (!info) return ThermalLevel::nominal;
  // Only the values 1, 2 and 3 have a mapping. Any other value reads as nominal.
  switch (reinterpret_cast<SendLong>(objc_msgSend)(info, sel_registerName("thermalState"))) {
    case 1: return ThermalLevel::fair;
    case 2: return ThermalLevel::serious;
    case 3: return ThermalLevel::critical;
    default: return ThermalLevel::nominal;
  }
}

// Raw values read from the battery's registry entry. Each one is none when that property is
// missing or is not an integer.
struct SmartBattery {
  std::optional<std::int64_t> cycles, maxCapacity, designCapacity;
};

// `IOServiceGetMatchingService` consumes the matching dictionary, so it is not released here; only
// the service itself is released, near the end. With no matching service every field stays none.
SmartBattery readSmartBattery() {
  SmartBattery b;
  const io_service_t service = IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("AppleSmartBattery"));
  if (!service) return b;
  // Each property comes back as a Copy and is released by its holder once it has been read into an
  // integer.
  const auto read = [&](const char* key) -> std::optional<std::int64_t> {
    CFHolder<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    CFHolder<CFTypeRef> value(IORegistryEntryCreateCFProperty(service, k.get(), kCFAllocatorDefault, 0));
    return integer(value.get());
  };
  b.cycles = read("CycleCount");
  b.maxCapacity = read("AppleRawMaxCapacity");
  // Falls back to a second capacity property when the first is absent, so health can still be
  // computed.
  if (!b.maxCapacity) b.maxCapacity = read("NominalChargeCapacity");
  b.designCapacity = read("DesignCapacity");
  IOObjectRelease(service);
  return b;
}

// Uses the first power source whose type is the internal battery. It returns none when there is no
// power-source list or no internal battery. The percentage is current × 100 ÷ maximum, capped at
// 100: a current of 45 with a maximum of 60 gives 75. When the maximum is not positive the current
// value is taken as the percentage, and the result is clamped to 0…100.
std::optional<BatteryStats> readBattery() {
  CFHolder<CFTypeRef> info(IOPSCopyPowerSourcesInfo());
  if (!info) return std::nullopt;
  CFHolder<CFArrayRef> list(IOPSCopyPowerSourcesList(info.get()));
  if (!list || CFGetTypeID(list.get()) != CFArrayGetTypeID() || CFArrayGetCount(list.get()) == 0) return std::nullopt;
  CFDictionaryRef battery = nullptr;
  for (CFIndex i = 0; i < CFArrayGetCount(list.get()); ++i) {
    // The description is borrowed from `info`, which is why `info` is held until the function
    // returns.
    CFDictionaryRef d = IOPSGetPowerSourceDescription(info.get(), CFArrayGetValueAtIndex(list.get(), i));
    if (d && string(lookup(d, kIOPSTypeKey)) == QStringLiteral(kIOPSInternalBatteryType)) {
      battery = d;
      break;
    }
  }
  if (!battery) return std::nullopt;
  BatteryStats s;
  const std::int64_t current = integer(lookup(battery, kIOPSCurrentCapacityKey)).value_or(0);
  const std::int64_t maximum = integer(lookup(battery, kIOPSMaxCapacityKey)).value_or(100);
  const std::int64_t percent = maximum > 0 ? std::min<std::int64_t>(current * 100 / maximum, 100) : current;
  s.percent = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
  s.isCharging = boolean(lookup(battery, kIOPSIsChargingKey)).value_or(false);
  s.onPower = string(lookup(battery, kIOPSPowerSourceStateKey)) == QStringLiteral(kIOPSACPowerValue);
  // The charging state picks between the time-to-full and time-to-empty keys. Zero or negative
  // values leave `minutesRemaining` unset, and large values are capped to fit an `int`.
  const auto minutes = integer(lookup(battery, s.isCharging ? kIOPSTimeToFullChargeKey : kIOPSTimeToEmptyKey));
  if (minutes && *minutes > 0) s.minutesRemaining = static_cast<int>(std::min<std::int64_t>(*minutes, INT32_MAX));
  const SmartBattery smart = readSmartBattery();
  if (smart.cycles) s.cycleCount = static_cast<int>(*smart.cycles);
  // Health needs both capacities of at least 1 and is capped at 1, so a battery that reports more
  // than its design capacity reads as 1.0.
  s.health = MonitorMath::batteryHealth(smart.maxCapacity, smart.designCapacity);
  return s;
}

// Returns a value the caller owns (Copy rule), or null when the property cannot be read. Callers
// wrap the result in a `CFHolder`.
CFTypeRef resource(CFURLRef url, CFStringRef key) {
  CFTypeRef value = nullptr;
  if (!CFURLCopyResourcePropertyForKey(url, key, &value, nullptr)) return nullptr;
  return value;  // owned by the caller
}

// Returns none when the total capacity cannot be read. `available` uses the capacity the system
// reports for important usage rather than the plain available capacity. Negative numbers clamp to
// 0 and a missing name gets a fixed label.
std::optional<VolumeStats> readBootVolume() {
  CFHolder<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/"), kCFURLPOSIXPathStyle, true));
  CFHolder<CFTypeRef> total(resource(url.get(), kCFURLVolumeTotalCapacityKey));
  const auto capacity = integer(total.get());
  if (!capacity) return std::nullopt;
  CFHolder<CFTypeRef> important(resource(url.get(), kCFURLVolumeAvailableCapacityForImportantUsageKey));
  CFHolder<CFTypeRef> name(resource(url.get(), kCFURLVolumeLocalizedNameKey));
  VolumeStats v;
  v.name = string(name.get()).value_or(QStringLiteral("Disco"));
  v.path = QStringLiteral("/");
  v.total = static_cast<std::uint64_t>(std::max<std::int64_t>(*capacity, 0));
  v.available = static_cast<std::uint64_t>(std::max<std::int64_t>(integer(important.get()).value_or(0), 0));
  return v;
}

// Lists mounted volumes and skips invisible ones. It drops the root file system and any volume
// explicitly marked not browsable, then keeps only volumes that are removable, ejectable, or
// explicitly not internal. Removable and ejectable default to false when unreadable. For browsable
// and internal only an explicit false counts, so a missing flag neither excludes a volume nor
// makes it external.
std::vector<VolumeStats> readExternalVolumes() {
  const void* keys[] = {kCFURLVolumeLocalizedNameKey, kCFURLVolumeIsRemovableKey,     kCFURLVolumeIsEjectableKey,
                        kCFURLVolumeIsInternalKey,    kCFURLVolumeIsRootFileSystemKey, kCFURLVolumeTotalCapacityKey,
                        kCFURLVolumeAvailableCapacityKey, kCFURLVolumeIsBrowsableKey};
  // The count 8 must match the length of `keys`; these keys are fetched with each listed URL.
  CFHolder<CFArrayRef> keyList(CFArrayCreate(nullptr, keys, 8, &kCFTypeArrayCallBacks));
  CFHolder<CFURLEnumeratorRef> volumes(
      CFURLEnumeratorCreateForMountedVolumes(nullptr, kCFURLEnumeratorSkipInvisibles, keyList.get()));
  std::vector<VolumeStats> out;
  if (!volumes) return out;
  CFURLRef url = nullptr;
  // The URL is borrowed from the enumerator, so it is not wrapped in a holder.
  while (CFURLEnumeratorGetNextURL(volumes.get(), &url, nullptr) == kCFURLEnumeratorSuccess) {
    const auto flag = [&](CFStringRef key) {
      CFHolder<CFTypeRef> v(resource(url, key));
      return boolean(v.get());
    };
    if (flag(kCFURLVolumeIsRootFileSystemKey).value_or(false)) continue;
    // An optional compared with `false` matches only when the flag is present and false.
    if (flag(kCFURLVolumeIsBrowsableKey) == false) continue;
    const bool removable = flag(kCFURLVolumeIsRemovableKey).value_or(false);
    const bool ejectable = flag(kCFURLVolumeIsEjectableKey).value_or(false);
    const bool notInternal = flag(kCFURLVolumeIsInternalKey) == false;
    if (!removable && !ejectable && !notInternal) continue;
    CFHolder<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    CFHolder<CFTypeRef> name(resource(url, kCFURLVolumeLocalizedNameKey));
    CFHolder<CFTypeRef> total(resource(url, kCFURLVolumeTotalCapacityKey));
    CFHolder<CFTypeRef> available(resource(url, kCFURLVolumeAvailableCapacityKey));
    VolumeStats v;
    v.path = fromCF(path.get());
    // Without a localised name, the last component of the mount path is used.
    v.name = string(name.get()).value_or(QFileInfo(v.path).fileName());
    const std::int64_t t = integer(total.get()).value_or(0);
    v.total = t >= 1 ? static_cast<std::uint64_t>(t) : 0;
    v.available = static_cast<std::uint64_t>(std::max<std::int64_t>(integer(available.get()).value_or(0), 0));
    // Set on every volume that passed the filter above.
    v.isEjectable = true;
    out.push_back(v);
  }
  // Numeric, case-insensitive collation puts "disk 2" before "Disk 10". The stable sort keeps the
  // enumeration order for names that compare equal.
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(out.begin(), out.end(), [&](const VolumeStats& a, const VolumeStats& b) { return collator.compare(a.name, b.name) < 0; });
  return out;
}

// Keeps only link-layer entries of interfaces that are up, not loopback, carry `if_data` and have
// names starting with "en". Each value is the pair (bytes out, bytes in). The caller treats these
// as counters that wrap at 2^32.
std::map<QString, std::pair<std::uint64_t, std::uint64_t>> readInterfaceCounters() {
  std::map<QString, std::pair<std::uint64_t, std::uint64_t>> counters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0 || !list) return counters;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_LINK || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK) ||
        !a->ifa_data || std::strncmp(a->ifa_name, "en", 2) != 0) {
      continue;
    }
    const auto* data = static_cast<const if_data*>(a->ifa_data);
    counters[QString::fromUtf8(a->ifa_name)] = {data->ifi_obytes, data->ifi_ibytes};
  }
  freeifaddrs(list);
  return counters;
}

// Keeps the previous processor ticks, interface counters and per-process times, with the instants
// they were taken. The first sample therefore reports zero load and rates. Process CPU needs two
// samples that both asked for processes.
class MacSystemSource : public SystemSource {
 public:
  // Rusage times are in Mach time units, and numer ÷ denom converts them to nanoseconds. Both are
  // clamped to at least 1, so a failed query leaves a 1:1 conversion and never a division by zero.
  MacSystemSource() {
    mach_timebase_info_data_t tb{};
    mach_timebase_info(&tb);
    numer_ = std::max<std::uint64_t>(tb.numer, 1);
    denom_ = std::max<std::uint64_t>(tb.denom, 1);
  }

  SystemSnapshot sample(bool processes, int limit) override {
    SystemSnapshot s;
    s.date = QDateTime::currentDateTimeUtc();
    // One instant serves both the process and network readings, so each elapsed time is measured
    // against the same moment.
    const auto now = std::chrono::steady_clock::now();
    std::vector<CPUTicks> ticks = readTicks();
    s.cpu.load = lastTicks_ ? MonitorMath::load(*lastTicks_, ticks) : 0;
    s.cpu.cores = static_cast<int>(ticks.size());
    lastTicks_ = std::move(ticks);
    if (processes) readProcesses(now, limit, s);
    s.memory = readMemory();
    s.cpu.thermal = readThermal();
    s.battery = readBattery();
    s.boot = readBootVolume();
    s.external = readExternalVolumes();
    s.network = readNetwork(now);
    return s;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Sums the rates of interfaces present in both readings, with counters wrapping at 2^32. For
  // example, a previous value of 4,000,000,000 lies above 3,221,225,472 (three quarters of
  // 4,294,967,296). A current value of 100,000,000 then gives a delta of 100,000,000 + 294,967,296
  // = 394,967,296 bytes.
  NetworkRates readNetwork(Clock::time_point now) {
    auto counters = readInterfaceCounters();
    NetworkRates rates;
    if (lastNetDate_) {
      const double seconds = std::chrono::duration<double>(now - *lastNetDate_).count();
      for (const auto& [name, c] : counters) {
        const auto before = lastNet_.find(name);
        if (before == lastNet_.end()) continue;
        rates.upBytesPerSecond += MonitorMath::rate(before->second.first, c.first, seconds, MonitorMath::counterLimit32);
        rates.downBytesPerSecond += MonitorMath::rate(before->second.second, c.second, seconds, MonitorMath::counterLimit32);
      }
    }
    lastNet_ = std::move(counters);
    lastNetDate_ = now;
    return rates;
  }

  // Takes each pid's CPU time in nanoseconds and compares it with the time stored at the last
  // process reading to get a percentage of one core. Pids are grouped under their app bundle, or
  // under "pid:<n>" when they have none, and each group sums memory footprint and CPU. The stored
  // times and instant are replaced each call, so the next call measures from this one.
  void readProcesses(Clock::time_point now, int limit, SystemSnapshot& s) {
    const double elapsed = lastProcessDate_ ? std::chrono::duration<double>(now - *lastProcessDate_).count() : 0;
    const uid_t uid = getuid();
    // The first call only counts pids. The 64 spare slots leave room for processes started before
    // the second call fills the list.
    const int counted = proc_listallpids(nullptr, 0);
    const int slots = (counted < 1 ? 0 : counted) + 64;
    std::vector<pid_t> pids(static_cast<std::size_t>(slots), 0);
    const int listed = proc_listallpids(pids.data(), slots * static_cast<int>(sizeof(pid_t)));
    std::map<pid_t, std::uint64_t> times;
    std::map<QString, ProcessUsage> groups;
    for (int i = 0; i < std::min(listed, slots); ++i) {
      const pid_t pid = pids[static_cast<std::size_t>(i)];
      if (pid <= 0) continue;
      rusage_info_v2 usage{};
      if (proc_pid_rusage(pid, RUSAGE_INFO_V2, reinterpret_cast<rusage_info_t*>(&usage)) != 0) continue;
      // Multiplying before dividing keeps the precision of the timebase ratio.
      const std::uint64_t nanos = (usage.ri_user_time + usage.ri_system_time) * numer_ / denom_;
      times[pid] = nanos;
      double cpu = 0;
      const auto last = lastProcessTimes_.find(pid);
      // A pid absent from the last reading, or the first reading itself, contributes 0 % CPU. A
      // time that went backwards counts as no use.
      if (last != lastProcessTimes_.end() && elapsed > 0) {
        cpu = MonitorMath::cpuPercent(nanos > last->second ? nanos - last->second : 0, elapsed);
      }
      proc_bsdinfo bsd{};
      // A process counts as owned only when the whole BSD info record was returned and its uid
      // matches. A group stays owned only while every pid added to it is owned.
      const bool owned = proc_pidinfo(pid, PROC_PIDTBSDINFO, 0, &bsd, sizeof bsd) == static_cast<int>(sizeof bsd) &&
                         bsd.pbi_uid == uid;
      char buffer[4096] = {};
      std::optional<QString> path;
      if (proc_pidpath(pid, buffer, sizeof buffer) > 0) path = QString::fromUtf8(buffer);
      const std::optional<QString> bundle = path ? MonitorMath::appBundle(*path) : std::nullopt;
      const QString key = bundle.value_or(QStringLiteral("pid:") + QString::number(pid));
      // The first pid that reaches a key fixes the group's id, bundle path and name. The name
      // comes from the bundle, else from the executable path, else from `proc_name`, else from a
      // fixed label plus the pid.
      auto [it, added] = groups.try_emplace(key);
      ProcessUsage& g = it->second;
      if (added) {
        g.id = key;
        g.appPath = bundle;
        g.isMine = owned;
        if (bundle) {
          g.name = QFileInfo(*bundle).completeBaseName();
        } else if (path) {
          g.name = MonitorMath::displayName(QFileInfo(*path).fileName());
        } else {
          char name[256] = {};
          g.name = MonitorMath::displayName(proc_name(pid, name, sizeof name) > 0 ? QString::fromUtf8(name)
                                                                                  : QStringLiteral("Proceso ") + QString::number(pid));
        }
      } else {
        g.isMine = g.isMine && owned;
      }
      g.pids.push_back(pid);
      g.memory += usage.ri_phys_footprint;
      g.cpuPercent += cpu;
    }
    lastProcessTimes_ = std::move(times);
    lastProcessDate_ = now;

    std::vector<ProcessUsage> all;
    for (auto& [key, g] : groups) {
      // Pids are sorted so each group's list does not depend on the order the kernel listed them
      // in.
      std::sort(g.pids.begin(), g.pids.end());
      all.push_back(std::move(g));
    }
    // Sorts by the measure in descending order, breaking ties by id so the order is repeatable,
    // then keeps at most `limit` rows. A negative limit yields an empty list.
    const auto cut = [limit](std::vector<ProcessUsage>& rows, auto measure) {
      std::sort(rows.begin(), rows.end(), [&](const ProcessUsage& a, const ProcessUsage& b) {
        return measure(a) != measure(b) ? measure(a) > measure(b) : a.id < b.id;
      });
      if (rows.size() > static_cast<std::size_t>(std::max(limit, 0))) rows.resize(static_cast<std::size_t>(std::max(limit, 0)));
    };
    s.topMemory = all;
    cut(s.topMemory, [](const ProcessUsage& p) { return p.memory; });
    for (const ProcessUsage& p : all) {
      // Groups with no CPU use are left out, except on the first measurement (elapsed 0). Then
      // every group shows 0 and all of them compete for the list.
      if (p.cpuPercent > 0 || elapsed <= 0) s.topCPU.push_back(p);
    }
    cut(s.topCPU, [](const ProcessUsage& p) { return p.cpuPercent; });
  }

  std::optional<std::vector<CPUTicks>> lastTicks_;
  std::map<QString, std::pair<std::uint64_t, std::uint64_t>> lastNet_;
  std::optional<Clock::time_point> lastNetDate_;
  std::map<pid_t, std::uint64_t> lastProcessTimes_;
  std::optional<Clock::time_point> lastProcessDate_;
  std::uint64_t numer_ = 1;
  std::uint64_t denom_ = 1;
};

}  // namespace

// The macOS build's source; it takes no configuration.
std::unique_ptr<SystemSource> makeSystemSource() { return std::make_unique<MacSystemSource>(); }

}  // namespace sorvel::kit
#endif
