#include "ui/design/reveal_button.h"

#include <QPainter>

#include "kit/core/file_reveal.h"

#include "ui/design/kit_icon.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

RevealButton::RevealButton(QWidget* row, std::function<bool()> rowHovered)
    : KitButton(row), rowHovered_(std::move(rowHovered)) {
  setToolTip(QStringLiteral("Mostrar en Finder"));
  setCursor(Qt::PointingHandCursor);
  if (!kit::FileRevealer::shared().canReveal()) hide();
}

void RevealButton::rowHoverChanged() {
  if (rowHovered_()) setVisible(kit::FileRevealer::shared().canReveal());
  update();
}

void RevealButton::paintEvent(QPaintEvent*) {
  if (!rowHovered_()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintGlyph(p, QRectF(rect()), QStringLiteral("magnifyingglass"), 12, QFont::Normal, Ink::textTertiary);
}

}  // namespace sorvel::design
