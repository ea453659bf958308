/*
 * Tests ClutterSession against a fake engine whose stdout, stderr, exit status and delay are
 * scripted per command, standing in for the engine's JSON-lines output. The free helpers build
 * those lines: large-file and duplicate reports, progress events and trash reports. Each test
 * drives the session through scan, selection, trash, cancel or reset and waits on its phase. It
 * then checks the phase, selection, status text, played sounds, the fake's recorded runs and
 * arguments, and the record log. The fixture's default scan makes /h/c2 both a large file and a
 * redundant copy.
 */
#include "kit/clutter/clutter_session.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "record_log.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/wall_clock.h"
#include "kit/core/write_queue.h"

namespace sorvel::kit {
namespace {

using testing::FakeEngine;
using testing::waitUntil;
using ClutterKind = ClutterPhaseKind;

// Builds one large-file object; accessed and modified are spliced in raw, so callers pass a number
// of seconds or the literal null, and name is taken as the last path segment.
QByteArray largeFile(const QString& path, std::uint64_t bytes, const char* kind, const char* modified,
                     const char* accessed = "null") {
  return QStringLiteral(R"({"accessed":%1,"bytes":%2,"is_package":false,"kind":"%3","modified":%4,"name":"%5","path":"%6"})")
      .arg(QLatin1String(accessed))
      .arg(bytes)
      .arg(QLatin1String(kind))
      .arg(QLatin1String(modified))
      .arg(path.section(QLatin1Char('/'), -1))
      .arg(path)
      .toUtf8();
}
// Wraps the files into one report event ending in a newline; total_count is the number of files
// given, while total_bytes stays 0.
QByteArray largeLine(const QList<QByteArray>& files) {
  return R"({"event":"large_files_report","report":{"cancelled":false,"duration_ms":3,"files":[)" + files.join(',') +
         R"(],"scanned_files":10,"total_bytes":0,"total_count":)" + QByteArray::number(files.size()) + "}}\n";
}
// One group of copies of `bytes` each; the first path is the one kept.
QByteArray group(const char* hash, std::uint64_t bytes, const QStringList& paths) {
  QStringList files;
  // Only the entry at index 0 gets keep true, so each group has exactly one kept copy.
  for (int i = 0; i < paths.size(); ++i)
    files << QStringLiteral(R"({"in_downloads":false,"keep":%1,"modified":5,"name":"c","path":"%2"})")
                 .arg(i == 0 ? "true" : "false", paths[i]);
  // wasted is bytes times the redundant copies: 300 bytes over three paths gives 600.
  return QStringLiteral(R"({"bytes":%1,"files":[%2],"hash":"%3","wasted":%4})")
      .arg(bytes)
      .arg(files.join(','))
      .arg(QLatin1String(hash))
      .arg(bytes * std::uint64_t(paths.size() - 1))
      .toUtf8();
}
QByteArray copiesLine(const QList<QByteArray>& groups) {
  return R"({"event":"duplicates_report","report":{"cancelled":false,"duration_ms":1,"group_count":)" +
         QByteArray::number(groups.size()) + R"(,"groups":[)" + groups.join(',') +
         R"(],"hashed_files":2,"scanned_files":2,"wasted_bytes":0}})" + "\n";
}
// detail and total are spliced raw, so callers pass JSON text: a quoted string such as "\"walk\"",
// a number, or null.
QByteArray progress(const char* task, int done, const char* total, const char* detail) {
  return QStringLiteral(R"({"detail":%1,"done":%2,"event":"progress","task":"%3","total":%4})")
             .arg(QLatin1String(detail))
             .arg(done)
             .arg(QLatin1String(task))
             .arg(QLatin1String(total))
             .toUtf8() +
         '\n';
}
QByteArray trashLine(const QStringList& removed, int freed) {
  QStringList quoted;
  // Paths are quoted without escaping, so test paths must hold no quotes or backslashes.
  for (const QString& p : removed) quoted << '"' + p + '"';
  return QStringLiteral(R"({"event":"trash_report","report":{"failures":[],"freed_bytes":%1,"removed":[%2]}})")
             .arg(freed)
             .arg(quoted.join(','))
             .toUtf8() +
         '\n';
}

using testing::RecordLog;

class ClutterSessionTest : public ::testing::Test {
 protected:
  ClutterSessionTest()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, sounds),
        session(fake.client(), queue, feedback) {
    // Default scripts: two large files, a duplicates run that sends two progress events before two
    // groups, and a trash run that reports /h/c2 removed with 300 bytes freed.
    fake.setStdout(QStringLiteral("large-files"),
                   largeLine({largeFile("/h/movie.mkv", 900, "video", "100"), largeFile("/h/c2", 300, "other", "5")}));
    fake.setStdout(QStringLiteral("duplicates"),
                   progress("duplicates", 40, "null", "\"walk\"") + progress("duplicates", 3, "8", "\"partial\"") +
                       copiesLine({group("g1", 300, {"/h/c1", "/h/c2", "/h/c3"}), group("g2", 50, {"/h/d1", "/h/d2"})}));
    fake.setStdout(QStringLiteral("trash-files"), trashLine({"/h/c2"}, 300));
  }

