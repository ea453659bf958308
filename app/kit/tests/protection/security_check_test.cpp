#include "kit/protection/security_check.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>
#include <sys/time.h>

#include "kit/core/wall_clock.h"
#include "stub_tools.h"

namespace sorvel::kit {
namespace {

using State = SecurityItem::State;
using testing::StubTools;

const QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);

// Sets a file's modification time `days` before `now`.
void age(const QString& path, double days) {
  const qint64 at = now.toSecsSinceEpoch() - static_cast<qint64>(days * 86400);
  struct timeval times[2] = {{static_cast<time_t>(at), 0}, {static_cast<time_t>(at), 0}};
  ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

std::vector<State> states(const std::vector<SecurityItem>& items) {
  std::vector<State> out;
  for (const auto& i : items) out.push_back(i.state);
  return out;
}

std::vector<bool> absent(const std::vector<SecurityItem>& items) {
  std::vector<bool> out;
  for (const auto& i : items) out.push_back(i.facilityAbsent);
  return out;
}

constexpr const char* lsblkEncrypted = R"({"blockdevices": [
  {"name": "sda", "type": "disk", "mountpoints": [null], "children": [
    {"name": "sda1", "type": "part", "mountpoints": ["/boot/efi"]},
    {"name": "sda3", "type": "part", "mountpoints": [null], "children": [
      {"name": "sda3_crypt", "type": "crypt", "mountpoints": [null], "children": [
        {"name": "vg-root", "type": "lvm", "mountpoints": ["/"]}]}]}]}]})";

TEST(LinuxDefences, EachSourceGivesItsVerdict) {
  const auto apparmor = [](const char* a, const char* s) {
    const auto opt = [](const char* v) { return v ? std::optional<QString>(QString::fromLatin1(v)) : std::nullopt; };
    return SecurityCheck::parseAccessControl(opt(a), opt(s)).state;
  };
  EXPECT_EQ(apparmor("Y\n", nullptr), State::ok);
  EXPECT_EQ(apparmor("N\n", "1\n"), State::ok);
  EXPECT_EQ(apparmor("N\n", "0"), State::warning);
  EXPECT_EQ(apparmor(nullptr, nullptr), State::unknown);

  const struct {
    const char* json;
    State state;
  } disks[] = {
      {lsblkEncrypted, State::ok},
      {R"({"blockdevices": [{"name": "sda", "type": "disk", "mountpoints": [null], "children": [
          {"name": "sda2", "type": "part", "mountpoints": ["/", "/home"]}]}]})",
       State::warning},
      {R"({"blockdevices": [{"name": "dm-0", "type": "crypt", "mountpoints": ["/"]}]})", State::ok},
      {R"({"blockdevices": [{"name": "loop0", "type": "loop", "mountpoints": ["/snap/x"]}]})", State::unknown},
      {"not json", State::unknown},
      {"", State::unknown},
  };
  for (const auto& d : disks) EXPECT_EQ(SecurityCheck::parseDiskEncryption(d.json).state, d.state) << d.json;

  const auto fw = [](std::optional<QString> ufw, std::optional<QString> firewalld, std::optional<QString> nft) {
    return SecurityCheck::parseLinuxFirewall(ufw, firewalld, nft).state;
  };
  EXPECT_EQ(fw(QStringLiteral("# ufw\nENABLED=yes\nLOGLEVEL=low\n"), {}, {}), State::ok);
  EXPECT_EQ(fw(QStringLiteral("ENABLED=no\n"), {}, {}), State::warning);
  EXPECT_EQ(fw(QStringLiteral("ENABLED=no\n"), QStringLiteral("running\n"), {}), State::ok);
  EXPECT_EQ(fw({}, QStringLiteral("not running\n"), QStringLiteral("inactive\n")), State::warning);
  EXPECT_EQ(fw({}, {}, QStringLiteral("active\n")), State::ok);
  EXPECT_EQ(fw({}, {}, {}), State::unknown);

  const struct {
    const char* dump;
    State state;
  } apt[] = {
      {"APT::Periodic::Update-Package-Lists \"1\";\nAPT::Periodic::Unattended-Upgrade \"1\";\n", State::ok},
      {"APT::Periodic::Unattended-Upgrade \"0\";\n", State::warning},
      {"APT::Periodic::Unattended-Upgrade \"1\";\nAPT::Periodic::Unattended-Upgrade \"0\";\n", State::warning},
      {"APT::Architecture \"amd64\";\n", State::warning},
      {"", State::unknown},
  };
  for (const auto& a : apt) EXPECT_EQ(SecurityCheck::parseUnattendedUpgrades(a.dump).state, a.state) << a.dump;

  EXPECT_EQ(SecurityCheck::parseSecureBoot(QStringLiteral("SecureBoot enabled\n")).state, State::ok);
  EXPECT_EQ(SecurityCheck::parseSecureBoot(QStringLiteral("SecureBoot disabled\n")).state, State::warning);
  EXPECT_EQ(SecurityCheck::parseSecureBoot(QStringLiteral("")).state, State::unknown);

  EXPECT_EQ(SecurityCheck::clamavVersion("ClamAV-VDB:13 Dec 2026 04-22 -0500:27481:2060000:90:X:X:raynman:1"),
            QStringLiteral("27481"));
  EXPECT_EQ(SecurityCheck::clamavVersion("ClamAV-VDB:time::"), std::nullopt);
  EXPECT_EQ(SecurityCheck::clamavVersion("\x7f" "ELF"), std::nullopt);
}

