/*
 * Reads machine state from proc, sys and dev trees under caller-given roots into the snapshot
 * types. File text is read whole by readFile, cut into lines by forEachLine and into
 * blank-separated fields by words, and numbers are parsed with from_chars. A missing file or bad
 * field gives a neutral value instead of an error. The mount table from mountinfo feeds both
 * volume readers, which map each mount to its whole-disk sysfs folder and its udev label.
 */
#include "kit/monitor/linux_readers.h"

#include "kit/monitor/monitor_math.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sorvel::kit::LinuxReaders {
namespace {

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

// Splits on spaces and tabs only, skipping runs, so "  a\t b" gives "a" and "b", and an empty or
// all-blank line gives an empty vector. The views point into `line`, so its buffer must outlive
// them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <class F>
void forEachLine(std::string_view text, F f) {
  // Calls `f` once per line without its newline. A final newline adds no extra call because the
  // loop ends on empty text ("a\n" gives only "a"), but an inner blank line does call `f` with an
  // empty view.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    f(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::optional<double> parseDouble(std::string_view text) {
  double v = 0;
  // from_chars skips no leading blanks and stops at the first character it cannot use, so "1.5 x"
  // still gives 1.5; infinities and NaN are rejected below.
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<std::string> fileText(const QString& path) { return readFile(enc(path)); }

// The first line of a sysfs attribute, without its newline.
std::optional<std::string> attribute(const QString& dir, const char* name) {
  auto text = fileText(dir + QLatin1Char('/') + QLatin1String(name));
  if (!text) return std::nullopt;
  // sysfs attributes end in a newline, so "1\n" becomes "1" and compares equal to plain strings.
  const auto nl = text->find('\n');
  if (nl != std::string::npos) text->resize(nl);
  return text;
}

std::optional<std::int64_t> signedAttribute(const QString& dir, const char* name) {
  const auto text = attribute(dir, name);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  std::int64_t v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc()) return std::nullopt;
  return v;
}

// "\040" and the like in mountinfo fields.
QString unescapeOctal(std::string_view field) {
  QByteArray out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Needs a backslash followed by three octal digits; `i + 3 < size` keeps all three inside the
    // field. Example: "\040" gives 0*64 + 4*8 + 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1, field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  // The result is decoded with Qt's local file-name encoding, not as Latin-1.
  return QFile::decodeName(out);
}

// "\x20" and the like in udev's by-label names.
QString unescapeHex(const QString& name) {
  QByteArray in = enc(name);
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    bool ok = false;
    // Example: "My\x20Disk" turns "\x20" into byte 0x20, a space. If the two characters are not
    // hex, the backslash is kept as a literal.
    if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
      const int v = in.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += in[i];
  }
  return QString::fromUtf8(out);
}

struct Mount {
  QString majorMinor;
  QString mountPoint;
  QString source;
};

std::vector<Mount> readMounts(const QString& procRoot) {
  std::vector<Mount> mounts;
  const auto text = fileText(procRoot + QStringLiteral("/self/mountinfo"));
  if (!text) return mounts;
  forEachLine(*text, [&](std::string_view line) {
    const auto w = words(line);
    const auto dash = std::find(w.begin(), w.end(), std::string_view("-"));
    // mountinfo lines carry major:minor in field 2 and the mount point in field 4. After the lone
    // "-" separator come the file system type and then the source, so at least two fields must
    // follow the dash.
    if (w.size() < 5 || dash == w.end() || w.end() - dash < 3) return;
    mounts.push_back({QString::fromLatin1(w[2].data(), static_cast<qsizetype>(w[2].size())), unescapeOctal(w[4]),
                      unescapeOctal(*(dash + 2))});
  });
  return mounts;
}

// The sysfs folder of the whole disk a block device belongs to.
QString diskFolder(const QString& sysRoot, const QString& majorMinor) {
  // /sys/dev/block/MAJ:MIN links to the device folder, and canonicalFilePath resolves the link; it
  // is empty when nothing exists there.
  const QString dev = QFileInfo(sysRoot + QStringLiteral("/dev/block/") + majorMinor).canonicalFilePath();
  if (dev.isEmpty()) return {};
  // A partition folder holds a "partition" file, so its parent is the whole disk, for example
  // .../sda/sda1 becomes .../sda.
  if (QFileInfo::exists(dev + QStringLiteral("/partition"))) return QFileInfo(dev).path();
  return dev;
}

