// The preview samples: every member decodes, its figures and orders are the
// ones pages and checks rely on, the totals agree with their parts, and the
// dated members move with the kit's wall clock.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <numeric>

#include "kit/cleanup/cleanup_selection.h"
#include "kit/core/byte_format.h"
#include "kit/core/wall_clock.h"
#include "kit/samples/sample_support.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {
namespace {

// A fixed instant with 250 ms past a whole second; checks that work in whole seconds go through
// toSecsSinceEpoch, which drops them.
const QDateTime fixedNow = QDateTime::fromSecsSinceEpoch(1796000000, Qt::UTC).addMSecs(250);

// The trailing slash means the home folder itself, or a sibling whose name only begins with the
// home path, does not count as under it.
bool underHome(const QString& path) { return path.startsWith(SampleUser::home() + "/"); }

// ---- Cleanup -------------------------------------------------------------------

TEST(SampleReportTest, DefaultSelectionIsTheFourReadyDefaultRules) {
  const ScanReport report = SampleReport::report();
  const CleanupSelection selection(report);
  // The ids come back in the report's rule order: four of the seven listed rules.
  EXPECT_EQ(selection.ruleIds(report),
            (QStringList{"dev.xcode_derived_data", "dev.npm_cache", "system.user_caches", "system.user_logs"}));
  EXPECT_EQ(selection.bytes(report), report.selectedBytes);
  EXPECT_EQ(report.selectedBytes, 12410000000u);
  // Formatting uses decimal gigabytes and a decimal comma: 12410000000 / 10^9 = 12.41, shown to
  // one decimal as "12,4 GB".
  EXPECT_EQ(ByteFormat::string(report.selectedBytes), "12,4 GB");
  EXPECT_TRUE(selection.excludedPaths(report).isEmpty());

  // All seven are listed; the Trash only because it could not be read.
  EXPECT_EQ(report.visibleRules().size(), 7u);
  // Returns a pointer that is null for an unknown id, so the assert stops the test before the
  // dereference below.
  const RuleReport* trash = report.rule("trash.user");
  ASSERT_TRUE(trash);
  EXPECT_EQ(trash->blocked, (Blocked{Blocked::Kind::permissionDenied, SampleUser::home() + "/.Trash"}));
  EXPECT_TRUE(report.rule("system.user_caches"));
}

TEST(SampleReportTest, TotalsAgreeWithTheirParts) {
  const ScanReport report = SampleReport::report();
  std::uint64_t held = 0;
  // Labels any failure inside the loop with the rule it came from.
  for (const RuleReport& rule : report.rules) {
    SCOPED_TRACE(rule.ruleId.toStdString());
    std::uint64_t itemBytes = 0;
    for (const ScanItem& item : rule.items) {
      itemBytes += item.bytes;
      EXPECT_TRUE(underHome(item.path));
      // The name is the last component of the path.
      EXPECT_TRUE(item.path.endsWith("/" + item.name));
    }
    EXPECT_EQ(itemBytes, rule.bytes);
    EXPECT_EQ(rule.itemCount, static_cast<std::int64_t>(rule.items.size()));
    // Rules held by a running app are counted in the overall sum but left out of the total the
    // report shows.
    if (!rule.runningApps.empty()) held += rule.bytes;
  }
  const std::uint64_t all = std::accumulate(report.rules.begin(), report.rules.end(), std::uint64_t{0},
                                            [](std::uint64_t sum, const RuleReport& r) { return sum + r.bytes; });
  // For example, rules of 5 GB and 3 GB where the 3 GB rule has a running app would give a
  // totalBytes of 5 GB.
  EXPECT_EQ(report.totalBytes, all - held);

  // The caches keep their listed order, which is not by size.
  std::vector<QString> caches;
  for (const ScanItem& item : report.rule("system.user_caches")->items) caches.push_back(item.name);
  // Spotify comes first, ahead of Homebrew, Google and pip.
  EXPECT_EQ(caches, (std::vector<QString>{"com.spotify.client", "Homebrew", "Google", "pip"}));

  const CleanReport clean = SampleReport::clean();
  EXPECT_EQ(clean.freedBytes, report.selectedBytes);
  ASSERT_EQ(clean.rules.size(), 1u);
  // The reason is "app_running:" followed by the app's name.
  EXPECT_EQ(clean.rules[0].skipped, "app_running:Google Chrome");
  EXPECT_TRUE(underHome(clean.failures.at(0).path));

  EXPECT_EQ(SampleReport::system().memoryTotal, 17179869184u);
  // Health compares status, score and reasons.
  EXPECT_EQ(SampleReport::health(HealthStatus::good), (Health{HealthStatus::good, 80, {}}));
}

// ---- Disk and applications ---------------------------------------------------------

TEST(SampleModulesTest, SpaceMapFigures) {
  const LensReport lens = SampleModules::lens();
  const LensNode& root = lens.root;
  EXPECT_EQ(root.path, SampleUser::home());
  EXPECT_EQ(root.bytes, 212300000000u);
  EXPECT_EQ(lens.unreadableCount, 12);

  // The double-precision products, truncated: 4.1 GB is 4099999999 bytes.
  const std::vector<std::pair<QString, std::vector<std::uint64_t>>> expected{
      {"Movies", {61200000000, 24480000000, 19890000000, 15300000000}},
      {"Library", {48500000000, 15520000000, 12610000000, 9700000000, 6790000000}},
      {"Documents", {32900000000, 13160000000, 10692500000, 8225000000}},
      {"Downloads", {21400000000, 11413333333, 9273333333}},
      {"Pictures", {18700000000, 9973333333, 8103333333}},
      {"Music", {9300000000, 4960000000, 4030000000}},
      {"Desktop", {4099999999, 3280000000}},
      {"Developer", {12600000000, 5040000000, 4095000000, 3150000000}},
  };
  // One more than the table, for the trailing "Otros" node checked below.
  ASSERT_EQ(root.children.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const LensNode& folder = root.children[i];
    SCOPED_TRACE(folder.name.toStdString());
    EXPECT_EQ(folder.name, expected[i].first);
    // The folder's own size comes first, then its children in listed order: Movies is 61200000000
    // and its first child is 0.4 of that, 24480000000.
    std::vector<std::uint64_t> sizes{folder.bytes};
    for (const LensNode& child : folder.children) {
      sizes.push_back(child.bytes);
      EXPECT_EQ(child.path, folder.path + "/" + child.name);
    }
    EXPECT_EQ(sizes, expected[i].second);
  }
  // Documents is third in the table; its second child is expected to be "Tesis".
  EXPECT_EQ(root.children[2].children[1].name, "Tesis");

  // "Otros" is the one node standing for others.
  int others = 0;
  // A std::function lets the lambda call itself through the captured reference; a plain auto
  // lambda cannot name itself.
  std::function<void(const LensNode&)> visit = [&](const LensNode& node) {
    if (node.isOther()) ++others;
    for (const LensNode& child : node.children) visit(child);
  };
  visit(root);
  // Counted over the whole tree, so no deeper folder may hold a node standing for others.
  EXPECT_EQ(others, 1);
  EXPECT_EQ(root.children.back().name, "Otros");
  EXPECT_EQ(root.children.back().otherCount, 37);
}

TEST(SampleModulesTest, LargeFilesWereLastUsedTheirAgeBeforeTheRead) {
  // The report reads the fixed clock, so each lastUsed is taken from this instant.
  const WallClock::Fixed clock(fixedNow);
  const LargeFilesReport report = SampleModules::largeFiles();
  const qint64 now = fixedNow.toSecsSinceEpoch();
  struct Row {
    QString name;
    std::uint64_t bytes;
    LargeFile::Kind kind;
    qint64 age;
  };
  // In report order, which is neither by size (4600000000 comes before 6100000000) nor by age;
  // ages are seconds subtracted from the fixed now.
  const Row rows[] = {
      {"Windows 11.utm", 27000000000, LargeFile::Kind::diskImage, 63072000},
      {"Boda Lucía y Pablo 4K.mov", 8400000000, LargeFile::Kind::video, 31536200},
      {"Xcode_16.4.xip", 4600000000, LargeFile::Kind::archive, 94608000},
      {"Ubuntu-24.04-desktop.iso", 6100000000, LargeFile::Kind::diskImage, 15768000},
      {"Adobe Creative Cloud Installer.dmg", 900000000, LargeFile::Kind::installer, 63072000},
      {"Copia fotos 2019.zip", 3200000000, LargeFile::Kind::archive, 126144000},
      {"Podcast episodio 12.wav", 1400000000, LargeFile::Kind::audio, 7884000},
  };
  ASSERT_EQ(report.files.size(), std::size(rows));
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < report.files.size(); ++i) {
    const LargeFile& file = report.files[i];
    SCOPED_TRACE(file.name.toStdString());
    EXPECT_EQ(file.name, rows[i].name);
    EXPECT_EQ(file.bytes, rows[i].bytes);
    EXPECT_EQ(file.kind, rows[i].kind);
    // Built from whole seconds, so lastUsed must carry no part of a second.
    EXPECT_EQ(file.lastUsed(), QDateTime::fromSecsSinceEpoch(now - rows[i].age, Qt::UTC));
    // Only the first file, the .utm bundle, is a package.
    EXPECT_EQ(file.isPackage, i == 0);
    EXPECT_TRUE(underHome(file.path) && file.path.endsWith("/" + file.name));
    total += file.bytes;
  }
  EXPECT_EQ(report.totalCount, 7);
  EXPECT_EQ(report.totalBytes, total);
}

