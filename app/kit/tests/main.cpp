// Runs the kit's tests inside a QCoreApplication (engine requests deliver
// their events through the event loop) on a desktop of their own: a home
// and data folders made for the run, no data folder of the machine's (so no
// desktop entry of its applications), no way to reach the user's session bus
// (its notification server, tray or portals) or display, no desktop named,
// and an app closer that leaves the machine's processes alone. A test that
// needs one of these makes its own.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "kit/core/engine_client.h"
#include "test_closer.h"
#include "test_env.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  QTemporaryDir home;
  sorvel::kit::testing::useOwnHome(home.path());
  qputenv("XDG_DATA_DIRS", (home.path() + "/share").toUtf8());
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"}) qunsetenv(name);
  QCoreApplication app(argc, argv);
  sorvel::kit::testing::TestCloser closer;
  sorvel::kit::AppCloser::install(&closer);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // A test may end while a request it set off (a health refresh after a
  // clean, say) still runs: let it end and be deleted, so the leak checker
  // of a sanitizer build sees only real leaks.
  const QDeadlineTimer deadline(10000);
  while (sorvel::kit::EngineRequest::live() > 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
#ifdef __SANITIZE_ADDRESS__
  // The leak check now, while Qt's threads wait for work: at exit it would
  // run as they end, and the checker's tracer, which stops every thread to
  // read its stack, now and then crashes on a thread ending under it.
  __lsan_do_leak_check();
#endif
  return status;
}