bool isExternalDisk(const QString& disk) {
  if (attribute(disk, "removable") == std::string("1")) return true;
  // The canonical sysfs path lists the bus chain, so any component starting with usb, mmc,
  // firewire or fw marks the disk as external.
  for (const QString& part : disk.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part.startsWith(QLatin1String("usb")) || part.startsWith(QLatin1String("mmc")) ||
        part.startsWith(QLatin1String("firewire")) || part.startsWith(QLatin1String("fw"))) {
      return true;
    }
  }
  return false;
}

// The label udev gives the device `source` ("/dev/sdb1"), or none.
std::optional<QString> labelOf(const QString& devRoot, const QString& source) {
  if (!source.startsWith(QLatin1String("/dev/"))) return std::nullopt;
  // mid(4) keeps the leading slash, so "/dev/sdb1" becomes devRoot + "/sdb1"; canonical paths let
  // symlinked device names match.
  const QString device = QFileInfo(devRoot + source.mid(4)).canonicalFilePath();
  if (device.isEmpty()) return std::nullopt;
  const QDir labels(devRoot + QStringLiteral("/disk/by-label"));
  // Labels are scanned in name order and the first link that resolves to the same device wins.
  for (const QFileInfo& link : labels.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    if (link.canonicalFilePath() == device) return unescapeHex(link.fileName());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readFile(const QByteArray& path, std::size_t limit) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  // read may return fewer bytes than asked for, so the loop continues until end of file or
  // `limit`; a longer file is cut at `limit` without notice.
  while (out.size() < limit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    // An error or end of file ends the read and returns whatever arrived, which may be an empty
    // string but not none.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::uint64_t> parseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::uint64_t v = 0;
  // Unsigned from_chars rejects a minus sign and ignores trailing text, so "  16384 kB" gives
  // 16384.
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<VolumeSpace> statvfsSpace(const QString& mountPoint) {
  struct statvfs st {};
  if (::statvfs(enc(mountPoint).constData(), &st) != 0) return std::nullopt;
  // Block counts are in f_frsize units, with f_bsize used when f_frsize is zero; f_bavail is the
  // space open to unprivileged users.
  const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  return VolumeSpace{static_cast<std::uint64_t>(st.f_blocks) * unit, static_cast<std::uint64_t>(st.f_bavail) * unit};
}

std::vector<CPUTicks> readTicks(const QString& procRoot) {
  std::vector<CPUTicks> ticks;
  const auto text = fileText(procRoot + QStringLiteral("/stat"));
  if (!text) return ticks;
  forEachLine(*text, [&](std::string_view line) {
    // The aggregate "cpu " line is skipped because its fourth character is a blank, so the result
    // holds one entry per numbered processor.
    if (line.size() < 4 || line.substr(0, 3) != "cpu" || line[3] < '0' || line[3] > '9') return;
    const auto w = words(line);
    // Fields 1..8 are user, nice, system, idle, iowait, irq, softirq and steal; a missing or
    // unparsable field counts as 0.
    const auto field = [&](std::size_t i) -> std::uint64_t { return i < w.size() ? parseNumber(w[i]).value_or(0) : 0; };
    CPUTicks t;
    t.user = field(1);
    t.nice = field(2);
    t.system = field(3) + field(6) + field(7) + field(8);
    t.idle = field(4) + field(5);
    ticks.push_back(t);
  });
  return ticks;
}

MemoryStats readMemory(const QString& procRoot) {
  MemoryStats m;
  // Keys are views into `text`, which lives until the function returns.
  std::map<std::string_view, std::uint64_t> kb;
  const auto text = fileText(procRoot + QStringLiteral("/meminfo"));
  if (text) {
    forEachLine(*text, [&](std::string_view line) {
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return;
      if (const auto v = parseNumber(line.substr(colon + 1))) kb[line.substr(0, colon)] = *v;
    });
  }
  // Converts kB to bytes by shifting left by 10, for example 16384 kB gives 16777216.
  const auto get = [&](std::string_view key) -> std::uint64_t {
    const auto it = kb.find(key);
    // Saturates rather than wraps for absurd values.
    return it == kb.end() ? 0 : (it->second > (UINT64_MAX >> 10) ? UINT64_MAX : it->second << 10);
  };
  const auto floorSub = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
  const auto add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
  m.total = get("MemTotal");
  const std::uint64_t available = get("MemAvailable");
  m.wired = add(add(get("SUnreclaim"), get("KernelStack")), get("PageTables"));
  m.compressed = get("Zswap");
  // Buffers, page cache and reclaimable slab, less shared memory, floored at 0.
  m.cached = floorSub(add(add(get("Buffers"), get("Cached")), get("SReclaimable")), get("Shmem"));
  // Each subtraction floors at 0. Example: total 16 GiB, available 10, wired 1 and compressed 0
  // give app 5 GiB.
  m.app = floorSub(floorSub(floorSub(m.total, available), m.wired), m.compressed);

  const auto psi = fileText(procRoot + QStringLiteral("/pressure/memory"));
  std::optional<double> some, full;
  if (psi) {
    forEachLine(*psi, [&](std::string_view line) {
      const auto w = words(line);
      // PSI lines read like "some avg10=1.20 avg60=...", with the kind in the first word.
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i].substr(0, 6) != "avg10=") continue;
        const auto v = parseDouble(w[i].substr(6));
        if (w[0] == "some") some = v;
        if (w[0] == "full") full = v;
      }
    });
  }
  // Pressure data wins when the file exists and at least one avg10 parsed; otherwise the available
  // share is used, but only when MemAvailable was present. Example: 1 GiB available of 16 gives
  // 0.0625, a warning.
  if (psi && (some || full)) {
    if (full.value_or(0) >= 10) {
      m.pressure = MemoryPressure::critical;
    } else if (some.value_or(0) >= 10) {
      m.pressure = MemoryPressure::warning;
    }
  } else if (m.total > 0 && kb.count("MemAvailable")) {
    const double share = static_cast<double>(available) / static_cast<double>(m.total);
    if (share < 0.05) {
      m.pressure = MemoryPressure::critical;
    } else if (share < 0.10) {
      m.pressure = MemoryPressure::warning;
    }
  }
  return m;
}

