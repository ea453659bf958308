// The snapshot run's page list, filter and presets, the sample history, the
// module reset, and the layout-probe file.
#include "kit/devtools/snapshot_pages.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fake_engine.h"
#include "fake_permissions.h"
#include "own_machine.h"
#include "kit/automation/game_watcher.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/wall_clock.h"
#include "kit/devtools/layout_file.h"
#include "kit/samples/samples.h"
#include "kit/shell/app_model.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;
using testing::FakeEngine;

class SnapshotPagesTest : public ::testing::Test {
 protected:
  // Settings is built before Feedback, which takes it by reference, and both before makeModel,
  // which passes their raw pointers into the services. Members are declared settings, then
  // feedback, then model, so the model is destroyed before the two it points to.
  SnapshotPagesTest() {
    testing::writeFile(dir.filePath(QStringLiteral("settings.json")), "{}");
    settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
    feedback = std::make_unique<Feedback>(*settings, std::make_shared<SoundLog>());
    makeModel();
  }
  // The app model takes in the run it is part of (a snapshot run, a test
  // store) when it is made.
  void makeModel() {
    // The old model is destroyed first, so two models over the same store path never exist at
    // once.
    model.reset();
    AppServices services =
        machine.services(settings.get(), feedback.get(), std::make_shared<testing::FakePermissions>());
    // The store path depends only on the test's directory, so a remade model opens the same store
    // again.
    model = std::make_unique<AppModel>(HistoryStore::open(storePath()), fake.client(), services);
  }
  QString storePath() const { return dir.filePath(QStringLiteral("Sorvel.store")); }
  // Pages are rebuilt from `hooks` on every call, and only the first page whose name matches
  // exactly is prepared. An unknown name records a nonfatal failure and the test carries on.
  void run(const QString& name) {
    for (const auto& page : Snapshot::pages(hooks))
      if (page.name == name) return page.prepare(*model);
    ADD_FAILURE() << "no page " << name.toStdString();
  }

  FakeEngine fake;
  QTemporaryDir dir{QStringLiteral("/tmp/snapshot-pages-XXXXXX")};
  testing::OwnMachine machine;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Feedback> feedback;
  std::unique_ptr<AppModel> model;
  QStringList widgetCalls;
  // The first hook logs each widget page shown by its name and the second logs "close", so tests
  // can compare the whole sequence in order.
  Snapshot::WidgetHooks hooks{[this](WidgetPage page, AppModel&) { widgetCalls << toString(page); },
                              [this] { widgetCalls << QStringLiteral("close"); }};
};

