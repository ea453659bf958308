/*
 * Builds the monitor's process lists from /proc, with one row per application or one per lone
 * process. `read` keeps each pid's start time and CPU ticks from the previous call and turns the
 * tick deltas into CPU use. It reads memory from statm and caches per-pid facts until the process
 * is replaced or renamed, or the entries reading changes. `LinuxAppFinder` uses the same shared
 * entries to decide whether a row may be quit and which of its instances belong to the user.
 */
#include "kit/monitor/linux_processes.h"

#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

#include "kit/monitor/linux_readers.h"
#include "kit/monitor/monitor_math.h"

namespace sorvel::kit {
namespace {

using LinuxReaders::parseNumber;

// Most first, then by id, at most `limit`.
void rank(std::vector<ProcessUsage>& rows, int limit, auto measure) {
  // Ties are broken by id, so the order is stable between calls. A negative limit gives an empty
  // list.
  std::sort(rows.begin(), rows.end(), [&](const ProcessUsage& a, const ProcessUsage& b) {
    if (measure(a) != measure(b)) return measure(a) > measure(b);
    return a.id < b.id;
  });
  if (rows.size() > static_cast<std::size_t>(std::max(limit, 0))) rows.resize(static_cast<std::size_t>(std::max(limit, 0)));
}

}  // namespace

LinuxProcessTable::LinuxProcessTable(Options options)
    : options_(std::move(options)),
      processes_(options_.procRoot),
      entries_(ApplicationEntries::following({options_.applicationDirs, 500, options_.searchPath})),
      clockTicks_(std::max(1L, ::sysconf(_SC_CLK_TCK))),
      pageSize_(std::max(1L, ::sysconf(_SC_PAGESIZE))) {}

// A lone process's name: its executable's file name, else its own name,
// else "Proceso N". Read again only when the process changed its name (an
// exec usually does), so a steady process costs no readlink.
const QString& LinuxProcessTable::loneName(Facts& facts, LiveProcess& process) {
  const std::string_view comm = process.nameBytes();
  if (!facts.nameRead || facts.comm != QByteArray::fromRawData(comm.data(), static_cast<qsizetype>(comm.size()))) {
    facts.comm = QByteArray(comm.data(), static_cast<qsizetype>(comm.size()));
    const QString executable = process.executableName();
    if (!executable.isEmpty()) {
      facts.name = MonitorMath::displayName(executable);
    } else if (!comm.empty()) {
      facts.name = MonitorMath::displayName(QString::fromUtf8(facts.comm));
    } else {
      facts.name = QStringLiteral("Proceso ") + QString::number(process.pid());
    }
    facts.nameRead = true;
  }
  return facts.name;
}

// A cached fact is reused only for the same pid with the same start time and comm, so a reused pid
// or an exec is looked up again. A copy is returned, and the caller stores it into `seen`.
LinuxProcessTable::Facts LinuxProcessTable::factsOf(LiveProcess& process, const ApplicationEntries::Reading& entries) {
  const std::string_view comm = process.nameBytes();
  const QByteArray name = QByteArray::fromRawData(comm.data(), static_cast<qsizetype>(comm.size()));
  const auto known = facts_.find(process.pid());
  if (known != facts_.end() && known->second.startTime == process.start() && known->second.toldAs == name)
    return known->second;

  Facts f;
  f.startTime = process.start();
  f.toldAs = QByteArray(comm.data(), static_cast<qsizetype>(comm.size()));
  f.uid = process.owner();
  if (const std::optional<ProcessApp> app = entries.appOf(process)) {
    f.key = app->entry->path;
    f.appPath = app->entry->path;
    f.name = app->entry->name.isEmpty() ? QFileInfo(app->entry->path).completeBaseName() : app->entry->name;
  } else {
    // Without an application, each process is its own group under "pid:N".
    f.key = QStringLiteral("pid:") + QString::number(process.pid());
  }
  facts_[process.pid()] = f;
  return f;
}

ProcessLists LinuxProcessTable::read(std::int64_t nowNanos, int limit) {
  // Zero on the first call. That call then yields no CPU figures, and every group is listed under
  // CPU.
  const double elapsed = lastNanos_ ? static_cast<double>(nowNanos - *lastNanos_) / 1e9 : 0;
  std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> times;
  std::map<QString, ProcessUsage> groups;
  std::map<std::int32_t, Facts> seen;
  const std::shared_ptr<const ApplicationEntries::Reading> entries = entries_->reading();
  // Compares the reading pointers, not their contents, so a new reading with the same entries also
  // clears the cache.
  if (entries != factsRead_) facts_.clear();  // an application installed or removed: told again
  factsRead_ = entries;

  processes_.forEach([&](LiveProcess& process) {
    const std::int32_t pid = process.pid();
    times[pid] = {process.start(), process.cpuTicks()};

    double cpu = 0;
    const auto last = lastTimes_.find(pid);
    // CPU is measured only for a pid seen last time with the same start time and with ticks that
    // did not go down. Example: at 100 ticks per second each tick is 10,000,000 ns, so 50 ticks
    // give 500,000,000 ns over `elapsed` seconds.
    if (last != lastTimes_.end() && last->second.first == process.start() && elapsed > 0 &&
        process.cpuTicks() >= last->second.second) {
      const std::uint64_t nanos = (process.cpuTicks() - last->second.second) * (1'000'000'000ull / static_cast<std::uint64_t>(clockTicks_));
      cpu = MonitorMath::cpuPercent(nanos, elapsed);
    }

    std::uint64_t memory = 0;
    char statmBuf[256];
    // The statm fields are size, resident and shared, in pages, and memory is (resident − shared)
    // × page size. For example, 5000 and 1200 pages of 4096 bytes give 15,564,800 bytes; the
    // result is zero unless resident exceeds shared.
    if (const auto statm = process.readFile("statm", statmBuf, sizeof statmBuf)) {
      std::string_view s = *statm;
      const auto first = s.find(' ');
      if (first != std::string_view::npos) {
        s.remove_prefix(first + 1);
        const auto resident = parseNumber(s);
        const auto second = s.find(' ');
        const auto shared = second == std::string_view::npos ? std::nullopt : parseNumber(s.substr(second + 1));
        if (resident && shared && *resident > *shared) memory = (*resident - *shared) * static_cast<std::uint64_t>(pageSize_);
      }
    }

    Facts& facts = seen[pid] = factsOf(process, *entries);
    // A process whose owner is unknown does not count as mine, and a group stays mine only while
    // every process in it is.
    const bool mine = facts.uid && *facts.uid == options_.uid;
    auto [it, added] = groups.try_emplace(facts.key);
    ProcessUsage& g = it->second;
    if (added) {
      g.id = facts.key;
      g.appPath = facts.appPath;
      g.isMine = mine;
      // Application rows take the entry's name; lone rows get their name through the cached facts.
      g.name = facts.appPath ? facts.name : loneName(facts, process);
    } else {
      g.isMine = g.isMine && mine;
    }
    g.pids.push_back(pid);
    g.memory += memory;
    g.cpuPercent += cpu;
  });

  facts_ = std::move(seen);  // ended processes are forgotten
  // The next call compares against this pass's ticks.
  lastTimes_ = std::move(times);
  lastNanos_ = nowNanos;

  std::vector<ProcessUsage> all;
  all.reserve(groups.size());
  for (auto& [key, g] : groups) {
    std::sort(g.pids.begin(), g.pids.end());
    all.push_back(std::move(g));
  }
  ProcessLists lists;
  // The memory list ranks all groups. The CPU list first drops groups with no CPU use, unless
  // there is no interval yet.
  lists.memory = all;
  rank(lists.memory, limit, [](const ProcessUsage& p) { return p.memory; });
  for (const ProcessUsage& p : all) {
    if (p.cpuPercent > 0 || elapsed <= 0) lists.cpu.push_back(p);
  }
  rank(lists.cpu, limit, [](const ProcessUsage& p) { return p.cpuPercent; });
  return lists;
}

LinuxAppFinder::LinuxAppFinder(Options options)
    : options_(std::move(options)),
      entries_(ApplicationEntries::following({options_.applicationDirs, 500, options_.searchPath})) {}

// Refused for rows not wholly the user's, rows without an application, rows containing this
// program's own pid, and rows whose entry is no regular application.
bool LinuxAppFinder::offersQuit(const ProcessUsage& row) {
  if (!row.isMine || !row.appPath) return false;
  if (std::find(row.pids.begin(), row.pids.end(), options_.ownPid) != row.pids.end()) return false;
  const DesktopEntry* entry = entries_->reading()->entry(*row.appPath);
  return entry && entry->isRegularApplication();
}

std::vector<RunningApp> LinuxAppFinder::runningApps(const ProcessUsage& row) {
  if (!offersQuit(row)) return {};
  const std::shared_ptr<const ApplicationEntries::Reading> entries = entries_->reading();
  std::vector<RunningApp> apps;
  std::vector<QString> instances;
  std::optional<QString> ownInstance;
  // A fresh scan rather than the last table. It groups this row's application's processes of the
  // user by instance, and notes the instance this program itself runs in.
  LiveProcesses(options_.procRoot).forEach([&](LiveProcess& process) {
    const std::optional<ProcessApp> app = entries->appOf(process);
    if (!app) return;
    if (process.pid() == options_.ownPid) ownInstance = app->instance;
    if (app->entry->path != *row.appPath || process.owner() != options_.uid) return;
    const auto at = std::find(instances.begin(), instances.end(), app->instance);
    if (at == instances.end()) {
      instances.push_back(app->instance);
      apps.push_back({app->entry->name, app->entry->path, {process.pid()}});
    } else {
      apps[static_cast<std::size_t>(at - instances.begin())].pids.push_back(process.pid());
    }
  });
  std::vector<RunningApp> result;
  // The instance this program runs in is left out, so quitting a listed instance never ends this
  // program. When no such instance was found, every instance is kept.
  for (std::size_t i = 0; i < apps.size(); ++i)
    if (instances[i] != ownInstance) result.push_back(std::move(apps[i]));
  return result;
}

}  // namespace sorvel::kit
