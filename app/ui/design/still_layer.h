#pragma once
// A layer of still content over a moving background.
//
// Qt paints a translucent widget over whatever lies beneath it, so a
// background that moves makes every card, label and shadow above it paint
// again at each of its frames. A `StillLayer` holds such content as its
// children and keeps a picture of them:
//
// - in a tick pass of the live clock (live_clock.h), when nothing but the
//   ticked pictures changed, it shows the kept picture, redrawing into it
//   only the ticked hosts among its children;
// - any other repaint (a hover, a new text, a child moved or shown, a
//   resize) redraws the region Qt repaints into the picture first, then
//   shows it.
//
// So the picture is always what the children would paint. Children must be
// translucent, as everything over the world canvas is: Qt moves an opaque
// widget on screen by copying its pixels, without a repaint to follow.
// In a snapshot run nothing moves, and the children paint straight onto the
// window as usual.
//
// Main thread only.
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace sorvel::design {

class StillLayer : public QWidget {
  Q_OBJECT
 public:
  explicit StillLayer(QWidget* parent = nullptr);

  // Whether the children are shown from the kept picture.
  bool keepsPicture() const;
  // The kept picture of the children.
  const QImage& picture() const { return picture_; }
  // The region (in the layer's coordinates) the last paint redrew from the
  // children; empty when it only showed the kept picture.
  const QRegion& lastRedrawn() const { return lastRedrawn_; }
  // The tiles of the picture (in the layer's coordinates) that hold any
  // ink, the only ones shown.
  const QRegion& inked() const { return inked_; }
  static constexpr int inkTile = 32;

  // For tests: every layer draws its children afresh at each paint, as if it
  // kept no picture, and leaves the picture it keeps alone.
  static void setDrawnAfresh(bool afresh);

 private:
  friend class StillPicture;
  QImage picture_;
  QRegion lastRedrawn_;
  QRegion inked_;
  std::vector<std::uint8_t> inkTiles_;  // row by row: whether each tile holds ink
};

}  // namespace sorvel::design
