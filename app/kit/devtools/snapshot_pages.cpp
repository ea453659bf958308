/*
 * Builds the snapshot run's pages in order, plus the environment switches that choose the output
 * folder and which pages run. Each page is a closure that drives the app model's sessions into one
 * state taken from the canned samples. Plain module pages come first, then cleanup, maintenance,
 * space map, clutter, apps, protection, cloud and automation variants, then onboarding steps and
 * menu-bar widget pages. Names starting with "_" are reset pages placed between them, so a later
 * page does not inherit an earlier page's state. setCleanup and resetModules are the shared reset
 * paths, and the filter functions decide which pages run and which requested names match none.
 */
#include "kit/devtools/snapshot_pages.h"

#include <QDateTime>

#include "kit/cleanup/cleanup_selection.h"
#include "kit/core/history.h"
#include "kit/core/wall_clock.h"
#include "kit/samples/samples.h"
#include "kit/shell/app_model.h"

namespace sorvel::kit::Snapshot {
namespace {

// Every plain module page starts from the idle cleanup preset, so a results or done state left by
// an earlier page does not show under it.
void prepareModule(AppModel& model, Module m) {
  model.setModule(m);
  setCleanup(model, CleanupPreset::idle);
}

void maintenance(AppModel& model, MaintenancePhase phase, std::optional<MaintenanceProbe> probe,
                 QSet<MaintenanceTask> succeeded) {
  model.maintenance().show(std::move(phase), probe, std::move(succeeded));
}

// The fixed probe for the speed pages has two local snapshots and Spotlight on; every other field
// keeps its default.
MaintenanceProbe sampleProbe() {
  MaintenanceProbe probe;
  probe.localSnapshots = 2;
  probe.spotlightEnabled = true;
  return probe;
}

}  // namespace

void setCleanup(AppModel& model, CleanupPreset preset) {
  CleanupSession& s = model.session();
  // Any running cleanup task is cancelled before the writes. Every field is then written from the
  // locals below, whose defaults are the idle state, so the idle preset clears everything and no
  // preset keeps a value from the one before.
  s.cancel();
  std::optional<ScanReport> report;
  CleanupSelection selection;
  std::optional<QString> focused;
  std::optional<CleanReport> clean;
  std::uint64_t found = 0;
  double progress = 0;
  QString status;
  CleanupPhase phase = CleanupPhase::idle();
  switch (preset) {
    case CleanupPreset::idle: break;
    case CleanupPreset::scanning:
      phase = CleanupPhase::scanning();
      // Scanning shows 7,350,000,000 bytes found at 0.42 progress, with a fixed status text.
      found = 7'350'000'000ULL;
      progress = 0.42;
      status = QStringLiteral("Datos derivados de Xcode");
      break;
    case CleanupPreset::results: {
      phase = CleanupPhase::results();
      report = SampleReport::report();
      selection = CleanupSelection(*report);
      // Focus goes to the user-caches rule when the report has it, otherwise to the first visible
      // rule, and with no visible rule nothing is focused.
      if (report->rule(QStringLiteral("system.user_caches"))) {
        focused = QStringLiteral("system.user_caches");
      } else if (const auto visible = report->visibleRules(); !visible.empty()) {
        focused = visible.front().ruleId;
      }
      break;
    }
    case CleanupPreset::done:
      phase = CleanupPhase::done();
      clean = SampleReport::clean();
      break;
  }
  s.setPhase(phase);
  s.setUnreachableApps({});  // the sample's closer reaches its applications
  s.setReport(std::move(report));
  s.setSelection(std::move(selection));
  s.setFocusedRuleID(std::move(focused));
  s.setCleanReport(std::move(clean));
  s.setFoundBytes(found);
  s.setProgress(progress);
  s.setStatus(status);
  // Health and system samples are written for every preset, idle included, and health is always
  // graded good.
  s.setHealth(SampleReport::health(HealthStatus::good));
  s.setSystem(SampleReport::system());
}

void resetModules(AppModel& model) {
  SpaceMapSession& map = model.spaceMap();
  // A session that is scanning or trashing is left as it is, so a reset never overwrites a busy
  // session's phase; clutter, apps and cloud below use the same guard with their own busy phases.
  if (!map.phase().is(SpaceMapPhaseKind::scanning) && !map.phase().is(SpaceMapPhaseKind::trashing)) {
    map.setStack({});
    map.setSelection({});
    map.setLastTrash(std::nullopt);
    map.setPhase(SpaceMapPhaseKind::idle);
  }
  ClutterSession& clutter = model.clutter();
  if (!clutter.phase().is(ClutterPhaseKind::scanning) && !clutter.phase().is(ClutterPhaseKind::trashing)) {
    clutter.setPhase(ClutterPhaseKind::idle);
    clutter.setLarge(std::nullopt);
    clutter.setDuplicates(std::nullopt);
    clutter.setSelection({});
  }
  AppsSession& apps = model.apps();
  if (!apps.phase().is(AppsPhaseKind::scanning) && !apps.phase().is(AppsPhaseKind::removing)) {
    apps.setPhase(AppsPhaseKind::idle);
    apps.setReport(std::nullopt);
    apps.setOutcomes({});
  }
  // Protection and automation are reset through show with no busy check, and protection goes back
  // to idle and readable.
  model.protection().show(ProtectionPhaseKind::idle, true);
  CloudSession& cloud = model.cloud();
  if (!cloud.phase().is(CloudPhaseKind::scanning) && !cloud.phase().is(CloudPhaseKind::freeing)) {
    cloud.setPhase(CloudPhaseKind::idle);
    cloud.setReport(std::nullopt);
    cloud.setResult(std::nullopt);
  }
  model.automation().show(AutomationPhaseKind::idle, AutomationTab::recommended);
  // The game-mode page's sample session would otherwise stay running and
  // mark the game-mode tab of every later automation page.
  model.gameWatcher().show(false);
}

void insertSampleHistory(AppModel& model) {
  // Never into a user's real history.
  if (!Store::isTemporary()) return;
  HistoryStore& history = model.container();
  // A history that already has records is left alone, so repeating the activity page adds no
  // duplicates.
  if (!history.records().empty()) return;
  struct Row {
    int daysAgo;
    double gigabytes;
    std::int64_t removed;
  };
  // Each row holds days before now, gigabytes and a removed count. For example, {48, 5.2, 9} is
  // dated 48 × 86,400 = 4,147,200 seconds back with 5.2e9 bytes, and the cast truncates that
  // product to whole bytes.
  static constexpr Row rows[] = {{1, 12.4, 11}, {6, 3.1, 7}, {13, 8.7, 15}, {20, 1.9, 4}, {34, 22.5, 19}, {48, 5.2, 9}};
  const QDateTime now = WallClock::now();
  for (const Row& row : rows) {
    CleanupRecord record = CleanupRecord::make(static_cast<std::uint64_t>(row.gigabytes * 1e9), row.removed,
                                               {QStringLiteral("system.user_caches")});
    record.date = now.addSecs(-static_cast<qint64>(row.daysAgo) * 86400);
    history.insert(std::move(record));
  }
  // The history is saved once, after all six inserts.
  history.save();
}

std::vector<Page> pages(const WidgetHooks& widget) {
  std::vector<Page> out;
  // There is one page per module, named by its raw value, in the module list's order; the activity
  // page first fills the sample history.
  for (Module m : modules::allCases) {
    out.push_back({modules::rawValue(m), [m](AppModel& model) {
                     if (m == Module::activity) insertSampleHistory(model);
                     prepareModule(model, m);
                   }});
  }
  // Unlike the plain module pages, these set a non-idle cleanup preset; the "done" page shows
  // under the tune-up module.
  const auto cleanupPage = [](Module m, CleanupPreset preset) {
    return [m, preset](AppModel& model) {
      model.setModule(m);
      setCleanup(model, preset);
    };
  };
  out.push_back({QStringLiteral("tuneup-scanning"), cleanupPage(Module::tuneup, CleanupPreset::scanning)});
  out.push_back({QStringLiteral("tuneup-results"), cleanupPage(Module::tuneup, CleanupPreset::results)});
  out.push_back({QStringLiteral("cleanup-results"), cleanupPage(Module::cleanup, CleanupPreset::results)});
  out.push_back({QStringLiteral("done"), cleanupPage(Module::tuneup, CleanupPreset::done)});
  out.push_back({QStringLiteral("speed-results"), [](AppModel& model) {
                   model.setModule(Module::speed);
                   maintenance(model, MaintenancePhaseKind::ready, sampleProbe(), {});
                 }});
  out.push_back({QStringLiteral("speed-done"), [](AppModel& model) {
                   model.setModule(Module::speed);
                   maintenance(model, MaintenancePhaseKind::done, sampleProbe(),
                               {MaintenanceTask::dns, MaintenanceTask::quickLook});
                 }});
  // After the two speed pages, this puts maintenance back to idle with no probe and no succeeded
  // tasks.
  out.push_back({QStringLiteral("_speed-reset"),
                 [](AppModel& model) { maintenance(model, MaintenancePhaseKind::idle, std::nullopt, {}); }});
  out.push_back({QStringLiteral("spacemap-results"), [](AppModel& model) {
                   model.setModule(Module::spacemap);
                   model.spaceMap().show(SampleModules::lens());
                 }});
  const auto clutter = [](ClutterPhaseKind phase, ClutterTab tab) {
    return [phase, tab](AppModel& model) {
      model.setModule(Module::clutter);
      model.clutter().show(phase, tab);
    };
  };
  out.push_back({QStringLiteral("clutter-large"), clutter(ClutterPhaseKind::ready, ClutterTab::large)});
  out.push_back({QStringLiteral("clutter-duplicates"), clutter(ClutterPhaseKind::ready, ClutterTab::duplicates)});
  out.push_back({QStringLiteral("clutter-done"), clutter(ClutterPhaseKind::done, ClutterTab::large)});
  const auto apps = [](AppsPhaseKind phase) {
    return [phase](AppModel& model) {
      model.setModule(Module::apps);
      model.apps().show(phase);
    };
  };
  out.push_back({QStringLiteral("apps-results"), apps(AppsPhaseKind::ready)});
  out.push_back({QStringLiteral("apps-done"), apps(AppsPhaseKind::done)});
  const auto protection = [](ProtectionPhaseKind phase, bool readable) {
    return [phase, readable](AppModel& model) {
      model.setModule(Module::protection);
      model.protection().show(phase, readable);
    };
  };
  out.push_back({QStringLiteral("protection-results"), protection(ProtectionPhaseKind::ready, true)});
  out.push_back({QStringLiteral("protection-no-access"), protection(ProtectionPhaseKind::ready, false)});
  out.push_back({QStringLiteral("protection-scanning"), protection(ProtectionPhaseKind::scanning, true)});
  const auto cloud = [](CloudPhaseKind phase, bool empty) {
    return [phase, empty](AppModel& model) {
      model.setModule(Module::cloud);
      model.cloud().show(phase, empty);
    };
  };
  out.push_back({QStringLiteral("cloud-results"), cloud(CloudPhaseKind::ready, false)});
  out.push_back({QStringLiteral("cloud-empty"), cloud(CloudPhaseKind::ready, true)});
  out.push_back({QStringLiteral("cloud-done"), cloud(CloudPhaseKind::done, false)});
  const auto automation = [](AutomationPhaseKind phase, AutomationTab tab) {
    return [phase, tab](AppModel& model) {
      model.setModule(Module::automation);
      model.automation().show(phase, tab);
    };
  };
  out.push_back({QStringLiteral("automation-recommended"), automation(AutomationPhaseKind::ready, AutomationTab::recommended)});
  out.push_back({QStringLiteral("automation-settings"), automation(AutomationPhaseKind::ready, AutomationTab::settings)});
  // This page starts the sample game watcher before it shows the game-mode tab; "_modules-reset"
  // later stops it again.
  out.push_back({QStringLiteral("automation-gamemode"), [](AppModel& model) {
                   model.setModule(Module::automation);
                   model.gameWatcher().show(true);
                   model.automation().show(AutomationPhaseKind::ready, AutomationTab::gameMode);
                 }});
  out.push_back({QStringLiteral("automation-lighten"), automation(AutomationPhaseKind::ready, AutomationTab::lighten)});
  out.push_back({QStringLiteral("automation-backups"), automation(AutomationPhaseKind::ready, AutomationTab::backups)});
  out.push_back({QStringLiteral("automation-done"), automation(AutomationPhaseKind::done, AutomationTab::recommended)});
  // Runs after the automation pages and before the onboarding pages.
  out.push_back({QStringLiteral("_modules-reset"), resetModules});
  // Each onboarding page shows its step over the idle tune-up page, with the single-step flag off.
  for (OnboardingStep step : onboarding::allCases) {
    out.push_back({QStringLiteral("onboarding-") + onboarding::rawValue(step), [step](AppModel& model) {
                     model.setModule(Module::tuneup);
                     setCleanup(model, CleanupPreset::idle);
                     model.setOnboardingIsSingle(false);
                     model.setOnboarding(step);
                   }});
  }
  for (WidgetPage page : allWidgetPages) {
    // The overview page is named "menubar" and every other page "menubar-" plus its name. Each
    // first clears the onboarding that the earlier pages left set; a missing show hook leaves only
    // that step.
    const QString name =
        page == WidgetPage::overview ? QStringLiteral("menubar") : QStringLiteral("menubar-") + toString(page);
    out.push_back({name, [page, show = widget.show](AppModel& model) {
                     model.setOnboarding(std::nullopt);
                     if (show) show(page, model);
                   }});
  }
  // The last page clears onboarding and closes the widget when a close hook is given.
  out.push_back({QStringLiteral("_clear"), [close = widget.close](AppModel& model) {
                   model.setOnboarding(std::nullopt);
                   if (close) close();
                 }});
  return out;
}

// The pages are built afresh only to read their names, so the order matches pages(); the prepare
// closures are never called.
QStringList capturedNames(const WidgetHooks& widget) {
  QStringList names;
  for (const Page& p : pages(widget))
    if (!p.name.startsWith(QLatin1Char('_'))) names << p.name;
  return names;
}

// An empty value counts as unset.
std::optional<QString> outputFolder() {
  const QString folder = qEnvironmentVariable("APP_SNAPSHOT");
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

std::optional<QSet<QString>> pageFilter() {
  if (qEnvironmentVariableIsEmpty("APP_SNAPSHOT_PAGES")) return std::nullopt;
  return pageFilter(qEnvironmentVariable("APP_SNAPSHOT_PAGES"));
}

std::optional<QSet<QString>> pageFilter(const QString& value) {
  // Only an empty string gives none. A value of just commas, such as ",", gives an empty set,
  // under which selected passes only "_" pages. Pieces are not trimmed, so "done, cloud-results"
  // holds " cloud-results", which matches no page.
  if (value.isEmpty()) return std::nullopt;
  QSet<QString> names;
  for (const QString& piece : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) names.insert(piece);
  return names;
}

bool selected(const QString& name, const std::optional<QSet<QString>>& filter) {
  // With no filter every page passes. "_" pages pass any filter, so resets still run between
  // selected pages: filter {"done"} still runs "_speed-reset".
  return !filter || filter->contains(name) || name.startsWith(QLatin1Char('_'));
}

QStringList unknownNames(const std::optional<QSet<QString>>& filter, const QStringList& captured) {
  QStringList unknown;
  if (!filter) return unknown;
  for (const QString& name : *filter)
    if (name != QLatin1String("settings") && !captured.contains(name)) unknown << name;
  // The names are sorted because the set's iteration order is unspecified; with no filter there is
  // nothing unknown.
  unknown.sort();
  return unknown;
}

}  // namespace sorvel::kit::Snapshot
