#include "kit/core/linux/linux_app_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kit/core/history.h"
#include "kit/core/linux/x11_startup.h"
#include "kit/core/quitting.h"

namespace sorvel::kit {

namespace {

const QString startupIdKey = QStringLiteral("desktop-startup-id");
const QString activationTokenKey = QStringLiteral("activation-token");

// The longest request line read; a token is a few dozen bytes.
constexpr qsizetype requestMax = 16 * 1024;
// A copy listens as soon as it holds the lock: one not listening this long
// after a start first found nobody there never will.
constexpr int notListeningMs = 2000;
constexpr int retryMs = 50;

// The name a copy listens under: "sorvel-" and 32 hexadecimal digits, as
// the lock's file holds it, on a line of its own.
constexpr QByteArrayView namePrefix = "sorvel-";
constexpr qsizetype nameDigits = 32;
// The longest job name an "ending" answer carries.
constexpr qsizetype jobMax = 64;

QByteArray requestLine(const LaunchToken& token) {
  const QJsonObject request{{startupIdKey, token.startupId}, {activationTokenKey, token.activationToken}};
  return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

LaunchToken tokenOf(const QByteArray& line) {
  const QJsonObject request = QJsonDocument::fromJson(line).object();
  return {request.value(startupIdKey).toString(), request.value(activationTokenKey).toString()};
}

bool onlyOf(QByteArrayView text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), allowed);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isJobChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

QByteArray newName() {
  quint32 random[nameDigits / 8];
  QRandomGenerator::system()->fillRange(random);
  return namePrefix.toByteArray() + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
}

// The name the holder of the lock `lockFd` wrote there; empty while it has
// written none.
QByteArray writtenName(int lockFd) {
  char bytes[128];
  const ssize_t n = ::pread(lockFd, bytes, sizeof bytes, 0);
  if (n <= 0) return {};
  QByteArray name(bytes, n);
  const qsizetype end = name.indexOf('\n');
  if (end < 0) return {};  // being written
  name.truncate(end);
  const bool valid = name.size() == namePrefix.size() + nameDigits && name.startsWith(namePrefix) &&
                     onlyOf(QByteArrayView(name).sliced(namePrefix.size()), isHexDigit);
  return valid ? name : QByteArray();
}

// The abstract socket address `name`, and its length.
socklen_t address(const QByteArray& name, sockaddr_un& out) {
  out = {};
  out.sun_family = AF_UNIX;
  std::memcpy(out.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(name.size()));
}

// The process at the other end of the connection `fd` is one of this user's:
// any user may reach a name in the abstract namespace.
bool fromThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

int remaining(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

// Waits until `fd` can be read or has hung up, or until `deadline`; false
// when the deadline came first.
bool readable(int fd, const QDeadlineTimer& deadline) {
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

QString systemWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

enum class LinuxAppInstance::Heard {
  answered,    // the copy took the request
  ending,      // the copy said it quits: the connection is kept to hear its end
  notServing,  // nothing there takes requests
  notYet,      // the copy takes no connection for now
  unanswered,  // no answer in time
};

LinuxAppInstance::LinuxAppInstance() : LinuxAppInstance(Options{}) {}

LinuxAppInstance::LinuxAppInstance(Options options) : options_(std::move(options)) {}

LinuxAppInstance::~LinuxAppInstance() { release(); }

LaunchToken LinuxAppInstance::launchToken() {
  return {qEnvironmentVariable("DESKTOP_STARTUP_ID"), qEnvironmentVariable("XDG_ACTIVATION_TOKEN")};
}

bool LinuxAppInstance::openLock() {
  if (options_.lock.isEmpty()) {
    Store::makeTemporaryFolder();
    options_.lock = lockPath(Store::url());
  }
  // Never through a link: what the file is decides whose hold it is.
  lockFd_ = ::open(QFile::encodeName(options_.lock).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    unheld_ = Unheld{options_.lock, systemWords(errno)};
    return false;
  }
  struct stat file;
  if (::fstat(lockFd_, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::getuid()) {
    // Another user's file in a folder others may write in: whoever owns it
    // could hold it, or send this user's starts elsewhere.
    unheld_ = Unheld{options_.lock, QStringLiteral("es de otro usuario")};
    ::close(lockFd_);
    lockFd_ = -1;
    return false;
  }
  return true;
}

AppInstance::Claim LinuxAppInstance::claim(const LaunchToken& token) {
  stopWaiting();
  if (lockFd_ < 0 && !openLock()) return Claim::held;
  const QByteArray request = requestLine(token);
  const QDeadlineTimer answerBy(options_.answerMs);
  std::optional<QDeadlineTimer> listeningBy;
  for (;;) {
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
      hold();
      return Claim::held;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // A file system that takes no locks.
      unheld_ = Unheld{options_.lock, systemWords(errno)};
      release();
      return Claim::held;
    }
    switch (ask(request, answerBy)) {
      case Heard::answered:
        release();
        return Claim::handedOver;
      case Heard::ending: return Claim::ending;
      case Heard::notServing:
        // The holder is about to listen, or to end.
        if (!listeningBy) listeningBy = QDeadlineTimer(notListeningMs);
        if (listeningBy->hasExpired()) break;
        [[fallthrough]];
      case Heard::notYet:
        if (answerBy.hasExpired()) break;
        QThread::msleep(retryMs);
        continue;
      case Heard::unanswered: break;
    }
    release();
    return Claim::unanswered;
  }
}

LinuxAppInstance::Heard LinuxAppInstance::ask(const QByteArray& request, const QDeadlineTimer& answerBy) {
  const QByteArray name = writtenName(lockFd_);
  if (name.isEmpty()) return Heard::notServing;
  sockaddr_un where;
  const socklen_t size = address(name, where);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Heard::notServing;
  Heard heard = Heard::notServing;
  QByteArray answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), size) != 0) {
    if (errno == EAGAIN) heard = Heard::notYet;  // its queue of connections is full
  } else if (fromThisUser(fd) && ::send(fd, request.constData(), static_cast<std::size_t>(request.size()),
                                        MSG_NOSIGNAL) == request.size()) {
    heard = Heard::unanswered;
    while (!answer.contains('\n') && readable(fd, answerBy)) {
      char bytes[128];
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0 || answer.size() > jobMax + 16) {
        // Closed before it answered: it ended as it was asked, and the lock
        // is free now, or it does not take requests.
        heard = Heard::notServing;
        break;
      }
      answer.append(bytes, n);
    }
  }
  const QByteArray line = answer.left(answer.indexOf('\n'));
  if (answer.contains('\n') && line == "ok") heard = Heard::answered;
  if (answer.contains('\n') && (line == "ending" || line.startsWith("ending "))) {
    const QByteArray job = line.mid(7);
    endingJob_ = job.size() <= jobMax && onlyOf(job, isJobChar) ? QString::fromLatin1(job) : QString();
    if (!endBy_) endBy_ = QDeadlineTimer(options_.endingMs);
    endingFd_ = fd;
    return Heard::ending;
  }
  ::close(fd);
  return heard;
}

