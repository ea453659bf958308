#pragma once
// The menu-bar widget's panel: a dark 380 × 628 surface with corners of
// radius 16, the living background behind, and one page in front: the
// overview or one of four detail pages, slid in from the trailing edge and
// back out towards it (no slide when the user asked for less motion).
//
// The popover is also the switch of live sampling: showing it starts the
// widget model, hiding it stops the model and returns to the overview. With
// `followsWindow` (the tray panel) it also follows its window's
// visibility; without (a page snapshot) only its own showing counts.
//
// What lies outside the widget comes through `Host`: bringing up the main
// window, the settings window, quitting. Main thread only.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "kit/monitor/widget_model.h"
#include "kit/shell/app_model.h"
#include "ui/design/motion.h"

namespace sorvel::widget {

class OverviewPage;
class WindowVisibility;

class MenuBarPopover : public QWidget {
  Q_OBJECT
 public:
  struct Host {
    std::function<void()> openMain;      // shows (or brings forward) the main window and activates the app
    std::function<void()> openSettings;  // activates the app, then opens the settings window
    std::function<void()> quit;          // ends the application
  };

  static constexpr int panelWidth = 380;
  static constexpr int panelHeight = 628;
  static constexpr double cornerRadius = 16;
  static constexpr int padding = 16;

  MenuBarPopover(kit::WidgetModel& widget, kit::AppModel& app, Host host, bool followsWindow,
                 QWidget* parent = nullptr);
  ~MenuBarPopover() override;

  // Puts `backdrop` behind the pages in place of the living mesh and its
  // grain; `follow` is told whether the model samples, so the backdrop can
  // stand still while nothing is shown.
  void setBackdrop(QWidget* backdrop, std::function<void(bool running)> follow = {});

  kit::WidgetModel& model() const { return widget_; }
  // The page shown (during a slide, the arriving one).
  QWidget* page() const { return page_; }
  OverviewPage* overview() const;
  bool sliding() const { return slide_.running(); }

  // Changes page, with the slide unless motion is reduced.
  void go(kit::WidgetPage page);
  // Brings up the main window on `module`; with `scan`, starts a scan
  // unless the cleanup session is busy or shows results.
  void openApp(kit::Module module, bool scan);

  QSize sizeHint() const override { return {panelWidth, panelHeight}; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showPage();
  QWidget* makePage(kit::WidgetPage page);
  void placePages();
  void followWindow();

  kit::WidgetModel& widget_;
  kit::AppModel& app_;
  Host host_;
  bool followsWindow_;
  QWidget* backdrop_ = nullptr;
  std::function<void(bool)> followBackdrop_;
  QWidget* content_ = nullptr;
  QPointer<QWidget> page_;
  QPointer<QWidget> leaving_;
  kit::WidgetPage shown_ = kit::WidgetPage::overview;
  double direction_ = 1;  // +1 into a detail page, −1 back to the overview
  design::AnimatedValue slide_;
  WindowVisibility* visibility_ = nullptr;
};

}  // namespace sorvel::widget
