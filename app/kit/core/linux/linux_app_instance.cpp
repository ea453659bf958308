#include "kit/core/linux/linux_app_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QVariantMap>
#include <cerrno>
#include <cstring>

#include "kit/core/linux/quit_reach.h"
#include "kit/core/linux/x11_startup.h"

namespace sorvel::kit {

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
const QString startupIdKey = QStringLiteral("desktop-startup-id");
const QString activationTokenKey = QStringLiteral("activation-token");

// The longest request line read; a token is a few dozen bytes.
constexpr qsizetype requestMax = 16 * 1024;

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

// The socket's address; false when the path does not fit in one.
bool address(const QString& path, sockaddr_un& out) {
  const QByteArray encoded = QFile::encodeName(path);
  out = {};
  out.sun_family = AF_UNIX;
  if (encoded.size() >= static_cast<qsizetype>(sizeof out.sun_path)) return false;
  std::memcpy(out.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
  return true;
}

enum class Asked { answered, notListening, unanswered };

// Writes `request` to the copy listening at `path` and waits for its "ok"
// until `deadline`. A copy that closes without answering is ending:
// not listening any more.
Asked ask(const QString& path, const QByteArray& request, const QDeadlineTimer& deadline) {
  sockaddr_un where;
  if (!address(path, where)) return Asked::notListening;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Asked::notListening;
  Asked result = Asked::notListening;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
      ::send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL) == request.size()) {
    QByteArray answer;
    result = Asked::unanswered;
    while (!answer.contains('\n')) {
      pollfd wait{fd, POLLIN, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char bytes[64];
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        result = Asked::notListening;
        break;
      }
      answer.append(bytes, n);
    }
    if (answer.startsWith("ok\n")) result = Asked::answered;
  }
  ::close(fd);
  return result;
}

}  // namespace

// The object a copy serves on the bus.
class ApplicationObject : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit ApplicationObject(LinuxAppInstance& instance) : instance_(instance) {}

 public slots:
  void Activate(const QVariantMap& platformData) { instance_.deliver(tokenOf(platformData)); }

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

QString LinuxAppInstance::lockPath(const QString& runtimeFolder, const QString& identity) {
  return runtimeFolder + QStringLiteral("/sorvel-") + identity + QStringLiteral(".lock");
}

QString LinuxAppInstance::socketPath(const QString& runtimeFolder, const QString& identity) {
  return runtimeFolder + QStringLiteral("/sorvel-") + identity + QStringLiteral(".socket");
}

AppInstance::Claim LinuxAppInstance::claim(const LaunchToken& token) {
  if (!options_.bus) options_.bus = QDBusConnection::sessionBus();
  if (options_.bus->isConnected() && options_.bus->interface()) return claimOnBus(token);
  return claimByLock(token);
}

AppInstance::Claim LinuxAppInstance::claimOnBus(const LaunchToken& token) {
  QDBusConnection bus = *options_.bus;
  const QString name = busName(identity_);
  const QString path = QuitReach::objectPath(name);
  // Served before the name is taken: a start that finds the name finds the
  // object too.
  object_ = std::make_unique<ApplicationObject>(*this);
  if (!bus.registerObject(path, object_.get(), QDBusConnection::ExportAllSlots)) {
    object_.reset();
    return claimByLock(token);
  }
  const QDeadlineTimer deadline(options_.answerMs);
  for (;;) {
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid()) {
      // A bus that gives out no names: the lock decides.
      bus.unregisterObject(path);
      object_.reset();
      return claimByLock(token);
    }
    if (owned.value() == QDBusConnectionInterface::ServiceRegistered) {
      heldName_ = name;
      return Claim::held;
    }
    QDBusMessage activate = QDBusMessage::createMethodCall(name, path, applicationInterface, QStringLiteral("Activate"));
    activate << platformData(token);
    const int left = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
    const QDBusMessage answer = bus.call(activate, QDBus::Block, left);
    if (answer.type() == QDBusMessage::ReplyMessage) {
      bus.unregisterObject(path);
      object_.reset();
      return Claim::handedOver;
    }
    // The copy that held the name ended meanwhile: the user data is free
    // (or another start took it, which is asked in turn).
    const QDBusReply<bool> stillThere = bus.interface()->isServiceRegistered(name);
    if (deadline.hasExpired() || !stillThere.isValid() || stillThere.value()) {
      bus.unregisterObject(path);
      object_.reset();
      return Claim::unanswered;
    }
  }
}

AppInstance::Claim LinuxAppInstance::claimByLock(const LaunchToken& token) {
  const QString folder = options_.runtimeFolder ? *options_.runtimeFolder
                                                : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  sockaddr_un unused;
  // Without a folder of the user's own, or one whose socket's path is too
  // long for the system, nothing tells two copies apart: this one runs.
  if (folder.isEmpty() || !address(socketPath(folder, identity_), unused)) return Claim::held;
  lockFd_ = ::open(QFile::encodeName(lockPath(folder, identity_)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) return Claim::held;
  options_.runtimeFolder = folder;
  const QByteArray request = requestLine(token);
  const QDeadlineTimer deadline(options_.answerMs);
  for (;;) {
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
      listen();
      return Claim::held;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks: nothing tells.
      ::close(lockFd_);
      lockFd_ = -1;
      return Claim::held;
    }
    const Asked asked = ask(socketPath(folder, identity_), request, deadline);
    if (asked != Asked::notListening || deadline.hasExpired()) {
      ::close(lockFd_);
      lockFd_ = -1;
      return asked == Asked::answered ? Claim::handedOver : Claim::unanswered;
    }
    // The copy holding the lock is about to listen, or about to end.
    QThread::msleep(20);
  }
}

bool LinuxAppInstance::listen() {
  const QString path = socketPath(*options_.runtimeFolder, identity_);
  sockaddr_un where;
  if (!address(path, where)) return false;
  // What lies there was left by a copy that ended: this one holds the lock.
  ::unlink(where.sun_path);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return false;
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(listenFd_, 16) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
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
    deliver(tokenOf(line));
    ::send(client, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::close(client);
}

void LinuxAppInstance::onRequest(NativeWindow window, std::function<void()> show) {
  window_ = std::move(window);
  show_ = std::move(show);
}

void LinuxAppInstance::deliver(const LaunchToken& token) {
  // Before the window is made the start shows it anyway.
  if (!show_) return;
  const auto window = static_cast<std::uint32_t>(window_ ? window_() : 0);
  X11Startup::name(window, token.startupId);
  // The toolkit takes it for the window's activation; none of the tools
  // this process starts later may inherit it.
  const bool handed = !token.activationToken.isEmpty();
  if (handed) qputenv("XDG_ACTIVATION_TOKEN", token.activationToken.toUtf8());
  show_();
  if (handed) qunsetenv("XDG_ACTIVATION_TOKEN");
  X11Startup::complete(window, token.startupId);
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
  if (listenFd_ >= 0) {
    listening_.reset();
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(QFile::encodeName(socketPath(*options_.runtimeFolder, identity_)).constData());
  }
  // The lock goes last, and its file stays: a start waiting on the file
  // now would otherwise lock one that is no longer there.
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

}  // namespace sorvel::kit

#include "linux_app_instance.moc"
