// How the sessions read on the module pages, the sidebar and the action orb;
// the hold of finished work; the command states, the confirmations' texts,
// the quit rule and the start-up task.
#include "kit/shell/page_stage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>

#include "fake_engine.h"
#include "fake_permissions.h"
#include "own_machine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/devtools/startup_task.h"
#include "kit/samples/samples.h"
#include "kit/shell/app_commands.h"
#include "kit/shell/app_model.h"
#include "kit/shell/orb_spec.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;
using testing::FakeEngine;
using testing::waitUntil;

// Fixture for the PageStage, OrbSpec, AppCommands and StartupTask tests: a temporary folder holds
// an empty settings file and the history store, and the AppModel runs on the fake engine's client
// with services from the test machine.
class PageStageTest : public ::testing::Test {
 protected:
  // Writing "{}" before Settings opens it leaves every key missing, so each setting reads as its
  // default; the quit test relies on menuBarEnabled being missing.
  PageStageTest() {
    testing::writeFile(dir.filePath(QStringLiteral("settings.json")), "{}");
    settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
    feedback = std::make_unique<Feedback>(*settings, std::make_shared<SoundLog>());
    AppServices services = machine.services(settings.get(), feedback.get(), std::make_shared<testing::FakePermissions>());
    model = std::make_unique<AppModel>(HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store"))),
                                       fake.client(), services);
  }
  // PageStage::stage applied to the fixture's model.
  StagePhase stage(Module m) const { return PageStage::stage(*model, m); }

  // Members are built in declaration order and destroyed in reverse, so model goes first and is
  // gone before feedback, settings, the temporary folder and the fake engine.
  FakeEngine fake;
  QTemporaryDir dir;
  testing::OwnMachine machine;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Feedback> feedback;
  std::unique_ptr<AppModel> model;
};

// Every row changes one session on the same model and then reads its module's stage; rows are not
// undone, so the cleanup and tuneup rows all act on the one cleanup session that both modules
// read.
TEST_F(PageStageTest, EverySessionPhaseMapsToItsStage) {
  using S = StagePhase;
  // The module to read, the change to make before reading, and the stage that change must give.
  struct Row {
    Module module;
    std::function<void(AppModel&)> set;
    S expected;
  };
  const std::vector<Row> rows{
      {Module::cleanup, [](AppModel& m) { m.session().setPhase(CleanupPhase::cleaning()); }, S::busy},
      {Module::tuneup, [](AppModel& m) { m.session().setPhase(CleanupPhase::done()); }, S::done},
      {Module::tuneup, [](AppModel& m) { m.session().setPhase(CleanupPhase::failed("x")); }, S::failed},
      {Module::protection, [](AppModel& m) { m.protection().setPhase(ProtectionPhaseKind::ready); }, S::results},
      {Module::speed, [](AppModel& m) { m.maintenance().setPhase(MaintenancePhaseKind::running); }, S::busy},
      {Module::speed, [](AppModel& m) { m.maintenance().setPhase(MaintenancePhaseKind::done); }, S::done},
      {Module::automation, [](AppModel& m) { m.automation().setPhase(AutomationPhaseKind::loading); }, S::busy},
      {Module::apps, [](AppModel& m) { m.apps().setPhase(AppsPhaseKind::removing); }, S::busy},
      {Module::clutter, [](AppModel& m) { m.clutter().setPhase(ClutterPhaseKind::ready); }, S::results},
      // Moving the map's selection to the Trash keeps its results on screen.
      {Module::spacemap, [](AppModel& m) { m.spaceMap().setPhase(SpaceMapPhaseKind::trashing); }, S::results},
      {Module::cloud, [](AppModel& m) { m.cloud().setPhase(CloudPhaseKind::freeing); }, S::busy},
      {Module::tools, [](AppModel&) {}, S::results},
      {Module::activity, [](AppModel&) {}, S::results},
  };
  // On a failure the module's raw value is printed, which tells the rows apart.
  for (const Row& row : rows) {
    row.set(*model);
    EXPECT_EQ(stage(row.module), row.expected) << modules::rawValue(row.module).toStdString();
  }
}

