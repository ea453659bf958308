#pragma once
// A session bus of the test's own (dbus-daemon), so no test reaches the
// user's. `ok()` is false when dbus-daemon is not installed. Its socket lies
// in a folder of its own, removed with the bus.
//
// The bus knows exactly the `activatable` names as services startable on
// demand (their programs never run), and none of the machine's: a desktop
// with a portal or a permission store installed would otherwise start them
// on the first call and answer in their place.
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sorvel::kit::testing {

class PrivateBus {
 public:
  explicit PrivateBus(const QStringList& activatable = {}) {
    if (!folder_.isValid()) return;
    for (const QString& name : activatable)
      write(folder_.filePath(name + ".service"), "[D-BUS Service]\nName=" + name + "\nExec=/bin/false\n");
    write(folder_.filePath(QStringLiteral("bus.conf")),
          "<busconfig><type>session</type><listen>unix:dir=" + folder_.path() + "</listen><auth>EXTERNAL</auth>"
          "<servicedir>" + folder_.path() + "</servicedir><policy context=\"default\">"
          "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
          "</policy></busconfig>\n");
    const QStringList arguments{"--config-file=" + folder_.filePath(QStringLiteral("bus.conf")), "--nofork",
                                "--nopidfile", "--print-address=1"};
    daemon_.start(QStringLiteral("dbus-daemon"), arguments);
    if (!daemon_.waitForStarted(5000)) return;
    while (address_.isEmpty() && daemon_.waitForReadyRead(5000))
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool ok() const { return !address_.isEmpty(); }
  // Where another process connects to it (DBUS_SESSION_BUS_ADDRESS).
  const QString& address() const { return address_; }
  // A connection named `name`, closed with the bus.
  QDBusConnection connect(const QString& name) {
    if (!names_.contains(name)) names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }
  // The same from any thread, for a connection made before on this bus.
  QDBusConnection connection(const QString& name) const { return QDBusConnection::connectToBus(address_, name); }

 private:
  static void write(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  }

  QTemporaryDir folder_;
  QProcess daemon_;
  QString address_;
  QStringList names_;
};

}  // namespace sorvel::kit::testing
