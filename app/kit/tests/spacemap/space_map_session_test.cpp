/*
 * Exercises SpaceMapSession against a FakeEngine whose output, error text, exit status and delay
 * are scripted per engine task ("lens" or "trash-files"). The helper functions write the engine's
 * newline-ended JSON events (lens reports, progress and trash reports) by hand, and homeTree
 * supplies a home with measured, empty, unmeasured and folded children. Each test drives the
 * session through scan, open, goTo, toggle, trashSelected and cancel. It then checks the phase,
 * the breadcrumb stack, the ticks, the logged moves, the sounds played and the command lines the
 * fake recorded. Results from the engine arrive only while waitUntil spins the event loop, so
 * every check on them follows a wait.
 */
#include "kit/spacemap/space_map_session.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "record_log.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "kit/tests/lens_nodes.h"

namespace sorvel::kit {
namespace {

using testing::FakeEngine;
using testing::waitUntil;
using MapKind = SpaceMapPhaseKind;

// One node of a lens report in the engine's form.
QByteArray node(const char* name, const char* path, int bytes, int files, bool dir,
                const QList<QByteArray>& children = {}, int other = -1) {
  // Children are already-encoded node strings joined with commas, and names and paths go in
  // without JSON escaping, so they must hold no quotes or backslashes. A negative other writes
  // null for other_count; a count is given only for the folded "Otros" nodes.
  return QStringLiteral(R"({"bytes":%1,"children":[%2],"files":%3,"is_dir":%4,"name":"%5","other_count":%6,)"
                        R"("path":"%7","unreadable":false})")
      .arg(bytes)
      .arg(QString::fromUtf8(children.join(',')))
      .arg(files)
      .arg(dir ? "true" : "false")
      .arg(QLatin1String(name))
      .arg(other < 0 ? QStringLiteral("null") : QString::number(other))
      .arg(QLatin1String(path))
      .toUtf8();
}
QByteArray lensLine(const QByteArray& root) {
  // total_files stays at 10 whatever the tree holds, and the trailing newline ends the event line.
  return R"({"event":"lens_report","report":{"cancelled":false,"duration_ms":4,"root":)" + root +
         R"(,"total_files":10,"unreadable":[],"unreadable_count":0}})" + "\n";
}
QByteArray progress(int done) {
  return QStringLiteral(R"({"detail":null,"done":%1,"event":"progress","task":"lens","total":null})")
             .arg(done)
             .toUtf8() +
         '\n';
}
// Each failure gets a made-up path /h/f0, /h/f1, … with the same error, so only the count of
// failures matters to the tests.
QByteArray trashLine(const QStringList& removed, int failures, int freed) {
  QStringList quoted;
  for (const QString& p : removed) quoted << '"' + p + '"';
  QStringList failed;
  for (int i = 0; i < failures; ++i) failed << QStringLiteral(R"({"error":"not_allowed","path":"/h/f%1"})").arg(i);
  return QStringLiteral(R"({"event":"trash_report","report":{"failures":[%1],"freed_bytes":%2,"removed":[%3]}})")
             .arg(failed.join(','))
             .arg(freed)
             .arg(quoted.join(','))
             .toUtf8() +
         '\n';
}

// The home the tests measure: /h holds a folder whose children were
// measured (Docs, with a folder below the measured depth), an empty folder,
// a file, a folder below the measured depth (Music) and the folded rest.
QByteArray homeTree() {
  // The sizes add up at every level: 500 + 0 + 200 + 100 + 200 = 1000 for /h, and 300 + 150 + 50 =
  // 500 for Docs. Each folded rest carries its folder's own path, so Docs' rest shares /h/Docs
  // with Docs.
  return node("h", "/h", 1000, 10, true,
              {node("Docs", "/h/Docs", 500, 6, true,
                    {node("a.txt", "/h/Docs/a.txt", 300, 1, false), node("Deep", "/h/Docs/Deep", 150, 3, true),
                     node("Otros", "/h/Docs", 50, 2, false, {}, 2)}),
               node("Empty", "/h/Empty", 0, 0, true), node("big.iso", "/h/big.iso", 200, 1, false),
               node("Music", "/h/Music", 100, 1, true), node("Otros", "/h", 200, 2, false, {}, 7)});
}
// Music loaded on its own.
QByteArray musicTree() {
  return node("Music", "/h/Music", 100, 1, true, {node("song.flac", "/h/Music/song.flac", 100, 1, false)});
}

// Built by hand (previews).
using testing::lens;
using testing::report;

using testing::RecordLog;

class SpaceMapSessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before settings writes into it and
  // sounds before feedback takes it. By default every lens run replays two progress events and
  // then the home report.
  SpaceMapSessionTest()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, sounds),
        session(fake.client(), queue, feedback) {
    fake.setStdout(QStringLiteral("lens"), progress(40) + progress(2500) + lensLine(homeTree()));
  }