ThermalLevel readThermal(const QString& sysRoot) {
  ThermalLevel level = ThermalLevel::nominal;
  const QDir zones(sysRoot + QStringLiteral("/class/thermal"));
  for (const QString& zoneName : zones.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString zone = zones.filePath(zoneName);
    const auto temp = signedAttribute(zone, "temp");
    if (!temp) continue;
    // Trip points are numbered from 0 and the first missing temperature ends the zone, with at
    // most 64 read; a zone without its own temperature is skipped.
    for (int k = 0; k < 64; ++k) {
      const QByteArray prefix = "trip_point_" + QByteArray::number(k);
      const auto tripTemp = signedAttribute(zone, (prefix + "_temp").constData());
      if (!tripTemp) break;
      const auto type = attribute(zone, (prefix + "_type").constData());
      // A trip at 0 or below is a disabled one.
      if (!type || *tripTemp <= 0 || *temp < *tripTemp) continue;
      ThermalLevel reached = ThermalLevel::nominal;
      if (*type == "critical" || *type == "hot") {
        reached = ThermalLevel::critical;
      } else if (*type == "passive") {
        reached = ThermalLevel::serious;
      } else if (*type == "active") {
        reached = ThermalLevel::fair;
      }
      // Unknown trip types stay nominal; the enum's declared order decides which level is highest.
      level = std::max(level, reached);
    }
  }
  return level;
}

