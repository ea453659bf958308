// The self-test's lines, waits, sandbox home, gate and defence check, and its
// groups on the scripted stand-in engine: a call failing mid-group and the
// cases that must fail.
#include "kit/devtools/self_test.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <numeric>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "kit/devtools/startup_task.h"
#include "kit/protection/security_check.h"
#include "stub_tools.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;
using testing::FakeEngine;

// ---- Lines, waits, home, gate ----------------------------------------------------------

TEST(SelfTestLines, ChecksAndSummaries) {
  // One expected line for each pair of outcome and detail.
  struct Case {
    bool ok;
    QString detail;
    QString line;
  };
  // The detail appears only on a failure, and ": detail" is added only when the detail is
  // non-empty. In the last case each of \n, \r and \t becomes one space, so "\r\t" gives two
  // spaces.
  const Case cases[] = {
      {true, QStringLiteral("hidden on a pass"), QStringLiteral("PASS a check")},
      {false, QString(), QStringLiteral("FAIL a check")},
      {false, QStringLiteral("why"), QStringLiteral("FAIL a check: why")},
      // The engine's standard error can carry line breaks: they must not
      // start lines of their own (a "PASS ..." line of stderr among them).
      {false, QStringLiteral("no\nPASS fake\r\tend"), QStringLiteral("FAIL a check: no PASS fake  end")},
  };
  for (const Case& c : cases) EXPECT_EQ(SelfTest::checkLine(QStringLiteral("a check"), c.ok, c.detail), c.line);

  QStringList printed;
  // The Log passes each check line to the callback and keeps the tallies that summary() reports.
  SelfTest::Log log([&](const QString& line) { printed << line; });
  log.check(QStringLiteral("one"), true, QStringLiteral("x"));
  // With no failure the summary counts all checks; with failures it gives failed of total, here 2
  // of 3.
  EXPECT_EQ(log.summary(), QStringLiteral("SELFTEST PASS 1 checks"));
  log.check(QStringLiteral("two"), false);
  log.check(QStringLiteral("three"), false, QStringLiteral("d"));
  EXPECT_EQ(printed, (QStringList{"PASS one", "FAIL two", "FAIL three: d"}));
  EXPECT_EQ(log.summary(), QStringLiteral("SELFTEST FAIL 2 of 3 checks"));
}

// Records each requested sleep instead of sleeping, so waits finish at once and their lengths can
// be checked.
class CountingPause final : public SelfTest::Pause {
 public:
  void sleep(int ms) override { slept.push_back(ms); }
  std::vector<int> slept;
};

TEST(SelfTestWaits, PollUntilTheConditionEndsOrThePollsRunOut) {
  CountingPause always;
  // A condition that never ends uses all 200 polls; 10000 ms over 200 sleeps means each sleep is
  // 50 ms.
  SelfTest::waitWhile([] { return true; }, 200, always);
  EXPECT_EQ(always.slept.size(), 200u);  // about 10 s
  EXPECT_EQ(std::accumulate(always.slept.begin(), always.slept.end(), 0), 10000);

  CountingPause soon;
  int polls = 0;
  // The condition holds on polls 1 to 3 and fails on poll 4, giving three sleeps, one for each
  // poll that held.
  SelfTest::waitWhile([&] { return ++polls <= 3; }, 200, soon);
  EXPECT_EQ(soon.slept.size(), 3u);
  EXPECT_EQ(polls, 4);  // no poll, and no sleep, once it no longer held

  CountingPause never;
  // A condition that is false at the first poll costs no sleep.
  SelfTest::waitWhile([] { return false; }, 200, never);
  EXPECT_TRUE(never.slept.empty());
}

