// The main of the widget tests: a QApplication on the offscreen platform,
// a fixed clock, motion on, and no way to reach the user's session bus.
#include <gtest/gtest.h>

#include <QApplication>

#include "kit/core/motion_preference.h"
#include "ui/design/motion.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvel-test-bus");
  qunsetenv("APP_SNAPSHOT");
  QApplication app(argc, argv);
  sorvel::kit::FixedMotionPreference motion(false);
  sorvel::kit::MotionPreference::install(&motion);
  sorvel::design::ManualKitClock clock(800000000.0, 1000.0);
  sorvel::design::setKitClock(&clock);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
