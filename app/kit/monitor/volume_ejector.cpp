/*
 * Ejects a volume through UDisks2 by running one Job per request, which chains asynchronous D-Bus
 * calls. The Job first fetches every managed object and finds the drive under the file system
 * mounted at the volume's path. It then unmounts each mounted file system of that drive in turn
 * and finally ejects or powers off the drive. Each pending call's lambda holds a shared_ptr to the
 * Job, which keeps it alive until the chain stops. Any error reply ends the Job with false, and
 * `finish` makes sure `done` runs at most once.
 */
#include "kit/monitor/volume_ejector.h"

#include <QTimer>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <QVariantMap>

#include <memory>

namespace sorvel::kit {
namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString blockIface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString filesystemIface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString driveIface = QStringLiteral("org.freedesktop.UDisks2.Drive");

using Interfaces = QMap<QString, QVariantMap>;
using Objects = QMap<QString, Interfaces>;

// Decodes a GetManagedObjects reply into object path → interface → properties. Any other signature
// gives an empty map, so `plan` then finds no drive and fails.
Objects decodeManagedObjects(const QVariant& reply) {
  Objects objects;
  const QDBusArgument arg = reply.value<QDBusArgument>();
  if (arg.currentSignature() != QLatin1String("a{oa{sa{sv}}}")) return objects;
  arg.beginMap();
  while (!arg.atEnd()) {
    QDBusObjectPath path;
    Interfaces interfaces;
    arg.beginMapEntry();
    arg >> path;
    arg.beginMap();
    while (!arg.atEnd()) {
      QString name;
      QVariantMap props;
      arg.beginMapEntry();
      arg >> name >> props;
      arg.endMapEntry();
      interfaces.insert(name, props);
    }
    arg.endMap();
    arg.endMapEntry();
    objects.insert(path.path(), interfaces);
  }
  arg.endMap();
  return objects;
}

// The "aay" mount points as paths.
QStringList mountPoints(const QVariant& value) {
  QStringList out;
  if (!value.canConvert<QDBusArgument>()) return out;
  const QDBusArgument arg = value.value<QDBusArgument>();
  if (arg.currentSignature() != QLatin1String("aay")) return out;
  arg.beginArray();
  while (!arg.atEnd()) {
    QByteArray bytes;
    arg >> bytes;
    while (bytes.endsWith('\0')) bytes.chop(1);
    out << QString::fromLocal8Bit(bytes);
  }
  arg.endArray();
  return out;
}

// A value that is not an object path gives a default QDBusObjectPath, whose path is empty.
QString objectPath(const QVariant& value) { return value.value<QDBusObjectPath>().path(); }

// The drive a block object belongs to; an unlocked encrypted volume belongs
// to the drive of the device that backs it.
QString driveOf(const Objects& objects, const QString& block) {
  const QVariantMap props = objects.value(block).value(blockIface);
  const QString drive = objectPath(props.value(QStringLiteral("Drive")));
  // "/" is UDisks2's null object path; here it is treated the same as having no drive.
  if (!drive.isEmpty() && drive != QLatin1String("/")) return drive;
  const QString backing = objectPath(props.value(QStringLiteral("CryptoBackingDevice")));
  // Only one level of backing device is followed, and a block that names itself as its backing is
  // ignored.
  if (!backing.isEmpty() && backing != QLatin1String("/") && backing != block) {
    return objectPath(objects.value(backing).value(blockIface).value(QStringLiteral("Drive")));
  }
  return {};
}

// One eject: a chain of asynchronous calls that ends in `done` exactly once.
struct Job : std::enable_shared_from_this<Job> {
  QDBusConnection bus;
  QString mountPath;
  std::function<void(bool)> done;
  // Filled by `plan` and consumed from the front by `next`, in the order of the object paths.
  QStringList unmount;  // filesystem objects still to unmount
  QString drive;
  // Read from the same object snapshot as the mounts, so Ejectable and CanPowerOff show the
  // drive's state before any unmount.
  QVariantMap driveProps;

