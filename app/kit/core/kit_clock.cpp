/*
 * Supplies the system clock used while no test clock is installed: wall seconds shifted to the
 * 2001 reference, and monotonic seconds counted from the clock's creation.
 */
#include "kit/core/kit_clock.h"

#include <QElapsedTimer>

#include "kit/core/wall_clock.h"

namespace sorvel::kit {

namespace {
// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double referenceEpoch = 978307200.0;

class SystemKitClock final : public KitClock {
 public:
  SystemKitClock() { timer_.start(); }
  double wallSeconds() const override {
    return static_cast<double>(WallClock::now().toMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
  }
  double monotonicSeconds() const override { return static_cast<double>(timer_.nsecsElapsed()) / 1e9; }

 private:
  QElapsedTimer timer_;
};

const KitClock* installedClock = nullptr;
}  // namespace

const KitClock& kitClock() {
  if (installedClock) return *installedClock;
  // Built on the first call that finds no installed clock, so its monotonic time starts at zero
  // then.
  static const SystemKitClock system;
  return system;
}

void setKitClock(const KitClock* clock) { installedClock = clock; }

}  // namespace sorvel::kit
