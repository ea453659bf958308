// The maintenance runner with logging stub tools first on PATH and the
// user's folders in a temp folder: one process, the probe, and batches.
#include "kit/speed/maintenance_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "fake_engine.h"
#include "test_env.h"
#include "menu_reader.h"

namespace sorvel::kit {
namespace {

using M = MaintenanceTask;
using testing::waitLongUntil;

class MaintenanceRunnerTest : public ::testing::Test {
 protected:
  MaintenanceRunnerTest() : path("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8()) {
    for (const char* tool : {"resolvectl", "snapper", "update-desktop-database", "fc-cache", "tracker3"}) stub(tool);
    // pkexec runs what it is given, unless told to answer with a status.
    tool(QStringLiteral("pkexec"), QByteArray("echo \"pkexec $*\" >> \"") + log().toUtf8() + "\"\n" + "[ -f \"" +
                                       bin.filePath(QStringLiteral("pkexec.status")).toUtf8() +
                                       "\" ] && exit $(cat \"" +
                                       bin.filePath(QStringLiteral("pkexec.status")).toUtf8() + "\")\nexec \"$@\"\n");
  }

  QString log() const { return bin.filePath(QStringLiteral("log")); }
  QStringList logged() const {
    if (!QFile::exists(log())) return {};
    return QString::fromUtf8(testing::readFile(log())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  void tool(const QString& name, const QByteArray& body) const {
    const QString file = bin.filePath(name);
    testing::writeFile(file, "#!/bin/sh\n" + body);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // A tool that logs its name and arguments and succeeds.
  void stub(const char* name, int status = 0) const {
    tool(QString::fromLatin1(name), QByteArray("echo \"") + name + " $*\" >> \"" + log().toUtf8() + "\"\nexit " +
                                        QByteArray::number(status) + "\n");
  }

  MaintenanceRunner::Performed perform(const std::vector<M>& tasks, const MaintenanceFolders& folders) {
    std::optional<MaintenanceRunner::Performed> got;
    QObject context;
    MaintenanceRunner::perform(
        tasks, &context, [&](const MaintenanceRunner::Performed& p) { got = p; }, folders);
    EXPECT_TRUE(waitLongUntil([&] { return got.has_value(); }, 30000));
    return got.value_or(MaintenanceRunner::Performed{});
  }
  MaintenanceRunResult run(const QString& program, const QStringList& args, int limitMs = 10000) {
    std::optional<MaintenanceRunResult> got;
    QObject context;
    MaintenanceRunner::run(program, args, limitMs, &context, [&](const MaintenanceRunResult& r) { got = r; });
    EXPECT_TRUE(waitLongUntil([&] { return got.has_value(); }, 30000));
    return got.value_or(MaintenanceRunResult{});
  }

  QTemporaryDir bin;
  QTemporaryDir user;
  testing::EnvVar path;
};

TEST_F(MaintenanceRunnerTest, OneProcess) {
  const MaintenanceRunResult missing = run(bin.filePath(QStringLiteral("nothing")), {});
  EXPECT_EQ(missing.status, -1);
  EXPECT_FALSE(missing.error.isEmpty());

  // A megabyte on each stream never blocks the tool.
  const MaintenanceRunResult big = run(
      QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("head -c 1048576 /dev/zero | tr '\\0' a; "
                                                                       "head -c 1048576 /dev/zero | tr '\\0' b >&2; "
                                                                       "exit 3")});
  EXPECT_EQ(big.status, 3);
  EXPECT_EQ(big.output.size(), 1048576);
  EXPECT_EQ(big.error.size(), 1048576);

  // Standard input is empty: a tool reading it ends at once.
  EXPECT_EQ(run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat; echo done")}).output,
            QStringLiteral("done\n"));

  QElapsedTimer clock;
  clock.start();
  const MaintenanceRunResult slow =
      run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo OK:dns; exec sleep 30")}, 300);
  EXPECT_TRUE(slow.timedOut);
  EXPECT_EQ(slow.status, -1);
  EXPECT_EQ(slow.output, QStringLiteral("OK:dns\n"));  // what came before the limit counts
  EXPECT_LT(clock.elapsed(), 8000);
}

TEST_F(MaintenanceRunnerTest, ProbeCountsSnapshotsAndAsksTheSearch) {
  const auto probe = [&] {
    std::optional<MaintenanceProbe> got;
    QObject context;
    MaintenanceRunner::probe(&context, [&](const MaintenanceProbe& p) { got = p; });
    EXPECT_TRUE(waitLongUntil([&] { return got.has_value(); }, 30000));
    return got.value_or(MaintenanceProbe{-1, false, {}});
  };
  tool(QStringLiteral("snapper"),
       "echo ' # | Type   | Description'\necho '---+--------+------------'\necho '0  | single | current'\n"
       "echo '1  | single | a'\necho '2  | single | b'\n");
  EXPECT_EQ(probe(), (MaintenanceProbe{2, true, {}}));
  stub("snapper", 1);  // no right to list
  stub("tracker3", 1);
  EXPECT_EQ(probe(), (MaintenanceProbe{0, false, {}}));
  QFile::remove(bin.filePath(QStringLiteral("snapper")));
  QFile::remove(bin.filePath(QStringLiteral("tracker3")));
  const testing::EnvVar only("PATH", bin.path().toUtf8());
  // The jobs without their program are listed with it.
  EXPECT_EQ(probe(), (MaintenanceProbe{0, false, {{M::snapshots, "snapper"}, {M::spotlight, "tracker3"}}}));
}

TEST_F(MaintenanceRunnerTest, BatchesAdminFirstAndThePlainOneWithTheFoldersAsArguments) {
  // Folder names that would break a script they were pasted into.
  const QString cache = user.filePath(QStringLiteral("ca che \"q\"; rm -rf x"));
  const QString data = user.filePath(QStringLiteral("da'ta; $(echo)"));
  QDir().mkpath(cache);
  QDir().mkpath(data + QStringLiteral("/applications"));
  const MaintenanceFolders folders{cache, data};
  // The thumbnails folder is a link: the link goes, its target stays.
  const QString target = user.filePath(QStringLiteral("kept"));
  QDir().mkpath(target);
  testing::writeFile(target + QStringLiteral("/t.png"), "png");
  ASSERT_TRUE(QFile::link(target, cache + QStringLiteral("/thumbnails")));

  // No admin job: no dialog.
  auto got = perform({M::fonts, M::quickLook, M::launchServices}, folders);
  EXPECT_FALSE(got.cancelled);
  EXPECT_EQ(got.succeeded, (QSet<M>{M::fonts, M::quickLook, M::launchServices}));
  EXPECT_EQ(logged(), (QStringList{"fc-cache -r", "update-desktop-database -q " + data + "/applications"}));
  EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/thumbnails")));
  EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/t.png")));

  // Admin jobs run first, in one dialog; a failing one has no OK line.
  QFile::remove(log());
  stub("snapper", 1);
  got = perform({M::dns, M::fonts, M::snapshots}, folders);
  EXPECT_EQ(got.succeeded, (QSet<M>{M::dns, M::fonts}));
  EXPECT_EQ(got.why, (QHash<M, QString>{{M::snapshots, "Su programa terminó con un error (código 1)."}}));
  const QStringList runs = logged();
  ASSERT_EQ(runs.size(), 4);
  EXPECT_TRUE(runs[0].startsWith(QStringLiteral("pkexec /bin/sh -c (resolvectl flush-caches)")));
  EXPECT_EQ(runs.mid(1), (QStringList{"resolvectl flush-caches", "snapper -c root cleanup number", "fc-cache -r"}));
}

// The data folder is there but holds no "applications" folder: no menu to
// rebuild, so the job is done. The stand-in fails on a missing folder as
// update-desktop-database does (status 1).
TEST_F(MaintenanceRunnerTest, NoApplicationsFolderLeavesNothingToRebuild) {
  tool(QStringLiteral("update-desktop-database"), QByteArray("echo \"update-desktop-database $*\" >> \"") +
                                                      log().toUtf8() + "\"\n" +
                                                      "for last; do :; done\n[ -d \"$last\" ] || exit 1\n");
  const QString data = user.filePath(QStringLiteral("share"));
  QDir().mkpath(data);
  const MaintenanceFolders folders{user.path(), data};
  auto got = perform({M::launchServices}, folders);
  EXPECT_EQ(got.succeeded, QSet<M>{M::launchServices});
  EXPECT_TRUE(got.why.isEmpty());
  EXPECT_TRUE(logged().isEmpty());

  // A link to nowhere in its place is something the tool must see: it fails.
  ASSERT_TRUE(QFile::link(user.filePath(QStringLiteral("nowhere")), data + QStringLiteral("/applications")));
  got = perform({M::launchServices}, folders);
  EXPECT_TRUE(got.succeeded.isEmpty());
  EXPECT_EQ(got.why, (QHash<M, QString>{{M::launchServices, "Su programa terminó con un error (código 1)."}}));

  // An empty folder is rebuilt.
  QFile::remove(log());
  QFile::remove(data + QStringLiteral("/applications"));
  QDir().mkpath(data + QStringLiteral("/applications"));
  got = perform({M::launchServices}, folders);
  EXPECT_EQ(got.succeeded, QSet<M>{M::launchServices});
  EXPECT_EQ(logged(), QStringList{"update-desktop-database -q " + data + "/applications"});
}

TEST_F(MaintenanceRunnerTest, TheDialogDismissedRunsNothingElseAndARefusalStillRunsThePlainBatch) {
  const MaintenanceFolders folders{user.path() + QStringLiteral("/c"), QString()};
  QDir().mkpath(folders.cache);
  testing::writeFile(bin.filePath(QStringLiteral("pkexec.status")), "126");
  auto got = perform({M::dns, M::fonts}, folders);
  EXPECT_TRUE(got.cancelled);
  EXPECT_TRUE(got.succeeded.isEmpty());
  ASSERT_EQ(logged().size(), 1);  // pkexec alone

  QFile::remove(log());
  testing::writeFile(bin.filePath(QStringLiteral("pkexec.status")), "127");
  got = perform({M::dns, M::fonts}, folders);
  EXPECT_FALSE(got.cancelled);
  EXPECT_EQ(got.succeeded, QSet<M>{M::fonts});
  EXPECT_EQ(got.why, (QHash<M, QString>{{M::dns, "No se concedió el permiso de administrador."}}));
  EXPECT_EQ(logged().size(), 2);  // pkexec, then fc-cache
}

// Each job that did not succeed says why: its program gone since it was
// looked for, pkexec missing, the batch stopped at its limit.
TEST_F(MaintenanceRunnerTest, AFailedJobSaysWhy) {
  const MaintenanceFolders folders{user.path(), user.path()};
  QFile::remove(bin.filePath(QStringLiteral("fc-cache")));
  const testing::EnvVar only("PATH", bin.path().toUtf8());
  auto got = perform({M::dns, M::fonts}, folders);
  EXPECT_EQ(got.succeeded, QSet<M>{M::dns});
  EXPECT_EQ(got.why, (QHash<M, QString>{{M::fonts, "Falta fc-cache en este equipo."}}));

  QFile::remove(bin.filePath(QStringLiteral("pkexec")));
  got = perform({M::dns, M::snapshots}, folders);
  EXPECT_TRUE(got.succeeded.isEmpty());
  const QString noPkexec = QStringLiteral("Falta pkexec, que pide la contraseña de administrador.");
  EXPECT_EQ(got.why, (QHash<M, QString>{{M::dns, noPkexec}, {M::snapshots, noPkexec}}));
}

// update-desktop-database opens every desktop entry, so a FIFO among them
// holds it for good (its standard input is no matter: the real one hangs
// the same with /dev/null). The job fails within seconds, naming the FIFO,
// and the batch goes on; a job held by a FIFO away from its folders says
// so without a name.
TEST_F(MaintenanceRunnerTest, AJobHeldOpeningAFifoFailsSayingWhyAndTheBatchGoesOn) {
  const testing::EnvVar home("HOME", user.path().toUtf8());
  const QString cache = user.filePath(QStringLiteral("cache"));
  const QString data = user.filePath(QStringLiteral("share"));
  const QString apps = data + QStringLiteral("/applications");
  QDir().mkpath(cache);
  QDir().mkpath(apps);
  testing::writeFile(apps + QStringLiteral("/tool.desktop"), "[Desktop Entry]\nType=Application\nName=Tool\n");
  const QString pipe = apps + QStringLiteral("/pipe.desktop");
  const QString elsewhere = user.filePath(QStringLiteral("elsewhere"));
  for (const QString& fifo : {pipe, elsewhere}) ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  tool(QStringLiteral("update-desktop-database"), testing::menuReaderScript);
  tool(QStringLiteral("fc-cache"), "/bin/cat '" + elsewhere.toUtf8() + "' >/dev/null\n");

  const auto got = perform({M::launchServices, M::fonts, M::quickLook}, {cache, data});
  EXPECT_EQ(got.succeeded, QSet<M>{M::quickLook});
  EXPECT_EQ(got.why, (QHash<M, QString>{
                         {M::launchServices, "Se quedó esperando a " + pipe + ", que no es un archivo normal, y se detuvo."},
                         {M::fonts, "Se quedó esperando datos que no llegaban y se detuvo."},
                     }));
}

TEST_F(MaintenanceRunnerTest, AFolderFailingItsCheckLeavesItsJobOut) {
  stub("rm");
  const MaintenanceFolders refused{QString(), QString()};
  auto got = perform({M::quickLook, M::launchServices, M::fonts}, refused);
  EXPECT_EQ(got.succeeded, QSet<M>{M::fonts});
  EXPECT_EQ(got.why, (QHash<M, QString>{{M::quickLook, "Tu carpeta de caché no es válida: no se tocó."},
                                        {M::launchServices, "Tu carpeta de datos no es válida: no se tocó."}}));
  EXPECT_EQ(logged(), QStringList{"fc-cache -r"});

  // Folders that are not there hold nothing to reset or rebuild: done.
  QFile::remove(log());
  const MaintenanceFolders nothing{QString(), QString(), true, true};
  got = perform({M::quickLook, M::launchServices}, nothing);
  EXPECT_EQ(got.succeeded, (QSet<M>{M::quickLook, M::launchServices}));
  EXPECT_TRUE(got.why.isEmpty());
  EXPECT_TRUE(logged().isEmpty());

  EXPECT_TRUE(MaintenanceFolders::usable(user.path()));
  for (const QString& bad : {QString(), QStringLiteral("/"), QDir::homePath(), QStringLiteral("relative/dir"),
                             user.filePath(QStringLiteral("missing"))}) {
    EXPECT_FALSE(MaintenanceFolders::usable(bad)) << bad.toStdString();
  }
  {
    const testing::EnvVar cache("XDG_CACHE_HOME", user.path().toUtf8());
    const testing::EnvVar data("XDG_DATA_HOME", "/");
    const MaintenanceFolders now = MaintenanceFolders::current();
    EXPECT_EQ(now.cache, user.path());
    EXPECT_TRUE(now.data.isEmpty());
    EXPECT_FALSE(now.dataAbsent);
  }
  {
    // No cache folder at all, and a link to nowhere where the data folder is.
    QFile::link(user.filePath(QStringLiteral("nowhere")), user.filePath(QStringLiteral("dangling")));
    const testing::EnvVar cache("XDG_CACHE_HOME", user.filePath(QStringLiteral("no-cache")).toUtf8());
    const testing::EnvVar data("XDG_DATA_HOME", user.filePath(QStringLiteral("dangling")).toUtf8());
    const MaintenanceFolders now = MaintenanceFolders::current();
    EXPECT_TRUE(now.cache.isEmpty());
    EXPECT_TRUE(now.cacheAbsent);
    EXPECT_TRUE(now.data.isEmpty());
    EXPECT_FALSE(now.dataAbsent);
  }
}

}  // namespace
}  // namespace sorvel::kit
