#include "kit/shell/app_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

#include "fake_engine.h"
#include "fake_permissions.h"
#include "own_machine.h"
#include "kit/core/feedback.h"
#include "kit/core/quitting.h"
#include "kit/core/settings.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;
using testing::FakeEngine;
using testing::resultLine;
using testing::waitUntil;

class AppModelTest : public ::testing::Test {
 protected:
  AppModelTest() {
    fake.setStdout(QStringLiteral("rules"), resultLine(QStringLiteral("rules")));
    fake.setStdout(QStringLiteral("scan"), resultLine(QStringLiteral("scan_report")));
    fake.setStdout(QStringLiteral("clean"), resultLine(QStringLiteral("clean_report")));
    fake.setStdout(QStringLiteral("system"), resultLine(QStringLiteral("system")));
  }
  QString settingsPath() const { return dir.filePath(QStringLiteral("settings.json")); }
  std::unique_ptr<AppModel> makeModel(const QByteArray& settingsJson = "{}",
                                      const std::optional<EngineClient>& engine = std::nullopt) {
    testing::writeFile(settingsPath(), settingsJson);
    settings = std::make_unique<Settings>(settingsPath());
    feedback = std::make_unique<Feedback>(*settings, sounds);
    AppServices services = machine.services(settings.get(), feedback.get(), permissions);
    return std::make_unique<AppModel>(HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store"))),
                                      engine.value_or(fake.client()), services);
  }
  // The records on disk, as another reader of the store finds them; none
  // when it does not open.
  std::vector<CleanupRecord> storedRecords() const {
    const auto store = HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store")));
    EXPECT_TRUE(store);
    return store ? store->records() : std::vector<CleanupRecord>{};
  }
  void scanToResults(AppModel& model) {
    model.session().scan();
    ASSERT_TRUE(waitUntil([&] { return model.session().phase().is(CleanupPhase::Kind::results); }));
  }

  FakeEngine fake;
  QTemporaryDir dir;
  testing::OwnMachine machine;
  std::unique_ptr<Settings> settings;
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  std::unique_ptr<Feedback> feedback;
  std::shared_ptr<testing::FakePermissions> permissions = std::make_shared<testing::FakePermissions>();
};

TEST_F(AppModelTest, CreationStartsEverythingIdleAndRunsNoEngine) {
  permissions->fullDiskAccess = true;
  auto model = makeModel();
  EXPECT_EQ(model->module(), Module::tuneup);
  EXPECT_EQ(model->stepDirection().value, 1.0);
  EXPECT_FALSE(model->confirmingClean());
  EXPECT_FALSE(model->confirmUninstall());
  EXPECT_FALSE(model->onboarding().has_value());
  EXPECT_FALSE(model->onboardingIsSingle());
  EXPECT_TRUE(model->permissions().fullDiskAccess());
  EXPECT_EQ(model->permissions().notifications(), NotificationStatus::notDetermined);
  EXPECT_TRUE(model->session().phase().is(CleanupPhase::Kind::idle));
  EXPECT_TRUE(model->maintenance().phase().is(MaintenancePhaseKind::idle));
  EXPECT_TRUE(model->spaceMap().phase().is(SpaceMapPhaseKind::idle));
  EXPECT_TRUE(model->clutter().phase().is(ClutterPhaseKind::idle));
  EXPECT_TRUE(model->apps().phase().is(AppsPhaseKind::idle));
  EXPECT_TRUE(model->protection().phase().is(ProtectionPhaseKind::idle));
  EXPECT_TRUE(model->cloud().phase().is(CloudPhaseKind::idle));
  EXPECT_TRUE(model->automation().phase().is(AutomationPhaseKind::idle));
  EXPECT_EQ(model->cloud().homeFolder(), QDir::homePath());
  EXPECT_EQ(model->session().engine(), fake.client());
  EXPECT_EQ(model->apps().engine(), fake.client());
  EXPECT_EQ(model->gameWatcher().engine(), fake.client());
  EXPECT_FALSE(model->gameWatcher().isAuto());
  EXPECT_TRUE(model->gameWatcher().reopen());
  // The sessions are children of the model in their creation order.
  QStringList order;
  for (QObject* child : model->children())
    order << QString::fromLatin1(child->metaObject()->className()).section(QLatin1String("::"), -1);
  EXPECT_EQ(order, (QStringList{"PermissionCenter", "WriteQueue", "CleanupSession", "MaintenanceSession",
                                "SpaceMapSession", "ClutterSession", "AppsSession", "ProtectionSession", "CloudSession",
                                "AutomationSession", "GameWatcher"}));
  waitUntil([] { return false; }, 100);
  EXPECT_FALSE(fake.ran());
}