TEST(SampleModulesTest, DuplicatesWasteTheirExtraCopies) {
  const DuplicatesReport report = SampleModules::duplicates();
  EXPECT_EQ(report.groupCount, static_cast<std::int64_t>(report.groups.size()));
  std::uint64_t wasted = 0;
  for (const DupGroup& group : report.groups) {
    SCOPED_TRACE(group.hash.toStdString());
    // Every copy beyond the first counts as waste: a group of three copies of 1000 bytes wastes
    // 2000.
    EXPECT_EQ(group.wasted, group.bytes * (group.files.size() - 1));
    wasted += group.wasted;
    for (std::size_t i = 0; i < group.files.size(); ++i) {
      const DupFile& file = group.files[i];
      // The first file in each group is the one kept.
      EXPECT_EQ(file.keep, i == 0);
      // Set exactly when the file lies under the home Downloads folder.
      EXPECT_EQ(file.inDownloads, file.path.startsWith(SampleUser::home() + "/Downloads/"));
    }
  }
  EXPECT_EQ(report.wastedBytes, wasted);
  EXPECT_EQ(report.wastedBytes, 2996000000u);
}

TEST(SampleModulesTest, ApplicationsAndTheirLeftovers) {
  const AppsReport report = SampleModules::apps();
  ASSERT_EQ(report.apps.size(), 6u);
  std::uint64_t total = 0;
  int running = 0, system = 0, byName = 0;
  for (const AppInfo& app : report.apps) {
    SCOPED_TRACE(app.name.toStdString());
    total += app.bytes;
    // Each bool adds 0 or 1.
    running += app.isRunning;
    system += app.isSystem;
    // Both the id and the path are the bundle path under /Applications.
    EXPECT_EQ(app.id, "/Applications/" + app.name + ".app");
    EXPECT_EQ(app.path, app.id);
    // An app can be removed only when it is neither running nor a system app.
    EXPECT_EQ(app.removable, !app.isRunning && !app.isSystem);
    std::uint64_t leftovers = 0;
    for (const Leftover& leftover : app.leftovers) {
      leftovers += leftover.bytes;
      const QString library = SampleUser::home() + "/Library/";
      ASSERT_TRUE(leftover.path.startsWith(library));
      // The kind is the first folder below Library: a leftover under home/Library/Caches/... has
      // the kind "Caches".
      EXPECT_EQ(leftover.kind, leftover.path.mid(library.size()).section('/', 0, 0));
      // Counts leftovers that are not certain, which the apps[0] check below finds matched by
      // name.
      byName += !leftover.isCertain();
    }
    EXPECT_EQ(app.leftoversBytes, leftovers);
  }
  EXPECT_EQ(report.totalBytes, total);
  EXPECT_EQ(report.totalBytes, 10280000000u);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(system, 1);
  EXPECT_EQ(byName, 1);
  EXPECT_EQ(report.apps[0].leftovers[1].matchedBy, "name");  // Final Cut Pro's support folder
  EXPECT_EQ(report.apps[2].leftovers[2].bytes, 100000u);     // 0.1 MB of Spotify preferences
  EXPECT_EQ(report.apps[5].leftoversBytes, 0u);              // Safari
}

