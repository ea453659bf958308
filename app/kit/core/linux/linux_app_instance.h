#pragma once
// The desktop's one copy per history store (see app_instance.h).
//
// The hold: a lock (flock) on the file beside the store
// (AppInstance::lockPath: "Sorvel.store.lock" beside "Sorvel.store"), taken
// by the copy that runs and kept until its process ends. The system lets it
// go then, however the process ends, so a crashed copy's file holds
// nothing. The file is this user's own (one of another user's, as in a
// shared folder, is not trusted) and stays when the copy ends: a start
// waiting on it would otherwise lock a file that is no longer there.
//
// The hand-over: the copy that holds the lock listens on a socket in the
// abstract namespace under a name of its own making, random, and writes
// that name into the lock's file. Nothing lies beside the store but the
// lock, so a store's folder where no socket can live (a FAT drive, a
// network share) holds and hands over alike, however long its path. A
// later start that finds the lock held reads the name there and connects;
// each side makes sure the other is a process of this user's. The start
// writes one line of JSON with its token and reads one line back: "ok" once
// the window came forward, or "ending" and the job it waits for ("ending
// tweak-apply") from a copy that quits, which then keeps the connection
// open until its process has ended: the start hears that end as the
// connection closing.
//
// A later start waits for an answer at most `answerMs` (a copy still
// starting answers once its event loop runs). Nothing spins: the start
// sleeps in poll(), or 50 ms at a time while the holder of the lock is not
// listening yet; one that is still not listening after two seconds never
// will, and does not answer. The wait for a quitting copy's end goes
// through the event loop (`whenEnded`), at most `endingMs` from the first
// time it said it quits.
//
// The token is then used as each desktop asks: a Wayland desktop's is handed
// to the toolkit for the window's activation (XDG_ACTIVATION_TOKEN, taken
// out again after), an X desktop's names the window and activates it
// (x11_startup.h).
//
// Main thread only; a test may claim from a thread of its own, as a start
// in another process would.
#include <QDeadlineTimer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/app_instance.h"

class QSocketNotifier;
class QTimer;

namespace sorvel::kit {

class LinuxAppInstance final : public AppInstance {
 public:
  struct Options {
    // The lock's file: AppInstance::lockPath(Store::url()) unless given,
    // with a temporary store's folder made first, as opening it would.
    QString lock;
    int answerMs = 25000;
    int endingMs = 25000;
  };

  LinuxAppInstance();
  explicit LinuxAppInstance(Options options);
  ~LinuxAppInstance() override;
  LinuxAppInstance(const LinuxAppInstance&) = delete;
  LinuxAppInstance& operator=(const LinuxAppInstance&) = delete;

  Claim claim(const LaunchToken& token) override;
  QString endingJob() const override { return endingJob_; }
  void whenEnded(std::function<void(bool ended)> ended) override;
  std::optional<Unheld> unheld() const override { return unheld_; }
  void onRequest(NativeWindow window, std::function<void()> show) override;
  void quitting(std::function<QString()> awaitedJob) override;
  void release() override;

  // This process's token, from the environment the desktop gave it. Read
  // before the toolkit starts: it takes them out.
  static LaunchToken launchToken();

 private:
  enum class Heard;
  bool openLock();
  Heard ask(const QByteArray& request, const QDeadlineTimer& answerBy);
  void hold();
  bool listen();
  void accept();
  void readFrom(int client);
  bool deliver(const LaunchToken& token);
  void stopWaiting();

  Options options_;
  NativeWindow window_;
  std::function<void()> show_;
  std::function<QString()> awaitedJob_;
  bool quitting_ = false;
  std::optional<Unheld> unheld_;
  // The lock's file, open.
  int lockFd_ = -1;
  // A start's hold on a copy that said it ends: the connection, what it
  // waits for, and the end of the wait, from the first time it said so.
  int endingFd_ = -1;
  QString endingJob_;
  std::optional<QDeadlineTimer> endBy_;
  std::unique_ptr<QSocketNotifier> ending_;
  std::unique_ptr<QTimer> overdue_;
  // Held: the socket, the requests being read and those answered "ending".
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
