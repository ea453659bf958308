#pragma once
// The history of what the destructive jobs freed: one `CleanupRecord` per
// finished cleanup, uninstall, tweak run, lightening, cloud eviction or move
// to the Trash, kept in one SQLite file (the history store), and `Store`,
// which says where that file is and opens it.
//
// A job that removes items one at a time (a clean, a move to the Trash, an
// uninstall, a cloud eviction) keeps its record in the store while it runs
// (`RunningRecord`), so that what it removed is in the history whatever
// ends the application: its record is a plain record at every moment,
// which the next start (or an older build) reads as any other, and its
// finished form takes its place.
//
// Records are never deleted by the application; only the record of a
// running job that ends having removed nothing goes. Everything here runs
// on the main thread; the running records' writes go to a worker thread.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;

namespace sorvel::kit {

struct CleanupRecord {
  QDateTime date;               // when the job finished; while it runs, when its figures were told
  std::int64_t freedBytes = 0;  // bytes freed
  std::int64_t removed = 0;     // items removed, applied or freed
  QStringList ruleIDs;          // the rule ids of a cleanup, or one word naming the module

  // A record dated now. Freed bytes above the signed 64-bit maximum are
  // stored as that maximum.
  static CleanupRecord make(std::uint64_t freedBytes, std::int64_t removed, QStringList ids);

  bool operator==(const CleanupRecord&) const = default;
};

// The one record of a job that removes items one at a time, brought up to
// date as the job tells of each removal and ended once, by `finish` or
// `discard`; calls after the end change nothing. Reports nothing: a failed
// write does not undo the job.
class RunningRecord {
 public:
  virtual ~RunningRecord() = default;
  // What the job has removed so far (never called with nothing removed).
  virtual void update(std::uint64_t freedBytes, std::int64_t removed) = 0;
  // The job has ended: its record, with these figures and dated now, takes
  // the place of what `update` told.
  virtual void finish(std::uint64_t freedBytes, std::int64_t removed) = 0;
  // The job has ended with nothing to record: what `update` told goes.
  virtual void discard() = 0;
};

// What a destructive session needs to write its one history record when its
// job has finished. Reports nothing: a failed save does not undo the job.
class ModelContextProvider {
 public:
  virtual ~ModelContextProvider() = default;
  virtual void record(std::uint64_t freedBytes, std::int64_t removed, const QStringList& ids) = 0;
  // The record of a job that removes items one at a time, with the ids
  // `record` would take. By default nothing is kept while the job runs, and
  // `finish` writes the record through `record`.
  virtual std::unique_ptr<RunningRecord> begin(QStringList ids);
};

class StoredRunningRecord;

// An open history store. Inserted records are pending until `save` writes
// them in one transaction; a save that fails keeps them pending, so the
// next save writes them too. Queries show pending records with the saved
// ones.
//
// A running record (`begin`) is written from its first update on, and then
// again in its place as it changes, at most once every `runningWriteMs`,
// off the main thread (a write waits for the disk, and a job that removes
// items keeps the disk busy): the store holds what the job told until a
// moment ago, whatever ends the application, and a write cut short by the
// application's death is undone by SQLite as the store next opens. Its
// finished form is pending as an inserted record is, in its place.
class HistoryStore : public QObject {
  Q_OBJECT

 public:
  // The table and its columns: "date" (REAL, Unix seconds), "freedBytes" and
  // "removed" (INTEGER), "ruleIDs" (TEXT, a JSON array of texts).
  static inline const QString table = QStringLiteral("CleanupRecord");
  // The longest a running record's figures wait before their write starts.
  static constexpr int runningWriteMs = 100;

  ~HistoryStore() override;

  // Opens (creating when missing) the store at `path`. On failure returns
  // null and sets `failure` to the database's description; `damaged` tells
  // whether the file is there but is not a history store (not a database, a
  // corrupt one, or one without the record table's columns), as opposed to
  // a store that could not be reached (rights, a busy lock, a missing folder).
  static std::unique_ptr<HistoryStore> open(const QString& path, QString* failure = nullptr, bool* damaged = nullptr);

