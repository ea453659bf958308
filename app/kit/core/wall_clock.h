#pragma once
// The kit's one wall clock. Everything in the kit that depends on "now"
// (dates relative to the moment of reading, start times) reads it here, so
// tests and developer runs can fix the time in one place.
//
// Safe to read and to replace from any thread; a reader sees either the old
// or the new source, never a torn one.
#include <QDateTime>

#include <functional>

namespace sorvel::kit::WallClock {

using Source = std::function<QDateTime()>;

// The current time, in UTC: the system clock unless a source is set.
QDateTime now();

// Makes `now()` answer from `source`; an empty source restores the system
// clock.
void setSource(Source source);

// While alive, `now()` answers `at`; on destruction the previous source
// comes back.
class Fixed {
 public:
  explicit Fixed(const QDateTime& at);
  ~Fixed();
  Fixed(const Fixed&) = delete;
  Fixed& operator=(const Fixed&) = delete;

 private:
  Source previous_;
};

}  // namespace sorvel::kit::WallClock