TEST_F(AppModelTest, TheSettingsTabComesFromItsExactText) {
  const std::pair<QByteArray, SettingsTab> cases[] = {
      {R"({"settings.tab": "permissions"})", SettingsTab::permissions},
      {R"({"settings.tab": "Permissions"})", SettingsTab::general},
      {R"({"settings.tab": "general"})", SettingsTab::general},
      {R"({"settings.tab": true})", SettingsTab::general},
      {"{}", SettingsTab::general},
  };
  for (const auto& [json, tab] : cases) {
    SCOPED_TRACE(json.toStdString());
    EXPECT_EQ(makeModel(json)->settingsTab(), tab);
  }
  EXPECT_EQ(settings_tab::fromRawValue(QStringLiteral("Permissions")), std::nullopt);
  EXPECT_EQ(settings_tab::title(SettingsTab::permissions), QStringLiteral("Permisos"));
}

TEST_F(AppModelTest, ModuleChangesSetTheStepDirection) {
  auto model = makeModel();
  QSignalSpy changed(model.get(), &AppModel::moduleChanged);
  const std::pair<Module, double> steps[] = {
      {Module::cloud, 1}, {Module::tuneup, -1}, {Module::tuneup, 1}, {Module::activity, 1}, {Module::tools, -1}};
  for (const auto& [module, direction] : steps) {
    model->setModule(module);
    EXPECT_EQ(model->stepDirection().value, direction) << modules::rawValue(module).toStdString();
  }
  EXPECT_EQ(changed.count(), 4);
}

TEST_F(AppModelTest, RequestCleanAsksFirstUnlessConfirmCleanIsFalse) {
  struct Case {
    QByteArray settings;
    bool asks;
  };
  const Case cases[] = {
      {"{}", true},
      {R"({"confirmClean": "no"})", true},
      {R"({"confirmClean": true})", true},
      {R"({"confirmClean": false})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.toStdString());
    auto model = makeModel(c.settings);
    model->requestClean();  // no results yet
    EXPECT_FALSE(model->confirmingClean());
    scanToResults(*model);
    model->requestClean();
    EXPECT_EQ(model->confirmingClean(), c.asks);
    if (!c.asks) {
      ASSERT_TRUE(waitUntil([&] { return model->session().phase().is(CleanupPhase::Kind::done); }));
      EXPECT_EQ(model->container().records().size(), 1u);
    }
  }

  auto model = makeModel(R"({"confirmClean": false})");
  scanToResults(*model);
  model->session().setSelection({});
  model->requestClean();  // nothing selected
  waitUntil([] { return false; }, 100);
  EXPECT_TRUE(model->session().phase().is(CleanupPhase::Kind::results));
}

TEST_F(AppModelTest, ThePrimaryActionFollowsTheCleanupPhase) {
  auto model = makeModel(R"({"confirmClean": false})");
  CleanupSession& session = model->session();
  model->primaryAction();  // idle: scan
  EXPECT_TRUE(session.phase().is(CleanupPhase::Kind::scanning));
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(CleanupPhase::Kind::results); }));
  model->primaryAction();  // results: clean
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(CleanupPhase::Kind::done); }));
  const int scans = fake.started().count(QStringLiteral("scan"));
  model->primaryAction();  // done: back to the start, no scan
  EXPECT_TRUE(session.phase().is(CleanupPhase::Kind::idle));
  EXPECT_FALSE(session.cleanReport().has_value());
  EXPECT_EQ(session.progress(), 0.0);
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(fake.started().count(QStringLiteral("scan")), scans);

  fake.setSleep(QStringLiteral("scan"), 10);
  model->primaryAction();  // idle: scan again
  ASSERT_TRUE(waitUntil([&] { return fake.started().count(QStringLiteral("scan")) == scans + 1; }));
  model->primaryAction();  // scanning: cancel
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(CleanupPhase::Kind::idle); }));

  // After a failed clean the action scans again; it does not retry the clean.
  fake.clearSleep(QStringLiteral("scan"));
  scanToResults(*model);
  fake.setStatus(QStringLiteral("clean"), "1");
  model->primaryAction();
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(CleanupPhase::Kind::failed); }));
  const int cleans = fake.started().count(QStringLiteral("clean"));
  model->primaryAction();
  EXPECT_TRUE(session.phase().is(CleanupPhase::Kind::scanning));
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(CleanupPhase::Kind::results); }));
  EXPECT_EQ(fake.started().count(QStringLiteral("clean")), cleans);
}

