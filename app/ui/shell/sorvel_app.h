#pragma once
// The application: the app model, the main window (shown at launch), the
// settings window, the tray icon with its panel, the start-up task and the
// rule for closing the main window: the application keeps running while the
// tray icon shows, else it quits. The tray icon and the app model (what the
// settings and the onboarding say of the menu-bar widget) ask one tray.
// Under "--selftest" the process exits with the self-test's status,
// whatever ends it.
//
// What it reads of the machine comes through what it is given: the app
// model's services (game mode's desktop among them: by default this user's
// processes and the standard applications folders, knowing this application
// by its desktop file), the tray, and the services of the tray's widget (by
// default this machine's, quitting through the application's one closer).
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "kit/core/quitting.h"
#include "kit/devtools/startup_task.h"
#include "kit/monitor/widget_model.h"
#include "kit/shell/app_model.h"
#include "ui/shell/main_window.h"

namespace sorvel::shell {

class Tray;
class TrayPlatform;

class SorvelApp : public QObject {
  Q_OBJECT
 public:
  SorvelApp(QStringList arguments, std::unique_ptr<kit::HistoryStore> container, kit::EngineClient engine,
            kit::AppServices services = {}, std::shared_ptr<TrayPlatform> tray = {},
            std::function<kit::WidgetModel::Services()> widget = {}, QObject* parent = nullptr);
  ~SorvelApp() override;

  kit::AppModel& model() const { return *model_; }
  kit::StartupTask& startup() { return startup_; }
  MainWindow* mainWindow() const { return main_; }
  QWidget* settingsWindow() const { return settings_; }
  Tray* tray() const { return tray_.get(); }
  // The menu-bar widget's model, for the application's life.
  kit::WidgetModel& widget() const { return *widget_; }

  // Shows the main window (again, and out of the taskbar when minimised),
  // raised and active.
  void showMainWindow();
  void openSettings();
  // The status the process ends with, given the event loop's.
  int exitStatus(int loopStatus) const;
  // The user's quit, as "Salir de Sorvel" (Ctrl+Q) and the tray's "Salir"
  // do it; the system's quit requests (a logout, `kill`) come here too.
  void quit();
  // Quitting, once the event loop has ended: the windows and the tray icon
  // go at once. From the moment the user quit (kit::Quitting, which this
  // application owns from then on) no tool and no engine starts, every
  // tool running is stopped with what it started, as at its limit, so the
  // process leaves none behind, and an engine that only looks is stopped.
  // The jobs that change the machine end as the app model's
  // finishJobsForQuit says: one that removes items one at a time (a clean,
  // a move to the Trash, a cloud eviction) is stopped as its cancel stops
  // it, one that cannot stop half-way (an uninstall, a tweak run) is
  // waited for with the window gone, and each is recorded in the history,
  // which is saved. Returns within a few seconds, or once the job waited
  // for has ended (kit::AppModel::runOnBoundMs at most).
  void closeDown();
  // Closing the main window now ends the application: unless the tray icon
  // shows, by which alone it can be reached again.
  bool quitsWhenMainWindowCloses() const;

  // The line said, and the status, when the process has no display to show
  // its windows on (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset).
  static std::optional<QString> noDisplayLine();
  // Application-wide look: name, icon, typeface, dark palette.
  static void prepareApplication();
  // The dark palette the application starts with: what the platform draws
  // (message boxes, menus) and the settings window follow it.
  static QPalette startPalette();

 private:
  void mainWindowClosed();
  // From the user's quit on, tools and engines stop (see closeDown): code
  // still to run before the event loop returns (a wait of the self-test's)
  // finds them gone instead of waiting for their limits.
  void beginClosing();

  QStringList arguments_;
  std::shared_ptr<TrayPlatform> trayPlatform_;
  std::unique_ptr<kit::AppModel> model_;
  kit::StartupTask startup_;
  QPointer<MainWindow> main_;
  QPointer<QWidget> settings_;
  std::unique_ptr<kit::WidgetModel> widget_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<kit::Quitting> quitting_;  // from the quit on
};

}  // namespace sorvel::shell
