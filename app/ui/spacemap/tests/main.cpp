// Runs the space map's widget tests inside a QApplication on the offscreen
// platform, with a fixed clock, motion on, no snapshot run and no way to
// reach the user's session bus.
#include <gtest/gtest.h>

#include <QApplication>

#include "kit/core/motion_preference.h"
#include "ui/design/motion.h"
#include "ui/spacemap/sunburst.h"

namespace sorvel::spacemap::testing {
sorvel::design::ManualKitClock& clock() {
  static sorvel::design::ManualKitClock manual(800000000.0, 1000.0);
  return manual;
}
}  // namespace sorvel::spacemap::testing

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvel-test-bus");
  qunsetenv("APP_SNAPSHOT");
  QApplication app(argc, argv);
  sorvel::kit::FixedMotionPreference motion(false);
  sorvel::kit::MotionPreference::install(&motion);
  sorvel::design::setKitClock(&sorvel::spacemap::testing::clock());
  sorvel::spacemap::Sunburst::setDrawsInline(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