TEST(SampleModulesTest, SpeedPageLoginItems) {
  const StartupReport report = SampleModules::startup();
  ASSERT_EQ(report.items.size(), 4u);
  for (const StartupItem& item : report.items) {
    // This one system agent is the only item that needs admin and cannot be removed.
    const bool microsoft = item.id == "system:com.microsoft.update.agent";
    EXPECT_EQ(item.removable, !microsoft);
    EXPECT_EQ(item.needsAdmin, microsoft);
    EXPECT_EQ(item.runAtLoad, true);
    // All four start at login but are reported disabled and cannot be toggled.
    EXPECT_FALSE(item.enabled);
    EXPECT_FALSE(item.toggleable);
  }
}

// ---- Protection ---------------------------------------------------------------

TEST(SampleProtectionTest, OneDefenceInWarning) {
  const std::vector<SecurityItem>& items = SampleProtection::security();
  std::vector<QString> ids;
  for (const SecurityItem& item : items) {
    ids.push_back(item.id);
    // Only the firewall is in warning; the other five are ok.
    EXPECT_EQ(item.state, item.id == "firewall" ? SecurityItem::State::warning : SecurityItem::State::ok);
  }
  EXPECT_EQ(ids, (std::vector<QString>{"sip", "gatekeeper", "filevault", "firewall", "updates", "xprotect"}));
  // Each call returns the same stored vector, so the addresses match.
  EXPECT_EQ(&SampleProtection::security(), &items);  // built once
}

