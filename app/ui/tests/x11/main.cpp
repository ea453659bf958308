// Runs the widget tests that need a real X server inside a QApplication on
// an Xvfb of the program's own (1920 × 1080, no window manager), with
// everything else as the offscreen widget tests have it (see ../grab/main.cpp
// and widget_test_run.h): pixel ratio 1, motion on, a fixed kit clock, a
// home of their own, no way to reach the user's session bus, an app closer
// that leaves the desktop alone, a computer name of their own, and no
// snapshot or grid run. Without Xvfb
// the program reports itself skipped (exit 77).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "own_x_server.h"
#include "widget_test_run.h"

int main(int argc, char** argv) {
  sorvel::kit::testing::OwnXServer server;
  const std::string display = server.start("1920x1080x24");
  if (display.empty()) {
    std::puts("No Xvfb: skipped.");
    return 77;
  }
  qputenv("DISPLAY", display.c_str());
  qputenv("QT_QPA_PLATFORM", "xcb");
  for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DESKTOP_STARTUP_ID",
                           "XDG_ACTIVATION_TOKEN"})
    qunsetenv(name);
  const sorvel::kit::testing::WidgetTestEnvironment environment;
  // A runtime folder of the run's own, private as the desktop makes it.
  const QTemporaryDir& home = environment.home();
  QDir(home.path()).mkdir(QStringLiteral("runtime"));
  QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());
  QApplication app(argc, argv);
  const sorvel::kit::testing::WidgetTestStandIns standIns;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
