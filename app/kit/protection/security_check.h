#pragma once
// The live defence check: reads the system's six defences and turns each
// source into its item with the verdicts of protection.h.
//
//   macOS  csrutil status, spctl --status, fdesetup status and
//          socketfilterfw --getglobalstate (the four tools at their fixed
//          paths), the Software Update preferences and the XProtect
//          bundle's Info.plist
//   Linux  mokutil --sb-state; AppArmor's or SELinux's switch under /sys;
//          lsblk for an encrypted "/"; ufw's configuration, firewall-cmd
//          --state and systemctl is-active nftables; apt-config dump; the
//          ClamAV daily database
//
// The tools run at the same time, each within its time limit (one stopped
// at the limit said nothing); files are read only when regular. On Linux an
// item whose every source is missing (its tool not on PATH, its files not
// there) is marked `facilityAbsent`; the macOS facilities are part of the
// system, so their items never are. Nothing is written. `run` blocks until every source has answered: call it off the
// main thread.
#include <QString>
#include <QStringList>

#include <vector>

#include "kit/core/tool_runner.h"
#include "kit/protection/protection.h"

namespace sorvel::kit::SecurityCheck {

enum class System { macos, linux };

// Where a check reads: every file (and the macOS tools) under `root`, the
// Linux tools on PATH.
struct Sources {
  QString root = QStringLiteral("/");
  int toolLimitMs = ToolRun::defaultLimitMs;
};

// The system this program was built for.
System thisSystem();

// The six items, in their fixed order, read as on `system`.
std::vector<SecurityItem> run(System system, const Sources& sources = {});
inline std::vector<SecurityItem> run(const Sources& sources = {}) { return run(thisSystem(), sources); }

// Everything one tool wrote, both streams together, as UTF-8; the empty text
// when it could not start, passed its limit or wrote something else.
QString output(const QString& program, const QStringList& arguments, int limitMs = ToolRun::defaultLimitMs);

}  // namespace sorvel::kit::SecurityCheck
