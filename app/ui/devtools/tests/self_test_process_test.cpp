// The self-test and the snapshot run as a user runs them: the application as a process, offscreen,
// in a throwaway home, on the built engine (through a wrapper that logs each
// run's arguments), with a stub Secure Boot tool first on PATH. The
// application has a desktop of its own: data folders (XDG_DATA_HOME and
// XDG_DATA_DIRS) that hold only what the test puts there, so no running
// program of the machine is an application it knows, no session bus (no
// tray, no notification server), no display and no desktop named.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "kit/core/history.h"
#include "test_env.h"
#include "ui/tests/grab/grab.h"  // readable QStrings in failures

namespace sorvel::devtools {
namespace {

using kit::testing::writeScript;

struct AppRun {
  int status = -1;
  QStringList lines;   // standard output
  QStringList errors;  // standard error
};

class AppProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    kit::testing::makeOwnDesktop(root.path());
    ASSERT_TRUE(writeScript(root.filePath("bin/mokutil"), "#!/bin/sh\necho 'SecureBoot enabled'\n"));
    ASSERT_TRUE(writeScript(root.filePath("engine"), "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" +
                                                         root.filePath("argv.log").toUtf8() +
                                                         "'\nexec '" SORVEL_ENGINE_PATH "' \"$@\"\n"));
    QFile entry(root.filePath("home/.local/share/applications/tool.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Tool\nExec=/usr/bin/true\n");
  }

  // `limitMs` only guards against a run that never ends; nothing is timed.
  AppRun run(const QStringList& arguments, const QList<std::pair<QString, QString>>& extra = {},
             int limitMs = 280000) {
    QDir root(dir.path());
    QProcessEnvironment env = kit::testing::ownDesktopEnvironment(root.path(), store(), root.filePath("engine"));
    for (const auto& [name, value] : extra) env.insert(name, value);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(SORVEL_APP_PATH), arguments);
    const bool ended = app.waitForFinished(limitMs);
    EXPECT_TRUE(ended) << "the run did not end";
    if (!ended) app.kill();
    AppRun r;
    r.status = ended && app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    r.lines = QString::fromUtf8(app.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(app.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
  }

  QString store() const { return dir.filePath(QStringLiteral("s.store")); }

  QTemporaryDir dir{QStringLiteral("/tmp/sorvel-selftest-check-XXXXXX")};
};

TEST_F(AppProcess, TheWholeRunOnTheBuiltEngine) {
  const QString shots = dir.filePath(QStringLiteral("shots"));
  const AppRun r = run({QStringLiteral("--selftest")}, {{QStringLiteral("APP_SNAPSHOT"), shots}});
  ASSERT_FALSE(r.lines.isEmpty());
  const QStringList checks = r.lines.mid(0, r.lines.size() - 1);
  for (const QString& line : checks)
    EXPECT_TRUE(line.startsWith(QLatin1String("PASS ")) || line.startsWith(QLatin1String("FAIL "))) << line.toStdString();
  const QStringList failed = checks.filter(QRegularExpression(QStringLiteral("^FAIL ")));

  // A machine without AppArmor and SELinux reads the access-control defence
  // unknown, its true state, and passes; only a switch that is there and
  // cannot be read would fail the run.
  bool switchUnreadable = false;
  for (const char* path : {"/sys/module/apparmor/parameters/enabled", "/sys/fs/selinux/enforce"}) {
    const QFileInfo info(QString::fromLatin1(path));
    switchUnreadable = switchUnreadable || (info.exists() && !info.isReadable());
  }
  if (!switchUnreadable) {
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.lines.last(), QStringLiteral("SELFTEST PASS %1 checks").arg(checks.size()));
  } else {
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(failed.size(), 1) << failed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failed[0].startsWith(QLatin1String("FAIL SIP and Gatekeeper report a state: "))) << failed[0].toStdString();
  }
  EXPECT_TRUE(checks.size() == 45 || checks.size() == 47) << checks.size();

