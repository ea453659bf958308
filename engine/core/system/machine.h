#pragma once
// The facts of the computer the engine runs on: operating system, build,
// model, chassis, battery, processor, graphics adapters, memory and the kind
// of boot disk. Detection never fails: a fact it cannot find keeps its
// "unknown" value. Under a test home the real machine is never looked at.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/env.h"
#include "core/base/json_read.h"

namespace sorvel::machine {

enum class Vendor { intel, amd, nvidia, apple, qualcomm, other };
enum class Chassis { laptop, desktop, unknown };
enum class DiskKind { ssd, hdd, unknown };

// Written names ("intel", "laptop", "ssd", ...).
std::string_view name(Vendor v);
std::string_view name(Chassis c);
std::string_view name(DiskKind d);

// Readers of the written names (a string, or {"name": null}); they fail
// with the JSON reader's error on any other value.
Vendor read_vendor(const json::Value& v);
Chassis read_chassis(const json::Value& v);
DiskKind read_disk_kind(const json::Value& v);

struct Gpu {
  Vendor vendor = Vendor::other;
  std::string name;  // empty on Linux, where no adapter name is read

  bool operator==(const Gpu&) const = default;
};

struct Machine {
  std::optional<Platform> platform;
  std::string os_name;
  std::optional<std::uint32_t> build;  // Windows build number
  std::optional<std::string> model;
  Chassis chassis = Chassis::unknown;
  bool has_battery = false;
  Vendor cpu_vendor = Vendor::other;
  std::string cpu_name;
  std::uint64_t cores = 0;    // physical cores
  std::uint64_t threads = 0;  // logical processors
  std::vector<Gpu> gpus;
  std::uint64_t memory_bytes = 0;
  DiskKind boot_disk = DiskKind::unknown;

  bool operator==(const Machine&) const = default;
};

// The machine facts: under a test home the home's ".sorvel/machine.json"
// exactly as written, or the sample machine of the Env's platform when that
// file is missing or does not read; otherwise the real machine.
Machine detect(const Env& env);

// The fixed sample machine of a platform.
Machine sample(Platform platform);

// The maker named in a text (lower-cased, first matching row wins): NVIDIA
// before AMD before Intel before Apple before Qualcomm; `other` otherwise.
Vendor vendor_from_text(std::string_view text);

// The chassis an SMBIOS chassis-type code stands for; none when the code
// does not decide.
std::optional<Chassis> chassis_from_code(std::uint32_t code);

// ---- Pieces of detection, exposed for tests -----------------------------

// Starts a program and gives its standard output after exit status 0, else
// none (the contract of `runners::tool_output`, which the real machine uses).
using ToolOutput = std::function<std::optional<std::string>(const std::string& program,
                                                            const std::vector<std::string>& args)>;

// Where the real machine's facts come from: the root of the file system
// (/etc, /sys and /proc are read below it) and the way tools are run.
struct Sources {
  std::filesystem::path root = "/";
  ToolOutput tool;
};

// Detection on the real machine for `platform`: the common facts, the
// platform's own facts, then the final chassis rule.
Machine detect_real(Platform platform, const Sources& sources);

// What the Windows probe script prints (keys as the script spells them).
struct Probe {
  std::vector<std::uint32_t> chassis;
  bool battery = false;
  std::vector<std::string> gpus;
  std::string media;
  std::string build;
  std::string display_version;
  std::string product;
  std::string edition;
  std::string model;
};

// The probe script, exactly as run.
std::string_view probe_script();

// Reads the probe's printed text (trimmed of Unicode white space first);
// fails with the JSON reader's error.
Probe read_probe(std::string_view output);

// Reads the bytes of ".sorvel/machine.json"; fails with the JSON reader's error.
Machine read_machine(std::string_view bytes);

}  // namespace sorvel::machine
