#include "ui/design/motion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/core/motion_preference.h"

namespace sorvel::design {

namespace {
// Value of one cubic Bézier coordinate at parameter s.
double bezier(double p1, double p2, double s) {
  const double u = 1 - s;
  return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}
}  // namespace

double cubicBezier(double x1, double y1, double x2, double y2, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // x(s) is monotonic for control points within [0, 1]: bisection is exact enough.
  double lo = 0, hi = 1, s = x;
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    if (bezier(x1, x2, s) < x)
      lo = s;
    else
      hi = s;
  }
  return bezier(y1, y2, (lo + hi) / 2);
}

double easeProgress(Animation::Curve curve, double fraction) {
  switch (curve) {
    case Animation::Curve::easeIn:
      return cubicBezier(0.42, 0, 1, 1, fraction);
    case Animation::Curve::easeOut:
      return cubicBezier(0, 0, 0.58, 1, fraction);
    case Animation::Curve::easeInOut:
      return cubicBezier(0.42, 0, 0.58, 1, fraction);
    case Animation::Curve::spring:
    case Animation::Curve::linear:
      break;
  }
  return std::clamp(fraction, 0.0, 1.0);
}

SpringPoint springAt(double response, double damping, SpringPoint start, double t) {
  const double omega = 2 * std::numbers::pi / std::max(response, 1e-6);
  const double d0 = start.displacement, v0 = start.velocity;
  if (damping >= 1) {
    // Critically damped.
    const double e = std::exp(-omega * t);
    const double c = v0 + omega * d0;
    return {(d0 + c * t) * e, (c - omega * (d0 + c * t)) * e};
  }
  const double zw = damping * omega;
  const double wd = omega * std::sqrt(1 - damping * damping);
  const double e = std::exp(-zw * t);
  const double b = (v0 + zw * d0) / wd;
  const double cs = std::cos(wd * t), sn = std::sin(wd * t);
  const double d = e * (d0 * cs + b * sn);
  const double v = e * ((-zw) * (d0 * cs + b * sn) + (-d0 * wd * sn + b * wd * cs));
  return {d, v};
}

double springProgress(double response, double damping, double t) {
  return 1 + springAt(response, damping, {-1, 0}, t).displacement;
}

double springSettleTime(double response, double damping) {
  const double omega = 2 * std::numbers::pi / std::max(response, 1e-6);
  return std::log(1000.0) / (std::min(damping, 1.0) * omega) + (damping >= 1 ? 2 / omega : 0);
}

// AnimatedValue

AnimatedValue::AnimatedValue(double value, std::function<void()> onChange)
    : value_(value), target_(value), onChange_(std::move(onChange)) {}

AnimatedValue::~AnimatedValue() {
  if (running_) Animator::instance().remove(this);
}

void AnimatedValue::jumpTo(double value) {
  const bool changed = value != value_;
  if (running_) Animator::instance().remove(this);
  running_ = false;
  value_ = target_ = value;
  velocity_ = 0;
  if (changed && onChange_) onChange_();
}

void AnimatedValue::animateTo(double target, const Animation& animation) {
  if (!running_ && target == value_) {
    target_ = target;
    return;
  }
  if (running_) step(kitClock().monotonicSeconds());
  animation_ = animation;
  target_ = target;
  start_ = kitClock().monotonicSeconds();
  fromValue_ = value_;
  fromVelocity_ = velocity_;
  if (!running_) {
    running_ = true;
    Animator::instance().add(this);
  }
}

void AnimatedValue::finish() {
  if (running_) jumpTo(target_);
}

void AnimatedValue::step(double now) {
  const double t = now - start_ - animation_.delay;
  double value = fromValue_, velocity = 0;
  bool done = false;
  if (t > 0) {
    if (animation_.curve == Animation::Curve::spring) {
      const SpringPoint p = springAt(animation_.response, animation_.damping, {fromValue_ - target_, fromVelocity_}, t);
      value = target_ + p.displacement;
      velocity = p.velocity;
      done = t >= springSettleTime(animation_.response, animation_.damping);
    } else {
      const double duration = std::max(animation_.duration, 1e-6);
      const double f = t / duration;
      const double span = target_ - fromValue_;
      value = fromValue_ + span * easeProgress(animation_.curve, f);
      const double h = 1e-3;
      velocity =
          span * (easeProgress(animation_.curve, f + h) - easeProgress(animation_.curve, f - h)) / (2 * h * duration);
      done = f >= 1;
    }
  }
  if (done) {
    jumpTo(target_);
    return;
  }
  const bool changed = value != value_;
  value_ = value;
  velocity_ = velocity;
  if (changed && onChange_) onChange_();
}

// Animator

Animator& Animator::instance() {
  static Animator animator;
  return animator;
}

Animator::Animator() {
  timer_.setInterval(16);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &Animator::tick);
}

void Animator::add(AnimatedValue* value) {
  running_.push_back(value);
  if (!timer_.isActive()) timer_.start();
}

void Animator::remove(AnimatedValue* value) {
  std::erase(running_, value);
  if (running_.empty() && timer_.isActive()) {
    timer_.stop();
    emit rested();
  }
}

void Animator::tick() {
  const double now = kitClock().monotonicSeconds();
  settleLayouts_ = false;
  // A step can finish (and remove) values, or call back into widgets that
  // start others: walk a copy and skip what has gone meanwhile.
  const std::vector<AnimatedValue*> values = running_;
  for (AnimatedValue* v : values)
    if (std::find(running_.begin(), running_.end(), v) != running_.end()) v->step(now);
  if (settleLayouts_) {
    settleLayouts_ = false;
    // A part's new height asks its layout for another size, which asks the
    // one around it in turn, each on a later pass of the event loop; the
    // window would paint in between, with the parts above moved and those
    // below not yet. Each pass here answers the requests of the one before
    // (a pass leaves those posted meanwhile for the next), as deep as
    // layouts nest in a page.
    for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  emit ticked();
}

void Animator::settleLayouts() { settleLayouts_ = true; }

void Animator::finishAll() {
  // Finishing can start further animations (an exit that hands over to an
  // entrance); repeat until everything rests, with a bound against loops.
  for (int round = 0; round < 16 && !running_.empty(); ++round) {
    const std::vector<AnimatedValue*> values = running_;
    for (AnimatedValue* v : values)
      if (std::find(running_.begin(), running_.end(), v) != running_.end()) v->finish();
  }
}

bool Animator::idle() const { return running_.empty(); }

void animateOrJump(AnimatedValue& value, double target, const Animation& animation) {
  if (kit::MotionPreference::current().reduceMotion())
    value.jumpTo(target);
  else
    value.animateTo(target, animation);
}

void animateIfShown(AnimatedValue& value, double target, const Animation& animation, const QWidget* widget) {
  if (widget->isVisible())
    animateOrJump(value, target, animation);
  else
    value.jumpTo(target);
}

}  // namespace sorvel::design

#include "moc_motion.cpp"
