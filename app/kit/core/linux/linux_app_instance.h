#pragma once
// The desktop's one copy per user data (see app_instance.h).
//
// With a session bus, the copy that holds the user data owns a name of its
// own on it, `busName(identity)`: the bus gives a name to one connection at
// a time and takes it back when its process ends, however it ends. There it
// serves the freedesktop `org.freedesktop.Application` interface, at the
// object path the name gives (QuitReach::objectPath); a later start
// calls its `Activate` with the start's token in the platform data
// ("desktop-startup-id", "activation-token"), as the desktop's own
// launchers ask a running application to show itself.
//
// Without a session bus, the copy holds a lock on "sorvel-<identity>.lock"
// in the user's runtime folder (the system lets it go when the process
// ends, however it ends, so a crashed copy's file holds nothing) and listens
// on the socket "sorvel-<identity>.socket" beside it; a later start writes
// its request there, one line of JSON with the token, and waits for "ok".
//
// A later start waits for the running copy's answer at most `answerMs`: a
// copy still starting answers once its event loop runs. A copy that ends
// meanwhile leaves the user data to the start, which then runs.
//
// The token is then used as each desktop asks: a Wayland desktop's is handed
// to the toolkit for the window's activation (XDG_ACTIVATION_TOKEN, taken
// out again after), an X desktop's names the window and activates it
// (x11_startup.h).
//
// Main thread only.
#include <QDBusConnection>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "kit/core/app_instance.h"

class QSocketNotifier;

namespace sorvel::kit {

class ApplicationObject;

class LinuxAppInstance final : public AppInstance {
 public:
  struct Options {
    // AppInstance::identity() when empty.
    QString identity;
    // The session bus unless given; one not connected: no bus.
    std::optional<QDBusConnection> bus;
    // The user's runtime folder (XDG_RUNTIME_DIR, as the toolkit checks it)
    // unless given; empty: none.
    std::optional<QString> runtimeFolder;
    int answerMs = 25000;
  };

  LinuxAppInstance();
  explicit LinuxAppInstance(Options options);
  ~LinuxAppInstance() override;
  LinuxAppInstance(const LinuxAppInstance&) = delete;
  LinuxAppInstance& operator=(const LinuxAppInstance&) = delete;

  Claim claim(const LaunchToken& token) override;
  void onRequest(NativeWindow window, std::function<void()> show) override;
  void release() override;

  // This process's token, from the environment the desktop gave it. Read
  // before the toolkit starts: it takes them out.
  static LaunchToken launchToken();
  // The bus name of the copy that holds the user data `identity`.
  static QString busName(const QString& identity);
  // The lock and the socket in `runtimeFolder`.
  static QString lockPath(const QString& runtimeFolder, const QString& identity);
  static QString socketPath(const QString& runtimeFolder, const QString& identity);

  // A request arrived: the window comes forward. Also the bus object's.
  void deliver(const LaunchToken& token);

 private:
  Claim claimOnBus(const LaunchToken& token);
  Claim claimByLock(const LaunchToken& token);
  bool listen();
  void accept();
  void readFrom(int client);

  Options options_;
  QString identity_;
  NativeWindow window_;
  std::function<void()> show_;
  // Held on the bus: the name and the object serving it.
  QString heldName_;
  std::unique_ptr<ApplicationObject> object_;
  // Held by the lock: its file, the socket and the requests being read.
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::unique_ptr<QSocketNotifier> listening_;
  struct Client {
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray read;
  };
  std::map<int, Client> clients_;
};

}  // namespace sorvel::kit
