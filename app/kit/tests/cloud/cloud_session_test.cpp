// The cloud session over a fake cloud file system: its guards, the scan and
// its stop, the 180-day preselection, freeing and its history record, the
// filter, and progress that arrives late.
#include "kit/cloud/cloud_session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/wall_clock.h"
#include "kit/tests/fake_cloud_fs.h"
#include "kit/tests/fake_engine.h"
#include "kit/tests/record_log.h"

namespace sorvel::kit {
namespace {

using testing::cloudOnly;
using testing::FakeCloudFs;
using testing::FakeEntry;
using testing::localCopy;
using testing::plainFile;
using testing::waitUntil;

// Mirrors the three arguments of record so that runs can be compared whole.
struct Record {
  std::uint64_t freedBytes;
  std::int64_t removed;
  QStringList ids;
  bool operator==(const Record&) const = default;
};

// Keeps each record call in memory in order, so tests see how many freeing runs reported and with
// what.
class CloudRecorder : public ModelContextProvider {
 public:
  void record(std::uint64_t freedBytes, std::int64_t removed, const QStringList& ids) override {
    records.push_back({freedBytes, removed, ids});
  }
  std::vector<Record> records;
};

const QString anaHome = QStringLiteral("/home/ana");
const QString dropbox = anaHome + QStringLiteral("/Library/CloudStorage/Dropbox");
const QString drive = anaHome + QStringLiteral("/Library/CloudStorage/GoogleDrive-ana");
const QDateTime cloudNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

class CloudSessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before settings takes a path in it and
  // sounds exists before feedback uses it. The session and the tests share one fake file system.
  CloudSessionTest()
      : settings(dir.filePath("settings.json")),
        feedback(settings, sounds),
        fs(std::make_shared<FakeCloudFs>()),
        session(anaHome, feedback, fs) {
    fs->folders[anaHome + "/Library/CloudStorage"] = {"Dropbox", "GoogleDrive-ana"};
    // 180 days is 15552000 seconds: a.mov is one second older than that, and b.mov is exactly that
    // old. c.mov has no date, d.mov is only in the cloud, and e.iso, two years old, lies in the
    // second provider.
    fs->trees[dropbox] = {
        localCopy(dropbox + "/a.mov", 9000000, CloudDownloadStatus::current, cloudNow.addSecs(-15552001)),
        localCopy(dropbox + "/b.mov", 8000000, CloudDownloadStatus::current, cloudNow.addSecs(-15552000)),
        localCopy(dropbox + "/c.mov", 7000000),  // no date
        cloudOnly(dropbox + "/d.mov"),
    };
    fs->trees[drive] = {localCopy(drive + "/e.iso", 6000000, CloudDownloadStatus::downloaded, cloudNow.addYears(-2))};
  }

  bool phaseIs(CloudPhaseKind kind) const { return session.phase().is(kind); }
  void scanToReady() {
    session.scan();
    // The scan finishes on another thread, so the helper waits for the phase. An ASSERT failing
    // here only returns from the helper.
    ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::ready); }));
  }
  void freeToDone(CloudRecorder& recorder) {
    session.freeSelected(recorder);
    ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::done); }));
  }
  // Many plain files after the first one, so that progress comes.
  void addFiles(const QString& root, int count) {
    for (int i = 0; i < count; ++i) fs->trees[root].push_back(plainFile(root + "/n" + QString::number(i), 10));
  }

  // Holds the clock at cloudNow, so ages and the 180-day cutoff are measured from it.
  WallClock::Fixed clock{cloudNow};
  QTemporaryDir dir;
  Settings settings;
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  std::shared_ptr<FakeCloudFs> fs;
  CloudSession session;
  CloudRecorder recorder;
};

