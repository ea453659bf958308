/*
 * Implements the shared buttons. KitButton decides hover by asking `hitButton` on each enter and
 * move, and clears it on leave and on disable. It calls the virtual `lookChanged` whenever hover,
 * press, release or the enabled state changes, and the subclasses drive their animated values from
 * it. KitButton also paints the focus ring after the subclass has painted. PillButton keeps one
 * blurred shadow image, cached by radius and pill size, and draws the pill scaled about its
 * centre. `addPill` and `pillRow` place the pill so that its room bleeds past its layout box.
 */
#include "ui/design/controls.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/bleed.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"

namespace sorvel::design {

// KitButton

KitButton::KitButton(QWidget* parent) : QAbstractButton(parent) {
  installKitAccessibility();
  watchFocusRings();
  // Mouse tracking delivers moves with no button held, so the hover can change as the pointer
  // crosses the shape's edge inside the rectangle.
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  // Pressing and releasing change `isDown()`, which subclasses read in `lookChanged`. Without
  // these connections a press would neither start the scale spring nor repaint.
  connect(this, &QAbstractButton::pressed, this, [this] { lookChanged(); });
  connect(this, &QAbstractButton::released, this, [this] { lookChanged(); });
}

void KitButton::setHovering(bool hovering) {
  // A disabled button never hovers. The early return keeps `lookChanged` from restarting
  // animations when nothing changed.
  hovering = hovering && isEnabled();
  if (hovering == hovering_) return;
  hovering_ = hovering;
  lookChanged();
}

FocusRing KitButton::focusRing() const { return {QRectF(rect()), height() / 2.0}; }

bool KitButton::event(QEvent* event) {
  // The base runs `paintEvent` first and its painter has ended by the time this second painter
  // opens, so the ring lands on top of everything the subclass drew.
  const bool handled = QAbstractButton::event(event);
  // Over whatever the button paints, in one place for every kind.
  if (event->type() == QEvent::Paint && showsFocusRing(this)) {
    QPainter painter(this);
    paintFocusRing(painter, focusRing());
  }
  return handled;
}

void KitButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Only a bare Return or Enter counts; the keypad modifier is ignored so the keypad's Enter
  // works. Ctrl+Return and similar go to the base unhandled.
  if (takesReturn_ && enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void KitButton::enterEvent(QEnterEvent* event) {
  // Entering the rectangle is not entering the shape: a pointer coming in at a capsule's corner
  // stays unhovered until a move lands inside.
  setHovering(hitButton(event->position().toPoint()));
  QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent* event) {
  setHovering(false);
  QAbstractButton::leaveEvent(event);
}

void KitButton::mouseMoveEvent(QMouseEvent* event) {
  setHovering(hitButton(event->position().toPoint()));
  QAbstractButton::mouseMoveEvent(event);
}

void KitButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // `lookChanged` runs on any enabled change, even when hover was already false, so the dimmed
    // or restored look repaints.
    if (!isEnabled()) setHovering(false);
    lookChanged();
  }
  QAbstractButton::changeEvent(event);
}

// RoundCheckbox

RoundCheckbox::RoundCheckbox(const QString& label, const WorldColors& world, QWidget* parent)
    : KitButton(parent), world_(world) {
  setText(label);
  setCheckable(true);
}

void RoundCheckbox::setWorld(const WorldColors& world) {
  world_ = world;
  update();
}

QSize RoundCheckbox::sizeHint() const {
  // Example: a label 60 wide and 18 high gives 20 + 8 + 60 = 88 wide and max(20, 18) = 20 high.
  // With no label the hint is the 20 × 20 mark alone.
  if (text().isEmpty()) return {ceilInt(markSize), ceilInt(markSize)};
  const KitText label(text(), KitType::body);
  return {ceilInt(markSize + spacing + label.width()), ceilInt(std::max(markSize, label.height()))};
}

