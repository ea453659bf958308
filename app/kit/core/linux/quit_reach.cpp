#include "kit/core/linux/quit_reach.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QThread>

#include <chrono>
#include <functional>
#include <map>

#include "kit/core/linux/x11_windows.h"

namespace sorvel::kit {

namespace {

// How long an application may take to say whether it offers its quit action.
constexpr int answerMs = 1000;

// The process that owns each of `names` on the bus (0: not told), asked all
// at once.
std::vector<std::int32_t> ownersOf(const QDBusConnection& bus, const QStringList& names) {
  std::vector<QDBusPendingCall> asked;
  for (const QString& name : names) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("GetConnectionUnixProcessID"));
    call << name;
    asked.push_back(bus.asyncCall(call, answerMs));
  }
  std::vector<std::int32_t> pids;
  for (QDBusPendingCall& call : asked) {
    QDBusPendingReply<uint> reply(call);
    reply.waitForFinished();
    pids.push_back(reply.isValid() && reply.value() <= INT32_MAX ? static_cast<std::int32_t>(reply.value()) : 0);
  }
  return pids;
}

QDBusMessage describeQuit(const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(name, QuitReach::objectPath(name), QStringLiteral("org.gtk.Actions"),
                                                     QStringLiteral("Describe"));
  call << QStringLiteral("quit");
  return call;
}

// An answer to Describe: (enabled, parameter type, state).
bool enabledIn(const QDBusMessage& answer) {
  return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
         answer.arguments().constFirst().toBool();
}

// Whether `owner` (a unique name) is the asking connection itself. A call
// to a name it owns (this application's own, which offers its quit action
// too) never leaves the process: QtDBus hands it to the thread that
// serves the name, the main one, and a caller on another thread waits on
// it without a timeout. The main thread may be the one waiting for the
// answers (the first look at what the closer reaches), so it is never
// asked; this application is no one's to close anyway.
bool isAsker(const QDBusConnection& bus, const QString& owner) { return !owner.isEmpty() && owner == bus.baseService(); }

// The names of applications on the bus: well-known names, not the bus's own,
// nor those of the asking connection itself.
QStringList applicationNames(const QDBusConnection& bus) {
  QStringList names;
  if (!bus.isConnected() || !bus.interface()) return names;
  QStringList candidates;
  for (const QString& name : bus.interface()->registeredServiceNames().value())
    if (!name.startsWith(QLatin1Char(':')) && name != QLatin1String("org.freedesktop.DBus")) candidates << name;
  std::vector<QDBusPendingCall> asked;
  for (const QString& name : candidates) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << name;
    asked.push_back(bus.asyncCall(call, answerMs));
  }
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    QDBusPendingReply<QString> owner(asked[static_cast<std::size_t>(i)]);
    owner.waitForFinished();
    if (!owner.isValid() || !isAsker(bus, owner.value())) names << candidates[i];
  }
  return names;
}

}  // namespace

QString QuitReach::objectPath(const QString& busName) {
  QString path = busName;
  path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
  return QLatin1Char('/') + path;
}

bool QuitReach::offersQuit(const QDBusConnection& bus, const QString& name) {
  return enabledIn(bus.call(describeQuit(name), QDBus::Block, answerMs));
}

std::vector<std::pair<QString, std::int32_t>> QuitReach::quitters(const QDBusConnection& bus) {
  const QStringList names = applicationNames(bus);
  const std::vector<std::int32_t> pids = ownersOf(bus, names);
  std::vector<QDBusPendingCall> asked;
  for (const QString& name : names) asked.push_back(bus.asyncCall(describeQuit(name), answerMs));
  std::vector<std::pair<QString, std::int32_t>> out;
  for (qsizetype i = 0; i < names.size(); ++i) {
    QDBusPendingCall& call = asked[static_cast<std::size_t>(i)];
    call.waitForFinished();
    if (pids[static_cast<std::size_t>(i)] > 0 && enabledIn(call.reply())) out.emplace_back(names[i], pids[static_cast<std::size_t>(i)]);
  }
  return out;
}

// ---- Following --------------------------------------------------------------

struct QuitReach::State {
  std::mutex mutex;
  std::condition_variable told;
  bool windowsTold = false;
  bool busTold = false;
  std::optional<std::set<std::int32_t>> owners;
  std::set<std::int32_t> quitters;
};

namespace {

// The bus's applications that offer their quit action, followed through
// the bus's word of every name that comes, goes or changes hands.
class BusQuitters : public QObject {
  Q_OBJECT

