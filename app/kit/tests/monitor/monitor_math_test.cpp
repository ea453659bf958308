// The monitor's pure figures: loads, counter rates, battery health, bundle
// and display names, the records' derived values and the quick health score.
#include <gtest/gtest.h>

#include "kit/monitor/monitor_math.h"

namespace sorvel::kit {
namespace {

namespace mm = MonitorMath;
using Reason = QuickHealth::Reason;

// The load compares two samples of per-processor tick counters and is 0 whenever no usable
// difference exists between them.
TEST(MonitorMath, Load) {
  // The third counter of each processor is the idle one and the other three count as busy, so the
  // deltas give 160 busy ticks out of 260 in all.
  const std::vector<CPUTicks> a{{100, 50, 800, 50}, {10, 10, 10, 10}};
  const std::vector<CPUTicks> b{{200, 100, 850, 50}, {20, 10, 60, 10}};
  // busy 100 + 50 + 0 and 10; idle 50 and 50.
  EXPECT_DOUBLE_EQ(mm::load(a, b), 160.0 / 260.0);
  // Identical samples have no elapsed ticks, and the result is 0 rather than a division by zero.
  EXPECT_EQ(mm::load(a, a), 0);
  EXPECT_EQ(mm::load(a, {b[0]}), 0);  // processor count changed
  // An empty current sample is handled like a change in processor count.
  EXPECT_EQ(mm::load(a, {}), 0);
  // A counter that went backwards counts nothing, and the load stays within 0…1.
  EXPECT_DOUBLE_EQ(mm::load({{100, 0, 100, 0}}, {{200, 0, 50, 0}}), 1.0);
}

TEST(MonitorMath, Rate) {
  // `rate` divides the counter delta by the seconds, and when the counter drops it chooses between
  // a wrap at `limit` and a restart from zero.
  constexpr std::uint64_t limit32 = mm::counterLimit32;
  // At or below three quarters of the limit (3'221'225'472 for 32 bits) a drop counts as a
  // restart, so the rate is current/seconds. Above that it counts as a wrap, giving limit −
  // previous + current, for example 4'294'967'296 − 4'000'000'000 + 100 = 294'967'396.
  const struct {
    std::uint64_t previous, current;
    double seconds;
    std::uint64_t limit;
    double expected;
  } cases[] = {
      {1000, 3000, 2, limit32, 1000},
      {1000, 3000, 0, limit32, 0},
      {1000, 3000, -1, limit32, 0},
      {4'000'000'000, 100, 1, limit32, 294'967'396},          // wrapped
      {1'000'000, 100, 1, limit32, 100},                       // restarted
      {3'221'225'472, 10, 1, limit32, 10},                     // at the threshold: restarted
      {3'221'225'473, 10, 1, limit32, 1'073'741'833},          // above it: wrapped
      {5'000'000'000, 10, 1, limit32, 10},                     // previous beyond the limit: restarted, not absurd
      {0xFFFF'FFFF'FFFF'FF00, 0x100, 1, mm::fullWidth64, 0x200},  // a 64-bit wrap
      {0x10'0000'0000, 0x100, 1, mm::fullWidth64, 0x100},      // a 64-bit counter reset
  };
  for (const auto& c : cases) {
    // The streamed inputs show which case failed.
    EXPECT_DOUBLE_EQ(mm::rate(c.previous, c.current, c.seconds, c.limit), c.expected)
        << c.previous << " → " << c.current << " over " << c.seconds;
  }
}

TEST(MonitorMath, SmallFigures) {
  // Battery health is the first figure over the second, capped at 1 (5000/4000 gives 1.0). Zero or
  // missing on either side gives no value.
  EXPECT_EQ(mm::batteryHealth(5000, 4000), 1.0);
  EXPECT_EQ(mm::batteryHealth(3000, 4000), 0.75);
  EXPECT_EQ(mm::batteryHealth(5000, 0), std::nullopt);
  EXPECT_EQ(mm::batteryHealth(0, 4000), std::nullopt);
  EXPECT_EQ(mm::batteryHealth(std::nullopt, 4000), std::nullopt);
  // 500'000'000 with 2 gives 25. A zero second argument gives 0 instead of dividing.
  EXPECT_DOUBLE_EQ(mm::cpuPercent(500'000'000, 2), 25);
  EXPECT_EQ(mm::cpuPercent(500'000'000, 0), 0);
  // `fraction` gives 0 for a zero denominator and clamps at 1, so 7/5 gives 1.
  EXPECT_EQ(mm::fraction(5, 0), 0);
  EXPECT_EQ(mm::fraction(7, 5), 1);
  EXPECT_EQ(mm::fraction(1, 4), 0.25);
}

// `appBundle` returns the outermost `.app` directory on the path, so a helper inside A.app maps to
// A.app. A component that only starts with ".app", or no bundle at all, gives no value.
TEST(MonitorMath, Names) {
  const struct {
    const char* path;
    std::optional<QString> bundle;
  } bundles[] = {
      {"/Applications/A.app/Contents/MacOS/A", QString("/Applications/A.app")},
      {"/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B", QString("/Applications/A.app")},
      {"/Applications/A.app", QString("/Applications/A.app")},
      {"/Applications/A.application/x", std::nullopt},
      {"/usr/libexec/thing", std::nullopt},
  };
  for (const auto& b : bundles) EXPECT_EQ(mm::appBundle(b.path), b.bundle) << b.path;

  // Dotted identifiers keep their last part, split where a lowercase letter meets a capital
  // ("iCloudHelper" gives "i Cloud Helper"), while runs of capitals stay together. Two-part names
  // and names with spaces stay as they are.
  const struct {
    const char* in;
    const char* out;
  } names[] = {
      {"com.apple.WebKit.WebContent", "Web Content"}, {"com.apple.iCloudHelper", "i Cloud Helper"},
      {"a.b.XPCService", "XPCService"},               {"com.apple.Safari", "Safari"},
      {"node", "node"},                                {"foo.bar", "foo.bar"},
      {"has a.space.In.it", "has a.space.In.it"},      {"org.x.ÉcranÉtat", "Écran État"},
  };
  // `fromUtf8` keeps accented capitals such as É intact, and they split words like ASCII ones.
  for (const auto& n : names) EXPECT_EQ(mm::displayName(QString::fromUtf8(n.in)), QString::fromUtf8(n.out)) << n.in;
}

// Used memory is the sum of the second, third and fourth counters (200 + 100 + 50 = 350), leaving
// out the fifth. It is capped at the installed total and does not overflow when the counters are
// at their maximum.
TEST(MonitorRecords, DerivedValues) {
  const struct {
    MemoryStats memory;
    std::uint64_t used;
    double fraction;
  } memories[] = {
      {{1000, 200, 100, 50, 400, MemoryPressure::normal}, 350, 0.35},
      {{1000, 900, 100, 50, 0, MemoryPressure::normal}, 1000, 1},  // more than installed: capped
      {{0, 10, 10, 10, 0, MemoryPressure::normal}, 0, 0},
      {{1000, UINT64_MAX, UINT64_MAX, 1, 0, MemoryPressure::normal}, 1000, 1},  // no overflow
  };
  for (const auto& m : memories) {
    EXPECT_EQ(m.memory.used(), m.used);
    EXPECT_DOUBLE_EQ(m.memory.usedFraction(), m.fraction);
  }
  // The used fraction is (total − available)/total: 0 when the total is 0 or available exceeds it,
  // and 1 when nothing is available.
  const struct {
    std::uint64_t total, available;
    double fraction;
  } volumes[] = {{1000, 250, 0.75}, {0, 0, 0}, {1000, 2000, 0}, {1000, 0, 1}};
  for (const auto& v : volumes) EXPECT_DOUBLE_EQ((VolumeStats{"d", "/d", v.total, v.available, false}.usedFraction()), v.fraction);

  // The string parsers are case-sensitive and return nothing for an unknown spelling, and
  // `toString` round-trips.
  EXPECT_EQ(memoryPressureFromString("warning"), MemoryPressure::warning);
  EXPECT_EQ(memoryPressureFromString("Warning"), std::nullopt);
  EXPECT_EQ(thermalLevelFromString(toString(ThermalLevel::serious)), ThermalLevel::serious);
  EXPECT_EQ(QuickHealth::reasonFromString("batteryWorn"), Reason::batteryWorn);

  SystemSnapshot a;
  a.cpu.load = 0.5;
  a.topMemory = {ProcessUsage{"pid:1", "x", std::nullopt, {1}, 10, 0, true}};
  SystemSnapshot b;
  b.cpu.load = 0.7;
  // `keepingProcesses` keeps the receiver's figures but takes the process lists from its argument,
  // even when the argument's list is empty.
  const SystemSnapshot kept = b.keepingProcesses(a);
  EXPECT_EQ(kept.cpu.load, 0.7);
  EXPECT_EQ(kept.topMemory, a.topMemory);
  EXPECT_TRUE(a.keepingProcesses(b).topMemory.empty());

  // Snapshot equality compares external volumes in order, so swapping two makes the snapshots
  // differ.
  SystemSnapshot c = a;
  c.external = {{"A", "/a", 1, 1, true}, {"B", "/b", 1, 1, true}};
  SystemSnapshot d = c;
  std::swap(d.external[0], d.external[1]);
  EXPECT_NE(c, d);
}

TEST(QuickHealth, Evaluate) {
  // The disk pair is (total, available) for the boot volume, and a battery is added only when a
  // health value is given.
  const auto snapshot = [](std::optional<std::pair<std::uint64_t, std::uint64_t>> disk, MemoryPressure pressure,
                           ThermalLevel heat, std::optional<double> batteryHealth) {
    SystemSnapshot s;
    if (disk) s.boot = VolumeStats{"Disco", "/", disk->first, disk->second, false};
    s.memory.pressure = pressure;
    s.cpu.thermal = heat;
    if (batteryHealth) s.battery = BatteryStats{50, false, false, std::nullopt, std::nullopt, *batteryHealth};
    return s;
  };
  using MP = MemoryPressure;
  using TL = ThermalLevel;
  // The cases fix the deductions: warning pressure costs 14 and low disk 20. Very low disk plus a
  // worn battery costs 45, and critical pressure plus critical heat costs 35. Free space of 10%
  // still counts as low, while 9% counts as very low. A health of 0.8 is not worn but 0.79 is, and
  // a zero-sized disk costs nothing. Reasons are listed in the order disk, memory, heat, battery.
  const struct {
    SystemSnapshot snapshot;
    int score;
    HealthStatus status;
    std::vector<Reason> reasons;
  } cases[] = {
      {snapshot(std::nullopt, MP::normal, TL::nominal, std::nullopt), 100, HealthStatus::excellent, {}},
      {snapshot(std::pair{100, 5}, MP::critical, TL::critical, 0.5), 20, HealthStatus::critical,
       {Reason::veryLowDisk, Reason::memoryPressure, Reason::hot, Reason::batteryWorn}},
      {snapshot(std::pair{100, 25}, MP::warning, TL::nominal, std::nullopt), 86, HealthStatus::good, {Reason::memoryPressure}},
      {snapshot(std::pair{100, 15}, MP::normal, TL::fair, 0.8), 80, HealthStatus::good, {Reason::lowDisk}},
      {snapshot(std::pair{100, 10}, MP::normal, TL::serious, std::nullopt), 70, HealthStatus::fair, {Reason::lowDisk, Reason::hot}},
      {snapshot(std::pair{0, 0}, MP::normal, TL::nominal, std::nullopt), 100, HealthStatus::excellent, {}},
      {snapshot(std::pair{100, 50}, MP::critical, TL::critical, std::nullopt), 65, HealthStatus::fair,
       {Reason::memoryPressure, Reason::hot}},
      {snapshot(std::pair{100, 9}, MP::normal, TL::nominal, 0.79), 55, HealthStatus::attention,
       {Reason::veryLowDisk, Reason::batteryWorn}},
  };
  for (const auto& c : cases) {
    const auto r = QuickHealth::evaluate(c.snapshot);
    EXPECT_EQ(r.score, c.score);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.reasons, c.reasons);
  }
  // The band edges sit at 90, 89, 59 and 39. The case scores above place 80 in good, 70 and 65 in
  // fair, 55 in attention and 20 in critical.
  EXPECT_EQ(QuickHealth::statusFor(90), HealthStatus::excellent);
  EXPECT_EQ(QuickHealth::statusFor(89), HealthStatus::good);
  EXPECT_EQ(QuickHealth::statusFor(59), HealthStatus::attention);
  EXPECT_EQ(QuickHealth::statusFor(39), HealthStatus::critical);
}

}  // namespace
}  // namespace sorvel::kit