QString RoundCheckbox::accessibleValue() const {
  return isChecked() ? QStringLiteral("Marcado") : QStringLiteral("Sin marcar");
}

FocusRing RoundCheckbox::focusRing() const {
  // The same rectangle the mark is painted in, centred vertically: in a widget 24 high it spans y
  // 2 to 22.
  return {QRectF(0, (height() - markSize) / 2, markSize, markSize), markSize / 2};
}

// Qt's button tells assistive technology its checked state as it changes.
void RoundCheckbox::checkStateSet() { update(); }

void RoundCheckbox::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void RoundCheckbox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF mark(0, (height() - markSize) / 2, markSize, markSize);
  // Disabled dimming multiplies with `opacity_`: `setOpacity(0.5)` on a disabled box draws the
  // mark at 0.2. The label below uses `opacity_` alone.
  paintFaded(p, (isEnabled() ? 1.0 : 0.4) * opacity_, [&](QPainter& layer) {
    layer.setPen(QPen(Ink::textTertiary, 1.5));
    layer.setBrush(Qt::NoBrush);
    // The inset is half the 1.5 pen, which keeps the stroke inside the 20 px circle instead of cut
    // at its edge.
    layer.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
    // An unchecked box shows only the ring. A checked one covers it with the gradient disc and a
    // white check glyph.
    if (!isChecked()) return;
    QLinearGradient fill(mark.topLeft(), mark.bottomRight());
    fill.setColorAt(0, world_.from);
    fill.setColorAt(1, world_.to);
    layer.setPen(Qt::NoPen);
    layer.setBrush(fill);
    layer.drawEllipse(mark);
    paintGlyph(layer, mark, KitIcon::mark(KitIcon::Mark::check).symbol(), 10, QFont::Bold, Qt::white);
  });
  if (!text().isEmpty()) {
    const KitText label(text(), KitType::body);
    p.setOpacity(opacity_);
    p.setPen(Ink::textPrimary);
    const double top = (height() - label.height()) / 2;
    label.draw(p, QPointF(markSize + spacing, top + label.ascent()));
  }
}

// LinkButton

LinkButton::LinkButton(const QString& label, QWidget* parent) : KitButton(parent), hover_(0, [this] { update(); }) {
  setText(label);
}

void LinkButton::setCuttable(bool cuttable) {
  if (cuttable == cuttable_) return;
  cuttable_ = cuttable;
  // `minimumSizeHint` depends on `cuttable_`, so layouts must ask again.
  updateGeometry();
  update();
}

QString LinkButton::shownText() const {
  // The text gets the width minus both paddings; a link that is not cuttable always shows its
  // whole label.
  return cuttable_ ? fittedText(text(), KitType::label, width() - 2 * padding).text() : text();
}

QSize LinkButton::sizeHint() const {
  return {ceilInt(KitText(text(), KitType::label).width() + 2 * padding), ceilInt(capsuleHeight)};
}

QSize LinkButton::minimumSizeHint() const {
  if (!cuttable_ || text().isEmpty()) return sizeHint();
  // The narrowest cut is the first character plus "…", so "Ver más" becomes "V…". It is capped at
  // the full width so a very short label never asks for more when cuttable.
  const KitText least(text().left(1) + QChar(0x2026), KitType::label);
  return {std::min(ceilInt(least.width() + 2 * padding), sizeHint().width()), ceilInt(capsuleHeight)};
}

FocusRing LinkButton::focusRing() const {
  return {QRectF(0, (height() - capsuleHeight) / 2, width(), capsuleHeight), capsuleHeight / 2};
}

