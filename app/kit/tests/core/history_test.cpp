#include "kit/core/history.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "fake_engine.h"
#include "kit/devtools/startup_task.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;

TEST(CleanupRecord, FreedBytesAboveTheSignedMaximumAreClamped) {
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const CleanupRecord r = CleanupRecord::make(18446744073709551615ULL, 3, {"apps"});
  EXPECT_EQ(r.freedBytes, 9223372036854775807LL);
  EXPECT_EQ(CleanupRecord::make(9223372036854775807ULL, 0, {}).freedBytes, 9223372036854775807LL);
  EXPECT_EQ(CleanupRecord::make(42, 0, {}).freedBytes, 42);
  EXPECT_GE(r.date, before);
  EXPECT_EQ(r.removed, 3);
}

// The gate of the self-test and snapshot runs (isTemporary) and the
// test-home rule read the same paths the same way: one table for both, with
// the working folder inside or outside /tmp. "Outside" is never the home
// folder, which a test run may put under /tmp.
TEST(Store, TheGateAndTheTestHomeResolvePathsAlike) {
  QTemporaryDir tmp;  // under /tmp in the test runs
  ASSERT_TRUE(tmp.path().startsWith(QLatin1String("/tmp/"))) << "TMPDIR must be /tmp for this test";
  const QString away = testing::outsideTemporaryFolders();
  if (away.isEmpty()) GTEST_SKIP() << "no folder outside the temporary ones";
  QTemporaryDir outside(away + QStringLiteral("/store-gate-XXXXXX"));
  ASSERT_TRUE(outside.isValid());
  QDir(tmp.path()).mkdir(QStringLiteral("home"));
  QFile::link(outside.path(), tmp.filePath(QStringLiteral("out")));
  QFile::link(tmp.filePath(QStringLiteral("home")), tmp.filePath(QStringLiteral("in")));
  QFile::link(tmp.filePath(QStringLiteral("nowhere")), tmp.filePath(QStringLiteral("dangling")));
  const QByteArray t = tmp.path().toUtf8();

  enum class From { tmp, outside };
  struct Case {
    From cwd;
    QByteArray store;
    QByteArray home;
    bool gate;  // a self-test or snapshot run may use this store
    std::optional<QString> testHome;
  };
  const QString inTmp = tmp.filePath(QStringLiteral("home"));
  const Case cases[] = {
      {From::tmp, t + "/s.store", t + "/home", true, inTmp},
      {From::tmp, t + "/s.store", t + "/in", true, inTmp},  // the resolved home
      {From::tmp, t + "/s.store", t + "/./home/../home", true, inTmp},
      {From::outside, t + "/s.store", t + "/home", true, inTmp},
      {From::tmp, t + "/s.store", {}, true, std::nullopt},
      {From::tmp, {}, t + "/home", false, std::nullopt},
      {From::tmp, "", t + "/home", false, std::nullopt},
      {From::tmp, outside.filePath(QStringLiteral("s.store")).toUtf8(), t + "/home", false, std::nullopt},
      // Only the resolved /tmp counts: "/private/tmp" is a folder at the root here.
      {From::tmp, t + "/s.store", "/private/tmp/h", true, std::nullopt},
      {From::tmp, "/private/tmp/s.store", t + "/home", false, std::nullopt},
      {From::tmp, t + "/s.store", "/tmpdata/home", true, std::nullopt},
      {From::tmp, t + "/s.store", "/tmp", true, std::nullopt},
      {From::tmp, t + "/s.store", t + "/../../etc", true, std::nullopt},
      {From::tmp, t + "/s.store", t + "/out", true, std::nullopt},          // a link out of /tmp
      {From::tmp, t + "/out/s.store", t + "/home", false, std::nullopt},    // the store through a link out
      {From::tmp, t + "/s.store", t + "/dangling/x", true, std::nullopt},  // a link to nowhere
      // Relative paths count nowhere, even from a working folder in /tmp:
      // neither the gate nor the test home takes them.
      {From::tmp, "s.store", t + "/home", false, std::nullopt},
      {From::tmp, "s.store", "home", false, std::nullopt},
      {From::tmp, t + "/s.store", "home", true, std::nullopt},
      {From::tmp, t + "/s.store", "tmp/relative", true, std::nullopt},
      {From::outside, "s.store", t + "/home", false, std::nullopt},
      {From::outside, "../../tmp/s.store", "../../tmp/home", false, std::nullopt},
  };
  const QString workingFolder = QDir::currentPath();
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::string(c.cwd == From::tmp ? "/tmp" : "outside") + ": APP_STORE=" +
                 c.store.toStdString() + " APP_HOME=" + c.home.toStdString());
    ASSERT_TRUE(QDir::setCurrent(c.cwd == From::tmp ? tmp.path() : outside.path()));
    EnvVar store("APP_STORE", c.store);
    EnvVar home("APP_HOME", c.home);
    EXPECT_EQ(Store::isTemporary(), c.gate);
    EXPECT_EQ(StartupTask::refusal({QStringLiteral("Sorvel"), QStringLiteral("--selftest")}).has_value(), !c.gate);
    EXPECT_EQ(Store::testHome(), c.testHome);
    // A home named and not honoured is said, once, at start.
    EXPECT_EQ(Store::ignoredHomeLine().has_value(), !c.home.isEmpty() && !c.testHome);
    EXPECT_EQ(Store::isOverridden(), !c.store.isEmpty());
    if (!c.store.isEmpty()) {
      EXPECT_EQ(Store::url(), QString::fromUtf8(c.store));
    }
  }
  QDir::setCurrent(workingFolder);
}

