#pragma once
// The tests' own look at the X server they run on: a connection of their own
// that records what the server does with the top-level windows (made, moved
// or resized, mapped, unmapped), reads what a window says of itself, asks a
// window to close as a window manager's close button does, gives a window
// the focus and types keys into it, and can stand in for the desktop's
// system tray (which then records the icons that ask to be docked in it).
// There is no window manager: a window is where its client puts it, and a
// newly mapped or raised window is on top. A window the
// toolkit closes is gone (Qt destroys its X window); shown again, it is
// another X window.
#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRect>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "kit/core/linux/x_connection.h"

namespace sorvel::testing {

class XDisplay : public kit::XConnection {
 public:
  struct Change {
    enum Kind { made, configured, mapped, unmapped, destroyed };
    xcb_window_t window;
    Kind kind;
    QRect geometry;  // made and configured
    std::optional<std::uint32_t> pid = {};  // mapped: the process the window named then (_NET_WM_PID)
  };

  XDisplay() {
    if (!ok()) return;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root(), XCB_CW_EVENT_MASK, &mask);
    sync();
  }

  // A round trip, then what the server has told since the last reading.
  void poll() {
    sync();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      take(event);
      std::free(event);
    }
  }
  const std::vector<Change>& changes() const { return changes_; }
  // The icon windows that asked the stand-in tray to dock them, in order.
  const std::vector<xcb_window_t>& dockRequests() const { return docked_; }

  // Reads, with this process's event loop running (a process it started is
  // seen to end there), until `done` holds or `limitMs` have passed; whether
  // it holds. `limitMs` only guards against what never happens.
  bool until(const std::function<bool()>& done, int limitMs = 30000) {
    const QDeadlineTimer deadline(limitMs);
    for (;;) {
      poll();
      if (done()) return true;
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
  }

  // The top-level windows, bottom to top.
  std::vector<xcb_window_t> stacking() const {
    std::vector<xcb_window_t> out;
    if (auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root()), nullptr)) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      out.assign(children, children + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
    return out;
  }
  bool viewable(xcb_window_t window) const {
    auto* attributes = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return shown;
  }
  QRect geometry(xcb_window_t window) const {
    auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
    const QRect rect = g ? QRect(g->x, g->y, g->width, g->height) : QRect();
    std::free(g);
    return rect;
  }
  // A window's 32-bit property value, when it has one.
  std::optional<std::uint32_t> cardinal(xcb_window_t window, const char* name, xcb_atom_t type) const {
    auto* answer = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom(name), type, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    if (answer && answer->format == 32 && xcb_get_property_value_length(answer) >= 4)
      value = *static_cast<const std::uint32_t*>(xcb_get_property_value(answer));
    std::free(answer);
    return value;
  }
  // A window's text property, as its bytes; empty when it has none.
  QByteArray text(xcb_window_t window, const char* name) const {
    auto* answer = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom(name), XCB_ATOM_ANY, 0, 4096), nullptr);
    QByteArray value;
    if (answer && answer->format == 8)
      value = QByteArray(static_cast<const char*>(xcb_get_property_value(answer)), xcb_get_property_value_length(answer));
    std::free(answer);
    return value;
  }
  std::optional<std::uint32_t> pidOf(xcb_window_t window) const {
    return cardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
  }
  std::optional<xcb_window_t> transientFor(xcb_window_t window) const {
    return cardinal(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
  }
  // The top-level windows of process `pid` shown now.
  std::vector<xcb_window_t> shownWindowsOf(std::uint32_t pid) const {
    std::vector<xcb_window_t> out;
    for (const xcb_window_t window : stacking())
      if (pidOf(window) == pid && viewable(window)) out.push_back(window);
    return out;
  }

  // Asks `window` to close, as a window manager's close button does.
  void askToClose(xcb_window_t window) {
    send(window, window, atom("WM_PROTOCOLS"), {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0},
         XCB_EVENT_MASK_NO_EVENT);
    sync();
  }

  // Minimises `window` as a window manager does (its WM_STATE iconic, then
  // unmapped), for a client that asked or a user's click on its button.
  void iconify(xcb_window_t window) {
    const std::uint32_t iconic[2] = {3, 0};  // IconicState, no icon window
    const xcb_atom_t state = atom("WM_STATE");
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, state, state, 32, 2, iconic);
    xcb_unmap_window(c_, window);
    sync();
  }

  // A plain window over `rect`, mapped on top of every other.
  xcb_window_t cover(const QRect& rect) {
    const xcb_window_t window = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root(), static_cast<std::int16_t>(rect.x()),
                      static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
                      static_cast<std::uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen().root_visual, 0, nullptr);
    xcb_map_window(c_, window);
    poll();
    return window;
  }

  // Gives `window` the keyboard's focus, as a window manager does for the
  // window the user clicks.
  void focus(xcb_window_t window) {
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
  }

  // Keys by the symbol they type, and the modifiers' masks.
  static constexpr xcb_keysym_t keyReturn = 0xff0d;
  static constexpr std::uint16_t control = XCB_MOD_MASK_CONTROL;
  // Presses and lets go of the key that types `keysym` (a Latin-1 character
  // types its own code) with `modifiers` held, sent to `window` as a client
  // sends it; nothing when no key types it.
  void type(xcb_window_t window, xcb_keysym_t keysym, std::uint16_t modifiers = 0) {
    const std::optional<xcb_keycode_t> code = keycodeOf(keysym);
    if (!code) return;
    for (const std::uint8_t kind : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
      xcb_key_press_event_t event{};
      event.response_type = kind;
      event.detail = *code;
      event.time = XCB_CURRENT_TIME;
      event.root = root();
      event.event = window;
      event.child = XCB_NONE;
      event.state = modifiers;
      event.same_screen = 1;
      xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    sync();
  }

  // Puts `window` above every other.
  void raise(xcb_window_t window) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
  }

  // Becomes the desktop's system tray for as long as this lives: owns its
  // selection and says so, as a panel's tray does.
  void standInForTray() {
    tray_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, tray_, root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen().root_visual, 0, nullptr);
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(c_, tray_, selection, XCB_CURRENT_TIME);
    send(root(), root(), atom("MANAGER"), {XCB_CURRENT_TIME, selection, tray_, 0, 0}, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    sync();
  }

 private:
  std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) const {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    std::optional<xcb_keycode_t> code;
    if (map) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
      for (int i = 0; i < count * map->keysyms_per_keycode && !code; ++i)
        if (syms[i] == keysym) code = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
      std::free(map);
    }
    return code;
  }

  void take(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_CREATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        if (e->parent == root()) changes_.push_back({e->window, Change::made, QRect(e->x, e->y, e->width, e->height)});
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->event == root())
          changes_.push_back({e->window, Change::configured, QRect(e->x, e->y, e->width, e->height)});
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (e->event == root()) changes_.push_back({e->window, Change::mapped, {}, pidOf(e->window)});
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (e->event == root()) changes_.push_back({e->window, Change::unmapped, {}});
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (e->event == root()) changes_.push_back({e->window, Change::destroyed, {}});
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // SYSTEM_TRAY_REQUEST_DOCK (0), naming the icon's window.
        if (tray_ && e->window == tray_ && e->type == atom("_NET_SYSTEM_TRAY_OPCODE") && e->data.data32[1] == 0)
          docked_.push_back(e->data.data32[2]);
        break;
      }
      default: break;
    }
  }

  xcb_connection_t* const c_ = connection();
  xcb_window_t tray_ = 0;
  std::vector<Change> changes_;
  std::vector<xcb_window_t> docked_;
};

}  // namespace sorvel::testing
