#pragma once
// The widget's own small buttons: `TileButton`, the 20 px capsule of text
// actions inside tiles, cards and rows ("Liberar", "Expulsar", "Salir"), and
// `GlyphButton`, the 32 px round icon button of the detail pages' back
// action and the footer. Both are kit buttons: hover follows the painted
// shape, so a click in a glyph button's corner, outside its circle, misses.
// `OpenAppButton` is the footer's link with the application's icon.
#include <QIcon>

#include "ui/design/controls.h"
#include "ui/design/kit_icon.h"

namespace sorvel::widget {

class TileButton : public design::KitButton {
  Q_OBJECT
 public:
  TileButton(const QString& label, QColor tint, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // 0.96 while pressed, 1 otherwise.
  double scale() const { return isDown() ? 0.96 : 1.0; }
  design::FocusRing focusRing() const override { return {capsuleRect(), capsuleHeight / 2}; }

  static constexpr double capsuleHeight = 20;
  static constexpr double padding = 8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void lookChanged() override;

 private:
  QRectF capsuleRect() const;
  QColor tint_;
  design::AnimatedValue hover_;
};

class GlyphButton : public design::KitButton {
  Q_OBJECT
 public:
  // `name` is the tooltip and what assistive technology reads.
  GlyphButton(design::KitIcon icon, double glyphSize, QFont::Weight weight, const QString& name,
              QWidget* parent = nullptr);
  QSize sizeHint() const override { return {32, 32}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QString accessibleText() const override { return name_; }
  // Its circle.
  design::FocusRing focusRing() const override;

  static constexpr double side = 32;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void lookChanged() override;

 private:
  design::KitIcon icon_;
  double glyphSize_;
  QFont::Weight weight_;
  QString name_;
  design::AnimatedValue hover_;
};

// The footer's "Abrir Sorvel": the application's icon (20 px) and the text,
// on the kit's link capsule.
class OpenAppButton : public design::KitButton {
  Q_OBJECT
 public:
  OpenAppButton(const QString& label, QIcon icon, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // Its capsule.
  design::FocusRing focusRing() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void lookChanged() override;

 private:
  QIcon icon_;
  design::AnimatedValue hover_;
};

}  // namespace sorvel::widget
