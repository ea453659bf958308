#include "kit/core/wall_clock.h"

#include <mutex>
#include <utility>

namespace sorvel::kit::WallClock {
namespace {

std::mutex& sourceLock() {
  static std::mutex lock;
  return lock;
}

Source& currentSource() {
  static Source source;
  return source;
}

Source exchangeSource(Source next) {
  const std::lock_guard guard(sourceLock());
  return std::exchange(currentSource(), std::move(next));
}

}  // namespace

QDateTime now() {
  Source source;
  {
    const std::lock_guard guard(sourceLock());
    source = currentSource();
  }
  // The source runs outside the lock: a slow source never holds up a thread
  // that replaces it.
  return source ? source().toUTC() : QDateTime::currentDateTimeUtc();
}

void setSource(Source source) { exchangeSource(std::move(source)); }

Fixed::Fixed(const QDateTime& at) : previous_(exchangeSource([at] { return at; })) {}

Fixed::~Fixed() { exchangeSource(std::move(previous_)); }

}  // namespace sorvel::kit::WallClock
