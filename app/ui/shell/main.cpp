// Sorvel, the desktop application.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "kit/core/engine_client.h"
#include "kit/core/history.h"
#include "kit/core/linux/linux_app_instance.h"
#include "kit/core/linux/signal_quit_requests.h"
#include "kit/devtools/self_test.h"
#include "kit/devtools/startup_task.h"
#include "ui/devtools/grid_overlay.h"
#include "ui/devtools/self_test_run.h"
#include "ui/devtools/snapshot_run.h"
#include "ui/shell/main_window.h"
#include "ui/shell/one_copy.h"
#include "ui/shell/sorvel_app.h"

int main(int argc, char** argv) {
  using sorvel::kit::StartupTask;
  using sorvel::shell::SorvelApp;
  using sorvel::shell::lcTiming;
  qCDebug(lcTiming, "start: main");
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // A self-test or snapshot run that may not write where its store is goes
  // no further: no store opened, no window, nothing made anywhere.
  if (const auto line = StartupTask::refusal(arguments)) {
    std::fprintf(stdout, "%s\n", qPrintable(*line));
    return 1;
  }
  // A test home that is not honoured leaves the engine on the real home:
  // whoever set it is told so.
  if (const auto line = sorvel::kit::Store::ignoredHomeLine()) std::fprintf(stderr, "%s\n", qPrintable(*line));
  if (const auto line = SorvelApp::noDisplayLine()) {
    std::fprintf(stderr, "%s\n", qPrintable(*line));
    return 1;
  }
  // The desktop's token of this start, read before the toolkit takes it out.
  const sorvel::kit::LaunchToken launch = sorvel::kit::LinuxAppInstance::launchToken();
  QApplication application(argc, argv);
  qCDebug(lcTiming, "start: application");
  SorvelApp::prepareApplication();
  // One copy per store: a start on the store of a running copy brings that
  // copy's window forward and ends here, having opened nothing; one on the
  // store of a copy that quits says so, and runs once that copy has ended.
  // A self-test or snapshot run is a job of its own and runs beside it.
  std::unique_ptr<sorvel::kit::AppInstance> instance;
  if (!StartupTask::unattended(arguments)) {
    sorvel::kit::LinuxAppInstance::Options options;
    options.endingMs = sorvel::shell::OneCopy::endingBoundMs();
    instance = std::make_unique<sorvel::kit::LinuxAppInstance>(std::move(options));
    if (const std::optional<int> status = sorvel::shell::OneCopy::claim(*instance, launch)) return *status;
    // The store stays held until the process has ended (std::_Exit below),
    // after what the quit records; a start meanwhile hears what it waits for.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&instance] {
      instance->quitting([] { return sorvel::kit::EngineRequest::runningOnJob(); });
    });
  }
  qCDebug(lcTiming, "start: prepared");

  QString failure;
  auto container = sorvel::kit::Store::makeContainer(&failure);
  if (!container) {
    std::fprintf(stderr, "%s\n", qPrintable(sorvel::kit::SelfTest::oneLine(failure)));
    // Nobody is there to close a message box in a self-test or snapshot run.
    if (StartupTask::unattended(arguments)) return 1;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sorvel"), failure);
    box.setTextFormat(Qt::PlainText);  // the text holds a path, never markup
    box.exec();
    return 1;
  }
  if (instance) {
    if (const auto unheld = instance->unheld()) sorvel::shell::OneCopy::sayUnheld(*unheld);
  }
  qCDebug(lcTiming, "start: store");
  SorvelApp app(QApplication::arguments(), std::move(container),
                sorvel::kit::EngineClient::bundled(sorvel::kit::Store::testHome()));
  qCDebug(lcTiming, "start: windows made");
  // A logout, `kill` or Ctrl+C in the terminal quits as the user's quit
  // does, leaving nothing behind; without this the process would end on
  // the spot and its tools would run on.
  sorvel::kit::SignalQuitRequests quitRequests;
  quitRequests.onRequest([&app] { app.quit(); });
  sorvel::devtools::installSelfTest(app.startup());
  sorvel::devtools::installSnapshot(app);
  sorvel::devtools::GridOverlay::install(app.mainWindow());
  if (instance)
    instance->onRequest([&app] { return quintptr(app.mainWindow()->winId()); }, [&app] { app.showMainWindow(); });
  app.showMainWindow();
  qCDebug(lcTiming, "start: shown");
  const int status = app.exitStatus(application.exec());
  // Gone from the screen at once, and from the machine once what it did is
  // recorded: within seconds, unless a job that cannot stop half-way runs
  // (closeDown waits for it), leaving behind no tool of its own.
  app.closeDown();
  // Settings and history are on disk by now; a job closeDown gave up on
  // waiting for, if any, stops as a cancel stops it when the process ends
  // (deleting the app model would delete its request, and with it kill its
  // engine at once), and nothing here waits for a worker thread either.
  std::fflush(nullptr);
  std::_Exit(status);
}
