// A start's token used for a window of another process's start, on the test
// program's own X server: the window is named by the start, the start's
// launch feedback is ended with the protocol's "remove" message, and the
// window manager is asked to activate the window as of the start's time.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "kit/core/linux/x11_startup.h"
#include "kit/core/linux/x_connection.h"

namespace sorvel::kit {
namespace {

// What a launcher and a window manager hear on the root window.
struct Heard {
  std::vector<QByteArray> startupMessages;            // whole, without their NUL
  std::vector<std::vector<std::uint32_t>> activations;  // each: the window, then the message's data
};

Heard listen(const XConnection& x, const std::function<void()>& act) {
  xcb_connection_t* c = x.connection();
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, x.root(), XCB_CW_EVENT_MASK, &mask);
  x.sync();
  act();
  // The calls above have made a round trip of their own: their events are
  // on the server's way here after one of ours.
  x.sync();
  const xcb_atom_t begin = x.atom("_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = x.atom("_NET_STARTUP_INFO");
  const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
  Heard heard;
  std::map<xcb_window_t, QByteArray> pieces;
  for (int i = 0; i < 100; ++i) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == begin || message->type == more) {
          QByteArray& text = pieces[message->window];
          if (message->type == begin) text.clear();
          text.append(reinterpret_cast<const char*>(message->data.data8), 20);
          if (const qsizetype end = text.indexOf('\0'); end >= 0) {
            heard.startupMessages.push_back(text.left(end));
            pieces.erase(message->window);
          }
        } else if (message->type == active) {
          heard.activations.push_back({message->window, message->data.data32[0], message->data.data32[1],
                                       message->data.data32[2]});
        }
      }
      free(event);
    }
    if (!heard.startupMessages.empty() && !heard.activations.empty()) break;
    usleep(10000);
  }
  const std::uint32_t none = 0;
  xcb_change_window_attributes(c, x.root(), XCB_CW_EVENT_MASK, &none);
  return heard;
}

TEST(Startup, TheWindowIsNamedTheStartEndedAndTheWindowActivatedAsOfItsTime) {
  const XConnection x;
  ASSERT_TRUE(x.ok());
  xcb_connection_t* c = x.connection();
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    x.screen().root_visual, 0, nullptr);
  x.sync();

  // A launcher's id with what the protocol must quote: a space, a quote, a
  // backslash; and long enough to take several pieces.
  const QString id = QStringLiteral("menu \"Sorvel\" \\ 1234-host-Sorvel-0_TIME8675309");
  X11Startup::name(window, id);
  auto* named = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, x.atom("_NET_STARTUP_ID"), x.atom("UTF8_STRING"), 0, 1024), nullptr);
  ASSERT_TRUE(named);
  EXPECT_EQ(QByteArray(static_cast<const char*>(xcb_get_property_value(named)), xcb_get_property_value_length(named)),
            id.toUtf8());
  free(named);

  const Heard heard = listen(x, [&] { X11Startup::complete(window, id); });
  EXPECT_EQ(heard.startupMessages,
            std::vector<QByteArray>{"remove: ID=\"menu \\\"Sorvel\\\" \\\\ 1234-host-Sorvel-0_TIME8675309\""});
  // From an application (1), at the start's time, no window of its own active.
  EXPECT_EQ(heard.activations, (std::vector<std::vector<std::uint32_t>>{{window, 1, 8675309, 0}}));

  // Without a start there is nothing to end, name or ask.
  const Heard nothing = listen(x, [&] {
    X11Startup::name(window, {});
    X11Startup::complete(window, {});
  });
  EXPECT_TRUE(nothing.startupMessages.empty());
  EXPECT_TRUE(nothing.activations.empty());
}

}  // namespace
}  // namespace sorvel::kit
