// The app model on the real engine and a temp test home, the way the
// application starts it under test overrides.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "fake_permissions.h"
#include "own_machine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/shell/app_model.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;
using testing::waitUntil;

TEST(AppModelOnTheEngine, ScansCleansAndRecordsOneRow) {
  QTemporaryDir root;
  // The clean below deletes real files, so the test stops unless the temporary root lies under
  // /tmp/.
  ASSERT_TRUE(root.path().startsWith(QLatin1String("/tmp/")));
  const QString home = root.filePath(QStringLiteral("home"));
  const QString store = root.filePath(QStringLiteral("Sorvel.store"));
  // A single 4096-byte blob in an npm cache folder gives the scan something to find under
  // dev.npm_cache, which is why the later byte checks use 4096 as their lower bound.
  QDir().mkpath(home + QStringLiteral("/.npm/_cacache/content"));
  testing::writeFile(home + QStringLiteral("/.npm/_cacache/content/blob"), QByteArray(4096, 'x'));
  // The overrides are set before the container is made, because Store::testHome() must already
  // return this home when it is checked below.
  EnvVar storeVar("APP_STORE", store.toUtf8());
  EnvVar homeVar("APP_HOME", home.toUtf8());
  EnvVar engineVar("SORVEL_ENGINE", SORVEL_ENGINE_PATH);

  // With confirmClean false, the second primaryAction cleans at once instead of waiting for a
  // confirmation.
  testing::writeFile(root.filePath(QStringLiteral("settings.json")), R"({"confirmClean": false})");
  Settings settings(root.filePath(QStringLiteral("settings.json")));
  const Feedback feedback(settings, std::make_shared<SoundLog>());
  QString failure;
  auto container = Store::makeContainer(&failure);
  ASSERT_TRUE(container) << failure.toStdString();
  ASSERT_EQ(Store::testHome(), home);
  const testing::OwnMachine machine;
  AppModel model(std::move(container), EngineClient::bundled(Store::testHome()),
                 machine.services(&settings, &feedback, std::make_shared<testing::FakePermissions>()));
  CleanupSession& session = model.session();

  // From idle the primary action starts a scan; from results, the same call starts the clean.
  model.primaryAction();
  ASSERT_TRUE(waitUntil([&] { return !session.phase().isBusy(); }, 60000));
  ASSERT_TRUE(session.phase().is(CleanupPhase::Kind::results)) << session.phase().failure.toStdString();
  ASSERT_TRUE(session.report().has_value());
  const QStringList sent = session.selection().ruleIds(*session.report());
  ASSERT_TRUE(sent.contains(QStringLiteral("dev.npm_cache")));
  EXPECT_GE(session.selectedBytes(), 4096u);

  model.primaryAction();
  ASSERT_TRUE(waitUntil([&] { return !session.phase().isBusy(); }, 60000));
  ASSERT_TRUE(session.phase().is(CleanupPhase::Kind::done)) << session.phase().failure.toStdString();
  EXPECT_FALSE(QFile::exists(home + QStringLiteral("/.npm/_cacache/content/blob")));
  // The health value is awaited after the clean is done, so the wait covers the refresh that
  // follows the clean.
  ASSERT_TRUE(waitUntil([&] { return session.health().has_value(); }, 60000));
  const CleanReport clean = *session.cleanReport();
  EXPECT_GE(clean.freedBytes, 4096u);

  // The row, read as any other reader of the file would.
  {
    // The named connection lives in its own block, so db and q are gone before removeDatabase
    // drops it and Qt finds no connection still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("engine-test"));
    db.setDatabaseName(store);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT typeof(date), date, freedBytes, removed, ruleIDs FROM CleanupRecord")));
    ASSERT_TRUE(q.next());
    // The date is stored as a real number of seconds since the epoch and is checked to be within
    // two minutes of now.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("real"));
    EXPECT_NEAR(q.value(1).toDouble(), QDateTime::currentSecsSinceEpoch(), 120);
    EXPECT_EQ(q.value(2).toULongLong(), clean.freedBytes);
    EXPECT_EQ(q.value(3).toLongLong(), clean.removed);
    // ruleIDs holds the ids that were sent to the clean, written as a compact JSON array.
    EXPECT_EQ(q.value(4).toString(),
              QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sent)).toJson(QJsonDocument::Compact)));
    // The clean wrote exactly one row.
    EXPECT_FALSE(q.next());
  }
  QSqlDatabase::removeDatabase(QStringLiteral("engine-test"));
}

}  // namespace
}  // namespace sorvel::kit