TEST(SampleProtectionTest, RiskyItemsFindingsAndGrants) {
  const auto risky = SampleProtection::startup();
  ASSERT_EQ(risky.size(), 2u);
  EXPECT_EQ(risky[0].risks, (std::vector<StartupRisk>{StartupRisk::knownAdware, StartupRisk::hiddenLocation,
                                                      StartupRisk::unsignedCode}));
  EXPECT_EQ(risky[1].risks, std::vector<StartupRisk>{StartupRisk::missingProgram});
  EXPECT_EQ(risky[0].item.id, "user:com.weknow.updater");
  EXPECT_TRUE(underHome(*risky[0].item.program));
  // The name and the id are both built from the label: the label plus ".plist", and "user:" plus
  // the label.
  EXPECT_EQ(risky[1].item.name, *risky[1].item.label + ".plist");
  EXPECT_EQ(risky[1].item.id, "user:" + *risky[1].item.label);
  // Fewer items are flagged than were checked.
  EXPECT_LT(static_cast<int>(risky.size()), SampleProtection::startupChecked);
  EXPECT_EQ(SampleProtection::startupChecked, 14);

  const auto apps = SampleProtection::apps();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].issue, AppFinding::Issue::unsignedCode);
  EXPECT_EQ(apps[1].issue, AppFinding::Issue::unidentified);
  EXPECT_EQ(SampleProtection::appsChecked, 86);

  const std::vector<PermissionGrant>& grants = SampleProtection::grants();
  ASSERT_EQ(grants.size(), 8u);
  // Grouped by service, in the reader's service order.
  auto rank = [](const PermissionGrant& g) {
    const auto& services = PrivacyGrants::services;
    // A service missing from the list ranks at services.size(), after all known ones, since
    // std::find returns end.
    return std::find(services.begin(), services.end(), g.service.toStdString()) - services.begin();
  };
  // Checks only that grants are grouped in service order; order inside one service is not checked.
  EXPECT_TRUE(
      std::is_sorted(grants.begin(), grants.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); }));
  QSet<QString> services;
  int zoom = 0;
  for (const PermissionGrant& grant : grants) {
    services.insert(grant.service);
    zoom += grant.client == "us.zoom.xos";
  }
  EXPECT_EQ(services.size(), 4);
  EXPECT_EQ(zoom, 3);
  EXPECT_EQ(&SampleProtection::grants(), &grants);  // built once
}

// ---- Cloud, automation and games -------------------------------------------------------

