// The application's main window and its pages with an accessibility client
// active, as a screen reader makes it on a desktop: this test is the client.
// It starts an X server and a session bus of its own, serves on that bus
// what the desktop's accessibility services serve (the bus that says
// accessibility is on and where it speaks, here that same bus, and the
// registry, whose listeners want every event), and runs this program again
// on that X server and bus as the application: its real objects on a
// throwaway setup, shown, through every module's page, with a health
// status, and with the clean confirmation open. The client sees the
// application embed itself and its events arrive, walks what it shows
// through the bus as a screen reader does, and finds the confirmation's
// buttons by their names; the application ends normally. Under the
// sanitizers (and Qt's assertions) a wrong kind of event aborts it.
//
// Skipped where Xvfb or dbus-daemon is missing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <optional>

#include "kit/core/module.h"
#include "own_x_server.h"
#include "private_bus.h"
#include "ui/shell/main_window.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab::accessibility_start {

// An accessible object on the bus: its connection's name and its path.
struct ObjectRef {
  QString service;
  QDBusObjectPath path;
};
// A listener the registry knows of: its connection and the events it wants.
struct EventListener {
  QString bus;
  QString event;
};

QDBusArgument& operator<<(QDBusArgument& out, const ObjectRef& ref) {
  out.beginStructure();
  out << ref.service << ref.path;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, ObjectRef& ref) {
  in.beginStructure();
  in >> ref.service >> ref.path;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const EventListener& listener) {
  out.beginStructure();
  out << listener.bus << listener.event;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, EventListener& listener) {
  in.beginStructure();
  in >> listener.bus >> listener.event;
  in.endStructure();
  return in;
}

}  // namespace sorvel::grab::accessibility_start

Q_DECLARE_METATYPE(sorvel::grab::accessibility_start::ObjectRef)
Q_DECLARE_METATYPE(sorvel::grab::accessibility_start::EventListener)

namespace sorvel::grab::accessibility_start {
namespace {

// Set in the environment of the run that is the application: the file it
// waits for before it ends.
constexpr const char* childKey = "SORVEL_ACCESSIBILITY_START_DONE";

const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// What the desktop's accessibility services are to an application, served
// on the bus `connection` is on, which is also the bus accessibility
// speaks on; and the client that listens and looks.
class AccessibilityClient : public QDBusVirtualObject {
  Q_OBJECT
 public:
  AccessibilityClient(QDBusConnection connection, QString address)
      : connection_(std::move(connection)), address_(std::move(address)) {
    qDBusRegisterMetaType<ObjectRef>();
    qDBusRegisterMetaType<QList<ObjectRef>>();
    qDBusRegisterMetaType<EventListener>();
    qDBusRegisterMetaType<QList<EventListener>>();
    ok_ = connection_.registerVirtualObject(QStringLiteral("/org/a11y"), this, QDBusConnection::SubPath) &&
          connection_.registerService(QStringLiteral("org.a11y.Bus")) &&
          connection_.registerService(QStringLiteral("org.a11y.atspi.Registry"));
    for (const char* kind : {"Object", "Window", "Focus"})
      ok_ &= connection_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.") + QLatin1String(kind),
                                 QString(), this, SLOT(eventArrived(QDBusMessage)));
  }

  bool ok() const { return ok_; }
  // The application's root, once it has embedded itself.
  const std::optional<ObjectRef>& application() const { return application_; }
  int events() const { return events_; }