TEST_F(AppModelTest, OnboardingWalksTheFirstRunAndMarksItDone) {
  struct Case {
    const char* name;
    std::optional<OnboardingStep> from;
    bool isSingle;  // the card is shown alone
    bool single;    // the argument of advanceOnboarding
    std::optional<OnboardingStep> to;
    bool marksDone;
  };
  using S = OnboardingStep;
  const Case cases[] = {
      {"nothing shown", std::nullopt, false, false, std::nullopt, false},
      {"welcome to disk access", S::welcome, false, false, S::diskAccess, false},
      {"disk access to notifications", S::diskAccess, false, false, S::notifications, false},
      {"notifications to menu bar", S::notifications, false, false, S::menuBar, false},
      {"menu bar finishes", S::menuBar, false, false, std::nullopt, true},
      {"a single card closes", S::welcome, true, true, std::nullopt, false},
      {"accessibility stays", S::accessibility, false, false, S::accessibility, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = makeModel();
    if (c.from) {
      if (c.isSingle)
        model->showPermission(*c.from);
      else
        model->setOnboarding(c.from);
    }
    EXPECT_EQ(model->onboardingIsSingle(), c.isSingle);
    model->advanceOnboarding(c.single);
    EXPECT_EQ(model->onboarding(), c.to);
    EXPECT_EQ(Settings(settingsPath()).onboardingDone(), c.marksDone);
  }

  auto model = makeModel(R"({"onboarding.done": true})");
  model->startOnboardingIfNeeded();
  EXPECT_FALSE(model->onboarding().has_value());
  model = makeModel(R"({"onboarding.done": "yes"})");
  model->startOnboardingIfNeeded();
  EXPECT_EQ(model->onboarding(), OnboardingStep::welcome);
  EXPECT_FALSE(model->onboardingIsSingle());
  model->restartPermissionFlow();
  EXPECT_EQ(model->onboarding(), OnboardingStep::diskAccess);
}

TEST_F(AppModelTest, WithATestStoreTheTabAndTheOnboardingFlagAreNeverWritten) {
  const QByteArray original = R"({"settings.tab": "general"})";
  {
    EnvVar store("APP_STORE", dir.filePath(QStringLiteral("Sorvel.store")).toUtf8());
    auto model = makeModel(original);
    model->setSettingsTab(SettingsTab::permissions);
    EXPECT_EQ(model->settingsTab(), SettingsTab::permissions);
    model->setOnboarding(OnboardingStep::menuBar);
    model->advanceOnboarding(false);
    model->gameWatcher().setAuto(true);
    EXPECT_EQ(testing::readFile(settingsPath()), original);
  }
  auto model = makeModel(original);
  model->setSettingsTab(SettingsTab::permissions);
  model->setOnboarding(OnboardingStep::menuBar);
  model->advanceOnboarding(false);
  const Settings written(settingsPath());
  EXPECT_EQ(written.text(SettingsKey::settingsTab), QStringLiteral("permissions"));
  EXPECT_TRUE(written.onboardingDone());
}

TEST_F(AppModelTest, ReviewFocusesTheCategorysFirstVisibleRule) {
  auto model = makeModel();
  model->review(RuleCategory::systemJunk);  // before any scan
  EXPECT_EQ(model->module(), Module::cleanup);
  EXPECT_FALSE(model->session().focusedRuleID().has_value());
  scanToResults(*model);
  model->session().setFocusedRuleID(QStringLiteral("x"));
  model->review(RuleCategory::ai);  // no rule of it in the report
  EXPECT_FALSE(model->session().focusedRuleID().has_value());
  model->review(RuleCategory::browser);  // found nothing, but could not read a folder
  EXPECT_EQ(model->session().focusedRuleID(), QStringLiteral("chrome_cache"));
  model->review(RuleCategory::systemJunk);
  EXPECT_EQ(model->session().focusedRuleID(), QStringLiteral("thumbnails"));
}

TEST_F(AppModelTest, RecordWritesOneRow) {
  auto model = makeModel();
  QSignalSpy changed(&model->container(), &HistoryStore::changed);
  model->record(18446744073709551615ULL, 4, {QStringLiteral("apps")});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(model->container().pendingCount(), 0);
  const auto records = model->container().records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].freedBytes, 9223372036854775807LL);
  EXPECT_EQ(records[0].removed, 4);
  EXPECT_EQ(records[0].ruleIDs, QStringList{"apps"});
}

