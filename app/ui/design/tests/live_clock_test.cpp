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

// The ticker wakes only as often as some clock acts; clocks joining and
// leaving change that, and every clock keeps acting once per its step.
TEST(LiveClock, ClocksKeepTheirStepsAsOthersComeAndGo) {
  LiveClock::setActiveOverride(true);
  QWidget threes, twos;
  int three = 0, two = 0;
  auto* slow = new LiveClock(&threes);
  slow->setTickStep(3);
  slow->setOnTick([&] { ++three; });
  auto* other = new LiveClock(&twos);
  other->setTickStep(2);
  other->setOnTick([&] { ++two; });
  threes.show();  // alone: a wake-up every third tick
  QTRY_VERIFY_WITH_TIMEOUT(three >= 3, 5000);
  twos.show();  // with it: every tick, each acting on its own
  const int threeAtJoin = three, twoAtJoin = two;
  QTRY_VERIFY_WITH_TIMEOUT(two - twoAtJoin >= 12, 5000);
  twos.hide();
  const int byThree = three - threeAtJoin, byTwo = two - twoAtJoin;
  EXPECT_NEAR(byThree * 3, byTwo * 2, 6);  // 2 for 3, within a tick of each
  EXPECT_EQ(slow->tickStep(), 3);
  const int threeAlone = three;
  QTRY_VERIFY_WITH_TIMEOUT(three >= threeAlone + 2, 5000);  // alone again, still acting
  threes.hide();
  EXPECT_EQ(LiveClock::movingCount(), 0);
  LiveClock::setActiveOverride(std::nullopt);
}

}  // namespace
}  // namespace sorvel::design
