#include "kit/protection/security_check.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <plist/plist.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>

#include "kit/core/regular_file.h"
#include "kit/core/wall_clock.h"

namespace sorvel::kit::SecurityCheck {
namespace {

// Small system files: a line or a few kilobytes.
constexpr std::int64_t smallFileLimit = 256 * 1024;

QString under(const QString& root, const char* path) {
  return QDir::cleanPath(root + QLatin1Char('/') + QString::fromLatin1(path));
}

// The file as UTF-8 text, or none when it is not a readable regular file
// of UTF-8.
std::optional<QString> textFile(const QString& path) {
  const auto bytes = RegularFile::read(path, smallFileLimit);
  if (!bytes) return std::nullopt;
  const QString text = ToolRunner::strictUtf8(*bytes);
  if (text.isEmpty() && !bytes->isEmpty()) return std::nullopt;
  return text;
}

// ---- macOS ------------------------------------------------------------------

using Plist = std::unique_ptr<void, void (*)(void*)>;

Plist loadPlist(const QString& path) {
  Plist none(nullptr, [](void*) {});
  const auto bytes = RegularFile::read(path, 4 * 1024 * 1024);
  if (!bytes || bytes->isEmpty()) return none;
  plist_t root = nullptr;
  plist_from_memory(bytes->constData(), static_cast<std::uint32_t>(bytes->size()), &root);
  if (root == nullptr) return none;
  if (plist_get_node_type(root) != PLIST_DICT) {
    plist_free(root);
    return none;
  }
  return Plist(root, [](void* p) { plist_free(static_cast<plist_t>(p)); });
}

std::optional<bool> plistBool(const Plist& dict, const char* key) {
  if (!dict) return std::nullopt;
  plist_t node = plist_dict_get_item(static_cast<plist_t>(dict.get()), key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
  std::uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

std::optional<QString> plistString(const Plist& dict, const char* key) {
  if (!dict) return std::nullopt;
  plist_t node = plist_dict_get_item(static_cast<plist_t>(dict.get()), key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (value == nullptr) return std::nullopt;
  QString text = QString::fromUtf8(value);
  std::free(value);
  return text;
}

std::vector<SecurityItem> runMac(const Sources& sources) {
  const auto tool = [&](const char* path, const char* argument) {
    return ToolRun{under(sources.root, path), {QString::fromLatin1(argument)}, true, sources.toolLimitMs};
  };
  const std::vector<ToolOutput> outputs = ToolRunner::runAll({
      tool("/usr/bin/csrutil", "status"),
      tool("/usr/sbin/spctl", "--status"),
      tool("/usr/bin/fdesetup", "status"),
      tool("/usr/libexec/ApplicationFirewall/socketfilterfw", "--getglobalstate"),
  });
  std::vector<SecurityItem> items{
      parseSIP(outputs[0].text()),
      parseGatekeeper(outputs[1].text()),
      parseFileVault(outputs[2].text()),
      parseFirewall(outputs[3].text()),
  };
  const Plist updates = loadPlist(under(sources.root, "/Library/Preferences/com.apple.SoftwareUpdate.plist"));
  items.push_back(updatesItem(plistBool(updates, "AutomaticCheckEnabled"), plistBool(updates, "CriticalUpdateInstall")));
  const QString info = under(sources.root, "/Library/Apple/System/Library/CoreServices/XProtect.bundle/Contents/Info.plist");
  items.push_back(
      xprotectItem(plistString(loadPlist(info), "CFBundleShortVersionString"), RegularFile::modified(info), WallClock::now()));
  return items;
}

// ---- Linux ------------------------------------------------------------------

// The first ClamAV daily database present: the incremental one, else the
// packed one.
SecurityItem clamavItem(const QString& root) {
  for (const char* name : {"/var/lib/clamav/daily.cld", "/var/lib/clamav/daily.cvd"}) {
    const QString path = under(root, name);
    const auto header = RegularFile::read(path, 512);
    if (!header) continue;
    return malwareDefinitionsItem(clamavVersion(*header), RegularFile::modified(path), WallClock::now());
  }
  return malwareDefinitionsItem(std::nullopt, std::nullopt, WallClock::now());
}

bool nftablesInstalled(const QString& root) {
  for (const char* unit : {"/etc/systemd/system/nftables.service", "/usr/lib/systemd/system/nftables.service",
                           "/lib/systemd/system/nftables.service"}) {
    if (QFileInfo::exists(under(root, unit))) return true;
  }
  return false;
}

std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool onPath(const char* tool) { return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(); }

bool anyExists(const QString& root, std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (QFileInfo::exists(under(root, path))) return true;
  }
  return false;
}

std::vector<SecurityItem> runLinux(const Sources& sources) {
  const auto tool = [&](const char* name, QStringList arguments) {
    return ToolRun{QString::fromLatin1(name), std::move(arguments), true, sources.toolLimitMs};
  };
  const std::vector<ToolOutput> outputs = ToolRunner::runAll({
      tool("mokutil", {QStringLiteral("--sb-state")}),
      tool("lsblk", {QStringLiteral("--json"), QStringLiteral("-o"), QStringLiteral("NAME,TYPE,MOUNTPOINTS")}),
      tool("firewall-cmd", {QStringLiteral("--state")}),
      tool("systemctl", {QStringLiteral("is-active"), QStringLiteral("nftables")}),
      tool("apt-config", {QStringLiteral("dump")}),
  });
  const QString& root = sources.root;
  const char* apparmor = "/sys/module/apparmor/parameters/enabled";
  const char* selinux = "/sys/fs/selinux/enforce";
  const char* ufw = "/etc/ufw/ufw.conf";
  std::vector<SecurityItem> items{
      parseSecureBoot(outputs[0].text()),
      parseAccessControl(textFile(under(root, apparmor)), textFile(under(root, selinux))),
      parseDiskEncryption(outputs[1].text()),
      parseLinuxFirewall(textFile(under(root, ufw)), nonEmpty(outputs[2].text()),
                         nftablesInstalled(root) ? nonEmpty(outputs[3].text()) : std::nullopt),
      parseUnattendedUpgrades(outputs[4].text()),
      clamavItem(root),
  };
  // What this machine does not have at all, as opposed to what it has and
  // could not be read.
  items[0].facilityAbsent = !onPath("mokutil");
  items[1].facilityAbsent = !anyExists(root, {apparmor, selinux});
  items[2].facilityAbsent = !onPath("lsblk");
  items[3].facilityAbsent = !anyExists(root, {ufw}) && !onPath("firewall-cmd") && !nftablesInstalled(root);
  items[4].facilityAbsent = !onPath("apt-config");
  items[5].facilityAbsent = !anyExists(root, {"/var/lib/clamav/daily.cld", "/var/lib/clamav/daily.cvd"});
  return items;
}

}  // namespace

System thisSystem() {
#ifdef __APPLE__
  return System::macos;
#else
  return System::linux;
#endif
}

std::vector<SecurityItem> run(System system, const Sources& sources) {
  return system == System::macos ? runMac(sources) : runLinux(sources);
}

QString output(const QString& program, const QStringList& arguments, int limitMs) {
  return ToolRunner::run(ToolRun{program, arguments, true, limitMs}).text();
}

}  // namespace sorvel::kit::SecurityCheck
