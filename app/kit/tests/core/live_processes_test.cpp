// The kit's one walk of the running processes, on a hand-made /proc: which
// processes run, whose they are and which program each runs, for a program
// replaced on disk, an ended one, another user's and a sandboxed one.
#include "kit/core/linux/live_processes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>

#include "fake_engine.h"
#include "fake_proc.h"

namespace sorvel::kit {
namespace {

TEST(LiveProcesses, EachRunningProcessWithItsOwnerAndProgram) {
  constexpr uid_t me = testing::FakeProc::me;
  testing::FakeProc f;
  QTemporaryDir files;
  // A file whose own name ends as a replaced program's link does.
  const QString kept = files.filePath(QStringLiteral("notas (deleted)"));
  testing::writeFile(kept, "x");
  const QByteArray session = "/user.slice/session-2.scope";
  const QByteArray gimp = "/user.slice/app.slice/app-flatpak-org.gimp.GIMP-77.scope";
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
         f.process(104, 1, me, session, QStringLiteral("/usr/bin/xmessage"));
         f.zombie(104, 1, me);
       },
       false, {}, {}, {}},
      {"another user's, whose link is hidden", 105, [&] { f.process(105, 1, 1001, session); }, true, 1001u,
       std::nullopt, std::nullopt},
      {"sandboxed, naming a file of its sandbox", 106,
       [&] {
         f.process(106, 1, me, gimp, QStringLiteral("/app/bin/gimp-2.10"));
         f.sandboxed(106, 2);
       },
       true, me, QStringLiteral("/app/bin/gimp-2.10"), std::nullopt},
      {"sandboxed, its link hidden", 107,
       [&] {
         f.process(107, 1, me, gimp);
         f.sandboxed(107, 3);
       },
       true, me, std::nullopt, std::nullopt},
      {"in this namespace, its id the same there", 108,
       [&] {
         f.process(108, 1, me, session, QStringLiteral("/usr/bin/obconf"));
         f.sandboxed(108, 108);
       },
       true, me, QStringLiteral("/usr/bin/obconf"), QStringLiteral("/usr/bin/obconf")},
  };
  for (const Case& c : cases) c.make();
  const LiveProcesses walk(f.proc());
  std::map<std::int32_t, std::uint64_t> seen;
  walk.forEach([&](LiveProcess& p) { seen[p.pid()] = p.start(); });
  std::vector<std::int32_t> mine;
  walk.forEachOf(me, [&](LiveProcess& p) { mine.push_back(p.pid()); });
  EXPECT_EQ(mine, (std::vector<std::int32_t>{100, 101, 102, 103, 106, 107, 108}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(seen.contains(c.pid), c.runs);
    EXPECT_EQ(walk.startOf(c.pid).has_value(), c.runs);
    EXPECT_EQ(walk.runs(c.pid, 4321), c.runs);
    EXPECT_FALSE(walk.runs(c.pid, 4322));  // a later process given the id
    bool visited = false;
    walk.visit(c.pid, [&](LiveProcess& p) {
      visited = true;
      EXPECT_EQ(p.owner(), c.owner);
      EXPECT_EQ(p.executable(), c.executable);
      EXPECT_EQ(p.program(), c.program);
      EXPECT_EQ(p.executableName(), c.executable ? c.executable->mid(c.executable->lastIndexOf('/') + 1) : QString());
      EXPECT_EQ(p.parent(), 1);
      EXPECT_EQ(p.name(), QStringLiteral("some (odd) name"));
    });
    EXPECT_EQ(visited, c.runs);
  }
  EXPECT_FALSE(walk.startOf(999));
  EXPECT_FALSE(walk.startOf(0));
  EXPECT_FALSE(walk.startOf(-1));
}

}  // namespace
}  // namespace sorvel::kit
