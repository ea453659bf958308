#pragma once
// What every program of widget tests sets up around its tests, on whichever
// platform it runs: pixel ratio 1, no snapshot or grid run, a home of the
// run's own with the store in it (and no reach to the user's session bus);
// once the application is made, motion on, a fixed kit clock, an app
// closer that leaves the desktop alone and a computer name of the tests'
// own (not the machine's). What a program needs besides (its platform and
// display, a bus of its own) its main sets.
#include <QTemporaryDir>
#include <QtGlobal>

#include "kit/core/app_closer.h"
#include "kit/core/computer_name.h"
#include "kit/core/kit_clock.h"
#include "kit/core/motion_preference.h"
#include "test_closer.h"
#include "test_env.h"

namespace sorvel::kit::testing {

// The run's environment, set when it is made: before the application.
class WidgetTestEnvironment {
 public:
  WidgetTestEnvironment() {
    qputenv("QT_SCALE_FACTOR", "1");
    for (const char* name : {"QT_SCREEN_SCALE_FACTORS", "APP_SNAPSHOT", "APP_GRID"}) qunsetenv(name);
    useOwnHome(home_.path());
    qputenv("APP_STORE", (home_.path() + QStringLiteral("/Sorvel.store")).toUtf8());
  }
  WidgetTestEnvironment(const WidgetTestEnvironment&) = delete;
  WidgetTestEnvironment& operator=(const WidgetTestEnvironment&) = delete;

  // The run's home, removed with it.
  const QTemporaryDir& home() const { return home_; }

 private:
  QTemporaryDir home_;
};

// The application's stand-ins for the desktop's motion setting, the clock,
// the app closer and the computer's name, installed while it lives: made once the application
// is, and gone before it.
class WidgetTestStandIns {
 public:
  WidgetTestStandIns() {
    MotionPreference::install(&motion_);
    setKitClock(&clock_);
    AppCloser::install(&closer_);
    ComputerName::install(&computer_);
  }
  WidgetTestStandIns(const WidgetTestStandIns&) = delete;
  WidgetTestStandIns& operator=(const WidgetTestStandIns&) = delete;

 private:
  FixedMotionPreference motion_{false};
  ManualKitClock clock_{800000000.0, 1000.0};
  TestCloser closer_;
  FixedComputerName computer_{QStringLiteral("Portátil de Ana")};
};

}  // namespace sorvel::kit::testing