  bool phaseIs(ClutterKind kind) const { return session.phase().is(kind); }
  void scanToReady() {
    session.scan();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(ClutterKind::ready); }));
  }
  // Waits until every run with a "begin" line also has a "ready" line, then keeps waiting about
  // 150 with a condition that never holds, so late signals land before the checks.
  void drain() {
    waitUntil([&] {
      return fake.runs().filter(QStringLiteral("begin ")).size() <= fake.runs().filter(QStringLiteral("ready ")).size();
    });
    waitUntil([] { return false; }, 150);
  }

  // Declaration order matters: dir comes before settings, which takes a path inside it, and sounds
  // and queue come before feedback and session, which take them in the constructor.
  FakeEngine fake;
  QTemporaryDir dir;
  Settings settings;
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  WriteQueue queue;
  ClutterSession session;
};

TEST_F(ClutterSessionTest, AScanAsksForBothListsAndTicksTheRedundantCopies) {
  session.setSelection({QStringLiteral("/h/old")});
  session.scan();
  EXPECT_TRUE(phaseIs(ClutterKind::scanning));
  // Starting a scan clears the previous selection.
  EXPECT_TRUE(session.selection().isEmpty());
  session.scan();  // ignored while scanning
  ASSERT_TRUE(waitUntil([&] { return phaseIs(ClutterKind::ready); }));
  drain();
  QStringList begun = fake.runs().filter(QStringLiteral("begin "));
  begun.sort();
  // Both requests start, in no fixed order, hence the sort before comparing.
  EXPECT_EQ(begun, (QStringList{"begin duplicates --min-kb 1024", "begin large-files --min-mb 50 --older-than-days 0"}));
  // Every copy except the kept first one of each group is ticked: c2 and c3 from g1, d2 from g2;
  // no large file is ticked by the scan.
  EXPECT_EQ(session.selection(), (QSet<QString>{"/h/c2", "/h/c3", "/h/d2"}));
  // The status keeps the last progress event, the partial step with 3 of 8.
  EXPECT_EQ(session.status(), QStringLiteral("Comparando 3 de 8 posibles copias"));
  EXPECT_EQ(session.tab(), ClutterTab::large);
  EXPECT_EQ(sounds->played, QStringList{"Glass"});
  EXPECT_FALSE(session.hasTask());

  // /h/c2 is both a large file and a copy: its bytes count once.
  EXPECT_EQ(session.selectedBytes(), 300u + 300u + 50u);
  session.toggle(QStringLiteral("/h/movie.mkv"));
  // 900 for the movie plus the 650 already ticked (300 + 300 + 50).
  EXPECT_EQ(session.selectedBytes(), 900u + 650u);
  session.toggle(QStringLiteral("/h/movie.mkv"));
  EXPECT_EQ(session.selectedBytes(), 650u);
}

