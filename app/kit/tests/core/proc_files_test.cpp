// The kit's one reader of /proc/<pid>/stat: names that hold anything, the
// fields it uses, texts that are no stat file, and the one rule of a process
// that has ended, which every reader of processes follows; and a real child
// seen running, then gone once it ended.
#include "kit/core/linux/proc_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <set>

#include "fake_proc.h"
#include "kit/apps/app_processes.h"
#include "kit/core/linux/polite_app_closer.h"
#include "kit/core/linux/terminating_app_closer.h"
#include "kit/monitor/linux_processes.h"

namespace sorvel::kit {
namespace {

using ProcFiles::ProcStat;

// "pid (name) STATE" and the fields after it, as the kernel writes them.
std::string statText(const std::string& name, const std::string& state, const std::string& nice = "0") {
  return "4242 (" + name + ") " + state + " 17 4240 4242 0 -1 4194304 120 0 0 0 30 12 0 0 20 " + nice +
         " 1 0 987654 1000 200 18446744073709551615\n";
}

TEST(ProcFiles, AStatTextGivesItsStateParentGroupTimesAndStart) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<char> state;  // none: not a stat file
    std::string name;
  };
  const Case cases[] = {
      {"a plain name", statText("bash", "S"), 'S', "bash"},
      {"a name with blanks, parentheses and digits", statText("a) 1 (b c", "R"), 'R', "a) 1 (b c"},
      {"a raised priority (negative nice)", statText("pulseaudio", "S", "-11"), 'S', "pulseaudio"},
      {"an empty name", statText("", "D"), 'D', ""},
      {"no name", "4242 S 17 4242", std::nullopt, ""},
      {"cut short", "4242 (bash) S 17 4242 4242 0 -1", std::nullopt, ""},
      {"a word where the start is", "4242 (bash) S 17 4242 4242 0 -1 4194304 120 0 0 0 30 12 0 0 20 0 1 0 soon 1",
       std::nullopt, ""},
      {"empty", "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string_view name;
    const std::optional<ProcStat> stat = ProcFiles::parseStat(c.text, &name);
    ASSERT_EQ(stat.has_value(), c.state.has_value());
    if (!stat) continue;
    EXPECT_EQ(stat->state, *c.state);
    EXPECT_EQ(stat->parent, 17);
    EXPECT_EQ(stat->group, 4240);
    EXPECT_EQ(stat->cpuTicks, 42u);
    EXPECT_EQ(stat->startTime, 987654u);
    EXPECT_EQ(name, c.name);
  }
}

// Every reader of a process's state asks the same: a zombie and a dead
// process have ended, any other state runs.
TEST(ProcFiles, AZombieAndADeadProcessHaveEndedAndNothingElse) {
  for (const char* state : {"R", "S", "D", "T", "t", "I", "W", "P"}) {
    const auto stat = ProcFiles::parseStat(statText("x", state));
    ASSERT_TRUE(stat) << state;
    EXPECT_FALSE(stat->ended()) << state;
  }
  for (const char* state : {"Z", "X", "x"}) {
    const auto stat = ProcFiles::parseStat(statText("x", state));
    ASSERT_TRUE(stat) << state;
    EXPECT_TRUE(stat->ended()) << state;
  }
}

// An application closed while its parent has not yet waited for it stays
// a zombie for a while. Whoever reads the processes takes it as gone: the
// desktop's running applications (what game mode offers to close), the
// monitor's rows and a row's applications to quit, an installed
// application's processes and the closer's own look for a name.
TEST(ProcFiles, EveryReaderOfProcessesLeavesAnEndedOneOut) {
  testing::FakeProc f;
  const uid_t me = ::getuid();
  f.entry(QStringLiteral("org.app.Notas.desktop"), "[Desktop Entry]\nType=Application\nName=Notas\nExec=/opt/notas/notas\n");
  f.entry(QStringLiteral("org.app.Visor.desktop"), "[Desktop Entry]\nType=Application\nName=Visor\nExec=/opt/visor/visor\n");
  const QByteArray notas = "/user.slice/app.slice/app-gnome-org.app.Notas-100.scope";
  f.process(100, 1, me, notas, QStringLiteral("/opt/notas/notas"));
  f.process(101, 100, me, notas, QStringLiteral("/opt/notas/notas"));
  f.zombie(101, 100, me);  // a helper of Notas, ended
  f.process(150, 1, me, "/user.slice/session-2.scope", QStringLiteral("/usr/bin/bash"));
  f.process(200, 150, me, "/user.slice/app.slice/app-gnome-org.app.Visor-200.scope", QStringLiteral("/opt/visor/visor"));
  f.zombie(200, 150, me);  // Visor, closed
  const QString notasEntry = f.apps() + QStringLiteral("/org.app.Notas.desktop");
  const QString visorEntry = f.apps() + QStringLiteral("/org.app.Visor.desktop");

  LinuxAppWorkspace::Options desktop = f.options();
  desktop.uid = me;
  LinuxAppWorkspace workspace(desktop);
  std::vector<std::int32_t> running;
  for (const WorkspaceApp& app : workspace.runningApps()) running.push_back(app.pid);
  EXPECT_EQ(running, std::vector<std::int32_t>{100}) << "the desktop's running applications";

  LinuxProcessTable table({f.proc(), {f.apps()}, me, f.bin()});
  std::set<std::int32_t> rows;
  for (const ProcessUsage& row : table.read(1'000'000'000, 10).memory) rows.insert(row.pids.begin(), row.pids.end());
  EXPECT_EQ(rows, (std::set<std::int32_t>{100, 150})) << "the monitor's rows";

  LinuxAppFinder finder({f.proc(), {f.apps()}, me, 1, f.bin()});
  const auto row = [](const QString& entry, std::vector<std::int32_t> pids) {
    return ProcessUsage{entry, QStringLiteral("x"), entry, std::move(pids), 0, 0, true};
  };
  EXPECT_TRUE(finder.runningApps(row(visorEntry, {200})).empty()) << "a monitor row's applications";
  const std::vector<RunningApp> notasUnits = finder.runningApps(row(notasEntry, {100, 101}));
  ASSERT_EQ(notasUnits.size(), 1u);
  EXPECT_EQ(notasUnits[0].pids, std::vector<std::int32_t>{100});

  const auto installed = [&](const char* name, const QString& entry) {
    AppInfo app;
    app.id = entry;
    app.path = entry;
    app.name = QString::fromUtf8(name);
    return AppProcesses::find(app, {f.proc(), me, 1, QString()});
  };
  EXPECT_TRUE(installed("Visor", visorEntry).empty()) << "an installed application's processes";
  ASSERT_EQ(installed("Notas", notasEntry).size(), 1u);
  EXPECT_EQ(installed("Notas", notasEntry)[0].pids, std::vector<std::int32_t>{100});

  LinuxQuitPlatform::Options closing;
  closing.procRoot = f.proc();
  closing.bus = QDBusConnection(QStringLiteral("none"));
  closing.windows = false;
  PoliteAppCloser closer(std::make_shared<LinuxQuitPlatform>(closing));
  EXPECT_TRUE(closer.find(QStringLiteral("visor")).empty()) << "the closer's look for a name";
  ASSERT_EQ(closer.find(QStringLiteral("notas")).size(), 1u);
  EXPECT_EQ(closer.find(QStringLiteral("notas"))[0].pids, std::vector<std::int32_t>{100});
}

TEST(ProcFiles, AChildRunsUntilItHasEndedThoughItsEntryStays) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const QString dir = QStringLiteral("/proc/%1").arg(child);
  const auto running = ProcFiles::stat(dir);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->parent, ::getpid());
  EXPECT_FALSE(running->ended());
  EXPECT_TRUE(TerminatingAppCloser::running(child));

  ::kill(child, SIGKILL);
  // Not waited for yet: a zombie, whose entry is still there.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  const auto zombie = ProcFiles::stat(dir);
  ASSERT_TRUE(zombie);
  EXPECT_TRUE(zombie->ended());
  EXPECT_FALSE(TerminatingAppCloser::running(child));
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(ProcFiles::stat(dir));
}

}  // namespace
}  // namespace sorvel::kit
