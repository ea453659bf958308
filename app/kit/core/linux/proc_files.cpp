/*
 * Reads small /proc files and parses the status and stat files, and lists the processes below a
 * given one. `read` caps each file and turns failure into empty bytes. `status` picks out the
 * State, NSpid and Uid lines. `parseStat` counts fields from the last ")". `below` builds a
 * parent-to-children map from one pass over the live processes and walks it from the given pid.
 */
#include "kit/core/linux/proc_files.h"

#include <QList>
#include <charconv>
#include <unordered_map>

#include "kit/core/linux/live_processes.h"
#include "kit/core/regular_file.h"

namespace sorvel::kit::ProcFiles {

// Failure reads as empty, so callers cannot tell an empty file from an unreadable one.
QByteArray read(const QString& path, qint64 limit) { return RegularFile::read(path, limit).value_or(QByteArray()); }

std::optional<ProcStatus> status(const QString& pidDir) {
  const QByteArray text = read(pidDir + QStringLiteral("/status"));
  // A vanished process gives empty text, which becomes none rather than a status full of defaults.
  if (text.isEmpty()) return std::nullopt;
  ProcStatus out;
  for (const QByteArray& line : text.split('\n')) {
    if (line.startsWith("State:")) {
      const QByteArray state = line.mid(6).trimmed();
      // For "State:\tS (sleeping)" this keeps 'S'.
      if (!state.isEmpty()) out.state = state.front();
    } else if (line.startsWith("NSpid:")) {
      bool ok = false;
      // For "NSpid:\t4321\t7" the last number, 7, is kept. Outside a namespace the line holds one
      // number, the pid itself.
      const int pid = line.mid(6).simplified().split(' ').constLast().toInt(&ok);
      if (ok) out.innerPid = pid;
    } else if (line.startsWith("Uid:")) {
      const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
      bool ok = false;
      // The line lists real, effective, saved and filesystem ids; the first is the real one.
      // Without the line, `uid` stays empty.
      const uint uid = fields.value(0).toUInt(&ok);
      if (ok) out.uid = static_cast<uid_t>(uid);
    }
  }
  return out;
}

namespace {

// The whole of `word` as a number of type T; none otherwise.
template <class T>
std::optional<T> number(std::string_view word) {
  T value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // Rejects an empty word and trailing characters, so "12x" is not read as 12.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProcStat> parseStat(std::string_view text, std::string_view* name) {
  const auto open = text.find('(');
  // `rfind` because the name may hold ")". In "42 (a) b) S 1 …" the name is "a) b" and the state
  // is S.
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  // From the state on: state, parent, …, user time (11), system time (12), …, start (19).
  std::string_view fields[20];
  std::string_view rest = text.substr(close + 1);
  for (std::string_view& field : fields) {
    const auto from = rest.find_first_not_of(" \n");
    // Fewer than 20 fields after the name makes the text not a stat file.
    if (from == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(from);
    field = rest.substr(0, rest.find_first_of(" \n"));
    rest.remove_prefix(field.size());
  }
  const auto parent = number<std::int32_t>(fields[1]);
  const auto group = number<std::int32_t>(fields[2]);
  const auto user = number<std::uint64_t>(fields[11]);
  const auto system = number<std::uint64_t>(fields[12]);
  const auto start = number<std::uint64_t>(fields[19]);
  // The state must be exactly one letter.
  if (fields[0].size() != 1 || !parent || !group || !user || !system || !start) return std::nullopt;
  if (name) *name = text.substr(open + 1, close - open - 1);
  return ProcStat{fields[0].front(), *parent, *user + *system, *start, *group};
}

std::optional<ProcStat> stat(const QString& pidDir) {
  // Capped at 4096 bytes.
  const QByteArray text = read(pidDir + QStringLiteral("/stat"), 4096);
  return parseStat(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

namespace {

// The processes below `pid` that have not ended and, with `group`, those of
// the process group `pid` leads as well.
std::vector<std::int32_t> below(std::int32_t pid, bool group) {
  std::unordered_multimap<std::int32_t, std::int32_t> children;
  std::vector<std::int32_t> out;
  // Every process is scanned, whatever its user.
  LiveProcesses().forEach([&](LiveProcess& process) {
    // Group members are taken directly and serve as walk starts; they are not recorded as anyone's
    // child.
    if (group && process.group() == pid && process.pid() != pid)
      out.push_back(process.pid());
    else if (process.parent() > 0)
      children.emplace(process.parent(), process.pid());
  });
  // A depth-first walk from `pid` and the group members. `pid` itself is never added to the
  // output.
  std::vector<std::int32_t> next{pid};
  next.insert(next.end(), out.begin(), out.end());
  while (!next.empty()) {
    const std::int32_t parent = next.back();
    next.pop_back();
    const auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      out.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return out;
}

}  // namespace

std::vector<std::int32_t> descendants(std::int32_t pid) { return below(pid, false); }

std::vector<std::int32_t> groupAndDescendants(std::int32_t pid) { return below(pid, true); }

bool waitsForFifoPartner(std::int32_t pid) {
  // The kernel function a FIFO's opener sleeps in until the other end opens.
  return read(QStringLiteral("/proc/%1/wchan").arg(pid), 256).trimmed() == "wait_for_partner";
}

}  // namespace sorvel::kit::ProcFiles
