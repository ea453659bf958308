/*
 * Tests machine detection at three levels: matching maker names in free text and mapping chassis
 * codes, reading a machine file from a sandboxed test home, and detecting a real machine from a
 * temporary tree used as the file-system root. For real detection, FakeMachine pairs that tree,
 * seeded with cpuinfo and meminfo, with CannedTools, whose lambda answers each program from a map
 * and records every call. Both are handed to machine::detect_real. The Windows tests go through
 * windows_with_probe, which also checks that detection made exactly one PowerShell call, running
 * the probe script.
 */
#include "core/system/machine.h"

#include <gtest/gtest.h>

#include <map>

#include "core/base/runners.h"
#include "cli/tests/engine_runner.h"

namespace sorvel {

namespace {

namespace fs = std::filesystem;
using machine::Chassis;
using machine::DiskKind;
using machine::Gpu;
using machine::Machine;
using machine::Vendor;
using TempTree = test::TestHome;

// The order of the expected makers shows the row order: nvidia and amd rows are checked before
// intel, so a text naming two makers gets the earlier row. The empty text matches no row and gives
// other.
TEST(MachineVendor, FirstMatchingRowNamesTheMaker) {
  const std::pair<std::string, Vendor> cases[] = {
      {"GenuineIntel 13th Gen Intel(R) Core(TM) i7", Vendor::intel},
      {"Apple Apple M3", Vendor::apple},
      {"", Vendor::other},
      {"AuthenticAMD AMD Ryzen 7 7800X3D", Vendor::amd},
      {"NVIDIA GeForce RTX 4070", Vendor::nvidia},
      {"Quadro P2000", Vendor::nvidia},
      // Two makers: the earlier row wins.
      {"Intel UHD with NVIDIA Optimus", Vendor::nvidia},
      {"Intel Arc and Radeon", Vendor::amd},
      // Containment inside any word, after lower-casing.
      {"XRADEONX", Vendor::amd},
      {"Qualcomm Snapdragon X Elite", Vendor::qualcomm},
      {"Adreno 740", Vendor::qualcomm},
      {"VirtualBox Graphics Adapter", Vendor::other},
      // Lower-casing keeps accents: an accented capital is no plain letter.
      {"\xC3\x81PPLE", Vendor::other},
      {"APPLE", Vendor::apple},
  };
  // Streaming the text into the failure message identifies which row failed.
  for (const auto& [text, vendor] : cases) EXPECT_EQ(machine::vendor_from_text(text), vendor) << text;
}

// The code table has 14 desktop codes and 11 laptop codes; every other code from 0 to 40,
// including 1 and 2, must stay undecided.
TEST(MachineChassis, CodeTableDecidesOnlyListedCodes) {
  std::map<std::uint32_t, Chassis> decided;
  for (auto c : {3, 4, 5, 6, 7, 13, 15, 16, 17, 23, 24, 34, 35, 36}) decided[c] = Chassis::desktop;
  for (auto c : {8, 9, 10, 11, 12, 14, 18, 21, 30, 31, 32}) decided[c] = Chassis::laptop;
  for (std::uint32_t code = 0; code <= 40; ++code) {
    const auto got = machine::chassis_from_code(code);
    // count is checked first so that operator[] never inserts a default Chassis for an undecided
    // code.
    if (decided.count(code)) EXPECT_EQ(got, decided[code]) << code;
    else EXPECT_EQ(got, std::nullopt) << code;
  }
  // The largest 32-bit value is also undecided.
  EXPECT_EQ(machine::chassis_from_code(4294967295u), std::nullopt);
}

// ---- The test home's machine file ----------------------------------------

const char* const minimal_machine = R"({
  "os_name": "Fedora Linux 40", "chassis": "desktop", "has_battery": false,
  "cpu_vendor": "amd", "cpu_name": "Ryzen", "cores": 6, "threads": 12,
  "gpus": [{"vendor": "amd", "name": "Radeon"}], "memory_bytes": 1024, "boot_disk": "hdd"
})";

// A nullopt file means no machine.json is written at all. The temporary home lives only until the
// Machine has been detected and returned by value.
Machine detect_in_home(Platform platform, const std::optional<std::string>& file) {
  TempTree home;
  if (file) home.write(".sorvel/machine.json", *file);
  return machine::detect(Env::sandboxed(platform, home.path()));
}