  const QString& path() const { return path_; }

  void insert(CleanupRecord record);
  // Writes the pending records, and the running records' latest figures
  // that wait for their write (after the write under way, if any); false
  // when that failed (they stay pending).
  bool save();
  qsizetype pendingCount() const { return static_cast<qsizetype>(pending_.size()); }

  // The record of a job that removes items one at a time, kept here as the
  // job goes (see above).
  std::unique_ptr<RunningRecord> begin(QStringList ids);

  // Every record, pending ones included, newest first. A store that cannot be
  // read gives the pending ones only. A running record shows as written.
  std::vector<CleanupRecord> records() const;

 signals:
  // The list of records changed (a record was inserted, a running record
  // written, finished or gone).
  void changed();

 private:
  friend class StoredRunningRecord;
  struct Running;
  // A record to write: a new one, or one in the place of the running record
  // written as `row`, or that record to remove.
  struct Pending {
    CleanupRecord record;
    std::optional<qint64> row;
    bool remove = false;
  };

  HistoryStore(QString path, QString connection);

  static std::optional<std::vector<qint64>> write(QSqlDatabase& db, const std::vector<Pending>& writes);
  void tell(std::uint64_t key, CleanupRecord record);
  // Ends a running record: waits for its write under way, and gives its
  // row when it was written.
  std::optional<qint64> settle(std::uint64_t key);
  void end(std::uint64_t key, std::optional<CleanupRecord> finished);
  void writeRunningSoon();
  void writeRunning();
  void landRunningWrite();

  QString path_;
  QString connection_;
  std::vector<Pending> pending_;
  std::unique_ptr<Running> running_;
};

// Where the history store lives and the two test overrides, read from the
// environment at every call.
namespace Store {

// APP_STORE when set and not empty (unchanged), else
// "$XDG_DATA_HOME/Sorvel/Sorvel.store"; the folder is created (a failure is
// not reported here: opening then fails).
QString url();

// APP_STORE is set and not empty.
bool isOverridden();

// `path` is absolute and, resolved as `resolvedPath` does, lies inside the
// temporary folder: "/tmp" resolved the same way ("/private/tmp" on macOS,
// where /tmp is a link to it; "/tmp" itself here, where "/private/tmp" is
// just another folder). The text alone decides nothing: "/tmp/../x", a link
// in /tmp that leads out and a sibling such as "/tmp-x" all lie outside. A
// relative path never does: it would depend on the folder the application
// was started from.
bool insideTemporaryFolder(const QString& path);

// APP_STORE is set and lies inside the temporary folder: the only store a
// self-test or snapshot run may write into.
bool isTemporary();

// The engine's test home: APP_HOME, resolved ("." and ".." removed, links
// followed), only when both it and APP_STORE lie inside the temporary folder
// (the same rule as isTemporary's). None otherwise: the engine then works on
// the real home.
std::optional<QString> testHome();

// The one line the application writes on standard error at start when
// APP_HOME is set but not honoured; none when it is honoured or not set.
std::optional<QString> ignoredHomeLine();

// `path` made absolute with "." and ".." removed and every link followed;
// parts that do not exist yet are kept as written. None when a link in it
// points nowhere.
std::optional<QString> resolvedPath(const QString& path);

// The message for a store that cannot be opened.
QString openFailureMessage(const QString& path, const QString& failure);

// A temporary store's folder (see isTemporary), made when missing; url()
// makes the default store's. Nothing for any other store.
void makeTemporaryFolder();

// Opens the history store at url(); a temporary store's folder is made
// first when missing. A file there that is not a
// history store is kept aside as "Sorvel.store.<UTC time>.damaged" and a
// fresh store is opened in its place, with openFailureMessage on standard
// error. Returns null only when no store could be opened; `failure` then
// holds the message for the user, which nothing here has printed (the
// application says it and exits with status 1).
std::unique_ptr<HistoryStore> makeContainer(QString* failure = nullptr);

}  // namespace Store

}  // namespace sorvel::kit