// A scan at 0.4 gives the same busy(0.4) badge to tuneup and cleanup because both read
// model->session(); apps scanning is busy with no fraction; spacemap trashing shows ready,
// matching its results stage; a finished cloud run and modules with no work get no badge.
TEST_F(PageStageTest, BadgesFollowTheStageAndTheTwoCleaningRowsShareOne) {
  model->session().setPhase(CleanupPhase::scanning());
  model->session().setProgress(0.4);
  EXPECT_EQ(PageStage::badge(*model, Module::tuneup), SidebarBadge::busy(0.4));
  EXPECT_EQ(PageStage::badge(*model, Module::cleanup), SidebarBadge::busy(0.4));
  model->apps().setPhase(AppsPhaseKind::scanning);
  EXPECT_EQ(PageStage::badge(*model, Module::apps), SidebarBadge::busy());
  model->spaceMap().setPhase(SpaceMapPhaseKind::trashing);
  EXPECT_EQ(PageStage::badge(*model, Module::spacemap), SidebarBadge::ready());
  model->cloud().setPhase(CloudPhaseKind::done);
  EXPECT_EQ(PageStage::badge(*model, Module::cloud), std::nullopt);
  EXPECT_EQ(PageStage::badge(*model, Module::tools), std::nullopt);
  EXPECT_EQ(PageStage::badge(*model, Module::activity), std::nullopt);
  EXPECT_EQ(PageStage::badge(*model, Module::protection), std::nullopt);
}

// Tools and activity never get the orb; automation has it while idle, and once ready it keeps it
// only on the recommended and settings tabs.
TEST_F(PageStageTest, AutomationLosesTheOrbOnlyOnItsQuietTabsWithResults) {
  EXPECT_FALSE(PageStage::showsOrb(*model, Module::tools));
  EXPECT_FALSE(PageStage::showsOrb(*model, Module::activity));
  auto& a = model->automation();
  a.setTab(AutomationTab::backups);
  EXPECT_TRUE(PageStage::showsOrb(*model, Module::automation));  // idle: the orb starts the work
  a.setPhase(AutomationPhaseKind::ready);
  // Each pair is a tab and whether the orb shows there, all checked in the ready phase.
  for (auto [tab, shows] : std::vector<std::pair<AutomationTab, bool>>{{AutomationTab::recommended, true},
                                                                      {AutomationTab::settings, true},
                                                                      {AutomationTab::gameMode, false},
                                                                      {AutomationTab::lighten, false},
                                                                      {AutomationTab::backups, false}}) {
    a.setTab(tab);
    EXPECT_EQ(PageStage::showsOrb(*model, Module::automation), shows);
  }
}

// The title comes from the phase, the status and progress from the session, and the found bytes
// only while scanning: 5000 while analysing, nullopt while cleaning.
TEST_F(PageStageTest, BusyWordsNameTheWorkUnderWay) {
  auto& s = model->session();
  s.setPhase(CleanupPhase::scanning());
  s.setStatus(QStringLiteral("Cachés"));
  s.setProgress(0.25);
  s.setFoundBytes(5000);
  EXPECT_EQ(PageStage::busyWords(*model, Module::tuneup),
            (BusyWords{QStringLiteral("Analizando…"), QStringLiteral("Cachés"), 0.25, 5000}));
  s.setPhase(CleanupPhase::cleaning());
  EXPECT_EQ(PageStage::busyWords(*model, Module::cleanup),
            (BusyWords{QStringLiteral("Limpiando…"), QStringLiteral("Cachés"), 0.25, std::nullopt}));
  // During the hold after a clean: a full bar and the title of the clean.
  s.setPhase(CleanupPhase::done());
  EXPECT_EQ(PageStage::busyWords(*model, Module::cleanup).progress, 1.0);
  EXPECT_EQ(PageStage::busyWords(*model, Module::cleanup).title, QStringLiteral("Limpiando…"));

  // A running maintenance shows a fixed password warning and not a session status.
  model->maintenance().setPhase(MaintenancePhaseKind::running);
  EXPECT_EQ(PageStage::busyWords(*model, Module::speed).status, QStringLiteral("macOS puede pedirte tu contraseña"));
  // A finished uninstall still carries the removal title, like the clean in its hold.
  model->apps().setPhase(AppsPhaseKind::done);
  EXPECT_EQ(PageStage::busyWords(*model, Module::apps).title, QStringLiteral("Desinstalando…"));
  model->spaceMap().setFilesSeen(6310);
  EXPECT_EQ(PageStage::busyWords(*model, Module::spacemap).status, QStringLiteral("6310 archivos revisados"));
  // 6310 is shown ungrouped while 12345 becomes "12.345", so a dot separator shows up at five
  // digits.
  model->spaceMap().setFilesSeen(12345);
  EXPECT_EQ(PageStage::busyWords(*model, Module::spacemap).status, QStringLiteral("12.345 archivos revisados"));
}

