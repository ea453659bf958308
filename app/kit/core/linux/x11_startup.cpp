#include "kit/core/linux/x11_startup.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstring>

#include "kit/core/linux/x_connection.h"

namespace sorvel::kit::X11Startup {

namespace {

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
  const XConnection display;
  if (!display.ok()) return;
  const QByteArray id = startupId.toUtf8();
  xcb_change_property(display.connection(), XCB_PROP_MODE_REPLACE, window, display.atom("_NET_STARTUP_ID"),
                      display.atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(id.size()), id.constData());
}

void complete(std::uint32_t window, const QString& startupId) {
  if (startupId.isEmpty()) return;
  const XConnection display;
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
    std::array<char, 20> piece{};
    std::memcpy(piece.data(), message.constData() + at,
                static_cast<std::size_t>(std::min<qsizetype>(20, message.size() - at)));
    display.sendBytes(display.root(), sender, at == 0 ? begin : more, piece, XCB_EVENT_MASK_PROPERTY_CHANGE);
  }
  xcb_destroy_window(c, sender);

  if (!window) return;
  // Source 1: an application asks, for its user's action at that time.
  display.send(display.root(), window, display.atom("_NET_ACTIVE_WINDOW"), {1, timeOf(startupId), 0, 0, 0},
               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

}  // namespace sorvel::kit::X11Startup
