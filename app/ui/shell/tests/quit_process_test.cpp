// The application asked by the system to quit: the SIGTERM of a logout or
// `kill`, the SIGHUP of a session or terminal gone, the SIGINT of Ctrl+C.
// Each ends it as its own quit does: the process is gone within seconds,
// and so is every tool it started, whatever the tool waits on, and what the
// tool detached. A tool it may not signal (one running as another user) is
// left to finish on its own and does not hold the quit. An engine run that
// only looks (a listing the window asked for) is stopped with it.
//
// The application ended with no quit at all (SIGKILL, as a crash, the
// out-of-memory killer or a session ended hard end it) leaves nothing
// running either: every tool goes with every process it started, and a
// clean stops after the item it is on, as a cancel stops it.
//
// The application runs as a process, offscreen, in a throwaway home, on its
// self-test, whose defence check runs "mokutil": a stub first on PATH that
// records itself and what it starts, then waits for good, on a FIFO in the
// home's applications folder or on nothing. This test process adopts what
// the application leaves behind, so that every process it started is seen.
#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "kit/core/history.h"
#include "kit/core/linux/proc_files.h"
#include "test_env.h"

namespace sorvel::shell {
namespace {

using kit::ProcFiles::descendants;
using kit::testing::writeScript;

// The longest a quit may take, far above what it takes: a tool left running
// would hold it until the tool's own limit, 10 s.
constexpr int quitBoundMs = 8000;

// What "mokutil" waits on.
const QByteArray onFifo = "/bin/cat \"$HOME/.local/share/applications/held\" >/dev/null";
const QByteArray onNothing = "/bin/sleep 600";
// A program it detached (its parent gone at once, so no longer below the
// tool), recorded too, beside one that hangs.
const QByteArray detachedOne = "{ ( /bin/sleep 600 & echo $! >> \"$HOME/tools\" ); exec /bin/sleep 600; }";

bool until(const std::function<bool()>& done, int limitMs) {
  QDeadlineTimer deadline(limitMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

bool running(std::int32_t pid) {
  const auto stat = kit::ProcFiles::stat(QStringLiteral("/proc/%1").arg(pid));
  return stat && !stat->ended();
}

#if defined(__x86_64__)
constexpr std::uint32_t thisArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t thisArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t thisArch = 0;
#endif

// Every SIGKILL sent fails as one sent to another user's process does
// (EPERM).
sock_filter killsRefused[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, thisArch, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_kill, 0, 3),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGKILL, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};
sock_fprog killsRefusedProgram = {static_cast<unsigned short>(std::size(killsRefused)), killsRefused};

// Gives the process `killsRefused`, it and all it starts. Runs in the child
// between fork and exec; the child ends with status 126 when the system
// takes no such filter.
void refuseKills() {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &killsRefusedProgram) != 0)
    ::_exit(126);
}

class AppQuit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    kit::testing::makeOwnDesktop(root.path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.filePath("home/.local/share/applications/held")).constData(), 0600), 0);
    const std::vector<std::int32_t> before = descendants(static_cast<std::int32_t>(::getpid()));
    earlier.insert(before.begin(), before.end());
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  }

  void TearDown() override {
    // What still runs was left by the application: this test started it,
    // and ends it.
    for (const std::int32_t pid : left()) ::kill(pid, SIGKILL);
    until([this] { return left().empty(); }, 5000);
    for (const std::int32_t pid : below()) ::waitpid(pid, nullptr, WNOHANG);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    // The sandbox homes of its self-tests, which a self-test ended before
    // its end leaves in /tmp: those its engines were given, and no other.
    QFile homes(engineHomes());
    if (homes.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : homes.readAll().split('\n')) {
        const QString home = QFile::decodeName(line);
        const QString name = home.mid(5);
        if (home.startsWith(QLatin1String("/tmp/")) && name.startsWith(QLatin1String("Sorvel-selftest-home-")) &&
            !name.contains(QLatin1Char('/')))
          QDir(home).removeRecursively();
      }
    }
  }

  // Starts the application with "mokutil" waiting on `waits`; true once the
  // stub and what it started run, `count` processes in all.
  bool start(const QByteArray& waits, bool killsDenied = false, std::size_t count = 2) {
    QDir root(dir.path());
    QFile::remove(tools());
    EXPECT_TRUE(writeScript(root.filePath("bin/mokutil"),
                            "#!/bin/sh\necho $$ >> \"$HOME/tools\"\n" + waits + " &\necho $! >> \"$HOME/tools\"\nwait\n"));
    launch({QStringLiteral("--selftest")}, QStringLiteral(SORVEL_ENGINE_PATH), killsDenied);
    // The self-test comes to its defence check within seconds; this only
    // guards against a run that never does.
    return until([&] { return recorded().size() == count || app.state() == QProcess::NotRunning; }, 120000) &&
           recorded().size() == count;
  }

  // Starts the application with `arguments` and the engine `engine`, which
  // notes every home it is given.
  void launch(const QStringList& arguments, const QString& engine, bool killsDenied = false,
              const QList<std::pair<QString, QString>>& extra = {}) {
    QDir root(dir.path());
    const QString noting = root.filePath(QStringLiteral("bin/engine-noting-homes"));
    EXPECT_TRUE(writeScript(noting, "#!/bin/sh\nfor a in \"$@\"; do\n"
                                    "  case \"$a\" in --home=*) echo \"${a#--home=}\" >> \"$HOME/engine-homes\" ;; esac\n"
                                    "done\nexec \"" +
                                        QFile::encodeName(engine) + "\" \"$@\"\n"));
    QProcessEnvironment env = kit::testing::ownDesktopEnvironment(root.path(), store(), noting);
    for (const auto& [name, value] : extra) env.insert(name, value);
    app.setProcessEnvironment(env);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(QProcess::nullDevice());
    app.setChildProcessModifier([killsDenied] {
      // As a desktop starts it, whatever this test's own signals do.
      for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (killsDenied) refuseKills();
    });
    app.start(QStringLiteral(SORVEL_APP_PATH), arguments);
    EXPECT_TRUE(app.waitForStarted());
  }

  QString store() const { return dir.filePath(QStringLiteral("s.store")); }
  QString engineHomes() const { return dir.filePath(QStringLiteral("home/engine-homes")); }
  QString tools() const { return dir.filePath(QStringLiteral("home/tools")); }
  // The stub and what it started.
  std::vector<std::int32_t> recorded() const { return pidsIn(tools()); }
  std::vector<std::int32_t> pidsIn(const QString& path) const {
    QFile f(path);
    std::vector<std::int32_t> pids;
    if (!f.open(QIODevice::ReadOnly)) return pids;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (const int pid = line.toInt(); pid > 0) pids.push_back(pid);
    }
    return pids;
  }
  // Every process this test started since it began, gone or not.
  std::vector<std::int32_t> below() const {
    std::vector<std::int32_t> out = descendants(static_cast<std::int32_t>(::getpid()));
    std::erase_if(out, [this](std::int32_t pid) { return earlier.contains(pid); });
    return out;
  }
  // Those still running.
  std::vector<std::int32_t> left() const {
    std::vector<std::int32_t> out = below();
    std::erase_if(out, [](std::int32_t pid) { return !running(pid); });
    return out;
  }

  QTemporaryDir dir{QStringLiteral("/tmp/sorvel-quit-check-XXXXXX")};
  QProcess app;
  std::set<std::int32_t> earlier;
};