  // Every engine run worked on the sandbox home, as on a Mac.
  QFile log(dir.filePath(QStringLiteral("argv.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QStringList runs = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GT(runs.size(), 10);
  const QRegularExpression first(QStringLiteral("^--home=(/tmp/Sorvel-selftest-home-[A-Za-z0-9]{6}) --platform=macos [a-z-]+"));
  const QString home = first.match(runs[0]).captured(1);
  ASSERT_FALSE(home.isEmpty()) << runs[0].toStdString();
  for (const QString& args : runs) EXPECT_TRUE(args.startsWith("--home=" + home + " --platform=macos ")) << args.toStdString();
  EXPECT_FALSE(QFileInfo::exists(home));

  // One record: the cleanup-session checks'.
  const auto history = kit::HistoryStore::open(store());
  ASSERT_TRUE(history);
  EXPECT_EQ(history->records().size(), 1u);
  // A self-test takes no snapshots.
  EXPECT_FALSE(QFileInfo::exists(shots));
}

TEST_F(AppProcess, WithoutATestStoreOnlyTheRefusal) {
  const AppRun r = run({QStringLiteral("--selftest")}, {{QStringLiteral("APP_STORE"), QString()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, QStringList{QStringLiteral("SELFTEST refused: set APP_STORE to a file in /tmp")});
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("argv.log"))));  // no engine ran
}

// The store's path is judged once resolved, before anything else happens: a
// refused run says its one line and makes nothing, wherever the path leads.
TEST_F(AppProcess, ARefusedRunOpensNoStoreAndMakesNothing) {
  const QString outside = kit::testing::outsideTemporaryFolders();
  if (outside.isEmpty()) GTEST_SKIP() << "no folder outside the temporary ones";
  QTemporaryDir away(outside + QStringLiteral("/refused-XXXXXX"));
  ASSERT_TRUE(away.isValid());
  ASSERT_TRUE(QFile::link(away.path(), dir.filePath(QStringLiteral("out"))));
  const QString awayName = QFileInfo(away.path()).fileName();
  struct Case {
    const char* name;
    QString store;
    QString made;  // where the store would land once resolved
  };
  const QString dotted = dir.path() + QStringLiteral("/../..") + away.path() + QStringLiteral("/dots.store");
  const Case cases[] = {
      {"\"..\" out of /tmp", dotted, away.filePath(QStringLiteral("dots.store"))},
      {"a link in /tmp that leads out", dir.filePath(QStringLiteral("out/link.store")),
       away.filePath(QStringLiteral("link.store"))},
      {"the same, through a folder not made yet", dir.filePath(QStringLiteral("out/new/s.store")),
       away.filePath(QStringLiteral("new"))},
      {"a sibling of /tmp", QStringLiteral("/tmp-") + awayName + QStringLiteral("/s.store"),
       QStringLiteral("/tmp-") + awayName},
  };
  const QString shots = dir.filePath(QStringLiteral("shots"));
  for (const Case& c : cases) {
    for (const bool selftest : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (selftest ? ", self-test" : ", snapshot run"));
      const QString store = QStringLiteral("APP_STORE");
      const AppRun r = selftest ? run({QStringLiteral("--selftest")}, {{store, c.store}}, 30000)
                                : run({}, {{store, c.store}, {QStringLiteral("APP_SNAPSHOT"), shots}}, 30000);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.lines, QStringList{selftest ? QStringLiteral("SELFTEST refused: set APP_STORE to a file in /tmp")
                                              : QStringLiteral("SNAPSHOT refused: set APP_STORE to a file in /tmp")});
      EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(QLatin1Char('\n')).toStdString();
      EXPECT_FALSE(QFileInfo::exists(c.made));
      EXPECT_TRUE(QDir(away.path()).isEmpty());
      EXPECT_FALSE(QFileInfo::exists(shots));
      EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("argv.log"))));  // no engine ran
    }
  }
}

TEST_F(AppProcess, AStoreThatCannotBeOpenedEndsAnUnattendedRunWithItsReason) {
  QDir(dir.path()).mkdir(QStringLiteral("s.store"));  // a folder where the store should be
  const QString shots = dir.filePath(QStringLiteral("shots"));
  for (const bool selftest : {true, false}) {
    SCOPED_TRACE(selftest ? "self-test" : "snapshot run");
    const AppRun r = selftest ? run({QStringLiteral("--selftest")}, {}, 30000)
                              : run({}, {{QStringLiteral("APP_SNAPSHOT"), shots}}, 30000);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.lines.isEmpty()) << r.lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(r.errors.size(), 1) << r.errors.join(QLatin1Char('\n')).toStdString();
    const QString reason = QStringLiteral("Could not open the database at ") + store() + QStringLiteral(": ");
    EXPECT_TRUE(r.errors[0].startsWith(reason)) << r.errors[0].toStdString();
  }
}

