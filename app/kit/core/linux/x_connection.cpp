#include "kit/core/linux/x_connection.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sorvel::kit {

XConnection::XConnection() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
  int screenNumber = 0;
  c_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c_)) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return;
  screen_ = screens.data;
  root_ = screen_->root;
}

XConnection::~XConnection() {
  if (!c_) return;
  if (ok()) sync();
  xcb_disconnect(c_);
}

xcb_atom_t XConnection::atom(const char* name) const { return intern(name, false); }

xcb_atom_t XConnection::existingAtom(const char* name) const { return intern(name, true); }

xcb_atom_t XConnection::intern(const char* name, bool onlyIfExists) const {
  auto* answer = xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(answer);
  return a;
}

namespace {

xcb_client_message_event_t message(xcb_window_t about, xcb_atom_t type, std::uint8_t format) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = format;
  event.window = about;
  event.type = type;
  return event;
}

}  // namespace

void XConnection::send(xcb_window_t to, xcb_window_t about, xcb_atom_t type, const std::array<std::uint32_t, 5>& data,
                       std::uint32_t mask) const {
  xcb_client_message_event_t event = message(about, type, 32);
  std::copy(data.begin(), data.end(), event.data.data32);
  xcb_send_event(c_, 0, to, mask, reinterpret_cast<const char*>(&event));
}

void XConnection::sendBytes(xcb_window_t to, xcb_window_t about, xcb_atom_t type, const std::array<char, 20>& data,
                            std::uint32_t mask) const {
  xcb_client_message_event_t event = message(about, type, 8);
  std::memcpy(event.data.data8, data.data(), data.size());
  xcb_send_event(c_, 0, to, mask, reinterpret_cast<const char*>(&event));
}

void XConnection::sync() const { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

}  // namespace sorvel::kit
