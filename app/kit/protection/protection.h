#pragma once
// Records of the protection audit: the state of one system defence, the
// risks of one login item, the signature verdict on one application and one
// granted privacy permission, with their Spanish texts and System Settings
// links. Plain values: any thread may build, copy and compare them.
//
// The four parse functions turn a defence tool's output into its item; they
// are pure, so canned output gives the same item the live check would.
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/core/json_records.h"

namespace sorvel::kit {

// ---- System defences -------------------------------------------------------

// One defence of the system and its verdict; identified by `id` ("sip",
// "gatekeeper", "filevault", "firewall", "updates", "xprotect").
struct SecurityItem {
  // `unknown` (the state could not be read) is not a warning.
  enum class State { ok, warning, unknown };

  QString id;
  QString title;
  QString detail;
  State state = State::unknown;
  // A System Settings link to the pane that changes the defence, when there is one.
  std::optional<QString> settingsURL;
  // The facility this defence is read from (its tool, its switch, its
  // database) is not on this machine: `unknown` is then the true answer, not
  // a failure to read. Set by the live check only.
  bool facilityAbsent = false;

  bool operator==(const SecurityItem&) const = default;
};

namespace SecurityCheck {

// Each answers from the whole output of its tool (standard output and error
// together). A plain, case-sensitive search for the tool's marker decides
// between the good and the bad sentence; the empty text (the tool did not
// run, or wrote nothing readable) gives `unknown` with the bad sentence.
// Any other text, even a lone line break, is `ok` or `warning`.

// csrutil status: "enabled".
SecurityItem parseSIP(const QString& output);
// spctl --status: "assessments enabled".
SecurityItem parseGatekeeper(const QString& output);
// fdesetup status: "FileVault is On".
SecurityItem parseFileVault(const QString& output);
// socketfilterfw --getglobalstate: "enabled" and no "disabled" (a text with
// both words is a warning).
SecurityItem parseFirewall(const QString& output);

// "updates" from the two Software Update settings, each none when unset or
// not a boolean: `ok` unless one of them is false; never `unknown`.
SecurityItem updatesItem(std::optional<bool> automaticCheck, std::optional<bool> criticalUpdateInstall);

// "xprotect" from the malware definitions' version and modification time:
// `ok` when the time is strictly less than 45 days before `now`, else
// `warning`; `unknown` without a version, whatever the time.
SecurityItem xprotectItem(const std::optional<QString>& version, const std::optional<QDateTime>& modified,
                          const QDateTime& now);
// How long ago `then` was, as Spanish (Spain) words: "ayer", "hace 3 días".
QString relativeAge(const QDateTime& then, const QDateTime& now);

// The same six defences read from a Linux system. Their ids, titles, texts
// and links are the ones above; only the sources differ. Empty or
// unreadable sources give `unknown`, which here says so ("No se pudo
// comprobar.") instead of the bad sentence: a Linux system may lack any of
// these sources, so not reading one tells nothing of the defence.

// "sip" from `mokutil --sb-state`: "SecureBoot enabled".
SecurityItem parseSecureBoot(const QString& output);
// "gatekeeper" from the kernel's mandatory access control: AppArmor's
// "enabled" parameter "Y" or SELinux's "enforce" "1" (surrounding blanks
// ignored); none of the two files readable gives `unknown`.
SecurityItem parseAccessControl(const std::optional<QString>& apparmorEnabled,
                                const std::optional<QString>& selinuxEnforce);
// "filevault" from `lsblk --json -o NAME,TYPE,MOUNTPOINTS`: "/" mounted on a
// "crypt" device or on one below it. Output that does not parse, or no "/"
// among the devices, gives `unknown`.
SecurityItem parseDiskEncryption(const QString& lsblkJson);
// "firewall" from the three usual firewalls, each none when it is not
// installed: ufw's configuration "ENABLED=yes", firewalld's state a whole
// line "running", the nftables service a whole line "active". `ok` when one
// is on, `warning` when one is installed and none is on, `unknown` when none
// is installed.
SecurityItem parseLinuxFirewall(const std::optional<QString>& ufwConf, const std::optional<QString>& firewalldState,
                                const std::optional<QString>& nftablesState);
// "updates" from `apt-config dump`: APT::Periodic::Unattended-Upgrade set
// to anything but "0"; unset is off; no output (no apt) gives `unknown`.
SecurityItem parseUnattendedUpgrades(const QString& aptConfigDump);
// "xprotect" from ClamAV's database: `xprotectItem`, but `unknown` without
// a version says that it could not be checked.
SecurityItem malwareDefinitionsItem(const std::optional<QString>& version, const std::optional<QDateTime>& modified,
                                    const QDateTime& now);
// The version in a ClamAV database header ("ClamAV-VDB:time:version:..."):
// its third ":" field, when it is not empty.
std::optional<QString> clamavVersion(const QByteArray& header);

}  // namespace SecurityCheck

// ---- Login items -----------------------------------------------------------

// Why a login item looks suspicious, in the order the audit finds them.
// `unsignedCode` is written "unsigned" (a C++ keyword cannot name it).
enum class StartupRisk { knownAdware, missingProgram, hiddenLocation, unsignedCode };

inline constexpr std::array<StartupRisk, 4> allStartupRisks{StartupRisk::knownAdware, StartupRisk::missingProgram,
                                                            StartupRisk::hiddenLocation, StartupRisk::unsignedCode};

template <>
struct EnumTexts<StartupRisk> {
  static constexpr std::array<std::pair<std::string_view, StartupRisk>, 4> names{{
      {"knownAdware", StartupRisk::knownAdware},
      {"missingProgram", StartupRisk::missingProgram},
      {"hiddenLocation", StartupRisk::hiddenLocation},
      {"unsigned", StartupRisk::unsignedCode},
  }};
};

// The risk whose raw value is exactly `raw`, or none.
std::optional<StartupRisk> startupRisk(QStringView raw);
// The Spanish sentence shown for a risk.
QString text(StartupRisk risk);

// ---- Application signatures ------------------------------------------------

// An application bundle whose signature is missing, broken or not issued
// through Apple; identified by `path`.
struct AppFinding {
  enum class Issue {
    unsignedCode,  // no signature, or one that fails basic validation
    unidentified,  // valid, but ad hoc or self-signed
  };