  // One accessible object as the client reads it.
  struct Node {
    QString role;  // AT-SPI's role name ("push button", "panel" …)
    QString name;
    std::vector<Node> children;
  };
  // The tree under `ref`, at most `most` objects.
  Node read(const ObjectRef& ref, int& most) {
    Node node;
    if (--most < 0) return node;
    node.role = call(ref, accessibleInterface, QStringLiteral("GetRoleName")).value(0).toString();
    const QVariant name = call(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                               {accessibleInterface, QStringLiteral("Name")})
                              .value(0);
    node.name = qvariant_cast<QDBusVariant>(name).variant().toString();
    const QVariantList children = call(ref, accessibleInterface, QStringLiteral("GetChildren"));
    if (!children.isEmpty())
      for (const ObjectRef& child : qdbus_cast<QList<ObjectRef>>(children.front())) node.children.push_back(read(child, most));
    return node;
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString path = message.path(), member = message.member();
    QVariantList reply;
    if (path == QLatin1String("/org/a11y/bus") && member == QLatin1String("GetAddress")) {
      reply << address_;
    } else if (path == QLatin1String("/org/a11y/bus") && member == QLatin1String("Get")) {
      // org.a11y.Status: IsEnabled, ScreenReaderEnabled.
      reply << QVariant::fromValue(QDBusVariant(true));
    } else if (path == QLatin1String("/org/a11y/bus") && member == QLatin1String("GetAll")) {
      reply << QVariant::fromValue(
          QVariantMap{{QStringLiteral("IsEnabled"), true}, {QStringLiteral("ScreenReaderEnabled"), true}});
    } else if (path == QLatin1String("/org/a11y/atspi/registry") && member == QLatin1String("GetRegisteredEvents")) {
      const QString me = connection_.baseService();
      reply << QVariant::fromValue(QList<EventListener>{
          {me, QStringLiteral("object:")}, {me, QStringLiteral("window:")}, {me, QStringLiteral("focus:")}});
    } else if (path == rootPath && member == QLatin1String("Embed")) {
      application_ = qdbus_cast<ObjectRef>(message.arguments().value(0));
      reply << QVariant::fromValue(ObjectRef{connection_.baseService(), QDBusObjectPath(rootPath)});
    } else if (path == rootPath && member == QLatin1String("Unembed")) {
    } else {
      return false;
    }
    return connection.send(message.createReply(reply));
  }

 public slots:
  void eventArrived(const QDBusMessage&) { ++events_; }

 private:
  QVariantList call(const ObjectRef& ref, const QString& interface, const QString& member,
                    const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path.path(), interface, member);
    message.setArguments(arguments);
    const QDBusMessage answer = connection_.call(message, QDBus::Block, 10000);
    return answer.type() == QDBusMessage::ReplyMessage ? answer.arguments() : QVariantList();
  }

  QDBusConnection connection_;
  QString address_;
  bool ok_ = false;
  std::optional<ObjectRef> application_;
  int events_ = 0;
};

// The objects of `node`'s tree that `pick` picks.
void collect(const AccessibilityClient::Node& node, const std::function<bool(const AccessibilityClient::Node&)>& pick,
             std::vector<const AccessibilityClient::Node*>& out) {
  if (pick(node)) out.push_back(&node);
  for (const auto& child : node.children) collect(child, pick, out);
}

