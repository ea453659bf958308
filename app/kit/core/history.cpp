/*
 * Keeps the cleanup history in a SQLite file. It holds two kinds of unsaved change. Finished
 * records wait in `pending_` until `save` writes them on the main connection. Running records have
 * their latest figures written periodically on a worker thread over a separate connection. A job's
 * `RunningRecord` tells the store its figures; ending it lands any write in flight, queues an
 * insert, update or delete of its row, and saves. `records` lays the pending entries over the
 * stored rows, newest first. `Store` picks the file, accepts test paths under /tmp, and moves a
 * damaged file aside before opening afresh.
 */
#include "kit/core/history.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

#include "kit/core/keep_aside.h"
#include "kit/core/worker_task.h"

namespace sorvel::kit {

namespace {

// SQLite's result codes for a file that is not a sound database.
bool isDamage(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  return code == QLatin1String("11") || code == QLatin1String("26");  // SQLITE_CORRUPT, SQLITE_NOTADB
}

QString idsToJson(const QStringList& ids) {
  // Produces a compact array such as ["a","b"], which is what the `ruleIDs` column holds.
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

QStringList idsFromJson(const QString& text) {
  // Text that is not a JSON array gives an empty list, and non-string elements are dropped, so
  // [1,"x"] reads as ["x"].
  QStringList out;
  for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array()) {
    if (v.isString()) out << v.toString();
  }
  return out;
}

// Stored as fractional seconds, so 1500 ms becomes 1.5. `records` multiplies by 1000 and rounds to
// get back to milliseconds.
double unixSeconds(const QDateTime& date) { return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0; }

// The main connection and the worker's connection share one file. A lock held by one makes the
// other wait up to 2000 ms instead of failing at once.
const QString busyTimeout = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");

// Without a store to keep it in, a running record is written once, when its
// job has finished.
class RecordedWhenFinished final : public RunningRecord {
 public:
  RecordedWhenFinished(ModelContextProvider& provider, QStringList ids) : provider_(&provider), ids_(std::move(ids)) {}
  void update(std::uint64_t, std::int64_t) override {}
  void finish(std::uint64_t freedBytes, std::int64_t removed) override {
    // `exchange` makes the first `finish` the only one that records. A `discard` beforehand means
    // nothing is recorded at all.
    if (std::exchange(ended_, true)) return;
    provider_->record(freedBytes, removed, ids_);
  }
  void discard() override { ended_ = true; }

 private:
  // A plain pointer: the provider must outlive every record it has begun.
  ModelContextProvider* provider_;
  QStringList ids_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<RunningRecord> ModelContextProvider::begin(QStringList ids) {
  return std::make_unique<RecordedWhenFinished>(*this, std::move(ids));
}

// A running record kept in a history store.
class StoredRunningRecord final : public RunningRecord {
 public:
  StoredRunningRecord(HistoryStore& store, std::uint64_t key, QStringList ids)
      : store_(&store), key_(key), ids_(std::move(ids)) {}
  void update(std::uint64_t freedBytes, std::int64_t removed) override {
    // The `QPointer` becomes null once the store is destroyed, so a record that outlives its store
    // does nothing. Figures told after the record has ended are ignored.
    if (!ended_ && store_) store_->tell(key_, CleanupRecord::make(freedBytes, removed, ids_));
  }
  void finish(std::uint64_t freedBytes, std::int64_t removed) override {
    if (!std::exchange(ended_, true) && store_) store_->end(key_, CleanupRecord::make(freedBytes, removed, ids_));
  }
  void discard() override {
    // Ends the record with no result. `end` then deletes its row if a row was already written.
    if (!std::exchange(ended_, true) && store_) store_->end(key_, std::nullopt);
  }

