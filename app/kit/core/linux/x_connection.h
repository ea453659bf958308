#pragma once
// One connection to the X server that DISPLAY names, for whatever talks to
// the X desktop: the screen it names (its root window and visual), atoms by
// name, and client messages as a window manager or a launcher expects them.
//
// Without DISPLAY, or where the server cannot be reached, it is not `ok()`
// and has no root; every call but `ok()` then wants a connection and must
// not be made. Before it hangs up it makes a round trip, so that the server
// has taken every request it was sent (a connection closed at once could
// lose them). One thread at a time.
#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace sorvel::kit {

class XConnection {
 public:
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // Connected, with the screen DISPLAY names found.
  bool ok() const { return root_ != 0; }
  xcb_connection_t* connection() const { return c_; }
  const xcb_screen_t& screen() const { return *screen_; }
  xcb_window_t root() const { return root_; }

  // The atom named `name`, made if the server has none yet; XCB_ATOM_NONE
  // when the server does not answer.
  xcb_atom_t atom(const char* name) const;
  // The atom named `name` where the server knows it already, else
  // XCB_ATOM_NONE: for reading what another client may have written.
  xcb_atom_t existingAtom(const char* name) const;

  // Sends `to` (with `mask`: the root window's listeners, say) a client
  // message of type `type` about the window `about`, of five 32-bit values.
  void send(xcb_window_t to, xcb_window_t about, xcb_atom_t type, const std::array<std::uint32_t, 5>& data,
            std::uint32_t mask) const;
  // The same with twenty bytes.
  void sendBytes(xcb_window_t to, xcb_window_t about, xcb_atom_t type, const std::array<char, 20>& data,
                 std::uint32_t mask) const;

  // A round trip: the server has taken every request sent before it, and
  // its events about them are on their way.
  void sync() const;

 private:
  xcb_atom_t intern(const char* name, bool onlyIfExists) const;

  xcb_connection_t* c_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace sorvel::kit
