#include "kit/core/linux/x11_windows.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "kit/core/linux/proc_files.h"

namespace sorvel::kit::X11Windows {

namespace {

// A reply of xcb's, freed with free() as xcb asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
  return Reply<T>(raw, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  const auto answer = reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a property reply; none when the window lacks the
// property (or it is not made of 32-bit values).
std::optional<std::vector<std::uint32_t>> values(const xcb_get_property_reply_t* answer) {
  if (!answer || answer->type == XCB_ATOM_NONE || answer->format != 32) return std::nullopt;
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(answer));
  return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(answer) / 4);
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  return xcb_get_property(c, 0, window, name, type, 0, 4096);
}

std::optional<std::vector<std::uint32_t>> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                                   xcb_atom_t type) {
  return values(reply(xcb_get_property_reply(c, askProperty(c, window, name, type), nullptr)).get());
}

// One window the window manager lists.
struct Listed {
  xcb_window_t window = 0;
  std::int32_t pid = 0;  // 0: not known
  bool deletable = false;  // takes part in WM_DELETE_WINDOW
};

// The desktop as one connection sees it.
class Desktop {
 public:
  // On a connection of its own.
  Desktop() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    int screenNumber = 0;
    owned_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(owned_)) return;
    setUp(owned_, screenNumber);
  }
  // On a connection it borrows.
  Desktop(xcb_connection_t* c, int screenNumber) { setUp(c, screenNumber); }
  ~Desktop() {
    if (owned_) xcb_disconnect(owned_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The windows listed; none without a connection or a list.
  const std::optional<std::vector<Listed>>& windows() const { return windows_; }
  // Whether the owner of every listed window could be looked for: false on
  // a server without the X Resource extension, where a window without
  // `_NET_WM_PID` may be anyone's.
  bool ownersKnown() const { return ownersKnown_; }
  // Whether a request reaches the window.
  bool reaches(const Listed& w) const { return w.pid > 0 && (managerCloses_ || w.deletable); }

  void askToClose(const Listed& w) {
    if (managerCloses_) {
      // Source 2: on the user's behalf, as a pager or task bar asks.
      send(root_, w.window, closeWindow_, {XCB_CURRENT_TIME, 2, 0, 0, 0},
           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    } else {
      send(w.window, w.window, protocols_, {deleteWindow_, XCB_CURRENT_TIME, 0, 0, 0}, XCB_EVENT_MASK_NO_EVENT);
    }
  }

  // A round trip before hanging up: the server has then taken every
  // request, which a connection closed at once could lose.
  void flush() {
    if (c_) reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

 private:
  void setUp(xcb_connection_t* c, int screenNumber) {
    c_ = c;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return;
    root_ = screens.data->root;
    protocols_ = internAtom(c_, "WM_PROTOCOLS");
    deleteWindow_ = internAtom(c_, "WM_DELETE_WINDOW");
    closeWindow_ = internAtom(c_, "_NET_CLOSE_WINDOW");
    const auto supported = property(c_, root_, internAtom(c_, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    managerCloses_ = supported && std::find(supported->begin(), supported->end(), closeWindow_) != supported->end();
    list();
  }

  void list() {
    const auto clients = property(c_, root_, internAtom(c_, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!clients) return;
    const xcb_atom_t wmPid = internAtom(c_, "_NET_WM_PID");
    // Every question first, then every answer: one wait for them all.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asked;
    for (const std::uint32_t window : *clients)
      asked.emplace_back(askProperty(c_, window, wmPid, XCB_ATOM_CARDINAL),
                         askProperty(c_, window, protocols_, XCB_ATOM_ATOM));
    std::vector<Listed> windows;
    for (std::size_t i = 0; i < clients->size(); ++i) {
      Listed w;
      w.window = (*clients)[i];
      const auto pid = values(reply(xcb_get_property_reply(c_, asked[i].first, nullptr)).get());
      if (pid && !pid->empty() && pid->front() > 0 && pid->front() <= INT32_MAX)
        w.pid = static_cast<std::int32_t>(pid->front());
      const auto offered = values(reply(xcb_get_property_reply(c_, asked[i].second, nullptr)).get());
      w.deletable = offered && std::find(offered->begin(), offered->end(), deleteWindow_) != offered->end();
      windows.push_back(w);
    }
    const auto makers = clientProcesses();
    if (!makers) {
      ownersKnown_ = std::none_of(windows.begin(), windows.end(), [](const Listed& w) { return w.pid == 0; });
    } else {
      // A window's id carries the id base of the client that made it.
      const std::uint32_t mask = xcb_get_setup(c_)->resource_id_mask;
      for (Listed& w : windows) {
        const auto maker = makers->find(w.window & ~mask);
        if (maker == makers->end() || maker->second == w.pid) continue;
        // A sandboxed program (Flatpak, a container) names itself by its id
        // inside its sandbox, which is no process here: its maker is it.
        if (w.pid == 0 || sandboxedAs(maker->second, w.pid)) w.pid = maker->second;
      }
    }
    windows_ = std::move(windows);
  }

  // Whether the process `pid` knows itself as `inner` inside a sandbox of
  // its own.
  static bool sandboxedAs(std::int32_t pid, std::int32_t inner) {
    const auto status = ProcFiles::status(QStringLiteral("/proc/") + QString::number(pid));
    return status && status->innerPid == inner;
  }

  // Each client's id base with its process, for the clients on this
  // machine; none without the X Resource extension.
  std::optional<std::map<std::uint32_t, std::int32_t>> clientProcesses() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c_, &xcb_res_id);
    if (!extension || !extension->present) return std::nullopt;
    // Client 0 stands for every client.
    const xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto answer = reply(xcb_res_query_client_ids_reply(c_, xcb_res_query_client_ids(c_, 1, &every), nullptr));
    if (!answer) return std::nullopt;  // a server of an older version of the extension
    std::map<std::uint32_t, std::int32_t> out;
    for (auto it = xcb_res_query_client_ids_ids_iterator(answer.get()); it.rem; xcb_res_client_id_value_next(&it)) {
      const xcb_res_client_id_value_t* value = it.data;
      if (!(value->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
      if (xcb_res_client_id_value_value_length(value) < 1) continue;
      const std::uint32_t pid = *xcb_res_client_id_value_value(value);
      if (pid > 0 && pid <= INT32_MAX) out.emplace(value->spec.client, static_cast<std::int32_t>(pid));
    }
    return out;
  }

  void send(xcb_window_t to, xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data,
            std::uint32_t mask) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c_, 0, to, mask, reinterpret_cast<const char*>(&event));
  }

  xcb_connection_t* owned_ = nullptr;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t protocols_ = XCB_ATOM_NONE, deleteWindow_ = XCB_ATOM_NONE, closeWindow_ = XCB_ATOM_NONE;
  bool managerCloses_ = false;
  bool ownersKnown_ = true;
  std::optional<std::vector<Listed>> windows_;
};

// The processes with a window a request reaches, as `desktop` sees them.
std::optional<std::set<std::int32_t>> ownersOn(const Desktop& desktop) {
  if (!desktop.windows() || !desktop.ownersKnown()) return std::nullopt;
  std::set<std::int32_t> out;
  for (const Listed& w : *desktop.windows())
    if (desktop.reaches(w)) out.insert(w.pid);
  return out;
}

}  // namespace

bool waylandSession() {
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

std::optional<std::set<std::int32_t>> owners() {
  if (waylandSession()) return std::nullopt;
  const Desktop desktop;
  return ownersOn(desktop);
}

std::vector<std::int32_t> close(const std::vector<std::int32_t>& pids) {
  Desktop desktop;
  if (!desktop.windows()) return {};
  const std::set<std::int32_t> wanted(pids.begin(), pids.end());
  std::set<std::int32_t> reached;
  for (const Listed& w : *desktop.windows()) {
    if (!wanted.contains(w.pid) || !desktop.reaches(w)) continue;
    desktop.askToClose(w);
    reached.insert(w.pid);
  }
  desktop.flush();
  return {reached.begin(), reached.end()};
}

struct Follower::Connection {
  xcb_connection_t* c = nullptr;
  int screen = 0;
  xcb_window_t root = 0;
  xcb_atom_t clientList = XCB_ATOM_NONE, supported = XCB_ATOM_NONE;
  QSocketNotifier* notifier = nullptr;
};

Follower::Follower(Told told, QObject* parent) : QObject(parent), c_(std::make_unique<Connection>()), told_(std::move(told)) {
  listen();
}

Follower::~Follower() {
  delete c_->notifier;
  if (c_->c) xcb_disconnect(c_->c);
}

void Follower::listen() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return told_(std::nullopt);
  c_->c = xcb_connect(nullptr, &c_->screen);
  if (xcb_connection_has_error(c_->c)) return told_(std::nullopt);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_->c));
  for (int i = 0; i < c_->screen && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return told_(std::nullopt);
  c_->root = screens.data->root;
  // Word of every change of the root window's properties, where the window
  // manager keeps its list.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c_->c, c_->root, XCB_CW_EVENT_MASK, &mask);
  c_->clientList = internAtom(c_->c, "_NET_CLIENT_LIST");
  c_->supported = internAtom(c_->c, "_NET_SUPPORTED");
  c_->notifier = new QSocketNotifier(xcb_get_file_descriptor(c_->c), QSocketNotifier::Read);
  connect(c_->notifier, &QSocketNotifier::activated, this, [this] { tell(); });
  Desktop desktop(c_->c, c_->screen);
  told_(ownersOn(desktop));
  tell();  // what came meanwhile
}

void Follower::tell() {
  for (;;) {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_->c)) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        changed = changed || (property->window == c_->root &&
                              (property->atom == c_->clientList || property->atom == c_->supported));
      }
      std::free(event);
    }
    if (xcb_connection_has_error(c_->c)) {
      c_->notifier->setEnabled(false);
      return told_(std::nullopt);
    }
    if (!changed) return;
    // What changes while it is read is heard of at the next turn.
    Desktop desktop(c_->c, c_->screen);
    told_(ownersOn(desktop));
  }
}

}  // namespace sorvel::kit::X11Windows
