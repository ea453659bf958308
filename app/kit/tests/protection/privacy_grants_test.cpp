/*
 * Tests reading privacy grants from two sources, plus two helpers that go with them. One source is
 * a SQLite access table built in a temporary home: only rows with auth_value 2, a client and a
 * queried service count, and any failure, even part way through, gives no list rather than a short
 * one. The other is a fake portal permission store served on a private D-Bus, whose device tables
 * map to service ids. A fake file manager checks that revealing a file sends a percent-encoded
 * file URI, and a table of clients checks the names and icons AppName derives from desktop
 * entries.
 */
#include "kit/protection/privacy_grants.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <future>
#include <initializer_list>
#include <thread>

#include "fake_engine.h"
#include "kit/core/file_reveal.h"
#include "kit/protection/app_name.h"
#include "private_bus.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;
using testing::waitUntil;

// Builds an expected grant from Latin-1 literals, so the expectation tables stay short.
PermissionGrant grant(const char* service, const char* client) {
  return PermissionGrant{QString::fromLatin1(service), QString::fromLatin1(client)};
}

// A privacy database made by the SQL texts `statements`, in order, in a temp home.
class PrivacyDatabase {
 public:
  // Runs each statement in order on a fresh database at the path PrivacyGrants derives from the
  // temporary home; a failing statement is a test failure carrying SQLite's message, but the
  // remaining statements still run.
  explicit PrivacyDatabase(std::initializer_list<const char*> statements) {
    const QString path = PrivacyGrants::databasePath(home_.path());
    // The database's folder is made first, since sqlite3_open does not create missing folders.
    QDir().mkpath(QFileInfo(path).path());
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    for (const char* sql : statements) {
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
      // sqlite3_free accepts the null pointer left behind when a statement succeeded.
      sqlite3_free(error);
    }
    sqlite3_close(db);
  }
  QString home() const { return home_.path(); }

 private:
  // The temporary home, and the database in it, is removed together with the fixture.
  QTemporaryDir home_;
};

// The smallest schema the read needs; the index on (service, client) gives the order in which rows
// come back.
constexpr const char* accessTable =
    "CREATE TABLE access (service TEXT, client TEXT, auth_value INTEGER);"
    "CREATE INDEX by_service ON access(service, client);";

// Of six rows, three survive. The denied row (auth_value 0), the row with a NULL client and the
// Reminders row, whose service is not queried, are left out, and the rest arrive in service then
// client order.
TEST(PrivacyDatabase, ListsAllowedEntriesOfTheQueriedServices) {
  PrivacyDatabase fixture({accessTable,
                           "INSERT INTO access VALUES"
                           " ('kTCCServiceMicrophone', 'us.zoom.xos', 2),"
                           " ('kTCCServiceCamera', 'us.zoom.xos', 2),"
                           " ('kTCCServiceCamera', 'com.apple.FaceTime', 2),"
                           " ('kTCCServiceCamera', 'com.denied', 0),"
                           " ('kTCCServiceCamera', NULL, 2),"
                           " ('kTCCServiceReminders', 'com.todo', 2);"});
  const auto grants = PrivacyGrants::read(fixture.home());
  ASSERT_TRUE(grants);
  EXPECT_EQ(*grants, (std::vector<PermissionGrant>{grant("kTCCServiceCamera", "com.apple.FaceTime"),
                                                    grant("kTCCServiceCamera", "us.zoom.xos"),
                                                    grant("kTCCServiceMicrophone", "us.zoom.xos")}));
  // The query's fixed text is checked too: it filters on auth_value 2 and on a fixed list of
  // services that begins with the camera.
  EXPECT_TRUE(PrivacyGrants::query().startsWith(
      "SELECT service, client FROM access WHERE auth_value = 2 AND service IN ('kTCCServiceCamera',"));
}

// An empty list and none differ: a readable database with no allowed rows gives an empty vector,
// while a missing access table, a missing file or a file of 4096 'x' bytes gives std::nullopt.
TEST(PrivacyDatabase, NothingGrantedIsAnEmptyListUnreadableIsNone) {
  PrivacyDatabase empty({accessTable, "INSERT INTO access VALUES ('kTCCServiceCamera', 'a', 0);"});
  EXPECT_EQ(PrivacyGrants::read(empty.home()), std::vector<PermissionGrant>{});

  PrivacyDatabase otherSchema({"CREATE TABLE other (x);"});
  EXPECT_EQ(PrivacyGrants::read(otherSchema.home()), std::nullopt);

  QTemporaryDir noDatabase;
  EXPECT_EQ(PrivacyGrants::read(noDatabase.path()), std::nullopt);

  QTemporaryDir notSqlite;
  const QString path = PrivacyGrants::databasePath(notSqlite.path());
  QDir().mkpath(QFileInfo(path).path());
  testing::writeFile(path, QByteArray(4096, 'x'));
  EXPECT_EQ(PrivacyGrants::read(notSqlite.path()), std::nullopt);
}

