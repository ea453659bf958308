#include "ui/shell/sorvel_app.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>

#include "kit/automation/linux/linux_app_workspace.h"
#include "kit/core/app_closer.h"
#include "kit/core/engine_client.h"
#include "kit/core/settings.h"
#include "kit/shell/app_commands.h"
#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"
#include "ui/settings/onboarding_overlay.h"
#include "ui/settings/settings_window.h"
#include "ui/shell/commands.h"
#include "ui/shell/main_window.h"
#include "ui/shell/tray.h"
#include "ui/shell/window_chrome.h"
#include "ui/tools/screen_cleaner.h"
#include "ui/widget/menu_bar_popover.h"

// Resources of a static library are registered by name, outside any namespace.
static void registerShellResources() { Q_INIT_RESOURCE(shell); }

namespace sorvel::shell {

namespace {

// Game mode knows this application by its desktop file.
kit::AppServices withDesktop(kit::AppServices services) {
  if (!services.desktop) {
    kit::LinuxAppWorkspace::Options desktop;
    if (!QGuiApplication::desktopFileName().isEmpty()) desktop.ownId = QGuiApplication::desktopFileName();
    services.desktop = std::make_shared<kit::LinuxAppWorkspace>(std::move(desktop));
  }
  return services;
}

}  // namespace

SorvelApp::SorvelApp(QStringList arguments, std::unique_ptr<kit::HistoryStore> container, kit::EngineClient engine,
                     kit::AppServices services, std::shared_ptr<TrayPlatform> tray,
                     std::function<kit::WidgetModel::Services()> widget, QObject* parent)
    : QObject(parent),
      arguments_(arguments),
      trayPlatform_(tray ? std::move(tray) : std::make_shared<TrayPlatform>()),
      model_(std::make_unique<kit::AppModel>(std::move(container), std::move(engine),
                                             withDesktop(std::move(services)))),
      startup_(arguments, [](int status) {
        QTimer::singleShot(0, qApp, [status] { QCoreApplication::exit(status); });
      }) {
  registerShellResources();
  model_->setSystemTray(trayPlatform_);
  main_ = new MainWindow(*model_, &startup_, [this] { openSettings(); });
  main_->setAttribute(Qt::WA_DeleteOnClose, false);
  connect(main_, &MainWindow::closed, this, &SorvelApp::mainWindowClosed);
  connect(main_->commands()->quit(), &QAction::triggered, this, &SorvelApp::beginClosing);
  main_->onboarding()->setScreenCleaning([](bool lock) { tools::ScreenCleaner::shared().start(lock); });
  // The widget's "Salir" asks politely through the application's one closer.
  widget_ = std::make_unique<kit::WidgetModel>(
      widget ? widget()
             : kit::WidgetModel::realServices(
                   std::shared_ptr<kit::AppCloser>(&kit::AppCloser::shared(), [](kit::AppCloser*) {})));
  // The panel is transient: leaving it for another window closes it.
  auto popover = [this](QWidget* panel) {
    widget::MenuBarPopover::Host host;
    host.openMain = [this, panel] {
      panel->hide();
      showMainWindow();
    };
    host.openSettings = [this, panel] {
      panel->hide();
      openSettings();
    };
    host.quit = [this] { main_->commands()->quit()->trigger(); };
    return new widget::MenuBarPopover(*widget_, *model_, std::move(host), true, panel);
  };
  tray_ = std::make_unique<Tray>(model_->settings(), *main_->commands(), [this] { showMainWindow(); },
                                 [this] { openSettings(); }, trayPlatform_, popover);
}

SorvelApp::~SorvelApp() {
  tray_.reset();  // the panel and its popover go before the widget model
  widget_.reset();
  delete settings_;
  delete main_;
}

void SorvelApp::showMainWindow() {
  // A minimised window comes back as it was (maximised or not): shown
  // alone, it would stay in the taskbar, and the window manager is not
  // asked to activate a window it does not show.
  if (main_->isMinimized()) main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
  main_->show();
  main_->raise();
  main_->activateWindow();
}

void SorvelApp::openSettings() {
  if (!settings_) {
    auto* window = new settings::SettingsWindow(*model_, main_);
    new NoInitialFocus(window);
    // The application's own commands work from its settings window too:
    // Ctrl+Q there quits, as it does from the main window.
    window->addActions({main_->commands()->settings(), main_->commands()->quit()});
    settings_ = window;
  }
  // Placed at the size it shows at, each time it opens; one already open
  // stays where the user has it.
  if (!settings_->isVisible()) {
    static_cast<settings::SettingsWindow*>(settings_.data())->fitToContent();
    placeOver(settings_, main_);
  }
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
}

int SorvelApp::exitStatus(int loopStatus) const {
  return startup_.selfTest() ? startup_.selfTestExitCode() : loopStatus;
}

void SorvelApp::quit() { main_->commands()->quit()->trigger(); }

void SorvelApp::beginClosing() {
  if (!quitting_) quitting_ = std::make_unique<kit::Quitting>();
}

void SorvelApp::closeDown() {
  beginClosing();
  // Hidden windows leave the screen at once, without another turn of the
  // event loop, which would start requests asked for meanwhile.
  for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  tray_->hide();
  // The tools, the engines that only look and the jobs stopped at the quit
  // share one bound; a job that cannot stop half-way has its own.
  const QDeadlineTimer deadline(kit::Quitting::waitBoundMs);
  const auto left = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
  model_->finishJobsForQuit(left());
  quitting_->waitForTools(left());
  quitting_->waitForLooks(left());
}

bool SorvelApp::quitsWhenMainWindowCloses() const {
  // The icon itself, not the tray: one that came after the start holds no
  // icon, and the application would run on unseen.
  return kit::AppCommands::quitsWhenMainWindowCloses(model_->settings(), tray_->shown());
}

void SorvelApp::mainWindowClosed() {
  if (!quitsWhenMainWindowCloses()) return;
  QCoreApplication::quit();
  beginClosing();
}

std::optional<QString> SorvelApp::noDisplayLine() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!qEnvironmentVariableIsEmpty(name)) return std::nullopt;
  return QStringLiteral(
      "Sorvel needs a display, and DISPLAY and WAYLAND_DISPLAY are unset. "
      "To run it without one: xvfb-run -a ./run.sh");
}

void SorvelApp::prepareApplication() {
  registerShellResources();
  QApplication::setApplicationName(QStringLiteral("Sorvel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Sorvel"));
  QApplication::setDesktopFileName(QStringLiteral("sorvel"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/sorvel.svg")));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(design::applicationFont());
  QApplication::setPalette(startPalette());
}

QPalette SorvelApp::startPalette() {
  QPalette pal;
  pal.setColor(QPalette::Window, design::Palette::night900);
  pal.setColor(QPalette::Base, design::Palette::night950);
  pal.setColor(QPalette::AlternateBase, design::Palette::night900);
  pal.setColor(QPalette::Button, QColor(0x1A, 0x1F, 0x33));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
    pal.setColor(role, Qt::white);
  // A disabled command reads dimmed, not etched brighter than the others.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, QColor(255, 255, 255, 102));
  pal.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
  pal.setColor(QPalette::Highlight, design::WorldPalette::tuneup.from);
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::ToolTipBase, design::Palette::night900);
  pal.setColor(QPalette::ToolTipText, Qt::white);
  return pal;
}

}  // namespace sorvel::shell

#include "moc_sorvel_app.cpp"
