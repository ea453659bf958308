#pragma once
// The tray icon (the sparkle, tooltip "Sorvel") and its panel. The icon is
// there exactly while the setting "menuBarEnabled" is on (true when missing)
// and the desktop has a system tray. Clicking it opens a frameless
// 380 × 628 panel hosting the widget's popover with "Abrir Sorvel" and
// "Ajustes"; its context menu carries the application's commands. A click
// anywhere outside the open panel (another window taking the focus) closes
// it, as a click on the icon does; that click on the icon itself then does
// not open it again at once.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/core/system_tray.h"

namespace sorvel::kit {
class Settings;
}

namespace sorvel::shell {

class ShellCommands;

// What fills the panel: built once, the first time the panel opens.
using PanelContent = std::function<QWidget*(QWidget* panel)>;

class TrayPanel : public QWidget {
  Q_OBJECT
 public:
  // With `content`, the panel shows it in place of its own two links.
  TrayPanel(std::function<void()> openMain, std::function<void()> openSettings, PanelContent content = {},
            QWidget* parent = nullptr);
  static constexpr QSize panelSize{380, 628};
  QWidget* content() const { return content_; }
  // The panel closed itself because it lost the focus a moment ago.
  bool justClosedByFocus() const;
  void setVisible(bool visible) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* content_ = nullptr;
  bool wasActive_ = false;
  bool hiding_ = false;  // the panel is being hidden: its losing the focus is no click outside
  std::optional<double> closedByFocusAt_;  // monotonic seconds
};

// The desktop's tray as the toolkit that shows the icon sees it (a
// StatusNotifier host on the session bus, or an X11 tray); tests give their
// own answer. The app model asks the same object.
class TrayPlatform : public kit::SystemTray {
 public:
  bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
};

class Tray : public QObject {
  Q_OBJECT
 public:
  Tray(kit::Settings& settings, ShellCommands& commands, std::function<void()> openMain,
       std::function<void()> openSettings, std::shared_ptr<TrayPlatform> platform = {}, PanelContent content = {},
       QObject* parent = nullptr);
  ~Tray() override;

  // The icon is shown now.
  bool shown() const { return icon_ && icon_->isVisible(); }
  // The desktop has a tray to show it in.
  bool available() const { return platform_->available(); }
  TrayPanel* panel() const { return panel_; }
  // Opens the panel (a click on the icon), or closes it when open.
  void togglePanel();
  // Takes the icon and the panel off the screen: the application quits.
  void hide();

  // The sparkle as the tray's icon.
  static QIcon sparkleIcon();

 private:
  void sync();

  kit::Settings& settings_;
  ShellCommands& commands_;
  std::function<void()> openMain_;
  std::function<void()> openSettings_;
  std::shared_ptr<TrayPlatform> platform_;
  PanelContent content_;
  QPointer<QSystemTrayIcon> icon_;
  QMenu menu_;
  QPointer<TrayPanel> panel_;
};

}  // namespace sorvel::shell
