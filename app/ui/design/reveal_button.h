#pragma once
// "Mostrar en Finder" on a file row: a magnifier seen only while its row is
// hovered, and not at all where no file can be shown (no file manager, no
// "xdg-open"). The row connects the click to the file it shows.
#include <functional>

#include "ui/design/controls.h"

namespace sorvel::design {

class RevealButton : public KitButton {
 public:
  // `rowHovered` tells whether the pointer is over the row.
  RevealButton(QWidget* row, std::function<bool()> rowHovered);
  QString accessibleText() const override { return toolTip(); }
  QSize sizeHint() const override { return {20, 20}; }
  // The row calls this when the pointer enters or leaves it: the button is
  // drawn again, and takes part only when a file can be shown now.
  void rowHoverChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<bool()> rowHovered_;
};

}  // namespace sorvel::design