TEST_F(CloudSessionTest, AScanProposesCopiesOlderThan180DaysAndEndsReady) {
  QSignalSpy phases(&session, &CloudSession::phaseChanged);
  session.scan();
  EXPECT_TRUE(phaseIs(CloudPhaseKind::scanning));
  EXPECT_EQ(session.status(), QStringLiteral("Buscando tus nubes…"));
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::ready); }));
  // Two phase changes: scanning at the start, ready at the end.
  EXPECT_EQ(phases.count(), 2);

  ASSERT_TRUE(session.report().has_value());
  EXPECT_EQ(session.report()->summaries.size(), 2u);
  // d.mov, being only in the cloud, is not listed, which leaves four files.
  EXPECT_EQ(session.report()->files.size(), 4u);
  // One second past the cutoff is ticked, the cutoff itself and no date are not.
  EXPECT_EQ(session.selection(), (QSet<QString>{dropbox + "/a.mov", drive + "/e.iso"}));
  // 9000000 for a.mov plus 6000000 for e.iso.
  EXPECT_EQ(session.selectedBytes(), 15000000u);
  // The finished scan plays one sound.
  EXPECT_EQ(sounds->played, QStringList{"Glass"});
  EXPECT_EQ(session.providerName(drive), QStringLiteral("Google Drive"));
  EXPECT_EQ(session.providerName(anaHome + "/Library/CloudStorage/Box"), QString());

  const struct {
    CloudFile file;
    const char* meta;
  } rows[] = {
      {{drive + "/e.iso", 1, drive, cloudNow.addMonths(-7)}, "Google Drive · modificado hace 7 meses"},
      {{drive + "/e.iso", 1, drive, std::nullopt}, "Google Drive"},
      {{"/elsewhere/x", 1, "/elsewhere", cloudNow.addDays(-1)}, " · modificado ayer"},
  };
  for (const auto& row : rows) EXPECT_EQ(session.fileMeta(row.file), QString::fromUtf8(row.meta));
}

TEST_F(CloudSessionTest, ProgressNamesTheProviderAndCountsOverAllProviders) {
  addFiles(dropbox, 11996);  // with the first four, 12000 regular files in Dropbox
  fs->holdAt = 12003;        // hold Dropbox's walk after the last of them
  fs->walkGate.close();
  session.scan();
  // Scan progress puts the provider name first and writes the count with a dot as thousands
  // separator.
  ASSERT_TRUE(waitUntil([&] { return session.status() == QStringLiteral("Dropbox: 12.000 archivos revisados"); }));
  fs->walkGate.open();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::ready); }));
  EXPECT_EQ(session.status(), QStringLiteral("Dropbox: 12.000 archivos revisados"));  // not cleared at the end
}

TEST_F(CloudSessionTest, AStopKeepsTheOldReportAndTheLastStatus) {
  scanToReady();
  const std::optional<CloudReport> before = session.report();
  addFiles(dropbox, 600);
  fs->holdAt = 550;
  fs->walkGate.close();
  session.scan();
  // Starting a scan clears the selection at once, before any result.
  EXPECT_TRUE(session.selection().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return session.status() == QStringLiteral("Dropbox: 500 archivos revisados"); }));
  // Cancels while the walk is held past its 500th file; once released, the scan stops and the
  // phase falls back to idle.
  session.cancel();
  fs->walkGate.open();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::idle); }));
  // The earlier report survives the stop, and so does the last progress text.
  EXPECT_EQ(session.report(), before);
  EXPECT_EQ(session.status(), QStringLiteral("Dropbox: 500 archivos revisados"));
  EXPECT_TRUE(session.selection().isEmpty());
  EXPECT_EQ(sounds->played, QStringList{"Glass"});  // the first scan's only
}