TEST(Store, TheDefaultStoreIsUnderXdgDataHome) {
  QTemporaryDir data;
  EnvVar store("APP_STORE", "");
  EnvVar xdg("XDG_DATA_HOME", data.path().toUtf8());
  EXPECT_EQ(Store::url(), data.filePath(QStringLiteral("Sorvel/Sorvel.store")));
  EXPECT_TRUE(QFileInfo(data.filePath(QStringLiteral("Sorvel"))).isDir());
}

TEST(Store, ATemporaryStoreLiesUnderTmpOnceResolved) {
  QTemporaryDir tmp(QStringLiteral("/tmp/store-gate-XXXXXX"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/usr"), tmp.filePath(QStringLiteral("out"))));
  ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("nowhere")), tmp.filePath(QStringLiteral("dangling"))));
  struct Case {
    QByteArray store;  // null: unset
    bool temporary;
  };
  const Case cases[] = {
      {QByteArray(), false},
      {QByteArray(""), false},
      {QByteArray("/tmp/x"), true},
      {QByteArray("/private/tmp/x"), false},  // only the resolved /tmp
      {QByteArray("/tmpdata/x"), false},
      {QByteArray("/tmp-x/s.store"), false},  // a sibling
      {QByteArray("/tmp"), false},
      {QByteArray("/tmp/../home/x"), false},
      {QByteArray("/tmp/../var/tmp/x.store"), false},
      {tmp.filePath(QStringLiteral("out/s.store")).toUtf8(), false},      // a link in /tmp that leads out
      {tmp.filePath(QStringLiteral("out/new/s.store")).toUtf8(), false},  // the same, folders not made yet
      {tmp.filePath(QStringLiteral("dangling/s.store")).toUtf8(), false},  // a link to nowhere
      {tmp.filePath(QStringLiteral("s.store")).toUtf8(), true},
      {tmp.filePath(QStringLiteral("new/deeper/s.store")).toUtf8(), true},  // not made yet
      {tmp.filePath(QStringLiteral("new/../s.store")).toUtf8(), true},
  };
  for (const Case& c : cases) {
    EnvVar store("APP_STORE", c.store);
    EXPECT_EQ(Store::isTemporary(), c.temporary) << c.store.constData();
  }
}

TEST(Store, OnlyATemporaryStoreHasItsFolderMade) {
  QTemporaryDir tmp(QStringLiteral("/tmp/store-folder-XXXXXX"));
  const QString outside = testing::outsideTemporaryFolders();
  if (outside.isEmpty()) GTEST_SKIP() << "no folder outside the temporary ones";
  QTemporaryDir away(outside + QStringLiteral("/store-away-XXXXXX"));
  ASSERT_TRUE(QFile::link(away.path(), tmp.filePath(QStringLiteral("out"))));
  {
    EnvVar store("APP_STORE", tmp.filePath(QStringLiteral("new/deeper/s.store")).toUtf8());
    QString failure;
    EXPECT_TRUE(Store::makeContainer(&failure)) << failure.toStdString();
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("new/deeper/s.store"))));
  }
  for (const QString& path :
       {tmp.filePath(QStringLiteral("out/new/s.store")), away.filePath(QStringLiteral("new/s.store"))}) {
    SCOPED_TRACE(path.toStdString());
    EnvVar store("APP_STORE", path.toUtf8());
    QString failure;
    EXPECT_FALSE(Store::makeContainer(&failure));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not open the database at ") + path)) << failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(away.filePath(QStringLiteral("new"))));
  }
}

class HistoryTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("Sorvel.store")); }
  QStringList kept() const { return QDir(dir.path()).entryList({QStringLiteral("Sorvel.store.*.damaged")}); }
  // Runs SQL on the store file through a connection of its own.
  bool sql(const QString& statement) const {
    bool ok = false;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-side"));
      db.setDatabaseName(path());
      if (db.open()) {
        QSqlQuery q(db);
        ok = q.exec(statement);
        lastRow.clear();
        while (q.next()) {
          for (int i = 0; i < q.record().count(); ++i) lastRow << q.value(i).toString();
        }
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-side"));
    return ok;
  }
  QTemporaryDir dir;
  mutable QStringList lastRow;
};

TEST_F(HistoryTest, RecordsAreSavedWithTheirTypesAndListedNewestFirst) {
  {
    auto store = HistoryStore::open(path());
    ASSERT_TRUE(store);
    QSignalSpy changed(store.get(), &HistoryStore::changed);
    CleanupRecord older = CleanupRecord::make(10, 1, {"apps"});
    older.date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    store->insert(older);
    store->insert(CleanupRecord::make(18446744073709551615ULL, 7, {"xcode_derived", "npm_cache"}));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(store->save());
    EXPECT_EQ(store->pendingCount(), 0);
  }
  ASSERT_TRUE(
      sql(QStringLiteral("SELECT typeof(\"date\"), typeof(\"freedBytes\"), \"freedBytes\", \"ruleIDs\" "
                         "FROM CleanupRecord ORDER BY \"date\" DESC LIMIT 1")));
  EXPECT_EQ(lastRow, (QStringList{"real", "integer", "9223372036854775807", R"(["xcode_derived","npm_cache"])"}));

  auto again = HistoryStore::open(path());
  ASSERT_TRUE(again);
  const auto records = again->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].ruleIDs, (QStringList{"xcode_derived", "npm_cache"}));
  EXPECT_EQ(records[0].removed, 7);
  EXPECT_EQ(records[1].date, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
  EXPECT_EQ(records[1].freedBytes, 10);
}

TEST_F(HistoryTest, AFailedSaveStaysPendingForTheNext) {
  auto store = HistoryStore::open(path());
  ASSERT_TRUE(store);
  ASSERT_TRUE(sql(QStringLiteral("ALTER TABLE CleanupRecord RENAME TO Elsewhere")));
  store->insert(CleanupRecord::make(1, 1, {"clutter"}));
  EXPECT_FALSE(store->save());
  EXPECT_EQ(store->pendingCount(), 1);
  EXPECT_EQ(store->records().size(), 1u);  // still listed
  ASSERT_TRUE(sql(QStringLiteral("ALTER TABLE Elsewhere RENAME TO CleanupRecord")));
  store->insert(CleanupRecord::make(2, 1, {"cloud"}));
  EXPECT_TRUE(store->save());
  EXPECT_EQ(store->pendingCount(), 0);
  ASSERT_TRUE(sql(QStringLiteral("SELECT count(*) FROM CleanupRecord")));
  EXPECT_EQ(lastRow, QStringList{"2"});
}