TEST(SampleCloudTest, ProvidersHoldTheirFilesPlusTheirExtra) {
  const WallClock::Fixed clock(fixedNow);
  const CloudReport report = SampleCloud::report();
  struct Row {
    QString name;
    std::uint64_t extraBytes;
    std::int64_t localFiles;
    std::int64_t cloudOnly;
    std::size_t listed;
  };
  const Row rows[] = {
      {"iCloud Drive", 1200000000, 1843, 6310, 3},
      {"Google Drive", 640000000, 423, 2100, 3},
      {"OneDrive", 310000000, 98, 880, 2},
  };
  ASSERT_EQ(report.summaries.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const CloudSummary& summary = report.summaries[i];
    SCOPED_TRACE(summary.provider.name.toStdString());
    EXPECT_EQ(summary.provider.name, rows[i].name);
    EXPECT_TRUE(underHome(summary.provider.root));
    std::uint64_t listedBytes = 0;
    std::size_t listed = 0;
    for (const CloudFile& file : report.files) {
      // A file belongs to a provider when its providerID equals the provider's root.
      if (file.providerID != summary.provider.root) continue;
      listedBytes += file.bytes;
      ++listed;
      EXPECT_TRUE(file.path.startsWith(summary.provider.root + "/"));
    }
    EXPECT_EQ(listed, rows[i].listed);
    // Local bytes are the listed files plus what is held but not listed: for OneDrive, its two
    // listed files plus 310000000.
    EXPECT_EQ(summary.localBytes, listedBytes + rows[i].extraBytes);
    EXPECT_EQ(summary.localFiles, rows[i].localFiles);
    EXPECT_EQ(summary.cloudOnlyFiles, rows[i].cloudOnly);
  }
  // The eight listed sizes sum to 20610000000 and the three extras to 2150000000, giving
  // 22760000000 in all.
  EXPECT_EQ(report.localBytes(), 22760000000u);

  // Table order, not size order.
  std::vector<std::uint64_t> sizes;
  for (const CloudFile& file : report.files) sizes.push_back(file.bytes);
  EXPECT_EQ(sizes, (std::vector<std::uint64_t>{8420000000, 4130000000, 2960000000, 2210000000, 1480000000, 960000000,
                                               412000000, 38000000}));
  EXPECT_EQ(report.files[0].name(), "Boda Lucía y Pablo.mov");

  // What the cloud preset selects: files untouched for 180 days.
  const QDateTime cutoff = fixedNow.addSecs(-15552000);
  std::uint64_t oldBytes = 0;
  int old = 0;
  for (const CloudFile& file : report.files) {
    ASSERT_TRUE(file.modified);
    // Strictly older: a file modified exactly 180 days ago is not selected.
    if (*file.modified < cutoff) {
      ++old;
      oldBytes += file.bytes;
    }
  }
  EXPECT_EQ(old, 4);
  // 12898000000 = 8420000000 + 2960000000 + 1480000000 + 38000000.
  EXPECT_EQ(oldBytes, 12898000000u);
  // 400 days back, well past the cutoff.
  EXPECT_EQ(report.files[2].modified, fixedNow.addSecs(-400 * 86400));
}

TEST(SampleAutomationTest, SuggestedTweaksAreTheOnesTheReportApplies) {
  const TweakListing listing = SampleAutomation::listing();
  ASSERT_EQ(listing.tweaks.size(), 12u);
  QStringList suggested, undoable;
  for (const TweakStatus& tweak : listing.tweaks) {
    // Both lists keep their source order and QStringList equality depends on order, so the
    // report's outcomes must follow the listing order.
    if (tweak.suggested()) suggested << tweak.id;
    if (tweak.undoable) undoable << tweak.id;
    // The sample titles are the same in Spanish and English.
    EXPECT_EQ(tweak.title.es, tweak.title.en);
    EXPECT_FALSE(tweak.needsAdmin);
  }
  QStringList applied;
  const TweakReport report = SampleAutomation::report();
  for (const TweakOutcome& outcome : report.outcomes) {
    if (outcome.status == TweakOutcome::Status::applied) applied << outcome.id;
  }
  EXPECT_EQ(suggested, applied);
  EXPECT_EQ(suggested.size(), 3);
  EXPECT_EQ(report.restorePoint->status, RestorePointReport::Status::created);

  // The one undoable tweak is the one the journal holds.
  const std::vector<TweakJournalEntry>& journal = SampleAutomation::journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(undoable, QStringList{journal[0].tweakId});
  EXPECT_EQ(&SampleAutomation::journal(), &journal);  // built once

  EXPECT_EQ(listing.machine.memoryBytes, 19327352832u);
  EXPECT_FALSE(listing.machine.build);
  EXPECT_EQ(SampleAutomation::restorePoints().points.size(), 1u);
}