TEST_F(CloudSessionTest, StartsAreIgnoredWhileBusy) {
  fs->walkGate.close();
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return fs->walkGate.waiting() == 1; }));
  // A real second scan would reset the status, so still seeing mark shows that both calls were
  // ignored.
  session.setStatus(QStringLiteral("mark"));
  session.scan();
  session.freeSelected(recorder);
  EXPECT_TRUE(phaseIs(CloudPhaseKind::scanning));
  EXPECT_EQ(session.status(), QStringLiteral("mark"));
  fs->walkGate.open();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::ready); }));

  fs->evictGate.close();
  session.freeSelected(recorder);
  EXPECT_TRUE(phaseIs(CloudPhaseKind::freeing));
  // While freeing, a scan and even a reset leave the phase and the report untouched, and only one
  // record is written.
  session.scan();
  session.reset();
  EXPECT_TRUE(phaseIs(CloudPhaseKind::freeing));
  EXPECT_TRUE(session.report().has_value());
  fs->evictGate.open();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::done); }));
  EXPECT_EQ(recorder.records.size(), 1u);
}

TEST_F(CloudSessionTest, FreeingCoversEverySelectedFileWhateverTheFilter) {
  scanToReady();
  session.setProvider(dropbox);
  // The filter shows only the dropbox root's three listed files, but selection and freeing still
  // span all providers.
  EXPECT_EQ(session.visibleFiles().size(), 3u);
  EXPECT_EQ(session.selectedBytes(), 15000000u);  // e.iso too, though hidden

  fs->evictGate.close();
  session.freeSelected(recorder);
  EXPECT_EQ(session.status(), QStringLiteral("Liberando 2 copias locales…"));
  fs->evictGate.open();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::done); }));
  // Evictions follow the report's order, largest first, over the whole selection.
  EXPECT_EQ(fs->tried(), (QStringList{dropbox + "/a.mov", drive + "/e.iso"}));
  EXPECT_EQ(recorder.records, (std::vector<Record>{{15000000, 2, {"cloud"}}}));
  EXPECT_EQ(session.result(), (CloudEvictResult{15000000, {dropbox + "/a.mov", drive + "/e.iso"}, {}}));
  EXPECT_TRUE(session.selection().isEmpty());
  EXPECT_EQ(session.report()->files.size(), 4u);  // freeing leaves the report alone
  // Hero marks the end of freeing, after the scan's Glass.
  EXPECT_EQ(sounds->played, (QStringList{"Glass", "Hero"}));
}

// The quit stops a freeing run after the file it is at: the files after
// it are not tried, and the run ends as a whole one does, recording what it
// freed.
TEST_F(CloudSessionTest, TheQuitStopsAFreeingRunAfterItsFileAndItRecordsWhatItFreed) {
  scanToReady();
  fs->evictGate.close();
  session.freeSelected(recorder);
  ASSERT_TRUE(waitUntil([&] { return fs->evictGate.waiting() == 1; }));
  // The stop comes while the first eviction waits at the gate; that file still finishes and is
  // counted.
  session.stopFreeing();
  fs->evictGate.open();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::done); }));
  EXPECT_EQ(fs->tried(), (QStringList{dropbox + "/a.mov"}));
  EXPECT_EQ(recorder.records, (std::vector<Record>{{9000000, 1, {"cloud"}}}));
  EXPECT_EQ(session.result(), (CloudEvictResult{9000000, {dropbox + "/a.mov"}, {}}));

  // A later run is whole again.
  scanToReady();
  freeToDone(recorder);
  EXPECT_EQ(recorder.records.back(), (Record{15000000, 2, {"cloud"}}));
}

