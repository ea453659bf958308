/*
 * Draws a row of text pills inside one capsule, with a lighter capsule behind the chosen pill.
 * SegmentedPillsView creates one SegmentedPill child per title and places them left to right. It
 * passes each pill's click to the subclass through tapped(index). choose() is the one path that
 * changes the chosen index: it marks each pill, then moves the animated edges left_ and right_,
 * which backgroundRect() reads at paint time. Both edges are stored relative to the row, and
 * rowRect() centres that row in the widget's current size, so place() and paintEvent() agree
 * through that one rect.
 */
#include "ui/design/segmented_pills.h"

#include <QPainter>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_type.h"

namespace sorvel::design {

// Shared by every view; choose() uses it only when moving from one chosen pill to another, never
// for the first choice.
const Animation SegmentedPillsView::slide = Motion::spring(0.35, 0.85);

// SegmentedPill

SegmentedPill::SegmentedPill(const QString& title, QWidget* parent) : KitButton(parent) {
  setText(title);
  // Fixed, so a pill's size is always its sizeHint, the same size place() gives it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SegmentedPill::sizeHint() const {
  // Width is the label's measured width plus pillPadding on both sides, rounded up: a 40.3 px
  // label gives ceil(40.3 + 24) = 65 px; height is pillHeight, 32.
  return {ceilInt(KitText(text(), KitType::label).width() + 2 * SegmentedPillsView::pillPadding),
          ceilInt(SegmentedPillsView::pillHeight)};
}

void SegmentedPill::setChosen(bool chosen) {
  // An unchanged state skips the repaint and the announcement, so choose() can call this on every
  // pill without announcing the ones that stay as they were.
  if (chosen == chosen_) return;
  chosen_ = chosen;
  update();
  // accessibleSelected() reads chosen_, so chosen_ must be set before the announcement.
  announceSelected(this);
}

bool SegmentedPill::hitButton(const QPoint& pos) const {
  // Only points inside the capsule count as a press, so taps on the rectangle's corners outside
  // the curve do nothing; the half-pixel shift tests the pixel's centre, not its top-left corner.
  return capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void SegmentedPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KitText label(text(), KitType::label);
  p.setPen(chosen_ ? Ink::textPrimary : Ink::textSecondary);
  // Centres the label: x is half the leftover width, and the baseline sits at half the leftover
  // height plus the ascent. The pill draws no background; the view paints the lighter capsule
  // beneath it.
  label.draw(p, QPointF((width() - label.width()) / 2, (height() - label.height()) / 2 + label.ascent()));
}

// SegmentedPillsView

SegmentedPillsView::SegmentedPillsView(const QStringList& titles, QWidget* parent)
    : QWidget(parent), left_(0, [this] { update(); }), right_(0, [this] { update(); }) {
  // left_ and right_ start at 0 and call update() on each step; they matter only once choose()
  // sets them.
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  makePills(titles);
  // The pills must exist before place() can position them.
  place();
}

void SegmentedPillsView::makePills(const QStringList& titles) {
  for (int i = 0; i < titles.size(); ++i) {
    auto* pill = new SegmentedPill(titles[i], this);
    // The index is captured by value, so each pill reports its own position; a change in count
    // recreates the pills, so no captured index outlives its pill.
    connect(pill, &QAbstractButton::clicked, this, [this, i] { tapped(i); });
    pills_.push_back(pill);
  }
}

void SegmentedPillsView::setTitles(const QStringList& titles) {
  // With the same count, each pill is retitled in place and keeps its focus and tab order. A
  // different count deletes and rebuilds the pills and clears the choice, leaving re-choosing to
  // the caller (SegmentedPills::setItems calls choose right after).
  if (titles.size() == count()) {
    for (int i = 0; i < count(); ++i) pill(i)->setText(titles[i]);
  } else {
    for (SegmentedPill* pill : pills_) delete pill;
    pills_.clear();
    chosen_ = -1;
    makePills(titles);
    // Children added to a widget that is already shown stay hidden until shown explicitly.
    for (SegmentedPill* pill : pills_) pill->show();
  }
  // The size hint depends on the titles, so the layout must ask for it again before place()
  // re-centres the row.
  updateGeometry();
  place();
  update();
}

QSize SegmentedPillsView::sizeHint() const {
  // Two pills of 65 and 80 px give 2*4 + 4*1 + 65 + 80 = 157 px wide and 32 + 8 = 40 px high; no
  // pills give 8 by 40.
  double width = 2 * inset + spacing * std::max(0, count() - 1);
  for (const SegmentedPill* pill : pills_) width += pill->sizeHint().width();
  return {ceilInt(width), ceilInt(pillHeight + 2 * inset)};
}

double SegmentedPillsView::baseline() {
  // A digit is used only to get the label style's height and ascent, so the baseline does not
  // depend on the titles.
  const KitText label(QStringLiteral("0"), KitType::label);
  return inset + (pillHeight - label.height()) / 2 + label.ascent();
}

QRectF SegmentedPillsView::rowRect() const {
  const QSizeF hint = sizeHint();
  // The row keeps its hint size and is centred in the widget, so a larger frame leaves equal
  // margins; the offsets may be fractional.
  return QRectF((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
}

void SegmentedPillsView::place() {
  const QRectF row = rowRect();
  double x = row.left() + inset;
  for (SegmentedPill* pill : pills_) {
    const QSize size = pill->sizeHint();
    // Each pill lands on a whole pixel, while x keeps adding up unrounded, so rounding errors do
    // not build up along the row.
    pill->setGeometry(static_cast<int>(std::round(x)), static_cast<int>(std::round(row.top() + inset)), size.width(),
                      size.height());
    x += size.width() + spacing;
  }
}

void SegmentedPillsView::resizeEvent(QResizeEvent* event) {
  // Re-centring needs the new size, so the pills move on every resize.
  place();
  QWidget::resizeEvent(event);
}

void SegmentedPillsView::choose(int index) {
  // Any index out of range means no pill.
  if (index < 0 || index >= count()) index = -1;
  const int before = chosen_;
  chosen_ = index;
  for (int i = 0; i < count(); ++i) pill(i)->setChosen(i == index);
  if (index >= 0) {
    // Edges are kept from the row's left end, so a move of the widget never slides them.
    double left = inset;
    // Adds up the widths and gaps of the pills before index: for index 1 after a 65 px pill, left
    // = 4 + 65 + 4 = 73.
    for (int i = 0; i < index; ++i) left += pill(i)->sizeHint().width() + spacing;
    const double right = left + pill(index)->sizeHint().width();
    // With no previous choice there is nothing to slide from, so the capsule appears in place;
    // reduced motion also jumps.
    if (before < 0 || kit::MotionPreference::current().reduceMotion()) {
      left_.jumpTo(left);
      right_.jumpTo(right);
    } else {
      left_.animateTo(left, slide);
      right_.animateTo(right, slide);
    }
  }
  // Repaints even for -1, so a cleared choice removes the capsule.
  update();
}

QRectF SegmentedPillsView::backgroundRect() const {
  // An empty rect tells paintEvent to draw no lighter capsule.
  if (chosen_ < 0) return {};
  const QRectF row = rowRect();
  // The edges are relative to the row, so adding the row's current left keeps the capsule under
  // the pills after a resize; the width follows the two edges as they animate.
  return QRectF(row.left() + left_.value(), row.top() + inset, right_.value() - left_.value(), pillHeight);
}

void SegmentedPillsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF row = rowRect();
  // Painted in order: the row's capsule, its inner stroke, then the lighter capsule. The child
  // pills paint their labels on top afterwards.
  p.fillPath(capsule(row), Ink::surface);
  strokeInside(p, row, row.height() / 2, Ink::stroke, 1);
  if (const QRectF background = backgroundRect(); !background.isEmpty())
    p.fillPath(capsule(background), Ink::surfaceSelected);
}

}  // namespace sorvel::design

#include "moc_segmented_pills.cpp"