TEST_F(ClutterSessionTest, TheTabFollowsWhatWasFound) {
  const QByteArray someFiles = largeLine({largeFile("/h/a", 1, "video", "1")});
  const QByteArray someCopies = copiesLine({group("g", 10, {"/h/x", "/h/y"})});
  struct Case {
    QByteArray large, copies;
    ClutterTab tab;
  } cases[] = {
      {largeLine({}), someCopies, ClutterTab::duplicates},
      {someFiles, someCopies, ClutterTab::large},
      {someFiles, copiesLine({}), ClutterTab::large},
      {largeLine({}), copiesLine({}), ClutterTab::large},
  };
  // The tab is first set to the opposite of the expected one, so each case proves the scan chose
  // it. Duplicates wins only when no large file was found and some copies were.
  for (const Case& c : cases) {
    session.setTab(c.tab == ClutterTab::large ? ClutterTab::duplicates : ClutterTab::large);
    fake.setStdout(QStringLiteral("large-files"), c.large);
    fake.setStdout(QStringLiteral("duplicates"), c.copies);
    scanToReady();
    EXPECT_EQ(session.tab(), c.tab) << c.large.constData();
  }
}

TEST(ClutterProgress, CopiesSearchWords) {
  using P = EngineEvent::Progress;
  // The walk step has no total and reports files examined.
  EXPECT_EQ(ClutterSession::progressText(P{"duplicates", 6310, std::nullopt, QStringLiteral("walk")}),
            QStringLiteral("Revisando 6310 archivos"));
  EXPECT_EQ(ClutterSession::progressText(P{"duplicates", 12345, 20000, QStringLiteral("full")}),
            QStringLiteral("Comparando 12345 de 20000 posibles copias"));
  // With neither total nor detail, done doubles as the total: 7 of 7.
  EXPECT_EQ(ClutterSession::progressText(P{"duplicates", 7, std::nullopt, std::nullopt}),
            QStringLiteral("Comparando 7 de 7 posibles copias"));
}

TEST_F(ClutterSessionTest, FiltersHideByKindAndByLastUse) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  WallClock::Fixed clock(now);
  // The clock is fixed, so the cutoff is exactly oldSeconds before now.
  const qint64 cutoff = now.toSecsSinceEpoch() - ClutterSession::oldSeconds;
  const QByteArray atCutoff = QByteArray::number(cutoff), before = QByteArray::number(cutoff - 1);
  fake.setStdout(QStringLiteral("large-files"),
                 largeLine({largeFile("/h/at-cutoff", 5, "video", atCutoff.constData()),
                            largeFile("/h/second-before", 5, "video", before.constData()),
                            // Opened recently though written long ago: the later date counts.
                            largeFile("/h/opened", 5, "image", before.constData(), atCutoff.constData()),
                            largeFile("/h/dateless", 5, "image", "null")}));
  scanToReady();
  auto visible = [&] {
    QStringList paths;
    for (const LargeFile& f : session.visibleLarge()) paths << f.path;
    return paths;
  };
  EXPECT_EQ(visible(), (QStringList{"/h/at-cutoff", "/h/second-before", "/h/opened", "/h/dateless"}));
  session.setOnlyOld(true);
  // Only second-before is old: at-cutoff sits on the cutoff itself, opened was accessed at the
  // cutoff, and dateless has no date, so onlyOld hides it.
  EXPECT_EQ(visible(), QStringList{"/h/second-before"});
  session.setOnlyOld(false);
  session.setKindFilter(LargeFile::Kind::image);
  EXPECT_EQ(visible(), (QStringList{"/h/opened", "/h/dateless"}));
  session.setOnlyOld(true);
  // Filters combine: images that are also old leave nothing, since opened is recent and dateless
  // is undated.
  EXPECT_TRUE(visible().isEmpty());
}

