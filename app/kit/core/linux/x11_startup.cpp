#include "kit/core/linux/x11_startup.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sorvel::kit::X11Startup {

namespace {

// One connection to the display, for one call.
class Display {
 public:
  Display() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    int screenNumber = 0;
    c_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (screens.rem) root_ = screens.data->root;
  }
  ~Display() {
    if (!c_) return;
    // A round trip before hanging up: the server has then taken every
    // request, which a connection closed at once could lose.
    if (root_) std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    xcb_disconnect(c_);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool ok() const { return root_ != 0; }
  xcb_connection_t* connection() const { return c_; }
  xcb_window_t root() const { return root_; }

  xcb_atom_t atom(const char* name) const {
    auto* answer =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(answer);
    return a;
  }

  void send(xcb_window_t about, xcb_atom_t type, std::uint8_t format, const void* data, std::uint32_t mask) const {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = format;
    event.window = about;
    event.type = type;
    std::memcpy(event.data.data8, data, sizeof event.data.data8);
    xcb_send_event(c_, 0, root_, mask, reinterpret_cast<const char*>(&event));
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

// A value of the startup notification protocol, quoted: a space, a quote or
// a backslash in it would otherwise end it or change it.
QByteArray quoted(const QString& value) {
  QByteArray out = "\"";
  for (const char c : value.toUtf8()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::uint32_t timeOf(const QString& startupId) {
  static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)"));
  std::uint32_t found = 0;
  for (QRegularExpressionMatchIterator it = time.globalMatch(startupId); it.hasNext();) {
    bool ok = false;
    const qulonglong value = it.next().captured(1).toULongLong(&ok);
    found = ok && value <= 0xFFFFFFFFull ? static_cast<std::uint32_t>(value) : 0;
  }
  return found;
}

void name(std::uint32_t window, const QString& startupId) {
  if (!window || startupId.isEmpty()) return;
  const Display display;
  if (!display.ok()) return;
  const QByteArray id = startupId.toUtf8();
  xcb_change_property(display.connection(), XCB_PROP_MODE_REPLACE, window, display.atom("_NET_STARTUP_ID"),
                      display.atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(id.size()), id.constData());
}

void complete(std::uint32_t window, const QString& startupId) {
  if (startupId.isEmpty()) return;
  const Display display;
  if (!display.ok()) return;
  xcb_connection_t* c = display.connection();

  // The message goes out in pieces of 20 bytes, the first of one type and
  // the rest of another, ended by a NUL; each names a window of the sender's.
  const xcb_window_t sender = xcb_generate_id(c);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, sender, display.root(), -100, -100, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  const QByteArray message = "remove: ID=" + quoted(startupId) + '\0';
  const xcb_atom_t begin = display.atom("_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = display.atom("_NET_STARTUP_INFO");
  for (qsizetype at = 0; at < message.size(); at += 20) {
    char piece[20] = {};
    std::memcpy(piece, message.constData() + at, static_cast<std::size_t>(std::min<qsizetype>(20, message.size() - at)));
    display.send(sender, at == 0 ? begin : more, 8, piece, XCB_EVENT_MASK_PROPERTY_CHANGE);
  }
  xcb_destroy_window(c, sender);

  if (!window) return;
  // Source 1: an application asks, for its user's action at that time.
  const std::uint32_t activate[5] = {1, timeOf(startupId), 0, 0, 0};
  display.send(window, display.atom("_NET_ACTIVE_WINDOW"), 32, activate,
               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

}  // namespace sorvel::kit::X11Startup
