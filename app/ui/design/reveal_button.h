#pragma once
// "Mostrar en Finder" on a file row: a magnifier seen only while its row is
// hovered or it shows its focus ring (a circle at its edge), and not at all where no file can
// be shown (no file manager, no "xdg-open"). It follows the row's hover as
// the row's surface eases in and out (fully seen once the row is hovered,
// gone once the pointer has left), so it comes and goes with the surface,
// at once when the row's hover jumps.
// The row repaints the button whenever its hover moves, and connects the
// click to the file it shows. It keeps its place either way.
//
// By keyboard it is a stop of Tab after its row's tick, clicked by Space,
// Return or Enter; the row names it after its file (`nameItemAction`).
#include <functional>

#include "ui/design/controls.h"

namespace sorvel::design {

class RevealButton : public KitButton {
 public:
  // `rowHover` tells how far the row's hover has come: 0 at rest, 1 hovered.
  RevealButton(QWidget* row, std::function<double()> rowHover);
  QString accessibleText() const override { return toolTip(); }
  QSize sizeHint() const override { return {20, 20}; }
  // The row calls this when the pointer enters or leaves it: the button is
  // drawn again, and takes part only when a file can be shown now.
  void rowHoverChanged();
  // The magnifier's opacity now: whole while it shows its focus ring.
  double shown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<double()> rowHover_;
};

}  // namespace sorvel::design