// abs of the lowest 64-bit integer cannot be represented, so SQLite stops with an error on row c
// after two rows were already read; the expected none shows those two rows are dropped, not
// returned.
TEST(PrivacyDatabase, AReadThatFailsPartWayIsNone) {
  // The view's auth_value fails (integer overflow) on the third row, after two
  // allowed rows came through in index order.
  PrivacyDatabase fixture(
      {"CREATE TABLE raw (service TEXT, client TEXT, auth_value INTEGER);"
       "CREATE INDEX raw_order ON raw(service, client);"
       "INSERT INTO raw VALUES ('kTCCServiceCamera', 'a', 2), ('kTCCServiceCamera', 'b', 2),"
       " ('kTCCServiceCamera', 'c', 2);"
       "CREATE VIEW access AS SELECT service, client,"
       " CASE WHEN client = 'c' THEN abs(-9223372036854775807 - 1) ELSE auth_value END AS auth_value FROM raw;"});
  EXPECT_EQ(PrivacyGrants::read(fixture.home()), std::nullopt);
}

// ---- The portal's permission store on a bus of the test's own ------------------

using Permissions = QMap<QString, QStringList>;

// Stands in for the portal's permission store. Each Lookup records the table/id asked for, then
// sends its own reply: a NotFound error for an unknown key, or the table's permissions plus a
// byte-array data value. When hang is set it sends nothing.
class FakeStore : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.PermissionStore")

 public:
  QMap<QString, Permissions> tables;  // "table/id" → permissions
  // When true, Lookup takes the call but never replies, so the caller has to give up at its own
  // limit.
  bool hang = false;
  QStringList asked;

 public slots:
  void Lookup(const QString& table, const QString& id) {
    asked << table + QLatin1Char('/') + id;
    // A delayed reply keeps Qt from sending an empty reply when the slot returns, so only the
    // message sent here, or none, reaches the caller.
    setDelayedReply(true);
    if (hang) return;
    const QString key = table + QLatin1Char('/') + id;
    if (!tables.contains(key)) {
      connection().send(message().createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                   QStringLiteral("No entry")));
      return;
    }
    connection().send(message().createReply(
        {QVariant::fromValue(tables[key]), QVariant::fromValue(QDBusVariant(QVariant(QByteArray("x"))))}));
  }
};

// Reads the store of `bus` from a worker thread while the test's thread
// serves the fake store. The read must end by itself: the wait is a guard
// far beyond any limit the tests give, so a read that never gives up fails.
PrivacyGrants::Grants readFromWorker(testing::PrivateBus& bus, int limitMs) {
  // Registering the name here closes the connection with the bus; the worker then fetches the same
  // connection by name.
  bus.connect(QStringLiteral("grants-reader"));
  // The read runs on another thread because this thread has to keep serving the fake store while
  // the read waits for answers.
  auto answer = std::async(std::launch::async, [&bus, limitMs] {
    return PrivacyGrants::readPortal(bus.connection(QStringLiteral("grants-reader")), limitMs);
  });
  // Fifteen seconds is far beyond the 300 to 5000 ms limits the tests pass, so reaching it means
  // the read ignored its limit.
  EXPECT_TRUE(waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000))
      << "the read did not end";
  return answer.get();
}

