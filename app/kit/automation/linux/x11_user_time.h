#pragma once
// When the user last acted in the window they are using, as the X server
// knows it: the _NET_WM_USER_TIME of the active window (or of the window it
// names for that, _NET_WM_USER_TIME_WINDOW), in X server milliseconds. None
// without an X display, an active window or a time on it.
//
// Any thread; one short connection per call.
#include <cstdint>
#include <optional>

namespace sorvel::kit::X11UserTime {

std::optional<std::uint32_t> lastUserTime();

}  // namespace sorvel::kit::X11UserTime
