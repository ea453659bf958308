/*
 * A magnifier on a file row, drawn at the opacity its row's hover callback gives and fully while
 * it shows its focus ring; it is hidden whenever the shared revealer cannot reveal, checked when
 * made and again at each hover change.
 */
#include "ui/design/reveal_button.h"

#include <QPainter>
#include <algorithm>

#include "kit/core/file_reveal.h"
#include "ui/design/kit_icon.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

RevealButton::RevealButton(QWidget* row, std::function<double()> rowHover)
    : KitButton(row), rowHover_(std::move(rowHover)) {
  setToolTip(QStringLiteral("Mostrar en Finder"));
  setCursor(Qt::PointingHandCursor);
  setTakesReturn();
  if (!kit::FileRevealer::shared().canReveal()) hide();
}

void RevealButton::rowHoverChanged() {
  setVisible(kit::FileRevealer::shared().canReveal());
  update();
}

double RevealButton::shown() const {
  // The control the keys act on is always seen, ringed.
  if (showsFocusRing(this)) return 1;
  return std::clamp(rowHover_(), 0.0, 1.0);
}

void RevealButton::paintEvent(QPaintEvent*) {
  const double opacity = shown();
  // At zero the button keeps its place but paints nothing.
  if (opacity <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity);
  paintGlyph(p, QRectF(rect()), QStringLiteral("magnifyingglass"), 12, QFont::Normal, Ink::textTertiary);
}

}  // namespace sorvel::design
