#include "kit/monitor/linux_processes.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "kit/core/linux/proc_files.h"
#include "kit/monitor/linux_readers.h"
#include "kit/monitor/monitor_math.h"

namespace sorvel::kit {
namespace {

using LinuxReaders::parseNumber;
using LinuxReaders::readFile;

// Calls `f(pid)` for every process folder under `procRoot`, lowest pid first.
template <class F>
void forEachPid(const QString& procRoot, F f) {
  DIR* dir = ::opendir(QFile::encodeName(procRoot).constData());
  if (!dir) return;
  std::vector<std::int32_t> pids;
  while (const dirent* e = ::readdir(dir)) {
    std::int32_t pid = 0;
    const char* end = e->d_name + std::char_traits<char>::length(e->d_name);
    const auto res = std::from_chars(e->d_name, end, pid);
    if (res.ec != std::errc() || res.ptr != end || pid <= 0) continue;
    pids.push_back(pid);
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  for (const std::int32_t pid : pids) f(pid);
}

// One read of a small /proc file, which the kernel hands over whole: the
// sampler reads two of them per process and sample, so a second read to
// meet the end of the file would cost a third of the time.
std::optional<std::string_view> readOnce(const char* path, char* buf, std::size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ssize_t n = 0;
  do {
    n = ::read(fd, buf, size);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  return std::string_view(buf, static_cast<std::size_t>(n));
}

std::optional<uid_t> realUid(const QByteArray& dir) {
  const auto text = readFile(dir + "/status");
  if (!text) return std::nullopt;
  const auto at = text->find("\nUid:");
  if (at == std::string::npos) return std::nullopt;
  const auto v = parseNumber(std::string_view(*text).substr(at + 5));
  if (!v) return std::nullopt;
  return static_cast<uid_t>(*v);
}

std::optional<QString> executable(const QByteArray& dir) {
  char buf[4096];
  const ssize_t n = ::readlink((dir + "/exe").constData(), buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
  QString path = QFile::decodeName(QByteArray(buf, n));
  if (path.endsWith(QLatin1String(" (deleted)"))) path.chop(10);
  return path;
}

QByteArray pidDir(const QString& procRoot, std::int32_t pid) {
  return QFile::encodeName(procRoot) + '/' + QByteArray::number(pid);
}

// Most first, then by id, at most `limit`.
void rank(std::vector<ProcessUsage>& rows, int limit, auto measure) {
  std::sort(rows.begin(), rows.end(), [&](const ProcessUsage& a, const ProcessUsage& b) {
    if (measure(a) != measure(b)) return measure(a) > measure(b);
    return a.id < b.id;
  });
  if (rows.size() > static_cast<std::size_t>(std::max(limit, 0))) rows.resize(static_cast<std::size_t>(std::max(limit, 0)));
}

}  // namespace

LinuxProcessTable::LinuxProcessTable(Options options)
    : options_(std::move(options)),
      entries_(options_.applicationDirs),
      clockTicks_(std::max(1L, ::sysconf(_SC_CLK_TCK))),
      pageSize_(std::max(1L, ::sysconf(_SC_PAGESIZE))) {}

// A lone process's name: its executable's file name, else its own name,
// else "Proceso N". Read again only when the process changed its name (an
// exec usually does), so a steady process costs no readlink.
const QString& LinuxProcessTable::loneName(Facts& facts, std::string_view comm, std::int32_t pid) {
  if (!facts.nameRead || facts.comm != QByteArray::fromRawData(comm.data(), static_cast<qsizetype>(comm.size()))) {
    facts.comm = QByteArray(comm.data(), static_cast<qsizetype>(comm.size()));
    const auto exe = executable(pidDir(options_.procRoot, pid));
    if (exe) {
      facts.name = MonitorMath::displayName(QFileInfo(*exe).fileName());
    } else if (!comm.empty()) {
      facts.name = MonitorMath::displayName(QString::fromUtf8(facts.comm));
    } else {
      facts.name = QStringLiteral("Proceso ") + QString::number(pid);
    }
    facts.nameRead = true;
  }
  return facts.name;
}

LinuxProcessTable::Facts LinuxProcessTable::factsOf(std::int32_t pid, std::uint64_t startTime) {
  const auto known = facts_.find(pid);
  if (known != facts_.end() && known->second.startTime == startTime) return known->second;

  const QByteArray dir = pidDir(options_.procRoot, pid);
  Facts f;
  f.startTime = startTime;
  f.uid = realUid(dir);
  if (const auto cgroup = readFile(dir + "/cgroup")) {
    if (const auto unit = DesktopUnits::unitOf(*cgroup)) {
      if (const DesktopEntry* entry = entries_.find(*unit)) {
        f.key = entry->path;
        f.appPath = entry->path;
        f.name = entry->name.isEmpty() ? QFileInfo(entry->path).completeBaseName() : entry->name;
      }
    }
  }
  if (f.key.isEmpty()) f.key = QStringLiteral("pid:") + QString::number(pid);
  facts_[pid] = f;
  return f;
}

ProcessLists LinuxProcessTable::read(std::int64_t nowNanos, int limit) {
  const double elapsed = lastNanos_ ? static_cast<double>(nowNanos - *lastNanos_) / 1e9 : 0;
  std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> times;
  std::map<QString, ProcessUsage> groups;
  std::map<std::int32_t, Facts> seen;

  const QByteArray root = QFile::encodeName(options_.procRoot);
  char path[1024];
  const auto pathOf = [&](std::int32_t pid, const char* file) {
    std::snprintf(path, sizeof path, "%s/%d/%s", root.constData(), pid, file);
    return path;
  };
  forEachPid(options_.procRoot, [&](std::int32_t pid) {
    char statBuf[1024];
    const auto statText = readOnce(pathOf(pid, "stat"), statBuf, sizeof statBuf);
    std::string_view comm;
    const auto stat = statText ? ProcFiles::parseStat(*statText, &comm) : std::nullopt;
    if (!stat || stat->ended()) return;  // gone, ended or unreadable: neither grouped nor remembered
    times[pid] = {stat->startTime, stat->cpuTicks};

    double cpu = 0;
    const auto last = lastTimes_.find(pid);
    if (last != lastTimes_.end() && last->second.first == stat->startTime && elapsed > 0 &&
        stat->cpuTicks >= last->second.second) {
      const std::uint64_t nanos = (stat->cpuTicks - last->second.second) * (1'000'000'000ull / static_cast<std::uint64_t>(clockTicks_));
      cpu = MonitorMath::cpuPercent(nanos, elapsed);
    }

    std::uint64_t memory = 0;
    char statmBuf[256];
    if (const auto statm = readOnce(pathOf(pid, "statm"), statmBuf, sizeof statmBuf)) {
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

    Facts& facts = seen[pid] = factsOf(pid, stat->startTime);
    const bool mine = facts.uid && *facts.uid == options_.uid;
    auto [it, added] = groups.try_emplace(facts.key);
    ProcessUsage& g = it->second;
    if (added) {
      g.id = facts.key;
      g.appPath = facts.appPath;
      g.isMine = mine;
      g.name = facts.appPath ? facts.name : loneName(facts, comm, pid);
    } else {
      g.isMine = g.isMine && mine;
    }
    g.pids.push_back(pid);
    g.memory += memory;
    g.cpuPercent += cpu;
  });

  facts_ = std::move(seen);  // ended processes are forgotten
  lastTimes_ = std::move(times);
  lastNanos_ = nowNanos;

  std::vector<ProcessUsage> all;
  all.reserve(groups.size());
  for (auto& [key, g] : groups) {
    std::sort(g.pids.begin(), g.pids.end());
    all.push_back(std::move(g));
  }
  ProcessLists lists;
  lists.memory = all;
  rank(lists.memory, limit, [](const ProcessUsage& p) { return p.memory; });
  for (const ProcessUsage& p : all) {
    if (p.cpuPercent > 0 || elapsed <= 0) lists.cpu.push_back(p);
  }
  rank(lists.cpu, limit, [](const ProcessUsage& p) { return p.cpuPercent; });
  return lists;
}

LinuxAppFinder::LinuxAppFinder(Options options) : options_(std::move(options)), entries_(options_.applicationDirs) {}

bool LinuxAppFinder::offersQuit(const ProcessUsage& row) {
  if (!row.isMine || !row.appPath) return false;
  if (std::find(row.pids.begin(), row.pids.end(), options_.ownPid) != row.pids.end()) return false;
  const DesktopEntry* entry = entries_.entry(*row.appPath);
  return entry && entry->isRegularApplication();
}

std::vector<RunningApp> LinuxAppFinder::runningApps(const ProcessUsage& row) {
  if (!offersQuit(row)) return {};
  std::vector<RunningApp> apps;
  std::vector<QString> units;
  std::vector<QString> ownUnits;
  forEachPid(options_.procRoot, [&](std::int32_t pid) {
    const QByteArray dir = pidDir(options_.procRoot, pid);
    const auto cgroup = readFile(dir + "/cgroup");
    const auto unit = cgroup ? DesktopUnits::unitOf(*cgroup) : std::nullopt;
    if (!unit) return;
    if (pid == options_.ownPid) ownUnits.push_back(unit->name);
    const DesktopEntry* entry = entries_.find(*unit);
    if (!entry || entry->path != *row.appPath) return;
    const std::optional<ProcFiles::ProcStatus> status = ProcFiles::status(QFile::decodeName(dir));
    if (!status || status->uid != options_.uid || status->ended()) return;
    const auto at = std::find(units.begin(), units.end(), unit->name);
    if (at == units.end()) {
      units.push_back(unit->name);
      apps.push_back({entry->name, entry->path, {pid}});
    } else {
      apps[static_cast<std::size_t>(at - units.begin())].pids.push_back(pid);
    }
  });
  std::vector<RunningApp> result;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    if (std::find(ownUnits.begin(), ownUnits.end(), units[i]) == ownUnits.end()) result.push_back(std::move(apps[i]));
  }
  return result;
}

}  // namespace sorvel::kit