  bool phaseIs(MapKind kind) const { return session.phase().is(kind); }
  // An ASSERT inside a helper only leaves the helper; the calling test goes on after a failed
  // wait.
  void scanToReady() {
    session.scan();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(MapKind::ready); }));
  }
  // Looks only at the root's children, not at the level on show; a missing name records a failure
  // and hands back the root so the caller still gets a reference.
  const LensNode& child(const char* name) const {
    for (const LensNode& c : session.stack().front().children) {
      if (c.name == QLatin1String(name)) return c;
    }
    ADD_FAILURE() << "no child " << name;
    return session.stack().front();
  }
  QStringList stackPaths() const {
    QStringList out;
    for (const LensNode& n : session.stack()) out << n.path;
    return out;
  }
  // Waits until every engine started so far has ended and been handled.
  void drain() {
    waitUntil(
        [&] {
          return fake.runs().filter(QStringLiteral("begin ")).size() ==
                 fake.runs().filter(QStringLiteral("ready ")).size();
        },
        5000);
    // A condition that never holds just runs the event loop for 100 ms, so the session handles
    // whatever the last engine wrote.
    waitUntil([] { return false; }, 100);
  }
  void trashToReady(RecordLog& log) {
    session.trashSelected(log);
    ASSERT_TRUE(phaseIs(MapKind::trashing));
    // After a move the session measures again (trashing, ready, scanning, ready), so the wait also
    // requires that no task is left.
    ASSERT_TRUE(waitUntil([&] { return phaseIs(MapKind::ready) && !session.hasTask(); }));
  }

  FakeEngine fake;
  QTemporaryDir dir;
  Settings settings;
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  WriteQueue queue;
  // Declared last so it is destroyed first, before the engine, queue and feedback it was built
  // from.
  SpaceMapSession session;
};

TEST_F(SpaceMapSessionTest, AFirstScanMapsTheHomeAndCountsFiles) {
  QSignalSpy phases(&session, &SpaceMapSession::phaseChanged);
  session.setSelection({QStringLiteral("/h/x")});
  session.scan();
  EXPECT_TRUE(phaseIs(MapKind::scanning));
  EXPECT_TRUE(session.selection().isEmpty());
  EXPECT_TRUE(session.hasTask());
  session.scan();  // ignored while scanning
  ASSERT_TRUE(waitUntil([&] { return phaseIs(MapKind::ready); }));
  // Only scanning and then ready: the second scan() changed nothing.
  EXPECT_EQ(phases.count(), 2);
  // Taken from the last progress event's done count (2500), not from the report's total_files of
  // 10.
  EXPECT_EQ(session.filesSeen(), 2500u);
  EXPECT_EQ(stackPaths(), QStringList{"/h"});
  EXPECT_EQ(session.stack().front().children.size(), 5u);
  EXPECT_EQ(sounds->played, QStringList{"Glass"});
  EXPECT_FALSE(session.hasTask());
  drain();
  EXPECT_EQ(fake.runs().filter(QStringLiteral("begin ")), QStringList{"begin lens --depth 3 --top 40"});
}