// Two files the engine's trash-files moved, as it tells them (a run on a
// throwaway home); two items its clean removed are testing::twoCleanRemovals.
const QByteArray twoTrashMoves =
    R"({"event":"item_removed","rule_id":"files","path":"/tmp/quit-h-m42B/Descargas/copia.iso","bytes":32768})"
    "\n"
    R"({"event":"item_removed","rule_id":"files","path":"/tmp/quit-h-m42B/Descargas/video.mp4","bytes":73728})"
    "\n";

// A job that changes the machine, in flight when the application quits:
// one that removes items one at a time is stopped (its engine would
// otherwise run for 30 s more) and what it told it removed by then is
// recorded; one that cannot stop half-way runs on to its end and is
// recorded from its report, the rest of its run (a second application to
// uninstall, a refresh) ending there. The records are on disk when the
// quit returns; nothing is left to hear.
TEST_F(AppModelTest, AJobInFlightAtTheQuitIsRecordedAsItsKindAllows) {
  const QByteArray uninstalled =
      R"({"event":"uninstall_report","report":{"app":null,"command":null,"failures":[],"freed_bytes":5000,)"
      R"("reason":null,"removed":["/Applications/Spotify.app"],"status":"removed"}})"
      "\n";
  const QByteArray lightened =
      R"({"event":"debloat_report","report":{"outcomes":[{"id":"com.apple.garageband10","status":"removed"}]}})"
      "\n";
  struct Case {
    const char* what;
    QString sub;           // its engine subcommand; empty: it runs in the application
    QByteArray told;       // what the engine prints
    bool stops;            // stopped at the quit, else waited for to its end
    std::function<QStringList(AppModel&)> start;  // starts it; gives the record's ids
    std::uint64_t freed;
    std::int64_t removed;
  };
  const Case cases[] = {
      {"a clean", "clean", testing::twoCleanRemovals, true,
       [this](AppModel& m) {
         scanToResults(m);
         const QStringList ids = m.session().selection().ruleIds(*m.session().report());
         m.session().clean(&m.container());
         return ids;
       },
       36864, 2},
      {"a move to the Trash of large files and copies", "trash-files", twoTrashMoves, true,
       [](AppModel& m) {
         m.clutter().setSelection({QStringLiteral("/tmp/quit-h-m42B/Descargas/copia.iso"),
                                   QStringLiteral("/tmp/quit-h-m42B/Descargas/video.mp4")});
         m.clutter().trashSelected(m);
         return QStringList{QStringLiteral("clutter")};
       },
       106496, 2},
      {"a move to the Trash of the space map", "trash-files", twoTrashMoves, true,
       [](AppModel& m) {
         m.spaceMap().setSelection({QStringLiteral("/tmp/quit-h-m42B/Descargas")});
         m.spaceMap().trashSelected(m);
         return QStringList{QStringLiteral("spacemap")};
       },
       106496, 2},
      {"an uninstall of two applications", "uninstall", uninstalled, false,
       [](AppModel& m) {
         m.apps().show(AppsPhaseKind::ready);
         m.apps().uninstallSelected(m);
         return QStringList{QStringLiteral("apps")};
       },
       5000, 1},
      {"a tweak run", "tweak-apply", resultLine(QStringLiteral("tweak_report")), false,
       [](AppModel& m) {
         m.automation().show(AutomationPhaseKind::ready, AutomationTab::recommended);
         m.automation().applySelected(&m);
         return QStringList{QStringLiteral("automation")};
       },
       0, 1},
      {"a lightening", "preinstalled-remove", lightened, false,
       [](AppModel& m) {
         m.automation().show(AutomationPhaseKind::ready, AutomationTab::lighten);
         m.automation().removeApps(&m);
         return QStringList{QStringLiteral("lighten")};
       },
       3120000000, 1},
      {"a cloud eviction (of copies no longer there)", {}, {}, true,
       [](AppModel& m) {
         m.cloud().show(CloudPhaseKind::ready, false);
         m.cloud().freeSelected(m);
         return CloudSession::historyIDs();
       },
       0, 0},
  };
  for (const Case& c : cases) {
    QFile::remove(dir.filePath(QStringLiteral("Sorvel.store")));
    if (!c.sub.isEmpty()) {
      fake.setStdout(c.sub, c.told);
      if (c.stops)
        fake.setSleep(c.sub, 30);
      else
        fake.setHold(c.sub, 1);
    }
    const auto count = [this](const QString& line) { return fake.runs().count(line); };
    const QString ready = QStringLiteral("ready ") + c.sub;
    const QString end = QStringLiteral("end ") + c.sub;
    const qsizetype readyBefore = count(ready);
    const qsizetype endBefore = count(end);
    auto model = makeModel();
    const QStringList ids = c.start(*model);
    if (!c.sub.isEmpty()) {
      ASSERT_TRUE(waitUntil([&] { return count(ready) > readyBefore; })) << c.what;
    }
    // The application quits, as long as its process has to live.
    const Quitting quitting;
    EXPECT_TRUE(model->finishJobsForQuit(10000)) << c.what;
    EXPECT_EQ(EngineRequest::unheard(), 0) << c.what;
    if (!c.sub.isEmpty() && !c.stops) {
      EXPECT_GT(count(end), endBefore) << c.what;
    }
    const auto records = storedRecords();
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].freedBytes, static_cast<std::int64_t>(c.freed)) << c.what;
    EXPECT_EQ(records[0].removed, c.removed) << c.what;
    EXPECT_EQ(records[0].ruleIDs, ids) << c.what;
    if (!c.sub.isEmpty()) {
      fake.clearSleep(c.sub);
      fake.clearHold(c.sub);
    }
  }
}

