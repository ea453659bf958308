#include "kit/core/linux/x11_windows.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "kit/core/linux/proc_files.h"
#include "kit/core/linux/x_connection.h"

namespace sorvel::kit::X11Windows {

namespace {

// A reply of xcb's, freed with free() as xcb asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
  return Reply<T>(raw, &std::free);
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

// The desktop as the connection `x` sees it.
class Desktop {
 public:
  explicit Desktop(const XConnection& x) : x_(x), c_(x.connection()), root_(x.root()) {
    if (x_.ok()) setUp();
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

  void askToClose(const Listed& w) const {
    if (managerCloses_) {
      // Source 2: on the user's behalf, as a pager or task bar asks.
      x_.send(root_, w.window, closeWindow_, {XCB_CURRENT_TIME, 2, 0, 0, 0},
              XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    } else {
      x_.send(w.window, w.window, protocols_, {deleteWindow_, XCB_CURRENT_TIME, 0, 0, 0}, XCB_EVENT_MASK_NO_EVENT);
    }
  }

 private:
  void setUp() {
    protocols_ = x_.atom("WM_PROTOCOLS");
    deleteWindow_ = x_.atom("WM_DELETE_WINDOW");
    closeWindow_ = x_.atom("_NET_CLOSE_WINDOW");
    const auto supported = property(c_, root_, x_.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    managerCloses_ = supported && std::find(supported->begin(), supported->end(), closeWindow_) != supported->end();
    list();
  }

  void list() {
    const auto clients = property(c_, root_, x_.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!clients) return;
    const xcb_atom_t wmPid = x_.atom("_NET_WM_PID");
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

  const XConnection& x_;
  xcb_connection_t* c_;
  xcb_window_t root_;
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
  const XConnection x;
  return ownersOn(Desktop(x));
}

std::vector<std::int32_t> close(const std::vector<std::int32_t>& pids) {
  // Its round trip before hanging up makes sure the requests are taken.
  const XConnection x;
  const Desktop desktop(x);
  if (!desktop.windows()) return {};
  const std::set<std::int32_t> wanted(pids.begin(), pids.end());
  std::set<std::int32_t> reached;
  for (const Listed& w : *desktop.windows()) {
    if (!wanted.contains(w.pid) || !desktop.reaches(w)) continue;
    desktop.askToClose(w);
    reached.insert(w.pid);
  }
  return {reached.begin(), reached.end()};
}

struct Follower::Connection {
  XConnection x;
  xcb_atom_t clientList = XCB_ATOM_NONE, supported = XCB_ATOM_NONE;
  QSocketNotifier* notifier = nullptr;
};

Follower::Follower(Told told, QObject* parent) : QObject(parent), c_(std::make_unique<Connection>()), told_(std::move(told)) {
  listen();
}

Follower::~Follower() { delete c_->notifier; }

void Follower::listen() {
  const XConnection& x = c_->x;
  if (!x.ok()) return told_(std::nullopt);
  // Word of every change of the root window's properties, where the window
  // manager keeps its list.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(x.connection(), x.root(), XCB_CW_EVENT_MASK, &mask);
  c_->clientList = x.atom("_NET_CLIENT_LIST");
  c_->supported = x.atom("_NET_SUPPORTED");
  c_->notifier = new QSocketNotifier(xcb_get_file_descriptor(x.connection()), QSocketNotifier::Read);
  connect(c_->notifier, &QSocketNotifier::activated, this, [this] { tell(); });
  told_(ownersOn(Desktop(x)));
  tell();  // what came meanwhile
}

void Follower::tell() {
  const XConnection& x = c_->x;
  for (;;) {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.connection())) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        changed = changed || (property->window == x.root() &&
                              (property->atom == c_->clientList || property->atom == c_->supported));
      }
      std::free(event);
    }
    if (xcb_connection_has_error(x.connection())) {
      c_->notifier->setEnabled(false);
      return told_(std::nullopt);
    }
    if (!changed) return;
    // What changes while it is read is heard of at the next turn.
    told_(ownersOn(Desktop(x)));
  }
}

}  // namespace sorvel::kit::X11Windows
