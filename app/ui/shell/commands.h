#pragma once
// The application's commands as actions, shared by the main window (where
// their shortcuts live), the native menu bar of desktops that have a global
// menu, the sidebar header's menu of desktops that have none, and the tray
// icon's menu: "Analizar" (Ctrl+R), "Limpiar…" (Ctrl+Shift+Backspace),
// "Detener" (Ctrl+.) on the cleanup session whichever module is shown;
// "Ajustes…" (Ctrl+,), "Permisos…" and "Salir de Sorvel" (Ctrl+Q); and
// Ctrl+1 … Ctrl+9, Ctrl+0 choosing the modules. Their enabled states follow
// the cleanup session as it changes; their shortcuts show in every menu.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <functional>
#include <vector>

#include "kit/core/module.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::shell {

class ShellCommands : public QObject {
  Q_OBJECT
 public:
  ShellCommands(kit::AppModel& model, std::function<void()> openSettings, QObject* parent = nullptr);

  QAction* analyze() const { return analyze_; }
  QAction* clean() const { return clean_; }
  QAction* stop() const { return stop_; }
  QAction* settings() const { return settings_; }
  QAction* permissions() const { return permissions_; }
  QAction* quit() const { return quit_; }
  // The module-choosing actions, in module order (activity has none).
  const std::vector<QAction*>& moduleActions() const { return moduleActions_; }

  // Adds every action to `window`, so their shortcuts work there.
  void install(QWidget* window);
  // A menu bar with "Sorvel" and "Limpieza", for desktops with a global
  // menu; none where the platform has no native menu bar.
  QMenuBar* nativeMenuBar(QWidget* window);
  // The same commands in one menu, for where there is no global menu:
  // "Ajustes…", "Permisos…"; "Analizar", "Limpiar…", "Detener"; "Salir de
  // Sorvel".
  QMenu* appMenu(QWidget* parent);
  // Re-reads the enabled states.
  void update();

 private:
  kit::AppModel& model_;
  QAction* analyze_;
  QAction* clean_;
  QAction* stop_;
  QAction* settings_;
  QAction* permissions_;
  QAction* quit_;
  std::vector<QAction*> moduleActions_;
};

}  // namespace sorvel::shell
