#pragma once
// The small pieces the tune-up and cleanup result pages share: a check box
// read by a name, the card surface that follows the pointer, and the
// underlined text button of a card.
#include <QString>
#include <QWidget>

#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/figures.h"
#include "ui/design/kit_type.h"

namespace sorvel::cleanup {

// A round check box without a label that says what it ticks.
class NamedCheckbox : public design::RoundCheckbox {
  Q_OBJECT
 public:
  NamedCheckbox(QString name, const design::WorldColors& world, QWidget* parent = nullptr);
  QString accessibleText() const override { return name_; }

 private:
  QString name_;
};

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

// A text button drawn as underlined text in one style and colour.
class UnderlinedButton : public design::KitButton {
  Q_OBJECT
 public:
  UnderlinedButton(const QString& label, design::KitType type, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  const QColor& color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::KitType type_;
  QColor color_;
};


}  // namespace sorvel::cleanup