 private:
  QPointer<HistoryStore> store_;
  std::uint64_t key_;
  QStringList ids_;
  bool ended_ = false;
};

// The running records and their writes off the main thread: one write at a
// time, each of every record's latest figures, started at most once every
// `runningWriteMs`.
struct HistoryStore::Running {
  struct Entry {
    CleanupRecord record;
    std::optional<qint64> row;  // once written
    // Cleared when a write takes the figures. It is set again if that write fails.
    bool waiting = false;       // figures told since its last write began
  };
  struct Write {
    std::uint64_t id = 0;
    std::vector<std::uint64_t> keys;  // in the order of its rows
    QFuture<std::optional<std::vector<qint64>>> future;
  };
  std::map<std::uint64_t, Entry> entries;
  std::uint64_t keys = 0;
  // At most one worker write is in flight at a time.
  std::optional<Write> underWay;
  std::uint64_t writes = 0;
  QElapsedTimer lastStart;
  QTimer next;
};

// Writes `writes` in one transaction: the row of each (a new record's, or a
// running record's whose row has gone, is made), or none when nothing could
// be written.
std::optional<std::vector<qint64>> HistoryStore::write(QSqlDatabase& db, const std::vector<Pending>& writes) {
  // Any failed statement rolls back the whole batch, so the result is either a row for every write
  // or nothing.
  if (!db.isOpen() || !db.transaction()) return std::nullopt;
  std::vector<qint64> rows;
  QSqlQuery q(db);
  const auto bindRecord = [&q](const CleanupRecord& r) {
    q.addBindValue(unixSeconds(r.date));
    q.addBindValue(static_cast<qlonglong>(r.freedBytes));
    q.addBindValue(static_cast<qlonglong>(r.removed));
    q.addBindValue(idsToJson(r.ruleIDs));
  };
  bool ok = true;
  for (const Pending& w : writes) {
    if (w.remove) {
      q.prepare(QStringLiteral("DELETE FROM \"CleanupRecord\" WHERE rowid = ?"));
      q.addBindValue(static_cast<qlonglong>(*w.row));
      if (!(ok = q.exec())) break;
      // A delete still contributes its row, so the result stays index-aligned with `writes`.
      rows.push_back(*w.row);
      continue;
    }
    if (w.row) {
      q.prepare(
          QStringLiteral("UPDATE \"CleanupRecord\" SET \"date\" = ?, \"freedBytes\" = ?, \"removed\" = ?, "
                         "\"ruleIDs\" = ? WHERE rowid = ?"));
      bindRecord(w.record);
      q.addBindValue(static_cast<qlonglong>(*w.row));
      if (!(ok = q.exec())) break;
      // If no row was affected, the row was deleted in the meantime, and control falls through to
      // insert a fresh one.
      if (q.numRowsAffected() > 0) {
        rows.push_back(*w.row);
        continue;
      }
    }
    q.prepare(
        QStringLiteral("INSERT INTO \"CleanupRecord\" (\"date\", \"freedBytes\", \"removed\", \"ruleIDs\") "
                       "VALUES (?, ?, ?, ?)"));
    bindRecord(w.record);
    if (!(ok = q.exec())) break;
    rows.push_back(q.lastInsertId().toLongLong());
  }
  if (ok && db.commit()) return rows;
  db.rollback();
  return std::nullopt;
}

CleanupRecord CleanupRecord::make(std::uint64_t freedBytes, std::int64_t removed, QStringList ids) {
  // The column is signed, so a larger count is clamped: `UINT64_MAX` freed bytes are stored as
  // 9223372036854775807.
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  CleanupRecord r;
  // The date is taken at each call, so each update of a running record moves its date to the time
  // of that update.
  r.date = QDateTime::currentDateTimeUtc();
  r.freedBytes = static_cast<std::int64_t>(std::min(freedBytes, max));
  r.removed = removed;
  r.ruleIDs = std::move(ids);
  return r;
}

HistoryStore::HistoryStore(QString path, QString connection)
    : path_(std::move(path)), connection_(std::move(connection)), running_(std::make_unique<Running>()) {
  running_->next.setSingleShot(true);
  connect(&running_->next, &QTimer::timeout, this, &HistoryStore::writeRunning);
}

HistoryStore::~HistoryStore() {
  // Its worker writes to the file on its own connection: done before the
  // store is.
  if (running_->underWay) running_->underWay->future.waitForFinished();
  // The temporary handle is gone by the end of this statement, so no copy is alive when
  // `removeDatabase` runs.
  QSqlDatabase::database(connection_, false).close();
  QSqlDatabase::removeDatabase(connection_);
}

std::unique_ptr<HistoryStore> HistoryStore::open(const QString& path, QString* failure, bool* damaged) {
  static int counter = 0;
  // Each store gets its own connection name, so opening the same file twice or reopening after a
  // failure does not clash.
  const QString connection = QStringLiteral("sorvel-history-%1").arg(++counter);
  QString why;
  bool isDamaged = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(busyTimeout);
    if (!db.open()) {
      why = db.lastError().text();
      isDamaged = isDamage(db.lastError());
    } else {
      QSqlQuery q(db);
      // The default date turns julianday into Unix seconds: subtracting 2440587.5, the Unix epoch
      // in Julian days, and multiplying by 86400 matches `unixSeconds`.
      const bool made =
          q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"CleanupRecord\" ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "\"date\" REAL NOT NULL DEFAULT ((julianday('now') - 2440587.5) * 86400.0), "
                                "\"freedBytes\" INTEGER NOT NULL DEFAULT 0, "
                                "\"removed\" INTEGER NOT NULL DEFAULT 0, "
                                "\"ruleIDs\" TEXT NOT NULL DEFAULT '[]')"));
      if (!made) {
        why = q.lastError().text();
        isDamaged = isDamage(q.lastError());
      } else if (!q.exec(QStringLiteral("SELECT date, freedBytes, removed, ruleIDs FROM CleanupRecord LIMIT 1"))) {
        // (Unquoted: SQLite reads a quoted name that is no column as a text.)
        why = q.lastError().text();
        // A table of that name without the record's columns is not ours.
        isDamaged = isDamage(q.lastError()) || q.lastError().nativeErrorCode() == QLatin1String("1");  // SQLITE_ERROR
      }
    }
    if (!why.isEmpty()) db.close();
  }
  if (!why.isEmpty()) {
    QSqlDatabase::removeDatabase(connection);
    if (failure) *failure = why;
    if (damaged) *damaged = isDamaged;
    return nullptr;
  }
  // On success the connection stays registered and open until the destructor closes and removes
  // it.
  return std::unique_ptr<HistoryStore>(new HistoryStore(path, connection));
}

