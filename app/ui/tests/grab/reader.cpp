/*
 * Backs the reader tests in two halves. `KeepingReader` installs a process-wide accessibility
 * update handler, reached through the file-level `listener`. It keeps each object's `Said` from
 * first meeting and changes it only on change events, so `hear`, `meet` and `takeStops` all share
 * `kept_` and `stops_`. `ReaderDesktop::run` starts an X server and a private bus, serves fake
 * accessibility services on that bus, then relaunches this executable on xcb and collects its
 * merged output. The reader must be built after the `QApplication` exists and only once
 * accessibility is active.
 */
#include "reader.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QWidget>
#include <utility>

#include "grab.h"
#include "own_x_server.h"
#include "private_bus.h"

namespace sorvel::grab {

namespace {

// The one reader that the static `hear` forwards to; while it is set, a second `KeepingReader`
// stays not listening.
KeepingReader* listener = nullptr;

// Asks the object afresh. A null or invalid interface gives an empty `Said`, and `checked` stays
// empty unless the state is checkable, so such objects compare equal whatever their checked bit.
Said said(QAccessibleInterface* face) {
  if (!face || !face->isValid()) return {};
  const QAccessible::State state = face->state();
  return {face->role(), face->text(QAccessible::Name), face->text(QAccessible::Description),
          state.checkable ? std::optional<bool>(state.checked) : std::nullopt};
}

// What the desktop's accessibility services answer an application on its
// session bus: the accessibility bus is this same bus, and accessibility
// and a screen reader are on. Nothing is registered to hear the bridge's
// events: the reader is in the application.
class AccessibilityServices : public QDBusVirtualObject {
 public:
  AccessibilityServices(QDBusConnection connection, QString address)
      : connection_(std::move(connection)), address_(std::move(address)) {
    // Both the object path and the `org.a11y.Bus` name must register; if the name is already taken
    // on the bus, `ok()` is false.
    ok_ = connection_.registerVirtualObject(QStringLiteral("/org/a11y/bus"), this) &&
          connection_.registerService(QStringLiteral("org.a11y.Bus"));
  }
  bool ok() const { return ok_; }

  QString introspect(const QString&) const override { return {}; }
  // Answers by member name alone. `Get` says true for any property asked, and returning false
  // leaves any other call unhandled.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    QVariantList reply;
    if (member == QLatin1String("GetAddress"))
      reply << address_;
    else if (member == QLatin1String("Get"))  // org.a11y.Status: IsEnabled, ScreenReaderEnabled
      reply << QVariant::fromValue(QDBusVariant(true));
    else if (member == QLatin1String("GetAll"))
      reply << QVariant::fromValue(
          QVariantMap{{QStringLiteral("IsEnabled"), true}, {QStringLiteral("ScreenReaderEnabled"), true}});
    else
      return false;
    return connection.send(message.createReply(reply));
  }