// A job that removes items one at a time whose engine is ended by a signal
// half-way (as the out-of-memory killer ends it): the page tells the failure
// as the engine's end, and what the engine told it removed before then is
// recorded, on disk as another reader of the store finds it.
TEST_F(AppModelTest, AJobWhoseEngineIsKilledRecordsWhatItToldItRemoved) {
  struct Case {
    const char* what;
    QString sub;
    QByteArray told;
    std::function<QStringList(AppModel&)> start;  // starts it; gives the record's ids
    std::function<QString(AppModel&)> failure;    // the failure the page tells; empty while none
    std::uint64_t freed;
    std::int64_t removed;
  };
  const Case cases[] = {
      {"a clean", "clean", testing::twoCleanRemovals,
       [this](AppModel& m) {
         scanToResults(m);
         const QStringList ids = m.session().selection().ruleIds(*m.session().report());
         m.session().clean(&m.container());
         return ids;
       },
       [](AppModel& m) { return m.session().phase().failure; }, 36864, 2},
      {"a move to the Trash of large files and copies", "trash-files", twoTrashMoves,
       [](AppModel& m) {
         m.clutter().setSelection({QStringLiteral("/tmp/quit-h-m42B/Descargas/copia.iso"),
                                   QStringLiteral("/tmp/quit-h-m42B/Descargas/video.mp4")});
         m.clutter().trashSelected(m);
         return QStringList{QStringLiteral("clutter")};
       },
       [](AppModel& m) { return m.clutter().phase().failure; }, 106496, 2},
      {"a move to the Trash of the space map", "trash-files", twoTrashMoves,
       [](AppModel& m) {
         m.spaceMap().setSelection({QStringLiteral("/tmp/quit-h-m42B/Descargas")});
         m.spaceMap().trashSelected(m);
         return QStringList{QStringLiteral("spacemap")};
       },
       [](AppModel& m) { return m.spaceMap().phase().failure; }, 106496, 2},
  };
  for (const Case& c : cases) {
    QFile::remove(dir.filePath(QStringLiteral("Sorvel.store")));
    fake.setStdout(c.sub, c.told);
    fake.setStatus(c.sub, "kill");
    auto model = makeModel();
    const QStringList ids = c.start(*model);
    ASSERT_TRUE(waitUntil([&] { return !c.failure(*model).isEmpty(); })) << c.what;
    EXPECT_EQ(c.failure(*model), QStringLiteral("El motor terminó con el código 9. ")) << c.what;
    const auto records = storedRecords();
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].freedBytes, static_cast<std::int64_t>(c.freed)) << c.what;
    EXPECT_EQ(records[0].removed, c.removed) << c.what;
    EXPECT_EQ(records[0].ruleIDs, ids) << c.what;
    fake.setStatus(c.sub, "0");
  }
}