 public:
  using Told = std::function<void(std::set<std::int32_t>)>;
  BusQuitters(QDBusConnection bus, Told told) : bus_(std::move(bus)), told_(std::move(told)) {
    // Heard of before the names are listed: nothing that lands meanwhile is missed.
    bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                 SLOT(nameOwnerChanged(QString, QString, QString)));
    for (const auto& [name, pid] : QuitReach::quitters(bus_)) quitters_[name] = pid;
    tell();
  }

 private slots:
  void nameOwnerChanged(const QString& name, const QString& before, const QString& after) {
    (void)before;
    if (name.startsWith(QLatin1Char(':'))) return;
    quitters_.erase(name);
    if (!after.isEmpty() && !isAsker(bus_, after) && QuitReach::offersQuit(bus_, name)) {
      const std::vector<std::int32_t> pid = ownersOf(bus_, {name});
      if (pid.front() > 0) quitters_[name] = pid.front();
    }
    tell();
  }

 private:
  void tell() {
    std::set<std::int32_t> pids;
    for (const auto& [name, pid] : quitters_) pids.insert(pid);
    told_(std::move(pids));
  }

  QDBusConnection bus_;
  Told told_;
  std::map<QString, std::int32_t> quitters_;
};

// The followers running, stopped before the application's own parts (the
// bus among them) go.
std::mutex runningMutex;
std::set<QThread*> running;

void stopRunning() {
  const std::lock_guard lock(runningMutex);
  for (QThread* thread : running) {
    thread->quit();
    thread->wait();
  }
}

}  // namespace

class QuitReach::Follower : public QThread {
 public:
  Follower(Options options, std::shared_ptr<State> state) : options_(std::move(options)), state_(std::move(state)) {
    static std::once_flag routine;
    std::call_once(routine, [] { qAddPostRoutine(&stopRunning); });
    const std::lock_guard lock(runningMutex);
    running.insert(this);
  }
  ~Follower() override {
    {
      const std::lock_guard lock(runningMutex);
      running.erase(this);
    }
    quit();
    wait();
  }

 protected:
  void run() override {
    std::unique_ptr<X11Windows::Follower> windows;
    if (options_.windows) {
      windows = std::make_unique<X11Windows::Follower>([state = state_](std::optional<std::set<std::int32_t>> owners) {
        const std::lock_guard lock(state->mutex);
        state->owners = std::move(owners);
        state->windowsTold = true;
        state->told.notify_all();
      });
    }
    std::unique_ptr<BusQuitters> bus;
    if (options_.bus.isConnected()) {
      bus = std::make_unique<BusQuitters>(options_.bus, [state = state_](std::set<std::int32_t> quitters) {
        const std::lock_guard lock(state->mutex);
        state->quitters = std::move(quitters);
        state->busTold = true;
        state->told.notify_all();
      });
    }
    exec();
  }

 private:
  Options options_;
  std::shared_ptr<State> state_;
};

QuitReach::QuitReach(Options options) : options_(std::move(options)), state_(std::make_shared<State>()) {
  // What is not followed is told at once.
  state_->windowsTold = !options_.windows;
  state_->busTold = !options_.bus.isConnected();
}

QuitReach::~QuitReach() = default;

void QuitReach::start() {
  std::call_once(started_, [this] {
    // A thread of its own needs the application's event loop machinery.
    if (!QCoreApplication::instance()) return;
    follower_ = std::make_unique<Follower>(options_, state_);
    follower_->start();
  });
}

std::optional<std::set<std::int32_t>> QuitReach::windowOwners() {
  if (!options_.windows || X11Windows::waylandSession()) return std::nullopt;
  start();
  if (!follower_) return X11Windows::owners();
  std::unique_lock lock(state_->mutex);
  if (!state_->told.wait_for(lock, std::chrono::seconds(3), [&] { return state_->windowsTold; })) return std::nullopt;
  return state_->owners;
}

std::set<std::int32_t> QuitReach::busQuitters() {
  if (!options_.bus.isConnected()) return {};
  start();
  if (!follower_) {
    std::set<std::int32_t> pids;
    for (const auto& [name, pid] : quitters(options_.bus)) pids.insert(pid);
    return pids;
  }
  std::unique_lock lock(state_->mutex);
  state_->told.wait_for(lock, std::chrono::seconds(3), [&] { return state_->busTold; });
  return state_->quitters;
}

}  // namespace sorvel::kit

#include "quit_reach.moc"
