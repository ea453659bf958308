// The Linux sampler on fixture trees standing in for /proc, /sys and /dev,
// read twice two seconds apart.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include "kit/monitor/linux_system_source.h"

namespace sorvel::kit {
namespace {

// The uid handed to the source and the finder as the user's own; a process of another uid makes
// its row not the user's.
constexpr uid_t userUid = 1000;

// One temporary folder standing in for a root such as /proc, /sys, /dev or an applications folder;
// paths are relative to it and each write or link first makes the parent folders.
class Tree {
 public:
  Tree() { EXPECT_TRUE(dir_.isValid()); }
  QString path(const QString& rel = {}) const { return rel.isEmpty() ? dir_.path() : dir_.filePath(rel); }
  void put(const QString& rel, const QByteArray& content) const {
    QDir().mkpath(QFileInfo(path(rel)).path());
    QFile f(path(rel));
    // Truncate, so a later put replaces the whole content, as the second readings of stat and
    // net/dev need.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }
  void link(const QString& rel, const QString& target) const {
    QDir().mkpath(QFileInfo(path(rel)).path());
    // QFile::link does not overwrite an existing file, so the old one goes first.
    QFile::remove(path(rel));
    ASSERT_TRUE(QFile::link(target, path(rel))) << rel.toStdString();
  }
  void mkdir(const QString& rel) const { QDir().mkpath(path(rel)); }

 private:
  QTemporaryDir dir_;
};

// The ticks go into utime, stime stays 0 and the start into starttime, the 14th, 15th and 22nd
// fields; the comm sits in parentheses as the kernel writes it.
QByteArray statLine(int pid, const char* comm, std::uint64_t utime, std::uint64_t stime, std::uint64_t start) {
  // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime
  // priority nice threads itrealvalue starttime ...
  return QByteArray::number(pid) + " (" + comm + ") S 1 1 1 0 -1 0 0 0 0 0 " + QByteArray::number(utime) + " " +
         QByteArray::number(stime) + " 0 0 20 0 1 0 " + QByteArray::number(start) + " 1000 100\n";
}

struct Proc {
  int pid;
  const char* comm;
  uid_t uid;
  const char* cgroup;  // the unit path
  const char* exe;     // empty: unreadable
  // CPU ticks used so far, written as utime.
  std::uint64_t ticks;
  // Start time in ticks after boot; the same pid with another start is another process.
  std::uint64_t start;
  // Second figure of statm; the shared figure written beside it is 100 pages for every process.
  std::uint64_t residentPages;
};

// A machine: four processors (one of them a bad line), memory with pressure
// information, a warm zone, a battery on mains, a boot disk, a USB stick, an
// SD card, an internal data disk, a loop device, and processes of two
// desktop applications, a launcher unit without an entry, and lone ones.
class SampledMachine {
 public:
  SampledMachine() {
    // Figures in kB chosen so the expected ones can be traced: wired 25,000 is SUnreclaim 15,000
    // plus KernelStack 4,000 plus PageTables 6,000, compressed is Zswap, and app 570,000 equals
    // total minus available minus wired minus compressed; the last line has no figure and must be
    // passed over.
    proc_.put("meminfo",
              "MemTotal:       1000000 kB\nMemFree:         100000 kB\nMemAvailable:    400000 kB\n"
              "Buffers:          10000 kB\nCached:          200000 kB\nSwapCached: 0 kB\nShmem:            30000 kB\n"
              "SReclaimable:     20000 kB\nSUnreclaim:       15000 kB\nKernelStack:       4000 kB\n"
              "PageTables:        6000 kB\nZswap:             5000 kB\nGarbage line\n");
    // A some avg10 of 12.5 with a full avg10 of 2 is what the first test reads as warning.
    proc_.put("pressure/memory", "some avg10=12.50 avg60=3.00 avg300=1.00 total=1\nfull avg10=2.00 avg60=0 avg300=0 total=1\n");
    // 254:0 and the like are major:minor numbers looked up under the sys tree's dev/block; \040 is
    // the octal escape for a space, so the stick's mount point is "/media/u/MY STICK", while \04
    // is an escape cut short.
    proc_.put("self/mountinfo",
              "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
              "21 27 0:20 / /proc rw - proc proc rw\n"
              "40 27 8:17 / /media/u/MY\\040STICK rw - vfat /dev/sdb1 rw\n"
              "41 27 8:1 / /data rw - ext4 /dev/sda1 rw\n"
              "42 27 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
              "43 27 179:1 / /media/u/sdcard rw - exfat /dev/mmcblk0p1 rw\n"
              "44 27 8:33 / /media/u/broken rw - vfat /dev/sdc1 rw\n"
              "45 27 254:1 / /boot rw - ext4 /dev/vda1 rw\n"
              "46 27 0:30 / /tmp rw - tmpfs tmpfs rw\n"
              "47 27 0:31 / /mnt/cut\\04 rw - tmpfs tmpfs rw\n"
              "bad line\n");

    // Millidegrees: zone0's 85 °C is past its passive trip at 80 °C and short of the critical one
    // at 105 °C, which reads as serious; zone1's trip at 0 counts as disabled.
    sys_.put("class/thermal/thermal_zone0/temp", "85000\n");
    sys_.put("class/thermal/thermal_zone0/trip_point_0_temp", "80000\n");
    sys_.put("class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
    sys_.put("class/thermal/thermal_zone0/trip_point_1_temp", "105000\n");
    sys_.put("class/thermal/thermal_zone0/trip_point_1_type", "critical\n");
    sys_.put("class/thermal/thermal_zone1/temp", "40000\n");
    sys_.put("class/thermal/thermal_zone1/trip_point_0_temp", "0\n");  // disabled
    sys_.put("class/thermal/thermal_zone1/trip_point_0_type", "critical\n");

    // 27.5 Wh left at the 10 W being drawn is 2.75 h, the 165 minutes expected; 50 Wh full against
    // 60 Wh design is the 50/60 health; the mains supply is online while BAT0 reports Discharging.
    putBattery("BAT0", "Discharging", 55, 27'500'000, 50'000'000, 60'000'000, -10'000'000, 321);
    sys_.put("class/power_supply/AC/type", "Mains\n");
    sys_.put("class/power_supply/AC/online", "1\n");
    // A device's own battery (scope Device): its 5 % does not enter BAT0's 55.
    sys_.put("class/power_supply/hid-mouse/type", "Battery\n");
    sys_.put("class/power_supply/hid-mouse/scope", "Device\n");
    sys_.put("class/power_supply/hid-mouse/capacity", "5\n");

    sys_.put("devices/virtio1/block/vda/removable", "0\n");
    sys_.put("devices/virtio1/block/vda/vda1/partition", "1\n");
    sys_.link("dev/block/254:0", sys_.path("devices/virtio1/block/vda"));
    sys_.link("dev/block/254:1", sys_.path("devices/virtio1/block/vda/vda1"));
    const QString usb = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/";
    // sdb says it is not removable yet hangs under a USB path, and is expected among the external
    // volumes.
    sys_.put(usb + "sdb/removable", "0\n");
    sys_.put(usb + "sdb/sdb1/partition", "1\n");
    sys_.link("dev/block/8:17", sys_.path(usb + "sdb/sdb1"));
    // sdc says removable, but its mount has no space figure and no device node, and it is left
    // out.
    sys_.put(usb + "sdc/removable", "1\n");
    sys_.put(usb + "sdc/sdc1/partition", "1\n");
    sys_.link("dev/block/8:33", sys_.path(usb + "sdc/sdc1"));
    // An ATA disk mounted at /data, not among the external volumes.
    sys_.put("devices/pci0000:00/0000:00:17.0/ata1/block/sda/removable", "0\n");
    sys_.put("devices/pci0000:00/0000:00:17.0/ata1/block/sda/sda1/partition", "1\n");
    sys_.link("dev/block/8:1", sys_.path("devices/pci0000:00/0000:00:17.0/ata1/block/sda/sda1"));
    sys_.put("devices/virtual/block/loop0/removable", "0\n");
    sys_.link("dev/block/7:0", sys_.path("devices/virtual/block/loop0"));
    // The SD card says not removable yet is expected as external; with no label its name is its
    // mount point's last part.
    sys_.put("devices/platform/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/removable", "0\n");
    sys_.put("devices/platform/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1/partition", "1\n");
    sys_.link("dev/block/179:1", sys_.path("devices/platform/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1"));

    for (const char* d : {"vda", "vda1", "sdb1", "sda1", "mmcblk0p1"}) dev_.put(d, "");
    // udev's by-label links give the names: rootfs for vda, and MY\x20STICK, read with \x20 as a
    // space, for sdb1.
    dev_.link("disk/by-label/rootfs", "../../vda");
    dev_.link("disk/by-label/MY\\x20STICK", "../../sdb1");
    dev_.link("disk/by-label/data", "../../sda1");

    // Only interfaces with a device folder count, so veth0 is skipped; of the rest 0x1003 has the
    // up bit, 0x1002 lacks it and 0x9 is loopback, leaving eth0 alone to be measured.
    for (const char* net : {"eth0", "wlan0", "lo"}) sys_.mkdir(QString("class/net/") + net + "/device");
    sys_.put("class/net/eth0/flags", "0x1003\n");
    sys_.put("class/net/wlan0/flags", "0x1002\n");  // down
    sys_.put("class/net/lo/flags", "0x9\n");        // loopback
    sys_.put("class/net/veth0/flags", "0x1003\n");  // no device

    // The [Desktop Action] section's Name must not replace the entry's own "Firefox ESR".
    apps_.put("firefox-esr.desktop", "[Desktop Entry]\nType=Application\nName=Firefox ESR\n[Desktop Action new]\nName=Nueva\n");
    apps_.put("org.example.Editor.desktop", "[Desktop Entry]\nName=Editor\nType=Application\n");

    // Total and free bytes per mount point, served by the source's space function; a mount missing
    // here gets no figures.
    space_["/"] = {100'000'000'000, 40'000'000'000};
    space_["/media/u/MY STICK"] = {16'000'000'000, 8'000'000'000};
    space_["/data"] = {1'000'000'000'000, 1};
    space_["/media/u/sdcard"] = {64'000'000'000, 60'000'000'000};
    space_["/boot"] = {1'000'000'000, 500'000'000};
    space_["/snap/core"] = {100'000'000, 0};
  }

  void putBattery(const QString& name, const char* status, int capacity, std::int64_t now, std::int64_t full,
                  std::int64_t design, std::int64_t power, int cycles) const {
    const QString dir = "class/power_supply/" + name + "/";
    sys_.put(dir + "type", "Battery\n");
    sys_.put(dir + "status", QByteArray(status) + "\n");
    sys_.put(dir + "capacity", QByteArray::number(capacity) + "\n");
    sys_.put(dir + "energy_now", QByteArray::number(now) + "\n");
    sys_.put(dir + "energy_full", QByteArray::number(full) + "\n");
    sys_.put(dir + "energy_full_design", QByteArray::number(design) + "\n");
    sys_.put(dir + "power_now", QByteArray::number(power) + "\n");
    sys_.put(dir + "cycle_count", QByteArray::number(cycles) + "\n");
  }

  // The aggregate line is fixed; one cpuN line per string, bad ones included, which is why the
  // first test counts four cores.
  void setTicks(const QList<QByteArray>& cpus) const {
    QByteArray text = "cpu  1 2 3 4 5 6 7 8 0 0\n";
    for (int i = 0; i < cpus.size(); ++i) text += "cpu" + QByteArray::number(i) + " " + cpus[i] + "\n";
    text += "intr 12345\nctxt 999\n";
    proc_.put("stat", text);
  }
  void setNet(std::uint64_t ethDown, std::uint64_t ethUp, std::uint64_t wlanDown) const {
    // net/dev rows with received bytes first and transmitted bytes as the ninth figure.
    const auto row = [](const char* name, std::uint64_t down, std::uint64_t up) {
      return QByteArray(name) + ": " + QByteArray::number(down) + " 10 0 0 0 0 0 0 " + QByteArray::number(up) +
             " 10 0 0 0 0 0 0\n";
    };
    proc_.put("net/dev", "Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n" + row("lo", 5000, 5000) +
                             row("eth0", ethDown, ethUp) + row("wlan0", wlanDown, wlanDown) + row("veth0", 7, 7));
  }
  void setProcess(const Proc& p) const {
    const QString dir = QString::number(p.pid) + "/";
    proc_.put(dir + "stat", statLine(p.pid, p.comm, p.ticks, 0, p.start));
    proc_.put(dir + "statm", "5000 " + QByteArray::number(p.residentPages) + " 100 1 0 300 0\n");
    proc_.put(dir + "status", "Name:\t" + QByteArray(p.comm) + "\nUmask:\t0022\nState:\tS\nUid:\t" +
                                  QByteArray::number(p.uid) + "\t" + QByteArray::number(p.uid) + "\t0\t0\n");
    proc_.put(dir + "cgroup", QByteArray("0::") + p.cgroup + "\n");
    // Without an exe the link stays absent, like a process whose program cannot be read; the old
    // link goes first so a rewrite can drop or change it.
    QFile::remove(proc_.path(dir + "exe"));
    if (*p.exe) proc_.link(dir + "exe", p.exe);
  }
  void removeProcess(int pid) const { QDir(proc_.path(QString::number(pid))).removeRecursively(); }

  LinuxSystemSource source() {
    LinuxSystemSource::Options o;
    o.procRoot = proc_.path();
    o.sysRoot = sys_.path();
    o.devRoot = dev_.path();
    // The first applications folder does not exist and must be passed over.
    o.applicationDirs = {apps_.path("none"), apps_.path()};
    o.uid = userUid;
    o.space = [this](const QString& mount) -> std::optional<LinuxReaders::VolumeSpace> {
      const auto it = space_.find(mount);
      if (it == space_.end()) return std::nullopt;
      return it->second;
    };
    // The clock is the test's own, so each interval is what clockNanos says: 0 then 2e9 is two
    // seconds.
    o.monotonicNanos = [this] { return clockNanos; };
    return LinuxSystemSource(o);
  }

  Tree proc_, sys_, dev_, apps_;
  std::map<QString, LinuxReaders::VolumeSpace> space_;
  std::int64_t clockNanos = 0;
};

// Linear search by id; nullptr when absent, so callers that dereference at once rely on the row
// being there.
const ProcessUsage* row(const std::vector<ProcessUsage>& rows, const QString& id) {
  for (const auto& r : rows) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// \x2d is systemd's escape for '-', so this unit names firefox-esr and leads to
// firefox-esr.desktop.
constexpr const char* firefoxUnit = "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox\\x2desr-4242.scope";
// A service with an @ instance, whose id is org.example.Editor.
constexpr const char* editorUnit = "/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.example.Editor@a1b2.service";

TEST(LinuxSampler, MachineFiguresAndRates) {
  SampledMachine m;
  m.setTicks({"100 10 50 800 20 5 5 0 0 0", "200 0 100 600 0 0 0 0 0 0", "garbage here", "1 1 1 1"});
  m.setNet(1'000'000, 500'000, 9'999);
  auto source = m.source();
  // false asks for no process lists; 6 caps the rows of each list.
  const SystemSnapshot first = source.sample(false, 6);

  EXPECT_EQ(first.cpu.cores, 4);
  // A first reading has no earlier one to compare with, so load and rates are zero.
  EXPECT_EQ(first.cpu.load, 0);
  EXPECT_EQ(first.network, NetworkRates{});
  EXPECT_TRUE(first.topMemory.empty());
  EXPECT_EQ(first.cpu.thermal, ThermalLevel::serious);

  const std::uint64_t KiB = 1024;
  EXPECT_EQ(first.memory.total, 1'000'000 * KiB);
  EXPECT_EQ(first.memory.wired, 25'000 * KiB);
  EXPECT_EQ(first.memory.compressed, 5'000 * KiB);
  EXPECT_EQ(first.memory.cached, 200'000 * KiB);
  EXPECT_EQ(first.memory.app, 570'000 * KiB);
  EXPECT_EQ(first.memory.used(), (1'000'000 - 400'000) * KiB);  // what `free` calls used
  EXPECT_EQ(first.memory.pressure, MemoryPressure::warning);

  ASSERT_TRUE(first.battery);
  EXPECT_EQ(*first.battery, (BatteryStats{55, false, true, 165, 321, 50.0 / 60.0}));

  ASSERT_TRUE(first.boot);
  EXPECT_EQ(*first.boot, (VolumeStats{"rootfs", "/", 100'000'000'000, 40'000'000'000, false}));
  ASSERT_EQ(first.external.size(), 2u);  // not the data disk, the loop device, /boot, nor the unreadable stick
  EXPECT_EQ(first.external[0], (VolumeStats{"MY STICK", "/media/u/MY STICK", 16'000'000'000, 8'000'000'000, true}));
  EXPECT_EQ(first.external[1], (VolumeStats{"sdcard", "/media/u/sdcard", 64'000'000'000, 60'000'000'000, true}));

  // Two seconds later: cpu0 busy 60 of 100 ticks, cpu1 all idle, cpu3 went backwards.
  m.setTicks({"130 10 80 830 20 5 5 0 0 0", "200 0 100 700 0 0 0 0 0 0", "garbage here", "0 0 0 0"});
  m.setNet(1'000'000 + 4'000, 100, 1'000'000);  // eth0's upload counter restarted
  m.clockNanos = 2'000'000'000;
  const SystemSnapshot second = source.sample(false, 6);
  // Busy over all ticks, summed across the processors that moved forward: cpu0 60 busy of 90, cpu1
  // 0 of 100, while the garbage line and cpu3's backward step add nothing, so 60/190.
  EXPECT_DOUBLE_EQ(second.cpu.load, 60.0 / 190.0);
  // Only eth0 counts: 4,000 bytes more in 2 s is 2,000 per second, and wlan0's jump is ignored
  // because it is down.
  EXPECT_DOUBLE_EQ(second.network.downBytesPerSecond, 2000);
  // A counter that fell is read as restarted from zero, so its new 100 bytes over 2 s give 50.
  EXPECT_DOUBLE_EQ(second.network.upBytesPerSecond, 50);
}

TEST(LinuxSampler, NeutralWhenSourcesAreMissingOrBad) {
  Tree empty;
  LinuxSystemSource::Options o;
  o.procRoot = empty.path("proc");
  o.sysRoot = empty.path("sys");
  o.devRoot = empty.path("dev");
  o.applicationDirs = {};
  o.space = [](const QString&) { return std::nullopt; };
  LinuxSystemSource source(o);
  // true asks for process lists, yet with nothing readable every figure stays at its zero value.
  const SystemSnapshot s = source.sample(true, 6);
  EXPECT_EQ(s.cpu, CPUStats{});
  EXPECT_EQ(s.memory, MemoryStats{});
  EXPECT_FALSE(s.battery);
  EXPECT_FALSE(s.boot);
  EXPECT_TRUE(s.external.empty());
  EXPECT_TRUE(s.topMemory.empty());

  // No pressure information: the available share decides.
  empty.put("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 40 kB\n");
  // 40 kB of 1000 available, 4 %, reads as critical; with 90 kB, 9 %, it reads as warning.
  EXPECT_EQ(LinuxReaders::readMemory(o.procRoot).pressure, MemoryPressure::critical);
  empty.put("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 90 kB\n");
  EXPECT_EQ(LinuxReaders::readMemory(o.procRoot).pressure, MemoryPressure::warning);
  // Readable pressure figures decide over the share: a full avg10 of 11 is critical though 9 %
  // available alone gave warning.
  empty.put("proc/pressure/memory", "some avg10=1.0 avg60=0 avg300=0 total=0\nfull avg10=11.0 avg60=0 avg300=0 total=0\n");
  EXPECT_EQ(LinuxReaders::readMemory(o.procRoot).pressure, MemoryPressure::critical);
  empty.put("proc/pressure/memory", "some avg10=x\nfull nonsense\n");  // unreadable figures: the share decides again
  EXPECT_EQ(LinuxReaders::readMemory(o.procRoot).pressure, MemoryPressure::warning);
}

TEST(LinuxSampler, Batteries) {
  const auto read = [](auto setup) {
    SampledMachine m;
    // Only the supplies each setup writes exist.
    QDir(m.sys_.path("class/power_supply")).removeRecursively();
    setup(m);
    return LinuxReaders::readBattery(m.sys_.path());
  };
  // Two batteries, one charging: summed energy, time to full from the summed power.
  const auto two = read([](SampledMachine& m) {
    m.putBattery("BAT0", "Charging", 50, 20'000'000, 40'000'000, 50'000'000, 5'000'000, 10);
    m.putBattery("BAT1", "Full", 100, 20'000'000, 20'000'000, 20'000'000, 5'000'000, 30);
  });
  ASSERT_TRUE(two);
  // Percent from summed energy: 40 of 60 Wh is 66.7, kept as 66; 20 Wh to fill at 5 + 5 W is 120
  // minutes; health is 60 of 70 Wh; the cycles are BAT1's 30.
  EXPECT_EQ(*two, (BatteryStats{66, true, false, 120, 30, 60.0 / 70.0}));

  // The kernel's own estimate wins; charge_* counts like energy_*.
  const auto charge = read([](SampledMachine& m) {
    m.sys_.put("class/power_supply/BAT0/type", "Battery\n");
    m.sys_.put("class/power_supply/BAT0/status", "Discharging\n");
    m.sys_.put("class/power_supply/BAT0/charge_now", "1000\n");
    m.sys_.put("class/power_supply/BAT0/charge_full", "4000\n");
    m.sys_.put("class/power_supply/BAT0/charge_full_design", "5000\n");
    m.sys_.put("class/power_supply/BAT0/time_to_empty_now", "600\n");
    m.sys_.put("class/power_supply/USB0/type", "USB\n");
    m.sys_.put("class/power_supply/USB0/online", "0\n");
  });
  ASSERT_TRUE(charge);
  // 1000 of 4000 is 25 %; time_to_empty_now of 600 s gives 10 minutes; 4000 of 5000 design is 0.8;
  // no cycle_count gives none, and the USB supply is offline.
  EXPECT_EQ(*charge, (BatteryStats{25, false, false, 10, std::nullopt, 0.8}));

  // Nonsense figures stay within 0…100 and give no estimate.
  const auto odd = read([](SampledMachine& m) {
    m.sys_.put("class/power_supply/BAT0/type", "Battery\n");
    m.sys_.put("class/power_supply/BAT0/capacity", "-7\n");
    m.sys_.put("class/power_supply/BAT1/type", "Battery\n");
    m.sys_.put("class/power_supply/BAT1/capacity", "250\n");
  });
  ASSERT_TRUE(odd);
  // Without energy figures the two clamped capacities are averaged.
  EXPECT_EQ(odd->percent, 50);  // 0 and 100
  EXPECT_FALSE(odd->minutesRemaining);
  EXPECT_FALSE(odd->health);

  // A mains supply alone gives no battery stats.
  EXPECT_FALSE(read([](SampledMachine& m) { m.sys_.put("class/power_supply/AC/type", "Mains\n"); }));
}

TEST(LinuxSampler, ProcessesGroupedByDesktopApplication) {
  SampledMachine m;
  m.setTicks({"1 1 1 1"});
  m.setNet(0, 0, 0);
  const Proc firefox{100, "firefox-esr", userUid, firefoxUnit, "/usr/lib/firefox-esr/firefox-esr", 1000, 50, 2100};
  const Proc firefoxRoot{102, "firefox-esr", 0, firefoxUnit, "", 10, 51, 200};
  const Proc editor{200, "editor", userUid, editorUnit, "/opt/editor/bin/editor", 500, 60, 1100};
  const Proc editorHelper{201, "editor-helper", userUid, editorUnit, "/opt/editor/bin/helper", 0, 61, 100};
  const Proc shell{300, "bash", userUid, "/user.slice/user-1000.slice/session-2.scope", "/usr/bin/bash", 7, 70, 300};
  const Proc kworker{301, "kworker/0:1", 0, "/", "", 90, 2, 0};
  // Its unit has no desktop entry, so it stays a row of its own, named by its comm.
  const Proc noEntry{400, "thing", userUid, "/user.slice/app.slice/app-gnome-org.missing.App-77.scope", "/usr/bin/thing", 3, 80, 150};
  const Proc sound{600, "pulseaudio", userUid, "/user.slice/user-1000.slice/session-2.scope", "/usr/bin/pulseaudio", 4, 90, 120};
  for (const Proc& p : {firefox, firefoxRoot, editor, editorHelper, shell, kworker, noEntry, sound}) m.setProcess(p);
  m.proc_.put("500/stat", "500 (broken");  // unparsable: left out
  // A raised priority shows as a negative nice value: the process is read all the same.
  m.proc_.put("600/stat", "600 (pulseaudio) S 1 1 1 0 -1 0 0 0 0 0 4 0 0 0 9 -11 3 0 90 1000 100\n");
  auto source = m.source();

  const SystemSnapshot first = source.sample(true, 10);
  const QString ffEntry = m.apps_.path("firefox-esr.desktop");
  const QString editorEntry = m.apps_.path("org.example.Editor.desktop");
  // Rows: the firefox and editor groups and pids 300, 301, 400 and 600; pid 500 is left out.
  ASSERT_EQ(first.topMemory.size(), 6u);
  const ProcessUsage* ff = row(first.topMemory, ffEntry);
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->name, "Firefox ESR");
  EXPECT_EQ(ff->appPath, ffEntry);
  EXPECT_EQ(ff->pids, (std::vector<std::int32_t>{100, 102}));
  // Resident minus shared pages, shared being 100 for each: 2100 − 100 for pid 100 and 200 − 100
  // for root's pid 102.
  EXPECT_EQ(ff->memory, (2000u + 100u) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
  EXPECT_FALSE(ff->isMine);  // one process is root's
  const ProcessUsage* ed = row(first.topMemory, editorEntry);
  ASSERT_TRUE(ed);
  EXPECT_EQ(ed->pids, (std::vector<std::int32_t>{200, 201}));
  EXPECT_TRUE(ed->isMine);
  EXPECT_EQ(row(first.topMemory, "pid:300")->name, "bash");
  EXPECT_EQ(row(first.topMemory, "pid:300")->appPath, std::nullopt);
  EXPECT_EQ(row(first.topMemory, "pid:400")->name, "thing");  // a launcher unit without an entry
  ASSERT_TRUE(row(first.topMemory, "pid:600"));
  EXPECT_EQ(row(first.topMemory, "pid:600")->name, "pulseaudio");
  // Memory order: firefox's 2100 pages ahead of the editor's 1000.
  EXPECT_EQ(first.topMemory[0].id, ffEntry);
  EXPECT_EQ(first.topMemory[1].id, editorEntry);
  // The first reading has no interval: every row at 0 %, any rows, by id.
  ASSERT_EQ(first.topCPU.size(), 6u);
  for (const auto& r : first.topCPU) EXPECT_EQ(r.cpuPercent, 0);
  // With all at 0 % the order is by id, and entry paths begin with '/', which sorts before "pid:".
  EXPECT_EQ(first.topCPU[0].id, ffEntry);
  EXPECT_EQ(first.topCPU[4].id, "pid:400");
  EXPECT_EQ(first.topCPU[5].id, "pid:600");

  // Two seconds later pid 300 belongs to a new root process (another start
  // time), the kworker used 50 ticks, the editor 100, firefox none.
  m.clockNanos = 2'000'000'000;
  m.setProcess({200, "editor", userUid, editorUnit, "/opt/editor/bin/editor", 600, 60, 1100});
  m.setProcess({301, "kworker/0:1", 0, "/", "", 140, 2, 0});
  m.setProcess({300, "sshd", 0, "/system.slice/ssh.service", "", 9999, 900, 10});
  m.removeProcess(102);
  // Interval 2 s; pid 300's new start makes it a new process whose 9999 ticks are not counted as
  // used in the interval, and 2 caps each list.
  const SystemSnapshot second = source.sample(true, 2);
  const double tick = 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK));  // percent of one core per tick per second
  ASSERT_EQ(second.topCPU.size(), 2u);
  EXPECT_EQ(second.topCPU[0].id, editorEntry);
  // 100 ticks in 2 s: at 100 ticks per second that is 50 % of one core.
  EXPECT_DOUBLE_EQ(second.topCPU[0].cpuPercent, 100 * tick / 2);
  EXPECT_EQ(second.topCPU[1].id, "pid:301");
  EXPECT_DOUBLE_EQ(second.topCPU[1].cpuPercent, 50 * tick / 2);
  EXPECT_EQ(second.topMemory.size(), 2u);
  // Same clock as the last reading: this one checks owners and names, not rates.
  const SystemSnapshot third = source.sample(true, 10);
  const ProcessUsage* reused = row(third.topMemory, "pid:300");
  ASSERT_TRUE(reused);
  // The new pid 300 is root's, so the row is not the user's though the pid's earlier process was.
  EXPECT_FALSE(reused->isMine);  // the old owner is not inherited
  EXPECT_EQ(reused->name, "sshd");
  EXPECT_EQ(row(third.topMemory, ffEntry)->pids, std::vector<std::int32_t>{100});
  // With root's pid 102 gone, the remaining firefox process makes the group the user's.
  EXPECT_TRUE(row(third.topMemory, ffEntry)->isMine);
  EXPECT_EQ(row(third.topMemory, "pid:301")->name, "kworker/0:1");
  m.setProcess({301, "sleep", 0, "/", "/usr/bin/sleep", 140, 2, 0});  // the same process after an exec
  // Same pid and start with a new comm and exe: the name follows the new program.
  EXPECT_EQ(row(source.sample(true, 10).topMemory, "pid:301")->name, "sleep");

  // Without processes, the lists are empty and the next reading measures from the last one.
  m.clockNanos = 4'000'000'000;
  // sample(false) leaves the process base where the last process reading put it.
  EXPECT_TRUE(source.sample(false, 10).topCPU.empty());
  m.clockNanos = 6'000'000'000;
  m.setProcess({200, "editor", userUid, editorUnit, "/opt/editor/bin/editor", 1000, 60, 1100});
  const SystemSnapshot later = source.sample(true, 10);
  // The editor went from 600 to 1000 ticks over the 4 s since the last process reading at 2 s, not
  // the 2 s since the reading without processes: 400 × tick / 4, 100 % at 100 ticks per second.
  EXPECT_DOUBLE_EQ(row(later.topCPU, editorEntry)->cpuPercent, 400 * tick / 4);
  // A cap of 0 gives empty lists.
  EXPECT_TRUE(source.sample(true, 0).topMemory.empty());
}

TEST(LinuxSampler, UnitNames) {
  // The cases show how a cgroup becomes a unit: the 0:: line, or systemd's named one when 0:: is
  // only "/"; the path part starting with app- and ending in .scope or .service, whatever follows
  // it; ids without the -number or @instance tail, scopes also offering the id with its launcher
  // prefix kept; and no unit for a session scope, an empty name or a mount.
  const struct {
    const char* cgroup;
    std::optional<DesktopUnits::Unit> unit;
  } cases[] = {
      {"0::/user.slice/app.slice/app-gnome-org.gnome.Nautilus-4711.scope\n",
       DesktopUnits::Unit{"app-gnome-org.gnome.Nautilus-4711.scope", {"org.gnome.Nautilus", "gnome-org.gnome.Nautilus"}}},
      {"0::/user.slice/app.slice/app-org.kde.konsole@a1b2.service\n",
       DesktopUnits::Unit{"app-org.kde.konsole@a1b2.service", {"org.kde.konsole"}}},
      {"0::/app.slice/app-flatpak-org.gimp.GIMP-99.scope\n",
       DesktopUnits::Unit{"app-flatpak-org.gimp.GIMP-99.scope", {"org.gimp.GIMP", "flatpak-org.gimp.GIMP"}}},
      {"0::/app.slice/app-firefox\\x2desr-12.scope/tab\n", DesktopUnits::Unit{"app-firefox\\x2desr-12.scope", {"firefox-esr"}}},
      {"12:cpu:/x\n1:name=systemd:/user.slice/app-gnome-gedit-3.scope\n0::/\n",
       DesktopUnits::Unit{"app-gnome-gedit-3.scope", {"gedit", "gnome-gedit"}}},
      {"0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
      {"0::/app.slice/app-.scope\n", std::nullopt},
      {"0::/system.slice/app-x.mount\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopUnits::unitOf(c.cgroup), c.unit) << c.cgroup;
}

TEST(LinuxAppFinder, RunningUnitsOfARow) {
  SampledMachine m;
  m.apps_.put("hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\n");
  m.apps_.put("link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
  const QString editorEntry = m.apps_.path("org.example.Editor.desktop");
  m.setProcess({200, "editor", userUid, editorUnit, "/opt/editor/bin/editor", 1, 60, 1});
  m.setProcess({201, "editor", userUid, editorUnit, "/opt/editor/bin/editor", 1, 61, 1});
  m.setProcess({210, "editor", userUid, "/app.slice/app-gnome-org.example.Editor-5.scope", "/opt/editor/bin/editor", 1, 62, 1});
  m.setProcess({220, "editor", 0, "/app.slice/app-gnome-org.example.Editor-6.scope", "/opt/editor/bin/editor", 1, 63, 1});
  m.setProcess({230, "sorvel", userUid, "/app.slice/app-gnome-org.example.Editor-7.scope", "/opt/sorvel", 1, 64, 1});
  m.setProcess({240, "other", userUid, firefoxUnit, "/x", 1, 65, 1});
  // 230 is given as this program's own pid.
  LinuxAppFinder finder({m.proc_.path(), {m.apps_.path()}, userUid, 230, std::nullopt});

  // The row's pids span two units of the entry: 200 and 201 in the editor service, 210 in scope 5;
  // each unit becomes one RunningApp, in that order.
  const ProcessUsage row{editorEntry, "Editor", editorEntry, {200, 201, 210}, 1, 0, true};
  EXPECT_TRUE(finder.offersQuit(row));
  const auto apps = finder.runningApps(row);
  ASSERT_EQ(apps.size(), 2u);  // not root's unit, not the one this program runs in
  EXPECT_EQ(apps[0], (RunningApp{"Editor", editorEntry, {200, 201}}));
  EXPECT_EQ(apps[1], (RunningApp{"Editor", editorEntry, {210}}));

  auto notMine = row;
  notMine.isMine = false;
  auto lone = row;
  lone.appPath.reset();
  auto hidden = row;
  hidden.appPath = m.apps_.path("hidden.desktop");
  auto link = row;
  link.appPath = m.apps_.path("link.desktop");
  auto us = row;
  us.pids.push_back(230);
  // A row that is not the user's, has no entry, points at a NoDisplay or a Link entry, or includes
  // this program's pid offers no quit and no units.
  for (const auto& r : {notMine, lone, hidden, link, us}) {
    EXPECT_FALSE(finder.offersQuit(r));
    EXPECT_TRUE(finder.runningApps(r).empty());
  }
}

}  // namespace
}  // namespace sorvel::kit