TEST(SelfTestHome, FreshPrivateFolderWithTheThreeFixtures) {
  QTemporaryDir parent;
  // createHome returns an optional path to a new folder under the parent, named with a fixed
  // prefix and closed to group and others.
  const auto home = SelfTest::createHome(parent.path());
  ASSERT_TRUE(home);
  EXPECT_TRUE(QFileInfo(*home).fileName().startsWith(QLatin1String("Sorvel-selftest-home-")));
  EXPECT_EQ(QFile::permissions(*home) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
  EXPECT_NE(SelfTest::createHome(parent.path()), home);  // parallel runs never share one

  // Left from before: a file, and a link to a folder outside the home.
  QTemporaryDir outside;
  testing::writeFile(outside.filePath(QStringLiteral("precious")), "keep");
  testing::writeFile(*home + QStringLiteral("/stale"), "old");
  // The Library link points outside the home, so clearing it by following the link would delete
  // precious.
  ASSERT_TRUE(QFile::link(outside.path(), *home + QStringLiteral("/Library")));

  // makeHome clears what was there without following the link: precious survives, Library becomes
  // a real folder, and stale is gone.
  const SelfTest::Files files = SelfTest::makeHome(*home);
  EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("precious"))));
  EXPECT_FALSE(QFileInfo(*home + QStringLiteral("/Library")).isSymLink());
  EXPECT_FALSE(QFile::exists(*home + QStringLiteral("/stale")));
  // The three fixture files sit at fixed paths below the home's Library folder.
  EXPECT_EQ(files.junk, *home + QStringLiteral("/Library/Caches/com.selftest.junk/blob.bin"));
  EXPECT_EQ(files.apple, *home + QStringLiteral("/Library/Caches/com.apple.selftest/keep.bin"));
  EXPECT_EQ(files.log, *home + QStringLiteral("/Library/Logs/selftest.log"));
  // Each fixture holds 40000 copies of the same byte.
  for (const QString& path : {files.junk, files.apple, files.log})
    EXPECT_EQ(testing::readFile(path), QByteArray(40000, '\x09')) << path.toStdString();
}

