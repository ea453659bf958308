#pragma once
// The main window: frameless and dark, the sidebar on the left and, to its
// right, the page area (the selected module's page with the action orb over
// it), all on the module's world canvas; over everything the two
// confirmations and the onboarding card.
//
// Each time the window is shown it runs the start-up task, once the window
// has shown a frame. Up and Down move the sidebar's selection; Return
// presses the orb while no onboarding card or confirmation is shown, and a
// shown card's primary button otherwise; the menu key opens the sidebar
// header's menu (where the desktop has no global menu).
//
// No control holds the focus when the window opens: Tab goes to the
// sidebar (its selected row), then to the orb, then to the page's controls,
// and round again; Shift+Tab the other way.
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "kit/core/module.h"
#include "ui/design/window_size.h"
#include "ui/shell/module_page.h"

namespace sorvel::kit {
class AppModel;
class StartupTask;
}  // namespace sorvel::kit

namespace sorvel::design {
class StillLayer;
class WorldCanvas;
}

namespace sorvel::settings {
class OnboardingOverlay;
}

namespace sorvel::shell {

// How long the window takes to appear and a page switch to start: for the
// window benchmark, silent unless enabled
// (QT_LOGGING_RULES="sorvel.timing.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcTiming)

class AfterFrame;
class Confirmations;
class FrameTimes;
class ModuleOrb;
class ModulePage;
class ShellCommands;
class Sidebar;
class WindowChrome;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // `startup` may be null (no start-up task); `openSettings` opens the
  // settings window.
  MainWindow(kit::AppModel& model, kit::StartupTask* startup, std::function<void()> openSettings,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // The design kit's window sizes (design/give_way.h).
  static constexpr QSize defaultWindowSize = design::defaultWindowSize;
  static constexpr QSize minimumWindowSize = design::minimumWindowSize;

  kit::AppModel& model() const { return model_; }
  Sidebar* sidebar() const { return sidebar_; }
  // The selected module's page (built now if a page switch left it to be
  // built after its first frame).
  ModulePage* page();
  ModuleOrb* orb() const { return orb_; }
  design::WorldCanvas* canvas() const { return canvas_; }
  // The sidebar and the page area, kept as a picture over the moving canvas.
  design::StillLayer* stillLayer() const { return still_; }
  QWidget* pageArea() const { return pageArea_; }
  WindowChrome* chrome() const { return chrome_; }
  ShellCommands* commands() const { return commands_; }
  Confirmations* confirmations() const { return confirmations_; }
  settings::OnboardingOverlay* onboarding() const { return onboarding_; }

  // Reads the model again now (updates are otherwise gathered into one per
  // pass of the event loop).
  void refresh();

 signals:
  // The user closed the window (the application decides whether to quit).
  void closed();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void scheduleRefresh();
  void moduleChanged();
  void buildPage();
  void layoutChildren();
  bool overlayShown() const;

  kit::AppModel& model_;
  kit::StartupTask* startup_;
  std::function<void()> openSettings_;
  design::WorldCanvas* canvas_;
  design::StillLayer* still_;
  Sidebar* sidebar_;
  QWidget* pageArea_;
  QPointer<ModulePage> page_;
  ModuleOrb* orb_;
  settings::OnboardingOverlay* onboarding_;
  WindowChrome* chrome_;
  ShellCommands* commands_;
  Confirmations* confirmations_;
  AfterFrame* afterFrame_;
  FrameTimes* frameTimes_ = nullptr;
  bool refreshPending_ = false;
  bool startupDue_ = true;
  bool picturesAsked_ = false;
};

}  // namespace sorvel::shell
