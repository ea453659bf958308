#pragma once
// The clock of animations and animated pictures: wall time in seconds since
// 2001-01-01 UTC (read from the kit's one wall clock, `WallClock`, unless a
// clock is installed) and monotonic time (what animations run on). A test
// installs a `ManualKitClock` and moves both by hand.
//
// Main thread only.
namespace sorvel::kit {

class KitClock {
 public:
  virtual ~KitClock() = default;
  // Seconds since 2001-01-01 00:00:00 UTC.
  virtual double wallSeconds() const = 0;
  // Seconds on a clock that never goes back.
  virtual double monotonicSeconds() const = 0;
};

class ManualKitClock final : public KitClock {
 public:
  explicit ManualKitClock(double wall = 0, double monotonic = 0) : wall_(wall), monotonic_(monotonic) {}
  double wallSeconds() const override { return wall_; }
  double monotonicSeconds() const override { return monotonic_; }
  void advance(double seconds) {
    wall_ += seconds;
    monotonic_ += seconds;
  }

 private:
  double wall_;
  double monotonic_;
};

// The installed clock, else the system's.
const KitClock& kitClock();
// Installs a clock (not owned); nullptr returns to the system's.
void setKitClock(const KitClock* clock);

}  // namespace sorvel::kit