TEST(SelfTestGate, OnlyRunsWhoseStoreLiesUnderTmpOnceResolved) {
  // The link from /tmp to /usr makes a path that is under /tmp as written but not once it is
  // resolved.
  QTemporaryDir tmp(QStringLiteral("/tmp/selftest-gate-XXXXXX"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/usr"), tmp.filePath(QStringLiteral("out"))));
  const QByteArray inside = tmp.filePath(QStringLiteral("s.store")).toUtf8();
  const QByteArray outside = tmp.filePath(QStringLiteral("out/s.store")).toUtf8();  // a link that leads out
  const QStringList interactive{QStringLiteral("Sorvel")};
  const QStringList selftest{QStringLiteral("Sorvel"), QStringLiteral("--selftest")};
  struct Case {
    const char* name;
    QStringList arguments;
    QByteArray snapshot;  // APP_SNAPSHOT; null: unset
    QByteArray store;     // APP_STORE; null: unset
    std::optional<QString> refusal;
  };
  // A plain start is never refused, and a self-test needs a store that resolves under /tmp. A
  // snapshot run refuses /tmp-x, which shares the text prefix but is not inside /tmp. With both
  // set, the self-test refusal is the one given, and /tmp/../var/tmp resolves outside /tmp.
  const Case cases[] = {
      {"an ordinary start, any store", interactive, {}, outside, std::nullopt},
      {"a self-test on a temporary store", selftest, {}, inside, std::nullopt},
      {"a self-test without a store", selftest, {}, {}, StartupTask::selfTestRefusal},
      {"a self-test through a link out", selftest, {}, outside, StartupTask::selfTestRefusal},
      {"a snapshot run on a temporary store", interactive, "/tmp/shots", inside, std::nullopt},
      {"a snapshot run on a sibling of /tmp", interactive, "/tmp/shots", "/tmp-x/s.store",
       StartupTask::snapshotRefusal},
      {"an empty APP_SNAPSHOT is no snapshot run", interactive, "", outside, std::nullopt},
      // The self-test's line: that run takes no snapshots.
      {"both", selftest, "/tmp/shots", "/tmp/../var/tmp/s.store", StartupTask::selfTestRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvVar snapshot("APP_SNAPSHOT", c.snapshot);
    EnvVar store("APP_STORE", c.store);
    // refusal gives the refusal text, or nothing when the run may go on.
    EXPECT_EQ(StartupTask::refusal(c.arguments), c.refusal);
    // A run is unattended for the --selftest arguments or for any non-empty APP_SNAPSHOT, whatever
    // the store.
    EXPECT_EQ(StartupTask::unattended(c.arguments), c.arguments == selftest || !c.snapshot.isEmpty());
  }
}

// "SIP and Gatekeeper report a state" on the defences a Linux machine gives
// with only the facilities of each case: missing ones pass, ones that are
// there and cannot be read fail.
TEST(SelfTestDefences, AbsentFacilitiesReportAStateUnreadableOnesDoNot) {
  // These are the AppArmor and SELinux switch files, which the cases plant below the stub root.
  const char* apparmor = "/sys/module/apparmor/parameters/enabled";
  const char* selinux = "/sys/fs/selinux/enforce";
  struct Case {
    const char* name;
    std::function<void(const testing::StubTools&)> machine;
    bool reported;
  };
  // Absent facilities still count as reporting a state. A facility that is there but gives empty
  // or unreadable output makes the check fail.
  const Case cases[] = {
      {"neither Secure Boot's tool nor an access control", [](const auto&) {}, true},
      {"both read", [&](const auto& s) {
         s.tool(QStringLiteral("mokutil"), "echo 'SecureBoot disabled'");
         s.file(QString::fromLatin1(selinux), "1\n");
       }, true},
      {"AppArmor read, no Secure Boot tool", [&](const auto& s) { s.file(QString::fromLatin1(apparmor), "Y\n"); },
       true},
      {"Secure Boot's tool says nothing", [](const auto& s) { s.tool(QStringLiteral("mokutil"), "exit 0"); }, false},
      {"AppArmor's switch unreadable", [&](const auto& s) { s.file(QString::fromLatin1(apparmor), "\xff\n"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StubTools stubs;  // PATH holds its tools alone
    c.machine(stubs);
    // SecurityCheck reads the machine from the stub root, so it sees only what this case planted.
    const auto items = SecurityCheck::run(SecurityCheck::System::linux, {stubs.root(), 2000});
    // defencesReportAState reduces the check's items to one yes or no.
    EXPECT_EQ(SelfTest::defencesReportAState(items), c.reported);
  }
}

TEST(SelfTestHealth, TheGradeOfAScore) {
  // Scores from 90 up are excellent and 89 is already good; 60, 40 and 25 fall in fair, attention
  // and critical.
  EXPECT_EQ(SelfTest::gradeOf(100), HealthStatus::excellent);
  EXPECT_EQ(SelfTest::gradeOf(90), HealthStatus::excellent);
  EXPECT_EQ(SelfTest::gradeOf(89), HealthStatus::good);
  EXPECT_EQ(SelfTest::gradeOf(60), HealthStatus::fair);
  EXPECT_EQ(SelfTest::gradeOf(40), HealthStatus::attention);
  EXPECT_EQ(SelfTest::gradeOf(25), HealthStatus::critical);
}

// ---- Groups on the stand-in engine ------------------------------------------------------

using testing::jsonLine;

class SelfTestGroups : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: dir before settings, which takes a path inside
  // it, settings before feedback, and everything before context, which holds their addresses.
  SelfTestGroups()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<SoundLog>()),
        log([this](const QString& l) { printed << l; }),
        context{fake.home(), fake.client(), nullptr, &queue, &feedback, &settings, &pause, &log, {}, {}, {}, {},
                nullptr} {}

  QTemporaryDir dir;
  FakeEngine fake;
  Settings settings;
  Feedback feedback;
  WriteQueue queue;
  CountingPause pause;
  // Every line the log prints, in order.
  QStringList printed;
  SelfTest::Log log;
  // context gets the fake's home and client, the queue, feedback, settings, the counting pause and
  // the log; the other slots stay null or empty.
  SelfTest::Context context;
};

TEST_F(SelfTestGroups, AnEngineCallFailingMidGroupEndsTheGroup) {
  // The scan reports no rules at all, and clean fails with status 3 and two lines of standard
  // error.
  const SelfTest::Files files = SelfTest::makeHome(fake.home());
  fake.setStdout(QStringLiteral("scan"),
                 jsonLine({{"event", "scan_report"},
                       {"report",
                        {{"platform", "macos"},
                         {"total_bytes", 0},
                         {"selected_bytes", 0},
                         {"duration_ms", 1},
                         {"rules", Json::array()}}}}));
  // The second stderr line looks like a check line; it must stay inside the failure detail.
  fake.setStderr(QStringLiteral("clean"), "disk on fire\nPASS clean keeps Apple caches\n");
  fake.setStatus(QStringLiteral("clean"), "3");
  SelfTest::checkEngine(context, files);
  // There are four lines: the engine is found, both scan checks fail for lack of rules, and then
  // the failed clean ends the group.
  ASSERT_EQ(printed.size(), 4);
  EXPECT_EQ(printed[0], QStringLiteral("PASS the engine ships inside the app"));
  EXPECT_EQ(printed[1], QStringLiteral("FAIL scan finds the junk cache"));  // a missing rule fails
  EXPECT_EQ(printed[2], QStringLiteral("FAIL scan finds the log"));
  EXPECT_TRUE(printed[3].startsWith(QLatin1String("FAIL the engine runs: "))) << printed[3].toStdString();
  // The two stderr lines arrive joined by a space, because line breaks are folded as in checkLine.
  EXPECT_TRUE(printed[3].contains(QLatin1String("disk on fire PASS clean keeps Apple caches")));
  EXPECT_EQ(fake.started(), (QStringList{"scan", "clean"}));  // no system request after the failure
}

TEST_F(SelfTestGroups, AMissingEngineFailsTwiceAndRunsNothing) {
  // With an engine path that does not exist, the presence check fails with the path as its detail.
  // The run check fails with missingEngine's description, and nothing else is printed.
  context.engine = EngineClient(QStringLiteral("/nonexistent"), fake.home());
  SelfTest::checkEngine(context, SelfTest::makeHome(fake.home()));
  EXPECT_EQ(printed, (QStringList{QStringLiteral("FAIL the engine ships inside the app: /nonexistent"),
                                  QStringLiteral("FAIL the engine runs: ") +
                                      EngineError::missingEngine(QStringLiteral("/nonexistent")).description()}));
}

TEST_F(SelfTestGroups, CleaningTheAppleCacheFailsItsCheck) {
  const SelfTest::Files files = SelfTest::makeHome(fake.home());
  fake.setStdout(QStringLiteral("scan"), testing::resultLine(QStringLiteral("scan_report")));
  fake.setStdout(QStringLiteral("clean"), testing::resultLine(QStringLiteral("clean_report")));
  fake.setStdout(QStringLiteral("system"), testing::resultLine(QStringLiteral("system")));
  // What an engine whose cache rule took the Apple cache too leaves behind.
  for (const QString& path : {files.junk, files.log, files.apple}) QFile::remove(path);
  // With all three files gone, files.apple included, the keep check fails while the folders check
  // still passes.
  SelfTest::checkEngine(context, files);
  EXPECT_TRUE(printed.contains(QStringLiteral("FAIL clean keeps Apple caches")));
  EXPECT_TRUE(printed.contains(QStringLiteral("PASS clean keeps the folders")));
}

// A restore point that already existed does not count as created, so the apply check fails with
// the status in its detail.
TEST_F(SelfTestGroups, ARecentRestorePointIsNotOneCreated) {
  fake.setStdout(QStringLiteral("tweaks"), testing::resultLine(QStringLiteral("tweaks")));
  fake.setStdout(QStringLiteral("tweak-apply"),
                 jsonLine({{"event", "tweak_report"},
                       {"report",
                        {{"outcomes", {{{"id", "mac.privacy.no_ds_store"}, {"status", "applied"}}}},
                         {"reboot", "none"},
                         {"restore_point", {{"kind", "simulated"}, {"status", "recent_exists"}}}}}}));
  fake.setStatus(QStringLiteral("journal"), "1");  // ends the group after the apply check
  // The other commands fail as well, so each later group ends on a failed run line, checked below.
  fake.setStatus(QStringLiteral("games"), "1");
  fake.setStatus(QStringLiteral("startup"), "1");
  fake.setStatus(QStringLiteral("restore-points"), "1");
  fake.setStatus(QStringLiteral("preinstalled"), "1");
  SelfTest::EventLoopPause waits;
  context.pause = &waits;
  SelfTest::checkTweaks(context);
  const QStringList apply = printed.filter(QStringLiteral("a tweak applies after a restore point"));
  ASSERT_EQ(apply.size(), 1);
  EXPECT_TRUE(apply[0].startsWith(QLatin1String("FAIL ")));
  EXPECT_TRUE(apply[0].contains(QLatin1String("status=recent_exists")));
  // Then the later groups still ran.
  EXPECT_TRUE(printed.filter(QStringLiteral("FAIL the tweaks engine runs: ")).size() == 1);
  EXPECT_TRUE(printed.filter(QStringLiteral("FAIL the game mode engine runs: ")).size() == 1);
  EXPECT_TRUE(printed.filter(QStringLiteral("FAIL the Vivuraro engine runs: ")).size() == 1);
}

// The games report has nothing running. The known-game check fails with an empty list, and game
// mode is still tried and fails.
TEST_F(SelfTestGroups, AnUnknownGameStillTriesGameModeAndTheProcessListGoes) {
  fake.setStdout(QStringLiteral("games"),
                 jsonLine({{"event", "games"},
                       {"report",
                        {{"libraries", Json::array()}, {"network_priority", Json::array()},
                         {"running", Json::array()}, {"session", nullptr}}}}));
  fake.setStatus(QStringLiteral("game-mode-start"), "1");
  SelfTest::checkGameMode(context);
  EXPECT_EQ(printed.value(0), QStringLiteral("FAIL a known game is recognized: []"));
  EXPECT_TRUE(printed.value(1).startsWith(QLatin1String("FAIL the game mode engine runs: ")));
  // Only the two commands ran: the failed start ends the group.
  EXPECT_EQ(fake.started(), (QStringList{"games", "game-mode-start"}));
  // The simulated process list is gone afterwards while its .sorvel folder stays.
  EXPECT_FALSE(QFile::exists(fake.home() + QStringLiteral("/.sorvel/sim-processes.json")));
  EXPECT_TRUE(QDir(fake.home() + QStringLiteral("/.sorvel")).exists());
}

TEST_F(SelfTestGroups, OneSelectedTweakNotAppliedFailsTheRecommendedSet) {
  // Five recommended tweaks, all not applied, make up the recommended set.
  Json tweaks = Json::array();
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    tweaks.push_back({{"id", id},
                      {"category", "privacy"},
                      {"title", {{"es", id}, {"en", id}}},
                      {"description", {{"es", "D"}, {"en", "D"}}},
                      {"impact", "low"},
                      {"reboot", "none"},
                      {"recommended", true},
                      {"state", "not_applied"},
                      {"undoable", true},
                      {"needs_admin", false}});
  }
  // This is a sandbox machine description; loading it with the tweak list gives the first PASS.
  const Json machine = {{"os_name", "macOS"},   {"chassis", "desktop"},  {"has_battery", false},
                        {"cpu_vendor", "apple"}, {"cpu_name", "M"},       {"cores", 8},
                        {"threads", 8},          {"gpus", Json::array()}, {"memory_bytes", 1024},
                        {"boot_disk", "ssd"}};
  fake.setStdout(QStringLiteral("tweaks"), jsonLine({{"event", "tweaks"}, {"machine", machine}, {"tweaks", tweaks}}));
  fake.setStdout(QStringLiteral("journal"),
                 jsonLine({{"event", "journal"}, {"journal", {{"entries", Json::array()}, {"version", 1}}}}));
  fake.setStdout(QStringLiteral("restore-points"),
                 jsonLine({{"event", "restore_points"},
                       {"list", {{"kind", "simulated"}, {"points", Json::array()}, {"supported", true}}}}));
  fake.setStdout(QStringLiteral("preinstalled"), jsonLine({{"event", "preinstalled"}, {"report", {{"apps", Json::array()}}}}));
  fake.setStdout(QStringLiteral("startup"),
                 jsonLine({{"event", "startup_report"}, {"report", {{"items", Json::array()}, {"duration_ms", 1}}}}));
  Json outcomes = Json::array();
  // Four outcomes are applied and e needs admin rights: 4 of 5 done, which fails the check.
  for (const char* id : {"a", "b", "c", "d"}) outcomes.push_back({{"id", id}, {"status", "applied"}});
  outcomes.push_back({{"id", "e"}, {"status", "needs_admin"}});
  fake.setStdout(QStringLiteral("tweak-apply"),
                 jsonLine({{"event", "tweak_report"},
                       {"report",
                        {{"outcomes", outcomes},
                         {"reboot", "none"},
                         {"restore_point", {{"kind", "simulated"}, {"status", "created"}}}}}}));
  // Undo reports no outcomes and the journal has no entries, so the undo check passes.
  fake.setStdout(QStringLiteral("tweak-undo"),
                 jsonLine({{"event", "tweak_report"}, {"report", {{"outcomes", Json::array()}, {"reboot", "none"}}}}));
  SelfTest::EventLoopPause waits;
  context.pause = &waits;
  SelfTest::checkAutomationSession(context);
  // There are exactly three lines: load, apply and undo.
  ASSERT_EQ(printed.size(), 3);
  EXPECT_EQ(printed[0], QStringLiteral("PASS Automatización loads the sandbox Mac"));
  EXPECT_EQ(printed[1], QStringLiteral("FAIL applying the recommended set applies each one: done 4/5"));
  EXPECT_EQ(printed[2], QStringLiteral("PASS Deshacer todo empties the journal"));
}

}  // namespace
}  // namespace sorvel::kit
