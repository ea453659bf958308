#include "ui/design/live_clock.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <vector>

namespace sorvel::design {
namespace {

// A clock on every tick and two on every other: the two act in the same
// passes of the shared ticker, on half of them.
TEST(LiveClock, StepsSkipTicksAndClocksOfOneStepMoveTogether) {
  LiveClock::setActiveOverride(true);
  QWidget every, first, second;
  int ticks = 0;
  std::vector<int> firstAt, secondAt;  // `ticks` at each of their ticks
  auto* clock = new LiveClock(&every);
  clock->setOnTick([&] { ++ticks; });
  for (auto [host, seen] : {std::pair{&first, &firstAt}, std::pair{&second, &secondAt}}) {
    auto* stepped = new LiveClock(host);
    stepped->setTickStep(2);
    stepped->setOnTick([&ticks, seen] { seen->push_back(ticks); });
  }
  every.show();
  first.show();
  second.show();
  ASSERT_TRUE(clock->moving());
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 8, 5000);
  every.hide();
  first.hide();
  second.hide();
  EXPECT_EQ(firstAt, secondAt);
  EXPECT_GE(static_cast<int>(firstAt.size()), ticks / 2 - 1);
  EXPECT_LE(static_cast<int>(firstAt.size()), ticks / 2 + 1);
  for (std::size_t i = 1; i < firstAt.size(); ++i) EXPECT_EQ(firstAt[i] - firstAt[i - 1], 2);
  LiveClock::setActiveOverride(std::nullopt);
}

}  // namespace
}  // namespace sorvel::design
