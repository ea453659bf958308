#pragma once
// The action orb at the bottom centre of the page area: one large round
// button whose label names the module's next step, whose ring shows the
// work's progress, and which (like the Return key) performs that step. It
// stays in place when the module changes and only changes its label,
// colours and ring. It arrives with a fade and a growth from 0.8 and leaves
// the same way back.
//
// It is a stop of Tab (after the sidebar, before the page's controls) that
// Space presses; a click does not take the focus. While it holds the focus
// it shows its focused look, and the arrows stay the window's (Up and Down
// choose the module). When it leaves or turns disabled under the focus, the
// focus goes to `setFocusAfter`'s place.
#include <QImage>
#include <functional>

#include "kit/core/module.h"
#include "kit/shell/orb_spec.h"
#include "ui/design/motion.h"
#include "ui/design/orb_button.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::shell {

class ModuleOrb : public design::OrbButton {
  Q_OBJECT
 public:
  explicit ModuleOrb(kit::AppModel& model, QWidget* parent = nullptr);
  void setModule(kit::Module module);
  kit::Module module() const { return module_; }
  // Reads the module's session again.
  void refresh();
  const kit::OrbSpec& spec() const { return spec_; }
  // Whether the orb is shown for its module.
  bool present() const { return present_; }
  // Performs the orb's current action (the Return key comes here too); false when
  // the orb is absent or disabled.
  bool press();
  // Where the keyboard focus goes when the orb holding it leaves or turns
  // disabled (the page's first control, else its title).
  void setFocusAfter(std::function<QWidget*()> place) { focusAfter_ = std::move(place); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  kit::AppModel& model_;
  std::function<QWidget*()> focusAfter_;
  kit::Module module_ = kit::Module::tuneup;
  kit::OrbSpec spec_;
  bool present_ = true;
  design::AnimatedValue presence_;  // 0 → 1: arriving; back to 0: leaving, then hidden
  // The orb's own picture while it arrives or leaves, taken at each step of
  // the fade (a widget cannot draw itself from inside its own paint).
  void takePicture();
  QImage picture_;
  bool takingPicture_ = false;
};

}  // namespace sorvel::shell
