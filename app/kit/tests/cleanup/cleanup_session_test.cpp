/*
 * Drives CleanupSession through scans, cleans and health requests against a FakeEngine that
 * answers each subcommand (rules, scan, clean, system) with canned output, exit status, stderr and
 * an optional sleep, all set per test. The fixture builds settings, feedback with a recording
 * sound log, a history store in a temporary folder, a write queue and the session over the fake's
 * client, in that declared order. Each engine logs "begin <subcommand> <args>" when it starts and
 * "ready <subcommand>" once its output is out. Tests wait on the event loop and read that log to
 * know when lines have been handled. The helpers below build the engine's newline-terminated JSON
 * event lines.
 */
#include "kit/cleanup/cleanup_session.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <future>
#include <map>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "test_closer.h"

namespace sorvel::kit {
namespace {

using testing::DesktopCloser;
using testing::FakeEngine;
using testing::resultLine;
using testing::waitUntil;

// A rule_started event with its keys in sorted order. The cases expect index 1 of 4 to move
// progress to 0.25, and expect the status to show the rule's title, or its id when it has no
// title.
QByteArray started(const char* id, int index, int total) {
  return QStringLiteral(R"({"event":"rule_started","index":%2,"rule_id":"%1","total":%3})")
             .arg(QLatin1String(id))
             .arg(index)
             .arg(total)
             .toUtf8() +
         '\n';
}
// A rule_finished event carrying the bytes the rule found. Two of them, 100 and 50, must add up to
// 150 found bytes, and ending at index 1 of 2 they bring progress to 1.0.
QByteArray finished(const char* id, int index, int total, int bytes) {
  return QStringLiteral(R"({"bytes":%4,"event":"rule_finished","index":%2,"item_count":1,"rule_id":"%1","total":%3})")
             .arg(QLatin1String(id))
             .arg(index)
             .arg(total)
             .arg(bytes)
             .toUtf8() +
         '\n';
}
// An item_removed event under the thumbnails rule. The status is expected to show the path's last
// name, so "/h/dir/" shows "dir", and progress is expected to be its bytes over the selected
// bytes.
QByteArray removed(const char* path, int bytes) {
  return QStringLiteral(R"({"bytes":%2,"event":"item_removed","path":"%1","rule_id":"thumbnails"})")
             .arg(QLatin1String(path))
             .arg(bytes)
             .toUtf8() +
         '\n';
}
// An item_failed event, which must move neither progress nor status; a clean whose whole output is
// this line leaves no history record.
const QByteArray failedItem = R"({"error":"busy","event":"item_failed","path":"/h/x","rule_id":"thumbnails"})"
                              "\n";
// A scan progress event with a null total, another kind the session is expected to ignore.
const QByteArray scanProgressLine = R"({"detail":null,"done":1,"event":"progress","task":"scan","total":null})"
                                "\n";

// Whichever of the two titles the running language picks, so the expected status matches the
// session's choice in either language.
const QString userCaches = Localized{QStringLiteral("Cachés de usuario"), QStringLiteral("User caches")}.text();

class CleanupSessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before the settings and history paths
  // are taken from it, sounds exists before feedback, and queue exists before session.
  CleanupSessionTest()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, sounds),
        history(HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store")))),
        session(fake.client(), queue, feedback) {
    // Canned answers for every subcommand; tests replace single ones with setStdout, setStatus or
    // setSleep.
    fake.setStdout(QStringLiteral("rules"), resultLine(QStringLiteral("rules")));
    fake.setStdout(QStringLiteral("scan"), resultLine(QStringLiteral("scan_report")));
    fake.setStdout(QStringLiteral("clean"), resultLine(QStringLiteral("clean_report")));
    fake.setStdout(QStringLiteral("system"), resultLine(QStringLiteral("system")));
  }

  bool phaseIs(CleanupPhase::Kind kind) const { return session.phase().kind == kind; }
  // Runs `start`, then waits until the engine it started has written its
  // output (it then sleeps) and its lines have been handled.
  template <class F>
  void startAndSettle(const char* sub, F start) {
    // Counting the ready lines before the start tells this run's marker apart from those of
    // earlier runs of the same subcommand.
    const QString ready = QStringLiteral("ready ") + QLatin1String(sub);
    const auto count = fake.runs().count(ready);
    start();
    ASSERT_TRUE(waitUntil([&] { return fake.runs().count(ready) > count; }));
    // A predicate that never holds turns waitUntil into a 150 ms pause, giving queued lines time
    // to be handled while the engine sleeps.
    waitUntil([] { return false; }, 150);
  }
  void scanToResults() {
    session.scan();
    // On failure the phase's failure text is printed, to show why results never came.
    ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::results); })) << session.phase().failure.toStdString();
  }
  // Waits until every engine started so far has written its output, and a
  // little longer for its end to be handled.
  void drain() {
    waitUntil(
        [&] {
          // Equal begin and ready counts mean no started engine is still writing; this is checked
          // for up to 3000 ms.
          return fake.runs().filter(QStringLiteral("begin ")).size() ==
                 fake.runs().filter(QStringLiteral("ready ")).size();
        },
        3000);
    waitUntil([] { return false; }, 100);
  }

  FakeEngine fake;
  QTemporaryDir dir;
  Settings settings;
  // Records the names of the sounds played: a finished scan is expected to play Glass and a
  // finished clean Hero.
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  // Passed to clean() as a raw pointer; records() lists the newest record first, which the
  // interrupted-clean test relies on.
  std::unique_ptr<HistoryStore> history;
  WriteQueue queue;
  CleanupSession session;
};

