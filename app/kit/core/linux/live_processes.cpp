/*
 * Walks a proc-style folder for every caller in the kit. forEach lists the folder's numeric names,
 * sorts them, and hands each to visitOne, which reads that process's stat file once into a stack
 * buffer and passes a LiveProcess to the visitor. The process's name is a view into that buffer,
 * so a LiveProcess must not outlive its visit. Status, the exe link and the cgroup are cached in
 * the object, a failed read included, so each is read at most once per visit.
 */
#include "kit/core/linux/live_processes.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

namespace sorvel::kit {
namespace {

// One read of a small /proc file, which the kernel hands over whole: a
// second read to meet its end would cost a third more per process.
std::optional<std::string_view> readOnce(const char* path, char* buffer, std::size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  ssize_t n = 0;
  do {
    // Retried only when a signal interrupts it; a file longer than `size` comes back cut at
    // `size`.
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // An empty read counts as unreadable.
  if (n <= 0) return std::nullopt;
  return std::string_view(buffer, static_cast<std::size_t>(n));
}

constexpr std::string_view deletedMark = " (deleted)";

}  // namespace

QString LiveProcess::name() const {
  return QString::fromUtf8(name_.data(), static_cast<qsizetype>(name_.size()));
}

const std::optional<ProcFiles::ProcStatus>& LiveProcess::status() {
  // The outer optional records that the read was done; an inner none, an unreadable status, is
  // kept so it is not read again.
  if (!status_) status_ = ProcFiles::status(QFile::decodeName(dir_));
  return *status_;
}

std::optional<uid_t> LiveProcess::owner() {
  const auto& read = status();
  return read ? read->uid : std::nullopt;
}

bool LiveProcess::sandboxed() {
  const auto& read = status();
  // An inner id of 0 is taken as unknown, not as a sandbox.
  return read && read->innerPid != 0 && read->innerPid != pid_;
}

std::optional<QString> LiveProcess::executable() {
  if (executable_) return *executable_;
  char buffer[4096];
  const ssize_t n = ::readlink((dir_ + "/exe").constData(), buffer, sizeof buffer);
  // A link that fills the whole buffer may have been cut, so it counts as unreadable and that
  // answer is cached.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) {
    executable_.emplace(std::nullopt);
    return std::nullopt;
  }
  std::string_view target(buffer, static_cast<std::size_t>(n));
  // A target that is only " (deleted)" is kept as it stands.
  if (target.size() > deletedMark.size() && target.ends_with(deletedMark)) {
    // A file whose own name ends so is no replaced program.
    buffer[n] = '\0';
    struct stat st {};
    if (::lstat(buffer, &st) != 0) target.remove_suffix(deletedMark.size());
  }
  executable_.emplace(QFile::decodeName(QByteArray(target.data(), static_cast<qsizetype>(target.size()))));
  return *executable_;
}

QString LiveProcess::executableName() {
  const std::optional<QString> path = executable();
  // With no '/', lastIndexOf gives -1 and the whole path is the name.
  return path ? path->mid(path->lastIndexOf(QLatin1Char('/')) + 1) : QString();
}

std::optional<QString> LiveProcess::program() {
  if (sandboxed()) return std::nullopt;
  return executable();
}

const QByteArray& LiveProcess::cgroup() {
  if (!cgroup_) cgroup_ = ProcFiles::read(QFile::decodeName(dir_ + "/cgroup"));
  return *cgroup_;
}

std::optional<std::string_view> LiveProcess::readFile(const char* file, char* buffer, std::size_t size) const {
  return readOnce((dir_ + '/' + file).constData(), buffer, size);
}

LiveProcesses::LiveProcesses(QString procRoot) : root_(std::move(procRoot)), rootBytes_(QFile::encodeName(root_)) {}

bool LiveProcesses::visitOne(std::int32_t pid, const std::function<void(LiveProcess&)>& visit) const {
  const QByteArray dir = rootBytes_ + '/' + QByteArray::number(pid);
  char buffer[2048];
  const std::optional<std::string_view> text = readOnce((dir + "/stat").constData(), buffer, sizeof buffer);
  std::string_view name;
  const std::optional<ProcFiles::ProcStat> stat = text ? ProcFiles::parseStat(*text, &name) : std::nullopt;
  // A process that ended after the folder was listed is skipped here.
  if (!stat || stat->ended()) return false;  // gone, unreadable or ended
  LiveProcess process(dir, pid, *stat, name);
  visit(process);
  return true;
}

void LiveProcesses::forEach(const std::function<void(LiveProcess&)>& visit) const {
  DIR* dir = ::opendir(rootBytes_.constData());
  if (!dir) return;
  std::vector<std::int32_t> pids;
  while (const dirent* e = ::readdir(dir)) {
    std::int32_t pid = 0;
    const char* end = e->d_name + std::char_traits<char>::length(e->d_name);
    const auto read = std::from_chars(e->d_name, end, pid);
    // Only names that are wholly a positive number count, so "self" and other entries are skipped.
    if (read.ec == std::errc() && read.ptr == end && pid > 0) pids.push_back(pid);
  }
  ::closedir(dir);
  // readdir's order is arbitrary; sorting gives the lowest-id-first order the visitors rely on.
  std::sort(pids.begin(), pids.end());
  for (const std::int32_t pid : pids) visitOne(pid, visit);
}

void LiveProcesses::forEachOf(uid_t uid, const std::function<void(LiveProcess&)>& visit) const {
  forEach([&](LiveProcess& process) {
    // An owner that cannot be read compares unequal to any uid, so such processes are left out.
    if (process.owner() == uid) visit(process);
  });
}

bool LiveProcesses::visit(std::int32_t pid, const std::function<void(LiveProcess&)>& visit) const {
  return pid > 0 && visitOne(pid, visit);
}

std::optional<std::uint64_t> LiveProcesses::startOf(std::int32_t pid) const {
  std::optional<std::uint64_t> start;
  // Stays none when the process does not run, so runs() is false for it.
  visit(pid, [&](LiveProcess& process) { start = process.start(); });
  return start;
}

}  // namespace sorvel::kit