// Clutter has outcome words before any result: zero items and zero bytes freed.
TEST_F(PageStageTest, DoneWordsOfClutterAndCloudCountWhatMoved) {
  auto clutter = PageStage::outcomeWords(*model, Module::clutter);
  ASSERT_TRUE(clutter);
  EXPECT_EQ(clutter->caption, QStringLiteral("0 elementos en la Papelera, por si los necesitas."));
  EXPECT_EQ(clutter->freed, 0u);
  // One path in the report's first list gives the singular "1 elemento".
  model->clutter().setResult(TrashReport{{QStringLiteral("/a")}, {}, 10});
  EXPECT_EQ(PageStage::outcomeWords(*model, Module::clutter)->caption,
            QStringLiteral("1 elemento en la Papelera, por si los necesitas."));
  // Two paths in each list give a caption of 2 and failures of 2, along with a failure text; apps
  // has no outcome words at all.
  model->cloud().setResult(CloudEvictResult{40, {QStringLiteral("/a"), QStringLiteral("/b")},
                                            {QStringLiteral("/c"), QStringLiteral("/d")}});
  auto cloud = PageStage::outcomeWords(*model, Module::cloud);
  EXPECT_EQ(cloud->caption, QStringLiteral("2 archivos siguen en la nube, sin ocupar espacio en tu Mac."));
  EXPECT_EQ(cloud->failures, 2);
  EXPECT_EQ(cloud->failureText,
            QStringLiteral("2 archivos no se pudieron liberar: estaban abiertos o su app de la nube no lo permitió."));
  EXPECT_FALSE(PageStage::outcomeWords(*model, Module::apps));
}

// The failure text is the message passed to failed(), and only a failed phase has one.
TEST_F(PageStageTest, FailureTextOnlyWhileFailed) {
  EXPECT_EQ(PageStage::failure(*model, Module::clutter), std::nullopt);
  model->clutter().setPhase(ClutterPhase::failed(QStringLiteral("sin permiso")));
  EXPECT_EQ(PageStage::failure(*model, Module::clutter), QStringLiteral("sin permiso"));
  EXPECT_EQ(PageStage::failure(*model, Module::tools), std::nullopt);
}

// ---- The hold --------------------------------------------------------------

TEST(StageHold, FinishedWorkStaysOnScreenThenGivesWay) {
  // follow takes the target stage and whether reduced motion is on; the first stage is shown at
  // once because there is nothing on screen to hold.
  StageHold hold;
  hold.follow(StagePhase::busy, false);
  EXPECT_EQ(hold.shown(), StagePhase::busy);  // the first stage at once
  QElapsedTimer clock;
  clock.start();
  // From busy to results with motion allowed, the busy stage stays on screen for a while.
  hold.follow(StagePhase::results, false);
  EXPECT_EQ(hold.shown(), StagePhase::busy);
  hold.follow(StagePhase::results, false);  // told again (another field changed): the wait goes on
  // Allows up to 10 s for results to appear, then checks that at least 440 ms passed, which shows
  // the hold was not restarted or dropped.
  ASSERT_TRUE(waitUntil([&] { return hold.shown() == StagePhase::results; }, 10000));
  EXPECT_GE(clock.elapsed(), 440);
}