// A running record as another reader finds the file after each step (the
// next start, or an older build: the columns it reads, by name): written
// from its first update, then again in its place, its finished form in its
// place too, gone when its job ends with nothing to record, and left as it
// was last written when the application ends first. The record written
// before the job is never touched. An update's write comes within a
// moment, off the main thread; an end is on disk when it returns.
TEST_F(HistoryTest, ARunningRecordIsOneRowOfWhatItWasToldUntilItsEnd) {
  enum class Step { update, finish, discard, close, breakStore, mendStore };
  struct Move {
    Step step;
    std::int64_t freed = 0;
    std::int64_t removed = 0;
    QStringList rows;  // then: "freedBytes removed" of each row but the earlier record's
  };
  struct Case {
    const char* name;
    std::vector<Move> moves;
  };
  const Case cases[] = {
      {"updated, then finished with other figures",
       {{Step::update, 100, 1, {"100 1"}}, {Step::update, 300, 3, {"300 3"}}, {Step::finish, 350, 3, {"350 3"}}}},
      {"finished with nothing removed, never updated", {{Step::finish, 0, 0, {"0 0"}}}},
      {"discarded, never updated", {{Step::discard, 0, 0, {}}}},
      {"updated, then discarded", {{Step::update, 5, 1, {"5 1"}}, {Step::discard, 0, 0, {}}}},
      {"updated, then the application ended", {{Step::update, 70, 2, {"70 2"}}, {Step::close, 0, 0, {"70 2"}}}},
      {"updated while the store could not be written, tried again",
       {{Step::update, 10, 1, {"10 1"}},
        {Step::breakStore, 0, 0, {}},
        {Step::update, 20, 2, {}},
        {Step::mendStore, 0, 0, {"20 2"}},
        {Step::finish, 25, 2, {"25 2"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path());
    auto store = HistoryStore::open(path());
    ASSERT_TRUE(store);
    CleanupRecord earlier = CleanupRecord::make(1, 1, {"apps"});
    earlier.date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    store->insert(earlier);
    ASSERT_TRUE(store->save());
    std::unique_ptr<RunningRecord> running = store->begin({"system.user_caches"});
    // Every row, oldest first: its figures and ids.
    const auto rows = [&]() {
      if (!sql(QStringLiteral("SELECT freedBytes, removed, ruleIDs FROM CleanupRecord ORDER BY date")))
        return QStringList{QStringLiteral("unreadable")};
      QStringList out;
      for (qsizetype i = 0; i + 2 < lastRow.size(); i += 3) out << lastRow.mid(i, 3).join(QLatin1Char(' '));
      return out;
    };
    const auto expected = [](const QStringList& running) {
      QStringList out{QStringLiteral(R"(1 1 ["apps"])")};
      for (const QString& figures : running) out << figures + QStringLiteral(R"( ["system.user_caches"])");
      return out;
    };
    bool broken = false;  // no reader finds the records
    for (const Move& m : c.moves) {
      switch (m.step) {
        case Step::update: running->update(static_cast<std::uint64_t>(m.freed), m.removed); break;
        case Step::finish: running->finish(static_cast<std::uint64_t>(m.freed), m.removed); break;
        case Step::discard: running->discard(); break;
        case Step::close:
          running.reset();
          store.reset();
          break;
        case Step::breakStore:
          ASSERT_TRUE(sql(QStringLiteral("ALTER TABLE CleanupRecord RENAME TO Elsewhere")));
          broken = true;
          break;
        case Step::mendStore:
          ASSERT_TRUE(sql(QStringLiteral("ALTER TABLE Elsewhere RENAME TO CleanupRecord")));
          broken = false;
          break;
      }
      if (broken) continue;
      if (m.step == Step::update || m.step == Step::mendStore) {
        EXPECT_TRUE(testing::waitUntil([&] { return rows() == expected(m.rows); })) << rows().join(", ").toStdString();
      } else {
        EXPECT_EQ(rows(), expected(m.rows));
      }
    }
    running.reset();
    store.reset();
    // The next start reads them as they are, the earlier record included.
    auto next = HistoryStore::open(path());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->records().size(), 1u + c.moves.back().rows.size());
  }
}

TEST_F(HistoryTest, AStoreThatIsNotAHistoryIsKeptAsideAndAFreshOneOpened) {
  const QByteArray garbage = "this is not a database, but someone's history might be in it";
  for (const bool wrongSchema : {false, true}) {
    SCOPED_TRACE(wrongSchema ? "a table without the columns" : "not a database");
    for (const QString& k : kept()) QFile::remove(dir.filePath(k));
    QFile::remove(path());
    if (wrongSchema) {
      ASSERT_TRUE(sql(QStringLiteral("CREATE TABLE CleanupRecord (something TEXT)")));
    } else {
      testing::writeFile(path(), garbage);
    }
    EnvVar storeVar("APP_STORE", path().toUtf8());
    QString failure;
    auto store = Store::makeContainer(&failure);
    ASSERT_TRUE(store) << failure.toStdString();
    EXPECT_EQ(kept().size(), 1);
    if (!wrongSchema) {
      EXPECT_EQ(testing::readFile(dir.filePath(kept().value(0))), garbage);
    }
    store->insert(CleanupRecord::make(5, 1, {"apps"}));
    EXPECT_TRUE(store->save());
  }
}

// A folder or a FIFO in its place: said at once (a FIFO is never waited
// on), and left where it is.
TEST_F(HistoryTest, AStoreThatCannotBeReachedIsNotKeptAside) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
    QDir(path()).removeRecursively();
    QFile::remove(path());
    if (fifo)
      ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    else
      QDir(dir.path()).mkdir(QStringLiteral("Sorvel.store"));
    EnvVar storeVar("APP_STORE", path().toUtf8());
    QString failure;
    EXPECT_FALSE(Store::makeContainer(&failure));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not open the database at ") + path() + QStringLiteral(": ")))
        << failure.toStdString();
    EXPECT_TRUE(kept().isEmpty());
    EXPECT_TRUE(fifo ? QFileInfo(path()).exists() && !QFileInfo(path()).isFile() : QFileInfo(path()).isDir());
  }
}

}  // namespace
}  // namespace sorvel::kit