bool LinkButton::hitButton(const QPoint& pos) const {
  // Adding half a pixel tests each pixel's centre, so pixels along the rounded ends count by where
  // their middle falls.
  return capsule(QRectF(0, (height() - capsuleHeight) / 2, width(), capsuleHeight))
      .contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void LinkButton::lookChanged() {
  animateOrJump(hover_, hovering() ? 1 : 0, Motion::hover);
  update();
}

void LinkButton::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  const QRectF shape(0, (height() - capsuleHeight) / 2, width(), capsuleHeight);
  // Pressed takes `surfaceSelected` outright. Otherwise the fill blends from surface toward hover
  // by `hover_`, half way at 0.5.
  const QColor fill = isDown() ? Ink::surfaceSelected : mix(Ink::surface, Ink::surfaceHover, hover_.value());
  p.fillPath(capsule(shape), fill);
  strokeInside(p, shape, shape.height() / 2, Ink::stroke, 1);
  const KitText label(shownText(), KitType::label);
  p.setPen(mix(Ink::textSecondary, Ink::textPrimary, hover_.value()));
  label.draw(
      p, QPointF((width() - label.width()) / 2, shape.top() + (capsuleHeight - label.height()) / 2 + label.ascent()));
}

// PillButton

namespace {
// The shadow blur grows from 10 at rest to 18 hovered and sits 6 px below the pill. The margins
// use 18, so the largest shadow fits.
constexpr double restShadow = 10, hoverShadow = 18;
const QPointF shadowOffset(0, 6);
}  // namespace

PillButton::PillButton(const QString& label, const WorldColors& world, QWidget* parent)
    : KitButton(parent), world_(world), scale_(1, [this] { update(); }), hover_(0, [this] { update(); }) {
  setText(label);
}

QMarginsF PillButton::margins() { return shadowMargins(hoverShadow, shadowOffset); }

QMargins PillButton::room() {
  const QMarginsF m = margins();
  // Each side is rounded up, so the whole-pixel room never cuts into the shadow.
  return {ceilInt(m.left()), ceilInt(m.top()), ceilInt(m.right()), ceilInt(m.bottom())};
}

void PillButton::setWorld(const WorldColors& world) {
  world_ = world;
  // -1 matches no real radius, so the next `shadow()` call rebuilds the image in the new colours.
  shadowRadius_ = -1;
  update();
}

QSize PillButton::sizeHint() const {
  const QMargins m = room();
  const double w = std::max(minWidth, KitText(text(), KitType::headline).width() + 2 * padding);
  // Example: a label 150 wide needs 150 + 48 = 198, below 220, so the pill is 220 × 44 and the
  // room is added around it.
  return {ceilInt(w) + m.left() + m.right(), ceilInt(minHeight) + m.top() + m.bottom()};
}

FocusRing PillButton::focusRing() const {
  const QRectF pill = pillRect();
  // The ring sits 4 px outside the pill and its radius grows by the same 4, so its ends stay
  // concentric with the capsule.
  return {pill.adjusted(-ringGap, -ringGap, ringGap, ringGap), pill.height() / 2 + ringGap};
}

QRectF PillButton::pillRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(room())); }