TEST(StageHold, InstantUnderReducedMotionAndForEveryOtherChange) {
  StageHold hold;
  // With reduced motion busy to done switches at once; without it busy to idle does too, because
  // only finished work (results, done) is held here.
  hold.follow(StagePhase::busy, true);
  hold.follow(StagePhase::done, true);
  EXPECT_EQ(hold.shown(), StagePhase::done);
  hold.follow(StagePhase::busy, false);
  hold.follow(StagePhase::idle, false);  // a cancelled scan: the intro at once
  EXPECT_EQ(hold.shown(), StagePhase::idle);
}

TEST(StageHold, ANewStageDuringTheWaitDecidesAgain) {
  StageHold hold;
  QStringList seen;
  // Each shownChanged signal records the stage now shown, so the list shows exactly which stages
  // appeared.
  QObject::connect(&hold, &StageHold::shownChanged, [&] { seen << QString::number(int(*hold.shown())); });
  hold.follow(StagePhase::busy, false);
  hold.follow(StagePhase::done, false);
  // idle arrives while done is still being held, is shown at once, and replaces the pending done.
  hold.follow(StagePhase::idle, false);
  EXPECT_EQ(hold.shown(), StagePhase::idle);
  // A predicate that never holds just runs the event loop for 600 ms, which is longer than the
  // hold.
  waitUntil([] { return false; }, 600);
  EXPECT_EQ(hold.shown(), StagePhase::idle);  // never done
  // Only two signals: busy, then idle; the dropped done never emitted one.
  EXPECT_EQ(seen, (QStringList{QString::number(int(StagePhase::busy)), QString::number(int(StagePhase::idle))}));
}

// ---- The orb ---------------------------------------------------------------

TEST_F(PageStageTest, OrbSpecFollowsEachModulesPhase) {
  // OrbSpec fields in order: label, optional progress, enabled, action.
  const auto spec = [&](Module m) { return OrbSpec::of(*model, m); };
  EXPECT_EQ(spec(Module::tuneup), (OrbSpec{QStringLiteral("Analizar"), {}, true, OrbAction::primary}));
  model->session().setPhase(CleanupPhase::scanning());
  model->session().setProgress(0.5);
  // Stopping a cleanup scan keeps the primary action and shows the real progress.
  EXPECT_EQ(spec(Module::cleanup), (OrbSpec{QStringLiteral("Detener"), 0.5, true, OrbAction::primary}));
  model->session().setPhase(CleanupPhase::results());
  // In results with no selection "Limpiar" is disabled.
  EXPECT_EQ(spec(Module::tuneup), (OrbSpec{QStringLiteral("Limpiar"), {}, false, OrbAction::primary}));

  model->protection().setPhase(ProtectionPhaseKind::scanning);
  // Progress -1.0 is the endless ring that goes with "Espera" and the wait action.
  EXPECT_EQ(spec(Module::protection), (OrbSpec{QStringLiteral("Espera"), -1.0, true, OrbAction::wait}));
  model->maintenance().setPhase(MaintenancePhaseKind::ready);
  // Ready maintenance with no task chosen is disabled; choosing dns enables "Ejecutar".
  EXPECT_FALSE(spec(Module::speed).enabled);
  model->maintenance().setSelected({MaintenanceTask::dns});
  EXPECT_EQ(spec(Module::speed), (OrbSpec{QStringLiteral("Ejecutar"), {}, true, OrbAction::apply}));
  model->apps().setPhase(AppsPhaseKind::ready);
  model->apps().setSelected({QStringLiteral("a")});
  // Uninstall only asks for confirmation; it does not remove anything.
  EXPECT_EQ(spec(Module::apps), (OrbSpec{QStringLiteral("Desinstalar"), {}, true, OrbAction::confirmUninstall}));
  model->spaceMap().setPhase(SpaceMapPhaseKind::ready);
  EXPECT_EQ(spec(Module::spacemap).label, QStringLiteral("Volver a medir"));
  model->spaceMap().setSelection({QStringLiteral("/x")});
  // The spacemap label depends on whether anything is selected, not on the phase.
  EXPECT_EQ(spec(Module::spacemap).label, QStringLiteral("A la Papelera"));
  model->cloud().setPhase(CloudPhaseKind::ready);
  // Cloud ready without a report is a disabled "Liberar"; setting a report, even an empty one,
  // changes the label to "Volver a buscar".
  EXPECT_EQ(spec(Module::cloud), (OrbSpec{QStringLiteral("Liberar"), {}, false, OrbAction::apply}));
  model->cloud().setReport(CloudReport{});
  EXPECT_EQ(spec(Module::cloud).label, QStringLiteral("Volver a buscar"));
  model->clutter().setPhase(ClutterPhaseKind::scanning);
  // A clutter scan is stopped with cancel and an endless ring, where a cleanup scan uses primary
  // with real progress.
  EXPECT_EQ(spec(Module::clutter), (OrbSpec{QStringLiteral("Detener"), -1.0, true, OrbAction::cancel}));
  model->automation().setPhase(AutomationPhase::failed(QStringLiteral("x")));
  EXPECT_EQ(spec(Module::automation).label, QStringLiteral("Reintentar"));
}

