/*
 * Gathers the facts of the computer into a Machine record, and converts its enums to and from
 * their written names. detect either reads a stored JSON record when the Env is sandboxed, falling
 * back to the fixed sample of the platform, or calls detect_real. detect_real first fills the
 * common facts from /proc and os-release under a root, then lets one platform routine overwrite or
 * add to them, then applies the battery-means-laptop rule. The macOS and Windows routines take
 * their facts from tools run through the ToolOutput callback, and the Linux routine reads files
 * below the root, so both can be pointed at prepared inputs. A source that cannot be read leaves
 * the fields it feeds as they were.
 */
#include "core/system/machine.h"

#include "core/base/runners.h"
#include "core/system/system.h"
#include "core/base/text.h"

namespace sorvel::machine {
namespace fs = std::filesystem;

namespace {

// Binary gibibyte, used only to spell the sample machines' memory sizes.
constexpr std::uint64_t GiB = 1024ULL * 1024 * 1024;

// Tables shared by name() and the JSON readers, so a written name and the value read back from it
// form the same pair.
const json::Names<Vendor> vendor_names = {
    {"intel", Vendor::intel}, {"amd", Vendor::amd},           {"nvidia", Vendor::nvidia},
    {"apple", Vendor::apple}, {"qualcomm", Vendor::qualcomm}, {"other", Vendor::other}};
const json::Names<Chassis> chassis_names = {
    {"laptop", Chassis::laptop}, {"desktop", Chassis::desktop}, {"unknown", Chassis::unknown}};
const json::Names<DiskKind> disk_names = {
    {"ssd", DiskKind::ssd}, {"hdd", DiskKind::hdd}, {"unknown", DiskKind::unknown}};

// Linear search of a name table for the value; an empty view comes back when the value is not in
// the table.
template <class E>
std::string_view name_in(const json::Names<E>& names, E value) {
  for (const auto& [n, v] : names) {
    if (v == value) return n;
  }
  return {};
}

Platform read_platform(const json::Value& v) {
  return json::as_enum<Platform>(v, {{"macos", Platform::macos}, {"windows", Platform::windows},
                                     {"linux", Platform::linux}});
}

// Joins an absolute path below root by dropping its root part, so "/proc/mounts" under "/tmp/fake"
// becomes "/tmp/fake/proc/mounts"; with root "/" it is the path itself.
fs::path under(const fs::path& root, std::string_view absolute) {
  return root / fs::path(absolute).relative_path();
}

// The file's text trimmed; none when it cannot be read, is not UTF-8 or
// holds nothing but white space.
std::optional<std::string> read_trimmed(const fs::path& path) {
  const auto bytes = json::read_file(path);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  const auto trimmed = text::trim(*bytes);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Lines end at "\n"; a "\r" before it is dropped.
std::vector<std::string_view> lines_of(std::string_view text_in) {
  std::vector<std::string_view> out = text::lines(text_in);
  for (auto& line : out)
    if (line.ends_with('\r')) line.remove_suffix(1);
  return out;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// An unsigned 32-bit decimal number, one leading "+" accepted.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so an overlong number is refused before the 64-bit accumulator
    // could wrap; "4294967296" fails on its last digit.
    if (n > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

// Entries of a folder in the iterator's order. A folder that is missing or cannot be opened gives
// an empty list, and an error part way ends the list early instead of throwing.
std::vector<fs::path> listing(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

// ---- Common facts --------------------------------------------------------

void common_facts(Machine& m, const fs::path& root) {
  // The /proc readers run on every platform; where those files are missing, the memory and
  // processor fields keep their zero and empty defaults.
  if (const auto memory = system::read_memory(root)) m.memory_bytes = memory->total;
  if (const auto processors = system::read_processors(root)) {
    m.threads = processors->list.size();
    if (!processors->list.empty()) {
      const auto& first = processors->list.front();
      m.cpu_name = std::string(text::trim(first.brand));
      // Vendor id and brand are joined so either can decide, e.g. "GenuineIntel" alone gives intel
      // even when the brand is empty.
      m.cpu_vendor = vendor_from_text(first.vendor_id + " " + first.brand);
    }
    // When the core topology is unknown, the logical count stands in, so 8 processors with no
    // physical and core ids give cores = 8.
    m.cores = processors->physical_cores.value_or(m.threads);
  } else {
    // threads is still 0 here, so cores becomes 0 too.
    m.cores = m.threads;
  }
  // The long operating-system name: the distribution's name and version.
  const auto name = system::os_release_value(root, "NAME");
  const auto version = system::os_release_value(root, "VERSION_ID");
  std::string long_name = name.value_or("");
  // NAME "Ubuntu" with VERSION_ID "24.04" gives "Ubuntu 24.04"; a version with no name is used
  // without a leading space. The platform routines may overwrite this name.
  if (version) long_name += (long_name.empty() ? "" : " ") + *version;
  m.os_name = long_name;
}

// ---- macOS ---------------------------------------------------------------

void macos_facts(Machine& m, const ToolOutput& tool) {
  // sw_vers prints only the version, e.g. "26.1", which becomes "macOS 26.1"; when it cannot be
  // run, the name from the common facts stays.
  if (const auto out = tool("/usr/bin/sw_vers", {"-productVersion"})) {
    m.os_name = "macOS " + std::string(text::trim(*out));
  }
  if (const auto out = tool("/usr/sbin/sysctl", {"-n", "hw.model"})) m.model = std::string(text::trim(*out));
  // has_battery stays false when pmset cannot be run.
  if (const auto out = tool("/usr/bin/pmset", {"-g", "batt"})) m.has_battery = contains(*out, "InternalBattery");
  // A battery decides laptop. Otherwise a model containing "Book", such as "MacBookPro18,3",
  // decides laptop, and a missing model means desktop.
  if (m.has_battery) m.chassis = Chassis::laptop;
  else if (!m.model) m.chassis = Chassis::desktop;
  else m.chassis = contains(*m.model, "Book") ? Chassis::laptop : Chassis::desktop;
  // The boot disk is set to SSD without any check.
  m.boot_disk = DiskKind::ssd;
  // With an Apple processor, the graphics adapter is named after the processor and system_profiler
  // is not run.
  if (m.cpu_vendor == Vendor::apple) {
    m.gpus = {Gpu{Vendor::apple, m.cpu_name}};
    return;
  }
  const auto out = tool("/usr/sbin/system_profiler", {"SPDisplaysDataType"});
  if (!out) return;
  // Each "Chipset Model:" line of system_profiler adds one adapter, its vendor guessed from the
  // text after the marker.
  constexpr std::string_view marker = "Chipset Model:";
  for (const auto line : lines_of(*out)) {
    const auto trimmed = text::trim(line);
    if (!trimmed.starts_with(marker)) continue;
    const auto rest = trimmed.substr(marker.size());
    m.gpus.push_back(Gpu{vendor_from_text(rest), std::string(text::trim(rest))});
  }
}

// ---- Windows -------------------------------------------------------------

constexpr std::string_view probe_text = R"(
$ErrorActionPreference = 'SilentlyContinue'
$cv = Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion'
$disk = Get-Partition -DriveLetter ($env:SystemDrive.TrimEnd(':')) | Get-Disk | Get-PhysicalDisk
[pscustomobject]@{
  Chassis = @((Get-CimInstance Win32_SystemEnclosure).ChassisTypes | ForEach-Object { [int]$_ })
  Battery = [bool](Get-CimInstance Win32_Battery)
  Gpus = @((Get-CimInstance Win32_VideoController).Name)
  Media = [string]$disk.MediaType
  Build = [string]$cv.CurrentBuildNumber
  DisplayVersion = [string]$cv.DisplayVersion
  Product = [string]$cv.ProductName
  Edition = [string]$cv.EditionID
  Model = [string](Get-CimInstance Win32_BaseBoard).Product
} | ConvertTo-Json -Compress
)";

void windows_facts(Machine& m, const ToolOutput& tool) {
  // powershell_argv gives the program followed by its arguments; the program is split off because
  // ToolOutput takes the two apart.
  auto argv = runners::powershell_argv(probe_text);
  const std::string program = argv.front();
  argv.erase(argv.begin());
  const auto out = tool(program, argv);
  // A failed run, or output that does not read as the probe's JSON, leaves every Windows fact at
  // its default, and only the common facts remain.
  if (!out) return;
  Probe probe;
  try {
    probe = read_probe(*out);
  } catch (const json::ReadError&) {
    return;
  }
  // A build that is not a plain number leaves build empty and skips the renaming below.
  m.build = parse_u32(probe.build);
  std::string product = probe.product;
  // From build 22000 up, "Windows 10" in the product name is replaced by "Windows 11"; the 10 is
  // the length of "Windows 10". Build "26100", product "Windows 10 Pro" and display version "24H2"
  // give "Windows 11 Pro 24H2".
  if (m.build && *m.build >= 22000) {
    const auto at = product.find("Windows 10");
    if (at != std::string::npos) product.replace(at, 10, "Windows 11");
  }
  // Trimming removes the trailing space when DisplayVersion is empty.
  m.os_name = std::string(text::trim(product + " " + probe.display_version));
  m.has_battery = probe.battery;
  // The first code that decides wins; codes that map to nothing are passed over. If none decides,
  // chassis stays unknown for the final rule in detect_real.
  for (const auto code : probe.chassis) {
    if (const auto c = chassis_from_code(code)) {
      m.chassis = *c;
      break;
    }
  }
  for (const auto& gpu : probe.gpus) {
    // Adapters whose names contain "Basic Display" or "Remote" are left out of the list.
    if (contains(gpu, "Basic Display") || contains(gpu, "Remote")) continue;
    m.gpus.push_back(Gpu{vendor_from_text(gpu), gpu});
  }
  // MediaType may arrive as its number or its name. "4"/"SSD" and "3"/"HDD" are recognised;
  // anything else leaves the disk unknown.
  if (probe.media == "4" || probe.media == "SSD") m.boot_disk = DiskKind::ssd;
  else if (probe.media == "3" || probe.media == "HDD") m.boot_disk = DiskKind::hdd;
  // A blank board product leaves model empty rather than holding white space.
  if (!text::trim(probe.model).empty()) m.model = probe.model;
}

// ---- Linux ---------------------------------------------------------------

DiskKind linux_boot_disk(const fs::path& root) {
  // Finds the /proc/mounts line mounted at "/", then asks /sys/block/<disk>/queue/rotational
  // whether that disk spins.
  const auto mounts = read_trimmed(under(root, "/proc/mounts"));
  if (!mounts) return DiskKind::unknown;
  for (const auto line : lines_of(*mounts)) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    // Only the first two fields separated by white space, device and mount point, are split out.
    while (fields.size() < 2 && i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      const auto start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    // The first line whose mount point is "/" decides the result; later lines are never looked at.
    if (fields.size() < 2 || fields[1] != "/") continue;
    std::string_view device = fields[0];
    while (device.starts_with("/dev/")) device.remove_prefix(5);
    std::string_view base = device;
    // Partition names are mapped to their whole disk. For nvme and mmcblk names, the text from the
    // last "p" is cut, so "nvme0n1p2" gives "nvme0n1" and "mmcblk0p1" gives "mmcblk0". For other
    // names, trailing digits go, so "sda2" gives "sda".
    if (device.starts_with("nvme") || device.starts_with("mmcblk")) {
      const auto p = device.rfind('p');
      if (p != std::string_view::npos) base = device.substr(0, p);
    } else {
      while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.remove_suffix(1);
    }
    const fs::path block = under(root, "/sys/block") / std::string(base);
    std::error_code ec;
    // A device with no entry under /sys/block gives unknown.
    if (!fs::exists(block, ec)) return DiskKind::unknown;
    const auto rotational = json::read_file(block / "queue" / "rotational");
    if (!rotational) return DiskKind::unknown;
    const auto value = text::trim(*rotational);
    // rotational "0" means SSD and "1" means HDD; any other text gives unknown.
    if (value == "0") return DiskKind::ssd;
    if (value == "1") return DiskKind::hdd;
    return DiskKind::unknown;
  }
  return DiskKind::unknown;
}

void linux_facts(Machine& m, const fs::path& root) {
  // Only PRETTY_NAME is used, and it replaces the NAME plus VERSION_ID name from the common facts.
  // Quotes are stripped from both ends, so PRETTY_NAME="Ubuntu 24.04.1 LTS" gives Ubuntu 24.04.1
  // LTS.
  if (const auto release = read_trimmed(under(root, "/etc/os-release"))) {
    for (auto line : lines_of(*release)) {
      if (!line.starts_with("PRETTY_NAME=")) continue;
      line.remove_prefix(12);
      while (!line.empty() && line.front() == '"') line.remove_prefix(1);
      while (!line.empty() && line.back() == '"') line.remove_suffix(1);
      m.os_name = std::string(line);
      break;
    }
  }
  // A missing or blank product_name leaves model empty.
  m.model = read_trimmed(under(root, "/sys/class/dmi/id/product_name"));
  if (const auto code = read_trimmed(under(root, "/sys/class/dmi/id/chassis_type"))) {
    // A code that does not parse leaves chassis as it was; a parsed code outside the table sets it
    // to unknown.
    if (const auto n = parse_u32(*code)) m.chassis = chassis_from_code(*n).value_or(Chassis::unknown);
  }
  // Any power-supply entry whose type file reads "Battery" marks the machine as having a battery.
  for (const auto& entry : listing(under(root, "/sys/class/power_supply"))) {
    if (read_trimmed(entry / "type") == "Battery") {
      m.has_battery = true;
      break;
    }
  }
  for (const auto& entry : listing(under(root, "/sys/class/drm"))) {
    const std::string file_name = text::of_path(entry.filename());
    // Only cardN entries count. Connector entries such as "card0-HDMI-A-1" contain a dash and are
    // skipped, so each card is counted once.
    if (!file_name.starts_with("card") || contains(file_name, "-")) continue;
    const auto id = read_trimmed(entry / "device" / "vendor");
    if (!id) continue;
    Vendor vendor = Vendor::other;
    // Three vendor ids are recognised; any other id gives other. No adapter name is read, so names
    // stay empty.
    if (*id == "0x10de") vendor = Vendor::nvidia;
    else if (*id == "0x1002") vendor = Vendor::amd;
    else if (*id == "0x8086") vendor = Vendor::intel;
    m.gpus.push_back(Gpu{vendor, ""});
  }
  m.boot_disk = linux_boot_disk(root);
}

}  // namespace

std::string_view name(Vendor v) { return name_in(vendor_names, v); }
std::string_view name(Chassis c) { return name_in(chassis_names, c); }
std::string_view name(DiskKind d) { return name_in(disk_names, d); }

Vendor read_vendor(const json::Value& v) { return json::as_enum<Vendor>(v, vendor_names); }
Chassis read_chassis(const json::Value& v) { return json::as_enum<Chassis>(v, chassis_names); }
DiskKind read_disk_kind(const json::Value& v) { return json::as_enum<DiskKind>(v, disk_names); }

// Rows are tried in order, and each word is a substring test on the lowered text. "AMD Radeon"
// gives amd and "NVIDIA GeForce RTX 4070" gives nvidia; a text naming two makers takes the earlier
// row.
Vendor vendor_from_text(std::string_view text_in) {
  static const std::pair<std::vector<std::string_view>, Vendor> rows[] = {
      {{"nvidia", "geforce", "quadro"}, Vendor::nvidia},
      {{"amd", "radeon", "authenticamd"}, Vendor::amd},
      {{"intel", "genuineintel"}, Vendor::intel},
      {{"apple"}, Vendor::apple},
      {{"qualcomm", "snapdragon", "adreno"}, Vendor::qualcomm},
  };
  const std::string lowered = text::lower(text_in);
  for (const auto& [words, vendor] : rows) {
    for (const auto word : words) {
      if (contains(lowered, word)) return vendor;
    }
  }
  return Vendor::other;
}

// Codes outside both lists, such as 1 or 2, give none, so a caller can keep looking at further
// codes.
std::optional<Chassis> chassis_from_code(std::uint32_t code) {
  switch (code) {
    case 3: case 4: case 5: case 6: case 7:
    case 13: case 15: case 16: case 17: case 23: case 24: case 34: case 35: case 36:
      return Chassis::desktop;
    case 8: case 9: case 10: case 11: case 12: case 14: case 18: case 21: case 30: case 31: case 32:
      return Chassis::laptop;
    default:
      return std::nullopt;
  }
}

std::string_view probe_script() { return probe_text; }

Probe read_probe(std::string_view output) {
  // The text is trimmed first so white space around the printed JSON does not stop the parse.
  const json::Value doc = json::parse(text::trim(output));
  Probe p;
  // string_row binds each string key to the Probe field it fills; the lambda holds a reference to
  // that field, which stays valid because p outlives read_record.
  const auto string_row = [](std::string_view key, std::string& field) {
    return json::Row{key, json::Presence::defaulted, [&field](const json::Value& v) { field = json::as_string(v); }};
  };
  json::read_record(
      doc, {
               {"Chassis", json::Presence::defaulted,
                [&](const json::Value& v) { p.chassis = json::as_list<std::uint32_t>(v, json::as_u32); }},
               {"Battery", json::Presence::defaulted, [&](const json::Value& v) { p.battery = json::as_bool(v); }},
               {"Gpus", json::Presence::defaulted,
                [&](const json::Value& v) { p.gpus = json::as_list<std::string>(v, json::as_string); }},
               string_row("Media", p.media),
               string_row("Build", p.build),
               string_row("DisplayVersion", p.display_version),
               string_row("Product", p.product),
               string_row("Edition", p.edition),
               string_row("Model", p.model),
           });
  return p;
}

Machine read_machine(std::string_view bytes) {
  // The UTF-8 check is on for this file. Every key except platform, build and model is required,
  // and each gpus entry must have both vendor and name.
  const json::Value doc = json::parse(bytes, /*check_utf8=*/true);
  Machine m;
  const auto read_gpu = [](const json::Value& v) {
    Gpu g;
    json::read_record(v, {
                             {"vendor", json::Presence::required, [&](const json::Value& x) { g.vendor = read_vendor(x); }},
                             {"name", json::Presence::required, [&](const json::Value& x) { g.name = json::as_string(x); }},
                         });
    return g;
  };
  using json::Presence;
  json::read_record(
      doc, {
               {"platform", Presence::optional, [&](const json::Value& v) { m.platform = read_platform(v); }},
               {"os_name", Presence::required, [&](const json::Value& v) { m.os_name = json::as_string(v); }},
               {"build", Presence::optional, [&](const json::Value& v) { m.build = json::as_u32(v); }},
               {"model", Presence::optional, [&](const json::Value& v) { m.model = json::as_string(v); }},
               {"chassis", Presence::required, [&](const json::Value& v) { m.chassis = read_chassis(v); }},
               {"has_battery", Presence::required, [&](const json::Value& v) { m.has_battery = json::as_bool(v); }},
               {"cpu_vendor", Presence::required, [&](const json::Value& v) { m.cpu_vendor = read_vendor(v); }},
               {"cpu_name", Presence::required, [&](const json::Value& v) { m.cpu_name = json::as_string(v); }},
               {"cores", Presence::required, [&](const json::Value& v) { m.cores = json::as_u64(v); }},
               {"threads", Presence::required, [&](const json::Value& v) { m.threads = json::as_u64(v); }},
               {"gpus", Presence::required, [&](const json::Value& v) { m.gpus = json::as_list<Gpu>(v, read_gpu); }},
               {"memory_bytes", Presence::required, [&](const json::Value& v) { m.memory_bytes = json::as_u64(v); }},
               {"boot_disk", Presence::required, [&](const json::Value& v) { m.boot_disk = read_disk_kind(v); }},
           });
  return m;
}

// Fixed values, equal on every call. All samples have an SSD boot disk, and build is set only for
// Windows.
Machine sample(Platform platform) {
  Machine m;
  m.platform = platform;
  m.boot_disk = DiskKind::ssd;
  switch (platform) {
    case Platform::macos:
      m.os_name = "macOS 26.1";
      m.model = "MacBookPro18,3";
      m.chassis = Chassis::laptop;
      m.has_battery = true;
      m.cpu_vendor = Vendor::apple;
      m.cpu_name = "Apple M3 Pro";
      m.cores = 12;
      m.threads = 12;
      m.gpus = {Gpu{Vendor::apple, "Apple M3 Pro"}};
      m.memory_bytes = 18 * GiB;
      break;
    case Platform::windows:
      m.os_name = "Windows 11 Pro 24H2";
      m.build = 26100;
      m.model = "B650 AORUS ELITE AX";
      m.chassis = Chassis::desktop;
      m.has_battery = false;
      m.cpu_vendor = Vendor::amd;
      m.cpu_name = "AMD Ryzen 7 7800X3D 8-Core Processor";
      m.cores = 8;
      m.threads = 16;
      m.gpus = {Gpu{Vendor::nvidia, "NVIDIA GeForce RTX 4070"}};
      m.memory_bytes = 32 * GiB;
      break;
    case Platform::linux:
      m.os_name = "Ubuntu 24.04.1 LTS";
      m.model = "ThinkPad T14 Gen 4";
      m.chassis = Chassis::laptop;
      m.has_battery = true;
      m.cpu_vendor = Vendor::intel;
      m.cpu_name = "13th Gen Intel(R) Core(TM) i7-1365U";
      m.cores = 10;
      m.threads = 12;
      m.gpus = {Gpu{Vendor::intel, "Intel Iris Xe Graphics"}};
      m.memory_bytes = 16 * GiB;
      break;
  }
  return m;
}

Machine detect_real(Platform platform, const Sources& sources) {
  Machine m;
  m.platform = platform;
  // Common facts come first so the platform routine can overwrite os_name and add the rest. The
  // chassis rule runs last so it sees the platform's battery and chassis results.
  common_facts(m, sources.root);
  switch (platform) {
    case Platform::macos: macos_facts(m, sources.tool); break;
    case Platform::windows: windows_facts(m, sources.tool); break;
    case Platform::linux: linux_facts(m, sources.root); break;
  }
  // A battery with no chassis found counts as a laptop; a chassis already found is never changed
  // here.
  if (m.chassis == Chassis::unknown && m.has_battery) m.chassis = Chassis::laptop;
  return m;
}

Machine detect(const Env& env) {
  if (env.sandboxed()) {
    // A missing file, one that fails to parse, or one that lacks a required key gives the sample
    // of the Env's platform; in this branch the real machine is never read.
    if (const auto bytes = json::read_file(env.home() / ".sorvel" / "machine.json")) {
      try {
        return read_machine(*bytes);
      } catch (const json::ReadError&) {
        // An unusable file counts as missing.
      }
    }
    return sample(env.platform());
  }
  // Outside the sandbox, the real root "/" and runners::tool_output are used.
  return detect_real(env.platform(), Sources{"/", runners::tool_output});
}

}  // namespace sorvel::machine