bool PillButton::hitButton(const QPoint& pos) const {
  return capsule(pillRect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

double PillButton::targetScale() const {
  if (isDown()) return 0.97;  // pressed wins over hover
  return hovering() ? 1.02 : 1.0;
}

void PillButton::lookChanged() {
  // A change of the pressed state springs; a change of hover alone eases.
  const bool pressChange = std::abs(scale_.target() - 0.97) < 1e-9 || isDown();
  animateOrJump(scale_, targetScale(), pressChange ? Motion::press : Motion::hover);
  animateOrJump(hover_, hovering() ? 1 : 0, Motion::hover);
  update();
}

const QImage& PillButton::shadow(double radius) {
  const QRectF pill = pillRect();
  // The image is rebuilt only when the radius or the pill's size changed, or after `setWorld`
  // reset the cache.
  if (radius == shadowRadius_ && pill.size() == shadowSize_) return shadow_;
  const double spread = blurSpread(radius);
  // The image is widened by the blur's spread on every side, so the blurred capsule can fade out
  // before the image's edge.
  QImage image((pill.size() + QSizeF(2 * spread, 2 * spread)).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = world_.to;
    // The shadow is the world's end colour at half alpha.
    c.setAlphaF(0.5f);
    p.fillPath(capsule(QRectF(QPointF(spread, spread), pill.size())), c);
  }
  gaussianBlur(image, radius);
  shadow_ = image;
  shadowRadius_ = radius;
  shadowSize_ = pill.size();
  return shadow_;
}

void PillButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintFaded(painter, isEnabled() ? 1.0 : 0.4, [this](QPainter& p) { paintPill(p); });
}

void PillButton::paintPill(QPainter& p) {
  const QRectF pill = pillRect();
  const double h = hover_.value();
  // Scaling about the centre applies to the shadow, fill, sheen and label alike. At 1.02 the pill
  // draws past `pillRect` into its room.
  p.translate(pill.center());
  p.scale(scale_.value(), scale_.value());
  p.translate(-pill.center());

  // The shadow radius follows the hover in whole steps, so its blur is
  // computed a handful of times per hover, not at every frame.
  const double radius = std::round(restShadow + (hoverShadow - restShadow) * h);
  const double spread = blurSpread(radius);
  // The capsule was drawn `spread` inside the image, so subtracting `spread` puts it under the
  // pill, then 6 px lower.
  p.drawImage(pill.topLeft() + shadowOffset - QPointF(spread, spread), shadow(radius));

  const QPainterPath shape = capsule(pill);
  QLinearGradient fill(pill.topLeft(), pill.topRight());
  fill.setColorAt(0, world_.from);
  fill.setColorAt(1, world_.to);
  p.fillPath(shape, fill);

  // The sheen covers the top half: white from 0.18 alpha at rest, 0.28 fully hovered, down to none
  // at the middle.
  QLinearGradient sheen(pill.topLeft(), QPointF(pill.left(), pill.center().y()));
  sheen.setColorAt(0, white(0.18 + 0.10 * h));
  sheen.setColorAt(1, white(0));
  p.fillPath(shape, sheen);

  strokeInside(p, pill, pill.height() / 2, white(0.3), 1);

  const KitText label(text(), KitType::headline);
  p.setPen(Qt::white);
  label.draw(p,
             QPointF(pill.center().x() - label.width() / 2, pill.center().y() - label.height() / 2 + label.ascent()));
}

void addPill(QBoxLayout* layout, PillButton* pill, Qt::Alignment alignment) {
  addBleeding(layout, pill, PillButton::room(), 0, alignment);
  pill->lower();
}

QWidget* pillRow(PillButton* pill, const std::vector<QWidget*>& beside, int top, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  // The margins are the pill's room plus `top`, so the pill's bleeding in `addPill` lands inside
  // the row.
  line->setContentsMargins(PillButton::room() + QMargins(0, top, 0, 0));
  line->setSpacing(12);
  pill->setParent(row);
  addPill(line, pill);
  for (QWidget* part : beside) {
    part->setParent(row);
    line->addWidget(part, 0, Qt::AlignVCenter);
  }
  line->addStretch(1);
  row->lower();
  return row;
}

void styleSearchText(QLineEdit* field, const QString& placeholder) {
  field->setFrame(false);
  field->setPlaceholderText(placeholder);
  QString name = placeholder;
  // Only one trailing "…" is dropped; `trimmed` then removes a space left before it, so "Buscar …"
  // gives "Buscar".
  if (name.endsWith(QChar(0x2026))) name.chop(1);
  field->setAccessibleName(name.trimmed());
  field->setFont(kitFont(KitType::body));
  field->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette colors = field->palette();
  // A clear base lets the page's own surface show behind the text.
  colors.setColor(QPalette::Base, Qt::transparent);
  colors.setColor(QPalette::Text, Ink::textPrimary);
  colors.setColor(QPalette::PlaceholderText, Ink::textTertiary);
  field->setPalette(colors);
}

}  // namespace sorvel::design

#include "moc_controls.cpp"