TEST_F(ClutterSessionTest, TheFirstRealFailureEndsTheScanAndStopsTheOtherRequest) {
  scanToReady();
  const auto before = session.large();
  for (const QString& failing : {QStringLiteral("duplicates"), QStringLiteral("large-files")}) {
    const QString other = failing == QLatin1String("duplicates") ? QStringLiteral("large-files") : QStringLiteral("duplicates");
    // The other request sleeps 30 so that the failing one ends first.
    fake.setSleep(other, 30);
    fake.setStdout(failing, QByteArray());
    fake.setStderr(failing, "disco roto\n");
    fake.setStatus(failing, "4");
    session.setSelection({QStringLiteral("/h/x")});
    // The count of "end" lines for the other command is taken before scanning; an unchanged count
    // afterwards shows that request was stopped before it ended.
    const qsizetype otherEnded = fake.runs().count(QStringLiteral("end ") + other);
    session.scan();
    ASSERT_TRUE(waitUntil([&] { return !phaseIs(ClutterKind::scanning); }, 5000)) << failing.toStdString();
    // The failure text joins the exit code with the stderr line, without its newline.
    EXPECT_EQ(session.phase(), ClutterPhase::failed(QStringLiteral("El motor terminó con el código 4. disco roto")));
    drain();  // the stopped request has ended: its stop changed nothing
    EXPECT_EQ(session.phase(), ClutterPhase::failed(QStringLiteral("El motor terminó con el código 4. disco roto")));
    EXPECT_EQ(fake.runs().count(QStringLiteral("end ") + other), otherEnded) << "the other request was stopped";
    // Lists from the earlier scan survive a failed scan, but the selection was cleared when the
    // scan started.
    EXPECT_EQ(session.large(), before);
    EXPECT_TRUE(session.selection().isEmpty());
    // The scripts are restored so that in the next round the other command succeeds.
    fake.clearSleep(other);
    fake.setStatus(failing, "0");
    fake.setStderr(failing, QByteArray());
  }
}

TEST_F(ClutterSessionTest, StoppingAScanReturnsToIdleQuietly) {
  scanToReady();
  fake.setSleep(QStringLiteral("duplicates"), 30);
  fake.setSleep(QStringLiteral("large-files"), 30);
  session.scan();
  // Four ready lines, two from the first scan and two from this one, mean both new requests are
  // running before the cancel.
  ASSERT_TRUE(waitUntil([&] { return fake.runs().filter(QStringLiteral("ready ")).size() == 4; }));
  const QString status = session.status();
  session.cancel();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(ClutterKind::idle); }));
  drain();
  EXPECT_TRUE(phaseIs(ClutterKind::idle));
  // Cancelling keeps the lists of the earlier scan.
  EXPECT_TRUE(session.large().has_value());
  // Only the first scan's sound: a cancelled scan plays none.
  EXPECT_EQ(sounds->played, QStringList{"Glass"});
  // A progress event of the stopped scan never lands on a later status.
  EXPECT_EQ(session.status(), status);
}