// "Espera" always turns an endless ring; only where nothing about the work
// may be pressed is it disabled as well.
TEST_F(PageStageTest, EsperaIsDisabledWhileAppsAreRemovedAndAutomationWorks) {
  // name labels each case's failures through SCOPED_TRACE.
  struct Case {
    const char* name;
    Module module;
    std::function<void(AppModel&)> phase;
    bool enabled;
  };
  const Case cases[] = {
      {"apps being removed", Module::apps, [](AppModel& m) { m.apps().setPhase(AppsPhaseKind::removing); }, false},
      {"automation loading", Module::automation,
       [](AppModel& m) { m.automation().setPhase(AutomationPhaseKind::loading); }, false},
      {"automation applying", Module::automation,
       [](AppModel& m) { m.automation().setPhase(AutomationPhaseKind::applying); }, false},
      {"clutter moving to the Trash", Module::clutter,
       [](AppModel& m) { m.clutter().setPhase(ClutterPhaseKind::trashing); }, true},
      {"protection checking", Module::protection,
       [](AppModel& m) { m.protection().setPhase(ProtectionPhaseKind::scanning); }, true},
  };
  // The cases change different sessions, one per module, or change a session again before reading
  // it, so sharing one model is harmless.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.phase(*model);
    // Every case expects the same wait spec with the endless ring; only enabled changes between
    // them.
    EXPECT_EQ(OrbSpec::of(*model, c.module), (OrbSpec{QStringLiteral("Espera"), -1.0, c.enabled, OrbAction::wait}));
  }
}

TEST_F(PageStageTest, OrbActionsRaiseTheConfirmationAndResetTheirSession) {
  model->apps().setPhase(AppsPhaseKind::ready);
  // Only the model's confirmUninstall flag changes; the apps session stays ready.
  OrbSpec::perform(*model, Module::apps, OrbAction::confirmUninstall);
  EXPECT_TRUE(model->confirmUninstall());
  EXPECT_TRUE(model->apps().phase().is(AppsPhaseKind::ready));  // nothing removed before the confirmation

  auto& a = model->automation();
  a.setPhase(AutomationPhaseKind::done);
  a.setReport(SampleAutomation::report());
  // Reset brings automation back to ready, not idle, moves it to the settings tab and clears the
  // report.
  OrbSpec::perform(*model, Module::automation, OrbAction::reset);
  EXPECT_TRUE(a.phase().is(AutomationPhaseKind::ready));
  EXPECT_EQ(a.tab(), AutomationTab::settings);
  EXPECT_FALSE(a.report());

  auto& c = model->clutter();
  c.setPhase(ClutterPhaseKind::trashing);
  // While trashing the reset does nothing; once done it returns clutter to idle and clears its
  // selection.
  OrbSpec::perform(*model, Module::clutter, OrbAction::reset);  // ignored while it works
  EXPECT_TRUE(c.phase().is(ClutterPhaseKind::trashing));
  c.setPhase(ClutterPhaseKind::done);
  c.setSelection({QStringLiteral("/a")});
  OrbSpec::perform(*model, Module::clutter, OrbAction::reset);
  EXPECT_TRUE(c.phase().is(ClutterPhaseKind::idle));
  EXPECT_TRUE(c.selection().isEmpty());
}

// ---- Commands and confirmations ---------------------------------------------