  QString path;  // absolute path of the bundle
  Issue issue = Issue::unsignedCode;

  const QString& id() const { return path; }
  // The bundle's file name without its extension: "Editor Pro" for
  // ".../Editor Pro.app".
  QString name() const;
  // The Spanish sentence shown for the issue.
  QString text() const;

  bool operator==(const AppFinding&) const = default;
};

size_t qHash(const AppFinding& finding, size_t seed = 0) noexcept;

// ---- Privacy permissions ---------------------------------------------------

namespace PrivacyGrants {

// The privacy services whose grants are read, in the order they are shown.
inline constexpr std::array<std::string_view, 11> services{
    "kTCCServiceCamera",
    "kTCCServiceMicrophone",
    "kTCCServiceScreenCapture",
    "kTCCServicePhotos",
    "kTCCServiceAddressBook",
    "kTCCServiceCalendar",
    "kTCCServiceAppleEvents",
    "kTCCServiceListenEvent",
    "kTCCServiceSystemPolicyDesktopFolder",
    "kTCCServiceSystemPolicyDocumentsFolder",
    "kTCCServiceSystemPolicyDownloadsFolder",
};

}  // namespace PrivacyGrants

// One application allowed to use one privacy service.
struct PermissionGrant {
  QString service;  // e.g. "kTCCServiceCamera"
  QString client;   // a bundle identifier, or the path of a command-line program

  // The service and the client run together, with no separator.
  QString id() const { return service + client; }
  // The service's Spanish name; an unlisted service shows its identifier
  // without "kTCCService".
  QString serviceTitle() const;
  // The privacy pane of System Settings for the service; services without a
  // pane of their own open the general privacy pane.
  QString settingsURL() const;

  bool operator==(const PermissionGrant&) const = default;
};

size_t qHash(const PermissionGrant& grant, size_t seed = 0) noexcept;

}  // namespace sorvel::kit
