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
// Each call opens a connection of its own to the display named by DISPLAY
// and closes it before it returns. Any thread.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace sorvel::kit::X11Windows {

// The processes with a window a close request reaches now. None when that
// cannot be told: no display, a Wayland session (whose own windows the X
// server never sees), no window manager's list of clients, or a window
// without `_NET_WM_PID` on a server without the X Resource extension.
std::optional<std::set<std::int32_t>> owners();

// Asks every window of the processes `pids` to close; returns those of
// `pids` a request reached, in ascending order.
std::vector<std::int32_t> close(const std::vector<std::int32_t>& pids);

}  // namespace sorvel::kit::X11Windows