TEST_F(PageStageTest, CommandStatesFollowTheCleanupSession) {
  // At idle analyze is allowed and stop is not; cleaning turns both around.
  auto& s = model->session();
  EXPECT_TRUE(AppCommands::canAnalyze(s));
  EXPECT_FALSE(AppCommands::canStop(s));
  s.setPhase(CleanupPhase::cleaning());
  EXPECT_FALSE(AppCommands::canAnalyze(s));
  EXPECT_TRUE(AppCommands::canStop(s));  // a clean stops as well as a scan
  s.setPhase(CleanupPhase::results());
  s.setReport(SampleReport::report());
  s.setSelection(CleanupSelection{});
  EXPECT_FALSE(AppCommands::canClean(s));  // an empty selection
  // A selection built from the sample report is enough to allow a clean, while an empty one is
  // not.
  s.setSelection(CleanupSelection(*s.report()));
  EXPECT_TRUE(AppCommands::canClean(s));
}

TEST_F(PageStageTest, CleanConfirmationSaysWhatHappensToTheSelection) {
  auto& s = model->session();
  // With no report the title shows 0 B and the message is empty.
  EXPECT_EQ(AppCommands::cleanConfirmTitle(s), QStringLiteral("¿Limpiar 0 B?"));
  EXPECT_EQ(AppCommands::cleanConfirmMessage(s), QString());
  // Every rule has 1,234,000,000 bytes, so the totals are easy to check: one rule gives "1,2 GB"
  // and four give 4,936,000,000, shown as "4,9 GB", in decimal units with a comma.
  const auto rule = [](const char* id, RuleCategory category, Disposal disposal) {
    RuleReport r;
    r.ruleId = QString::fromLatin1(id);
    r.category = category;
    r.disposal = disposal;
    r.bytes = 1234000000;
    return r;
  };
  ScanReport report;
  report.rules = {rule("caches", RuleCategory::systemJunk, Disposal::deleteItems),
                  rule("models-a", RuleCategory::ai, Disposal::trash),
                  rule("trash", RuleCategory::trash, Disposal::deleteItems),
                  rule("models-b", RuleCategory::ai, Disposal::trash)};
  s.setReport(report);
  CleanupSelection selection;
  selection.rules = {QStringLiteral("caches")};
  s.setSelection(selection);
  EXPECT_EQ(AppCommands::cleanConfirmTitle(s), QStringLiteral("¿Limpiar 1,2 GB?"));
  EXPECT_EQ(AppCommands::cleanConfirmMessage(s), QStringLiteral("Se borran cachés y registros que las apps vuelven a crear."));
  selection.rules = {QStringLiteral("caches"), QStringLiteral("models-a"), QStringLiteral("trash"),
                     QStringLiteral("models-b")};
  s.setSelection(selection);
  // There is one sentence for each kind of rule selected: deleted junk, emptied Trash, AI models
  // sent to the Trash. The two AI rules share one sentence, and it comes after the Trash sentence
  // even though models-a comes before trash in the report.
  EXPECT_EQ(AppCommands::cleanConfirmMessage(s),
            QStringLiteral("Se borran cachés y registros que las apps vuelven a crear. "
                           "Lo que está en la Papelera se borra para siempre. "
                           "Los modelos de IA van a la Papelera, por si los necesitas."));
  EXPECT_EQ(AppCommands::cleanConfirmTitle(s), QStringLiteral("¿Limpiar 4,9 GB?"));
}