// The minimal file omits platform, build and model, and these come back empty rather than being
// filled in from the Windows sample.
TEST(MachineFile, UsableFileIsReturnedExactlyAsWritten) {
  const Machine minimal = detect_in_home(Platform::windows, std::string(minimal_machine));
  EXPECT_EQ(minimal.platform, std::nullopt);
  EXPECT_EQ(minimal.build, std::nullopt);
  EXPECT_EQ(minimal.model, std::nullopt);
  EXPECT_EQ(minimal.os_name, "Fedora Linux 40");
  EXPECT_EQ(minimal.chassis, Chassis::desktop);
  EXPECT_EQ(minimal.gpus, (std::vector<Gpu>{{Vendor::amd, "Radeon"}}));
  EXPECT_EQ(minimal.boot_disk, DiskKind::hdd);

  // A Linux machine under a Windows test home stays Linux; no chassis rule
  // is applied to an unknown chassis with a battery.
  const Machine linux_one = detect_in_home(Platform::windows, std::string(R"({
    "platform": "linux", "os_name": "Debian", "build": 4294967295, "model": null, "chassis": "unknown",
    "has_battery": true, "cpu_vendor": {"intel": null}, "cpu_name": "", "cores": 0, "threads": 0,
    "gpus": [["other", ""]], "memory_bytes": 18446744073709551615, "boot_disk": "ssd", "extra": [1, {"x": 2}]
  })"));
  // The written platform wins over the test home's platform. The edge values are kept: 4294967295
  // is the largest build, and 18446744073709551615 is UINT64_MAX for memory.
  EXPECT_EQ(linux_one.platform, Platform::linux);
  EXPECT_EQ(linux_one.build, 4294967295u);
  EXPECT_EQ(linux_one.chassis, Chassis::unknown);
  // cpu_vendor written as an object whose key is the vendor is accepted as that vendor. A GPU
  // written as a two-element array is accepted too, and the unknown "extra" key is ignored.
  EXPECT_EQ(linux_one.cpu_vendor, Vendor::intel);
  EXPECT_EQ(linux_one.gpus, (std::vector<Gpu>{{Vendor::other, ""}}));
  EXPECT_EQ(linux_one.memory_bytes, UINT64_MAX);
}

// Any single defect in the list rejects the whole file, and the result equals the platform sample
// exactly.
TEST(MachineFile, UnusableFileFallsBackToThePlatformSample) {
  const std::string base = minimal_machine;
  // This replaces only the first occurrence of from, which must exist; otherwise find gives npos
  // and std::string::replace throws std::out_of_range.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string s = base;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::optional<std::string> unusable[] = {
      std::nullopt,                                           // missing
      "",                                                     // empty
      " \n ",                                                 // white space only
      "\xEF\xBB\xBF" + base,                                  // byte-order mark
      with("\"cores\": 6, ", ""),                             // a required key missing
      with("\"desktop\"", "\"tablet\""),                      // unknown chassis name
      with("\"desktop\"", "\"Desktop\""),                     // names are case-sensitive
      with("{\n", "{\"platform\": \"mac\", "),                // only the written platform names
      with("\"cores\": 6", "\"cores\": 6, \"cores\": 6"),     // a key twice
      with("\"cores\": 6", "\"cores\": -1"),                  // negative
      with("\"cores\": 6", "\"cores\": 6.0"),                 // not whole
      with("\"name\": \"Radeon\"", "\"name\": null"),         // gpu name required
      with("\"Ryzen\"", "\"Ry\xFFzen\""),                     // not UTF-8
      with("\"hdd\"", "\"hdd\", \"build\": 4294967296"),      // build beyond 32 bits
      base + " {}",                                           // trailing value
  };
  // value_or labels the missing-file case in the failure message.
  for (const auto& file : unusable) {
    EXPECT_EQ(detect_in_home(Platform::windows, file), machine::sample(Platform::windows)) << file.value_or("<none>");
  }
  // The samples hold fixed values: Windows build 26100, a macOS M3 Pro name, and Linux memory
  // 17179869184 bytes (16 × 1024³).
  const Machine windows = machine::sample(Platform::windows);
  EXPECT_EQ(windows.build, 26100u);
  EXPECT_EQ(windows.os_name, "Windows 11 Pro 24H2");
  EXPECT_EQ(detect_in_home(Platform::macos, std::nullopt).cpu_name, "Apple M3 Pro");
  EXPECT_EQ(detect_in_home(Platform::linux, std::nullopt).memory_bytes, 17179869184u);
}

