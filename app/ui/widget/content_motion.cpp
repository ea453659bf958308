#include "ui/widget/content_motion.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "kit/core/run_switches.h"

namespace sorvel::widget {

namespace {

constexpr const char* changeName = "sorvelContentChange";

// Draws a widget's change: its old picture and what it draws now, mixed by
// the change's progress. Fading, the two lie over each other; rolling, the
// part past `head` of each travels one height, the old one away and the new
// one into place.
class ChangeEffect : public QGraphicsEffect {
 public:
  ChangeEffect(QPixmap old, bool rolls, double head, double direction, QObject* parent)
      : QGraphicsEffect(parent), old_(std::move(old)), rolls_(rolls), head_(head), direction_(direction) {}

  void setProgress(double t) {
    if (t == t_) return;
    t_ = t;
    update();
  }

  QRectF boundingRectFor(const QRectF& rect) const override {
    // A taller or wider old picture shows whole while it fades.
    if (old_.isNull() || rolls_) return rect;
    return rect.united(QRectF(rect.topLeft(), QSizeF(old_.size()) / old_.devicePixelRatio()));
  }

 protected:
  void draw(QPainter* painter) override {
    // In device pixels, as the kit's other effects draw: that holds inside
    // an effect above this one too.
    QPoint at;
    const QPixmap now = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::NoPad);
    if (now.isNull()) return;
    const double ratio = now.devicePixelRatio();
    const QRectF box(QPointF(at), QSizeF(now.size()));
    const QRectF oldBox(QPointF(at), QSizeF(old_.size()));
    const double base = painter->opacity();
    const double shown = std::clamp(t_, 0.0, 1.0);
    painter->save();
    painter->setWorldTransform(QTransform());
    auto layer = [&](const QPixmap& picture, const QRectF& place, const QRectF& clip, double dy, double opacity) {
      if (picture.isNull() || opacity <= 0 || clip.isEmpty()) return;
      painter->save();
      painter->setClipRect(clip, Qt::IntersectClip);
      painter->setOpacity(base * opacity);
      painter->drawPixmap(place.translated(0, dy), picture, QRectF(picture.rect()));
      painter->restore();
    };
    if (!rolls_) {
      const QRectF all = box.united(oldBox);
      layer(old_, oldBox, all, 0, 1 - shown);
      layer(now, box, all, 0, shown);
    } else {
      const double travel = box.height() * direction_;
      const double head = head_ * ratio;
      const QRectF tail = box.adjusted(head, 0, 0, 0);
      layer(now, box, QRectF(box.topLeft(), QSizeF(head, box.height())), 0, 1);
      layer(old_, oldBox, tail, -travel * t_, 1 - shown);
      layer(now, box, tail, travel * (1 - t_), shown);
    }
    painter->restore();
  }

 private:
  QPixmap old_;
  bool rolls_;
  double head_;       // where the changed part starts, from the widget's left edge
  double direction_;  // +1: the new part comes up from below
  double t_ = 0;
};

// Moves one change from 0 to 1, then takes the effect off the widget.
// Owned by the widget; one at a time.
class ChangeMotion : public QObject {
 public:
  ChangeMotion(QWidget* widget, ChangeEffect* effect, const design::Animation& animation)
      : QObject(widget), widget_(widget), effect_(effect), progress_(0, [this] { stepped(); }) {
    setObjectName(QLatin1String(changeName));
    widget->setGraphicsEffect(effect_);  // takes ownership
    widget->installEventFilter(this);
    progress_.animateTo(1, animation);
  }

  static ChangeMotion* on(const QWidget* widget) {
    return widget->findChild<ChangeMotion*>(QLatin1String(changeName), Qt::FindDirectChildrenOnly);
  }

  // Ends the change at once: the widget draws as it rests.
  void finish() {
    progress_.finish();
    if (!done_) stepped();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Hide) finish();
    return false;
  }

 private:
  void stepped() {
    if (progress_.running()) {
      effect_->setProgress(progress_.value());
      return;
    }
    if (done_) return;
    done_ = true;
    setObjectName(QString());
    widget_->removeEventFilter(this);
    widget_->setGraphicsEffect(nullptr);
    deleteLater();
  }

  QWidget* widget_;
  ChangeEffect* effect_;
  bool done_ = false;
  design::AnimatedValue progress_;
};

// Whether a change may be drawn on `widget`: it is shown, motion is on, and
// no effect but a change of its own is on it. A change under way is ended,
// so the widget's picture now is what it shows.
bool readyToChange(QWidget* widget) {
  if (ChangeMotion* running = ChangeMotion::on(widget)) running->finish();
  return widget->isVisible() && !instantMotion() && !widget->graphicsEffect();
}

// What `widget` draws now, on a clear ground: a plain grab would fill it with
// the palette's window colour first.
QPixmap pictureOf(QWidget* widget) {
  const double ratio = widget->devicePixelRatioF();
  QPixmap picture(widget->size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  return picture;
}

// Where `text` starts in `label` as the label draws it.
double textStart(const QLabel& label, const QString& text) {
  const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
  const QRect place = label.contentsRect();
  return label.style()->itemTextRect(label.fontMetrics(), place, int(align), label.isEnabled(), text).left();
}

}  // namespace

bool instantMotion() {
  return kit::MotionPreference::current().reduceMotion() || kit::RunSwitches::snapshotRequested();
}

void easeHover(design::AnimatedValue& amount, bool hovering) {
  design::animateOrJump(amount, hovering ? 1 : 0, design::Motion::hover);
}

void fadeChange(QWidget* widget, const design::Animation& animation, const std::function<void()>& change) {
  if (!readyToChange(widget)) {
    change();
    return;
  }
  QPixmap old = pictureOf(widget);
  change();
  new ChangeMotion(widget, new ChangeEffect(std::move(old), false, 0, 1, widget), animation);
}

bool changing(const QWidget* widget) { return ChangeMotion::on(widget) != nullptr; }

// RollingLabel

RollingLabel::RollingLabel(design::KitType type, const QColor& color, const design::Animation& animation,
                           QWidget* parent)
    : QLabel(parent), animation_(animation) {
  design::styleLabel(this, type, color);
}

void RollingLabel::roll(const QString& figure, double numeric) {
  const double before = numeric_;
  numeric_ = numeric;
  const QString old = text();
  if (figure == old) return;
  if (numeric == before || !readyToChange(this)) {
    setText(figure);
    return;
  }
  qsizetype same = 0;
  while (same < figure.size() && same < old.size() && figure[same] == old[same]) ++same;
  const QFontMetricsF metrics(font());
  const double oldHead = textStart(*this, old) + metrics.horizontalAdvance(old.left(same));
  const double newHead = textStart(*this, figure) + metrics.horizontalAdvance(figure.left(same));
  // The common start stands only where it stands in both figures.
  const double head = std::abs(oldHead - newHead) < 0.5 ? newHead : 0;
  QPixmap picture = old.isEmpty() ? QPixmap() : pictureOf(this);
  setText(figure);
  new ChangeMotion(this, new ChangeEffect(std::move(picture), true, head, numeric > before ? 1 : -1, this),
                   animation_);
}

}  // namespace sorvel::widget

#include "moc_content_motion.cpp"
