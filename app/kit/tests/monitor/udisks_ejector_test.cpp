// Ejecting through UDisks2, against a stand-in UDisks2 service on a private
// bus this test starts (never the machine's system bus).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

#include "kit/monitor/volume_ejector.h"
#include "kit/monitor/widget_model.h"

namespace sorvel::kit {
namespace {

using Interfaces = QMap<QString, QVariantMap>;
// FakeUDisks is registered here with SubPath, so every block and drive path below it reaches
// `handleMessage`.
const QString root = "/org/freedesktop/UDisks2";

// Answers GetManagedObjects with its block devices and drives, and records
// every Unmount, Eject and PowerOff; the ones listed in `failing` fail.
class FakeUDisks : public QDBusVirtualObject {
 public:
  struct Block {
    QString name;
    QString drive;             // drive name, or empty for "/"
    QStringList mounts;        // empty: no mounted file system
    // Names the block whose unlocked contents this block exposes, and empty means none. It is sent
    // as "/" when empty.
    QString cryptoBacking;     // block name backing an unlocked encrypted volume
  };
  struct Drive {
    QString name;
    bool ejectable = false;
    bool canPowerOff = false;
  };
  std::vector<Block> blocks;
  std::vector<Drive> drives;
  // The entries use the same "Member lastPathSegment" form as the recorded calls.
  QStringList failing;  // "Unmount sdb1", "PowerOff usb"

  // Returns a copy under the mutex, so the test never reads `calls_` while `handleMessage` appends
  // to it.
  QStringList calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  QString introspect(const QString&) const override { return {}; }

  // GetManagedObjects is answered without being recorded, so `calls()` holds only the actions.
  // Every message gets a reply, either an empty one or a DeviceBusy error for the calls listed in
  // `failing`.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == "GetManagedObjects") {
      connection.send(message.createReply(QVariant::fromValue(managedObjects())));
      return true;
    }
    // A PowerOff sent to ".../drives/usb" is recorded as "PowerOff usb".
    const QString call = message.member() + " " + message.path().section('/', -1);
    {
      std::lock_guard lock(mutex_);
      calls_ << call;
    }
    if (failing.contains(call)) {
      connection.send(message.createErrorReply("org.freedesktop.UDisks2.Error.DeviceBusy", "busy"));
    } else {
      connection.send(message.createReply());
    }
    return true;
  }

 private:
  static QString blockPath(const QString& name) { return root + "/block_devices/" + name; }
  static QString drivePath(const QString& name) { return root + "/drives/" + name; }

  // Builds the object-path-to-interfaces map. Every block gets both a Block and a Filesystem
  // interface, even without mounts, and a missing drive is the "/" path.
  QDBusArgument managedObjects() const {
    QDBusArgument arg;
    arg.beginMap(QMetaType::fromType<QDBusObjectPath>(), QMetaType::fromType<Interfaces>());
    for (const Block& b : blocks) {
      Interfaces ifaces;
      ifaces["org.freedesktop.UDisks2.Block"] = {
          {"Drive", QVariant::fromValue(QDBusObjectPath(b.drive.isEmpty() ? "/" : drivePath(b.drive)))},
          {"CryptoBackingDevice", QVariant::fromValue(QDBusObjectPath(b.cryptoBacking.isEmpty() ? "/" : blockPath(b.cryptoBacking)))},
      };
      QDBusArgument mounts;
      mounts.beginArray(QMetaType::fromType<QByteArray>());
      // Each mount point travels as a byte array ending in a NUL byte.
      for (const QString& m : b.mounts) mounts << (m.toUtf8() + '\0');
      mounts.endArray();
      ifaces["org.freedesktop.UDisks2.Filesystem"] = {{"MountPoints", QVariant::fromValue(mounts)}};
      put(arg, blockPath(b.name), ifaces);
    }
    for (const Drive& d : drives) {
      put(arg, drivePath(d.name),
          {{"org.freedesktop.UDisks2.Drive", {{"Ejectable", d.ejectable}, {"CanPowerOff", d.canPowerOff}}}});
    }
    arg.endMap();
    return arg;
  }
  static void put(QDBusArgument& arg, const QString& path, const Interfaces& ifaces) {
    arg.beginMapEntry();
    arg << QDBusObjectPath(path) << ifaces;
    arg.endMapEntry();
  }

  std::mutex mutex_;
  QStringList calls_;
};

