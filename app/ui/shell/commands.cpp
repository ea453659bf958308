/*
 * ShellCommands creates one QAction for each application command, plus one for each module that
 * has a shortcut, and parents them all to itself. The same action objects go to the window through
 * install, to the native menu bar and to the app menu, so triggering one anywhere runs the same
 * handler and every copy shares its enabled state. update derives the enabled states from the
 * kit::AppCommands predicates and runs again on each session phase, selection or report change.
 * The handlers check the same predicates again, so a trigger acts only when its predicate holds at
 * that moment.
 */
#include "ui/shell/commands.h"

#include <QApplication>
#include <QWidget>

#include "kit/shell/app_commands.h"
#include "kit/shell/app_model.h"

namespace sorvel::shell {

ShellCommands::ShellCommands(kit::AppModel& model, std::function<void()> openSettings, QObject* parent)
    : QObject(parent), model_(model) {
  // With Qt::WindowShortcut a key fires only in a window that holds the action, which is why
  // install must be called on the main window.
  const auto action = [this](const QString& title, const QKeySequence& keys) {
    auto* a = new QAction(title, this);
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    // Some platforms leave shortcuts out of menus that are not a menu bar's.
    a->setShortcutVisibleInContextMenu(true);
    return a;
  };
  analyze_ = action(QStringLiteral("Analizar"), QKeySequence(Qt::CTRL | Qt::Key_R));
  clean_ = action(QStringLiteral("Limpiar…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace));
  stop_ = action(QStringLiteral("Detener"), QKeySequence(Qt::CTRL | Qt::Key_Period));
  settings_ = action(QStringLiteral("Ajustes…"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  // An empty key sequence: Permisos runs only from a menu.
  permissions_ = action(QStringLiteral("Permisos…"), {});
  quit_ = action(QStringLiteral("Salir de Sorvel"), QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(analyze_, &QAction::triggered, this, [this] {
    if (kit::AppCommands::canAnalyze(model_.session())) model_.session().scan();
  });
  connect(clean_, &QAction::triggered, this, [this] {
    if (kit::AppCommands::canClean(model_.session())) model_.requestClean();
  });
  connect(stop_, &QAction::triggered, this, [this] {
    if (kit::AppCommands::canStop(model_.session())) model_.session().cancel();
  });
  // openSettings is captured by value; if it is empty, the action does nothing.
  connect(settings_, &QAction::triggered, this, [openSettings] {
    if (openSettings) openSettings();
  });
  connect(permissions_, &QAction::triggered, this, [this] { model_.restartPermissionFlow(); });
  connect(quit_, &QAction::triggered, qApp, &QApplication::quit);
  // Modules whose shortcut gives no value get no action, so moduleActions_ follows allCases order
  // with gaps; a key of "1" becomes Ctrl+1.
  for (kit::Module m : kit::modules::allCases) {
    const auto key = kit::modules::shortcut(m);
    if (!key) continue;
    QAction* a = action(kit::modules::title(m), QKeySequence(QStringLiteral("Ctrl+") + *key));
    connect(a, &QAction::triggered, this, [this, m] { model_.setModule(m); });
    moduleActions_.push_back(a);
  }
  auto& session = model_.session();
  connect(&session, &kit::CleanupSession::phaseChanged, this, &ShellCommands::update);
  connect(&session, &kit::CleanupSession::selectionChanged, this, &ShellCommands::update);
  connect(&session, &kit::CleanupSession::reportChanged, this, &ShellCommands::update);
  // Sets the enabled states once here, because the session may not emit a signal for a long time.
  update();
}

void ShellCommands::install(QWidget* window) {
  window->addActions({analyze_, clean_, stop_, settings_, permissions_, quit_});
  for (QAction* a : moduleActions_) window->addAction(a);
}

QMenuBar* ShellCommands::nativeMenuBar(QWidget* window) {
  auto* bar = new QMenuBar(window);
  bar->setNativeMenuBar(true);
  // setNativeMenuBar(true) is only a request. Where the platform refuses it, the bar would sit
  // inside the window, so it is deleted and callers must handle nullptr.
  if (!bar->isNativeMenuBar()) {
    // No global menu here: the actions live on the window and in the tray.
    delete bar;
    return nullptr;
  }
  QMenu* app = bar->addMenu(QStringLiteral("Sorvel"));
  app->addAction(settings_);
  app->addAction(permissions_);
  app->addSeparator();
  app->addAction(quit_);
  QMenu* cleaning = bar->addMenu(QStringLiteral("Limpieza"));
  cleaning->addAction(analyze_);
  cleaning->addAction(clean_);
  cleaning->addAction(stop_);
  return bar;
}

QMenu* ShellCommands::appMenu(QWidget* parent) {
  // Each call builds a new menu owned by parent, but it holds the shared actions.
  auto* menu = new QMenu(parent);
  menu->addActions({settings_, permissions_});
  menu->addSeparator();
  menu->addActions({analyze_, clean_, stop_});
  menu->addSeparator();
  menu->addAction(quit_);
  return menu;
}

void ShellCommands::update() {
  analyze_->setEnabled(kit::AppCommands::canAnalyze(model_.session()));
  clean_->setEnabled(kit::AppCommands::canClean(model_.session()));
  stop_->setEnabled(kit::AppCommands::canStop(model_.session()));
}

}  // namespace sorvel::shell

#include "moc_commands.cpp"