  Job(QDBusConnection b, QString path, std::function<void(bool)> d)
      : bus(std::move(b)), mountPath(std::move(path)), done(std::move(d)) {}

  void call(const QString& path, const QString& iface, const QString& method, const QVariantList& args,
            std::function<void(const QDBusMessage&)> next) {
    QDBusMessage msg = QDBusMessage::createMethodCall(service, path, iface, method);
    msg.setArguments(args);
    // Each call waits up to 60 s. The watcher has no parent; it deletes itself through deleteLater
    // once it has finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, 60'000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [self = shared_from_this(), next = std::move(next)](QDBusPendingCallWatcher* w) {
                       w->deleteLater();
                       const QDBusMessage reply = w->reply();
                       if (reply.type() == QDBusMessage::ErrorMessage) {
                         self->finish(false);
                         return;
                       }
                       next(reply);
                     });
  }

  void finish(bool ok) {
    if (!done) return;
    // `done` is moved out and cleared before it is invoked, so a later error or a re-entrant call
    // finds it empty.
    auto d = std::move(done);
    done = nullptr;
    d(ok);
  }

  void start() {
    // The Job must already be owned by a shared_ptr here, because every step calls
    // shared_from_this.
    call(QStringLiteral("/org/freedesktop/UDisks2"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
         QStringLiteral("GetManagedObjects"), {}, [self = shared_from_this()](const QDBusMessage& reply) {
           self->plan(decodeManagedObjects(reply.arguments().value(0)));
         });
  }

  void plan(const Objects& objects) {
    // The first match in object-path order decides the drive. A volume that is mounted nowhere
    // leaves `drive` empty.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      const auto fs = it->find(filesystemIface);
      if (fs != it->end() && mountPoints(fs->value(QStringLiteral("MountPoints"))).contains(mountPath)) {
        drive = driveOf(objects, it.key());
        break;
      }
    }
    if (drive.isEmpty()) {
      finish(false);
      return;
    }
    driveProps = objects.value(drive).value(driveIface);
    // Collects every mounted file system on the same drive, not only the requested one, so all of
    // its partitions come off before the eject.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      const auto fs = it->find(filesystemIface);
      if (fs == it->end() || mountPoints(fs->value(QStringLiteral("MountPoints"))).isEmpty()) continue;
      if (driveOf(objects, it.key()) == drive) unmount << it.key();
    }
    next();
  }

  void next() {
    if (!unmount.isEmpty()) {
      const QString fs = unmount.takeFirst();
      // Unmounts one file system with empty options. The next one starts only after this reply
      // arrives, so the calls never overlap.
      call(fs, filesystemIface, QStringLiteral("Unmount"), {QVariantMap()},
           [self = shared_from_this()](const QDBusMessage&) { self->next(); });
      return;
    }
    const auto finishOk = [self = shared_from_this()](const QDBusMessage&) { self->finish(true); };
    // Eject is preferred; PowerOff is the fallback for drives that cannot eject their medium.
    if (driveProps.value(QStringLiteral("Ejectable")).toBool()) {
      call(drive, driveIface, QStringLiteral("Eject"), {QVariantMap()}, finishOk);
    } else if (driveProps.value(QStringLiteral("CanPowerOff")).toBool()) {
      call(drive, driveIface, QStringLiteral("PowerOff"), {QVariantMap()}, finishOk);
    } else {
      finish(true);  // unmounted, nothing more the drive can do: safe to unplug
    }
  }
};

}  // namespace

UDisksEjector::UDisksEjector(QDBusConnection bus) : bus_(std::move(bus)) {}

void UDisksEjector::eject(const VolumeStats& volume, std::function<void(bool ok)> done) {
  if (!bus_.isConnected()) {
    // Still later, never during the call.
    QTimer::singleShot(0, [done = std::move(done)] { done(false); });
    return;
  }
  // The temporary shared_ptr ends with this statement, after which only the pending call's capture
  // keeps the Job alive.
  std::make_shared<Job>(bus_, volume.path, std::move(done))->start();
}

}  // namespace sorvel::kit