TEST_F(AppQuit, EverySignalEndsItWithEveryToolItStarted) {
  const struct {
    const char* name;
    int signal;
    QByteArray waits;
    std::size_t count = 2;  // the stub and what it started
  } cases[] = {
      {"SIGTERM, a shell over a program held on a FIFO", SIGTERM, onFifo},
      {"SIGTERM, a shell over a program that hangs", SIGTERM, onNothing},
      {"SIGTERM, a shell that detached a program", SIGTERM, detachedOne, 3},
      {"SIGHUP, a shell over a program held on a FIFO", SIGHUP, onFifo},
      {"SIGHUP, a shell over a program that hangs", SIGHUP, onNothing},
      {"SIGINT, a shell over a program that hangs", SIGINT, onNothing},
      {"SIGKILL, a shell over a program held on a FIFO", SIGKILL, onFifo},
      {"SIGKILL, a shell over a program that hangs", SIGKILL, onNothing},
      {"SIGKILL, a shell that detached a program", SIGKILL, detachedOne, 3},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(start(c.waits, false, c.count)) << c.name << ": the defence check did not start";
    const std::vector<std::int32_t> tools = recorded();
    ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), c.signal), 0);
    EXPECT_TRUE(app.waitForFinished(quitBoundMs)) << c.name << ": the application runs on";
    if (c.signal != SIGKILL) {
      EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << c.name;
    }
    // Its tools went before it did (killed, it had no time to stop them:
    // they go right after it); nothing is left of it a moment later.
    for (const std::int32_t pid : tools)
      EXPECT_TRUE(until([pid] { return !running(pid); }, 2000)) << c.name << ": " << pid;
    EXPECT_TRUE(until([this] { return left().empty(); }, 2000)) << c.name;
    if (app.state() != QProcess::NotRunning) {
      app.kill();
      app.waitForFinished();
    }
  }
}