void HistoryStore::insert(CleanupRecord record) {
  // Only queued; nothing reaches the file until `save` runs.
  pending_.push_back({std::move(record), std::nullopt, false});
  emit changed();
}

bool HistoryStore::save() {
  // Landing first gives each running entry its written row, so the final write updates that row
  // instead of inserting a duplicate, and the two connections do not write at once.
  landRunningWrite();
  std::vector<Pending> writes = pending_;
  std::vector<std::uint64_t> keys;
  for (const auto& [key, entry] : running_->entries) {
    if (!entry.waiting) continue;
    // Pending writes come first and running entries after them, which is why the running rows are
    // read from `pending_.size() + i`.
    writes.push_back({entry.record, entry.row, false});
    keys.push_back(key);
  }
  if (writes.empty()) return true;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  const auto rows = write(db, writes);
  if (!rows) {
    // On failure `pending_` is kept and the running entries stay waiting, and a background retry
    // is scheduled.
    writeRunningSoon();
    return false;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Running::Entry& entry = running_->entries[keys[i]];
    entry.row = (*rows)[pending_.size() + i];
    entry.waiting = false;
  }
  pending_.clear();
  // Pending inserts and ends already emitted when they were queued; only newly written running
  // rows are new here.
  if (!keys.empty()) emit changed();
  return true;
}

std::unique_ptr<RunningRecord> HistoryStore::begin(QStringList ids) {
  // Keys start at 1 and increase by one with each `begin`, so no two running records share a key.
  return std::make_unique<StoredRunningRecord>(*this, ++running_->keys, std::move(ids));
}

void HistoryStore::tell(std::uint64_t key, CleanupRecord record) {
  // The entry is created on the first `tell`; until its first write lands it has no row.
  Running::Entry& entry = running_->entries[key];
  entry.record = std::move(record);
  entry.waiting = true;
  writeRunningSoon();
}

void HistoryStore::writeRunningSoon() {
  // A write under way starts the next as it lands.
  if (running_->underWay || running_->next.isActive()) return;
  if (std::none_of(running_->entries.begin(), running_->entries.end(),
                   [](const auto& entry) { return entry.second.waiting; }))
    return;
  // The first write ever starts at once. Otherwise the wait is whatever remains of the interval:
  // if the interval were 1000 ms and the last write began 300 ms ago, the timer is set to 700 ms.
  const qint64 since = running_->lastStart.isValid() ? running_->lastStart.elapsed() : runningWriteMs;
  if (since >= runningWriteMs) {
    writeRunning();
  } else {
    running_->next.start(static_cast<int>(runningWriteMs - since));
  }
}

