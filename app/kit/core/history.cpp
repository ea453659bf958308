#include "kit/core/history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "kit/core/keep_aside.h"

namespace sorvel::kit {

namespace {

// SQLite's result codes for a file that is not a sound database.
bool isDamage(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  return code == QLatin1String("11") || code == QLatin1String("26");  // SQLITE_CORRUPT, SQLITE_NOTADB
}

QString idsToJson(const QStringList& ids) {
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

QStringList idsFromJson(const QString& text) {
  QStringList out;
  for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array()) {
    if (v.isString()) out << v.toString();
  }
  return out;
}

double unixSeconds(const QDateTime& date) { return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0; }

}  // namespace

CleanupRecord CleanupRecord::make(std::uint64_t freedBytes, std::int64_t removed, QStringList ids) {
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  CleanupRecord r;
  r.date = QDateTime::currentDateTimeUtc();
  r.freedBytes = static_cast<std::int64_t>(std::min(freedBytes, max));
  r.removed = removed;
  r.ruleIDs = std::move(ids);
  return r;
}

HistoryStore::HistoryStore(QString path, QString connection)
    : path_(std::move(path)), connection_(std::move(connection)) {}

HistoryStore::~HistoryStore() {
  QSqlDatabase::database(connection_, false).close();
  QSqlDatabase::removeDatabase(connection_);
}

std::unique_ptr<HistoryStore> HistoryStore::open(const QString& path, QString* failure, bool* damaged) {
  static int counter = 0;
  const QString connection = QStringLiteral("sorvel-history-%1").arg(++counter);
  QString why;
  bool isDamaged = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
      why = db.lastError().text();
      isDamaged = isDamage(db.lastError());
    } else {
      QSqlQuery q(db);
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
  return std::unique_ptr<HistoryStore>(new HistoryStore(path, connection));
}

void HistoryStore::insert(CleanupRecord record) {
  pending_.push_back(std::move(record));
  emit changed();
}

bool HistoryStore::save() {
  if (pending_.empty()) return true;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!db.isOpen() || !db.transaction()) return false;
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("INSERT INTO \"CleanupRecord\" (\"date\", \"freedBytes\", \"removed\", \"ruleIDs\") "
                     "VALUES (?, ?, ?, ?)"));
  for (const CleanupRecord& r : pending_) {
    q.addBindValue(unixSeconds(r.date));
    q.addBindValue(static_cast<qlonglong>(r.freedBytes));
    q.addBindValue(static_cast<qlonglong>(r.removed));
    q.addBindValue(idsToJson(r.ruleIDs));
    if (!q.exec()) {
      db.rollback();
      return false;
    }
  }
  if (!db.commit()) {
    db.rollback();
    return false;
  }
  pending_.clear();
  return true;
}

std::vector<CleanupRecord> HistoryStore::records() const {
  std::vector<CleanupRecord> out = pending_;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  if (db.isOpen() &&
      q.exec(QStringLiteral("SELECT \"date\", \"freedBytes\", \"removed\", \"ruleIDs\" FROM \"CleanupRecord\""))) {
    while (q.next()) {
      CleanupRecord r;
      r.date = QDateTime::fromMSecsSinceEpoch(qRound64(q.value(0).toDouble() * 1000.0), Qt::UTC);
      r.freedBytes = q.value(1).toLongLong();
      r.removed = q.value(2).toLongLong();
      r.ruleIDs = idsFromJson(q.value(3).toString());
      out.push_back(std::move(r));
    }
  }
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
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const QString extra = path + QLatin1String(suffix);
    if (QFileInfo::exists(extra)) QFile::rename(extra, *aside + QLatin1String(suffix));
  }
  return true;
}

}  // namespace

QString url() {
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
  const std::optional<QString> temporary = resolvedPath(QStringLiteral("/tmp"));
  const std::optional<QString> resolved = resolvedPath(path);
  return temporary && resolved && resolved->startsWith(*temporary + QLatin1Char('/'));
}

bool isTemporary() { return insideTemporaryFolder(qEnvironmentVariable("APP_STORE")); }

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
  if (!isTemporary() || !insideTemporaryFolder(home)) return std::nullopt;
  return resolvedPath(home);
}

std::optional<QString> ignoredHomeLine() {
  if (qEnvironmentVariableIsEmpty("APP_HOME") || testHome()) return std::nullopt;
  return QStringLiteral(
      "APP_HOME ignored: a test home needs APP_STORE and APP_HOME both absolute and inside /tmp; "
      "the engine works on the real home folder");
}

QString openFailureMessage(const QString& path, const QString& failure) {
  return QStringLiteral("Could not open the database at ") + path + QStringLiteral(": ") + failure;
}

std::unique_ptr<HistoryStore> makeContainer(QString* failure) {
  const QString path = url();
  if (isTemporary()) {
    // Its folder lies inside /tmp once resolved: making it touches nothing else.
    if (const auto resolved = resolvedPath(path)) QDir().mkpath(QFileInfo(*resolved).path());
  }
  QString why;
  bool damaged = false;
  if (auto store = HistoryStore::open(path, &why, &damaged)) return store;
  const QString message = openFailureMessage(path, why);
  if (damaged && keepStoreAside(path, why)) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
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
