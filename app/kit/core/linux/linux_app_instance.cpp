#include "kit/core/linux/linux_app_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QThread>
#include <QVariantMap>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/core/linux/quit_reach.h"
#include "kit/core/linux/x11_startup.h"
#include "kit/core/settings.h"

namespace sorvel::kit {

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
const QString startupIdKey = QStringLiteral("desktop-startup-id");
const QString activationTokenKey = QStringLiteral("activation-token");

// The longest request line read; a token is a few dozen bytes.
constexpr qsizetype requestMax = 16 * 1024;
// A copy listens as soon as it holds the lock: one not listening this long
// after a start first found nobody there never will.
constexpr int notListeningMs = 2000;
constexpr int retryMs = 50;

QVariantMap platformData(const LaunchToken& token) {
  QVariantMap data;
  if (!token.startupId.isEmpty()) data.insert(startupIdKey, token.startupId);
  if (!token.activationToken.isEmpty()) data.insert(activationTokenKey, token.activationToken);
  return data;
}

LaunchToken tokenOf(const QVariantMap& data) {
  return {data.value(startupIdKey).toString(), data.value(activationTokenKey).toString()};
}

QByteArray requestLine(const LaunchToken& token) {
  const QJsonObject request{{startupIdKey, token.startupId}, {activationTokenKey, token.activationToken}};
  return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

LaunchToken tokenOf(const QByteArray& line) {
  const QJsonObject request = QJsonDocument::fromJson(line).object();
  return {request.value(startupIdKey).toString(), request.value(activationTokenKey).toString()};
}

QString lockName(const QString& identity) { return QStringLiteral("sorvel-") + identity + QStringLiteral(".lock"); }
QString socketName(const QString& identity) { return QStringLiteral("sorvel-") + identity + QStringLiteral(".socket"); }

// The address of the socket `name` in `folder`, open in this process as
// `folderFd`: its path, or where that is too long for an address, the same
// file reached through the open folder. False when neither fits.
bool address(const QString& folder, int folderFd, const QString& name, sockaddr_un& out) {
  out = {};
  out.sun_family = AF_UNIX;
  QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
  if (path.size() >= static_cast<qsizetype>(sizeof out.sun_path))
    path = "/proc/self/fd/" + QByteArray::number(folderFd) + '/' + QFile::encodeName(name);
  if (path.size() >= static_cast<qsizetype>(sizeof out.sun_path)) return false;
  std::memcpy(out.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  return true;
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

}  // namespace

enum class LinuxAppInstance::Heard {
  answered,    // the copy took the request
  ending,      // the copy said it quits (on the bus)
  ended,       // the copy that said it quits has ended: the lock is free, or another start's
  notServing,  // nothing there takes requests
  notYet,      // the copy takes no connection for now
  unanswered,  // no answer in time, or a copy still ending when the wait ran out
};

// The object a copy serves on the bus.
class ApplicationObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit ApplicationObject(LinuxAppInstance& instance) : instance_(instance) {}

 public slots:
  void Activate(const QVariantMap& platformData) {
    if (!instance_.deliver(tokenOf(platformData)))
      sendErrorReply(LinuxAppInstance::endingError, QStringLiteral("Sorvel is quitting"));
  }

 private:
  LinuxAppInstance& instance_;
};

LinuxAppInstance::LinuxAppInstance() : LinuxAppInstance(Options{}) {}

LinuxAppInstance::LinuxAppInstance(Options options) : options_(std::move(options)) {
  identity_ = options_.identity.isEmpty() ? AppInstance::identity() : options_.identity;
}

LinuxAppInstance::~LinuxAppInstance() { release(); }

LaunchToken LinuxAppInstance::launchToken() {
  return {qEnvironmentVariable("DESKTOP_STARTUP_ID"), qEnvironmentVariable("XDG_ACTIVATION_TOKEN")};
}

QString LinuxAppInstance::busName(const QString& identity) { return QStringLiteral("com.sorvel.app.Data_") + identity; }

QString LinuxAppInstance::lockPath(const QString& folder, const QString& identity) {
  return folder + QLatin1Char('/') + lockName(identity);
}

QString LinuxAppInstance::socketPath(const QString& folder, const QString& identity) {
  return folder + QLatin1Char('/') + socketName(identity);
}

QString LinuxAppInstance::defaultLockFolder() {
  // Nobody else may put a file of theirs in the lock's place.
  const auto own = [](const QString& folder) {
    struct stat st;
    return QDir::isAbsolutePath(folder) && ::stat(QFile::encodeName(folder).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  };
  for (const QString& folder :
       {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/%1").arg(::getuid())})
    if (own(folder)) return folder;
  const QString settings = QFileInfo(Settings::defaultPath()).absolutePath();
  QDir().mkpath(settings);
  return own(settings) ? settings : QString();
}

bool LinuxAppInstance::openLock() {
  folderFd_ = ::open(QFile::encodeName(folder_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ >= 0)
    lockFd_ = ::openat(folderFd_, QFile::encodeName(lockName(identity_)).constData(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  return lockFd_ >= 0;
}

AppInstance::Claim LinuxAppInstance::claim(const LaunchToken& token) {
  if (!options_.bus) options_.bus = QDBusConnection::sessionBus();
  folder_ = options_.lockFolder ? *options_.lockFolder : defaultLockFolder();
  if (folder_.isEmpty() || !openLock()) {
    std::fprintf(stderr, "Sorvel: no folder of this user's own takes the lock that keeps one copy per store and "
                         "settings (%s); this copy runs without it\n",
                 qPrintable(folder_.isEmpty() ? QStringLiteral("none found") : folder_));
    release();
    return Claim::held;
  }
  const QByteArray request = requestLine(token);
  QDeadlineTimer answerBy(options_.answerMs);
  std::optional<QDeadlineTimer> listeningBy;
  for (;;) {
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
      hold();
      return Claim::held;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      std::fprintf(stderr, "Sorvel: the lock that keeps one copy per store and settings cannot be taken in %s (%s); "
                           "this copy runs without it\n",
                   qPrintable(folder_), std::strerror(errno));
      release();
      return Claim::held;
    }
    Heard heard = askOnBus(token, answerBy);
    if (heard == Heard::ending || heard == Heard::notServing) heard = askOnSocket(request, answerBy);
    switch (heard) {
      case Heard::answered:
        release();
        return Claim::handedOver;
      case Heard::ended:
        answerBy = QDeadlineTimer(options_.answerMs);
        listeningBy.reset();
        continue;
      case Heard::notServing:
        // The holder is about to listen, or to end.
        if (!listeningBy) listeningBy = QDeadlineTimer(notListeningMs);
        if (listeningBy->hasExpired()) break;
        [[fallthrough]];
      case Heard::notYet:
        if (answerBy.hasExpired()) break;
        QThread::msleep(retryMs);
        continue;
      case Heard::ending:
      case Heard::unanswered: break;
    }
    release();
    return Claim::unanswered;
  }
}

LinuxAppInstance::Heard LinuxAppInstance::askOnBus(const LaunchToken& token, const QDeadlineTimer& answerBy) {
  if (!options_.bus->isConnected() || !options_.bus->interface()) return Heard::notServing;
  const QString name = busName(identity_);
  const QDBusReply<bool> owned = options_.bus->interface()->isServiceRegistered(name);
  if (!owned.isValid() || !owned.value()) return Heard::notServing;
  QDBusMessage activate = QDBusMessage::createMethodCall(name, QuitReach::objectPath(name), applicationInterface,
                                                         QStringLiteral("Activate"));
  activate << platformData(token);
  const QDBusMessage answer = options_.bus->call(activate, QDBus::Block, std::max(remaining(answerBy), 1));
  if (answer.type() == QDBusMessage::ReplyMessage) return Heard::answered;
  if (answer.errorName() == endingError) return Heard::ending;
  // Anything else is an owner that serves nothing (or no longer: the copy
  // ended while it was asked), unless the time is up.
  return answerBy.hasExpired() ? Heard::unanswered : Heard::notServing;
}

LinuxAppInstance::Heard LinuxAppInstance::askOnSocket(const QByteArray& request, const QDeadlineTimer& answerBy) {
  sockaddr_un where;
  if (!address(folder_, folderFd_, socketName(identity_), where)) return Heard::notServing;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Heard::notServing;
  Heard heard = Heard::notServing;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    if (errno == EAGAIN) heard = Heard::notYet;  // its queue of connections is full
  } else if (::send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL) ==
             request.size()) {
    QByteArray answer;
    heard = Heard::unanswered;
    while (!answer.contains('\n') && readable(fd, answerBy)) {
      char bytes[64];
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // Closed before it answered: it ended as it was asked, and the lock
        // is free now, or it does not take requests.
        heard = Heard::notServing;
        break;
      }
      answer.append(bytes, n);
    }
    if (answer.startsWith("ok\n")) heard = Heard::answered;
    if (answer.startsWith("ending\n")) heard = waitForEnd(fd);
  }
  ::close(fd);
  return heard;
}

LinuxAppInstance::Heard LinuxAppInstance::waitForEnd(int connection) {
  if (!endBy_) {
    endBy_ = QDeadlineTimer(options_.endingMs);
    std::fprintf(stderr, "Sorvel is quitting on this store and these settings; it opens again once it has ended\n");
  }
  // The copy keeps the connection open until its process has ended.
  while (readable(connection, *endBy_)) {
    char bytes[64];
    const ssize_t n = ::read(connection, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Heard::ended;
  }
  return Heard::unanswered;
}

void LinuxAppInstance::hold() {
  if (!listen())
    std::fprintf(stderr, "Sorvel: later starts cannot reach this copy at %s (%s)\n",
                 qPrintable(socketPath(folder_, identity_)), std::strerror(errno));
  if (options_.bus->isConnected() && options_.bus->interface()) serveOnBus();
}

bool LinuxAppInstance::listen() {
  sockaddr_un where;
  if (!address(folder_, folderFd_, socketName(identity_), where)) {
    errno = ENAMETOOLONG;
    return false;
  }
  // What lies there was left by a copy that ended: this one holds the lock.
  ::unlinkat(folderFd_, QFile::encodeName(socketName(identity_)).constData(), 0);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return false;
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(listenFd_, 16) != 0) {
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

void LinuxAppInstance::serveOnBus() {
  const QString name = busName(identity_);
  const QString path = QuitReach::objectPath(name);
  // Served before the name is taken: a start that finds the name finds the
  // object too.
  object_ = std::make_unique<ApplicationObject>(*this);
  if (options_.bus->registerObject(path, object_.get(), QDBusConnection::ExportAllSlots)) {
    // The copy that held it before may still own it for a moment after its
    // process ended: the bus gives it over then.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned =
        options_.bus->interface()->registerService(name, QDBusConnectionInterface::QueueService,
                                                   QDBusConnectionInterface::DontAllowReplacement);
    if (owned.isValid()) {
      heldName_ = name;
      return;
    }
    options_.bus->unregisterObject(path);
  }
  object_.reset();
}

void LinuxAppInstance::accept() {
  for (;;) {
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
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
      // Left open: the system closes it when this process has ended, which
      // is what the start waits for.
      ::send(client, "ending\n", 7, MSG_NOSIGNAL | MSG_DONTWAIT);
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

void LinuxAppInstance::quitting() { quitting_ = true; }

bool LinuxAppInstance::deliver(const LaunchToken& token) {
  if (quitting_) return false;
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
  if (!heldName_.isEmpty()) {
    options_.bus->unregisterService(heldName_);
    options_.bus->unregisterObject(QuitReach::objectPath(heldName_));
    heldName_.clear();
  }
  object_.reset();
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
    ::unlinkat(folderFd_, QFile::encodeName(socketName(identity_)).constData(), 0);
  }
  // The lock goes last, and its file stays: a start waiting on the file
  // now would otherwise lock one that is no longer there.
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
}

}  // namespace sorvel::kit

#include "linux_app_instance.moc"