TEST_F(SpaceMapSessionTest, AFirstScanThatStopsOrFailsKeepsTheOldTree) {
  scanToReady();
  session.open(child("Docs"));
  const QStringList before = stackPaths();

  // Stopped: back to idle, tree kept.
  fake.setSleep(QStringLiteral("lens"), 30);
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return fake.runs().count(QStringLiteral("ready lens")) == 2; }));
  session.cancel();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(MapKind::idle); }));
  EXPECT_EQ(stackPaths(), before);

  // Failed: the engine's reason, tree kept; a new scan from there runs.
  fake.clearSleep(QStringLiteral("lens"));
  fake.setStdout(QStringLiteral("lens"), QByteArray());
  fake.setStderr(QStringLiteral("lens"), "no home\n");
  fake.setStatus(QStringLiteral("lens"), "3");
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(MapKind::failed); }));
  // The message joins the exit status with the engine's error output, without its trailing
  // newline.
  EXPECT_EQ(session.phase().failure, QStringLiteral("El motor terminó con el código 3. no home"));
  EXPECT_EQ(stackPaths(), before);
  EXPECT_EQ(sounds->played, QStringList{"Glass"});  // only the first success

  // Both the status and the output must be restored, or the next scan fails again.
  fake.setStatus(QStringLiteral("lens"), "0");
  fake.setStdout(QStringLiteral("lens"), lensLine(homeTree()));
  scanToReady();
  EXPECT_EQ(stackPaths(), QStringList{"/h"});
}

TEST_F(SpaceMapSessionTest, OpenWalksIntoFoldersOnly) {
  scanToReady();
  const QStringList runsBefore = fake.runs();
  struct Case {
    const char* name;
    const LensNode* node;
    QStringList stack;
  };
  const LensNode docs = child("Docs");
  const LensNode otros = child("Otros");
  const LensNode file = child("big.iso");
  const LensNode empty = child("Empty");
  // Docs has measured children and Empty is a folder with none, so both open without a load; the
  // file and the folded rest (is_dir false) cannot be entered.
  const Case cases[] = {
      {"a file", &file, {"/h"}},
      {"the folded rest", &otros, {"/h"}},
      {"an empty folder, at once", &empty, {"/h", "/h/Empty"}},
      {"a measured folder, at once", &docs, {"/h", "/h/Docs"}},
  };
  for (const Case& c : cases) {
    // Each case starts again from the root level.
    session.goTo(0);
    session.open(*c.node);
    EXPECT_EQ(stackPaths(), c.stack) << c.name;
    EXPECT_FALSE(session.loadingPath().has_value()) << c.name;
  }
  // Not while anything else than ready.
  session.goTo(0);
  // open() is ignored in any phase other than ready.
  session.setPhase(MapKind::trashing);
  session.open(docs);
  EXPECT_EQ(stackPaths(), QStringList{"/h"});
  session.setPhase(MapKind::ready);
  drain();
  EXPECT_EQ(fake.runs(), runsBefore);  // none of these asked the engine
}

TEST_F(SpaceMapSessionTest, OpeningBelowTheMeasuredDepthLoadsTheFolder) {
  scanToReady();
  fake.setStdout(QStringLiteral("lens"), lensLine(musicTree()));
  session.open(child("Music"));
  EXPECT_EQ(session.loadingPath(), QStringLiteral("/h/Music"));
  EXPECT_EQ(stackPaths(), QStringList{"/h"});
  ASSERT_TRUE(waitUntil([&] { return !session.loadingPath().has_value(); }));
  EXPECT_EQ(stackPaths(), (QStringList{"/h", "/h/Music"}));
  EXPECT_EQ(session.stack().back().children.size(), 1u);
  // A load asks for two levels and 30 entries under the folder, where the first scan asked for
  // three and 40.
  EXPECT_TRUE(fake.runs().contains(QStringLiteral("begin lens --depth 2 --top 30 --path=/h/Music")));
  EXPECT_TRUE(phaseIs(MapKind::ready));

  // A failed load shows the folder without children, silently.
  session.goTo(0);
  // The output still holds Music's report, yet the non-zero status alone makes the load count as
  // failed.
  fake.setStatus(QStringLiteral("lens"), "1");
  session.open(child("Music"));
  ASSERT_TRUE(waitUntil([&] { return !session.loadingPath().has_value(); }));
  EXPECT_EQ(stackPaths(), (QStringList{"/h", "/h/Music"}));
  EXPECT_TRUE(session.stack().back().children.empty());
  EXPECT_TRUE(phaseIs(MapKind::ready));
}