std::optional<BatteryStats> readBattery(const QString& sysRoot) {
  const QDir supplies(sysRoot + QStringLiteral("/class/power_supply"));
  struct One {
    std::optional<int> percent;
    std::optional<std::int64_t> now, full, design, power;
    std::optional<std::int64_t> toFull, toEmpty, cycles;
    bool charging = false;
  };
  std::vector<One> batteries;
  bool onPower = false;
  for (const QString& name : supplies.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString dir = supplies.filePath(name);
    const auto type = attribute(dir, "type");
    if (!type) continue;
    // Mains and USB supplies only decide `onPower`, which any one online supply sets.
    if (*type == "Mains" || type->rfind("USB", 0) == 0) {
      if (signedAttribute(dir, "online").value_or(0) == 1) onPower = true;
      continue;
    }
    // Batteries scoped to a device are skipped, as are those reporting present = 0; a battery
    // without a "present" file is kept.
    if (*type != "Battery" || attribute(dir, "scope") == std::string("Device")) continue;
    if (signedAttribute(dir, "present") == std::int64_t{0}) continue;
    One b;
    if (const auto c = signedAttribute(dir, "capacity")) b.percent = static_cast<int>(std::clamp<std::int64_t>(*c, 0, 100));
    // One battery's now, full, design and rate all come from the same family: energy_* with
    // power_now when energy_full exists, else charge_* with current_now.
    const bool energy = signedAttribute(dir, "energy_full").has_value();
    b.now = signedAttribute(dir, energy ? "energy_now" : "charge_now");
    b.full = signedAttribute(dir, energy ? "energy_full" : "charge_full");
    b.design = signedAttribute(dir, energy ? "energy_full_design" : "charge_full_design");
    b.power = signedAttribute(dir, energy ? "power_now" : "current_now");
    if (b.power) b.power = std::llabs(*b.power);  // some drivers sign the discharge current
    b.toFull = signedAttribute(dir, "time_to_full_now");
    b.toEmpty = signedAttribute(dir, "time_to_empty_now");
    b.cycles = signedAttribute(dir, "cycle_count");
    b.charging = attribute(dir, "status") == std::string("Charging");
    batteries.push_back(b);
  }
  if (batteries.empty()) return std::nullopt;

  BatteryStats stats;
  stats.onPower = onPower;
  std::int64_t now = 0, full = 0, designFull = 0, design = 0, power = 0;
  bool allEnergy = true, allDesign = true;
  int percentSum = 0, percentCount = 0;
  for (const One& b : batteries) {
    stats.isCharging = stats.isCharging || b.charging;
    // A battery without usable now or full values turns off the size-weighted percent and the
    // computed time for all batteries.
    if (b.now && b.full && *b.full > 0) {
      now += std::max<std::int64_t>(0, *b.now);
      full += *b.full;
    } else {
      allEnergy = false;
    }
    if (b.full && b.design) {
      designFull += *b.full;
      design += *b.design;
    } else {
      allDesign = false;
    }
    power += b.power.value_or(0);
    // The capacity attribute comes first, otherwise now*100/full, so 30000 of 60000 gives 50.
    const std::optional<int> p = b.percent ? b.percent
                                 : (b.now && b.full && *b.full > 0)
                                     ? std::optional<int>(static_cast<int>(*b.now * 100 / *b.full))
                                     : std::nullopt;
    if (p) {
      percentSum += *p;
      ++percentCount;
    }
    if (b.cycles && *b.cycles >= 0) stats.cycleCount = std::max(stats.cycleCount.value_or(0), static_cast<int>(*b.cycles));
  }
  // With several batteries the percent is weighted by size. Example: 10 of 20 and 90 of 100 give
  // 100*100/120 = 83, where the plain average would be 70.
  if (batteries.size() > 1 && allEnergy) {
    stats.percent = static_cast<int>(now * 100 / full);
  } else if (percentCount > 0) {
    stats.percent = percentSum / percentCount;
  }
  stats.percent = std::clamp(stats.percent, 0, 100);

  std::optional<std::int64_t> seconds;
  // The kernel's own time estimate is used only with a single battery.
  if (batteries.size() == 1) {
    const auto& t = stats.isCharging ? batteries[0].toFull : batteries[0].toEmpty;
    if (t && *t > 0) seconds = *t;
  }
  if (!seconds && allEnergy && power > 0) {
    const std::int64_t left = stats.isCharging ? full - now : now;
    // The remaining amount divided by the rate gives hours. Example: now 30000000 at rate 10000000
    // gives 3 h, which is 10800 s or 180 minutes.
    if (left > 0) seconds = static_cast<std::int64_t>(static_cast<double>(left) / static_cast<double>(power) * 3600);
  }
  // Estimates under a minute are dropped, and minutes are capped at INT32_MAX.
  if (seconds && *seconds >= 60) stats.minutesRemaining = static_cast<int>(std::min<std::int64_t>(*seconds / 60, INT32_MAX));
  // Health is set only when every battery reported both full and design values.
  if (allDesign) stats.health = MonitorMath::batteryHealth(designFull, design);
  return stats;
}