// The application's engine runs that only look (a listing, a search) are
// stopped with it; how one that changes the machine ends, and is recorded,
// the app model's tests and the quit's record test show.
TEST_F(AppQuit, AnEngineStillLookingIsStoppedWithIt) {
  // Every listing the window asks for as it opens hangs, as a search of a
  // large home goes on for minutes.
  const QString engines = dir.filePath(QStringLiteral("home/engines"));
  ASSERT_TRUE(writeScript(dir.filePath(QStringLiteral("bin/engine")),
                          "#!/bin/sh\ncase \"$1\" in\n  apps|games|startup|system|tweaks|rules|preinstalled)\n"
                          "    echo $$ >> \"$HOME/engines\"\n    exec /bin/sleep 600 ;;\nesac\nexec \"" SORVEL_ENGINE_PATH "\" \"$@\"\n"));
  launch({}, dir.filePath(QStringLiteral("bin/engine")));
  ASSERT_TRUE(until([&] { return !pidsIn(engines).empty() || app.state() == QProcess::NotRunning; }, 120000))
      << "the window asked for no listing";
  ASSERT_EQ(app.state(), QProcess::Running);
  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
  EXPECT_TRUE(app.waitForFinished(quitBoundMs)) << "the application runs on";
  for (const std::int32_t pid : pidsIn(engines))
    EXPECT_TRUE(until([pid] { return !running(pid); }, 2000)) << "engine " << pid << " runs on";
  EXPECT_TRUE(until([this] { return left().empty(); }, 2000));
}

TEST_F(AppQuit, AToolItMayNotStopDoesNotHoldTheQuit) {
  if (thisArch == 0) GTEST_SKIP() << "no system call filter written for this processor";
  const bool started = start(onNothing, true);
  if (!started && app.state() == QProcess::NotRunning && app.exitCode() == 126)
    GTEST_SKIP() << "this system takes no system call filters";
  ASSERT_TRUE(started);
  const std::vector<std::int32_t> tools = recorded();
  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGTERM), 0);
  EXPECT_TRUE(app.waitForFinished(quitBoundMs)) << "the application waits for a tool it cannot stop";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  // Left to finish on its own.
  for (const std::int32_t pid : tools) EXPECT_TRUE(running(pid)) << pid;
  if (app.state() != QProcess::NotRunning) {
    app.kill();
    app.waitForFinished();
  }
}