TEST_F(SpaceMapSessionTest, ALoadOvertakenByANavigationIsDropped) {
  scanToReady();
  fake.setStdout(QStringLiteral("lens"), lensLine(musicTree()));
  fake.setSleep(QStringLiteral("lens"), 1);

  // Another folder opened while Music loads: Docs stays the last crumb.
  session.open(child("Music"));
  session.open(child("Docs"));
  EXPECT_EQ(session.loadingPath(), QStringLiteral("/h/Music"));
  ASSERT_TRUE(waitUntil([&] { return !session.loadingPath().has_value(); }));
  // Gives a late result from Music time to be handled, so the check below would see it if it had
  // landed.
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(stackPaths(), (QStringList{"/h", "/h/Docs"}));

  // Two loads: only the later one lands, and only it clears the spinner.
  session.goTo(0);
  const LensNode deep = session.stack().front().children.front().children[1];  // /h/Docs/Deep
  const QString musicRun = QStringLiteral("begin lens --depth 2 --top 30 --path=/h/Music");
  const auto musicRuns = fake.runs().count(musicRun);
  session.open(child("Music"));
  // Waits until Music's engine has begun before raising the sleep, so Music keeps the 1-second
  // delay and only Deep's run gets 3.
  ASSERT_TRUE(waitUntil([&] { return fake.runs().count(musicRun) > musicRuns; }));
  fake.setSleep(QStringLiteral("lens"), 3);
  fake.setStdout(QStringLiteral("lens"), lensLine(node("Deep", "/h/Docs/Deep", 150, 3, true)));
  session.open(child("Docs"));
  session.open(deep);
  EXPECT_EQ(session.loadingPath(), QStringLiteral("/h/Docs/Deep"));
  // Music's engine ends after a second, Deep's after three.
  waitUntil([] { return false; }, 1800);
  EXPECT_EQ(session.loadingPath(), QStringLiteral("/h/Docs/Deep"));  // Music's end leaves it alone
  EXPECT_EQ(stackPaths(), (QStringList{"/h", "/h/Docs"}));
  ASSERT_TRUE(waitUntil([&] { return !session.loadingPath().has_value(); }));
  EXPECT_EQ(stackPaths(), (QStringList{"/h", "/h/Docs", "/h/Docs/Deep"}));
}

TEST_F(SpaceMapSessionTest, GoToStaysWithinTheStack) {
  scanToReady();
  session.open(child("Docs"));
  const LensNode deep = session.stack().back().children[1];
  fake.setStdout(QStringLiteral("lens"), lensLine(node("Deep", "/h/Docs/Deep", 150, 3, true)));
  session.open(deep);
  ASSERT_TRUE(waitUntil([&] { return session.stack().size() == 3; }));
  QSignalSpy changes(&session, &SpaceMapSession::stackChanged);
  // Depth 2 is the level already on show, and 3, 7 and -1 fall outside the three-entry stack, so
  // none of them emits stackChanged.
  for (int depth : {2, 3, 7, -1}) session.goTo(depth);
  EXPECT_EQ(changes.count(), 0);
  session.goTo(1);
  EXPECT_EQ(stackPaths(), (QStringList{"/h", "/h/Docs"}));
  session.goTo(0);
  EXPECT_EQ(stackPaths(), QStringList{"/h"});
}

TEST_F(SpaceMapSessionTest, TicksAndTheBytesTheyStandFor) {
  scanToReady();
  const LensNode docs = child("Docs");
  const LensNode& a = docs.children[0];
  const LensNode& docsRest = docs.children[2];

  // Neither the root nor a folded rest takes a tick.
  session.toggle(session.stack().front());  // the root
  session.toggle(child("Otros"));           // the folded rest
  EXPECT_TRUE(session.selection().isEmpty());

  session.toggle(a);
  EXPECT_EQ(session.selectedBytes(), 300u);
  session.toggle(docs);  // a folder and a file inside it: the folder once
  EXPECT_EQ(session.selectedBytes(), 500u);
  session.toggle(docsRest);  // its folded rest shows ticked (same path), adds nothing
  EXPECT_EQ(session.selection().size(), 2);
  EXPECT_EQ(session.selectedBytes(), 500u);
  session.toggle(child("big.iso"));
  // 500 for Docs, which already covers a.txt, plus 200 for big.iso.
  EXPECT_EQ(session.selectedBytes(), 700u);
  session.toggle(docs);
  EXPECT_EQ(session.selectedBytes(), 500u);  // a.txt and big.iso
  session.toggle(a);
  session.toggle(child("big.iso"));
  EXPECT_TRUE(session.selection().isEmpty());

  // A tick in a loaded deeper level counts, and still does once the level
  // is left.
  fake.setStdout(QStringLiteral("lens"), lensLine(musicTree()));
  session.open(child("Music"));
  ASSERT_TRUE(waitUntil([&] { return session.stack().size() == 2; }));
  // Ticks song.flac (100 bytes) inside the loaded Music level.
  session.toggle(session.stack().back().children[0]);
  session.goTo(0);
  EXPECT_EQ(session.selectedBytes(), 100u);
}

