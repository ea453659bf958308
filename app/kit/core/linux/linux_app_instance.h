#pragma once
// The desktop's one copy per user data (see app_instance.h).
//
// One rule holds the user data, whatever the environment: a lock (flock) on
// "sorvel-<identity>.lock" in the lock folder (`defaultLockFolder`), taken by
// the copy that runs and kept until its process ends. The system lets it go
// then, however the process ends, so a crashed copy's file holds nothing.
//
// The bus and the socket only hand a later start's request to that copy:
//  - It always listens on the socket "sorvel-<identity>.socket" beside the
//    lock (reached through this process's open folder where its path is
//    too long for a socket's address). A start writes one line of JSON with
//    its token there and reads one line back: "ok" once the window came
//    forward, or "ending" from a copy that quits, which then keeps the
//    connection open until its process has ended.
//  - With a session bus it also owns the name `busName(identity)` (queued
//    behind an owner that has not let it go yet) and serves there the
//    freedesktop `org.freedesktop.Application` interface, at the object path
//    the name gives (QuitReach::objectPath). A later start with a bus calls
//    its `Activate` with the start's token in the platform data
//    ("desktop-startup-id", "activation-token"), as the desktop's own
//    launchers ask a running application to show itself; a copy that quits
//    answers with the error `endingError`, and the start goes on to the
//    socket to wait for its end.
//
// A later start that finds the lock held asks on the bus where the name has
// an owner, else (or where that owner serves nothing) on the socket. It
// waits for an answer at most `answerMs` (a copy still starting answers
// once its event loop runs), and for a copy that answered it is ending,
// until that copy's process has ended, at most `endingMs`. Then it takes the
// lock and runs, or hands its request to the start that took it first.
// Nothing spins: the start sleeps in poll() or in the bus call, or 50 ms at
// a time while the holder of the lock is not listening yet; one that is
// still not listening after two seconds never will, and does not answer.
//
// The token is then used as each desktop asks: a Wayland desktop's is handed
// to the toolkit for the window's activation (XDG_ACTIVATION_TOKEN, taken
// out again after), an X desktop's names the window and activates it
// (x11_startup.h).
//
// Main thread only.
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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
    // The folder of the lock and the socket: defaultLockFolder() unless
    // given; empty: none.
    std::optional<QString> lockFolder;
    int answerMs = 25000;
    int endingMs = 25000;
  };

  // The error a copy that quits answers `Activate` with.
  static inline const QString endingError = QStringLiteral("com.sorvel.app.Error.Ending");

  LinuxAppInstance();
  explicit LinuxAppInstance(Options options);
  ~LinuxAppInstance() override;
  LinuxAppInstance(const LinuxAppInstance&) = delete;
  LinuxAppInstance& operator=(const LinuxAppInstance&) = delete;

  Claim claim(const LaunchToken& token) override;
  void onRequest(NativeWindow window, std::function<void()> show) override;
  void quitting() override;
  void release() override;

  // This process's token, from the environment the desktop gave it. Read
  // before the toolkit starts: it takes them out.
  static LaunchToken launchToken();
  // The bus name of the copy that holds the user data `identity`.
  static QString busName(const QString& identity);
  // The lock and the socket in `folder`.
  static QString lockPath(const QString& folder, const QString& identity);
  static QString socketPath(const QString& folder, const QString& identity);
  // The first of these that is a folder of this user's own that nobody else
  // may write in: the user's runtime folder (XDG_RUNTIME_DIR); the one the
  // login session makes for the user (/run/user/<uid>), so that a start
  // without the variable meets one with it; the folder of the settings
  // file, made if missing, which every start on the same user data shares.
  // Empty when none is.
  static QString defaultLockFolder();

  // A request arrived: the window comes forward; false, and nothing shown,
  // once the application quits. Also the bus object's.
  bool deliver(const LaunchToken& token);

 private:
  enum class Heard;
  bool openLock();
  void hold();
  Heard askOnBus(const LaunchToken& token, const QDeadlineTimer& answerBy);
  Heard askOnSocket(const QByteArray& request, const QDeadlineTimer& answerBy);
  Heard waitForEnd(int connection);
  bool listen();
  void serveOnBus();
  void accept();
  void readFrom(int client);

  Options options_;
  QString identity_;
  QString folder_;
  NativeWindow window_;
  std::function<void()> show_;
  bool quitting_ = false;
  // The lock folder, open; the lock's file.
  int folderFd_ = -1;
  int lockFd_ = -1;
  // A start's wait for a copy that said it ends, from the first time it said so.
  std::optional<QDeadlineTimer> endBy_;
  // Held: the name on the bus and the object serving it; the socket, the
  // requests being read and those answered "ending".
  QString heldName_;
  std::unique_ptr<ApplicationObject> object_;
  int listenFd_ = -1;
  std::unique_ptr<QSocketNotifier> listening_;
  struct Client {
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray read;
  };
  std::map<int, Client> clients_;
  std::vector<int> toldEnding_;
};

}  // namespace sorvel::kit