// The record of a job that removes items one at a time, as another reader
// of the store finds it (the next start, after the application died) while
// the engine is held at its work, and once the job has ended: from the
// first removal it told of, one record of what it told; then one record
// in its place, of the report when one was read, else of what it told;
// none for a job that removed nothing (but a clean or a move of Desorden
// that ended with its report, which counts as today).
struct Figures {
  std::int64_t freed;
  std::int64_t removed;
  bool operator==(const Figures&) const = default;
  friend void PrintTo(const Figures& f, std::ostream* os) { *os << "{" << f.freed << " B, " << f.removed << "}"; }
};

TEST_F(AppModelTest, ARunningJobsRecordIsOnDiskAsItGoesAndReplacedAsItEnds) {
  struct Job {
    const char* what;
    QString sub;
    QByteArray told;      // two removals
    QByteArray report;    // its result line
    QByteArray noReport;  // its result line of a run that removed nothing
    std::function<QStringList(AppModel&)> start;  // starts it; gives the record's ids
    std::function<void(AppModel&)> stop;          // as the user or the quit stops it
    std::function<bool(AppModel&)> ended;
    Figures toldFigures, reportFigures;
    std::optional<Figures> nothingRecorded;  // after a report of nothing removed
  };
  const QByteArray nothingCleaned =
      R"({"event":"clean_report","report":{"cancelled":false,"dry_run":false,"duration_ms":1,"failures":[],)"
      R"("freed_bytes":0,"removed":0,"rules":[]}})"
      "\n";
  const QByteArray nothingMoved =
      R"({"event":"trash_report","report":{"cancelled":false,"failures":[],"freed_bytes":0,"removed":[]}})"
      "\n";
  const auto quit = [](AppModel& m) {
    const Quitting quitting;
    EXPECT_TRUE(m.finishJobsForQuit(10000));
  };
  const Job jobs[] = {
      {"a clean", "clean", testing::twoCleanRemovals, resultLine(QStringLiteral("clean_report")), nothingCleaned,
       [this](AppModel& m) {
         scanToResults(m);
         const QStringList ids = m.session().selection().ruleIds(*m.session().report());
         m.session().clean(&m.container());
         return ids;
       },
       [](AppModel& m) {
         m.session().cancel();
         EXPECT_TRUE(waitUntil([&] { return m.session().phase().is(CleanupPhase::Kind::idle); }));
       },
       [](AppModel& m) { return !m.session().phase().is(CleanupPhase::Kind::cleaning); }, {36864, 2}, {3000, 2}, Figures{0, 0}},
      {"a move to the Trash of large files and copies", "trash-files", twoTrashMoves,
       resultLine(QStringLiteral("trash_report")), nothingMoved,
       [](AppModel& m) {
         m.clutter().setSelection({QStringLiteral("/tmp/quit-h-m42B/Descargas/copia.iso"),
                                   QStringLiteral("/tmp/quit-h-m42B/Descargas/video.mp4")});
         m.clutter().trashSelected(m);
         return QStringList{QStringLiteral("clutter")};
       },
       quit, [](AppModel& m) { return !m.clutter().phase().is(ClutterPhaseKind::trashing); }, {106496, 2}, {10, 1}, Figures{0, 0}},
      {"a move to the Trash of the space map", "trash-files", twoTrashMoves, resultLine(QStringLiteral("trash_report")),
       nothingMoved,
       [](AppModel& m) {
         m.spaceMap().setSelection({QStringLiteral("/tmp/quit-h-m42B/Descargas")});
         m.spaceMap().trashSelected(m);
         return QStringList{QStringLiteral("spacemap")};
       },
       quit, [](AppModel& m) { return !m.spaceMap().phase().is(SpaceMapPhaseKind::trashing); }, {106496, 2}, {10, 1}, std::nullopt},
  };
  enum class End { report, stopped, engineKilled, nothingThenKilled, nothingThenReport };
  const struct {
    const char* how;
    End end;
  } endings[] = {
      {"ended with its report", End::report},
      {"stopped", End::stopped},
      {"its engine killed", End::engineKilled},
      {"its engine killed before any removal", End::nothingThenKilled},
      {"ended with a report of nothing removed", End::nothingThenReport},
  };
  for (const Job& job : jobs) {
    for (const auto& ending : endings) {
      SCOPED_TRACE(std::string(job.what) + ", " + ending.how);
      QFile::remove(dir.filePath(QStringLiteral("Sorvel.store")));
      const bool removes = ending.end == End::report || ending.end == End::stopped || ending.end == End::engineKilled;
      QByteArray out = removes ? job.told : QByteArray();
      if (ending.end == End::report) out += job.report;
      if (ending.end == End::nothingThenReport) out += job.noReport;
      fake.setStdout(job.sub, out);
      fake.setStatus(job.sub, ending.end == End::engineKilled || ending.end == End::nothingThenKilled ? "kill" : "0");
      fake.setGate(job.sub);
      const QString ready = QStringLiteral("ready ") + job.sub;
      const qsizetype readyBefore = fake.runs().count(ready);
      auto model = makeModel();
      const QStringList ids = job.start(*model);
      ASSERT_TRUE(waitUntil([&] { return fake.runs().count(ready) > readyBefore; }));

      // Held at its work: the store has what it told, within a moment.
      const auto stored = [&]() {
        std::vector<Figures> out;
        for (const CleanupRecord& r : storedRecords()) {
          EXPECT_EQ(r.ruleIDs, ids);
          out.push_back({r.freedBytes, r.removed});
        }
        return out;
      };
      if (removes) {
        const std::vector<Figures> told{job.toldFigures};
        EXPECT_TRUE(waitUntil([&] { return stored() == told; }));
      } else {
        EXPECT_TRUE(stored().empty());
      }

      if (ending.end == End::stopped) {
        job.stop(*model);
      } else {
        ASSERT_TRUE(fake.openGate(job.sub));
        ASSERT_TRUE(waitUntil([&] { return job.ended(*model); }));
      }
      std::vector<Figures> expected;
      switch (ending.end) {
        case End::report: expected = {job.reportFigures}; break;
        case End::stopped:
        case End::engineKilled: expected = {job.toldFigures}; break;
        case End::nothingThenKilled: break;
        case End::nothingThenReport:
          if (job.nothingRecorded) expected = {*job.nothingRecorded};
          break;
      }
      EXPECT_EQ(stored(), expected);
      fake.clearGate(job.sub);
    }
    fake.setStatus(job.sub, "0");
  }
}