// pageFilter splits on commas only. No value gives no filter, so every page is selected, while
// ",," gives an empty set and "a, b" keeps the space in " b".
TEST(SnapshotFilter, SplitAtCommasNeverTrimmed) {
  struct Case {
    QString value;
    std::optional<QSet<QString>> filter;
  };
  const Case cases[] = {
      {QString(), std::nullopt},
      {QStringLiteral(",,"), QSet<QString>{}},  // an empty filter: nothing captured
      {QStringLiteral("a, b"), QSet<QString>{"a", " b"}},
      {QStringLiteral("settings"), QSet<QString>{"settings"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Snapshot::pageFilter(c.value), c.filter) << c.value.toStdString();

  const QSet<QString> only{QStringLiteral("menubar-cpu")};
  // Matching is by whole name: a filter holding "menubar-cpu" does not select "menubar".
  EXPECT_TRUE(Snapshot::selected(QStringLiteral("menubar-cpu"), only));
  EXPECT_FALSE(Snapshot::selected(QStringLiteral("menubar"), only));
  EXPECT_TRUE(Snapshot::selected(QStringLiteral("_clear"), only));  // preparing pages always run
  EXPECT_TRUE(Snapshot::selected(QStringLiteral("tuneup"), std::nullopt));
  EXPECT_TRUE(Snapshot::selected(QStringLiteral("_clear"), QSet<QString>{}));

  const QStringList captured{QStringLiteral("tuneup"), QStringLiteral("menubar")};
  // Here " menubar" and "nope" are reported in that order, while "settings" is not reported even
  // though it is absent from `captured`. An empty or absent filter reports nothing.
  EXPECT_EQ(Snapshot::unknownNames(QSet<QString>{"tuneup", " menubar", "settings", "nope"}, captured),
            (QStringList{" menubar", "nope"}));
  EXPECT_TRUE(Snapshot::unknownNames(QSet<QString>{}, captured).isEmpty());
  EXPECT_TRUE(Snapshot::unknownNames(std::nullopt, captured).isEmpty());
}

TEST_F(SnapshotPagesTest, PagesInRunOrderWithTheirPreparingSteps) {
  QStringList names;
  for (const auto& page : Snapshot::pages(hooks)) names << page.name;
  // Indices 0 to 10 are the module pages, 11 to 17 the cleanup and speed states ending with
  // "_speed-reset", and 18 to 24 the seven pages after it.
  EXPECT_EQ(names.mid(0, 11), (QStringList{"tuneup", "cleanup", "protection", "speed", "automation", "apps",
                                           "clutter", "spacemap", "cloud", "tools", "activity"}));
  EXPECT_EQ(names.mid(11, 7), (QStringList{"tuneup-scanning", "tuneup-results", "cleanup-results", "done",
                                           "speed-results", "speed-done", "_speed-reset"}));
  EXPECT_EQ(names.mid(names.indexOf("_speed-reset") + 1, 7),
            (QStringList{"spacemap-results", "clutter-large", "clutter-duplicates", "clutter-done", "apps-results",
                         "apps-done", "protection-results"}));
  // With 48 names, "_modules-reset" sits at 36 and eleven names follow it, so indices 25 to 35 end
  // with "automation-done" but their order is not checked here.
  EXPECT_EQ(names.size(), 48);
  EXPECT_EQ(names.indexOf("_modules-reset"), names.indexOf("automation-done") + 1);
  EXPECT_EQ(names.mid(names.indexOf("_modules-reset") + 1),
            (QStringList{"onboarding-welcome", "onboarding-diskAccess", "onboarding-notifications",
                         "onboarding-menuBar", "onboarding-accessibility", "menubar", "menubar-memory", "menubar-cpu",
                         "menubar-disk", "menubar-devices", "_clear"}));
  // removeDuplicates returns how many it dropped, so 0 means every page name is unique.
  EXPECT_EQ(names.removeDuplicates(), 0);
  // "_clear" is run as a page but never captured, so it is left out of the captured names.
  EXPECT_FALSE(Snapshot::capturedNames(hooks).contains(QStringLiteral("_clear")));
}

TEST_F(SnapshotPagesTest, CleanupPresetsAndTheWidgetPages) {
  run(QStringLiteral("tuneup-scanning"));
  // `s` stays bound to the model's session, and the checks after each later run rely on it showing
  // that run's state.
  const CleanupSession& s = model->session();
  EXPECT_EQ(model->module(), Module::tuneup);
  EXPECT_EQ(s.phase(), CleanupPhase::scanning());
  EXPECT_EQ(s.foundBytes(), 7'350'000'000u);
  EXPECT_EQ(s.status(), QStringLiteral("Datos derivados de Xcode"));
  EXPECT_EQ(s.health(), SampleReport::health(HealthStatus::good));

  run(QStringLiteral("cleanup-results"));
  EXPECT_EQ(model->module(), Module::cleanup);
  EXPECT_EQ(s.focusedRuleID(), QStringLiteral("system.user_caches"));
  EXPECT_EQ(s.selection(), CleanupSelection(SampleReport::report()));
  EXPECT_EQ(s.progress(), 0.0);

  run(QStringLiteral("done"));
  EXPECT_EQ(s.cleanReport(), SampleReport::clean());
  // After "done" the clean report is set and the scan report is gone.
  EXPECT_FALSE(s.report());

  run(QStringLiteral("clutter-duplicates"));
  EXPECT_EQ(model->module(), Module::clutter);
  EXPECT_EQ(model->clutter().tab(), ClutterTab::duplicates);
  EXPECT_TRUE(model->clutter().phase().is(ClutterPhaseKind::ready));
  run(QStringLiteral("apps-done"));
  EXPECT_EQ(model->module(), Module::apps);
  EXPECT_TRUE(model->apps().phase().is(AppsPhaseKind::done));
  EXPECT_FALSE(model->apps().outcomes().empty());

  run(QStringLiteral("onboarding-menuBar"));
  EXPECT_EQ(model->onboarding(), OnboardingStep::menuBar);
  EXPECT_FALSE(model->onboardingIsSingle());
  // An onboarding page also sets the cleanup session back to idle.
  EXPECT_EQ(s.phase(), CleanupPhase::idle());
  run(QStringLiteral("menubar-disk"));
  EXPECT_FALSE(model->onboarding());
  run(QStringLiteral("_clear"));
  // Only "menubar-disk" and "_clear" reached the hooks: every earlier page in this test made no
  // widget call.
  EXPECT_EQ(widgetCalls, (QStringList{"disk", "close"}));
}

TEST_F(SnapshotPagesTest, TheModuleResetSparesBusySessions) {
  // Clutter is left trashing with a selection, apps scanning, and cloud ready with a report shown,
  // so the reset meets busy and idle sessions alike.
  model->clutter().setPhase(ClutterPhaseKind::trashing);
  model->clutter().setSelection({QStringLiteral("/a")});
  model->cloud().setPhase(CloudPhaseKind::ready);
  model->cloud().show(CloudPhaseKind::ready, false);
  model->apps().setPhase(AppsPhaseKind::scanning);
  model->protection().setPhase(ProtectionPhaseKind::scanning);
  model->automation().setPhase(AutomationPhaseKind::applying);
  model->gameWatcher().show(true);
  Snapshot::resetModules(*model);
  // The game watcher's session is dropped and cloud goes back to idle without its report, while
  // the busy clutter and apps keep their phase and selection.
  EXPECT_FALSE(model->gameWatcher().session());
  EXPECT_TRUE(model->clutter().phase().is(ClutterPhaseKind::trashing));
  EXPECT_EQ(model->clutter().selection().size(), 1);
  EXPECT_TRUE(model->apps().phase().is(AppsPhaseKind::scanning));
  EXPECT_TRUE(model->cloud().phase().is(CloudPhaseKind::idle));
  EXPECT_FALSE(model->cloud().report());
  // These two are reset in any state.
  EXPECT_TRUE(model->protection().phase().is(ProtectionPhaseKind::idle));
  EXPECT_TRUE(model->automation().phase().is(AutomationPhaseKind::idle));
}

TEST_F(SnapshotPagesTest, TheGameModePageShowsAutoOnButWatchesNothing) {
  // Both variables must be set before makeModel, because the model takes in its run when it is
  // made.
  EnvVar store("APP_STORE", storePath().toUtf8());
  EnvVar snapshot("APP_SNAPSHOT", dir.filePath(QStringLiteral("shots")).toUtf8());
  makeModel();
  run(QStringLiteral("automation-gamemode"));
  EXPECT_EQ(model->automation().tab(), AutomationTab::gameMode);
  EXPECT_TRUE(model->gameWatcher().isAuto());
  // A launch during the run must not hand the real machine to game mode.
  EXPECT_FALSE(model->gameWatcher().isWatching());
  // Even an explicit request to watch leaves the watcher idle during the snapshot run.
  model->gameWatcher().watch(true);
  EXPECT_FALSE(model->gameWatcher().isWatching());
}

TEST_F(SnapshotPagesTest, TheSampleHistoryOnlyFillsAnEmptyTestStore) {
  {
    // With APP_STORE empty, the run has no test store and no sample records are added.
    EnvVar store("APP_STORE", QByteArray());
    Snapshot::insertSampleHistory(*model);
    EXPECT_TRUE(model->container().records().empty());
  }
  EnvVar store("APP_STORE", storePath().toUtf8());
  const QDateTime now(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
  // A fixed clock makes the record dates exact: the last record is dated 48 days before `now`.
  WallClock::Fixed clock(now);
  run(QStringLiteral("activity"));
  EXPECT_EQ(model->module(), Module::activity);
  const auto records = model->container().records();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records.front().freedBytes, 12'400'000'000);
  EXPECT_EQ(records.front().removed, 11);
  EXPECT_EQ(records.back().freedBytes, 5'200'000'000);
  EXPECT_EQ(records.back().date, now.addDays(-48));
  run(QStringLiteral("activity"));  // the dark pass finds them
  // The second run still finds six records, so records already in the store are not added again.
  EXPECT_EQ(model->container().records().size(), 6u);
}

TEST(LayoutFile, SortedKeysTiesByKindAndNameNoEdgeWhenAbsent) {
  // With no probes, the output still has an empty probes array and a window object. Keys are in
  // sorted order (height before width), indented by four spaces, with a closing newline.
  EXPECT_EQ(LayoutFile::encode({}, 380, 628), QByteArray("{\n    \"probes\": [\n    ],\n    \"window\": {\n"
                                                          "        \"height\": 628,\n        \"width\": 380\n    }\n}\n"));
  using K = LayoutFile::Kind;
  // The numbers are inset, x, y, width and height, as the encoded page below shows with "inset":
  // 32 and "height": 760.
  const LayoutFile::Probe page{K::area, "page", "page", std::nullopt, 32, 232, 0, 948, 760};
  const LayoutFile::Probe b{K::probe, "b", "page", QStringLiteral("lead"), 0, 264.5, 40, 10, 10};
  const LayoutFile::Probe a{K::probe, "a", "page", std::nullopt, 0, 264.5, 40, 10, 10};
  const LayoutFile::Probe first{K::probe, "z", "page", std::nullopt, 0, 300, 0, 1, 1};
  // Sorting is by y, then x, then kind and name. At y 0, "page" (x 232) comes before "z" (x 300).
  // At y 40, x 264.5, "a" and "b" are both probes, so the name decides.
  const auto order = LayoutFile::sorted({b, page, a, first});
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], page);   // y 0, x 232
  EXPECT_EQ(order[1], first);  // y 0, x 300
  EXPECT_EQ(order[2], a);      // equal places: by name
  EXPECT_EQ(order[3], b);
  // Within a probe the keys are alphabetical, and "edge" is written only for a probe that has one,
  // so it appears once.
  const QByteArray bytes = LayoutFile::encode({b, page}, 1180, 760);
  EXPECT_EQ(LayoutFile::encode({page, b}, 1180, 760), bytes);  // the same bytes whatever the store's order
  EXPECT_TRUE(bytes.contains("\"area\": \"page\",\n            \"height\": 760,\n            \"inset\": 32,\n"
                             "            \"kind\": \"area\",\n            \"name\": \"page\","));
  EXPECT_TRUE(bytes.contains("\"edge\": \"lead\""));
  EXPECT_TRUE(bytes.contains("\"x\": 264.5"));
  EXPECT_EQ(bytes.count("\"edge\""), 1);

  // Only the trailing ".png" becomes "-layout.json", in the same folder; the ".png" inside the
  // folder name stays.
  EXPECT_EQ(LayoutFile::pathFor(QStringLiteral("/tmp/shots.png.d/menubar-dark.png")),
            QStringLiteral("/tmp/shots.png.d/menubar-dark-layout.json"));
  QTemporaryDir dir;
  // write returns false when the file was written, with the same bytes encode gives, and true when
  // it could not be, as with a missing folder.
  EXPECT_FALSE(LayoutFile::write(dir.filePath(QStringLiteral("a-layout.json")), {page}, 10, 10));
  EXPECT_EQ(testing::readFile(dir.filePath(QStringLiteral("a-layout.json"))), LayoutFile::encode({page}, 10, 10));
  EXPECT_TRUE(LayoutFile::write(dir.filePath(QStringLiteral("missing/a-layout.json")), {page}, 10, 10));
}

}  // namespace
}  // namespace sorvel::kit