TEST_F(CleanupSessionTest, AScanFetchesTitlesOnceAndEndsInResults) {
  QSignalSpy phases(&session, &CleanupSession::phaseChanged);
  scanToResults();
  ASSERT_TRUE(session.report().has_value());
  // With no change by hand the selection is the report's defaults, worth 3000 bytes in the canned
  // report.
  EXPECT_EQ(session.selection(), CleanupSelection(*session.report()));
  EXPECT_EQ(session.selectedBytes(), 3000u);
  EXPECT_EQ(session.focusedRuleID(), QStringLiteral("thumbnails"));
  EXPECT_EQ(session.progress(), 1.0);
  EXPECT_EQ(session.status(), QStringLiteral("Preparando…"));  // no event arrived
  EXPECT_EQ(phases.count(), 2);                                // scanning, results
  EXPECT_EQ(sounds->played, QStringList{"Glass"});
  ASSERT_TRUE(waitUntil([&] { return session.health().has_value(); }));
  EXPECT_EQ(session.health()->score, 62);
  // The rule titles are fetched before the first scan, and the health request follows it.
  EXPECT_EQ(fake.started(), (QStringList{"rules", "scan", "system"}));
  EXPECT_TRUE(fake.runs().contains(QStringLiteral("begin system --junk-bytes 18446744073709551615")));
  EXPECT_TRUE(fake.runs().contains(QStringLiteral("begin scan --max-items 200")));

  // A second scan reuses the titles: only scan and system are started again, five engines in all.
  scanToResults();
  drain();
  // The second health request starts once the scan has ended.
  EXPECT_TRUE(waitUntil([&] { return fake.started().size() >= 5; }));
  EXPECT_EQ(fake.started(), (QStringList{"rules", "scan", "system", "scan", "system"}));
}