TEST(SampleAutomationTest, PreinstalledAndLighteningItems) {
  const auto apps = SampleAutomation::preinstalled();
  ASSERT_EQ(apps.size(), 3u);
  for (const PreinstalledApp& app : apps) {
    SCOPED_TRACE(app.id.toStdString());
    // A size is known only for an installed app, and removedBySorvel is set only for one that is
    // not installed.
    EXPECT_EQ(app.bytes.has_value(), app.installed);
    EXPECT_EQ(app.removedBySorvel, !app.installed);
    EXPECT_TRUE(app.reinstallUrl.startsWith("macappstore://"));
    // The link must end in "/app/id" followed by digits.
    EXPECT_TRUE(app.reinstallUrl.contains(QRegularExpression("/app/id[0-9]+$")));
    EXPECT_TRUE(app.note.en.isEmpty());
  }

  const auto items = SampleAutomation::startup();
  ASSERT_EQ(items.size(), 5u);
  int fixed = 0, disabled = 0, ownerless = 0;
  for (const StartupItem& item : items) {
    // Only user launch agents can be removed or toggled; every other item needs admin.
    EXPECT_EQ(item.removable, item.location == "user_launch_agent");
    EXPECT_EQ(item.needsAdmin, !item.removable);
    EXPECT_EQ(item.toggleable, item.removable);
    fixed += !item.removable;
    disabled += item.enabled == false;
    // Two of the five items name no owner app.
    ownerless += !item.ownerApp;
  }
  EXPECT_EQ(fixed, 1);
  EXPECT_EQ(disabled, 1);
  EXPECT_EQ(ownerless, 2);
}

TEST(SampleGamingTest, SessionStartedTwentyMinutesBeforeTheRead) {
  const WallClock::Fixed clock(fixedNow);
  const GamesReport report = SampleGaming::report();
  ASSERT_EQ(report.running.size(), 1u);
  ASSERT_TRUE(report.session);
  // 1200 s, twenty minutes, before the fixed now, counted in whole seconds.
  EXPECT_EQ(report.session->startedAt, static_cast<std::uint64_t>(fixedNow.toSecsSinceEpoch()) - 1200);
  EXPECT_TRUE(report.running[0].exe);
  EXPECT_FALSE(report.session->game.exe);
  RunningGame withoutExe = report.running[0];
  withoutExe.exe.reset();
  // The session's game equals the running entry with its exe removed.
  EXPECT_EQ(report.session->game, withoutExe);
}

// ---- Reads and the clock -------------------------------------------------------------

TEST(SampleReads, DatedMembersFollowTheClock) {
  const QDateTime later = fixedNow.addSecs(10);
  LargeFilesReport first, second, moved;
  CloudReport cloud, movedCloud;
  {
    const WallClock::Fixed clock(fixedNow);
    first = SampleModules::largeFiles();
    // Two reads under one clock must give equal reports.
    second = SampleModules::largeFiles();
    cloud = SampleCloud::report();
    {
      // A nested override replaces the outer one only for its own scope.
      const WallClock::Fixed nested(later);
      moved = SampleModules::largeFiles();
      movedCloud = SampleCloud::report();
    }
    EXPECT_EQ(WallClock::now(), fixedNow);  // the inner clock gave way to the outer one
  }
  EXPECT_EQ(first, second);
  // Dates are counted in whole seconds here, so moving the clock 10 s moves them by 10.
  EXPECT_EQ(*moved.files[0].modified, *first.files[0].modified + 10);
  EXPECT_EQ(*movedCloud.files[0].modified, cloud.files[0].modified->addSecs(10));
  EXPECT_NE(WallClock::now(), fixedNow);  // the system clock again
}

using SampleDeathTest = ::testing::Test;

TEST_F(SampleDeathTest, ADriftedSampleStopsTheProgramNamingIt) {
  // "fine" is not a known health status, so decoding aborts and its message names the sample
  // passed in.
  EXPECT_DEATH(samples::decode<Health>(R"({"status": "fine", "score": 80, "reasons": []})", "Probe.health"),
               "Probe.health");
  // A clock at 1000 s is earlier than the 1200 s the gaming session is set back, so building that
  // sample must stop with its name in the message.
  const WallClock::Fixed clock(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
  EXPECT_DEATH(SampleGaming::report(), "SampleGaming.report");
}

}  // namespace
}  // namespace sorvel::kit
