#pragma once
// The history of what the destructive jobs freed: one `CleanupRecord` per
// finished cleanup, uninstall, tweak run, lightening, cloud eviction or move
// to the Trash, kept in one SQLite file (the history store), and `Store`,
// which says where that file is and opens it.
//
// Records are never deleted by the application. Everything here runs on the
// main thread.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sorvel::kit {

struct CleanupRecord {
  QDateTime date;               // when the job finished
  std::int64_t freedBytes = 0;  // bytes freed
  std::int64_t removed = 0;     // items removed, applied or freed
  QStringList ruleIDs;          // the rule ids of a cleanup, or one word naming the module

  // A record dated now. Freed bytes above the signed 64-bit maximum are
  // stored as that maximum.
  static CleanupRecord make(std::uint64_t freedBytes, std::int64_t removed, QStringList ids);

  bool operator==(const CleanupRecord&) const = default;
};

// What a destructive session needs to write its one history record when its
// job has finished. Reports nothing: a failed save does not undo the job.
class ModelContextProvider {
 public:
  virtual ~ModelContextProvider() = default;
  virtual void record(std::uint64_t freedBytes, std::int64_t removed, const QStringList& ids) = 0;
};

// An open history store. Inserted records are pending until `save` writes
// them in one transaction; a save that fails keeps them pending, so the
// next save writes them too. Queries show pending records with the saved
// ones.
class HistoryStore : public QObject {
  Q_OBJECT

 public:
  // The table and its columns: "date" (REAL, Unix seconds), "freedBytes" and
  // "removed" (INTEGER), "ruleIDs" (TEXT, a JSON array of texts).
  static inline const QString table = QStringLiteral("CleanupRecord");

  ~HistoryStore() override;

  // Opens (creating when missing) the store at `path`. On failure returns
  // null and sets `failure` to the database's description; `damaged` tells
  // whether the file is there but is not a history store (not a database, a
  // corrupt one, or one without the record table's columns), as opposed to
  // a store that could not be reached (rights, a busy lock, a missing folder).
  static std::unique_ptr<HistoryStore> open(const QString& path, QString* failure = nullptr, bool* damaged = nullptr);

  const QString& path() const { return path_; }

  void insert(CleanupRecord record);
  // Writes the pending records; false when that failed (they stay pending).
  bool save();
  qsizetype pendingCount() const { return static_cast<qsizetype>(pending_.size()); }

  // Every record, pending ones included, newest first. A store that cannot be
  // read gives the pending ones only.
  std::vector<CleanupRecord> records() const;

 signals:
  // The list of records changed (a record was inserted).
  void changed();

 private:
  HistoryStore(QString path, QString connection);

  QString path_;
  QString connection_;
  std::vector<CleanupRecord> pending_;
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

// Opens the history store at url(); a temporary store's folder (see
// isTemporary) is made first when missing. A file there that is not a
// history store is kept aside as "Sorvel.store.<UTC time>.damaged" and a
// fresh store is opened in its place, with openFailureMessage on standard
// error. Returns null only when no store could be opened; `failure` then
// holds the message for the user, which nothing here has printed (the
// application says it and exits with status 1).
std::unique_ptr<HistoryStore> makeContainer(QString* failure = nullptr);

}  // namespace Store

}  // namespace sorvel::kit