// ---- Real-machine detection on a prepared tree and canned tools ------------

// Canned tool outputs by program; records every call.
struct CannedTools {
  // A program mapped to nullopt and a program not in the map both look like a failed tool.
  std::map<std::string, std::optional<std::string>> outputs;
  std::vector<std::vector<std::string>> calls;

  machine::ToolOutput tool() {
    // The lambda captures this, so the CannedTools must outlive the function and must not move
    // while the function is in use.
    return [this](const std::string& program, const std::vector<std::string>& args) -> std::optional<std::string> {
      std::vector<std::string> call{program};
      call.insert(call.end(), args.begin(), args.end());
      // Every call is recorded before the lookup, failed ones included.
      calls.push_back(call);
      const auto it = outputs.find(program);
      return it == outputs.end() ? std::nullopt : it->second;
    };
  }
  // Matches only on the program as called, which is the full path for the macOS tools.
  bool ran(const std::string& program) const {
    for (const auto& c : calls) {
      if (c.front() == program) return true;
    }
    return false;
  }
};

// Three processor blocks share physical id 0 with core ids 0, 0 and 1. That gives 3 threads and 2
// distinct cores. The first model name has a trailing space, which detection must trim.
const char* const intel_cpuinfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz \n"
    "physical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz\n"
    "physical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 2\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz\n"
    "physical id\t: 0\ncore id\t\t: 1\n";

const char* const apple_cpuinfo = "processor\t: 0\nvendor_id\t: Apple\nmodel name\t: Apple M3 Pro\n";

struct FakeMachine {
  TempTree tree;
  CannedTools tools;

  // Every fake has MemTotal 16384 kB, which the tests expect as 16384 × 1024 bytes.
  explicit FakeMachine(const char* cpuinfo) {
    tree.write("proc/cpuinfo", cpuinfo);
    tree.write("proc/meminfo", "MemTotal:       16384 kB\nMemAvailable:    8192 kB\n");
  }
  // The tree's path acts as the root that the /proc, /sys and /etc paths are read under.
  Machine detect(Platform platform) { return machine::detect_real(platform, {tree.path(), tools.tool()}); }
};

TEST(MachineCommonFacts, ProcessorMemoryAndCoresFromTheSource) {
  FakeMachine fake(intel_cpuinfo);
  fake.tree.write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
  // sw_vers fails because no output is canned. The name then comes from NAME and VERSION_ID, since
  // there is no PRETTY_NAME.
  const Machine m = fake.detect(Platform::macos);  // sw_vers fails: the common name stays
  EXPECT_EQ(m.threads, 3u);
  EXPECT_EQ(m.cores, 2u);
  EXPECT_EQ(m.cpu_vendor, Vendor::intel);
  EXPECT_EQ(m.cpu_name, "Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz");
  EXPECT_EQ(m.memory_bytes, 16384u * 1024);
  EXPECT_EQ(m.os_name, "Debian GNU/Linux 12");

  // Without topology the core count is the thread count; without a source, zero.
  FakeMachine bare("processor : 0\nprocessor : 1\n");
  // These blocks use a space before the colon and have no physical or core ids, so both processors
  // count as cores.
  EXPECT_EQ(bare.detect(Platform::windows).cores, 2u);
  TempTree empty;
  // The empty tree has no cpuinfo, meminfo or os-release, and no tool function is given.
  const Machine nothing = machine::detect_real(Platform::linux, {empty.path(), {}});
  EXPECT_EQ(nothing.threads, 0u);
  EXPECT_EQ(nothing.cores, 0u);
  EXPECT_EQ(nothing.cpu_vendor, Vendor::other);
  EXPECT_EQ(nothing.os_name, "");
  // Real detection always sets platform from its argument, unlike the machine file, which left it
  // empty.
  EXPECT_EQ(nothing.platform, Platform::linux);
}

const char* const pmset_laptop =
    "Now drawing from 'AC Power'\n -InternalBattery-0 (id=4653155)\t100%; charged; 0:00 remaining present: true\n";

