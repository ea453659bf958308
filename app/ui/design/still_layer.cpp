#include "ui/design/still_layer.h"

#include <QGraphicsEffect>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <cstdint>

#include "kit/core/run_switches.h"
#include "ui/design/drawing.h"
#include "ui/design/live_clock.h"

namespace sorvel::design {

namespace {
bool drawnAfresh = false;
}  // namespace

// The layer's own effect: Qt hands it the painting of the layer and its
// children, and it draws them from the picture it keeps.
class StillPicture : public QGraphicsEffect {
 public:
  explicit StillPicture(StillLayer* layer) : QGraphicsEffect(layer), layer_(layer) {}

 protected:
  void draw(QPainter* painter) override {
    const QTransform& transform = painter->worldTransform();
    if (transform.type() > QTransform::TxTranslate) {
      // Drawn turned or scaled (into another effect's picture): no kept
      // picture fits, so draw the children as they are.
      QPoint at;
      const QPixmap children = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
      painter->drawPixmap(at, children);
      layer_->lastRedrawn_ = layer_->rect();
      return;
    }
    const double ratio = painter->device()->devicePixelRatioF();
    if (drawnAfresh) {
      QImage children(QSize(static_cast<int>(std::ceil(layer_->width() * ratio)),
                            static_cast<int>(std::ceil(layer_->height() * ratio))),
                       QImage::Format_ARGB32_Premultiplied);
      children.setDevicePixelRatio(ratio);
      children.fill(Qt::transparent);
      layer_->render(&children, QPoint(), layer_->rect(), QWidget::DrawChildren);
      painter->drawImage(QPointF(0, 0), children);
      return;
    }
    const QRegion painted = paintedRegion(*painter, ratio);
    const QSize pixels(static_cast<int>(std::ceil(layer_->width() * ratio)),
                       static_cast<int>(std::ceil(layer_->height() * ratio)));
    QRegion redraw;
    if (layer_->picture_.size() != pixels || layer_->picture_.devicePixelRatio() != ratio) {
      layer_->picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      layer_->picture_.setDevicePixelRatio(ratio);
      layer_->picture_.fill(Qt::transparent);
      layer_->inked_ = QRegion();
      layer_->inkTiles_.clear();
      redraw = layer_->rect();
    } else {
      redraw = LiveClock::inTickPass() ? tickedRegion() & painted : painted;
    }
    if (!redraw.isEmpty()) {
      redrawChildren(redraw);
      findInk(redraw, ratio, LiveClock::inTickPass());
    }
    layer_->lastRedrawn_ = redraw;
    // Clear pixels change nothing under them: only the tiles with ink are
    // blended.
    for (const QRect& r : painted & layer_->inked_)
      drawImageInBands(*painter, QPointF(0, 0), layer_->picture_, r);
  }

 private:
  // What Qt paints now, in the layer's coordinates: its clip for this
  // paint, less what lies outside the layer.
  QRegion paintedRegion(const QPainter& painter, double ratio) const {
    const QRegion clip = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
    if (clip.isEmpty()) return layer_->rect();
    const QPointF origin(painter.worldTransform().dx(), painter.worldTransform().dy());
    QRegion painted;
    for (const QRect& r : clip)
      painted += QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio)
                     .translated(-origin)
                     .toAlignedRect();
    return painted & layer_->rect();
  }

  // What the ticked hosts inside the layer cover. A host under another
  // effect (an entrance playing) may be drawn anywhere: then everything.
  QRegion tickedRegion() const {
    QRegion region;
    for (const QPointer<QWidget>& host : LiveClock::tickedHosts()) {
      if (!host || !host->isVisible() || !layer_->isAncestorOf(host)) continue;
      for (const QWidget* w = host; w != layer_; w = w->parentWidget())
        if (w->graphicsEffect() && w->graphicsEffect()->isEnabled()) return layer_->rect();
      region += QRect(host->mapTo(layer_, QPoint(0, 0)), host->size());
    }
    return region;
  }

  // Notes which tiles the redrawn `region` touches hold any ink now, and
  // makes the region of inked tiles again when that changed. A tick redraws
  // the same moving pictures again and again: then a tile known to hold ink
  // is not read (should it have cleared, showing it blends nothing), only
  // a clear one, which the picture may have moved into.
  void findInk(const QRegion& region, double ratio, bool onlyClear) {
    constexpr int tile = StillLayer::inkTile;
    const QImage& picture = layer_->picture_;
    const int columns = (layer_->width() + tile - 1) / tile, rows = (layer_->height() + tile - 1) / tile;
    std::vector<std::uint8_t>& tiles = layer_->inkTiles_;
    if (tiles.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
      tiles.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
      layer_->inked_ = QRegion();
    }
    bool changed = false;
    const QRect bounds = region.boundingRect() & layer_->rect();
    for (int row = bounds.top() / tile; row <= bounds.bottom() / tile; ++row)
      for (int column = bounds.left() / tile; column <= bounds.right() / tile; ++column) {
        const QRect cell = QRect(column * tile, row * tile, tile, tile) & layer_->rect();
        if (!region.intersects(cell)) continue;
        if (onlyClear && tiles[static_cast<std::size_t>(row * columns + column)]) continue;
        const QRect pixels = devicePixels(cell, ratio) & picture.rect();
        QRgb any = 0;
        for (int y = pixels.top(); y <= pixels.bottom() && qAlpha(any) == 0; ++y) {
          const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
          for (int x = pixels.left(); x <= pixels.right(); ++x) any |= line[x];
        }
        const std::uint8_t ink = qAlpha(any) != 0;
        std::uint8_t& known = tiles[static_cast<std::size_t>(row * columns + column)];
        if (known != ink) changed = true;
        known = ink;
      }
    if (!changed && !layer_->inked_.isEmpty()) return;
    QRegion inked;
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns;) {
        if (!tiles[static_cast<std::size_t>(row * columns + column)]) {
          ++column;
          continue;
        }
        const int first = column;
        while (column < columns && tiles[static_cast<std::size_t>(row * columns + column)]) ++column;
        inked += QRect(first * tile, row * tile, (column - first) * tile, tile) & layer_->rect();
      }
    layer_->inked_ = inked;
  }

  void redrawChildren(const QRegion& region) {
    {
      QPainter clear(&layer_->picture_);
      clear.setCompositionMode(QPainter::CompositionMode_Source);
      for (const QRect& r : region) clear.fillRect(r, Qt::transparent);
    }
    layer_->render(&layer_->picture_, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
  }

  StillLayer* layer_;
};

StillLayer::StillLayer(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (!kit::RunSwitches::snapshotRequested()) setGraphicsEffect(new StillPicture(this));
}

void StillLayer::setDrawnAfresh(bool afresh) { drawnAfresh = afresh; }

bool StillLayer::keepsPicture() const { return graphicsEffect() != nullptr; }

}  // namespace sorvel::design

#include "moc_still_layer.cpp"