std::optional<VolumeStats> readBootVolume(const QString& procRoot, const QString& /*sysRoot*/, const QString& devRoot,
                                          const StatvfsFunction& space) {
  const auto mounts = readMounts(procRoot);
  // Searching from the end finds the last mount on "/", which is the one in effect.
  const auto root = std::find_if(mounts.rbegin(), mounts.rend(), [](const Mount& m) { return m.mountPoint == "/"; });
  const auto capacity = space(QStringLiteral("/"));
  if (!capacity) return std::nullopt;
  VolumeStats v;
  v.path = QStringLiteral("/");
  const auto label = root == mounts.rend() ? std::nullopt : labelOf(devRoot, root->source);
  // The fallback name "Disco" is used when "/" is not in mountinfo or has no label.
  v.name = label.value_or(QStringLiteral("Disco"));
  v.total = capacity->total;
  v.available = capacity->available;
  return v;
}

std::vector<VolumeStats> readExternalVolumes(const QString& procRoot, const QString& sysRoot, const QString& devRoot,
                                             const StatvfsFunction& space) {
  const auto mounts = readMounts(procRoot);
  QString bootDisk;
  for (const Mount& m : mounts) {
    // The boot disk is taken from each "/" mount in turn, so the last one listed decides it.
    if (m.mountPoint == QLatin1String("/")) bootDisk = diskFolder(sysRoot, m.majorMinor);
  }
  std::vector<VolumeStats> volumes;
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {  // the last mount on a point is the visible one
    const Mount& m = *it;
    if (!m.source.startsWith(QLatin1String("/dev/")) || m.mountPoint == QLatin1String("/")) continue;
    // A mount point already taken by a later mount is skipped.
    if (std::any_of(volumes.begin(), volumes.end(), [&](const VolumeStats& v) { return v.path == m.mountPoint; })) continue;
    const QString disk = diskFolder(sysRoot, m.majorMinor);
    // Mounts whose disk cannot be resolved, those on the boot disk, and internal disks are
    // skipped.
    if (disk.isEmpty() || disk == bootDisk || !isExternalDisk(disk)) continue;
    const auto capacity = space(m.mountPoint);
    if (!capacity) continue;
    VolumeStats v;
    // Without a label the last path component names the volume, so "/media/u/STICK" gives "STICK".
    v.name = labelOf(devRoot, m.source).value_or(QFileInfo(m.mountPoint).fileName());
    v.path = m.mountPoint;
    v.total = capacity->total;
    v.available = capacity->available;
    v.isEjectable = true;
    volumes.push_back(v);
  }
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Numeric, case-insensitive collation puts "disk 2" before "Disk 10"; the stable sort keeps
  // reverse mount order for equal names.
  std::stable_sort(volumes.begin(), volumes.end(),
                   [&](const VolumeStats& a, const VolumeStats& b) { return collator.compare(a.name, b.name) < 0; });
  return volumes;
}

std::map<QString, Counters> readInterfaceCounters(const QString& procRoot, const QString& sysRoot) {
  std::map<QString, Counters> counters;
  const auto text = fileText(procRoot + QStringLiteral("/net/dev"));
  if (!text) return counters;
  forEachLine(*text, [&](std::string_view line) {
    // The two header lines of net/dev have no colon and are skipped here.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto nameWords = words(line.substr(0, colon));
    if (nameWords.size() != 1) return;
    const QString name = QString::fromUtf8(nameWords[0].data(), static_cast<qsizetype>(nameWords[0].size()));
    // After the colon, field 0 is received bytes and field 8 is transmitted bytes.
    const auto w = words(line.substr(colon + 1));
    if (w.size() < 9 || name.contains(QLatin1Char('/'))) return;
    const QString dir = sysRoot + QStringLiteral("/class/net/") + name;
    // Interfaces without a device link in sysfs are left out.
    if (!QFileInfo::exists(dir + QStringLiteral("/device"))) return;
    const auto flagsText = attribute(dir, "flags");
    bool ok = false;
    const unsigned flags = flagsText ? QByteArray::fromStdString(*flagsText).trimmed().toUInt(&ok, 16) : 0;
    // Flags that do not parse as hex also drop the interface.
    if (!ok || !(flags & 0x1) || (flags & 0x8)) return;  // IFF_UP, IFF_LOOPBACK
    counters[name] = Counters{parseNumber(w[8]).value_or(0), parseNumber(w[0]).value_or(0)};
  });
  return counters;
}

}  // namespace sorvel::kit::LinuxReaders
