// The closer's window requests on a real (virtual) X server: a window of this
// process that takes part in WM_DELETE_WINDOW gets the request; a window of
// another process gets nothing. The test starts an X server of its own (Xvfb,
// which picks a free display and names it); without Xvfb it reports itself
// skipped (exit 77).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <set>
#include <vector>

#include "kit/core/linux/polite_app_closer.h"

namespace sorvel::kit {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
  const xcb_atom_t a = reply->atom;
  free(reply);
  return a;
}

// A top-level window claimed by `pid` that understands WM_DELETE_WINDOW,
// listed where a window manager lists the windows it manages.
struct ClientWindow {
  xcb_connection_t* c;
  xcb_window_t window;

  ClientWindow(xcb_connection_t* connection, std::uint32_t pid, const std::vector<xcb_window_t>& listed)
      : c(connection) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::vector<xcb_window_t> all = listed;
    all.push_back(window);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(all.size()), all.data());
    // A round trip: the server has taken all of the above before the closer,
    // on a connection of its own, reads it.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
};

// The windows that got a delete request: waits up to 10 s for `awaited`,
// then a fifth of a second more for any stray one.
std::set<xcb_window_t> askedToClose(xcb_connection_t* c, xcb_window_t awaited) {
  const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
  std::set<xcb_window_t> asked;
  int left = 1000;
  for (int i = 0; i < left; ++i) {
    if (asked.contains(awaited) && left > i + 20) left = i + 20;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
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
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const auto self = static_cast<std::uint32_t>(getpid());
  ClientWindow other(c, self + 100000, {});
  ClientWindow mine(c, self, {other.window});

  LinuxQuitPlatform::Options options;
  options.bus = QDBusConnection(QStringLiteral("none"));
  LinuxQuitPlatform platform(options);
  platform.closeWindows({static_cast<std::int32_t>(self)});
  EXPECT_EQ(askedToClose(c, mine.window), std::set<xcb_window_t>{mine.window});
  xcb_disconnect(c);
}

}  // namespace
}  // namespace sorvel::kit

namespace {

// An Xvfb of this test's own. With -displayfd it takes the first free display
// itself and writes its number once it accepts clients, so two runs at once
// never share a server (a shared one mixes their window lists).
struct OwnServer {
  pid_t pid = -1;

  // The display's name (":N"), or empty when no server could be started.
  std::string start() {
    int ready[2];
    if (pipe(ready) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char xvfb[] = "Xvfb", displayfd[] = "-displayfd", three[] = "3", nolisten[] = "-nolisten", tcp[] = "tcp";
    char* arguments[] = {xvfb, displayfd, three, nolisten, tcp, nullptr};
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    std::string number;
    char c;
    while (spawned == 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (spawned != 0) pid = -1;
    return number.empty() ? std::string() : ":" + number;
  }

  ~OwnServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  OwnServer server;
  const std::string display = server.start();
  if (display.empty()) {
    std::puts("No Xvfb: skipped.");
    return 77;
  }
  setenv("DISPLAY", display.c_str(), 1);
  return RUN_ALL_TESTS();
}