TEST(MalwareDefinitions, FreshForLessThanFortyFiveDays) {
  const QString version = QStringLiteral("27481");
  const struct {
    double days;
    State state;
  } cases[] = {{44, State::ok}, {45, State::warning}, {46, State::warning}, {44.999, State::ok}};
  for (const auto& c : cases) {
    const SecurityItem item =
        SecurityCheck::xprotectItem(version, now.addMSecs(static_cast<qint64>(-c.days * 86400 * 1000)), now);
    EXPECT_EQ(item.state, c.state) << c.days;
    EXPECT_TRUE(item.detail.startsWith(QStringLiteral("Versión 27481, actualizada ")) && item.detail.size() > 30)
        << item.detail.toStdString();
  }
  EXPECT_EQ(SecurityCheck::xprotectItem(version, std::nullopt, now).detail, QStringLiteral("Versión 27481, actualizada ."));
  EXPECT_EQ(SecurityCheck::xprotectItem(version, std::nullopt, now).state, State::warning);
  const SecurityItem noVersion = SecurityCheck::xprotectItem(std::nullopt, now, now);
  EXPECT_EQ(noVersion.state, State::unknown);
  EXPECT_EQ(noVersion.detail, QStringLiteral("No se pudo leer su versión."));

  EXPECT_EQ(SecurityCheck::relativeAge(now.addDays(-1), now), QStringLiteral("ayer"));
  EXPECT_EQ(SecurityCheck::relativeAge(now.addDays(-3), now), QStringLiteral("hace 3 días"));
  EXPECT_EQ(SecurityCheck::relativeAge(now.addSecs(-2 * 3600), now), QStringLiteral("hace 2 horas"));
}

TEST(MacDefences, SecurityResponsesAreOnUnlessSwitchedOff) {
  EXPECT_EQ(SecurityCheck::updatesItem(true, std::nullopt).state, State::ok);
  EXPECT_EQ(SecurityCheck::updatesItem(std::nullopt, std::nullopt).state, State::ok);
  EXPECT_EQ(SecurityCheck::updatesItem(true, false).state, State::warning);
  EXPECT_EQ(SecurityCheck::updatesItem(false, true).detail,
            QStringLiteral("Las respuestas de seguridad no se instalan solas. Actívalas."));
}

// A Linux system where every defence is on.
void protectedLinux(const StubTools& stubs) {
  stubs.tool("mokutil", "echo 'SecureBoot enabled'");
  stubs.tool("lsblk", QByteArray("/bin/cat <<'EOF'\n") + lsblkEncrypted + "\nEOF");
  stubs.tool("apt-config", "echo 'APT::Periodic::Unattended-Upgrade \"1\";'");
  stubs.tool("systemctl", "echo inactive; exit 3");
  stubs.file("/sys/module/apparmor/parameters/enabled", "Y\n");
  stubs.file("/etc/ufw/ufw.conf", "ENABLED=yes\n");
  stubs.file("/var/lib/clamav/daily.cld", "ClamAV-VDB:12 Dec 2026 04-22 -0500:27480:2060000:90:X:X:raynman:1\n");
  age(stubs.rooted("/var/lib/clamav/daily.cld"), 1);
}

