#include "ui/cleanup/result_parts.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

namespace sorvel::cleanup {

LineText::LineText(QString text, design::KitType type, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), type_(type), color_(std::move(color)), mode_(mode) {
  design::installKitAccessibility();
  setFont(design::kitFont(type_));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
  design::announceChange(this);
}

void LineText::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QString LineText::shownText() const { return QFontMetrics(font()).elidedText(text_, mode_, width()); }

QSize LineText::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

QSize LineText::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void LineText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(color_);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

NamedCheckbox::NamedCheckbox(QString name, const design::WorldColors& world, QWidget* parent)
    : RoundCheckbox(QString(), world, parent), name_(std::move(name)) {}

HoverCard::HoverCard(double radius, QWidget* parent) : SurfaceFrame(radius, parent) {}

void HoverCard::enterEvent(QEnterEvent* event) {
  SurfaceFrame::enterEvent(event);
  setHovering(true);
  emit hoverChanged(true);
}

void HoverCard::leaveEvent(QEvent* event) {
  SurfaceFrame::leaveEvent(event);
  setHovering(false);
  emit hoverChanged(false);
}

UnderlinedButton::UnderlinedButton(const QString& label, design::KitType type, QWidget* parent)
    : KitButton(parent), type_(type), color_(design::Ink::textSecondary) {
  setText(label);
  setFont(design::kitFont(type_));
  setCursor(Qt::PointingHandCursor);
}

void UnderlinedButton::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QSize UnderlinedButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void UnderlinedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont underlined = font();
  underlined.setUnderline(true);
  p.setFont(underlined);
  p.setPen(color_);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

QLabel* kitLabel(const QString& text, design::KitType type, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  design::styleLabel(label, type, color);
  return label;
}

}  // namespace sorvel::cleanup
