/*
 * Draws a developer grid over a window when APP_GRID is 1: a faint cyan 8-pixel grid plus the
 * rectangles LayoutProbes records, repainted whenever those records change. The overlay is a child
 * of the window and ignores the mouse; an event filter on the window keeps it at the window's size
 * and above any children added later.
 */
#include "ui/devtools/grid_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/drawing.h"
#include "ui/shell/layout_probes.h"

namespace sorvel::devtools {
namespace {

const QColor cyan(0x64, 0xD2, 0xFF);
const QColor pink(0xFF, 0x37, 0x5F);
const QColor blue(0x0A, 0x84, 0xFF);

using design::withAlpha;

}  // namespace

bool GridOverlay::enabled() {
  // Read once per process, so changing the variable afterwards has no effect.
  static const bool on = qEnvironmentVariable("APP_GRID") == QLatin1String("1");
  return on;
}

GridOverlay* GridOverlay::install(QWidget* window) {
  if (!enabled() || !window) return nullptr;
  return new GridOverlay(window);
}

GridOverlay::GridOverlay(QWidget* window) : QWidget(window) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  connect(shell::LayoutProbes::notifier(), SIGNAL(changed()), this, SLOT(update()));
  raise();
}

bool GridOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // A child added later would cover the grid.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Resize) raise();
  }
  // Returning false lets the window go on handling every event it receives.
  return false;
}

void GridOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double w = width();
  const double h = height();
  // Thin rectangles, one path; the winding rule fills the crossings too.
  QPainterPath grid;
  grid.setFillRule(Qt::WindingFill);
  // Lines at x = 0, 8, 16, … up to and including the width, each half a pixel wide.
  for (double x = 0; x <= w; x += 8) grid.addRect(QRectF(x, 0, 0.5, h));
  for (double y = 0; y <= h; y += 8) grid.addRect(QRectF(0, y, w, 0.5));
  p.fillPath(grid, withAlpha(cyan, 0.12));

  // Probe records are in window coordinates; subtracting this widget's offset within the window
  // brings them into its own.
  const QPoint origin = mapTo(window(), QPoint(0, 0));
  QFont label = font();
  label.setPixelSize(9);
  label.setWeight(QFont::Medium);
  p.setFont(label);
  for (const auto& probe : shell::LayoutProbes::records()) {
    const QRectF r(probe.x - origin.x(), probe.y - origin.y(), probe.width, probe.height);
    // Probes get a pink frame with their name just above it; any other kind gets a solid blue
    // frame and a dashed one inset by probe.inset on every side.
    if (probe.kind == kit::LayoutFile::Kind::probe) {
      p.setPen(QPen(withAlpha(pink, 0.8), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r);
      p.setPen(pink);
      const QFontMetricsF metrics(label);
      // Leading edge at x + 2, vertically centred on y - 6.
      p.drawText(QPointF(r.x() + 2, r.y() - 6 + (metrics.ascent() - metrics.descent()) / 2), probe.name);
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(withAlpha(blue, 0.6), 1));
      p.drawRect(r);
      QPen dashed(withAlpha(blue, 0.35), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
      dashed.setDashPattern({4, 4});  // in units of the 1-point width
      dashed.setMiterLimit(10);
      dashed.setDashOffset(0);
      p.setPen(dashed);
      p.drawRect(r.adjusted(probe.inset, probe.inset, -probe.inset, -probe.inset));
    }
  }
}

}  // namespace sorvel::devtools

#include "moc_grid_overlay.cpp"