// An Apple processor gives one Apple GPU named after the CPU and an SSD boot disk, with no tool
// asked. Only the three listed calls are made, in this order.
TEST(MachineMacos, AppleProcessorGivesOneAdapterWithoutSystemProfiler) {
  FakeMachine fake(apple_cpuinfo);
  fake.tools.outputs = {{"/usr/bin/sw_vers", "26.1\n"},
                        {"/usr/sbin/sysctl", "MacBookPro18,3\n"},
                        {"/usr/bin/pmset", pmset_laptop}};
  const Machine m = fake.detect(Platform::macos);
  // The version output's trailing newline is trimmed before "macOS " is prefixed.
  EXPECT_EQ(m.os_name, "macOS 26.1");
  EXPECT_EQ(m.model, "MacBookPro18,3");
  EXPECT_TRUE(m.has_battery);
  EXPECT_EQ(m.chassis, Chassis::laptop);
  EXPECT_EQ(m.boot_disk, DiskKind::ssd);
  EXPECT_EQ(m.gpus, (std::vector<Gpu>{{Vendor::apple, "Apple M3 Pro"}}));
  const std::vector<std::vector<std::string>> calls = {
      {"/usr/bin/sw_vers", "-productVersion"}, {"/usr/sbin/sysctl", "-n", "hw.model"}, {"/usr/bin/pmset", "-g", "batt"}};
  EXPECT_EQ(fake.tools.calls, calls);
}

TEST(MachineMacos, ChassisFollowsBatteryThenModel) {
  struct Case {
    std::optional<std::string> model, pmset;
    Chassis chassis;
  };
  // A pmset output with the battery line gives a laptop even without a model. A model containing
  // "Book" gives a laptop. Everything else gives a desktop, including a lower-case
  // "internalbattery", so the battery match is case-sensitive too.
  const Case cases[] = {
      {"Mac14,13\n", "Now drawing from 'AC Power'\n", Chassis::desktop},
      {"MacBookAir10,1\n", std::nullopt, Chassis::laptop},
      {"Macbookair\n", std::nullopt, Chassis::desktop},  // "Book" is case-sensitive
      {std::nullopt, std::nullopt, Chassis::desktop},
      {std::nullopt, pmset_laptop, Chassis::laptop},
      {"", "internalbattery", Chassis::desktop},
  };
  for (const auto& c : cases) {
    FakeMachine fake(apple_cpuinfo);
    fake.tools.outputs = {{"/usr/sbin/sysctl", c.model}, {"/usr/bin/pmset", c.pmset}};
    const Machine m = fake.detect(Platform::macos);
    EXPECT_EQ(m.chassis, c.chassis) << c.model.value_or("<fails>") << " / " << c.pmset.value_or("<fails>");
    // A model that prints nothing is still present.
    EXPECT_EQ(m.model.has_value(), c.model.has_value());
  }
}

// Each "Chipset Model:" line gives one GPU, with its value trimmed and its vendor taken from the
// text; the heading lines give none. Lines may end in CRLF or LF, and an empty value still yields
// an other GPU with an empty name.
TEST(MachineMacos, IntelMacListsChipsetsFromSystemProfiler) {
  FakeMachine fake(intel_cpuinfo);
  fake.tools.outputs = {{"/usr/sbin/system_profiler",
                         "Graphics/Displays:\r\n\r\n    Intel UHD Graphics 630:\r\n\r\n"
                         "      Chipset Model: Intel UHD Graphics 630\r\n      Type: GPU\r\n\r\n"
                         "    AMD Radeon Pro 5500M:\n\n      Chipset Model:   AMD Radeon Pro 5500M  \n"
                         "      Chipset Model:\n"}};
  const Machine m = fake.detect(Platform::macos);
  const std::vector<Gpu> gpus = {
      {Vendor::intel, "Intel UHD Graphics 630"}, {Vendor::amd, "AMD Radeon Pro 5500M"}, {Vendor::other, ""}};
  EXPECT_EQ(m.gpus, gpus);
  EXPECT_TRUE(fake.tools.ran("/usr/sbin/system_profiler"));
  // system_profiler, with SPDisplaysDataType, is the last call made.
  EXPECT_EQ(fake.tools.calls.back(), (std::vector<std::string>{"/usr/sbin/system_profiler", "SPDisplaysDataType"}));
}

// ---- Windows probe -------------------------------------------------------

Machine windows_with_probe(const std::optional<std::string>& output) {
  // Only powershell.exe is canned, so any other tool would fail. The expectations inside the
  // helper hold for every Windows case that uses it.
  FakeMachine fake(intel_cpuinfo);
  fake.tools.outputs = {{"powershell.exe", output}};
  const Machine m = fake.detect(Platform::windows);
  EXPECT_EQ(fake.tools.calls.size(), 1u);
  EXPECT_EQ(fake.tools.calls.front(), runners::powershell_argv(machine::probe_script()));
  return m;
}