TEST_F(CleanupSessionTest, ScanEventsMoveStatusProgressAndFoundBytes) {
  struct Case {
    const char* name;
    QByteArray lines;
    double progress;
    QString status;
    std::uint64_t found;
  };
  // In "never backwards", index 3 of 4 starts and then index 1: progress stays at 0.75 while the
  // status still follows the newest rule. A total of 0 gives 0.0 rather than a division.
  const Case cases[] = {
      {"a titled rule", started("system.user_caches", 0, 2), 0.0, userCaches, 0},
      {"an untitled rule shows its id", started("xcode", 1, 4), 0.25, QStringLiteral("xcode"), 0},
      {"never backwards", started("a", 3, 4) + started("b", 1, 4), 0.75, QStringLiteral("b"), 0},
      {"total 0", started("a", 0, 0), 0.0, QStringLiteral("a"), 0},
      {"finished rules", finished("a", 0, 2, 100) + finished("b", 1, 2, 50), 1.0, QStringLiteral("Preparando…"), 150},
      {"ignored kinds", failedItem + scanProgressLine, 0.0, QStringLiteral("Preparando…"), 0},
  };
  scanToResults();  // the titles are fetched
  const ScanReport before = *session.report();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.setStdout(QStringLiteral("scan"), c.lines);
    // The sleep keeps the engine running after its lines are out, so the session is still scanning
    // while the test reads its progress; cancel ends it.
    fake.setSleep(QStringLiteral("scan"), 10);
    startAndSettle("scan", [&] { session.scan(); });
    EXPECT_DOUBLE_EQ(session.progress(), c.progress);
    EXPECT_EQ(session.status(), c.status);
    EXPECT_EQ(session.foundBytes(), c.found);
    EXPECT_EQ(session.report(), before);  // the old report stays until the new one
    session.cancel();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::idle); }));
    EXPECT_EQ(session.report(), before);
  }
}

TEST_F(CleanupSessionTest, FailuresCarryTheKitsTextAndARulesFailureStopsTheScan) {
  // The rules call exits with 3 and writes boom to stderr. The failure text must equal the kit's
  // own description of that error, and scan is never started.
  fake.setStatus(QStringLiteral("rules"), "3");
  fake.setStderr(QStringLiteral("rules"), "boom\n");
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::failed); }));
  EXPECT_EQ(session.phase().failure, EngineError::exited(3, QStringLiteral("boom")).description());
  EXPECT_EQ(fake.started(), QStringList{"rules"});

  // With rules now succeeding and scan printing nothing, the second attempt starts rules again,
  // since no titles were kept, then scan: three starts in all. It then fails with no result.
  fake.setStatus(QStringLiteral("rules"), "0");
  fake.setStdout(QStringLiteral("scan"), "");
  session.scan();  // allowed from failed
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::failed) && fake.started().size() == 3; }));
  EXPECT_EQ(session.phase().failure, EngineError::noResult().description());
  // Failures play no sound.
  EXPECT_TRUE(sounds->played.isEmpty());
}

TEST_F(CleanupSessionTest, StartsAreIgnoredWhileBusyOrWithNothingToClean) {
  // Ignored: there is no report yet.
  session.clean(history.get());  // no report
  fake.setSleep(QStringLiteral("scan"), 10);
  startAndSettle("scan", [&] { session.scan(); });
  // Both calls are ignored while the scan runs, so only rules and scan are ever started.
  session.scan();
  session.clean(history.get());
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(fake.started(), (QStringList{"rules", "scan"}));
  session.cancel();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::idle); }));

  fake.clearSleep(QStringLiteral("scan"));
  scanToResults();
  CleanupSelection none;
  // An empty selection is worth 0 bytes, so clean starts nothing and the phase stays at results.
  session.setSelection(none);
  EXPECT_EQ(session.selectedBytes(), 0u);
  session.clean(history.get());
  drain();
  EXPECT_TRUE(phaseIs(CleanupPhase::Kind::results));
  EXPECT_FALSE(fake.started().contains(QStringLiteral("clean")));
}