void HistoryStore::writeRunning() {
  if (running_->underWay) return;
  Running::Write w;
  std::vector<Pending> writes;
  for (auto& [key, entry] : running_->entries) {
    if (!entry.waiting) continue;
    writes.push_back({entry.record, entry.row, false});
    w.keys.push_back(key);
    entry.waiting = false;
  }
  if (writes.empty()) return;
  running_->lastStart.start();
  w.id = ++running_->writes;
  w.future = runOnWorkerThen(
      this,
      [path = path_, writes = std::move(writes)]() {
        // Atomic because workers of different stores can make names at the same time.
        static std::atomic<int> counter = 0;
        const QString connection = QStringLiteral("sorvel-history-running-%1").arg(++counter);
        std::optional<std::vector<qint64>> rows;
        {
          QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
          db.setDatabaseName(path);
          db.setConnectOptions(busyTimeout);
          if (db.open()) rows = write(db, writes);
          db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return rows;
      },
      [this, id = w.id](const std::optional<std::vector<qint64>>&) {
        // `save`, `settle` or a newer write may have landed this one synchronously already. The id
        // check stops it from being landed a second time.
        if (!running_->underWay || running_->underWay->id != id) return;  // landed already
        landRunningWrite();
        writeRunningSoon();
      });
  running_->underWay = std::move(w);
}

void HistoryStore::landRunningWrite() {
  if (!running_->underWay) return;
  Running::Write w = std::move(*running_->underWay);
  // Reset before waiting, so anything re-entered during the wait sees no write under way.
  running_->underWay.reset();
  w.future.waitForFinished();
  const std::optional<std::vector<qint64>>& rows = w.future.result();
  for (std::size_t i = 0; i < w.keys.size(); ++i) {
    const auto entry = running_->entries.find(w.keys[i]);
    // Skipped if the entry was settled meanwhile; its row then travels through `end`.
    if (entry == running_->entries.end()) continue;
    if (rows) {
      entry->second.row = (*rows)[i];
    } else {
      entry->second.waiting = true;  // tried again, with whatever it is by then
    }
  }
  if (rows) emit changed();
}

std::optional<qint64> HistoryStore::settle(std::uint64_t key) {
  landRunningWrite();
  std::optional<qint64> row;
  if (const auto entry = running_->entries.find(key); entry != running_->entries.end()) {
    row = entry->second.row;
    running_->entries.erase(entry);
  }
  // Settling may have landed a write that left other entries waiting, so the next write is
  // scheduled for them.
  writeRunningSoon();  // the others'
  return row;
}

void HistoryStore::end(std::uint64_t key, std::optional<CleanupRecord> finished) {
  const std::optional<qint64> row = settle(key);
  if (finished) {
    // With a row this becomes an update of that row; without one it becomes an insert.
    pending_.push_back({std::move(*finished), row, false});
  } else if (row) {
    // A discarded record that was written becomes a delete of its row; the empty record is never
    // used.
    pending_.push_back({{}, row, true});
  } else {
    return;  // never written
  }
  emit changed();
  // A failed save leaves the entry pending, so a later `save` retries it.
  save();  // a failed save stays pending for the next one
}

std::vector<CleanupRecord> HistoryStore::records() const {
  std::vector<CleanupRecord> out;
  // Stored rows that a pending update or delete replaces are skipped, so a record appears only
  // once.
  std::set<qint64> replaced;
  for (const Pending& p : pending_) {
    if (p.row) replaced.insert(*p.row);
    // Running records show only what has been written; figures told since their last write are not
    // listed.
    if (!p.remove) out.push_back(p.record);
  }
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  if (db.isOpen() &&
      q.exec(QStringLiteral("SELECT rowid, \"date\", \"freedBytes\", \"removed\", \"ruleIDs\" FROM \"CleanupRecord\""))) {
    while (q.next()) {
      if (replaced.count(q.value(0).toLongLong()) > 0) continue;
      CleanupRecord r;
      r.date = QDateTime::fromMSecsSinceEpoch(qRound64(q.value(1).toDouble() * 1000.0), Qt::UTC);
      r.freedBytes = q.value(2).toLongLong();
      r.removed = q.value(3).toLongLong();
      r.ruleIDs = idsFromJson(q.value(4).toString());
      out.push_back(std::move(r));
    }
  }
  // Newest first. The sort is stable, so records with equal dates keep pending-before-stored
  // order.
  std::stable_sort(out.begin(), out.end(),
                   [](const CleanupRecord& a, const CleanupRecord& b) { return a.date > b.date; });
  return out;
}

namespace Store {

namespace {

// Moves the store and the journal files SQLite keeps beside it out of the way.
bool keepStoreAside(const QString& path, const QString& failure) {
  const std::optional<QString> aside = keepAside(path, failure);
  if (!aside) return false;
  // Each SQLite side file that exists is renamed to the aside path with the same suffix, so it
  // stays paired with its database.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const QString extra = path + QLatin1String(suffix);
    if (QFileInfo::exists(extra)) QFile::rename(extra, *aside + QLatin1String(suffix));
  }
  return true;
}

}  // namespace

QString url() {
  // An `APP_STORE` path is used as given; only the default folder is created here.
  const QString overridden = qEnvironmentVariable("APP_STORE");
  if (!overridden.isEmpty()) return overridden;
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sorvel");
  QDir().mkpath(folder);
  return folder + QStringLiteral("/Sorvel.store");
}

bool isOverridden() { return !qEnvironmentVariableIsEmpty("APP_STORE"); }

bool insideTemporaryFolder(const QString& path) {
  if (!QDir::isAbsolutePath(path)) return false;
  // /tmp is resolved too, so a /tmp that is itself a link still matches. The trailing '/' keeps
  // "/tmpx/s" and /tmp itself from counting as inside.
  const std::optional<QString> temporary = resolvedPath(QStringLiteral("/tmp"));
  const std::optional<QString> resolved = resolvedPath(path);
  return temporary && resolved && resolved->startsWith(*temporary + QLatin1Char('/'));
}

bool isTemporary() { return insideTemporaryFolder(qEnvironmentVariable("APP_STORE")); }

// Follows links one component at a time, so it works for a path whose last parts do not exist yet,
// such as a store file not yet made. With a/../b where a is a link to /x/y, the result is /x/b.
std::optional<QString> resolvedPath(const QString& path) {
  const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
  QString current = QStringLiteral("/");
  const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (int i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      // `current` has its links followed already, so its parent is the real one.
      current = QFileInfo(current).path();
      continue;
    }
    const QString next = current == QLatin1String("/") ? current + part : current + QLatin1Char('/') + part;
    const QFileInfo info(next);
    if (info.isSymLink()) {
      const QString target = info.canonicalFilePath();
      // A broken link makes the whole path unresolvable, so `insideTemporaryFolder` then answers
      // false.
      if (target.isEmpty()) return std::nullopt;  // a link to nowhere
      current = target;
    } else {
      current = next;
    }
  }
  return current;
}