TEST_F(SpaceMapSessionTest, SiblingsWithACommonPrefixBothCount) {
  // show() takes a report built by hand, with no engine run.
  session.show(report(lens(
      "h", "/h", 30, true,
      {lens("a", "/h/a", 10, true), lens("a b", "/h/a b", 7), lens("a.txt", "/h/a.txt", 5), lens("ab", "/h/ab", 3)})));
  for (const LensNode& c : session.stack().front().children) {
    // show may already tick a child (a plain fourth child, here /h/ab, as the preview test shows),
    // so only unticked children are toggled.
    if (!session.selection().contains(c.path)) session.toggle(c);
  }
  // 10 + 7 + 5 + 3: /h/a is not taken to hold /h/a b, /h/a.txt or /h/ab, even though their paths
  // begin with it.
  EXPECT_EQ(session.selectedBytes(), 25u);
}

TEST_F(SpaceMapSessionTest, AMoveSendsSortedPathsRecordsAndMeasuresAgain) {
  scanToReady();
  session.open(child("Docs"));
  session.toggle(child("big.iso"));
  session.toggle(session.stack().back().children[0]);  // /h/Docs/a.txt
  session.toggle(child("Docs"));
  fake.setStdout(QStringLiteral("trash-files"), trashLine({"/h/Docs", "/h/big.iso"}, 1, 700));
  // The new tree: Docs has gone; its progress never reaches filesSeen.
  fake.setStdout(QStringLiteral("lens"),
                 progress(99) + lensLine(node("h", "/h", 300, 2, true, {node("Music", "/h/Music", 100, 1, true)})));
  RecordLog log;
  QSignalSpy phases(&session, &SpaceMapSession::phaseChanged);
  trashToReady(log);
  drain();

  // Sorted by path, and a.txt is still sent even though Docs, which holds it, is ticked too.
  EXPECT_TRUE(
      fake.runs().contains(QStringLiteral("begin trash-files --path=/h/Docs --path=/h/Docs/a.txt --path=/h/big.iso")));
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].freed, 700u);
  // Counts the report's removed list (two paths), not the three ticks that were sent.
  EXPECT_EQ(log.entries[0].removed, 2);
  EXPECT_EQ(log.entries[0].ids, QStringList{"spacemap"});
  EXPECT_EQ(sounds->played, (QStringList{"Glass", "Hero"}));
  ASSERT_TRUE(session.lastTrash().has_value());
  EXPECT_EQ(session.lastTrash()->failures.size(), 1u);
  EXPECT_TRUE(session.selection().isEmpty());
  EXPECT_EQ(stackPaths(), QStringList{"/h"});  // cut above the moved folder
  EXPECT_EQ(session.filesSeen(), 2500u);
  EXPECT_EQ(phases.count(), 4);  // trashing, ready, scanning, ready

  // Nothing freed: no record; the report is still kept. It survives a
  // later measurement.
  session.toggle(session.stack().front().children[0]);
  // A report that frees 0 bytes with one failure makes no log entry, but it is still kept as
  // lastTrash.
  fake.setStdout(QStringLiteral("trash-files"), trashLine({}, 1, 0));
  trashToReady(log);
  EXPECT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(session.lastTrash()->freedBytes, 0u);
  scanToReady();
  EXPECT_TRUE(session.lastTrash().has_value());

  // Without ticks nothing happens.
  session.trashSelected(log);
  EXPECT_TRUE(phaseIs(MapKind::ready));
}

