// Runs the widget tests inside a QApplication on the offscreen platform at
// pixel ratio 1, with motion on, a fixed kit clock, a home of their own, no
// way to reach the user's session bus, and no snapshot or grid run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "kit/core/motion_preference.h"
#include "ui/design/motion.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "1");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvel-test-bus");
  qunsetenv("APP_SNAPSHOT");
  qunsetenv("APP_GRID");
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  qputenv("APP_STORE", (home.path() + "/Sorvel.store").toUtf8());
  QApplication app(argc, argv);
  sorvel::kit::FixedMotionPreference motion(false);
  sorvel::kit::MotionPreference::install(&motion);
  sorvel::design::ManualKitClock clock(800000000.0, 1000.0);
  sorvel::design::setKitClock(&clock);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
