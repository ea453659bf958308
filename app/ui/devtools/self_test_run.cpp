#include "ui/devtools/self_test_run.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "kit/devtools/self_test.h"
#include "kit/devtools/startup_task.h"
#include "kit/shell/app_model.h"

namespace sorvel::devtools {
namespace {

void sayLine(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

}  // namespace

void finishRun(int status) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
  }
  QCoreApplication::exit(status);
}

void installSelfTest(kit::StartupTask& startup) {
  startup.setSelfTestRun([&startup](kit::AppModel& model) {
    // Each line reaches a reader as soon as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTimer::singleShot(0, &model, [&startup, &model] {
      kit::SelfTest::Log log(sayLine);
      kit::SelfTest::EventLoopPause pause;
      const auto home = kit::SelfTest::createHome();
      int status = 1;
      if (!home) {
        log.check(QStringLiteral("the sandbox home is made in /tmp"), false);
        log.print(log.summary());
      } else {
        kit::SelfTest::Context context{*home,
                                       kit::EngineClient::bundled(*home, kit::SelfTest::platform),
                                       &model.container(),
                                       &model.writes(),
                                       &model.feedback(),
                                       &model.settings(),
                                       &pause,
                                       &log,
                                       {},
                                       {},
                                       {},
                                       {},
                                       nullptr};
        status = kit::SelfTest::run(context);
      }
      startup.setSelfTestExitCode(status);
      finishRun(status);
    });
  });
}

}  // namespace sorvel::devtools
