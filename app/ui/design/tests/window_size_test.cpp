// Where a window goes to lie whole on its screen: the one rule the settings
// window, the tray's panel and the main window's first place all take.
#include "ui/design/window_size.h"

#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

TEST(WholeInside, MovesAWindowAsLittleAsItTakesToLieWholeInItsRoom) {
  // A screen of 1920 × 1080 with a panel of 32 along its top.
  const QRect screen(0, 32, 1920, 1048);
  // A second screen to the right of the first, lower and taller.
  const QRect second(1920, 200, 1280, 1024);
  struct Case {
    const char* name;
    QRect frame;
    QRect room;
    QPoint at;
  };
  const Case cases[] = {
      {"whole already: stays", {100, 100, 600, 400}, screen, {100, 100}},
      {"its right edge on the room's: stays", {1320, 100, 600, 400}, screen, {1320, 100}},
      {"its bottom edge on the room's: stays", {100, 680, 600, 400}, screen, {100, 680}},
      {"past the right edge by one", {1321, 100, 600, 400}, screen, {1320, 100}},
      {"past the right edge", {1700, 100, 600, 400}, screen, {1320, 100}},
      {"past the bottom edge", {100, 900, 600, 400}, screen, {100, 680}},
      {"past the bottom right corner", {1800, 1000, 600, 400}, screen, {1320, 680}},
      {"under the panel", {100, 0, 600, 400}, screen, {100, 32}},
      {"left of the screen", {-250, 300, 600, 400}, screen, {0, 300}},
      {"on a screen that does not start at 0,0", {3000, 1100, 600, 400}, second, {2600, 824}},
      {"above a screen that starts lower", {2000, 0, 600, 400}, second, {2000, 200}},
      {"wider than its room: its left edge on the room's", {500, 100, 2000, 400}, screen, {0, 100}},
      {"taller than its room: its top on the room's", {100, 500, 600, 1200}, screen, {100, 32}},
      {"larger than a screen lower than it: its corner in the room", {2500, 0, 1400, 1100}, second, {1920, 200}},
      {"as large as its room", {10, 10, 1920, 1048}, screen, {0, 32}},
      {"no room known: stays", {-50, -50, 600, 400}, QRect(), {-50, -50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint at = wholeInside(c.frame, c.room);
    EXPECT_EQ(at, c.at) << at.x() << "," << at.y();
    // Whole where it fits; where it does not, its top-left corner is in the room.
    if (c.room.isValid()) {
      const QRect placed(at, c.frame.size());
      if (c.frame.width() <= c.room.width() && c.frame.height() <= c.room.height()) {
        EXPECT_TRUE(c.room.contains(placed));
      } else {
        EXPECT_TRUE(c.room.contains(at));
      }
    }
  }
}

}  // namespace
}  // namespace sorvel::design
