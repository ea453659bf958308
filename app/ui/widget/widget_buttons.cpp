/*
 * Paints the widget's three fixed-size kit buttons: a text capsule, a 32 px circle holding a
 * glyph, and a link capsule with an icon and a label. Each button keeps an animated hover amount
 * whose ticks call update(); lookChanged eases that amount toward the kit's hovering state and
 * repaints. hitButton tests the press point against the painted shape, not the widget's rectangle,
 * so only a click inside the capsule or circle counts. All three take their fill from one helper:
 * a pressed button shows the selected surface, otherwise the surface is blended toward its hover
 * shade by the hover amount.
 */
#include "ui/widget/widget_buttons.h"

#include <QPainter>
#include <cmath>

#include "ui/design/drawing.h"
#include "ui/design/kit_type.h"
#include "ui/widget/content_motion.h"

namespace sorvel::widget {

namespace {

// The fill of a small button: pressed wins over hover.
QColor fillFor(bool pressed, double hover) {
  // The hover amount is the weight of the blend, so a half-finished hover animation gives a fill
  // between the plain and the hover surface.
  return pressed ? design::Ink::surfaceSelected : design::mix(design::Ink::surface, design::Ink::surfaceHover, hover);
}

using design::ceilInt;

}  // namespace

// TileButton

TileButton::TileButton(const QString& label, QColor tint, QWidget* parent)
    : KitButton(parent), tint_(std::move(tint)), hover_(0, [this] { update(); }) {
  setText(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TileButton::sizeHint() const {
  // The width is the label's width in the meta type plus padding 8 on each side, and the height is
  // always the 20 px capsule. For example, a 40.3 px label gives 40.3 + 16 = 56.3, rounded up to
  // 57 × 20.
  return {ceilInt(design::KitText(text(), design::KitType::meta).width() + 2 * padding), ceilInt(capsuleHeight)};
}

// The capsule spans the full width and is centred vertically, so in a 24 px tall button it runs
// from y 2 to y 22.
QRectF TileButton::capsuleRect() const { return {0, (height() - capsuleHeight) / 2, double(width()), capsuleHeight}; }

bool TileButton::hitButton(const QPoint& pos) const {
  // Adding half a pixel tests the centre of the pressed pixel against the curved path, not its
  // top-left corner.
  return design::capsule(capsuleRect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void TileButton::lookChanged() {
  // The animation repaints only while it moves, so a separate update() is needed to show a change
  // that leaves the hover amount where it was.
  easeHover(hover_, hovering());
  update();
}

void TileButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF shape = capsuleRect();
  // Scaling about the capsule's centre makes the 0.96 press shrink the capsule in place rather
  // than toward the top-left corner.
  p.translate(shape.center());
  p.scale(scale(), scale());
  p.translate(-shape.center());
  p.fillPath(design::capsule(shape), fillFor(isDown(), hover_.value()));
  design::strokeInside(p, shape, shape.height() / 2, design::Ink::stroke, 1);
  const design::KitText label(text(), design::KitType::meta);
  p.setPen(tint_);
  // The label is centred horizontally, and its baseline sits at the capsule's top + (20 − line
  // height) / 2 + ascent, which centres the line box vertically.
  label.draw(p, QPointF(shape.center().x() - label.width() / 2,
                        shape.top() + (capsuleHeight - label.height()) / 2 + label.ascent()));
}

// GlyphButton

GlyphButton::GlyphButton(design::KitIcon icon, double glyphSize, QFont::Weight weight, const QString& name,
                         QWidget* parent)
    : KitButton(parent), icon_(std::move(icon)), glyphSize_(glyphSize), weight_(weight), name_(name), hover_(0, [this] {
        update();
      }) {
  setToolTip(name);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool GlyphButton::hitButton(const QPoint& pos) const {
  const QPointF c = QRectF(rect()).center();
  const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - c;
  // The hit area is round: a press counts when the pixel centre lies within 16 of the widget's
  // centre, so the corners of the 32 px square miss.
  return std::hypot(d.x(), d.y()) <= side / 2;
}

design::FocusRing GlyphButton::focusRing() const {
  const QPointF c = QRectF(rect()).center();
  // A corner radius of half the side turns the focus rectangle into the circle.
  return {QRectF(c.x() - side / 2, c.y() - side / 2, side, side), side / 2};
}

void GlyphButton::lookChanged() {
  easeHover(hover_, hovering());
  update();
}

void GlyphButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  // The circle is built around the centre, so it stays centred if a layout gives the widget more
  // than 32 px.
  const QRectF circle(c.x() - side / 2, c.y() - side / 2, side, side);
  p.setPen(Qt::NoPen);
  p.setBrush(fillFor(isDown(), hover_.value()));
  p.drawEllipse(circle);
  design::strokeInside(p, circle, side / 2, design::Ink::stroke, 1);
  // The glyph colour moves from secondary to primary text as hover rises, together with the fill.
  design::paintGlyph(p, circle, icon_.symbol(), glyphSize_, weight_,
                     design::mix(design::Ink::textSecondary, design::Ink::textPrimary, hover_.value()));
}

// OpenAppButton

namespace {
// The link capsule is 28 tall, with 12 of padding before a 20 px icon and an 8 px gap before the
// text.
constexpr double linkHeight = 28;
constexpr double linkPadding = 12;
constexpr double iconSide = 20;
constexpr double iconGap = 8;
}  // namespace

OpenAppButton::OpenAppButton(const QString& label, QIcon icon, QWidget* parent)
    : KitButton(parent), icon_(std::move(icon)), hover_(0, [this] { update(); }) {
  setText(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OpenAppButton::sizeHint() const {
  const double text = design::KitText(this->text(), design::KitType::label).width();
  // For example, 60.2 px of label text gives 24 + 20 + 8 + 60.2 = 112.2, rounded up to 113 × 28.
  return {ceilInt(2 * linkPadding + iconSide + iconGap + text), ceilInt(linkHeight)};
}

design::FocusRing OpenAppButton::focusRing() const {
  return {QRectF(0, (height() - linkHeight) / 2, width(), linkHeight), linkHeight / 2};
}

bool OpenAppButton::hitButton(const QPoint& pos) const {
  // This is the same rectangle that paintEvent and focusRing use; change all three together.
  return design::capsule(QRectF(0, (height() - linkHeight) / 2, width(), linkHeight))
      .contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void OpenAppButton::lookChanged() {
  easeHover(hover_, hovering());
  update();
}

void OpenAppButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF shape(0, (height() - linkHeight) / 2, width(), linkHeight);
  p.fillPath(design::capsule(shape), fillFor(isDown(), hover_.value()));
  design::strokeInside(p, shape, shape.height() / 2, design::Ink::stroke, 1);
  const QRectF iconBox(linkPadding, shape.center().y() - iconSide / 2, iconSide, iconSide);
  // A null icon leaves its 20 px slot empty, so the text keeps its place.
  if (!icon_.isNull()) icon_.paint(&p, iconBox.toRect());
  const design::KitText label(text(), design::KitType::label);
  p.setPen(design::mix(design::Ink::textSecondary, design::Ink::textPrimary, hover_.value()));
  // The text starts at 12 + 20 + 8 = 40 px, with its line box centred in the 28 px capsule.
  label.draw(p, QPointF(iconBox.right() + iconGap, shape.top() + (linkHeight - label.height()) / 2 + label.ascent()));
}

}  // namespace sorvel::widget

#include "moc_widget_buttons.cpp"