TEST(MachineWindows, ProbeScriptIsRunEncoded) {
  const auto script = machine::probe_script();
  // The probe script starts and ends with a newline and compresses its JSON output on one line.
  EXPECT_EQ(script.front(), '\n');
  EXPECT_EQ(script.back(), '\n');
  EXPECT_NE(script.find("} | ConvertTo-Json -Compress\n"), std::string_view::npos);
  // The call is made even when PowerShell produces nothing.
  windows_with_probe(std::nullopt);
}

TEST(MachineWindows, ProbeFactsOverrideTheCommonOnes) {
  // Surrounding CRLF and spaces around the JSON are accepted.
  const Machine m = windows_with_probe(
      "\r\n {\"Chassis\":[2,10],\"Battery\":true,\"Gpus\":[\"Microsoft Basic Display Adapter\","
      "\"Microsoft Remote Display Adapter\",\"AMD Radeon RX 7800 XT\",\"NVIDIA GeForce RTX 4070\"],"
      "\"Media\":\"4\",\"Build\":\"22631\",\"DisplayVersion\":\"23H2\",\"Product\":\"Windows 10 Pro\","
      "\"Edition\":\"Professional\",\"Model\":\" B650 \",\"Extra\":null}\r\n");
  // Build 22631 turns the product "Windows 10 Pro" into "Windows 11 Pro", then the display version
  // is appended.
  EXPECT_EQ(m.os_name, "Windows 11 Pro 23H2");
  EXPECT_EQ(m.build, 22631u);
  // Code 2 is undecided and 10 is a laptop code, so the first decided code sets the chassis.
  EXPECT_EQ(m.chassis, Chassis::laptop);
  EXPECT_TRUE(m.has_battery);
  // The two Microsoft adapters are dropped; the rest keep their order.
  const std::vector<Gpu> gpus = {{Vendor::amd, "AMD Radeon RX 7800 XT"}, {Vendor::nvidia, "NVIDIA GeForce RTX 4070"}};
  EXPECT_EQ(m.gpus, gpus);
  EXPECT_EQ(m.boot_disk, DiskKind::ssd);
  // Unlike the Linux model, the Windows model keeps its spaces.
  EXPECT_EQ(m.model, " B650 ");
  EXPECT_EQ(m.cpu_vendor, Vendor::intel);  // from the common facts
}

