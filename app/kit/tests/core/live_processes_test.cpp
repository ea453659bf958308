// The kit's one walk of the running processes, on a hand-made /proc: which
// processes run, whose they are and which program each runs, for a program
// replaced on disk, an ended one, another user's and a sandboxed one.
#include "kit/core/linux/live_processes.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <map>

#include "fake_engine.h"
#include "fake_proc.h"
#include "kit/apps/app_processes.h"
#include "kit/monitor/linux_processes.h"

namespace sorvel::kit {
namespace {

// Builds one fake /proc holding nine processes and walks it once. For each case it checks whether
// the walk sees the process, which start value it answers to, and what owner, executable and
// program it reports.
TEST(LiveProcesses, EachRunningProcessWithItsOwnerAndProgram) {
  // Processes made with this uid are the test's own. Uid 1001 below is the other user.
  constexpr uid_t me = testing::FakeProc::me;
  testing::FakeProc f;
  QTemporaryDir files;
  // A file whose own name ends as a replaced program's link does.
  const QString kept = files.filePath(QStringLiteral("notas (deleted)"));
  testing::writeFile(kept, "x");
  const QByteArray session = "/user.slice/session-2.scope";
  const QByteArray gimp = "/user.slice/app.slice/app-flatpak-org.gimp.GIMP-77.scope";
  // One process to make, and what the walk should say of it. An empty optional means the walk has
  // no answer for that field.
  struct Case {
    const char* what;
    int pid;
    std::function<void()> make;
    bool runs;
    std::optional<uid_t> owner;
    std::optional<QString> executable;
    std::optional<QString> program;
  };
  const Case cases[] = {
      {"a program as installed", 100, [&] { f.process(100, 1, me, session, QStringLiteral("/usr/bin/xlogo")); }, true,
       me, QStringLiteral("/usr/bin/xlogo"), QStringLiteral("/usr/bin/xlogo")},
      {"a program replaced on disk while it runs", 101,
       [&] { f.process(101, 1, me, session, QStringLiteral("/usr/bin/xeyes (deleted)")); }, true, me,
       QStringLiteral("/usr/bin/xeyes"), QStringLiteral("/usr/bin/xeyes")},
      {"replaced twice over", 102,
       [&] { f.process(102, 1, me, session, QStringLiteral("/opt/My App/app (deleted) (deleted)")); }, true, me,
       QStringLiteral("/opt/My App/app (deleted)"), QStringLiteral("/opt/My App/app (deleted)")},
      {"a file of the whole name is there", 103, [&] { f.process(103, 1, me, session, kept); }, true, me, kept, kept},
      {"ended, its parent not told yet", 104,
       [&] {
         // Made as a normal process first and then turned into a zombie. The test expects the walk
         // to treat it as not running at all, not as running with missing details.
         f.process(104, 1, me, session, QStringLiteral("/usr/bin/xmessage"));
         f.zombie(104, 1, me);
       },
       false, {}, {}, {}},
      {"another user's, whose link is hidden", 105, [&] { f.process(105, 1, 1001, session); }, true, 1001u,
       std::nullopt, std::nullopt},
      {"sandboxed, naming a file of its sandbox", 106,
       [&] {
         // It runs in a sandbox's unit, and its link names a path inside that sandbox.
         f.process(106, 1, me, gimp, QStringLiteral("/app/bin/gimp-2.10"));
         // Its id inside its own namespace (2) differs from the host id. The link is still
         // reported as its executable, but no program of this machine is claimed for it.
         f.sandboxed(106, 2);
       },
       true, me, QStringLiteral("/app/bin/gimp-2.10"), std::nullopt},
      {"sandboxed, its link hidden", 107,
       [&] {
         // No link is given, as for another user's process. Neither executable nor program is
         // known, yet the owner still is.
         f.process(107, 1, me, gimp);
         f.sandboxed(107, 3);
       },
       true, me, std::nullopt, std::nullopt},
      {"in this namespace, its id the same there", 108,
       [&] {
         f.process(108, 1, me, session, QStringLiteral("/usr/bin/obconf"));
         // Its id inside the namespace equals the host id, so the test expects the link to count
         // as a program of this machine.
         f.sandboxed(108, 108);
       },
       true, me, QStringLiteral("/usr/bin/obconf"), QStringLiteral("/usr/bin/obconf")},
  };
  // Every case must exist before the walk is built, because all checks below query that one walk.
  for (const Case& c : cases) c.make();
  const LiveProcesses walk(f.proc());
  std::map<std::int32_t, std::uint64_t> seen;
  // forEach visits every running process. Recording each pid with its start shows which processes
  // the walk counts as running.
  walk.forEach([&](LiveProcess& p) { seen[p.pid()] = p.start(); });
  std::vector<std::int32_t> mine;
  // forEachOf keeps only the given owner's processes. 104 (a zombie) and 105 (uid 1001) drop out,
  // and the vector comparison also fixes the ascending order.
  walk.forEachOf(me, [&](LiveProcess& p) { mine.push_back(p.pid()); });
  EXPECT_EQ(mine, (std::vector<std::int32_t>{100, 101, 102, 103, 106, 107, 108}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(seen.contains(c.pid), c.runs);
    // startOf gives a start only for running processes. runs needs both the id and a matching
    // start: 4321 matches every running case here and 4322 matches none.
    EXPECT_EQ(walk.startOf(c.pid).has_value(), c.runs);
    EXPECT_EQ(walk.runs(c.pid, 4321), c.runs);
    EXPECT_FALSE(walk.runs(c.pid, 4322));  // a later process given the id
    bool visited = false;
    walk.visit(c.pid, [&](LiveProcess& p) {
      visited = true;
      EXPECT_EQ(p.owner(), c.owner);
      EXPECT_EQ(p.executable(), c.executable);
      EXPECT_EQ(p.program(), c.program);
      // executableName is the text after the last slash, or empty with no executable. For example,
      // /usr/bin/xeyes gives xeyes.
      EXPECT_EQ(p.executableName(), c.executable ? c.executable->mid(c.executable->lastIndexOf('/') + 1) : QString());
      // Every fake process is expected to report parent 1 and the name with its parentheses kept
      // whole.
      EXPECT_EQ(p.parent(), 1);
      EXPECT_EQ(p.name(), QStringLiteral("some (odd) name"));
    });
    EXPECT_EQ(visited, c.runs);
  }
  // No process, id zero and a negative id all give no start.
  EXPECT_FALSE(walk.startOf(999));
  EXPECT_FALSE(walk.startOf(0));
  EXPECT_FALSE(walk.startOf(-1));
}

// Game mode's running applications, the monitor's rows and an installed
// application's processes (Aplicaciones' "Cerrar") say the same
// application of each process: one started from its entry by a bare name
// outside any desktop unit, one replaced on disk while it runs, one in a
// desktop unit, and a sandboxed one whose own program has a host program's
// path; an ended one, another user's and a shell are nobody's.
TEST(LiveProcesses, GameModeAplicacionesAndThePanelAgreeOnWhichApplicationAProcessIs) {
  // All three readers below are told this uid, so the "another user's" case uses me + 1.
  const uid_t me = ::getuid();
  testing::FakeProc f;
  const QByteArray session = "/user.slice/session-2.scope";
  // f.program returns the path of a made program. The editor's path is kept so it can be written
  // as an absolute Exec and reused by the sandboxed case.
  const QString editorBin = f.program(QStringLiteral("editor"));
  // These are made so that the bare names used in the entries' Exec lines exist as programs.
  for (const char* name : {"xlogo", "xeyes", "xmessage", "sh"}) f.program(QString::fromUtf8(name));
  f.entry(QStringLiteral("xlogo.desktop"), "[Desktop Entry]\nType=Application\nName=Logo X\nExec=xlogo\n");
  f.entry(QStringLiteral("xeyes.desktop"), "[Desktop Entry]\nType=Application\nName=Ojos\nExec=xeyes -fg red\n");
  f.entry(QStringLiteral("xmessage.desktop"), "[Desktop Entry]\nType=Application\nName=Mensaje\nExec=xmessage hola\n");
  f.entry(QStringLiteral("editor.desktop"), "[Desktop Entry]\nType=Application\nName=Editor de textos\nExec=" +
                                                editorBin.toUtf8() + " %F\n");
  f.entry(QStringLiteral("org.gimp.GIMP.desktop"), "[Desktop Entry]\nType=Application\nName=GIMP\nExec=gimp %U\n");
  f.entry(QStringLiteral("org.app.Chat.desktop"), "[Desktop Entry]\nType=Application\nName=Charla\nExec=chat\n");
  // This entry runs its command through a shell. The shell process 700 must still belong to no
  // application.
  f.entry(QStringLiteral("script.desktop"), "[Desktop Entry]\nType=Application\nName=Guion\nExec=sh -c \"xeyes\"\n");
  struct Case {
    const char* what;
    int pid;
    std::function<void()> make;
    std::optional<QString> app;  // the entry's file name; none: no application
  };
  // Each case is a pid plus the entry file that all three readers should name for it, or none.
  const Case cases[] = {
      {"started from its entry by a bare name", 100,
       [&] { f.process(100, 1, me, session, f.program(QStringLiteral("xlogo"))); }, QStringLiteral("xlogo.desktop")},
      {"replaced on disk while it runs", 200,
       [&] { f.process(200, 1, me, session, f.program(QStringLiteral("xeyes")) + QStringLiteral(" (deleted)")); },
       QStringLiteral("xeyes.desktop")},
      {"in a desktop unit of its own", 300,
       [&] { f.process(300, 1, me, "/user.slice/app.slice/app-gnome-org.app.Chat-300.scope", QStringLiteral("/opt/chat/chat")); },
       QStringLiteral("org.app.Chat.desktop")},
      {"sandboxed, running its own file of the editor's path", 400,
       [&] {
         // The unit names one application while its program has the editor's path. The expected
         // answer follows the unit, not the path.
         f.process(400, 1, me, "/user.slice/app.slice/app-flatpak-org.gimp.GIMP-77.scope", editorBin);
         f.sandboxed(400, 2);
       },
       QStringLiteral("org.gimp.GIMP.desktop")},
      {"ended, its parent not told yet", 500,
       [&] {
         f.process(500, 1, me, session, f.program(QStringLiteral("xmessage")));
         f.zombie(500, 1, me);
       },
       std::nullopt},
      {"another user's", 600, [&] { f.process(600, 1, me + 1, session); }, std::nullopt},
      {"a shell, through which an entry starts its command", 700,
       [&] { f.process(700, 1, me, session, f.program(QStringLiteral("sh"))); }, std::nullopt},
  };
  // The processes are made only after all the entries exist. The three readers then look at the
  // same fake system.
  for (const Case& c : cases) c.make();

  // Game mode's desktop.
  LinuxAppWorkspace::Options desktop = f.options();
  // Sets the uid whose running applications the workspace lists.
  desktop.uid = me;
  LinuxAppWorkspace workspace(desktop);
  std::map<std::int32_t, QString> gameMode;
  // Game mode's answer for a pid is the file name of the entry behind its running app. An app with
  // no url leaves an empty name, which counts as none below.
  for (const WorkspaceApp& app : workspace.runningApps()) gameMode[app.pid] = QFileInfo(app.url.value_or(QString())).fileName();
  // The monitor's rows.
  LinuxProcessTable table({f.proc(), {f.apps()}, me, f.bin()});
  std::map<std::int32_t, QString> panel;
  // Each memory row lists its pids and perhaps an application path. A row without a path maps its
  // pids to an empty name, meaning no application.
  for (const ProcessUsage& row : table.read(1'000'000'000, 20).memory)
    for (const std::int32_t pid : row.pids) panel[pid] = row.appPath ? QFileInfo(*row.appPath).fileName() : QString();
  // Aplicaciones: the processes of each installed application.
  std::vector<AppInfo> installed;
  // The same seven entries become installed applications keyed by their full path, each with the
  // Name read from its file.
  for (const char* file : {"xlogo.desktop", "xeyes.desktop", "xmessage.desktop", "editor.desktop",
                           "org.gimp.GIMP.desktop", "org.app.Chat.desktop", "script.desktop"}) {
    AppInfo app;
    app.id = app.path = f.apps() + QLatin1Char('/') + QString::fromUtf8(file);
    app.name = DesktopEntry::fileValue(app.id, QStringLiteral("Name")).value_or(QString());
    installed.push_back(app);
  }
  std::map<std::int32_t, QString> aplicaciones;
  // findEach returns one list per installed application, in the same order. Index i below
  // therefore ties each found pid back to installed[i].
  const auto found = AppProcesses::findEach(installed, {f.proc(), me, 1, f.bin()});
  for (std::size_t i = 0; i < installed.size(); ++i)
    for (const RunningApp& app : found[i])
      for (const std::int32_t pid : app.pids) aplicaciones[pid] = QFileInfo(installed[i].id).fileName();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Looks up this case's pid and turns a missing or empty name into no application, so all three
    // maps compare against the same optional.
    const auto of = [&](const std::map<std::int32_t, QString>& seen) -> std::optional<QString> {
      const auto at = seen.find(c.pid);
      if (at == seen.end() || at->second.isEmpty()) return std::nullopt;
      return at->second;
    };
    EXPECT_EQ(of(gameMode), c.app) << "game mode";
    EXPECT_EQ(of(panel), c.app) << "the panel";
    // Aplicaciones looks for the programs the engine says run: a unit is no
    // program, and a sandboxed program is none of this machine's.
    const bool byProgram = c.pid != 300 && c.pid != 400;
    EXPECT_EQ(of(aplicaciones), byProgram ? c.app : std::nullopt) << "Aplicaciones";
  }
}

}  // namespace
}  // namespace sorvel::kit
