// The closer's window requests on a real (virtual) X server: a window of this
// process that takes part in WM_DELETE_WINDOW gets the request; a window of
// another process gets nothing; what the closer reaches follows the window
// manager's list. A window that names no process
// (no _NET_WM_PID, as xlogo's, xmessage's or Tk's), or only the id its
// sandboxed maker has inside its sandbox, is the process's that made it: the
// closer reaches and closes it, and game mode offers to close only the
// applications with a window. The test starts an X server of its
// own (Xvfb, which picks a free display and names it); without Xvfb it
// reports itself skipped (exit 77).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <set>
#include <vector>

#include "fake_proc.h"
#include "kit/automation/linux/linux_app_workspace.h"
#include "kit/core/linux/polite_app_closer.h"
#include "kit/core/linux/x11_windows.h"
#include "kit/core/linux/x_connection.h"
#include "own_x_server.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

// A top-level window claimed by `pid` that understands WM_DELETE_WINDOW,
// listed where a window manager lists the windows it manages.
struct ClientWindow {
  xcb_window_t window;

  ClientWindow(const XConnection& x, std::uint32_t pid, const std::vector<xcb_window_t>& listed) {
    xcb_connection_t* c = x.connection();
    window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      x.screen().root_visual, 0, nullptr);
    const xcb_atom_t protocols = x.atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = x.atom("WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::vector<xcb_window_t> all = listed;
    all.push_back(window);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(all.size()), all.data());
    // A round trip: the server has taken all of the above before the closer,
    // on a connection of its own, reads it.
    x.sync();
  }
};

// The windows that got a delete request: waits up to 10 s for `awaited`,
// then a fifth of a second more for any stray one.
std::set<xcb_window_t> askedToClose(const XConnection& x, xcb_window_t awaited) {
  const xcb_atom_t protocols = x.atom("WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = x.atom("WM_DELETE_WINDOW");
  std::set<xcb_window_t> asked;
  int left = 1000;
  for (int i = 0; i < left; ++i) {
    if (asked.contains(awaited) && left > i + 20) left = i + 20;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.connection())) {
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == protocols && message->data.data32[0] == deleteWindow) asked.insert(message->window);
      }
      free(event);
    }
    usleep(10000);
  }
  return asked;
}

TEST(WindowClose, OnlyTheNamedProcessesWindowsAreAskedToClose) {
  const XConnection x;
  ASSERT_TRUE(x.ok());
  const auto self = static_cast<std::uint32_t>(getpid());
  ClientWindow other(x, self + 100000, {});
  ClientWindow mine(x, self, {other.window});

  LinuxQuitPlatform::Options options;
  options.bus = QDBusConnection(QStringLiteral("none"));
  LinuxQuitPlatform platform(options);
  platform.closeWindows({static_cast<std::int32_t>(self)});
  EXPECT_EQ(askedToClose(x, mine.window), std::set<xcb_window_t>{mine.window});
}

// Puts `windows` where a window manager lists the windows it manages.
void listClients(const XConnection& x, const std::vector<xcb_window_t>& windows) {
  xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                      32, static_cast<std::uint32_t>(windows.size()), windows.data());
  x.sync();
}

// The test's own windowed program (see bareWindow below), held by the
// test: its window and its process id here. Sandboxed, it runs in user and
// process namespaces of its own, as a Flatpak application does, and names
// itself by its id in there.
struct BareWindow {
  QProcess process;
  std::int32_t pid = 0;
  xcb_window_t window = 0;

  explicit BareWindow(bool sandboxed = false) {
    const QString self = QCoreApplication::applicationFilePath();
    if (sandboxed)
      process.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                                QStringLiteral("--pid"), QStringLiteral("--fork"), self,
                                                QStringLiteral("--bare-window"), QStringLiteral("--names-itself")});
    else
      process.start(self, {QStringLiteral("--bare-window")});
    if (!process.waitForStarted()) return;
    while (!process.canReadLine() && process.waitForReadyRead(10000)) {
    }
    const QList<QByteArray> words = process.readLine().simplified().split(' ');
    if (words.size() != 2) return;
    window = words[0].toUInt();
    pid = words[1].toInt();
  }
  ~BareWindow() {
    process.kill();
    process.waitForFinished();
  }
};