// Three lookups are made. Camera maps to kTCCServiceCamera and screenshot to
// kTCCServiceScreenCapture; only 'yes' entries with a non-empty app id count, and the absent
// microphone table answers NotFound without failing the whole read.
TEST(PortalGrants, ReadsTheThreeDeviceTablesUnderTheServiceIds) {
  // The map from app id to string list must have its D-Bus type registered before the reply can
  // carry it.
  qDBusRegisterMetaType<Permissions>();
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon for a private bus";
  QDBusConnection owner = bus.connect(QStringLiteral("grants-store"));
  FakeStore store;
  store.tables[QStringLiteral("devices/camera")] = {
      {QStringLiteral("org.gnome.Cheese"), {QStringLiteral("yes")}},
      {QStringLiteral("com.example.Spy"), {QStringLiteral("no")}},
      {QString(), {QStringLiteral("yes")}},
  };
  store.tables[QStringLiteral("screenshot/screenshot")] = {
      {QStringLiteral("org.gnome.Shotwell"), {QStringLiteral("yes")}},
      {QStringLiteral("com.obsproject.Studio"), {QStringLiteral("yes")}},
  };
  // The object path together with the well-known service name lets the reader reach the store
  // without knowing the owner's connection.
  ASSERT_TRUE(owner.registerObject(QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"), &store,
                                   QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.impl.portal.PermissionStore")));

  const auto grants = readFromWorker(bus, 5000);
  ASSERT_TRUE(grants);
  EXPECT_EQ(*grants, (std::vector<PermissionGrant>{grant("kTCCServiceCamera", "org.gnome.Cheese"),
                                                    grant("kTCCServiceScreenCapture", "com.obsproject.Studio"),
                                                    grant("kTCCServiceScreenCapture", "org.gnome.Shotwell")}));
  // The recorded order shows the three tables are asked one after another, in this order.
  EXPECT_EQ(store.asked, (QStringList{"devices/camera", "devices/microphone", "screenshot/screenshot"}));

  // A store that never answers is given up at the limit: nothing is known.
  store.hang = true;
  // With a 300 ms limit, the hung lookup must end in none well inside the 15 s guard.
  EXPECT_EQ(readFromWorker(bus, 300), std::nullopt);
  // Unregistered so the connection no longer points at the store once it is destroyed at the end
  // of scope.
  owner.unregisterObject(QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"));
}

// With no store on the bus every lookup fails, and a connection that was never made gives none
// straight away.
TEST(PortalGrants, NoStoreOrNoBusIsNone) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon for a private bus";
  EXPECT_EQ(readFromWorker(bus, 2000), std::nullopt);
  EXPECT_EQ(PrivacyGrants::readPortal(QDBusConnection(QStringLiteral("never-connected")), 100), std::nullopt);
}

// ---- Showing a file ------------------------------------------------------------------

class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown;

 public slots:
  // Records the URIs only; the startup id plays no part in the checks.
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown << uris;
  }
};

// The space and the '#' in the path must arrive percent-encoded in a file URI; an unencoded '#'
// would start a fragment.
TEST(FileReveal, AsksTheFileManagerToShowTheFile) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon for a private bus";
  QDBusConnection owner = bus.connect(QStringLiteral("file-manager"));
  FakeFileManager manager;
  ASSERT_TRUE(owner.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  DesktopFileRevealer revealer(bus.connect(QStringLiteral("revealer")));
  revealer.reveal(QStringLiteral("/h/My Apps/a#b.desktop"));
  // The call arrives through the bus, so the test waits up to five seconds for the fake to record
  // it.
  ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }, 5000));
  EXPECT_EQ(manager.shown, QStringList{"file:///h/My%20Apps/a%23b.desktop"});
  owner.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

// ---- Names of the grants' clients --------------------------------------------------

TEST(AppName, DesktopEntriesNameKnownClientsOthersUseTheirIdentifier) {
  // XDG_DATA_HOME points at the temporary folder and XDG_DATA_DIRS at a folder that does not
  // exist, so only the desktop entries written here can be found.
  QTemporaryDir data;
  EnvVar dataHome("XDG_DATA_HOME", data.path().toUtf8());
  EnvVar dataDirs("XDG_DATA_DIRS", (data.path() + "/none").toUtf8());
  QDir().mkpath(data.path() + "/applications");
  testing::writeFile(data.path() + "/applications/org.gnome.Cheese.desktop",
                     "[Desktop Entry]\nName=Cheese\nName[es]=Queso\nIcon=org.gnome.Cheese\n");
  // Outside the folders: a client that climbs out must not reach it.
  testing::writeFile(data.path() + "/x.desktop", "[Desktop Entry]\nName=Escaped\n");

  // Without a desktop entry, the name comes from the identifier: 'org.foo.xos' and
  // 'org.foo.Desktop' both give 'Foo', 'org.foo.bar' gives 'Bar', 'mac.app' is kept whole but
  // capitalised, an absolute path stays as given, and '../x' gives '/x' rather than reading
  // x.desktop; only Cheese has an icon.
  const struct {
    const char* client;
    const char* name;
    const char* icon;
  } cases[] = {
      {"org.gnome.Cheese", "Cheese", "org.gnome.Cheese"},
      {"org.foo.xos", "Foo", ""},
      {"org.foo.Desktop", "Foo", ""},
      {"org.foo.bar", "Bar", ""},
      {"mac.app", "Mac.app", ""},
      {"", "", ""},
      {"../x", "/x", ""},
      {"/usr/bin/tool", "/usr/bin/tool", ""},
  };
  for (const auto& c : cases) {
    const QString client = QString::fromUtf8(c.client);
    EXPECT_EQ(AppName::of(client), QString::fromUtf8(c.name)) << c.client;
    EXPECT_EQ(AppName::iconName(client), QString::fromUtf8(c.icon)) << c.client;
  }
  // entryPath refuses an identifier that would climb out of the applications folders.
  EXPECT_EQ(AppName::entryPath(QStringLiteral("../x")), std::nullopt);
}

}  // namespace
}  // namespace sorvel::kit

#include "privacy_grants_test.moc"
