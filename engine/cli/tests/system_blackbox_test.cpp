// Black-box runs of `machine` and `system` on temporary test homes.
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include "cli/forms_system.h"
#include "core/system/machine.h"
#include "core/system/system.h"
#include "engine_runner.h"

namespace {

using sorvel::test::EngineRun;
using sorvel::test::TestHome;
using nlohmann::json;

// The simulated platforms passed to TestHome::run; the loops below run once for each name.
const char* const platforms[] = {"macos", "windows", "linux"};

// The run ended well with exactly one line, the result, and nothing on stderr.
json only_result(const EngineRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto lines = run.lines();
  EXPECT_EQ(lines.size(), 1u) << run.out;
  // With no output lines a null json comes back, so callers index into null rather than into a
  // missing element.
  return lines.empty() ? json() : lines.back();
}

TEST(MachineBlackBox, TestHomeWithoutFilePrintsTheSampleMachine) {
  TestHome home;
  const EngineRun windows = home.run({"machine"}, "windows");
  // The raw text is compared here, so the alphabetical key order and the single trailing newline
  // are checked too; the other platforms are compared as parsed JSON.
  EXPECT_EQ(windows.out,
            "{\"event\":\"machine\",\"machine\":{\"boot_disk\":\"ssd\",\"build\":26100,\"chassis\":\"desktop\","
            "\"cores\":8,\"cpu_name\":\"AMD Ryzen 7 7800X3D 8-Core Processor\",\"cpu_vendor\":\"amd\","
            "\"gpus\":[{\"name\":\"NVIDIA GeForce RTX 4070\",\"vendor\":\"nvidia\"}],\"has_battery\":false,"
            "\"memory_bytes\":34359738368,\"model\":\"B650 AORUS ELITE AX\",\"os_name\":\"Windows 11 Pro 24H2\","
            "\"platform\":\"windows\",\"threads\":16}}\n");
  EXPECT_EQ(windows.status, 0);

  const json mac = only_result(home.run({"machine"}, "macos"))["machine"];
  // Only the Windows sample has a build number; the macOS and Linux samples print null.
  EXPECT_EQ(mac, json::parse(R"({"boot_disk":"ssd","build":null,"chassis":"laptop","cores":12,
      "cpu_name":"Apple M3 Pro","cpu_vendor":"apple","gpus":[{"name":"Apple M3 Pro","vendor":"apple"}],
      "has_battery":true,"memory_bytes":19327352832,"model":"MacBookPro18,3","os_name":"macOS 26.1",
      "platform":"macos","threads":12})"));
  const json linux_one = only_result(home.run({"machine"}, "linux"))["machine"];
  EXPECT_EQ(linux_one, json::parse(R"({"boot_disk":"ssd","build":null,"chassis":"laptop","cores":10,
      "cpu_name":"13th Gen Intel(R) Core(TM) i7-1365U","cpu_vendor":"intel",
      "gpus":[{"name":"Intel Iris Xe Graphics","vendor":"intel"}],"has_battery":true,
      "memory_bytes":17179869184,"model":"ThinkPad T14 Gen 4","os_name":"Ubuntu 24.04.1 LTS",
      "platform":"linux","threads":12})"));
}

TEST(MachineBlackBox, TestHomeFileIsPrintedAsWritten) {
  TestHome home;
  home.write(".sorvel/machine.json", R"({"os_name":"Fedora Linux 40","chassis":"desktop","has_battery":false,
      "cpu_vendor":"amd","cpu_name":"Ryzen","cores":6,"threads":12,"gpus":[],"memory_bytes":1024,
      "boot_disk":"hdd","unknown":{"a":[1,2]}})");
  // Whatever platform the run names, the file wins: "platform", "model" and "build" are absent
  // from it and print null, and the "unknown" key is dropped.
  for (const auto* platform : platforms) {
    const json m = only_result(home.run({"machine"}, platform))["machine"];
    EXPECT_EQ(m, json::parse(R"({"boot_disk":"hdd","build":null,"chassis":"desktop","cores":6,"cpu_name":"Ryzen",
        "cpu_vendor":"amd","gpus":[],"has_battery":false,"memory_bytes":1024,"model":null,
        "os_name":"Fedora Linux 40","platform":null,"threads":12})")) << platform;
  }
  // A file that does not read (here a tablet) gives the sample again.
  home.write(".sorvel/machine.json", R"({"os_name":"x","chassis":"tablet","has_battery":false,"cpu_vendor":"amd",
      "cpu_name":"","cores":1,"threads":1,"gpus":[],"memory_bytes":1,"boot_disk":"hdd"})");
  // The build alone tells the samples apart: the file has none and would print null, while the
  // Windows sample prints 26100.
  EXPECT_EQ(only_result(home.run({"machine"}, "windows"))["machine"]["build"], 26100);
}

