/*
 * Masks overlapping grid items so each one shows only where the items stacked above it leave it
 * uncovered. hideBeneath walks the parent's children from the topmost down and grows the region
 * already covered. coverOf gives each visible item's footprint in parent coordinates: its rounded
 * surface shape, or its rectangle grown by an enabled graphics effect. showWhole drops the masks.
 */
#include "ui/design/grid_crossing.h"

#include <QGraphicsEffect>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <algorithm>

#include "ui/design/drawing.h"
#include "ui/design/surface.h"

namespace sorvel::design {

namespace {

// What `item` covers, in its parent's coordinates.
QRegion coverOf(const QWidget& item) {
  QRectF drawn(item.rect());
  if (const QGraphicsEffect* effect = item.graphicsEffect(); effect && effect->isEnabled())
    drawn = effect->boundingRectFor(drawn);
  QRegion shape;
  if (const auto* surface = qobject_cast<const SurfaceFrame*>(&item))
    shape = QRegion(continuousRect(drawn, surface->radius()).toFillPolygon().toPolygon());
  else
    shape = drawn.toAlignedRect();
  return shape.translated(item.pos());
}

}  // namespace

void hideBeneath(const std::vector<QWidget*>& items) {
  if (items.empty()) return;
  // Top to bottom, as their parent stacks them.
  const QObjectList& stacking = items.front()->parentWidget()->children();
  QRegion above;
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    auto* item = qobject_cast<QWidget*>(*it);
    if (!item || std::find(items.begin(), items.end(), item) == items.end()) continue;
    const QRect at = item->geometry();
    // A hidden item, or one that nothing above overlaps, loses any mask and draws whole.
    if (item->isVisibleTo(item->parentWidget()) && above.intersects(at)) {
      QRegion shown = (QRegion(at) - above).translated(-at.topLeft());
      // An empty mask would take the mask off: a pixel outside shows nothing.
      if (shown.isEmpty()) shown = QRect(-1, -1, 1, 1);
      // Comparing first keeps an unchanged mask from being set again.
      if (item->mask() != shown) item->setMask(shown);
    } else if (!item->mask().isEmpty()) {
      item->clearMask();
    }
    // Only visible items add to what covers the items below them.
    if (item->isVisibleTo(item->parentWidget())) above += coverOf(*item);
  }
}

void showWhole(const std::vector<QWidget*>& items) {
  for (QWidget* item : items)
    if (!item->mask().isEmpty()) item->clearMask();
}

}  // namespace sorvel::design
