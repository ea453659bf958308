#pragma once
// Whether the desktop has a system tray to show Sorvel's icon in: the place
// the menu-bar widget lives. Without one the icon cannot appear, so nothing
// may promise it, and closing the main window must not leave the
// application running unseen.
//
// The answer must be the one the icon itself meets, so it is asked of the
// toolkit that shows the icon: the desktop's implementation lives with the
// tray icon in the ui; tests give a fixed answer. Main thread only.
namespace sorvel::kit {

class SystemTray {
 public:
  virtual ~SystemTray() = default;
  // The desktop shows tray icons now.
  virtual bool available() const = 0;
};

}  // namespace sorvel::kit
