#pragma once
// The windows of the X desktop that a close request reaches, and the
// processes they belong to.
//
// A window is one the window manager lists as a client (`_NET_CLIENT_LIST`
// on the root window). It belongs to the process its `_NET_WM_PID` names;
// one without that property (an Xt or Tk program's: xlogo, xmessage, wish)
// belongs to the process of the X client that made it, which the server's X
// Resource extension knows for a client on this machine, and so does one
// whose property gives the id its sandboxed maker (Flatpak, a container)
// knows itself by inside its sandbox. A close request
// goes through the window manager (`_NET_CLOSE_WINDOW`, as a pager asks)
// where it offers that, which reaches every window it lists; without it,
// `WM_DELETE_WINDOW` goes to each window that takes part in it, and only
// those are reached.
//
// `owners` and `close` each open a connection of their own to the display
// named by DISPLAY and close it before they return (about ten round trips):
// any thread. A `Follower` keeps one connection and answers again only when
// the window manager's list changes.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace sorvel::kit::X11Windows {

// A Wayland session: its compositor shows its own clients' windows to no X
// server, so which processes have windows cannot be told.
bool waylandSession();

// The processes with a window a close request reaches now. None when that
// cannot be told: no display, a Wayland session (whose own windows the X
// server never sees), no window manager's list of clients, or a window
// without `_NET_WM_PID` on a server without the X Resource extension.
std::optional<std::set<std::int32_t>> owners();

// Asks every window of the processes `pids` to close; returns those of
// `pids` a request reached, in ascending order.
std::vector<std::int32_t> close(const std::vector<std::int32_t>& pids);

// Follows the windows from the thread it lives on (its event loop): tells
// `told` what `owners` would answer at once, and again whenever the window
// manager's list of clients (or what it supports) changes, on one
// connection of its own that hears of the change from the server. Without
// a display, or once the server has gone, it tells "cannot be told" and
// stops.
class Follower : public QObject {
 public:
  using Told = std::function<void(std::optional<std::set<std::int32_t>>)>;
  explicit Follower(Told told, QObject* parent = nullptr);
  ~Follower() override;

 private:
  struct Connection;
  void listen();
  void tell();
  std::unique_ptr<Connection> c_;
  Told told_;
};

}  // namespace sorvel::kit::X11Windows