std::optional<QString> testHome() {
  const QString home = qEnvironmentVariable("APP_HOME");
  // A test home is honoured only when both `APP_STORE` and `APP_HOME` lie inside /tmp.
  if (!isTemporary() || !insideTemporaryFolder(home)) return std::nullopt;
  return resolvedPath(home);
}

std::optional<QString> ignoredHomeLine() {
  // A warning line is produced only when `APP_HOME` is set but rejected; an unset variable gives
  // none.
  if (qEnvironmentVariableIsEmpty("APP_HOME") || testHome()) return std::nullopt;
  return QStringLiteral(
      "APP_HOME ignored: a test home needs APP_STORE and APP_HOME both absolute and inside /tmp; "
      "the engine works on the real home folder");
}

QString openFailureMessage(const QString& path, const QString& failure) {
  return QStringLiteral("Could not open the database at ") + path + QStringLiteral(": ") + failure;
}

void makeTemporaryFolder() {
  if (!isTemporary()) return;
  // Its folder lies inside /tmp once resolved: making it touches nothing else.
  if (const auto resolved = resolvedPath(url())) QDir().mkpath(QFileInfo(*resolved).path());
}

std::unique_ptr<HistoryStore> makeContainer(QString* failure) {
  const QString path = url();
  makeTemporaryFolder();
  QString why;
  bool damaged = false;
  if (auto store = HistoryStore::open(path, &why, &damaged)) return store;
  const QString message = openFailureMessage(path, why);
  // Only a file that reads as damaged is moved aside and replaced. Any other open failure is
  // returned as it is, and the moved-aside case is also reported on stderr.
  if (damaged && keepStoreAside(path, why)) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // The second open does not ask for the damaged flag; its failure ends the attempt.
    if (auto fresh = HistoryStore::open(path, &why)) return fresh;
    if (failure) *failure = openFailureMessage(path, why);
    return nullptr;
  }
  if (failure) *failure = message;
  return nullptr;
}

}  // namespace Store

}  // namespace sorvel::kit

#include "moc_history.cpp"