// The record of a freeing run, as another reader of the store finds it
// (the next start, after the application died) while the run is held
// before its second file, and once it has ended: from the first copy freed
// on, what was freed; at the end one record in its place, of the result,
// also when nothing could be freed.
TEST_F(CloudSessionTest, AFreeingRunsRecordIsOnDiskAsItGoes) {
  using Entry = testing::RecordLog::Entry;
  const QStringList cloud = CloudSession::historyIDs();
  const struct {
    const char* what;
    QSet<QString> refused;
    std::vector<Entry> held, ended;
  } cases[] = {
      {"both freed", {}, {{9000000, 1, cloud}}, {{15000000, 2, cloud}}},
      {"the first refused", {dropbox + "/a.mov"}, {}, {{6000000, 1, cloud}}},
      {"both refused", {dropbox + "/a.mov", drive + "/e.iso"}, {}, {{0, 0, cloud}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString store = dir.filePath(QStringLiteral("Sorvel.store"));
    QFile::remove(store);
    testing::StoreRecorder history(store);
    ASSERT_TRUE(history.isOpen());
    scanToReady();
    fs->refused = c.refused;
    // tried() accumulates across cases in the shared fake, so one more than its size lets this
    // run's first eviction pass and holds the second at the gate.
    fs->evictsUngated = fs->tried().size() + 1;
    fs->evictGate.close();
    session.freeSelected(history);
    ASSERT_TRUE(waitUntil([&] { return fs->evictGate.waiting() == 1; }));
    // The wait is not asserted; it only gives the store time to catch up before the check below.
    waitUntil([&] { return history.stored() == c.held; });
    EXPECT_EQ(history.stored(), c.held);
    fs->evictGate.open();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::done); }));
    // The held record is replaced rather than added to: one entry with the run's total, even 0 and
    // 0 when every file was refused.
    EXPECT_EQ(history.stored(), c.ended);
  }
}

TEST_F(CloudSessionTest, EveryRefusalStillEndsDoneWithAnEmptyRecord) {
  scanToReady();
  fs->refused << dropbox + "/a.mov" << drive + "/e.iso";
  freeToDone(recorder);
  EXPECT_EQ(recorder.records, (std::vector<Record>{{0, 0, {"cloud"}}}));
  // Failures come back in the order they were tried, and the run still ends done.
  EXPECT_EQ(session.result()->failures, (std::vector<QString>{dropbox + "/a.mov", drive + "/e.iso"}));
  EXPECT_EQ(session.result()->freedBytes, 0u);
}

TEST_F(CloudSessionTest, NothingToFreeChangesNothing) {
  // With no report there is nothing to free, and the phase stays idle.
  session.freeSelected(recorder);  // no report
  EXPECT_TRUE(phaseIs(CloudPhaseKind::idle));
  scanToReady();
  session.setSelection({QStringLiteral("/not/in/the/report")});
  // A selection naming no reported file sums to 0 bytes, so freeing leaves the phase ready,
  // records nothing and tries nothing.
  EXPECT_EQ(session.selectedBytes(), 0u);
  session.freeSelected(recorder);
  EXPECT_TRUE(phaseIs(CloudPhaseKind::ready));
  EXPECT_TRUE(recorder.records.empty());
  EXPECT_TRUE(fs->tried().isEmpty());
}

TEST_F(CloudSessionTest, TheFreeingStatusWritesItsCountInPlainDigits) {
  const struct {
    int files;
    const char* status;
  } rows[] = {{1, "Liberando 1 copia local…"}, {1234, "Liberando 1234 copias locales…"}};
  for (const auto& row : rows) {
    CloudReport report;
    QSet<QString> selection;
    for (int i = 0; i < row.files; ++i) {
      const QString path = dropbox + "/f" + QString::number(i);
      report.files.push_back({path, 6000000, dropbox, std::nullopt});
      selection.insert(path);
    }
    // Report, selection and phase are set directly, skipping a scan, so any number of files can be
    // freed.
    session.setReport(report);
    session.setSelection(selection);
    session.setPhase(CloudPhaseKind::ready);
    fs->evictGate.close();
    session.freeSelected(recorder);
    EXPECT_EQ(session.status(), QString::fromUtf8(row.status));
    fs->evictGate.open();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::done); }));
  }
}