TEST_F(CleanupSessionTest, ACleanWritesOneRecordWithTheIdsSent) {
  scanToResults();
  drain();
  // Ending in done clears the scan report, which is why the later clean is ignored.
  session.clean(history.get());
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::done); }));
  EXPECT_FALSE(session.report().has_value());
  ASSERT_TRUE(session.cleanReport().has_value());
  // The freed bytes and the item count come from the canned clean report.
  EXPECT_EQ(session.cleanReport()->freedBytes, 3000u);
  EXPECT_EQ(session.progress(), 1.0);
  EXPECT_EQ(sounds->played, (QStringList{"Glass", "Hero"}));
  EXPECT_TRUE(fake.runs().contains(QStringLiteral("begin clean --rules=thumbnails")));
  drain();
  // The health request is started; its own log line comes once the process runs.
  EXPECT_TRUE(waitUntil([&] { return fake.runs().contains(QStringLiteral("begin system")); }));  // no junk figure after a clean
  EXPECT_EQ(fake.started().last(), QStringLiteral("system"));

  const auto records = history->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].freedBytes, 3000);
  EXPECT_EQ(records[0].removed, 2);
  EXPECT_EQ(records[0].ruleIDs, QStringList{"thumbnails"});  // not the rules that freed bytes
  // The record is not left pending.
  EXPECT_EQ(history->pendingCount(), 0);

  session.clean(history.get());  // no report any more
  drain();
  EXPECT_EQ(fake.started().count(QStringLiteral("clean")), 1);
}

TEST_F(CleanupSessionTest, CleanEventsFollowTheBytesRemovedAgainstTheSelection) {
  struct Case {
    const char* name;
    QByteArray lines;
    bool excludeAll;  // nothing selected in bytes: the target is 0
    double progress;
    QString status;
  };
  // The target is the selected 3000 bytes. Removing 1000 gives a third, and 2000 + 5000 = 7000 is
  // held at 1.0. With both listed paths excluded the target is 0 and progress stays at 0.0.
  const Case cases[] = {
      {"a third", removed("/h/.cache/thumbnails/a.png", 1000), false, 1.0 / 3.0, QStringLiteral("a.png")},
      {"capped at 1", removed("/h/a", 2000) + removed("/h/dir/", 5000), false, 1.0, QStringLiteral("dir")},
      {"no target", removed("/h/a", 2000), true, 0.0, QStringLiteral("a")},
      {"ignored kinds", failedItem + scanProgressLine, false, 0.0, QStringLiteral("Preparando…")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case scans again because a clean, even a cancelled one, leaves no report behind.
    scanToResults();
    if (c.excludeAll) {
      CleanupSelection s = session.selection();
      s.excluded = {QStringLiteral("/h/.cache/thumbnails/a.png"), QStringLiteral("/h/.cache/thumbnails/b.png")};
      session.setSelection(s);
    }
    fake.setStdout(QStringLiteral("clean"), c.lines);
    fake.setSleep(QStringLiteral("clean"), 10);
    startAndSettle("clean", [&] { session.clean(history.get()); });
    EXPECT_DOUBLE_EQ(session.progress(), c.progress);
    EXPECT_EQ(session.status(), c.status);
    session.cancel();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::idle); }));
    EXPECT_FALSE(session.report().has_value());
  }
}

