#pragma once
// The action orb at the bottom centre of the page area: one large round
// button whose label names the module's next step, whose ring shows the
// work's progress, and which (like the Return key) performs that step. It
// stays in place when the module changes and only changes its label,
// colours and ring.
#include <QTimer>

#include "kit/module.h"
#include "kit/orb_spec.h"
#include "ui/design/controls.h"
#include "ui/design/motion.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::shell {

class ModuleOrb : public design::KitButton {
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

  static constexpr int frame = 180;
  QSize sizeHint() const override { return {frame, frame}; }
  QString accessibleText() const override { return spec_.label; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  kit::AppModel& model_;
  kit::Module module_ = kit::Module::tuneup;
  kit::OrbSpec spec_;
  bool present_ = true;
  QString previousLabel_;
  design::AnimatedValue presence_;  // 0 → 1: arriving; back to 0: leaving, then hidden
  design::AnimatedValue labelMix_;  // 0 → 1: the new label replacing the old
  QTimer spinner_;
};

}  // namespace sorvel::shell