TEST_F(CloudSessionTest, ALateProgressOfAnEndedScanNeverReplacesTheFreeingStatus) {
  addFiles(dropbox, 600);
  // 100 is below the first multiple of 500, so the walk is held before it has sent any progress.
  fs->holdAt = 100;  // the walk waits before its first progress
  fs->walkGate.close();
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return fs->walkGate.waiting() == 1; }));
  // A preset takes the page over, and the user frees from it.
  session.show(CloudPhaseKind::ready, false);
  fs->evictGate.close();
  session.freeSelected(recorder);
  ASSERT_TRUE(phaseIs(CloudPhaseKind::freeing));
  const QString freeing = session.status();
  EXPECT_TRUE(freeing.startsWith(QStringLiteral("Liberando ")));

  fs->walkGate.open();  // the old scan reports 500 files and ends
  // Waits until the old walk has passed the dropbox tree's 604 entries and one more.
  ASSERT_TRUE(waitUntil([&] { return fs->walksTaken() >= 604 + 1; }));
  // Always times out: a fixed 100 ms pause so that any queued progress from the old scan arrives
  // before the checks.
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(session.status(), freeing);
  EXPECT_TRUE(phaseIs(CloudPhaseKind::freeing));
  fs->evictGate.open();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::done); }));
  EXPECT_EQ(session.status(), freeing);
}

TEST_F(CloudSessionTest, TheOrbsResetKeepsFilterAndSelectionAndTheNextScanClearsThem) {
  scanToReady();
  session.setProvider(drive);
  session.toggle(dropbox + "/c.mov");
  // Two toggles add c.mov and then remove it, leaving the two preselected files.
  session.toggle(dropbox + "/c.mov");
  EXPECT_EQ(session.selection().size(), 2);
  freeToDone(recorder);
  // Freeing cleared the selection, so this leaves c.mov alone in it.
  session.toggle(dropbox + "/c.mov");
  // reset drops the report and the result but keeps the provider filter and the selection.
  session.reset();
  EXPECT_TRUE(phaseIs(CloudPhaseKind::idle));
  EXPECT_FALSE(session.report().has_value());
  EXPECT_FALSE(session.result().has_value());
  EXPECT_EQ(session.provider(), drive);
  EXPECT_EQ(session.selection(), QSet<QString>{dropbox + "/c.mov"});

  fs->walkGate.close();
  // A new scan clears the filter and the selection as it starts, while its walk is still held.
  session.scan();
  EXPECT_EQ(session.provider(), std::nullopt);
  EXPECT_TRUE(session.selection().isEmpty());
  fs->walkGate.open();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(CloudPhaseKind::ready); }));
}

TEST_F(CloudSessionTest, PresetsShowTheSampleTheEmptyReportAndAResult) {
  // true gives the empty report, so no cloud is found.
  session.show(CloudPhaseKind::ready, true);
  EXPECT_TRUE(session.foundNoCloud());
  EXPECT_TRUE(phaseIs(CloudPhaseKind::ready));

  // false gives a sample done state whose freed paths are exactly the selection, each dated before
  // the 180-day cutoff.
  session.show(CloudPhaseKind::done, false);
  EXPECT_FALSE(session.foundNoCloud());
  EXPECT_TRUE(phaseIs(CloudPhaseKind::done));
  ASSERT_TRUE(session.result().has_value());
  EXPECT_EQ(session.result()->freedBytes, 12870000000u);
  EXPECT_EQ(QSet<QString>(session.result()->freed.begin(), session.result()->freed.end()), session.selection());
  EXPECT_FALSE(session.selection().isEmpty());
  for (const QString& path : session.selection()) {
    const auto& files = session.report()->files;
    const auto file = std::find_if(files.begin(), files.end(), [&](const CloudFile& f) { return f.path == path; });
    ASSERT_NE(file, files.end());
    EXPECT_LT(*file->modified, cloudNow.addSecs(-CloudSession::preselectAgeSeconds));
  }
}

}  // namespace
}  // namespace sorvel::kit
