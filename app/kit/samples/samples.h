#pragma once
// Canned records for previews: pages put into known states by the snapshot
// run, the session presets and the self-test, without the engine, the disk
// or the system's databases. Nothing in the ordinary flow reads them.
//
// Every record that the engine sends is kept as a text in the engine's own
// JSON form and read by the same strict decoder as a result line, so a
// sample that drifts from the wire format stops the program at once, naming
// the sample (it is a programming error, never a user-facing failure). The
// others (defences, findings, grants, the cloud report) are built as values.
//
// All paths belong to one sample user whose home folder is `SampleUser::home`.
// Members read on every call build a new value; those marked "built once"
// are made on first read (safely from any thread) and kept. Members that
// depend on the time read `WallClock::now()` once per call, so two calls may
// differ only by the clock.
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

#include "kit/cloud/cloud.h"
#include "kit/core/engine_models.h"
#include "kit/core/gaming.h"
#include "kit/core/module_models.h"
#include "kit/core/tweaks.h"
#include "kit/protection/protection.h"

namespace sorvel::kit {

namespace SampleUser {
// "/Users/" and the sample user's short name.
QString home();
}  // namespace SampleUser

// Cleanup data: a scan and the clean of its default selection, the system
// and a health value.
namespace SampleReport {
ScanReport report();
CleanReport clean();
SystemInfo system();
// `status`, score 80, no reasons.
Health health(HealthStatus status);
}  // namespace SampleReport

// Disk and application data.
namespace SampleModules {
LensReport lens();
// Seven files, each last used its fixed age before the clock's current second.
LargeFilesReport largeFiles();
DuplicatesReport duplicates();
AppsReport apps();
// Four login items for the speed page.
StartupReport startup();
}  // namespace SampleModules

// The protection page's data.
namespace SampleProtection {

struct RiskyItem {
  StartupItem item;
  std::vector<StartupRisk> risks;
  bool operator==(const RiskyItem&) const = default;
};

// Six defences, only the firewall in warning. Built once.
const std::vector<SecurityItem>& security();
// Two risky login items with their risks; empty if the text does not decode.
std::vector<RiskyItem> startup();
// How many login items the sample check examined.
inline constexpr int startupChecked = 14;
// Two application findings.
std::vector<AppFinding> apps();
// How many applications the sample check examined.
inline constexpr int appsChecked = 86;
// Eight grants over four services, in service order. Built once.
const std::vector<PermissionGrant>& grants();

}  // namespace SampleProtection

// The cloud page's data: three providers, eight local copies listed in a
// fixed order (not by size), dated by their age before the clock's now.
namespace SampleCloud {
CloudReport report();
}  // namespace SampleCloud

// The automation page's data.
namespace SampleAutomation {
TweakListing listing();
// One entry, for the listing's one undoable applied tweak. Built once;
// empty if its text does not decode.
const std::vector<TweakJournalEntry>& journal();
RestorePointList restorePoints();
// Applying the listing's three suggested tweaks behind a new restore point.
TweakReport report();
std::vector<PreinstalledApp> preinstalled();
// Five login items for the lightening tab.
std::vector<StartupItem> startup();
}  // namespace SampleAutomation

// The game-mode page's data: one known game running, and a session that
// started 1200 s before the clock's current second.
namespace SampleGaming {
GamesReport report();
}  // namespace SampleGaming

}  // namespace sorvel::kit
