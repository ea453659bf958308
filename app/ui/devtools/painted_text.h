#pragma once
// The texts a widget paints itself, read by drawing the widget alone (no
// background, no children) into a device that keeps what it is given
// instead of drawing it. Qt hands every text a painter draws (drawText,
// static text, text layouts, glyph runs) to a paint engine that is not one
// of its own as text items, so this sees what labels, the styles' controls
// and the kit's painted widgets draw alike.
//
// Not seen: text a widget draws into a picture first (a cached pixmap, what
// a graphics effect of the widget's own renders offscreen) and text turned
// into a path before it is drawn.
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace sorvel::devtools {

struct PaintedText {
  QString text;
  // The ink of its glyphs, in the widget's coordinates.
  QRectF ink;
  // The clip the widget's painter had set then, in the widget's
  // coordinates (its bounding rectangle); none when it had none.
  std::optional<QRectF> clip;
};

// What `widget` paints now, in the order it paints it.
std::vector<PaintedText> paintedTexts(QWidget& widget);

}  // namespace sorvel::devtools