TEST_F(PageStageTest, UninstallConfirmationCountsTheApps) {
  auto& a = model->apps();
  AppInfo one;
  one.id = QStringLiteral("one");
  one.bytes = 1234000000;
  a.setReport(AppsReport{{one}, one.bytes});
  a.setSelected({QStringLiteral("one")});
  // The size in the message comes from the one app's 1,234,000,000 bytes, shown as "1,2 GB".
  EXPECT_EQ(AppCommands::uninstallConfirmTitle(a), QStringLiteral("¿Desinstalar 1 app?"));
  EXPECT_EQ(AppCommands::uninstallConfirmMessage(a),
            QStringLiteral("Las apps y los restos marcados van a la Papelera (1,2 GB). Puedes recuperarlos desde allí."));
  // Two of the three ids are not in the report, yet the title still counts three, so it counts the
  // selected ids.
  a.setSelected({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  EXPECT_EQ(AppCommands::uninstallConfirmTitle(a), QStringLiteral("¿Desinstalar 3 apps?"));
}

// The second argument is whether a tray is available; here the app quits when there is no tray or
// the setting is false.
TEST_F(PageStageTest, ClosingTheWindowQuitsUnlessTheTrayKeepsTheAppReachable) {
  EXPECT_FALSE(AppCommands::quitsWhenMainWindowCloses(*settings, true));  // missing: the tray is on
  EXPECT_TRUE(AppCommands::quitsWhenMainWindowCloses(*settings, false));  // no tray on this desktop
  settings->set(SettingsKey::menuBarEnabled, false);
  EXPECT_TRUE(AppCommands::quitsWhenMainWindowCloses(*settings, true));
  settings->set(SettingsKey::menuBarEnabled, QStringLiteral("yes"));  // not a boolean: the default
  EXPECT_FALSE(AppCommands::quitsWhenMainWindowCloses(*settings, true));
}

// ---- Start-up task -----------------------------------------------------------

TEST_F(PageStageTest, StartupTaskAsksForHealthAndGamesAndShowsOnboarding) {
  // APP_SNAPSHOT is set empty so the run takes the ordinary start-up path.
  EnvVar snapshot("APP_SNAPSHOT", QByteArray());
  // Arguments are the command line and a finish callback, left empty here.
  StartupTask task({QStringLiteral("Sorvel")}, {});
  // run returns the messages to show, and there are none here; onboarding opens at its welcome
  // step.
  EXPECT_TRUE(task.run(*model, {}).isEmpty());
  EXPECT_EQ(model->onboarding(), OnboardingStep::welcome);
  // The engine work starts asynchronously, so the test waits until the fake engine has been asked
  // for both the system and games jobs.
  ASSERT_TRUE(waitUntil([&] {
    const QStringList started = fake.started();
    return started.contains(QStringLiteral("system")) && started.contains(QStringLiteral("games"));
  }));
}

TEST_F(PageStageTest, TestRunsRefuseWithoutATestStoreOnceAndStartNothing) {
  EnvVar store("APP_STORE", QByteArray());
  EnvVar snapshot("APP_SNAPSHOT", QByteArray());
  QList<int> finished;
  // --selftest with APP_STORE empty must refuse; each exit code passed to the finish callback is
  // recorded.
  StartupTask task({QStringLiteral("Sorvel"), QStringLiteral("--selftest")}, [&](int s) { finished << s; });
  // The refusal comes back as the only message, finish gets 1, and selfTestExitCode reports the
  // same 1.
  EXPECT_EQ(task.run(*model, {}), QStringList{StartupTask::selfTestRefusal});
  EXPECT_EQ(finished, QList<int>{1});
  EXPECT_EQ(task.selfTestExitCode(), 1);
  // The task remembers that it ran, so a second run neither refuses nor finishes again.
  EXPECT_TRUE(task.run(*model, {}).isEmpty());  // a reopened window: not again
  EXPECT_EQ(finished, QList<int>{1});
  EXPECT_FALSE(model->onboarding());
  // Gives any delayed start 200 ms to show up in fake.started().
  waitUntil([] { return false; }, 200);
  EXPECT_TRUE(fake.started().isEmpty());
}

TEST_F(PageStageTest, SnapshotRunStartsOncePerProcess) {
  // A store file inside the temporary folder and APP_SNAPSHOT set to "1" choose the snapshot path.
  EnvVar store("APP_STORE", dir.filePath(QStringLiteral("s.store")).toUtf8());
  EnvVar snapshot("APP_SNAPSHOT", "1");
  StartupTask task({QStringLiteral("Sorvel")}, {});
  int runs = 0;
  // The injected snapshot run only counts its calls.
  task.setSnapshotRun([&](AppModel&, const std::function<void()>&) { ++runs; });
  task.run(*model, {});
  task.run(*model, {});
  // Two runs call the snapshot once, show no onboarding and start no engine jobs.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(model->onboarding());
  waitUntil([] { return false; }, 200);
  EXPECT_TRUE(fake.started().isEmpty());
}

}  // namespace
}  // namespace sorvel::kit
