// Sorvel, the desktop application.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <cstdio>

#include "kit/engine_client.h"
#include "kit/history.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"

int main(int argc, char** argv) {
  using sorvel::shell::SorvelApp;
  if (const auto line = SorvelApp::noDisplayLine()) {
    std::fprintf(stderr, "%s\n", qPrintable(*line));
    return 1;
  }
  QApplication application(argc, argv);
  SorvelApp::prepareApplication();

  QString failure;
  auto container = sorvel::kit::Store::makeContainer(&failure);
  if (!container) {
    std::fprintf(stderr, "%s\n", qPrintable(failure));
    QMessageBox::critical(nullptr, QStringLiteral("Sorvel"), failure);
    return 1;
  }
  SorvelApp app(QApplication::arguments(), std::move(container),
                sorvel::kit::EngineClient::bundled(sorvel::kit::Store::testHome()));
  app.showMainWindow();
  return app.exitStatus(application.exec());
}
