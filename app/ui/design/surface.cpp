/*
 * Paints the card surface. The free functions mix a fill colour from the resting, hovered and
 * selected inks and stroke the rounded shape. `SurfaceFrame` paints its own fill and leaves the
 * stroke, and any focus ring, to a child widget kept on top of its other children. The frame's
 * setters repaint the frame and that child together, and `event` keeps the child as large as the
 * frame and above the others.
 */
#include "ui/design/surface.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

#include "ui/design/drawing.h"
#include "ui/design/focus_ring.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

QWidget* hairline(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, Ink::stroke);
  line->setPalette(pal);
  return line;
}

void paintSurfaceFill(QPainter& painter, const QRectF& rect, double selected, double hover, double radius) {
  // Hover is mixed first and the selection over it, so at `selected` 1 the fill is the selected
  // ink whatever `hover` is.
  const QColor fill = mix(mix(Ink::surface, Ink::surfaceHover, hover), Ink::surfaceSelected, selected);
  // save and restore keep the antialiasing hint from staying on the caller's painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(continuousRect(rect, radius), fill);
  painter.restore();
}

void paintSurfaceStroke(QPainter& painter, const QRectF& rect, double selected, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  strokeInside(painter, rect, radius, mix(Ink::stroke, Ink::strokeStrong, selected), 1);
  painter.restore();
}

// The stroke over a frame's children: a sibling-free child kept on top.
class SurfaceFrame::Stroke : public QWidget {
 public:
  explicit Stroke(SurfaceFrame* frame) : QWidget(frame), frame_(frame) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Each widget's painter starts fully opaque, so the frame's opacity is set again for its
    // stroke.
    p.setOpacity(frame_->opacity_);
    paintSurfaceStroke(p, rect(), frame_->selected_, frame_->radius_);
    if (frame_->ringOf_) paintFocusRing(p, frame_->ringOf_, {QRectF(rect()), frame_->radius_});
  }

 private:
  SurfaceFrame* frame_;
};

SurfaceFrame::SurfaceFrame(double radius, QWidget* parent)
    : QWidget(parent), radius_(radius), hover_(0, [this] { update(); }) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The child-added event for the stroke itself arrives while `stroke_` is still null, which
  // `event` checks for first.
  stroke_ = new Stroke(this);
}

void SurfaceFrame::setSelected(bool selected) {
  selected_ = selected;
  update();
  stroke_->update();
}

void SurfaceFrame::setHovering(bool hovering) {
  // Ignoring the same state again keeps a running hover animation from being started over.
  if (hovering == hovering_) return;
  hovering_ = hovering;
  animateOrJump(hover_, hovering ? 1 : 0, Motion::hover);
}

void SurfaceFrame::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
  stroke_->update();
}

void SurfaceFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(opacity_);
  paintSurfaceFill(p, rect(), selected_, hover_.value(), radius_);
}

void SurfaceFrame::showFocusOf(QWidget* control) {
  watchFocusRings();
  ringOf_ = control;
  control->installEventFilter(this);
}

bool SurfaceFrame::eventFilter(QObject* watched, QEvent* event) {
  // The control repaints itself alone as its focus comes and goes.
  if (watched == ringOf_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
                             event->type() == focusRingChange()))
    stroke_->update();
  return QWidget::eventFilter(watched, event);
}

bool SurfaceFrame::event(QEvent* event) {
  if (!stroke_) return QWidget::event(event);
  switch (event->type()) {
    case QEvent::Resize:
      // The stroke covers the whole frame, so its edge lies along the fill's edge.
      stroke_->setGeometry(rect());
      break;
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::LayoutRequest:
      // A child added or laid out later may be stacked above the stroke, so the stroke is raised
      // again.
      stroke_->raise();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace sorvel::design

#include "moc_surface.cpp"
