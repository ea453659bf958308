// Runs the widget tests inside a QApplication on the offscreen platform at
// pixel ratio 1, with motion on, a fixed kit clock, a home of their own, no
// way to reach the user's session bus, an app closer that leaves the
// desktop alone, a computer name of their own (not the machine's), and no
// snapshot or grid run (widget_test_run.h: what every widget test program
// shares).
#include <gtest/gtest.h>

#include <QApplication>

#include "widget_test_run.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const sorvel::kit::testing::WidgetTestEnvironment environment;
  // A run of this program that a test starts beside a session bus of the
  // test's own takes that bus (never the user's).
  if (const QByteArray bus = qgetenv("SORVEL_TEST_OWN_BUS"); !bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
  QApplication app(argc, argv);
  const sorvel::kit::testing::WidgetTestStandIns standIns;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