void LinuxAppInstance::whenEnded(std::function<void(bool ended)> ended) {
  if (endingFd_ < 0) return;
  const auto stop = [this, ended](bool hasEnded) {
    const auto call = ended;  // what it belongs to goes now
    stopWaiting();
    call(hasEnded);
  };
  // The copy keeps the connection open until its process has ended.
  ending_ = std::make_unique<QSocketNotifier>(endingFd_, QSocketNotifier::Read);
  QObject::connect(ending_.get(), &QSocketNotifier::activated, ending_.get(), [this, stop] {
    for (;;) {
      char bytes[64];
      const ssize_t n = ::read(endingFd_, bytes, sizeof bytes);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      if (n < 0 && errno == EAGAIN) return;
      break;
    }
    stop(true);
  });
  overdue_ = std::make_unique<QTimer>();
  overdue_->setSingleShot(true);
  QObject::connect(overdue_.get(), &QTimer::timeout, overdue_.get(), [stop] { stop(false); });
  overdue_->start(remaining(*endBy_));
}

void LinuxAppInstance::stopWaiting() {
  // Either may be the one whose signal runs now.
  if (ending_) {
    ending_->setEnabled(false);
    ending_.release()->deleteLater();
  }
  if (overdue_) {
    overdue_->stop();
    overdue_.release()->deleteLater();
  }
  if (endingFd_ >= 0) {
    ::close(endingFd_);
    endingFd_ = -1;
  }
}