// What a clean removed before it was cancelled or failed is still recorded.
TEST_F(CleanupSessionTest, AnInterruptedCleanRecordsWhatItRemoved) {
  scanToResults();
  // Two removals of 1000 + 500 bytes, then the engine sleeps; cancelling must still record 1500
  // bytes over 2 items.
  fake.setStdout(QStringLiteral("clean"), removed("/h/a", 1000) + removed("/h/b", 500));
  fake.setSleep(QStringLiteral("clean"), 10);
  startAndSettle("clean", [&] { session.clean(history.get()); });
  session.cancel();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::idle); }));
  ASSERT_EQ(history->records().size(), 1u);
  EXPECT_EQ(history->records()[0].freedBytes, 1500);
  EXPECT_EQ(history->records()[0].removed, 2);
  EXPECT_EQ(history->records()[0].ruleIDs, QStringList{"thumbnails"});

  // Failed after the report: the record comes from the report, which stays.
  fake.clearSleep(QStringLiteral("clean"));
  // A removal of 1 byte, then the full clean report, then exit status 101. The record takes 3000
  // bytes and 2 items from the report, not the single byte.
  fake.setStdout(QStringLiteral("clean"), removed("/h/a", 1) + resultLine(QStringLiteral("clean_report")));
  fake.setStatus(QStringLiteral("clean"), "101");
  scanToResults();
  session.clean(history.get());
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::failed); }));
  EXPECT_TRUE(session.report().has_value());
  ASSERT_EQ(history->records().size(), 2u);
  // Index 0 is the newer record.
  EXPECT_EQ(history->records()[0].freedBytes, 3000);
  EXPECT_EQ(history->records()[0].removed, 2);

  // Failed before removing anything: no record.
  fake.setStdout(QStringLiteral("clean"), failedItem);
  session.clean(history.get());  // from failed, the report is still there
  // This is the third clean in all. It fails having written only a failed item, so the record
  // count stays at 2.
  ASSERT_TRUE(waitUntil(
      [&] { return fake.started().count(QStringLiteral("clean")) == 3 && phaseIs(CleanupPhase::Kind::failed); }));
  drain();
  EXPECT_EQ(history->records().size(), 2u);
  // No clean here ended in done, so Hero never played.
  EXPECT_EQ(sounds->played.count(QStringLiteral("Hero")), 0);
}

TEST_F(CleanupSessionTest, AReplacedCallsEndChangesNothing) {
  scanToResults();
  fake.setSleep(QStringLiteral("scan"), 10);
  startAndSettle("scan", [&] { session.scan(); });
  session.cancel();
  // The page resets the phase before the cancelled call has ended, and a new
  // scan starts; the old call's end must not touch it.
  session.setPhase(CleanupPhase::idle());
  session.scan();
  // A pause long enough for the cancelled call to end; the new scan must still be running.
  waitUntil([] { return false; }, 300);
  EXPECT_TRUE(phaseIs(CleanupPhase::Kind::scanning));
  session.cancel();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CleanupPhase::Kind::idle); }));
}

TEST_F(CleanupSessionTest, TheNewestHealthRequestWins) {
  // An older answer with score 10, whose engine sleeps after writing it, so that it ends after the
  // newer request's answer of 62.
  QByteArray older = resultLine(QStringLiteral("system"));
  older.replace("\"score\":62", "\"score\":10");
  fake.setStdout(QStringLiteral("system"), older);
  fake.setSleep(QStringLiteral("system"), 1);
  session.refreshHealth();
  ASSERT_TRUE(waitUntil([&] { return fake.runs().contains(QStringLiteral("ready system")); }));
  fake.clearSleep(QStringLiteral("system"));
  fake.setStdout(QStringLiteral("system"), resultLine(QStringLiteral("system")));
  session.refreshHealth();
  ASSERT_TRUE(waitUntil([&] { return session.health() && session.health()->score == 62; }));
  drain();
  ASSERT_TRUE(waitUntil([&] { return fake.runs().filter(QStringLiteral("ready system")).size() == 2; }));
  waitUntil([] { return false; }, 1500);  // the older answer arrives
  EXPECT_EQ(session.health()->score, 62);

  fake.setStatus(QStringLiteral("system"), "1");
  session.refreshHealth();
  drain();
  EXPECT_EQ(session.health()->score, 62);  // a failure changes nothing
}