// A private bus daemon with the fake service on it.
class PrivateBus : public ::testing::Test {
 protected:
  // Skips the whole fixture when dbus-daemon is not installed. The metatype for `Interfaces` is
  // registered before anything is marshalled.
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    qDBusRegisterMetaType<Interfaces>();
    const QString config = dir_.filePath("bus.conf");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A session bus listening on a socket inside the temporary directory, with a policy that
    // allows every send, receive and name ownership.
    f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=" + dir_.filePath("bus").toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
            "<allow own=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
    f.close();
    // With --nofork the daemon stays a child process for TearDown to stop, and --print-address=1
    // makes the first line on its stdout the bus address.
    daemon_.start(daemon, {"--config-file=" + config, "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted());
    ASSERT_TRUE(daemon_.waitForReadyRead(5000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();

    QDBusConnection service = QDBusConnection::connectToBus(address_, "fake-udisks");
    ASSERT_TRUE(service.isConnected());
    // The object is registered before the well-known name is claimed, so a client that finds the
    // name also finds the objects.
    ASSERT_TRUE(service.registerVirtualObject(root, &fake_, QDBusConnection::SubPath));
    ASSERT_TRUE(service.registerService("org.freedesktop.UDisks2"));
  }
  // The named connections are dropped so that the next test's `connectToBus` with the same names
  // opens fresh connections to its own daemon.
  void TearDown() override {
    QDBusConnection::disconnectFromBus("fake-udisks");
    QDBusConnection::disconnectFromBus("ejector");
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      daemon_.waitForFinished(3000);
    }
  }

  // Ejects through a fresh connection and waits for the answer.
  std::optional<bool> eject(const QString& mountPoint) {
    UDisksEjector ejector(QDBusConnection::connectToBus(address_, "ejector"));
    std::optional<bool> result;
    int answers = 0;
    ejector.eject(VolumeStats{"v", mountPoint, 1, 1, true}, [&](bool ok) {
      result = ok;
      ++answers;
    });
    // The callback must not run inside `eject` itself.
    EXPECT_FALSE(result);  // never during the call
    QElapsedTimer clock;
    clock.start();
    // Events are processed so that the D-Bus replies get delivered, and the wait gives up after 5
    // s with no result.
    while (!result && clock.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(1);
    }
    // One more pass lets a second callback show up in `answers`.
    QCoreApplication::processEvents();
    EXPECT_LE(answers, 1);
    return result;
  }

  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
  FakeUDisks fake_;
};

TEST_F(PrivateBus, UnmountsEveryFileSystemOfTheDriveThenPowersItOff) {
  fake_.drives = {{"usb", false, true}, {"sd", true, true}, {"internal", false, false}};
  fake_.blocks = {
      {"sda1", "internal", {"/data"}, {}},
      {"sdb", "usb", {}, {}},
      {"sdb1", "usb", {"/media/u/A"}, {}},
      {"sdb2", "usb", {"/media/u/B", "/mnt/b"}, {}},
      {"sdb3", "usb", {}, {}},
      {"dm_2d0", "", {"/media/u/Secret"}, "sdb3"},  // unlocked encrypted partition of the same stick
      {"mmcblk0p1", "sd", {"/media/u/SD"}, {}},
  };
  // Every mounted file system on the "usb" drive is unmounted, including the encrypted volume
  // backed by sdb3. Blocks without mounts and other drives are left alone, and the drive is
  // powered off because it is not ejectable.
  EXPECT_EQ(eject("/media/u/B"), true);
  EXPECT_EQ(fake_.calls(), (QStringList{"Unmount dm_2d0", "Unmount sdb1", "Unmount sdb2", "PowerOff usb"}));

  EXPECT_EQ(eject("/media/u/SD"), true);  // an ejectable medium is ejected
  // `mid(4)` skips the four calls recorded by the first eject.
  EXPECT_EQ(fake_.calls().mid(4), (QStringList{"Unmount mmcblk0p1", "Eject sd"}));
}

TEST_F(PrivateBus, FailsWhenAnyStepFailsOrTheVolumeIsUnknown) {
  fake_.drives = {{"usb", true, true}};
  fake_.blocks = {{"sdb1", "usb", {"/media/u/A"}, {}}, {"sdb2", "usb", {"/media/u/B"}, {}}, {"vda", "", {"/"}, {}}};
  fake_.failing = {"Unmount sdb1"};
  EXPECT_EQ(eject("/media/u/B"), false);
  // With the first unmount failing, neither sdb2 nor the drive is touched.
  EXPECT_EQ(fake_.calls(), QStringList{"Unmount sdb1"});  // stops at the first failure: nothing ejected

  fake_.failing = {"Eject usb"};
  EXPECT_EQ(eject("/media/u/B"), false);
  // A mount point that no block lists fails too.
  EXPECT_EQ(eject("/media/u/Elsewhere"), false);
  EXPECT_EQ(eject("/"), false);  // a file system on no drive
}

TEST_F(PrivateBus, WidgetModelSaysHowTheEjectWent) {
  fake_.drives = {{"usb", true, false}};
  fake_.blocks = {{"sdb1", "usb", {"/media/u/Copias"}, {}}};
  WidgetModel::Services services;
  struct Empty : SystemSource {
    // The source yields empty snapshots, so only the ejector affects the model.
    SystemSnapshot sample(bool, int) override { return {}; }
  };
  services.source = std::make_unique<Empty>();
  services.ejector = std::make_shared<UDisksEjector>(QDBusConnection::connectToBus(address_, "ejector"));
  WidgetModel model(std::move(services));
  const VolumeStats copias{"Copias", "/media/u/Copias", 10, 5, true};

  fake_.failing = {"Eject usb"};
  // The model reports the outcome through `message()`, which is empty until the first eject
  // answers.
  model.eject(copias);
  QElapsedTimer clock;
  clock.start();
  while (!model.message() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(model.message(), QString("No se pudo expulsar Copias: puede que una app lo esté usando."));

  fake_.failing.clear();
  // The wait below ends once the failure text, which starts with "No", is replaced by the success
  // text.
  model.eject(copias);
  clock.restart();
  while (model.message()->startsWith("No") && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(model.message(), QString("Copias se ha expulsado. Ya puedes desconectarlo."));
}

}  // namespace
}  // namespace sorvel::kit