TEST(LinuxDefences, ReadsSixItemsFromToolsAndFiles) {
  WallClock::Fixed fixed(now);
  StubTools stubs;
  protectedLinux(stubs);
  const auto items = SecurityCheck::run(SecurityCheck::System::linux, {stubs.root(), 2000});
  ASSERT_EQ(items.size(), 6u);
  const char* ids[] = {"sip", "gatekeeper", "filevault", "firewall", "updates", "xprotect"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(items[i].id, QLatin1String(ids[i]));
  EXPECT_EQ(states(items), std::vector<State>(6, State::ok));
  EXPECT_EQ(absent(items), std::vector<bool>(6, false));
  EXPECT_EQ(items[5].detail, QStringLiteral("Versión 27480, actualizada ayer."));
}

TEST(LinuxDefences, MissingHungOrGarbledSourcesAreUnknown) {
  WallClock::Fixed fixed(now);
  {
    StubTools stubs;  // nothing installed, no files
    const auto items = SecurityCheck::run(SecurityCheck::System::linux, {stubs.root(), 2000});
    EXPECT_EQ(states(items), std::vector<State>(6, State::unknown));
    // Unknown is the true answer of a machine without these facilities.
    EXPECT_EQ(absent(items), std::vector<bool>(6, true));
  }
  {
    StubTools stubs;
    protectedLinux(stubs);
    stubs.tool("mokutil", "exec /bin/sleep 30");
    stubs.tool("lsblk", "printf '\\377\\376{}'");
    stubs.tool("apt-config", "exec /bin/sleep 30");
    stubs.file("/sys/module/apparmor/parameters/enabled", "\xff\n");
    // A FIFO where the database should be must not hang the check.
    QFile::remove(stubs.rooted("/var/lib/clamav/daily.cld"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(stubs.rooted("/var/lib/clamav/daily.cld")).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    const auto items = SecurityCheck::run(SecurityCheck::System::linux, {stubs.root(), 500});
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(states(items), (std::vector<State>{State::unknown, State::unknown, State::unknown, State::ok,
                                                  State::unknown, State::unknown}));
    // Here, and not read: a failure to read, never an absence.
    EXPECT_EQ(absent(items), std::vector<bool>(6, false));
  }
}

// What could not be read: on Linux, where any of the sources may be missing,
// each row says that it could not be checked; on a Mac, where they are part
// of the system, an unreadable tool keeps the sentence of its bad state.
TEST(Defences, WhatCouldNotBeReadSaysSoOnLinuxAndKeepsTheBadSentenceOnAMac) {
  WallClock::Fixed fixed(now);
  const QString unchecked = QStringLiteral("No se pudo comprobar.");
  struct Row {
    State state;
    QString detail;
  };
  const struct {
    SecurityCheck::System system;
    std::vector<Row> rows;
  } systems[] = {
      {SecurityCheck::System::linux, std::vector<Row>(6, Row{State::unknown, unchecked})},
      {SecurityCheck::System::macos,
       {
           {State::unknown, QStringLiteral("Desactivada. Solo se cambia arrancando en modo de recuperación.")},
           {State::unknown, QStringLiteral("Desactivado: cualquier app puede abrirse sin comprobar quién la hizo.")},
           {State::unknown,
            QStringLiteral("El disco no está cifrado. Actívalo para proteger tus datos si pierdes el Mac.")},
           {State::unknown, QStringLiteral("Desactivado. Actívalo si usas redes Wi-Fi públicas.")},
           {State::ok, QStringLiteral("macOS instala solo las respuestas de seguridad.")},
           {State::unknown, QStringLiteral("No se pudo leer su versión.")},
       }},
  };
  for (const auto& s : systems) {
    SCOPED_TRACE(s.system == SecurityCheck::System::linux ? "linux" : "macos");
    StubTools stubs;  // no tool on PATH or under the root, no file
    const auto items = SecurityCheck::run(s.system, {stubs.root(), 2000});
    ASSERT_EQ(items.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(items[i].state, s.rows[i].state) << items[i].id.toStdString();
      EXPECT_EQ(items[i].detail, s.rows[i].detail);
    }
  }

  // Tools that are there and cannot be read say the same on Linux; tools
  // that answer keep the sentence of what they said.
  StubTools stubs;
  protectedLinux(stubs);
  stubs.tool("mokutil", "echo 'SecureBoot disabled'");
  stubs.tool("lsblk", "printf '\\377'");
  stubs.file("/etc/ufw/ufw.conf", "ENABLED=no\n");
  stubs.tool("apt-config", "exec /bin/sleep 30");
  QFile::remove(stubs.rooted("/var/lib/clamav/daily.cld"));
  stubs.file("/var/lib/clamav/daily.cvd", "not a database");
  const auto items = SecurityCheck::run(SecurityCheck::System::linux, {stubs.root(), 500});
  const std::vector<Row> rows{
      {State::warning, QStringLiteral("Desactivada. Solo se cambia arrancando en modo de recuperación.")},
      {State::ok, QStringLiteral("Solo se abren apps de desarrolladores identificados.")},
      {State::unknown, unchecked},
      {State::warning, QStringLiteral("Desactivado. Actívalo si usas redes Wi-Fi públicas.")},
      {State::unknown, unchecked},
      {State::unknown, unchecked},
  };
  ASSERT_EQ(items.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i].state, rows[i].state) << items[i].id.toStdString();
    EXPECT_EQ(items[i].detail, rows[i].detail);
  }
}

// Each defence's reader keeps its own limit: a Secure Boot tool that hangs
// leaves the disk encryption, read by lsblk meanwhile, as it is.
TEST(LinuxDefences, AHungToolBlanksOnlyItsOwnDefence) {
  WallClock::Fixed fixed(now);
  StubTools stubs;
  protectedLinux(stubs);
  stubs.tool("mokutil", "exec /bin/sleep 30");
  const auto items = SecurityCheck::run(SecurityCheck::System::linux, {stubs.root(), 1000});
  EXPECT_EQ(states(items),
            (std::vector<State>{State::unknown, State::ok, State::ok, State::ok, State::ok, State::ok}));
}

TEST(MacDefences, ReadsTheFourToolsAndTwoPropertyLists) {
  WallClock::Fixed fixed(now);
  StubTools stubs;
  stubs.rootTool("/usr/bin/csrutil", "echo 'System Integrity Protection status: enabled.'");
  stubs.rootTool("/usr/sbin/spctl", "echo 'assessments enabled'");
  stubs.rootTool("/usr/bin/fdesetup", "echo 'FileVault is Off.'");
  // Prints its state and fails: judged by the text all the same.
  stubs.rootTool("/usr/libexec/ApplicationFirewall/socketfilterfw", "echo 'Firewall is enabled. (State = 1)'; exit 1");
  stubs.file("/Library/Preferences/com.apple.SoftwareUpdate.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>AutomaticCheckEnabled</key><true/>
<key>CriticalUpdateInstall</key><string>no</string>
</dict></plist>)");
  const QString info = QStringLiteral("/Library/Apple/System/Library/CoreServices/XProtect.bundle/Contents/Info.plist");
  stubs.file(info, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>5368</string></dict></plist>)");
  age(stubs.rooted(info), 46);

  const auto items = SecurityCheck::run(SecurityCheck::System::macos, {stubs.root(), 2000});
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(states(items), (std::vector<State>{State::ok, State::ok, State::warning, State::ok, State::ok,
                                                State::warning}));
  EXPECT_EQ(items[5].detail, QStringLiteral("Versión 5368, actualizada el mes pasado."));

  QFile::remove(stubs.rooted(info));
  const auto without = SecurityCheck::run(SecurityCheck::System::macos, {stubs.root(), 2000});
  EXPECT_EQ(without[5].state, State::unknown);
  EXPECT_EQ(absent(without), std::vector<bool>(6, false));  // the system's own: never absent
}

}  // namespace
}  // namespace sorvel::kit