// A program without any window, held by the test.
struct Windowless {
  QProcess process;
  std::int32_t pid = 0;
  Windowless() {
    process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    if (process.waitForStarted()) pid = static_cast<std::int32_t>(process.processId());
  }
  ~Windowless() {
    process.kill();
    process.waitForFinished();
  }
};

bool waitFor(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(20000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The window says nothing of its process, so the server's record of who
// made it tells; so it does for a sandboxed program, whose window names an
// id no process has here. A window whose property names another process
// than its maker's is that other one's. In a Wayland session nothing can be
// told.
TEST(WindowClose, AWindowThatNamesNoProcessHereIsItsMakersAndClosesWithIt) {
  const XConnection x;
  ASSERT_TRUE(x.ok());
  const auto other = static_cast<std::uint32_t>(getpid()) + 100000;
  ClientWindow named(x, other, {});
  BareWindow bare;
  Windowless windowless;
  ASSERT_NE(bare.window, 0u);
  BareWindow sandboxed(true);
  if (sandboxed.window == 0) std::puts("No process namespace of its own for a program here: sandboxed case left out.");
  std::vector<xcb_window_t> listed{named.window, bare.window};
  std::set<std::int32_t> owners{bare.pid, static_cast<std::int32_t>(other)};
  if (sandboxed.window != 0) {
    listed.push_back(sandboxed.window);
    owners.insert(sandboxed.pid);
  }
  listClients(x, listed);

  EXPECT_EQ(X11Windows::owners(), owners);
  LinuxQuitPlatform::Options options;
  options.bus = QDBusConnection(QStringLiteral("none"));
  PoliteAppCloser closer(std::make_shared<LinuxQuitPlatform>(options), {10, 500, false});
  const RunningApp bareApp{QStringLiteral("bare"), {}, {bare.pid}};
  const RunningApp windowlessApp{QStringLiteral("sleep"), {}, {windowless.pid}};
  EXPECT_EQ(closer.reachable({bareApp, windowlessApp}), (std::vector<bool>{true, false}));
  {
    const testing::EnvVar wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(X11Windows::owners());
    EXPECT_EQ(closer.reachable({bareApp, windowlessApp}), (std::vector<bool>{true, true}));
  }

  // Each leaves because its window was asked to close, not on a signal.
  for (BareWindow* program : {&bare, &sandboxed}) {
    if (program->window == 0) continue;
    bool answered = false;
    closer.quit({RunningApp{QStringLiteral("bare"), {}, {program->pid}}}, [&] { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(waitFor([&] { return program->process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(program->process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->process.exitCode(), 0);
  }
  EXPECT_EQ(windowless.process.state(), QProcess::Running);
}

// What the closer says it reaches comes from the windows it follows: a
// window the window manager lists, or takes off its list, is heard of, and
// a question asks the X server nothing (with DISPLAY naming no server, the
// answer is still the last one heard).
TEST(WindowClose, WhatTheCloserReachesFollowsTheWindowManagersList) {
  const XConnection x;
  ASSERT_TRUE(x.ok());
  BareWindow bare;
  ASSERT_NE(bare.window, 0u);
  listClients(x, {});
  LinuxQuitPlatform::Options options;
  options.bus = QDBusConnection(QStringLiteral("none"));
  LinuxQuitPlatform platform(options);
  PoliteAppCloser closer(std::make_shared<LinuxQuitPlatform>(options), {10, 500, false});
  const RunningApp bareApp{QStringLiteral("bare"), {}, {bare.pid}};
  EXPECT_EQ(platform.windowOwners(), std::set<std::int32_t>{});
  EXPECT_EQ(closer.reachable({bareApp}), std::vector<bool>{false});
  listClients(x, {bare.window});
  EXPECT_TRUE(waitFor([&] { return platform.windowOwners() == std::set<std::int32_t>{bare.pid}; }));
  EXPECT_TRUE(waitFor([&] { return closer.reachable({bareApp}) == std::vector<bool>{true}; }));
  {
    const testing::EnvVar nowhere("DISPLAY", ":4242");
    EXPECT_EQ(platform.windowOwners(), std::set<std::int32_t>{bare.pid});
  }
  listClients(x, {});
  EXPECT_TRUE(waitFor([&] { return platform.windowOwners() == std::set<std::int32_t>{}; }));
}

// Game mode's list of applications to close, from the desktop's running
// applications: the one with a window is closable, the windowless one is not.
TEST(WindowClose, OnlyAnApplicationWithAWindowIsOfferedToClose) {
  const XConnection x;
  ASSERT_TRUE(x.ok());
  BareWindow bare;
  Windowless windowless;
  ASSERT_NE(bare.window, 0u);
  listClients(x, {bare.window});

  testing::FakeProc machine;
  const uid_t me = ::getuid();
  machine.entry(QStringLiteral("org.example.Bare.desktop"), "[Desktop Entry]\nType=Application\nName=Bare\nExec=bare\n");
  machine.entry(QStringLiteral("org.example.Sleep.desktop"),
                "[Desktop Entry]\nType=Application\nName=Dormida\nExec=sleep\n");
  machine.process(bare.pid, 1, me, "/user.slice/app.slice/app-gnome-org.example.Bare-1.scope");
  machine.process(windowless.pid, 1, me, "/user.slice/app.slice/app-gnome-org.example.Sleep-2.scope");
  LinuxAppWorkspace::Options options = machine.options();
  options.uid = me;
  LinuxAppWorkspace workspace(options);
  std::map<std::string, bool> closable;
  for (const WorkspaceApp& app : workspace.runningApps()) closable[app.name.value_or(QString()).toStdString()] = app.closable;
  EXPECT_EQ(closable, (std::map<std::string, bool>{{"Bare", true}, {"Dormida", false}}));
}

}  // namespace
}  // namespace sorvel::kit

namespace {

// Run as `kit_x11_tests --bare-window`: a program with one window that
// takes part in WM_DELETE_WINDOW and names no process (no _NET_WM_PID), as
// xlogo, xmessage or Tk's wish; with `--names-itself` the window names the
// id the program knows itself by. Once the server has it all, it writes the
// window's id and its process id as /proc sees it here, on one line. It
// leaves with status 0 when asked to close the window (3 when the server
// goes away), and never outlives the test.
int bareWindow(bool namesItself) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const sorvel::kit::XConnection x;
  if (!x.ok()) return 2;
  xcb_connection_t* c = x.connection();
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    x.screen().root_visual, 0, nullptr);
  const xcb_atom_t protocols = x.atom("WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = x.atom("WM_DELETE_WINDOW");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4, "bare");
  if (namesItself) {
    const auto inner = static_cast<std::uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &inner);
  }
  xcb_map_window(c, window);
  x.sync();
  // /proc is this machine's, not the sandbox's: "self" there is the id here.
  char here[32] = {};
  if (readlink("/proc/self", here, sizeof here - 1) <= 0) return 4;
  std::printf("%u %s\n", window, here);
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    const bool asked = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == protocols &&
                       message->data.data32[0] == deleteWindow;
    free(event);
    if (asked) return 0;
  }
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0)
    return bareWindow(argc > 2 && std::strcmp(argv[2], "--names-itself") == 0);
  // A home of the test's own, no session bus, no Wayland session.
  QTemporaryDir home;
  sorvel::kit::testing::useOwnHome(home.path());
  for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) unsetenv(name);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  sorvel::kit::testing::OwnXServer server;
  const std::string display = server.start();
  if (display.empty()) {
    std::puts("No Xvfb: skipped.");
    return 77;
  }
  setenv("DISPLAY", display.c_str(), 1);
  return RUN_ALL_TESTS();
}