// The canned scan with more rules held back: two by Google Chrome first
// (one also by chrome), one by firefox, one by Slack.
QByteArray heldBackScan() {
  QByteArray line = resultLine(QStringLiteral("scan_report"));
  // A rule template where %1 is its id and %2 the running_apps list. The trailing comma lets it
  // sit in front of the canned rules.
  const QByteArray chrome = R"({"blocked":null,"bytes":10,"category":"browser","default_selected":true,)"
                            R"("description":{"en":"d","es":"d"},"disposal":"delete","files":1,"item_count":0,)"
                            R"("items":[],"items_truncated":false,"rule_id":"%1","running_apps":[%2],)"
                            R"("safety":"safe","title":{"en":"t","es":"t"}},)";
  const auto held = [&](const char* id, const char* apps) {
    return QString::fromUtf8(chrome).arg(QLatin1String(id), QLatin1String(apps)).toUtf8();
  };
  // Inserting right after the opening bracket puts the held-back rules ahead of the canned ones.
  line.replace("\"rules\":[", "\"rules\":[" + held("chrome_code", R"("Google Chrome","chrome")") +
                                  held("firefox_cache", R"("firefox")") + held("slack_cache", R"("Slack")"));
  return line;
}

// A rule held back by a running application offers to close it where the
// closer's request reaches the application: Google Chrome has a window,
// firefox none, Slack no process of this user's. The closer looks once per
// scan, before the report is shown, and a scan cancelled meanwhile ends
// idle with nothing of its report shown.
TEST_F(CleanupSessionTest, HeldBackRulesOfferToCloseOnlyWhatTheCloserReaches) {
  fake.setStdout(QStringLiteral("scan"), heldBackScan());
  DesktopCloser closer;
  // Pids per application name as the closer finds them, then the pids that have a window: only 21,
  // Google Chrome's.
  closer.processes = {{QStringLiteral("Google Chrome"), {21}}, {QStringLiteral("firefox"), {22}}};
  closer.windows = {21};
  const testing::ClosingWith closing(closer);
  QSignalSpy reports(&session, &CleanupSession::reportChanged);
  scanToResults();
  EXPECT_EQ(closer.looks, 1);
  // Firefox has a process but no window, and Slack has no process, so both are unreachable.
  // Chrome, listed by chrome_code beside Google Chrome, is not.
  EXPECT_EQ(session.unreachableApps(), (QSet<QString>{QStringLiteral("firefox"), QStringLiteral("Slack")}));
  std::map<QString, bool> offered;
  for (const RuleReport& rule : session.report()->rules) offered[rule.ruleId] = session.offersClose(rule);
  const std::map<QString, bool> expected{{QStringLiteral("thumbnails"), false},
                                         {QStringLiteral("chrome_cache"), true},
                                         {QStringLiteral("chrome_code"), true},
                                         {QStringLiteral("firefox_cache"), false},
                                         {QStringLiteral("slack_cache"), false}};
  // Only the rules whose application is reached through a window are offered.
  EXPECT_EQ(offered, expected);

  std::promise<void> open;
  // The closer's next look blocks on this future, holding the session in scanning until the test
  // opens it.
  closer.gate = open.get_future().share();
  // Firefox now has a window, so a look whose result counted would change the unreachable set.
  closer.windows = {21, 22};
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return closer.looks == 2; }));
  EXPECT_TRUE(phaseIs(CleanupPhase::Kind::scanning));
  const qsizetype shown = reports.count();
  session.cancel();
  // Cancel goes idle at once, while the look is still blocked.
  EXPECT_TRUE(phaseIs(CleanupPhase::Kind::idle));
  open.set_value();
  testing::spin(100);
  EXPECT_TRUE(phaseIs(CleanupPhase::Kind::idle));
  // Once released, the cancelled look shows no report and leaves the unreachable set as it was.
  EXPECT_EQ(reports.count(), shown);
  EXPECT_EQ(session.unreachableApps(), (QSet<QString>{QStringLiteral("firefox"), QStringLiteral("Slack")}));

  // Without a running application named, no look.
  fake.setStdout(QStringLiteral("scan"), resultLine(QStringLiteral("scan_report")).replace("\"Google Chrome\"", ""));
  scanToResults();
  EXPECT_EQ(closer.looks, 2);
  EXPECT_TRUE(session.unreachableApps().isEmpty());
}

}  // namespace
}  // namespace sorvel::kit
