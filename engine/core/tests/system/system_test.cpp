/*
 * Checks the system module against fixed inputs. It covers the health grade computed from disk,
 * memory and junk figures, and the readers that take processor, memory, uptime and release data
 * from a file tree rooted at a temporary folder. It also covers mount-table parsing, the choice of
 * the mount point that holds the home, and the live system_info compared with statvfs on the test
 * home. Each table test runs every case and tags a failure with the case's label or score, so one
 * bad row is easy to find.
 */
#include "core/system/system.h"

#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include "cli/tests/engine_runner.h"

namespace sorvel {

namespace {

namespace fs = std::filesystem;
using system::Health;
using system::HealthReason;
using system::HealthStatus;
using system::SystemInfo;
using TempTree = test::TestHome;

// Builds a SystemInfo carrying only the four disk and memory figures the cases vary; other fields
// keep their defaults, and a zero total (as in "no disk found") leaves that part out of the score.
SystemInfo figures(std::uint64_t disk_total, std::uint64_t disk_available, std::uint64_t memory_total,
                   std::uint64_t memory_used) {
  SystemInfo info;
  info.disk_total = disk_total;
  info.disk_available = disk_available;
  info.memory_total = memory_total;
  info.memory_used = memory_used;
  return info;
}

TEST(SystemHealth, ScoreStatusAndReasons) {
  struct Case {
    const char* what;
    SystemInfo info;
    std::optional<std::uint64_t> junk;
    std::uint8_t score;
    HealthStatus status;
    std::vector<HealthReason> reasons;
  };
  using R = HealthReason;
  using S = HealthStatus;
  // The rows fit a score of 100 less one penalty each for disk, memory and junk. In the worst
  // case, 5% free scores 60 like any share under 10%, and memory at 95% used plus junk above 20 GB
  // take 15 and 20 more, leaving 25. At each threshold the value itself takes the milder penalty:
  // 10% free scores 80 while 99 of 1000 scores 60, and 20 GB of junk costs 12 where one byte more
  // costs 20.
  const Case cases[] = {
      {"half free, half used", figures(100, 50, 100, 50), std::nullopt, 100, S::excellent, {}},
      {"exactly 10% free", figures(100, 10, 100, 50), std::nullopt, 80, S::good, {R::low_disk}},
      {"just under 10% free", figures(1000, 99, 0, 0), std::nullopt, 60, S::fair, {R::very_low_disk}},
      {"worst case", figures(100, 5, 100, 95), 25'000'000'000, 25, S::critical,
       {R::very_low_disk, R::high_memory, R::junk}},
      {"15% free, 90% used", figures(100, 15, 100, 90), std::nullopt, 74, S::fair, {R::low_disk}},
      {"25% free, 6 GB junk", figures(100, 25, 0, 0), 6'000'000'000, 80, S::good, {R::junk}},
      {"exactly 20% free", figures(100, 20, 0, 0), std::nullopt, 92, S::excellent, {}},
      {"30% free", figures(100, 30, 0, 0), std::nullopt, 100, S::excellent, {}},
      {"no disk found", figures(0, 0, 100, 93), std::nullopt, 85, S::good, {R::high_memory}},
      {"exactly 92% and 85% used", figures(0, 0, 100, 92), std::nullopt, 94, S::excellent, {}},
      {"85% used", figures(0, 0, 100, 85), std::nullopt, 100, S::excellent, {}},
      {"junk exactly 20 GB", SystemInfo{}, 20'000'000'000, 88, S::good, {R::junk}},
      {"junk above 20 GB", SystemInfo{}, 20'000'000'001, 80, S::good, {R::junk}},
      {"junk exactly 5 GB", SystemInfo{}, 5'000'000'000, 95, S::excellent, {}},
      {"junk exactly 1 GB", SystemInfo{}, 1'000'000'000, 100, S::excellent, {}},
      {"junk just above 1 GB", SystemInfo{}, 1'000'000'001, 95, S::excellent, {}},
      {"junk zero given", SystemInfo{}, 0, 100, S::excellent, {}},
      {"score 75", figures(100, 15, 0, 0), 1'000'000'001, 75, S::good, {R::low_disk}},
      {"score 60", figures(100, 9, 0, 0), std::nullopt, 60, S::fair, {R::very_low_disk}},
      {"score 69", figures(100, 15, 100, 86), 1'000'000'001, 69, S::fair, {R::low_disk}},
      {"score 55", figures(100, 9, 0, 0), 1'000'000'001, 55, S::attention, {R::very_low_disk}},
      {"score 40", figures(100, 9, 0, 0), 20'000'000'001, 40, S::attention, {R::very_low_disk, R::junk}},
      {"score 42", figures(100, 9, 100, 86), 5'000'000'001, 42, S::attention, {R::very_low_disk, R::junk}},
      {"score 33", figures(100, 9, 100, 93), 5'000'000'001, 33, S::critical,
       {R::very_low_disk, R::high_memory, R::junk}},
  };
  for (const auto& c : cases) {
    // A missing junk figure scores like zero, as the nullopt and "junk zero given" rows show;
    // reasons compare as ordered vectors, so disk, memory, junk is the order they must come in.
    const Health h = system::health(c.info, c.junk);
    EXPECT_EQ(h.score, c.score) << c.what;
    EXPECT_EQ(h.status, c.status) << c.what;
    EXPECT_EQ(h.reasons, c.reasons) << c.what;
  }
}

// Each boundary score belongs to the upper grade: 75 is good, 60 fair and 40 attention, while 89
// drops to good and 34 to critical. The 89 row is 100 less 6 for memory at 86% used and 5 for junk
// just over 1 GB.
TEST(SystemHealth, StatusBoundaries) {
  // The grade changes at 90, 75, 60 and 40.
  struct Case {
    SystemInfo info;
    std::uint64_t junk;
    std::uint8_t score;
    HealthStatus status;
  };
  const Case cases[] = {
      {figures(100, 25, 0, 0), 0, 92, HealthStatus::excellent},
      {figures(100, 50, 100, 86), 1'000'000'001, 89, HealthStatus::good},
      {figures(100, 15, 0, 0), 1'000'000'001, 75, HealthStatus::good},
      {figures(100, 15, 0, 0), 5'000'000'001, 68, HealthStatus::fair},
      {figures(100, 15, 100, 86), 5'000'000'001, 62, HealthStatus::fair},
      {figures(100, 5, 100, 86), 0, 54, HealthStatus::attention},
      {figures(100, 5, 100, 93), 1'000'000'001, 40, HealthStatus::attention},
      {figures(100, 5, 100, 86), 20'000'000'001, 34, HealthStatus::critical},
  };
  for (const auto& c : cases) {
    const Health h = system::health(c.info, c.junk);
    EXPECT_EQ(h.score, c.score) << int(c.score);
    EXPECT_EQ(h.status, c.status) << int(c.score);
  }
}

TEST(SystemSource, ProcessorsMemoryReleaseAndUptime) {
  // Fake proc and release files go under the temporary root; every reader takes that root and
  // looks its files up beneath it.
  TempTree t;
  // Processor blocks are separated by blank lines; the first two report the same physical and core
  // id.
  t.write("proc/cpuinfo",
          "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 7800X3D 8-Core Processor\n"
          "physical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 1\nvendor_id\t: AuthenticAMD\n"
          "model name\t: AMD Ryzen 7 7800X3D 8-Core Processor\nphysical id\t: 0\ncore id\t\t: 0\n\n"
          "processor\t: 2\nvendor_id\t: AuthenticAMD\nmodel name\t: x\n");
  t.write("proc/meminfo", "MemTotal:       32000 kB\nMemFree:  1000 kB\nMemAvailable:   12000 kB\n");
  t.write("proc/uptime", "12345.67 99999.00\n");
  t.write("usr/lib/os-release", "NAME='Arch Linux'\nVERSION_ID=\"rolling \\\"x\\\"\"\nID=arch\n");

  const auto cpus = system::read_processors(t.path());
  ASSERT_TRUE(cpus);
  // The third block counts as a processor even though it stops after a one-character model name.
  ASSERT_EQ(cpus->list.size(), 3u);
  EXPECT_EQ(cpus->list[0].vendor_id, "AuthenticAMD");
  EXPECT_EQ(cpus->list[0].brand, "AMD Ryzen 7 7800X3D 8-Core Processor");
  EXPECT_EQ(cpus->physical_cores, std::nullopt);  // the third lacks its topology

  const auto memory = system::read_memory(t.path());
  ASSERT_TRUE(memory);
  // Figures in kB are multiplied by 1024, and used is MemTotal less MemAvailable: 32000 − 12000 =
  // 20000 kB, with MemFree not used while MemAvailable is present.
  EXPECT_EQ(memory->total, 32000u * 1024);
  EXPECT_EQ(memory->used, 20000u * 1024);

  // Only the first field is read and its fraction is dropped: 12345.67 gives 12345.
  EXPECT_EQ(system::read_uptime(t.path()), 12345u);
  // Single quotes are stripped, backslash escapes inside double quotes are undone, and VERSION
  // does not match the VERSION_ID line, so it comes back empty.
  EXPECT_EQ(system::os_release_value(t.path(), "NAME"), "Arch Linux");
  EXPECT_EQ(system::os_release_value(t.path(), "VERSION_ID"), "rolling \"x\"");
  EXPECT_EQ(system::os_release_value(t.path(), "VERSION"), std::nullopt);

  // /etc/os-release comes first; older kernels have no MemAvailable.
  t.write("etc/os-release", "NAME=Debian\n");
  t.write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n");
  EXPECT_EQ(system::os_release_value(t.path(), "NAME"), "Debian");
  // Without MemAvailable, used is MemTotal less MemFree, Buffers and Cached: 1000 − 100 − 50 − 250
  // = 600 kB.
  EXPECT_EQ(system::read_memory(t.path())->used, 600u * 1024);

  TempTree empty;
  // An empty root gives no result from any reader rather than zero figures.
  EXPECT_FALSE(system::read_processors(empty.path()));
  EXPECT_FALSE(system::read_memory(empty.path()));
  EXPECT_FALSE(system::read_uptime(empty.path()));
}

TEST(SystemDisk, MountPointsResolveTheKernelEscapes) {
  // The second whitespace-separated field is the mount point; the octal escapes \040 and \134
  // become a space and a backslash, and the line "broken" with too few fields is skipped.
  const auto points = system::mount_points(
      "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/My\\040Disk vfat rw 0 0\nbroken\n"
      "tmpfs /tmp/a\\134b tmpfs rw 0 0");
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/My Disk", "/tmp/a\\b"}));
}

TEST(SystemDisk, LongestLeadingMountPointHoldsTheHome) {
  // The second value of each Disk is its total, which pick returns to show which entry won.
  const std::vector<system::Disk> disks = {
      {"/", 1, 1}, {"/home", 2, 2}, {"/ho", 3, 3}, {"/home/user/x", 4, 4}, {"/home", 5, 5}};
  const auto pick = [&](const char* home) {
    const auto d = system::disk_holding(disks, home);
    return d ? d->total : 0;
  };
  EXPECT_EQ(pick("/home/user"), 5u);  // the later of two equal mount points
  EXPECT_EQ(pick("/home/user/"), 5u);
  // A mount point counts only when it ends at a path separator of the home, so "/ho" never holds
  // "/home/user" and "/homework" falls back to "/"; the deepest match wins, as "/home/user/x" does
  // for paths below it.
  EXPECT_EQ(pick("/homework"), 1u);
  EXPECT_EQ(pick("/home/user/x/y"), 4u);
  EXPECT_EQ(pick("/"), 1u);
  // When no mount point is a leading part of the home, including with an empty list, no disk is
  // returned.
  EXPECT_EQ(system::disk_holding({{"/home", 1, 1}}, "/srv"), std::nullopt);
  EXPECT_EQ(system::disk_holding({}, "/srv"), std::nullopt);
}

// Builds system_info for a sandboxed environment whose home is the temp folder and expects its
// disk total to equal f_blocks times f_frsize from statvfs on that folder; processor, memory and
// host name are checked only for plausible values.
TEST(SystemInfoReal, DiskIsTheOneHoldingTheTestHome) {
  TempTree home;
  const auto info = system::system_info(Env::sandboxed(Platform::windows, home.path()));
  struct statvfs expected {};
  ASSERT_EQ(::statvfs(home.path().c_str(), &expected), 0);
  EXPECT_EQ(info.disk_total, static_cast<std::uint64_t>(expected.f_blocks) * expected.f_frsize);
  EXPECT_GT(info.cpu_cores, 0u);
  EXPECT_GT(info.memory_total, 0u);
  EXPECT_LE(info.memory_used, info.memory_total);
  EXPECT_FALSE(info.host_name.empty());

  // A relative home, or one reached through a link, is looked up where it
  // really lies.
  const fs::path link = home.path() / "link";
  fs::create_directory_symlink(home.path(), link);
  // For "." the expected figures come from statvfs on the working directory; for a missing path
  // under the link they come from the home the link points at, so the lookup has to follow the
  // link and cope with the missing tail.
  for (const fs::path& given : {fs::path("."), link / "missing"}) {
    struct statvfs there {};
    ASSERT_EQ(::statvfs(given == "." ? "." : home.path().c_str(), &there), 0);
    const auto seen = system::system_info(Env::sandboxed(Platform::linux, given));
    EXPECT_EQ(seen.disk_total, static_cast<std::uint64_t>(there.f_blocks) * there.f_frsize) << given;
    EXPECT_GT(seen.disk_total, 0u) << given;
  }
}

}  // namespace

}  // namespace sorvel