// The space everything below `folder` takes, as the engine measures sizes:
// the allocated blocks of every entry, links never followed.
std::uint64_t allocatedBelow(const QString& folder) {
  std::uint64_t sum = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder.toStdString(), ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct ::stat st;
    if (::lstat(it->path().c_str(), &st) == 0) sum += static_cast<std::uint64_t>(st.st_blocks) * 512u;
  }
  return sum;
}

std::size_t entriesIn(const QString& folder) {
  return static_cast<std::size_t>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size());
}

// A clean stopped half-way, at the quit or by "Detener", run by the real
// engine on a throwaway home while it empties a large cache folder: the
// history holds exactly what left the disk, the part of that folder
// included, though the engine told of none of it as removed.
TEST_F(AppModelTest, ACleanStoppedHalfWayRecordsWhatLeftTheDisk) {
  for (const bool atTheQuit : {true, false}) {
    SCOPED_TRACE(atTheQuit ? "at the quit" : "by Detener");
    QFile::remove(dir.filePath(QStringLiteral("Sorvel.store")));
    QTemporaryDir home;
    const QString cache = home.filePath(QStringLiteral(".cache"));
    const QString large = cache + QStringLiteral("/large");
    for (int i = 0; i < 3; ++i) {
      const QString folder = cache + QStringLiteral("/small-%1").arg(i);
      QDir().mkpath(folder);
      testing::writeFile(folder + QStringLiteral("/data"), QByteArray(5000, 'x'));
    }
    for (int part = 0; part < 40; ++part) {
      const QString folder = large + QStringLiteral("/part-%1").arg(part);
      QDir().mkpath(folder);
      for (int f = 0; f < 500; ++f) testing::writeFile(folder + QStringLiteral("/f%1").arg(f), "data");
    }
    auto model = makeModel("{}", EngineClient(QStringLiteral(SORVEL_ENGINE_PATH), home.path()));
    CleanupSession& session = model->session();
    session.scan();
    ASSERT_TRUE(waitUntil([&] { return !session.phase().isBusy(); }, 60000));
    ASSERT_TRUE(session.phase().is(CleanupPhase::Kind::results)) << session.phase().failure.toStdString();
    CleanupSelection only;
    only.rules = {QStringLiteral("system.user_caches")};
    session.setSelection(only);
    const std::uint64_t before = allocatedBelow(cache);

    session.clean(&model->container());
    // The engine is emptying the large folder: one of its parts has gone.
    ASSERT_TRUE(waitUntil([&] { return entriesIn(large) < 40; }, 60000));
    std::optional<Quitting> quitting;
    if (atTheQuit) {
      quitting.emplace();
      EXPECT_TRUE(model->finishJobsForQuit(10000));
    } else {
      session.cancel();
      ASSERT_TRUE(waitUntil([&] { return session.phase().is(CleanupPhase::Kind::idle); }));
    }
    const std::size_t left = entriesIn(large);
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, 40u);

    const auto records = storedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].freedBytes, static_cast<std::int64_t>(before - allocatedBelow(cache)));
    // The small items that went before the stop, whole.
    std::int64_t gone = 0;
    for (int i = 0; i < 3; ++i) gone += !QFile::exists(QDir(cache).filePath(QStringLiteral("small-%1").arg(i)));
    EXPECT_EQ(records[0].removed, gone);
    EXPECT_EQ(records[0].ruleIDs, QStringList{QStringLiteral("system.user_caches")});
  }
}

}  // namespace
}  // namespace sorvel::kit
