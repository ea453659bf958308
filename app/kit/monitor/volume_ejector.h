#pragma once
// Ejecting an external volume: the one interface the widget uses, and its
// Linux implementation over UDisks2 on the system bus.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

#include "kit/monitor/system_snapshot.h"

namespace sorvel::kit {

class VolumeEjector {
 public:
  virtual ~VolumeEjector() = default;
  // Unmounts and ejects the drive that holds `volume`, without blocking;
  // `done` runs once, later, on the calling thread, with whether every step
  // succeeded.
  virtual void eject(const VolumeStats& volume, std::function<void(bool ok)> done) = 0;
};

// UDisks2 finds the drive whose file system is mounted at the volume's path,
// unmounts every mounted file system of that drive, then ejects the medium
// (or powers the drive off where it cannot be ejected). It succeeds only
// when every call does; a volume UDisks2 does not know fails.
class UDisksEjector : public VolumeEjector {
 public:
  explicit UDisksEjector(QDBusConnection bus = QDBusConnection::systemBus());
  void eject(const VolumeStats& volume, std::function<void(bool ok)> done) override;

 private:
  QDBusConnection bus_;
};

}  // namespace sorvel::kit