TEST_F(AppProcess, ATemporaryStoreInAFolderNotMadeYetIsHonoured) {
  const QString shots = dir.filePath(QStringLiteral("shots"));
  const QString store = dir.filePath(QStringLiteral("new/deeper/s.store"));
  const AppRun r = run({}, {{QStringLiteral("APP_STORE"), store},
                            {QStringLiteral("APP_SNAPSHOT"), shots},
                            {QStringLiteral("APP_SNAPSHOT_PAGES"), QStringLiteral(",,")}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, QStringList{QStringLiteral("SNAPSHOT done ") + shots});
  EXPECT_TRUE(kit::HistoryStore::open(store));
}

TEST_F(AppProcess, ASnapshotRunOfTwoPagesAndSettings) {
  const QString shots = dir.filePath(QStringLiteral("shots"));
  const AppRun r = run({}, {{QStringLiteral("APP_SNAPSHOT"), shots},
                            {QStringLiteral("APP_SNAPSHOT_PAGES"), QStringLiteral("tuneup,menubar-cpu,settings")}});
  EXPECT_EQ(r.status, 0);
  // One line and one image with its layout file per page and appearance,
  // pages in run order within each appearance, then Settings; nothing more.
  QStringList expected, files;
  const auto shot = [&](const QString& name) {
    expected << QStringLiteral("SNAPSHOT %1/%2.png").arg(shots, name);
    files << name + QStringLiteral(".png") << name + QStringLiteral("-layout.json");
  };
  for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
    shot(QStringLiteral("tuneup-") + appearance);
    shot(QStringLiteral("menubar-cpu-") + appearance);
  }
  for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")})
    for (const QString& tab : {QStringLiteral("general"), QStringLiteral("permissions")})
      shot(QStringLiteral("settings-%1-%2").arg(tab, appearance));
  expected << QStringLiteral("SNAPSHOT done ") + shots;
  EXPECT_EQ(r.lines, expected);
  files.sort();
  EXPECT_EQ(QDir(shots).entryList(QDir::Files, QDir::Name), files);
  for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")})
    EXPECT_EQ(QImage(QStringLiteral("%1/tuneup-%2.png").arg(shots, appearance)).size(), QSize(1180, 760));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("argv.log"))));  // no engine started
}

TEST_F(AppProcess, SnapshotRunsThatFail) {
  const QString shots = dir.filePath(QStringLiteral("shots"));
  const AppRun refused = run({}, {{QStringLiteral("APP_SNAPSHOT"), shots}, {QStringLiteral("APP_STORE"), QString()}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.lines, QStringList{QStringLiteral("SNAPSHOT refused: set APP_STORE to a file in /tmp")});
  EXPECT_FALSE(QFileInfo::exists(shots));
}

// A name of the filter that matches no page (names are not trimmed, so one
// written after a blank keeps it) simply captures nothing: the console has
// only its lines, the status is a good run's, and the name is warned of on
// standard error.
TEST_F(AppProcess, ANameMatchingNoPageCapturesNothingAndFailsNothing) {
  const QString shots = dir.filePath(QStringLiteral("shots"));
  const auto pages = [&](const QString& filter) {
    return run({}, {{QStringLiteral("APP_SNAPSHOT"), shots}, {QStringLiteral("APP_SNAPSHOT_PAGES"), filter}});
  };
  // Standard error also holds what the offscreen platform says of itself.
  const auto warnings = [](const AppRun& r) { return r.errors.filter(QRegularExpression(QStringLiteral("^SNAPSHOT"))); };
  const AppRun alone = pages(QStringLiteral("tune-up"));
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(alone.lines, QStringList{QStringLiteral("SNAPSHOT done ") + shots});
  EXPECT_EQ(warnings(alone), QStringList{QStringLiteral("SNAPSHOT no page named \"tune-up\"")});
  EXPECT_TRUE(QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());

  QDir(shots).removeRecursively();
  const AppRun mixed = pages(QStringLiteral("settings, tools,,menubar-cpu"));
  EXPECT_EQ(mixed.status, 0);
  QStringList expected;
  for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")})
    expected << QStringLiteral("SNAPSHOT %1/menubar-cpu-%2.png").arg(shots, appearance);
  for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")})
    for (const QString& tab : {QStringLiteral("general"), QStringLiteral("permissions")})
      expected << QStringLiteral("SNAPSHOT %1/settings-%2-%3.png").arg(shots, tab, appearance);
  expected << QStringLiteral("SNAPSHOT done ") + shots;
  EXPECT_EQ(mixed.lines, expected);
  EXPECT_EQ(warnings(mixed), QStringList{QStringLiteral("SNAPSHOT no page named \" tools\"")});
  EXPECT_EQ(QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 6);

  // Commas only: an empty filter, a clean run that captures nothing and
  // warns of nothing.
  const AppRun empty = pages(QStringLiteral(",,"));
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.lines, QStringList{QStringLiteral("SNAPSHOT done ") + shots});
  EXPECT_TRUE(warnings(empty).isEmpty()) << warnings(empty).join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace sorvel::devtools
