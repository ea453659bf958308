// Runs the widget tests that need a real X server inside a QApplication on
// an Xvfb of the program's own (1920 × 1080, no window manager), with
// everything else as the offscreen widget tests have it (see ../grab/main.cpp):
// pixel ratio 1, motion on, a fixed kit clock, a home of their own, no way
// to reach the user's session bus, an app closer that leaves the desktop
// alone, and no snapshot or grid run. Without Xvfb the program reports
// itself skipped (exit 77).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "kit/core/motion_preference.h"
#include "own_x_server.h"
#include "test_closer.h"
#include "test_env.h"
#include "ui/design/motion.h"

int main(int argc, char** argv) {
  sorvel::kit::testing::OwnXServer server;
  const std::string display = server.start("1920x1080x24");
  if (display.empty()) {
    std::puts("No Xvfb: skipped.");
    return 77;
  }
  qputenv("DISPLAY", display.c_str());
  qputenv("QT_QPA_PLATFORM", "xcb");
  for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "QT_SCREEN_SCALE_FACTORS",
                           "APP_SNAPSHOT", "APP_GRID", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"})
    qunsetenv(name);
  qputenv("QT_SCALE_FACTOR", "1");
  QTemporaryDir home;
  sorvel::kit::testing::useOwnHome(home.path());
  // A runtime folder of the run's own, private as the desktop makes it.
  QDir(home.path()).mkdir(QStringLiteral("runtime"));
  QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());
  qputenv("APP_STORE", (home.path() + "/Sorvel.store").toUtf8());
  QApplication app(argc, argv);
  sorvel::kit::FixedMotionPreference motion(false);
  sorvel::kit::MotionPreference::install(&motion);
  sorvel::design::ManualKitClock clock(800000000.0, 1000.0);
  sorvel::design::setKitClock(&clock);
  sorvel::kit::testing::TestCloser closer;
  sorvel::kit::AppCloser::install(&closer);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
