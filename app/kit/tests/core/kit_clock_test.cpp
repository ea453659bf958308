/*
 * Checks the kit's clock: by default its wall time counts seconds from 2001-01-01 UTC and its
 * monotonic time never goes back, while an installed manual clock moves only when advanced, and
 * installing null brings the system clock back.
 */
#include "kit/core/kit_clock.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "kit/core/wall_clock.h"

namespace sorvel::kit {
namespace {

TEST(KitClock, SystemWallTimeCountsFrom2001AndManualClocksMoveByHand) {
  const double expected = static_cast<double>(QDateTime::currentSecsSinceEpoch() -
                                              QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
  EXPECT_NEAR(kitClock().wallSeconds(), expected, 5);
  const double before = kitClock().monotonicSeconds();
  EXPECT_GE(kitClock().monotonicSeconds(), before);

  {
    // The system clock's wall time is the kit's wall clock.
    WallClock::Fixed fixed(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 30), Qt::UTC));
    // One day and thirty seconds after that epoch gives 86400 + 30 = 86430 seconds.
    EXPECT_DOUBLE_EQ(kitClock().wallSeconds(), 86400 + 30);
  }

  ManualKitClock manual(100, 7);
  setKitClock(&manual);
  manual.advance(0.5);
  EXPECT_DOUBLE_EQ(kitClock().wallSeconds(), 100.5);
  EXPECT_DOUBLE_EQ(kitClock().monotonicSeconds(), 7.5);
  setKitClock(nullptr);
  EXPECT_NEAR(kitClock().wallSeconds(), expected, 5);
}

}  // namespace
}  // namespace sorvel::kit
