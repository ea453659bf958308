#pragma once
// The card surface behind tiles, cards and panels: `SurfaceFrame`, a
// container whose children sit on it, or `paintSurfaceFill` and
// `paintSurfaceStroke` for widgets that paint their own card; and the
// hairline rule between parts of a card.
#include <QPainter>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "ui/design/motion.h"

namespace sorvel::design {

// A 1 px rule in the stroke colour, as wide as its layout makes it.
QWidget* hairline(QWidget* parent);

// The card surface, for widgets that paint their own card: the fill behind
// the content (selected, else as far from resting to hovered as `hover`
// has come, 0 to 1) and the 1 px stroke over it (strong when selected;
// hover leaves the stroke alone). `selected` runs from 0 to 1 too, for a
// selection that moves: part way, the look is part way to the selected one.
void paintSurfaceFill(QPainter& painter, const QRectF& rect, double selected, double hover, double radius);
void paintSurfaceStroke(QPainter& painter, const QRectF& rect, double selected, double radius);

// The card surface as a container: children sit on its fill, its stroke is
// drawn over them.
class SurfaceFrame : public QWidget {
  Q_OBJECT
 public:
  explicit SurfaceFrame(double radius, QWidget* parent = nullptr);
  void setSelected(bool selected);
  void setHovering(bool hovering);
  bool selected() const { return selected_; }
  bool hovering() const { return hovering_; }
  // The corners' radius of its rounded shape.
  double radius() const { return radius_; }
  // Draws the fill and the stroke at this opacity (a card shown faded;
  // its content fades itself).
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }
  // For a control across the card whose shape is the card's (its click
  // area beside a tick): the card draws the control's focus ring along its
  // own edge, over what it holds.
  void showFocusOf(QWidget* control);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Stroke;
  double radius_;
  QPointer<QWidget> ringOf_;
  bool selected_ = false;
  bool hovering_ = false;
  double opacity_ = 1;
  AnimatedValue hover_;  // 0 at rest, 1 hovered
  Stroke* stroke_ = nullptr;
};

}  // namespace sorvel::design