TEST(AccessibilityStart, TheMainWindowAndItsPagesWithAnAccessibilityClient) {
  kit::testing::OwnXServer server;
  const std::string display = server.start();
  if (display.empty()) GTEST_SKIP() << "no Xvfb for an X server of the test's own";
  kit::testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon for a bus of the test's own";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString done = dir.filePath(QStringLiteral("done"));
  QDBusConnection connection = bus.connect(QStringLiteral("sorvel-accessibility-client"));
  ASSERT_TRUE(connection.isConnected());
  AccessibilityClient client(connection, bus.address());
  ASSERT_TRUE(client.ok());

  QProcess application;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
  for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "AT_SPI_BUS_ADDRESS", "GTEST_SHARD_INDEX",
                           "GTEST_TOTAL_SHARDS", "GTEST_FILTER"})
    env.remove(QString::fromLatin1(name));
  env.insert(QString::fromLatin1(childKey), done);
  env.insert(QStringLiteral("SORVEL_TEST_OWN_BUS"), bus.address());
  application.setProcessEnvironment(env);
  application.setProcessChannelMode(QProcess::MergedChannels);
  application.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=AccessibilityStartApplication.*")});
  ASSERT_TRUE(application.waitForStarted(10000));
  // It says when it shows all it should (what else it says is told if it
  // fails); meanwhile the client answers it.
  QByteArray said;
  const bool ready = waitFor(
      [&] {
        said += application.readAllStandardOutput();
        return said.contains("ready\n") || application.state() == QProcess::NotRunning;
      },
      120000);
  const auto ending = [&] {
    return QStringLiteral("it ended with status %1 (%2) after saying: %3")
        .arg(application.exitCode())
        .arg(application.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exited"))
        .arg(QString::fromUtf8(said))
        .toStdString();
  };
  ASSERT_TRUE(ready && said.contains("ready\n")) << "the application did not show its pages: " << ending();
  ASSERT_TRUE(client.application()) << "the application never embedded itself: accessibility was not on";

  // What the client reads of it, as a screen reader walks it.
  int most = 20000;
  const AccessibilityClient::Node root = client.read(*client.application(), most);
  QStringList tree;
  std::function<void(const AccessibilityClient::Node&, int)> list = [&](const auto& n, int depth) {
    tree << QString(depth * 2, QLatin1Char(' ')) + n.role + QStringLiteral(" \"") + n.name + QLatin1Char('"');
    for (const auto& c : n.children) list(c, depth + 1);
  };
  list(root, 0);
  const std::string shown = "in what the client reads:\n" + tree.join(QLatin1Char('\n')).toStdString();
  // The clean confirmation, its buttons by their names.
  std::vector<const AccessibilityClient::Node*> alerts;
  collect(
      root, [](const auto& n) { return n.role == QLatin1String("alert message") && n.name.startsWith("¿Limpiar "); },
      alerts);
  ASSERT_EQ(alerts.size(), 1u) << "the clean confirmation, " << shown;
  std::vector<const AccessibilityClient::Node*> buttons;
  collect(*alerts.front(), [](const auto& n) { return n.role == QLatin1String("push button"); }, buttons);
  QStringList names;
  for (const auto* b : buttons) names << b->name;
  EXPECT_EQ(names, (QStringList{QStringLiteral("Limpiar"), QStringLiteral("Cancelar")})) << shown;
  // Whatever can be pressed or ticked says what it is.
  std::vector<const AccessibilityClient::Node*> unnamed;
  collect(
      root,
      [](const auto& n) {
        static const QStringList pressable{"push button", "toggle button", "check box", "radio button",
                                           "page tab",    "link",          "menu item"};
        return pressable.contains(n.role) && n.name.trimmed().isEmpty();
      },
      unnamed);
  EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " without a name, " << shown;

  QFile(done).open(QIODevice::WriteOnly);
  const bool ended = waitFor([&] { return application.state() == QProcess::NotRunning; }, 60000);
  if (!ended) {
    application.kill();
    application.waitForFinished(5000);
  }
  said += application.readAllStandardOutput();
  EXPECT_TRUE(ended);
  EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << ending();
  EXPECT_EQ(application.exitCode(), 0) << ending();
  EXPECT_GT(client.events(), 0);  // it told the client of its changes
}

// The application of the test above, run by it alone.
TEST(AccessibilityStartApplication, DISABLED_ShowsItsPagesToTheClient) {
  const QString done = qEnvironmentVariable(childKey);
  ASSERT_FALSE(done.isEmpty()) << "run by AccessibilityStart";
  GrabSetup setup;
  ShellRig rig(setup);
  shell::MainWindow& window = *rig.mainWindow();
  grab(window, QStringLiteral("accessibility-start"));
  ASSERT_TRUE(waitFor([] { return QAccessible::isActive(); }, 30000)) << "accessibility never came on";
  Phases::health(rig.model(), kit::HealthStatus::good);
  for (const kit::Module module : kit::modules::allCases) {
    rig.model().setModule(module);
    settle();
  }
  rig.model().setModule(kit::Module::cleanup);
  Phases::results(rig.model());
  settle();
  // A tick that changes tells its new value.
  QAbstractButton* tick = nullptr;
  for (auto* button : window.findChildren<QAbstractButton*>())
    if (!tick && button->isCheckable() && button->isVisible() && button->isEnabled()) tick = button;
  ASSERT_TRUE(tick);
  tick->click();
  settle();
  tick->click();
  settle();
  rig.model().setConfirmingClean(true);
  settle();
  std::printf("ready\n");
  std::fflush(stdout);
  ASSERT_TRUE(waitFor([&] { return QFile::exists(done); }, 120000));
}

}  // namespace
}  // namespace sorvel::grab::accessibility_start

#include "accessibility_start_test.moc"
