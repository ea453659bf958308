#include "kit/automation/linux/x11_user_time.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace sorvel::kit::X11UserTime {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return a;
}

// The first 32-bit value of the property; none when it is missing.
std::optional<std::uint32_t> value(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  if (name == XCB_ATOM_NONE) return std::nullopt;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1), nullptr);
  std::optional<std::uint32_t> out;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    out = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  free(reply);
  return out;
}

}  // namespace

std::optional<std::uint32_t> lastUserTime() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return std::nullopt;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display, &screenNumber);
  std::optional<std::uint32_t> time;
  if (!xcb_connection_has_error(c)) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (screens.rem) {
      const std::optional<std::uint32_t> active =
          value(c, screens.data->root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
      if (active && *active != XCB_WINDOW_NONE) {
        const std::optional<std::uint32_t> timeWindow =
            value(c, *active, atom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
        const xcb_window_t holder = timeWindow && *timeWindow != XCB_WINDOW_NONE ? *timeWindow : *active;
        time = value(c, holder, atom(c, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL);
      }
    }
  }
  xcb_disconnect(c);
  return time;
}

}  // namespace sorvel::kit::X11UserTime
