// The maintenance jobs' table, the probe's sets and the text side of a
// batch: the script, the privileged statement and the reading of its output.
#include "kit/speed/maintenance.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "test_env.h"

namespace sorvel::kit {
namespace {

using M = MaintenanceTask;

// Six jobs, from dns to spotlight. Each id maps back to its job, and fromId accepts only an exact
// match, so case, blanks and empty are rejected.
TEST(MaintenanceTask, TableAndIds) {
  ASSERT_EQ(maintenance_task::allCases.size(), 6u);
  EXPECT_EQ(maintenance_task::allCases.front(), M::dns);
  EXPECT_EQ(maintenance_task::allCases.back(), M::spotlight);
  for (M task : maintenance_task::allCases) EXPECT_EQ(maintenance_task::fromId(maintenance_task::id(task)), task);
  EXPECT_EQ(maintenance_task::fromId(QStringLiteral("launchServices")), M::launchServices);
  for (const char* bad : {"DNS", "quicklook", "", " dns"}) EXPECT_FALSE(maintenance_task::fromId(bad)) << bad;

  EXPECT_EQ(maintenance_task::title(M::launchServices), QStringLiteral("Reconstruir el menú «Abrir con»"));
  EXPECT_EQ(maintenance_task::detail(M::spotlight),
            QStringLiteral("Arregla búsquedas que no encuentran archivos. Tarda un rato y el Mac irá algo más lento."));

  // Gathers the jobs needing admin on each system. Spotlight needs it only on macOS.
  QSet<M> macAdmin;
  QSet<M> linuxAdmin;
  for (M task : maintenance_task::allCases) {
    if (maintenance_task::needsAdmin(task, MaintenanceSystem::macos)) macAdmin.insert(task);
    if (maintenance_task::needsAdmin(task, MaintenanceSystem::desktopLinux)) linuxAdmin.insert(task);
  }
  EXPECT_EQ(macAdmin, (QSet<M>{M::dns, M::snapshots, M::spotlight}));
  EXPECT_EQ(linuxAdmin, (QSet<M>{M::dns, M::snapshots}));
  EXPECT_EQ(maintenance_task::command(M::snapshots, MaintenanceSystem::desktopLinux),
            QStringLiteral("snapper -c root cleanup number"));
}

// A count of 0 with the second field false makes snapshots and spotlight unavailable. Recommended
// is then dns and quickLook.
TEST(MaintenanceProbe, RecommendedUnavailableAndTheFirstSelection) {
  const MaintenanceProbe none{0, false, {}};
  EXPECT_EQ(none.recommended(), (QSet<M>{M::dns, M::quickLook}));
  EXPECT_EQ(none.unavailable(), (QSet<M>{M::snapshots, M::spotlight}));
  // With 3 snapshots and the second field true, snapshots joins recommended, but initialSelection
  // still leaves it out.
  const MaintenanceProbe some{3, true, {}};
  EXPECT_EQ(some.recommended(), (QSet<M>{M::dns, M::quickLook, M::snapshots}));
  EXPECT_TRUE(some.unavailable().isEmpty());
  // Thinning deletes backups: offered, never ticked for the user.
  EXPECT_EQ(some.initialSelection(), (QSet<M>{M::dns, M::quickLook}));

  // A job whose program is missing is unavailable, never recommended, and
  // says what is missing.
  const MaintenanceProbe lacking{3, true, {{M::dns, QStringLiteral("resolvectl")}, {M::fonts, QStringLiteral("fc-cache")}}};
  EXPECT_EQ(lacking.recommended(), (QSet<M>{M::quickLook, M::snapshots}));
  EXPECT_EQ(lacking.unavailable(), (QSet<M>{M::dns, M::fonts}));
  EXPECT_EQ(lacking.initialSelection(), QSet<M>{M::quickLook});
  // The reason names the missing program. An available job has no reason.
  EXPECT_EQ(lacking.unavailableReason(M::dns), QStringLiteral("Falta resolvectl en este equipo."));
  EXPECT_EQ(lacking.unavailableReason(M::quickLook), std::nullopt);
  EXPECT_EQ(none.unavailableReason(M::snapshots), QStringLiteral("No hay instantáneas locales ahora mismo."));
  EXPECT_EQ(none.unavailableReason(M::spotlight), QStringLiteral("Spotlight está desactivado en este disco."));
}

TEST(MaintenanceTask, AJobLacksItsToolOrPkexecOnlyOnLinux) {
  QTemporaryDir bin;
  // Only pkexec and fc-cache are on PATH. fonts and quickLook are therefore complete, and every
  // other Linux job misses its first program.
  for (const char* name : {"pkexec", "fc-cache"}) {
    QFile stub(bin.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write("#!/bin/sh\nexit 0\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const testing::EnvVar path("PATH", bin.path().toUtf8());
  EXPECT_EQ(maintenance_task::missingPrograms(MaintenanceSystem::desktopLinux),
            (QHash<M, QString>{{M::dns, QStringLiteral("resolvectl")},
                               {M::launchServices, QStringLiteral("update-desktop-database")},
                               {M::snapshots, QStringLiteral("snapper")},
                               {M::spotlight, QStringLiteral("tracker3")}}));
  QFile::remove(bin.filePath(QStringLiteral("pkexec")));
  // programs lists the job's tool and then pkexec for an admin job; it does not depend on PATH.
  // quickLook needs no program.
  EXPECT_EQ(maintenance_task::programs(M::dns, MaintenanceSystem::desktopLinux),
            (QStringList{QStringLiteral("resolvectl"), QStringLiteral("pkexec")}));
  EXPECT_EQ(maintenance_task::programs(M::quickLook, MaintenanceSystem::desktopLinux), QStringList());
  // On macOS no job is reported missing.
  EXPECT_TRUE(maintenance_task::missingPrograms(MaintenanceSystem::macos).isEmpty());
}

TEST(MaintenanceScript, FailureLinesNameTheStatus) {
  // FAIL lines give their status when a number follows; no number, or a non-numeric one, gives
  // nullopt. Unknown ids such as "nope" and OK lines are dropped.
  EXPECT_EQ(MaintenanceScript::failed(QStringLiteral("OK:dns\nFAIL:fonts 127\nFAIL:spotlight\nFAIL:nope 1\nFAIL:quickLook x\n")),
            (QHash<M, std::optional<int>>{{M::fonts, 127}, {M::spotlight, std::nullopt}, {M::quickLook, std::nullopt}}));
  EXPECT_EQ(MaintenanceWhy::failed(3), QStringLiteral("Su programa terminó con un error (código 3)."));
}

TEST(MaintenanceScript, ShellLinesInTheOrderGiven) {
  // An empty list gives an empty script.
  EXPECT_EQ(MaintenanceScript::shell({}, MaintenanceSystem::desktopLinux), QString());
  // Each job runs in a subshell with its output discarded and echoes OK or FAIL. On Linux FAIL
  // also carries $?.
  EXPECT_EQ(MaintenanceScript::shell({M::fonts}, MaintenanceSystem::desktopLinux),
            QStringLiteral("(fc-cache -r) >/dev/null 2>&1 && echo OK:fonts || echo FAIL:fonts $?"));
  // Jobs are joined by "; " in the order given, not catalogue order. The macOS FAIL lines carry no
  // status.
  EXPECT_EQ(MaintenanceScript::shell({M::spotlight, M::dns}, MaintenanceSystem::macos),
            QStringLiteral("(mdutil -E /) >/dev/null 2>&1 && echo OK:spotlight || echo FAIL:spotlight; "
                           "(dscacheutil -flushcache && killall -HUP mDNSResponder) >/dev/null 2>&1 && echo OK:dns || "
                           "echo FAIL:dns"));
}

TEST(MaintenanceScript, ThePrivilegedStatementEscapesBackslashesThenQuotes) {
  // Backslashes are doubled before quotes are escaped, so the backslash added before each quote
  // stays single: echo "a\b" becomes echo \"a\\b\".
  EXPECT_EQ(MaintenanceScript::appleScript(QStringLiteral(R"(echo "a\b")")),
            QStringLiteral(R"(do shell script "echo \"a\\b\"" with administrator privileges)"));
}

TEST(MaintenanceScript, SucceededReadsOkLinesAtEveryNewlineKind) {
  const QString breaks[] = {
      "\n", "\r\n", "\r", "\v", "\f", QString(QChar(0x85)), QString(QChar(0x2028)), QString(QChar(0x2029))};
  // Each line break kind separates lines. Blank lines are skipped and a repeated OK:dns counts
  // once.
  for (const QString& nl : breaks) {
    const QString out = "OK:dns" + nl + "FAIL:fonts" + nl + nl + "OK:quickLook" + nl + "OK:dns" + nl;
    EXPECT_EQ(MaintenanceScript::succeeded(out), (QSet<M>{M::dns, M::quickLook})) << nl.toStdString();
  }
  // Noise, blanks around the id, unknown ids and other cases are not read.
  EXPECT_TRUE(MaintenanceScript::succeeded(QStringLiteral("OK: dns\n OK:dns\nOK:dns \nOK:DNS\nOK:\nok:fonts\nnoise"))
                  .isEmpty());
}

// The macOS font job: its status is that of all three steps,
// and the server is woken whatever happened before.
TEST(MaintenanceScript, TheFontJobFailsWhenRemovingTheCachesFailed) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  // Writes an atsutil stub that logs its arguments and exits with removeStatus for "databases", or
  // 0 otherwise. It then runs the macOS font script under /bin/sh. Returns the succeeded set and
  // the log.
  const auto run = [&](const char* removeStatus) {
    QFile stub(bin.filePath(QStringLiteral("atsutil")));
    EXPECT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write(QByteArray("#!/bin/sh\necho \"$*\" >> \"") + bin.filePath(QStringLiteral("log")).toUtf8() +
               "\"\n[ \"$1\" = databases ] && exit " + removeStatus + "\nexit 0\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(bin.filePath(QStringLiteral("log")));
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), MaintenanceScript::shell({M::fonts}, MaintenanceSystem::macos)});
    EXPECT_TRUE(sh.waitForFinished(10000));
    QFile log(bin.filePath(QStringLiteral("log")));
    EXPECT_TRUE(log.open(QIODevice::ReadOnly));
    return std::make_pair(MaintenanceScript::succeeded(QString::fromUtf8(sh.readAllStandardOutput())),
                          QString::fromUtf8(log.readAll()));
  };
  // Removing the caches fails, so fonts does not succeed, yet the log still ends with the server
  // ping.
  const auto [failedSet, failedLog] = run("1");
  EXPECT_TRUE(failedSet.isEmpty());
  EXPECT_TRUE(failedLog.endsWith(QStringLiteral("server -ping\n")));
  // When all three steps succeed, they run in order and fonts is read as succeeded.
  const auto [okSet, okLog] = run("0");
  EXPECT_EQ(okSet, QSet<M>{M::fonts});
  EXPECT_EQ(okLog, QStringLiteral("databases -removeUser\nserver -shutdown\nserver -ping\n"));
}

TEST(MaintenanceProbeText, SnapshotCounts) {
  const QString ascii = QStringLiteral(
      " # | Type   | Pre # | Date                     | User | Cleanup | Description | Userdata\n"
      "---+--------+-------+--------------------------+------+---------+-------------+---------\n"
      "0  | single |       |                          | root |         | current     |\n"
      "1  | pre    |       | Sat Dec 12 10:00:00 2026 | root | number  | zypp        |\n"
      "2  | post   |     1 | Sat Dec 12 10:01:00 2026 | root | number  |             |\n");
  // Row 0 ("current") is left out, so rows 1 and 2 count as 2.
  EXPECT_EQ(MaintenanceProbeText::snapperSnapshots(ascii), 2);
  const QString boxed = QStringLiteral(
      " # │ Type   │ Pre # │ Date │ User │ Cleanup │ Description │ Userdata\n"
      "───┼────────┼───────┼──────┼──────┼─────────┼─────────────┼─────────\n"
      "0  │ single │       │      │ root │         │ current     │\n"
      "1* │ single │       │ date │ root │         │ first root  │\n");
  // Box-drawing separators and a starred number are read the same way: one snapshot besides row 0.
  EXPECT_EQ(MaintenanceProbeText::snapperSnapshots(boxed), 1);
  EXPECT_EQ(MaintenanceProbeText::snapperSnapshots(QString()), 0);
  // Each line after the header counts as one snapshot.
  EXPECT_EQ(MaintenanceProbeText::tmutilSnapshots(
                QStringLiteral("Snapshots for disk /:\ncom.apple.TimeMachine.2026-12-12-100000.local\n"
                               "com.apple.TimeMachine.2026-12-12-110000.local\n")),
            2);
}

}  // namespace
}  // namespace sorvel::kit
