#include "kit/automation/linux/x11_user_time.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include "kit/core/linux/x_connection.h"

namespace sorvel::kit::X11UserTime {
namespace {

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
  const XConnection x;
  if (!x.ok()) return std::nullopt;
  xcb_connection_t* c = x.connection();
  const std::optional<std::uint32_t> active =
      value(c, x.root(), x.existingAtom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
  const std::optional<std::uint32_t> timeWindow =
      value(c, *active, x.existingAtom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
  const xcb_window_t holder = timeWindow && *timeWindow != XCB_WINDOW_NONE ? *timeWindow : *active;
  return value(c, holder, x.existingAtom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL);
}

}  // namespace sorvel::kit::X11UserTime