TEST_F(SpaceMapSessionTest, AMeasurementAfterAMoveKeepsThePlaceItCan) {
  scanToReady();
  session.open(child("Docs"));
  fake.setStdout(QStringLiteral("trash-files"), trashLine({"/h/Docs/a.txt"}, 0, 300));

  struct Case {
    const char* name;
    QByteArray lens;
    QByteArray status;
    QStringList stack;
  };
  const Case cases[] = {
      {"found again", lensLine(homeTree()), "0", {"/h", "/h/Docs"}},
      {"failed: the old path", QByteArray(), "1", {"/h", "/h/Docs"}},
  };
  for (const Case& c : cases) {
    // Ticks Docs' first child, a.txt, which the home report still lists after every move.
    session.toggle(session.stack().back().children[0]);
    fake.setStdout(QStringLiteral("lens"), c.lens);
    fake.setStatus(QStringLiteral("lens"), c.status);
    RecordLog log;
    trashToReady(log);
    EXPECT_EQ(stackPaths(), c.stack) << c.name;
  }

  // Stopped: ready with the old path.
  session.toggle(session.stack().back().children[0]);
  fake.setStatus(QStringLiteral("lens"), "0");
  fake.setSleep(QStringLiteral("lens"), 30);
  RecordLog log;
  session.trashSelected(log);
  // Waits until the measurement that follows the move is running before stopping it.
  ASSERT_TRUE(waitUntil([&] { return phaseIs(MapKind::scanning) && session.hasTask(); }));
  session.cancel();
  // Stopping this measurement ends in ready, where stopping the first scan ended in idle.
  ASSERT_TRUE(waitUntil([&] { return phaseIs(MapKind::ready); }));
  EXPECT_EQ(stackPaths(), (QStringList{"/h", "/h/Docs"}));
}

TEST_F(SpaceMapSessionTest, AMoveThatFailsAsAWholeSaysSo) {
  scanToReady();
  session.toggle(child("big.iso"));
  fake.setStdout(QStringLiteral("trash-files"), QByteArray());
  fake.setStderr(QStringLiteral("trash-files"), "disk gone\n");
  fake.setStatus(QStringLiteral("trash-files"), "4");
  RecordLog log;
  session.trashSelected(log);
  ASSERT_TRUE(waitUntil([&] { return phaseIs(MapKind::failed); }));
  EXPECT_EQ(session.phase().failure, QStringLiteral("El motor terminó con el código 4. disk gone"));
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(sounds->played, QStringList{"Glass"});  // no completion sound
  EXPECT_FALSE(session.lastTrash().has_value());
  EXPECT_TRUE(session.selection().isEmpty());
  drain();
  // The fake records only "lens" and "trash-files", so no lens run followed the failed move.
  EXPECT_EQ(fake.started(), (QStringList{"lens", "trash-files"}));  // no measurement after it

  // A report read before the engine failed counts as the move's outcome.
  scanToReady();
  session.toggle(child("big.iso"));
  // The status is still 4 here, yet the report in the output makes the move succeed.
  fake.setStdout(QStringLiteral("trash-files"), trashLine({"/h/big.iso"}, 0, 200));
  trashToReady(log);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(session.lastTrash()->freedBytes, 200u);
}

TEST_F(SpaceMapSessionTest, APreviewTicksAPlainFourthChildOnly) {
  const LensNode file = lens("f", "/h/f", 1);
  const LensNode rest = lens("Otros", "/h", 1, false, {}, 3);
  struct Case {
    const char* name;
    std::vector<LensNode> children;
    QSet<QString> selection;
  };
  // A copy with a path of its own, so the expected tick can only come from the fourth position.
  LensNode fourth = file;
  fourth.path = "/h/4";
  const Case cases[] = {
      {"four", {file, file, file, fourth, file}, {"/h/4"}},
      {"three", {file, file, file}, {}},
      {"a folded fourth", {file, file, file, rest}, {}},
  };
  for (const Case& c : cases) {
    // Each case starts from idle; show must leave the phase ready with only the root on the stack.
    session.setPhase(MapKind::idle);
    session.show(report(lens("h", "/h", 5, true, c.children)));
    EXPECT_EQ(session.selection(), c.selection) << c.name;
    EXPECT_TRUE(phaseIs(MapKind::ready)) << c.name;
    EXPECT_EQ(session.stack().size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace sorvel::kit