// The engine, which moves the large folder beside the home into its own
// home's caches when it is asked to clean, and records itself and where the
// folder went.
const QByteArray movesTheLargeFolderIn =
    "#!/bin/sh\n"
    "for a in \"$@\"; do\n"
    "  case \"$a\" in --home=*) home=${a#--home=} ;; clean) cleans=1 ;; esac\n"
    "done\n"
    "if [ -n \"$cleans\" ] && [ -d \"$HOME/../large\" ]; then\n"
    "  mv \"$HOME/../large\" \"$home/Library/Caches/large\"\n"
    "  echo \"$home/Library/Caches/large\" > \"$HOME/cleaning\"\n"
    "  echo $$ >> \"$HOME/engines\"\n"
    "fi\n"
    "exec \"" SORVEL_ENGINE_PATH "\" \"$@\"\n";

// The files below `folder`, at any depth.
std::size_t filesBelow(const QString& folder) {
  std::size_t count = 0;
  for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();
       it.next())
    ++count;
  return count;
}

// Killed while the engine cleans a large cache, the application leaves no
// engine behind, and nothing more leaves the disk than what the engine was
// removing when told: it stops as a cancel stops it. The self-test's clean
// finds a large folder moved into its home's caches just before; its engine
// is held still (SIGSTOP) at its first removal while the application is
// killed, as a slow disk holds it, then let go.
TEST_F(AppQuit, KilledDuringACleanItsEngineStopsAfterWhatItIsOn) {
  QDir root(dir.path());
  const QString large = root.filePath(QStringLiteral("large"));
  const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotify, 0);
  const auto closeWatch = qScopeGuard([inotify] { ::close(inotify); });
  for (int part = 0; part < 40; ++part) {
    const QString folder = large + QStringLiteral("/part-%1").arg(part);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int f = 0; f < 1000; ++f) {
      const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/f%1").arg(f)).constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    // A watch follows its folder when the folder moves.
    ASSERT_GE(::inotify_add_watch(inotify, QFile::encodeName(folder).constData(), IN_DELETE), 0);
  }
  const QString engines = root.filePath(QStringLiteral("home/engines"));
  const QString cleaning = root.filePath(QStringLiteral("home/cleaning"));
  ASSERT_TRUE(writeScript(root.filePath(QStringLiteral("bin/engine")), movesTheLargeFolderIn));
  launch({QStringLiteral("--selftest")}, root.filePath(QStringLiteral("bin/engine")));

  // The engine's first removal.
  pollfd watch{inotify, POLLIN, 0};
  ASSERT_EQ(::poll(&watch, 1, 120000), 1) << "the self-test's clean removed nothing";
  const std::vector<std::int32_t> cleaner = pidsIn(engines);
  ASSERT_EQ(cleaner.size(), 1u);
  const auto engine = static_cast<pid_t>(cleaner[0]);
  ASSERT_EQ(::kill(engine, SIGSTOP), 0);
  ASSERT_TRUE(until([engine] {
    const auto stat = kit::ProcFiles::stat(QStringLiteral("/proc/%1").arg(engine));
    return stat && stat->state == 'T';
  }, 5000));
  QFile where(cleaning);
  ASSERT_TRUE(where.open(QIODevice::ReadOnly));
  const QString moved = QString::fromLocal8Bit(where.readAll().trimmed());
  const std::size_t atTheKill = filesBelow(moved);
  ASSERT_GT(atTheKill, 0u) << "held after its last removal";

  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGKILL), 0);
  ASSERT_TRUE(app.waitForFinished(quitBoundMs));
  ASSERT_EQ(::kill(engine, SIGCONT), 0);
  EXPECT_TRUE(until([engine] { return !running(engine); }, 3000)) << "the engine runs on";
  EXPECT_TRUE(until([this] { return left().empty(); }, 3000));
  // At most the files its threads were removing when told.
  const std::size_t after = filesBelow(moved);
  EXPECT_LE(atTheKill - after, 256u) << atTheKill << " files when the application was killed, " << after << " after";
}