 private:
  QDBusConnection connection_;
  QString address_;
  bool ok_ = false;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const Said& said) {
  out << "role " << said.role << " \"" << said.name.toStdString() << '"';
  if (!said.description.isEmpty()) out << " (" << said.description.toStdString() << ')';
  if (said.checked) out << (*said.checked ? " marcado" : " sin marcar");
  return out;
}

Said saidNow(QWidget* widget) { return said(widget ? QAccessible::queryAccessibleInterface(widget) : nullptr); }

KeepingReader::KeepingReader() {
  // If accessibility never comes on or another reader already listens, nothing is installed and
  // the destructor's `listener != this` check restores nothing.
  if (!waitFor([] { return QAccessible::isActive(); }, 30000) || listener) return;
  listener = this;
  before_ = QAccessible::installUpdateHandler(&KeepingReader::hear);
  listening_ = true;
}

KeepingReader::~KeepingReader() {
  if (listener != this) return;
  QAccessible::installUpdateHandler(before_);
  listener = nullptr;
}

// Exchanging with an empty vector makes each call return only the stops since the previous one.
std::vector<KeepingReader::Stop> KeepingReader::takeStops() { return std::exchange(stops_, {}); }

Said KeepingReader::said(QWidget* widget) {
  QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  return face ? meet(face) : Said{};
}

// Keyed by the accessibility id. A reference into `std::map` stays valid after later insertions,
// so `hear` can keep using `kept`.
Said& KeepingReader::meet(QAccessibleInterface* face) {
  const QAccessible::Id id = QAccessible::uniqueId(face);
  const auto known = kept_.find(id);
  if (known != kept_.end()) return known->second;
  return kept_[id] = grab::said(face);
}

void KeepingReader::hear(QAccessibleEvent* event) {
  KeepingReader* reader = listener;
  // What goes is not asked anything any more.
  if (!reader || event->type() == QAccessible::ObjectDestroyed) return;
  QAccessibleInterface* face = event->accessibleInterface();
  if (!face || !face->isValid()) return;
  // Read before `meet`, which inserts. For an object first met through a change event, `meet`
  // already records the changed state, so that event neither counts nor overwrites anything.
  const bool met = reader->kept_.count(QAccessible::uniqueId(face)) > 0;
  Said& kept = reader->meet(face);
  switch (event->type()) {
    case QAccessible::Focus:
      // For an object first met by this focus event, `heard` and `shown` are equal by
      // construction.
      reader->stops_.push_back({face->object(), kept, grab::said(face)});
      break;
    case QAccessible::NameChanged:
      if (!met) break;
      // Counts a change event whose name matches what is already kept.
      if (kept.name == face->text(QAccessible::Name)) ++reader->samesTold_;
      kept.name = face->text(QAccessible::Name);
      break;
    case QAccessible::DescriptionChanged:
      if (met) kept.description = face->text(QAccessible::Description);
      break;
    case QAccessible::StateChanged:
      // Other state changes leave the kept checked value alone.
      if (met && static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked) {
        const QAccessible::State state = face->state();
        kept.checked = state.checkable ? std::optional<bool>(state.checked) : std::nullopt;
      }
      break;
    default:
      break;
  }
}

// A filter matching no test prints no `[       OK ]` line and so fails.
bool ReaderDesktop::Run::passed() const {
  return started && !crashed && exitCode == 0 && said.contains(QStringLiteral("[       OK ]")) &&
         !said.contains(QStringLiteral("[  FAILED  ]"));
}

// Each early return leaves `started` false with `why` set, which lets the caller skip.
ReaderDesktop::Run ReaderDesktop::run(const QString& filter, int timeoutMs) {
  Run run;
  kit::testing::OwnXServer server;
  const std::string display = server.start();
  if (display.empty()) {
    run.why = QStringLiteral("no Xvfb for an X server of the test's own");
    return run;
  }
  kit::testing::PrivateBus bus;
  if (!bus.ok()) {
    run.why = QStringLiteral("no dbus-daemon for a bus of the test's own");
    return run;
  }
  // Lives on the stack until the child has ended, so the child's calls are answered for its whole
  // run.
  AccessibilityServices services(bus.connect(QStringLiteral("sorvel-accessibility-services")), bus.address());
  if (!services.ok()) {
    run.why = QStringLiteral("the accessibility services could not be served");
    return run;
  }
  QProcess application;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
  // Drops the parent's display, accessibility bus, sharding and filter, so the child runs every
  // test of `filter` on the new X server.
  for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "AT_SPI_BUS_ADDRESS", "GTEST_SHARD_INDEX",
                           "GTEST_TOTAL_SHARDS", "GTEST_FILTER"})
    env.remove(QString::fromLatin1(name));
  // `main` copies this variable into `DBUS_SESSION_BUS_ADDRESS`.
  env.insert(QStringLiteral("SORVEL_TEST_OWN_BUS"), bus.address());
  application.setProcessEnvironment(env);
  application.setProcessChannelMode(QProcess::MergedChannels);
  // The disabled flag lets the `DISABLED_` test that `filter` names actually run.
  application.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=") + filter});
  if (!application.waitForStarted(10000)) {
    run.why = QStringLiteral("this program could not be started again");
    return run;
  }
  run.started = true;
  // The services answer while it runs.
  QByteArray said;
  // `waitFor` spins the event loop, which lets `handleMessage` answer the child while the output
  // is drained.
  const bool ended = waitFor(
      [&] {
        said += application.readAllStandardOutput();
        return application.state() == QProcess::NotRunning;
      },
      timeoutMs);
  if (!ended) {
    application.kill();
    application.waitForFinished(5000);
    // With the default 280000 ms this reads "280 s".
    said += "\n(stopped: still running after " + QByteArray::number(timeoutMs / 1000) + " s)\n";
  }
  said += application.readAllStandardOutput();
  run.said = QString::fromUtf8(said);
  // A timeout counts as a crash, and `exitCode` is then whatever the killed process reports.
  run.crashed = !ended || application.exitStatus() == QProcess::CrashExit;
  run.exitCode = application.exitCode();
  return run;
}

}  // namespace sorvel::grab
