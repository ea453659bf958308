// The application's main window and its pages with an accessibility client
// active, as a screen reader makes it on a desktop: this test is the client.
// It starts an X server and a session bus of its own, serves on that bus
// what the desktop's accessibility services serve (the bus that says
// accessibility is on and where it speaks, here that same bus, and the
// registry, whose listeners want every event), and runs this program again
// on that X server and bus as the application: its real objects on a
// throwaway setup, shown, through every module's page, with a health
// status, a step in the sidebar from the keyboard, a scan's progress, a
// tick and a switch (in the settings window) turned and back, and with the
// clean confirmation open. The client sees the application embed itself
// and its events arrive, walks what it shows through the bus as a screen
// reader does, and finds the confirmation's buttons by their names; the box
// and the switch tell their checked state, the progress bar its number, the
// sidebar the module chosen (and, holding the focus, moves the focus to its
// row), and the bridge drops none of the application's events for want of
// what they change; the application ends normally. Under the sanitizers
// (and Qt's assertions) a wrong kind of event aborts it.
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
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "kit/core/module.h"
#include "own_x_server.h"
#include "private_bus.h"
#include "ui/design/figures.h"
#include "ui/settings/switch_row.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/sorvel_app.h"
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
  int events() const { return static_cast<int>(events_.size()); }

  // One event as it arrived: the object's path, its kind ("StateChanged",
  // "PropertyChange" …), what changed ("checked", "accessible-value" …)
  // and the first number (a state's new value).
  struct Event {
    QString path;
    QString member;
    QString detail;
    int value = 0;
  };
  // The events of the object at `path`.
  std::vector<Event> eventsOf(const QString& path) const {
    std::vector<Event> out;
    for (const Event& e : events_)
      if (e.path == path) out.push_back(e);
    return out;
  }
  // A property of one of the application's objects, as a reader asks it.
  QVariant property(const QString& path, const QString& interface, const QString& name) {
    const QVariant got = call(ObjectRef{application_->service, QDBusObjectPath(path)},
                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                              {interface, name})
                             .value(0);
    return qvariant_cast<QDBusVariant>(got).variant();
  }
  // The states of one of the application's objects, by AT-SPI's numbers.
  QSet<int> states(const QString& path) {
    const QVariantList answer =
        call(ObjectRef{application_->service, QDBusObjectPath(path)}, accessibleInterface, QStringLiteral("GetState"));
    QSet<int> on;
    if (answer.isEmpty()) return on;
    QList<uint> words;
    answer.front().value<QDBusArgument>() >> words;
    for (int word = 0; word < words.size(); ++word)
      for (int bit = 0; bit < 32; ++bit)
        if (words[word] & (1u << bit)) on << word * 32 + bit;
    return on;
  }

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
  void eventArrived(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    events_.push_back({message.path(), message.member(), arguments.value(0).toString(), arguments.value(1).toInt()});
  }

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
  std::vector<Event> events_;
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
  // fails); meanwhile the client answers it. On the way it names a scan's
  // progress bar ("bar=<id>") and waits while the client reads the bar.
  const QString barRead = done + QStringLiteral(".bar");
  const QString value = QStringLiteral("org.a11y.atspi.Value");
  QByteArray said;
  std::optional<QString> bar;
  std::vector<AccessibilityClient::Event> barEvents;
  double barValue = -1, barMaximum = -1;
  const bool ready = waitFor(
      [&] {
        said += application.readAllStandardOutput();
        if (const int at = said.indexOf("bar="); !bar && at >= 0 && said.indexOf('\n', at) > at) {
          bar = QStringLiteral("/org/a11y/atspi/accessible/") +
                QString::fromLatin1(said.mid(at + 4, said.indexOf('\n', at) - at - 4));
          // Its change told as a change of its number, which a reader reads.
          waitFor(
              [&] {
                barEvents = client.eventsOf(*bar);
                return std::any_of(barEvents.begin(), barEvents.end(), [](const auto& e) {
                  return e.member == QLatin1String("PropertyChange") && e.detail == QLatin1String("accessible-value");
                });
              },
              10000);
          barValue = client.property(*bar, value, QStringLiteral("CurrentValue")).toDouble();
          barMaximum = client.property(*bar, value, QStringLiteral("MaximumValue")).toDouble();
          QFile(barRead).open(QIODevice::WriteOnly);
        }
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

  // The objects the application named by their ids: "ids tick=<id> …".
  const int idsAt = said.indexOf("ids ");
  ASSERT_GE(idsAt, 0) << ending();
  QHash<QString, QString> path;
  const QByteArray ids = said.mid(idsAt + 4, said.indexOf('\n', idsAt) - idsAt - 4);
  for (const QString& pair : QString::fromLatin1(ids).split(QLatin1Char(' ')))
    path[pair.section(QLatin1Char('='), 0, 0)] =
        QStringLiteral("/org/a11y/atspi/accessible/") + pair.section(QLatin1Char('='), 1);
  const auto checkedStates = [&](const QString& what) {
    QSet<int> values;
    for (const auto& e : client.eventsOf(path[what]))
      if (e.member == QLatin1String("StateChanged") && e.detail == QLatin1String("checked")) values << e.value;
    return values;
  };
  // Ticked and unticked, turned on and off: each change told as the checked state.
  for (const QString& what : {QStringLiteral("tick"), QStringLiteral("switch")})
    EXPECT_TRUE(waitFor([&] { return checkedStates(what) == QSet<int>{0, 1}; }, 10000)) << what.toStdString();
  // The bar's change told as a change of its number, and its number.
  EXPECT_TRUE(std::any_of(barEvents.begin(), barEvents.end(), [](const auto& e) {
    return e.member == QLatin1String("PropertyChange") && e.detail == QLatin1String("accessible-value");
  }));
  EXPECT_EQ(barValue, 60);
  EXPECT_EQ(barMaximum, 100);
  // The module shown is the selected row of the sidebar, and only it; a
  // row told the client as it was chosen and let go.
  constexpr int selected = 23;  // ATSPI_STATE_SELECTED
  EXPECT_TRUE(client.states(path[QStringLiteral("row")]).contains(selected));
  EXPECT_FALSE(client.states(path[QStringLiteral("other")]).contains(selected));
  QSet<int> told;
  for (const auto& e : client.eventsOf(path[QStringLiteral("other")]))
    if (e.member == QLatin1String("StateChanged") && e.detail == QLatin1String("selected")) told << e.value;
  EXPECT_EQ(told, (QSet<int>{0, 1}));
  const auto chosen = client.eventsOf(path[QStringLiteral("chosen")]);
  EXPECT_TRUE(std::any_of(chosen.begin(), chosen.end(), [](const auto& e) { return e.member == QLatin1String("Focus"); }));
  // Nothing the application told was dropped by its bridge.
  EXPECT_FALSE(said.contains("no ValueInterface")) << ending();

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
  // Each object the client is to look at by its id, taken while it lives.
  const auto id = [](QWidget* widget) { return QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)); };
  // A step up in the sidebar (its Up key) while it holds the keyboard
  // focus: the module before the last is chosen, and its row is where a
  // reader's focus goes.
  window.activateWindow();
  ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
  settle();
  window.sidebar()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(window.sidebar()->hasFocus());
  window.sidebar()->step(-1);
  settle();
  const kit::Module before = kit::modules::allCases[kit::modules::allCases.size() - 2];
  ASSERT_EQ(rig.model().module(), before);
  const QAccessible::Id chosenId = id(window.sidebar()->row(before));
  // A scan on its way: its bar's number changes.
  rig.model().setModule(kit::Module::tuneup);
  Phases::scanning(rig.model(), 0.2);
  settle();
  Phases::scanning(rig.model(), 0.6);
  settle();
  design::WorldProgressBar* bar = nullptr;
  for (auto* each : window.findChildren<design::WorldProgressBar*>())
    if (each->isVisible()) bar = each;
  ASSERT_TRUE(bar);
  std::printf("bar=%u\n", id(bar));
  std::fflush(stdout);
  ASSERT_TRUE(waitFor([&] { return QFile::exists(done + QStringLiteral(".bar")); }, 60000));
  rig.model().setModule(kit::Module::cleanup);
  Phases::results(rig.model());
  settle();
  // A tick that changes tells its new state, and so does a switch.
  // (The scan's last words may stay a moment before the results.)
  QAbstractButton* tick = nullptr;
  ASSERT_TRUE(waitFor([&] {
    settle(1);
    for (auto* button : window.findChildren<QAbstractButton*>())
      if (!tick && button->isCheckable() && button->isVisible() && button->isEnabled()) tick = button;
    return tick != nullptr;
  }));
  tick->click();
  settle();
  tick->click();
  settle();
  rig.app().openSettings();
  settle();
  settings::SwitchRow* turned = nullptr;
  for (auto* each : rig.app().settingsWindow()->findChildren<settings::SwitchRow*>())
    if (each->text() == QLatin1String("Sonidos al terminar")) turned = each;
  ASSERT_TRUE(turned && turned->isVisible());
  const QAccessible::Id switchId = id(turned);
  turned->click();
  settle();
  turned->click();
  settle();
  rig.app().settingsWindow()->close();
  window.activateWindow();
  rig.model().setConfirmingClean(true);
  settle();
  std::printf("ids tick=%u switch=%u chosen=%u row=%u other=%u\n", id(tick), switchId, chosenId,
              id(window.sidebar()->row(kit::Module::cleanup)), id(window.sidebar()->row(kit::Module::tuneup)));
  std::printf("ready\n");
  std::fflush(stdout);
  ASSERT_TRUE(waitFor([&] { return QFile::exists(done); }, 120000));
}

}  // namespace
}  // namespace sorvel::grab::accessibility_start

#include "accessibility_start_test.moc"