// The engine, which at the application's second clean (the self-test's
// cleanup session, which keeps its record) clears the self-test's own
// junk out of its home and moves the cache folders beside the home into
// its home's caches instead, so that the clean removes them and nothing
// else; it records itself and that home.
const QByteArray movesTheCacheFoldersIn =
    "#!/bin/sh\n"
    "for a in \"$@\"; do\n"
    "  case \"$a\" in --home=*) home=${a#--home=} ;; clean) cleans=1 ;; esac\n"
    "done\n"
    "if [ -n \"$cleans\" ]; then\n"
    "  echo clean >> \"$HOME/cleans\"\n"
    "  if [ \"$(wc -l < \"$HOME/cleans\")\" -eq 2 ]; then\n"
    "    rm -rf \"$home/Library/Caches/com.selftest.junk\" \"$home/Library/Logs/selftest.log\"\n"
    "    mv \"$HOME/../caches/\"* \"$home/Library/Caches/\"\n"
    "    echo \"$home\" > \"$HOME/cleaning\"\n"
    "    echo $$ >> \"$HOME/engines\"\n"
    "  fi\n"
    "fi\n"
    "exec \"" SORVEL_ENGINE_PATH "\" \"$@\"\n";

// The space `path` and everything below it take, as the engine measures an
// item: the allocated blocks of every entry, links never followed.
std::uint64_t allocated(const QString& path) {
  struct ::stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  std::uint64_t sum = static_cast<std::uint64_t>(st.st_blocks) * 512u;
  for (QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    if (::lstat(QFile::encodeName(it.next()).constData(), &st) == 0)
      sum += static_cast<std::uint64_t>(st.st_blocks) * 512u;
  }
  return sum;
}

