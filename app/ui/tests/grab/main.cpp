// Runs the widget tests inside a QApplication on the offscreen platform at
// pixel ratio 1, with motion on, a fixed kit clock, a home of their own, no
// way to reach the user's session bus, an app closer that leaves the
// desktop alone, a computer name of their own (not the machine's), and no
// snapshot or grid run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "kit/core/computer_name.h"
#include "kit/core/motion_preference.h"
#include "test_closer.h"
#include "test_env.h"
#include "ui/design/motion.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "1");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qunsetenv("APP_SNAPSHOT");
  qunsetenv("APP_GRID");
  QTemporaryDir home;
  sorvel::kit::testing::useOwnHome(home.path());
  // A run of this program that a test starts beside a session bus of the
  // test's own takes that bus (never the user's).
  if (const QByteArray bus = qgetenv("SORVEL_TEST_OWN_BUS"); !bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
  qputenv("APP_STORE", (home.path() + "/Sorvel.store").toUtf8());
  QApplication app(argc, argv);
  sorvel::kit::FixedMotionPreference motion(false);
  sorvel::kit::MotionPreference::install(&motion);
  sorvel::kit::FixedComputerName computer(QStringLiteral("Portátil de Ana"));
  sorvel::kit::ComputerName::install(&computer);
  sorvel::design::ManualKitClock clock(800000000.0, 1000.0);
  sorvel::design::setKitClock(&clock);
  sorvel::kit::testing::TestCloser closer;
  sorvel::kit::AppCloser::install(&closer);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