TEST_F(ClutterSessionTest, TrashSendsSortedPathsAndRecordsEveryRun) {
  RecordLog log;
  session.trashSelected(log);  // nothing ticked: no run
  EXPECT_TRUE(phaseIs(ClutterKind::idle));
  scanToReady();

  // UTF-8 order: U+FFFD (EF BF BD) sorts before U+1F600 (F0 9F 98 80),
  // although its UTF-16 unit is the larger one.
  const QString replacement = QStringLiteral("/h/\uFFFD"), smile = QString::fromUtf8("/h/\xF0\x9F\x98\x80");
  session.setSelection({smile, replacement, QStringLiteral("/h/b")});
  session.trashSelected(log);
  EXPECT_TRUE(phaseIs(ClutterKind::trashing));
  EXPECT_EQ(session.status(), QStringLiteral("Moviendo a la Papelera…"));
  session.scan();  // refused while moving
  // The reset is ignored while trashing: the run still reaches done and the lists remain.
  session.reset();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(ClutterKind::done); }));
  // Paths go sorted by UTF-8 bytes: /h/b first, then the replacement character, then the emoji.
  EXPECT_EQ(fake.argv(), (QStringList{"trash-files", "--path=/h/b", "--path=" + replacement, "--path=" + smile}));
  // One record per run: 300 bytes freed, one path removed, tagged clutter.
  EXPECT_EQ(log.entries, (std::vector<RecordLog::Entry>{{300, 1, {"clutter"}}}));
  EXPECT_EQ(session.result()->removed, std::vector<QString>{"/h/c2"});
  EXPECT_TRUE(session.large().has_value());  // listed until the next scan or reset
  EXPECT_EQ(sounds->played, (QStringList{"Glass", "Hero"}));

  // Nothing moved is still a run.
  fake.setStdout(QStringLiteral("trash-files"), trashLine({}, 0));
  session.trashSelected(log);
  ASSERT_TRUE(waitUntil([&] { return phaseIs(ClutterKind::done) && log.entries.size() == 2; }));
  EXPECT_EQ(log.entries.back(), (RecordLog::Entry{0, 0, {"clutter"}}));

  // A run that fails as a whole: no record, the ticks and the last result stay.
  fake.setStdout(QStringLiteral("trash-files"), QByteArray());
  const QSet<QString> ticked = session.selection();
  session.trashSelected(log);
  // Empty stdout fails the whole run.
  ASSERT_TRUE(waitUntil([&] { return phaseIs(ClutterKind::failed); }));
  EXPECT_EQ(session.phase().failure, QStringLiteral("El motor no devolvió ningún resultado."));
  EXPECT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(session.selection(), ticked);
  // The zero comes from the previous, empty run, whose result is kept.
  EXPECT_EQ(session.result()->freedBytes, 0u);

  session.setKindFilter(LargeFile::Kind::video);
  session.setOnlyOld(true);
  // Reset clears the lists and the selection but keeps both filters.
  session.reset();
  EXPECT_TRUE(phaseIs(ClutterKind::idle));
  EXPECT_FALSE(session.large() || session.duplicates());
  EXPECT_TRUE(session.selection().isEmpty());
  EXPECT_EQ(session.kindFilter(), LargeFile::Kind::video);
  EXPECT_TRUE(session.onlyOld());
}

TEST_F(ClutterSessionTest, ThePresetsFillTheSampleLists) {
  // show loads preset sample data without running the engine, as the last check confirms.
  session.show(ClutterKind::done, ClutterTab::large);
  EXPECT_TRUE(phaseIs(ClutterKind::done));
  ASSERT_TRUE(session.result());
  EXPECT_EQ(session.result()->freedBytes, 7596000000u);
  EXPECT_EQ(session.result()->removed, (std::vector<QString>{"/tmp/0", "/tmp/1", "/tmp/2", "/tmp/3", "/tmp/4"}));
  EXPECT_TRUE(session.result()->failures.empty());
  ASSERT_GE(session.large()->files.size(), 3u);
  // The preset ticks the third large file and every copy that is not kept.
  EXPECT_TRUE(session.selection().contains(session.large()->files[2].path));
  for (const DupGroup& g : session.duplicates()->groups)
    for (const DupFile& f : g.files) EXPECT_EQ(session.selection().contains(f.path), !f.keep) << f.path.toStdString();

  session.show(ClutterKind::ready, ClutterTab::duplicates);
  EXPECT_TRUE(phaseIs(ClutterKind::ready));
  EXPECT_EQ(session.tab(), ClutterTab::duplicates);
  EXPECT_FALSE(fake.ran());
}

}  // namespace
}  // namespace sorvel::kit
