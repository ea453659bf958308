#pragma once
// The small pieces the tune-up and cleanup result pages share: the card
// surface that follows the pointer, and the underlined text button of a
// card.
#include <QString>
#include <QWidget>

#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/kit_type.h"
#include "ui/design/surface.h"

namespace sorvel::cleanup {

// A card surface that turns to its hovered look while the pointer is over it.
class HoverCard : public design::SurfaceFrame {
  Q_OBJECT
 public:
  explicit HoverCard(double radius, QWidget* parent = nullptr);

 signals:
  void hoverChanged(bool hovering);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// A text button drawn as underlined text in one style and colour. A new
// colour comes with the hover's ease (at once when motion is reduced or the
// button is not shown).
class UnderlinedButton : public design::KitButton {
  Q_OBJECT
 public:
  UnderlinedButton(const QString& label, design::KitType type, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  // The colour set last, and the one drawn now (between the two while it eases).
  const QColor& color() const { return to_; }
  QColor shownColor() const;
  QSize sizeHint() const override;
  design::FocusRing focusRing() const override { return design::textRing(QRectF(rect())); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::KitType type_;
  QColor from_;
  QColor to_;
  design::AnimatedValue towards_;  // 0 at `from_`, 1 at `to_`
};


}  // namespace sorvel::cleanup