void LinuxAppInstance::hold() {
  if (!listen())
    std::fprintf(stderr, "Sorvel: later starts on this store cannot reach this copy (%s)\n",
                 std::strerror(errno));
}

bool LinuxAppInstance::listen() {
  const QByteArray name = newName();
  sockaddr_un where;
  const socklen_t size = address(name, where);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return false;
  // Listening before the name is written: a start that finds the name
  // finds the copy there.
  const QByteArray line = name + '\n';
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&where), size) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::ftruncate(lockFd_, 0) != 0 ||
      ::pwrite(lockFd_, line.constData(), static_cast<std::size_t>(line.size()), 0) != line.size()) {
    const int why = errno;
    ::close(listenFd_);
    listenFd_ = -1;
    errno = why;
    return false;
  }
  listening_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  QObject::connect(listening_.get(), &QSocketNotifier::activated, listening_.get(), [this] { accept(); });
  return true;
}

void LinuxAppInstance::accept() {
  for (;;) {
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    if (!fromThisUser(client)) {
      ::close(client);
      continue;
    }
    Client& entry = clients_[client];
    entry.notifier = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
    QObject::connect(entry.notifier.get(), &QSocketNotifier::activated, entry.notifier.get(),
                     [this, client] { readFrom(client); });
  }
}

void LinuxAppInstance::readFrom(int client) {
  const auto found = clients_.find(client);
  if (found == clients_.end()) return;
  Client& entry = found->second;
  bool ended = false;
  for (;;) {
    char bytes[4096];
    const ssize_t n = ::read(client, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    entry.read.append(bytes, n);
    if (entry.read.size() > requestMax) ended = true;
    if (ended || entry.read.contains('\n')) break;
  }
  const qsizetype newline = entry.read.indexOf('\n');
  if (newline < 0 && !ended) return;
  // One request per connection: the notifier goes once this returns.
  entry.notifier->setEnabled(false);
  entry.notifier.release()->deleteLater();
  const QByteArray line = newline >= 0 ? entry.read.left(newline) : QByteArray();
  clients_.erase(found);
  if (newline >= 0) {
    if (!deliver(tokenOf(line))) {
      QByteArray answer = "ending";
      const QByteArray job = awaitedJob_ ? awaitedJob_().toLatin1() : QByteArray();
      if (!job.isEmpty() && job.size() <= jobMax && onlyOf(job, isJobChar)) answer += ' ' + job;
      answer += '\n';
      // Left open: the system closes it when this process has ended, which
      // is what the start waits for.
      ::send(client, answer.constData(), static_cast<std::size_t>(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
      toldEnding_.push_back(client);
      return;
    }
    ::send(client, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::close(client);
}

void LinuxAppInstance::onRequest(NativeWindow window, std::function<void()> show) {
  window_ = std::move(window);
  show_ = std::move(show);
}

void LinuxAppInstance::quitting(std::function<QString()> awaitedJob) {
  quitting_ = true;
  awaitedJob_ = std::move(awaitedJob);
}

bool LinuxAppInstance::deliver(const LaunchToken& token) {
  // From the user's quit on, before the event loop has even returned: the
  // window would only go again.
  if (quitting_ || Quitting::underWay()) return false;
  // Before the window is made the start shows it anyway.
  if (!show_) return true;
  const auto window = static_cast<std::uint32_t>(window_ ? window_() : 0);
  X11Startup::name(window, token.startupId);
  // The toolkit takes it for the window's activation; none of the tools
  // this process starts later may inherit it.
  const bool handed = !token.activationToken.isEmpty();
  if (handed) qputenv("XDG_ACTIVATION_TOKEN", token.activationToken.toUtf8());
  show_();
  if (handed) qunsetenv("XDG_ACTIVATION_TOKEN");
  X11Startup::complete(window, token.startupId);
  return true;
}

void LinuxAppInstance::release() {
  stopWaiting();
  for (auto& [fd, client] : clients_) {
    client.notifier.reset();
    ::close(fd);
  }
  clients_.clear();
  for (const int fd : toldEnding_) ::close(fd);
  toldEnding_.clear();
  if (listenFd_ >= 0) {
    listening_.reset();
    ::close(listenFd_);
    listenFd_ = -1;
  }
  // The lock goes last, and its file stays: a start waiting on the file
  // now would otherwise lock one that is no longer there.
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

}  // namespace sorvel::kit