// Killed while it cleans 120 cache folders, the application has recorded
// what left the disk as it went: started again, its history holds one
// record of the folders gone, less at most the items of the last moment
// (one the engine had removed but not yet told of, one it was on). The
// engine is held still (SIGSTOP) once ten folders have gone, as a slow disk
// holds it, and the application is given the moment it needs to write what
// it heard, then killed.
TEST_F(AppQuit, KilledDuringACleanWhatLeftTheDiskIsRecorded) {
  QDir root(dir.path());
  constexpr int folders = 120;
  const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotify, 0);
  const auto closeWatch = qScopeGuard([inotify] { ::close(inotify); });
  const QString caches = root.filePath(QStringLiteral("caches"));
  std::uint64_t each = 0;  // what one folder takes; all take the same
  for (int i = 0; i < folders; ++i) {
    const QString folder = caches + QStringLiteral("/com.example.app-%1").arg(i, 3, 10, QLatin1Char('0'));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile data(folder + QStringLiteral("/data.bin"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(QByteArray(64 * 1024, 'x'));
    data.close();
    for (int f = 0; f < 150; ++f) {
      const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/f%1").arg(f)).constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    const std::uint64_t bytes = allocated(folder);
    if (i == 0) each = bytes;
    ASSERT_EQ(bytes, each) << "folders of one make take different room here";
    // A watch follows its folder when the folder moves.
    ASSERT_GE(::inotify_add_watch(inotify, QFile::encodeName(folder).constData(), IN_DELETE_SELF), 0);
  }
  const QString engines = root.filePath(QStringLiteral("home/engines"));
  ASSERT_TRUE(writeScript(root.filePath(QStringLiteral("bin/engine")), movesTheCacheFoldersIn));
  launch({QStringLiteral("--selftest")}, root.filePath(QStringLiteral("bin/engine")));

  // Ten folders gone.
  int deleted = 0;
  while (deleted < 10) {
    pollfd watch{inotify, POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 120000), 1) << "the self-test's clean removed " << deleted << " folders";
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(inotify, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      deleted += (event->mask & IN_DELETE_SELF) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  const std::vector<std::int32_t> cleaner = pidsIn(engines);
  ASSERT_EQ(cleaner.size(), 1u);
  const auto engine = static_cast<pid_t>(cleaner[0]);
  ASSERT_EQ(::kill(engine, SIGSTOP), 0);
  ASSERT_TRUE(until([engine] {
    const auto stat = kit::ProcFiles::stat(QStringLiteral("/proc/%1").arg(engine));
    return stat && stat->state == 'T';
  }, 5000));
  QFile where(root.filePath(QStringLiteral("home/cleaning")));
  ASSERT_TRUE(where.open(QIODevice::ReadOnly));
  const QString home = QString::fromLocal8Bit(where.readAll().trimmed());
  ASSERT_TRUE(home.startsWith(QLatin1String("/tmp/Sorvel-selftest-home-"))) << home.toStdString();
  const auto removeHome = qScopeGuard([home] { QDir(home).removeRecursively(); });
  const QString cleaned = home + QStringLiteral("/Library/Caches");
  const auto gone = [&] {
    return folders - static_cast<int>(QDir(cleaned).entryList({QStringLiteral("com.example.app-*")}, QDir::Dirs).size());
  };
  const int goneAtTheHold = gone();
  ASSERT_LT(goneAtTheHold, folders) << "the clean ended before it was held";
  const auto recorded = [this]() {
    const auto history = kit::HistoryStore::open(store());
    return history ? history->records() : std::vector<kit::CleanupRecord>{};
  };
  // What it heard is written within a moment; the folder removed last may
  // not have been told of yet.
  EXPECT_TRUE(until([&] {
    const auto records = recorded();
    return records.size() == 1 && records[0].removed >= goneAtTheHold - 1;
  }, 20000)) << goneAtTheHold << " folders gone, " << (recorded().empty() ? 0 : recorded()[0].removed) << " recorded";

  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGKILL), 0);
  ASSERT_TRUE(app.waitForFinished(quitBoundMs));
  ASSERT_EQ(::kill(engine, SIGCONT), 0);
  EXPECT_TRUE(until([engine] { return !running(engine); }, 3000)) << "the engine runs on";
  EXPECT_TRUE(until([this] { return left().empty(); }, 3000));

  // Started again: the next start's Actividad page (a snapshot run of it,
  // which puts sample records only in an empty history) finds the record.
  const QString shots = root.filePath(QStringLiteral("shots"));
  launch({}, QStringLiteral(SORVEL_ENGINE_PATH), false,
         {{QStringLiteral("APP_SNAPSHOT"), shots}, {QStringLiteral("APP_SNAPSHOT_PAGES"), QStringLiteral("activity")}});
  ASSERT_TRUE(app.waitForFinished(120000));
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(QFileInfo::exists(shots + QStringLiteral("/activity-light.png")));

  const int goneAtTheEnd = gone();
  std::uint64_t left = 0;
  for (const QString& folder : QDir(cleaned).entryList({QStringLiteral("com.example.app-*")}, QDir::Dirs))
    left += allocated(cleaned + QLatin1Char('/') + folder);
  const std::uint64_t leftTheDisk = each * folders - left;
  const auto records = recorded();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].ruleIDs.contains(QStringLiteral("system.user_caches")));
  const std::int64_t removed = records[0].removed;
  EXPECT_LE(removed, goneAtTheEnd);
  EXPECT_GE(removed, goneAtTheEnd - 2) << goneAtTheEnd << " folders gone";
  EXPECT_EQ(records[0].freedBytes, static_cast<std::int64_t>(each) * removed);
  EXPECT_LE(static_cast<std::uint64_t>(records[0].freedBytes), leftTheDisk);
  EXPECT_LE(leftTheDisk - static_cast<std::uint64_t>(records[0].freedBytes), 2 * each)
      << leftTheDisk << " bytes left the disk";
}

}  // namespace
}  // namespace sorvel::shell