// No test home, so this describes the host itself and expects it to be Linux.
TEST(MachineBlackBox, RealMachineIsDescribed) {
  const EngineRun run = sorvel::test::run_engine({"machine"});
  const json m = only_result(run)["machine"];
  EXPECT_EQ(m["platform"], "linux");
  EXPECT_EQ(m["build"], nullptr);
  EXPECT_GT(m["threads"].get<std::uint64_t>(), 0u);
  EXPECT_GE(m["threads"].get<std::uint64_t>(), m["cores"].get<std::uint64_t>());
  EXPECT_GT(m["memory_bytes"].get<std::uint64_t>(), 0u);
  // Thirteen keys, the same set as the sample machines.
  EXPECT_EQ(m.size(), 13u);
}

// The health printed must be the score of the facts printed beside it.
void expect_health_of_facts(const json& result, std::optional<std::uint64_t> junk) {
  const json& s = result["system"];
  // Only the four disk and memory figures are copied into a default SystemInfo and scored again
  // with the same junk value; the printed health must equal that recomputation.
  sorvel::system::SystemInfo info;
  info.disk_total = s["disk_total"];
  info.disk_available = s["disk_available"];
  info.memory_total = s["memory_total"];
  info.memory_used = s["memory_used"];
  EXPECT_EQ(result["health"], json(sorvel::system::health(info, junk))) << result;
}

TEST(SystemBlackBox, FactsAndHealthOnEveryPlatformsTestHome) {
  TestHome home;
  struct statvfs volume {};
  // The test home's volume gives the expected disk_total, f_blocks times f_frsize: 1000 blocks of
  // 4096 bytes give 4096000.
  ASSERT_EQ(::statvfs(home.path().c_str(), &volume), 0);
  for (const auto* platform : platforms) {
    const json result = only_result(home.run({"system"}, platform));
    EXPECT_EQ(result["event"], "system");
    const json& s = result["system"];
    EXPECT_EQ(s.size(), 10u);
    EXPECT_EQ(s["disk_total"], static_cast<std::uint64_t>(volume.f_blocks) * volume.f_frsize) << platform;
    EXPECT_GT(s["cpu_cores"].get<std::uint64_t>(), 0u);
    EXPECT_GT(s["memory_total"].get<std::uint64_t>(), 0u);
    EXPECT_FALSE(s["host_name"].get<std::string>().empty());
    expect_health_of_facts(result, std::nullopt);
  }
}

TEST(SystemBlackBox, JunkBytesLowerTheScore) {
  TestHome home;
  // Zero, just over one billion, and 25 billion; only 25'000'000'000 passes the 20-billion check
  // below, so only that run checks "junk" as the last reason.
  for (const std::uint64_t junk : {0ULL, 1'000'000'001ULL, 25'000'000'000ULL}) {
    const json result = only_result(home.run({"system", "--junk-bytes", std::to_string(junk)}, "linux"));
    expect_health_of_facts(result, junk);
    if (junk > 20'000'000'000ULL) {
      EXPECT_EQ(result["health"]["reasons"].back(), "junk");
    }
  }
}

TEST(SystemForms, HealthWritesEveryNameInLowerSnakeCase) {
  sorvel::system::SystemInfo worst;
  worst.disk_total = 100;
  worst.disk_available = 5;
  worst.memory_total = 100;
  worst.memory_used = 95;
  // Disk 5 of 100 available, memory 95 of 100 used and 25 billion junk bytes give three reasons,
  // in the order disk, memory, junk, with score 25. Comparing dump() text also checks the
  // alphabetical key order.
  EXPECT_EQ(json(sorvel::system::health(worst, 25'000'000'000ULL)).dump(),
            R"({"reasons":["very_low_disk","high_memory","junk"],"score":25,"status":"critical"})");
  // A default SystemInfo with no junk value scores 100 with no reasons.
  EXPECT_EQ(json(sorvel::system::health({}, std::nullopt)).dump(), R"({"reasons":[],"score":100,"status":"excellent"})");
  sorvel::system::SystemInfo low;
  low.disk_total = 100;
  // 15 of 100 available is "low_disk", where 5 of 100 above was "very_low_disk"; memory stays
  // default and adds no reason.
  low.disk_available = 15;
  EXPECT_EQ(json(sorvel::system::health(low, std::nullopt))["reasons"], json::array({"low_disk"}));
}

}  // namespace