TEST(MachineWindows, BuildProductChassisAndMediaRules) {
  struct Case {
    std::string probe;
    std::string os_name;
    std::optional<std::uint32_t> build;
    Chassis chassis;
    DiskKind disk;
    std::optional<std::string> model;
  };
  // Build 22000 already counts as Windows 11, and only the first "Windows 10" is renamed. A
  // leading plus parses; a leading space, an empty value or a value above 32 bits gives no build
  // and no renaming.
  const Case cases[] = {
      {R"({"Build":"19045","Product":"Windows 10 Pro","DisplayVersion":"22H2"})", "Windows 10 Pro 22H2", 19045,
       Chassis::unknown, DiskKind::unknown, std::nullopt},
      {R"({"Build":"22000","Product":"Windows 10 Pro"})", "Windows 11 Pro", 22000, Chassis::unknown,
       DiskKind::unknown, std::nullopt},
      {R"({"Build":"","Product":"Windows 10 Pro"})", "Windows 10 Pro", std::nullopt, Chassis::unknown,
       DiskKind::unknown, std::nullopt},
      {R"({"Build":"+22631","Product":"Windows 10 Home Windows 10"})", "Windows 11 Home Windows 10", 22631,
       Chassis::unknown, DiskKind::unknown, std::nullopt},
      {R"({"Build":" 22631","Product":"Windows 10 Pro"})", "Windows 10 Pro", std::nullopt, Chassis::unknown,
       DiskKind::unknown, std::nullopt},
      {R"({"Build":"4294967296"})", "", std::nullopt, Chassis::unknown, DiskKind::unknown, std::nullopt},
      {R"({"Chassis":[1],"Battery":true,"Media":"3"})", "", std::nullopt, Chassis::laptop, DiskKind::hdd,
       std::nullopt},
      {R"({"Chassis":[1],"Media":"HDD","Model":"   "})", "", std::nullopt, Chassis::unknown, DiskKind::hdd,
       std::nullopt},
      {R"({"Chassis":[35, 9],"Media":"ssd"})", "", std::nullopt, Chassis::desktop, DiskKind::unknown, std::nullopt},
      {R"({"Media":"Unspecified","Model":"X570"})", "", std::nullopt, Chassis::unknown, DiskKind::unknown, "X570"},
      {R"({"Media":"SCM"})", "", std::nullopt, Chassis::unknown, DiskKind::unknown, std::nullopt},
      // Lower-case keys are unknown: every default.
      {R"({"chassis":[10],"battery":true,"media":"SSD"})", "", std::nullopt, Chassis::unknown, DiskKind::unknown,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const Machine m = windows_with_probe(c.probe);
    EXPECT_EQ(m.os_name, c.os_name) << c.probe;
    EXPECT_EQ(m.build, c.build) << c.probe;
    EXPECT_EQ(m.chassis, c.chassis) << c.probe;
    EXPECT_EQ(m.boot_disk, c.disk) << c.probe;
    EXPECT_EQ(m.model, c.model) << c.probe;
  }
}

TEST(MachineWindows, UnreadableProbeKeepsTheCommonFacts) {
  FakeMachine fake(intel_cpuinfo);
  // os-release gives "Windows x" from NAME and VERSION_ID; it carries no build.
  fake.tree.write("etc/os-release", "NAME=Windows\nVERSION_ID=x\n");
  const Machine common = fake.detect(Platform::windows);  // no probe output at all
  // A wrong type, a null, a negative code, a non-object, empty output or a trailing value each
  // discards the whole probe. The std::string copy gives every row the same type.
  for (const std::string probe : {R"({"Battery":null,"Chassis":[10]})", "", "[1]", R"({"Chassis":[-1]})",
                                  R"({"Gpus":"NVIDIA"})", R"({"Build":22631})", "{} {}"}) {
    fake.tools.outputs = {{"powershell.exe", probe}};
    EXPECT_EQ(fake.detect(Platform::windows), common) << probe;
  }
  EXPECT_EQ(common.os_name, "Windows x");
  EXPECT_EQ(common.build, std::nullopt);
}

// ---- Linux ----------------------------------------------------------------

TEST(MachineLinux, FactsFromEtcSysAndProc) {
  FakeMachine fake(intel_cpuinfo);
  auto& t = fake.tree;
  // CRLF lines are accepted, PRETTY_NAME wins over NAME, and the first PRETTY_NAME wins over later
  // ones.
  t.write("etc/os-release", "NAME=\"Fedora Linux\"\r\nPRETTY_NAME=\"Fedora Linux 40\"\r\nPRETTY_NAME=\"Other\"\n");
  t.write("sys/class/dmi/id/product_name", "  ThinkPad T14 Gen 4\n");
  t.write("sys/class/dmi/id/chassis_type", "10\n");
  t.write("sys/class/power_supply/AC/type", "Mains\n");
  t.write("sys/class/power_supply/BAT0/type", "Battery\n");
  // Only the card0 entry counts. The connector, render-node and version entries with the same
  // vendor add no GPU, and Linux GPUs have no name.
  t.write("sys/class/drm/card0/device/vendor", "0x8086\n");
  t.write("sys/class/drm/card0-eDP-1/device/vendor", "0x8086\n");
  t.write("sys/class/drm/renderD128/device/vendor", "0x8086\n");
  t.write("sys/class/drm/version", "drm 1.1.0\n");
  // The nvme root line decides the disk; the later sda1 root line, whose block has no rotational
  // file, does not override it.
  t.write("proc/mounts", "sysfs /sys sysfs rw 0 0\n/dev/nvme0n1p2 / ext4 rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
  t.write("sys/block/nvme0n1/queue/rotational", "0\n");
  const Machine m = fake.detect(Platform::linux);
  EXPECT_EQ(m.os_name, "Fedora Linux 40");
  EXPECT_EQ(m.model, "ThinkPad T14 Gen 4");
  EXPECT_EQ(m.chassis, Chassis::laptop);
  EXPECT_TRUE(m.has_battery);
  EXPECT_EQ(m.gpus, (std::vector<Gpu>{{Vendor::intel, ""}}));
  EXPECT_EQ(m.boot_disk, DiskKind::ssd);
  EXPECT_EQ(m.build, std::nullopt);
  // Linux detection reads files only and runs no tool.
  EXPECT_TRUE(fake.tools.calls.empty());
}

TEST(MachineLinux, GpuVendorsByPciId) {
  FakeMachine fake(intel_cpuinfo);
  // This tree has no card0, so card1, with an unlisted PCI id, is the only GPU and is other.
  fake.tree.write("sys/class/drm/card1/device/vendor", "0x1af4\n");
  fake.tree.write("sys/class/drm/card2/device/vendor", "");  // unreadable vendor: skipped
  const auto gpus = fake.detect(Platform::linux).gpus;
  EXPECT_EQ(gpus, (std::vector<Gpu>{{Vendor::other, ""}}));
  for (const auto& [id, vendor] :
       std::vector<std::pair<std::string, Vendor>>{{"0x10de", Vendor::nvidia}, {"0x1002", Vendor::amd}}) {
    FakeMachine one(intel_cpuinfo);
    // The vendor id is written without a trailing newline.
    one.tree.write("sys/class/drm/card0/device/vendor", id);
    EXPECT_EQ(one.detect(Platform::linux).gpus, (std::vector<Gpu>{{vendor, ""}})) << id;
  }
}

TEST(MachineLinux, BootDiskFromTheRootMount) {
  struct Case {
    std::string device;
    std::string block;  // the folder given a rotational file, if any
    std::string rotational;
    DiskKind disk;
  };
  // The partition suffix is stripped to find the block folder: nvme0n1p2 gives nvme0n1, sda1 gives
  // sda, and mmcblk0p1 gives mmcblk0. Rotational "0" means ssd, "1" means hdd, and anything else,
  // a missing file or a source outside /dev means unknown.
  const Case cases[] = {
      {"/dev/nvme0n1p2", "nvme0n1", "0", DiskKind::ssd},
      {"/dev/sda1", "sda", "1", DiskKind::hdd},
      {"/dev/mmcblk0p1", "mmcblk0", "0\n", DiskKind::ssd},
      {"/dev/mapper/vg-root", "mapper/vg-root-other", "0", DiskKind::unknown},
      {"/dev/sdb", "sdb", "2", DiskKind::unknown},
      {"/dev/sdc3", "sd", "0", DiskKind::unknown},
      {"overlay", "overlay", "", DiskKind::unknown},
  };
  for (const auto& c : cases) {
    FakeMachine fake(intel_cpuinfo);
    fake.tree.write("proc/mounts", "proc /proc proc rw 0 0\n" + c.device + " / ext4 rw 0 0\n");
    fake.tree.write("sys/block/" + c.block + "/queue/rotational", c.rotational);
    EXPECT_EQ(fake.detect(Platform::linux).boot_disk, c.disk) << c.device;
  }
  // /dev//dev/sdb strips both prefixes.
  FakeMachine twice(intel_cpuinfo);
  twice.tree.write("proc/mounts", "/dev//dev/sdb / ext4 rw 0 0\n");
  twice.tree.write("sys/block/sdb/queue/rotational", "1");
  EXPECT_EQ(twice.detect(Platform::linux).boot_disk, DiskKind::hdd);
}

// With a battery present, an undecided, unparsable or empty chassis code becomes laptop. A decided
// code such as 3 stays desktop, and "+9" parses as 9.
TEST(MachineLinux, ChassisCodeAndTheFinalBatteryRule) {
  const std::pair<std::string, Chassis> cases[] = {
      {"3", Chassis::desktop}, {"+9", Chassis::laptop}, {"1", Chassis::laptop},
      {"x", Chassis::laptop},  {"", Chassis::laptop},
  };
  for (const auto& [code, chassis] : cases) {
    FakeMachine fake(intel_cpuinfo);
    fake.tree.write("sys/class/dmi/id/chassis_type", code);
    fake.tree.write("sys/class/power_supply/BAT1/type", "Battery");
    EXPECT_EQ(fake.detect(Platform::linux).chassis, chassis) << code;
  }
  FakeMachine no_battery(intel_cpuinfo);
  no_battery.tree.write("sys/class/dmi/id/chassis_type", "2");
  // Without a battery, an undecided code stays unknown.
  EXPECT_EQ(no_battery.detect(Platform::linux).chassis, Chassis::unknown);
  EXPECT_FALSE(no_battery.detect(Platform::linux).has_battery);
}

}  // namespace

}  // namespace sorvel
