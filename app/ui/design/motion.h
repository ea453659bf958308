#pragma once
// The kit's motion: one clock, the curves, and the one animator that moves
// every animated value of every widget.
//
// Time comes from the kit's one clock (`kit::kitClock()`): wall time
// (seconds since 2001-01-01 UTC, what animated decorations compute their
// picture from) and monotonic time (what animations run on). Tests install
// a `ManualKitClock`, move it and call `Animator::instance().tick()`, or
// jump everything to its end with `finishAll()`.
//
// Eases are cubic Bézier curves from (0,0) to (1,1): in (0.42,0,1,1), out
// (0,0,0.58,1), in-out (0.42,0,0.58,1). A spring of response R and damping
// fraction ζ < 1 moves with ω = 2π/R, ω_d = ω√(1−ζ²):
//   x(t) = 1 − e^(−ζωt)(cos ω_d t + (ζω/ω_d) sin ω_d t)
// and, retargeted while moving, keeps its value and velocity.
//
// Everything here lives on the main thread.
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

#include "kit/core/kit_clock.h"
#include "ui/design/tokens.h"

class QWidget;

namespace sorvel::design {

// The kit's clock, under the names the design kit uses.
using kit::KitClock;
using kit::kitClock;
using kit::ManualKitClock;
using kit::setKitClock;

// The y of a cubic Bézier easing curve at x in [0, 1].
double cubicBezier(double x1, double y1, double x2, double y2, double x);
// Progress of an ease (not a spring) at a fraction of its duration.
double easeProgress(Animation::Curve curve, double fraction);

struct SpringPoint {
  double displacement;  // from the target
  double velocity;
};
// Where a spring released with `displacement` and `velocity` is `t` seconds later.
SpringPoint springAt(double response, double damping, SpringPoint start, double t);
// Progress 0 → 1 of a spring released at rest, `t` seconds later.
double springProgress(double response, double damping, double t);
// How long a spring takes until its envelope has shrunk below a thousandth.
double springSettleTime(double response, double damping);

// One animated number. It animates from wherever it is (value and velocity)
// towards a target along a named curve and calls `onChange` at every step.
class AnimatedValue {
 public:
  explicit AnimatedValue(double value = 0, std::function<void()> onChange = {});
  ~AnimatedValue();
  AnimatedValue(const AnimatedValue&) = delete;
  AnimatedValue& operator=(const AnimatedValue&) = delete;

  double value() const { return value_; }
  double target() const { return target_; }
  bool running() const { return running_; }

  void jumpTo(double value);
  void animateTo(double target, const Animation& animation);
  // Jumps to the target of the running animation.
  void finish();

 private:
  friend class Animator;
  void step(double now);

  double value_;
  double target_;
  double velocity_ = 0;
  std::function<void()> onChange_;
  bool running_ = false;
  Animation animation_;
  double start_ = 0;      // monotonic time the animation was asked for
  double fromValue_ = 0;  // value when asked
  double fromVelocity_ = 0;
};

// Animates `value` to `target`, or jumps there when the user asked for less
// motion.
void animateOrJump(AnimatedValue& value, double target, const Animation& animation);
// The same, and a jump too while `widget` is not visible: nothing would be
// seen moving, and a widget being built takes its first look at once.
void animateIfShown(AnimatedValue& value, double target, const Animation& animation, const QWidget* widget);

// The one animator: ticks every running value from the kit clock, about
// sixty times a second and only while something runs.
class Animator : public QObject {
  Q_OBJECT
 public:
  static Animator& instance();
  // Moves every running value to the kit clock's current time.
  void tick();
  // Jumps every running value to its target.
  void finishAll();
  bool idle() const;
  // Called by a value's step that changed a part's height: once every value
  // has stepped, the layouts around it take their new sizes at once, before
  // the window paints the frame (else the parts below it follow a frame
  // late).
  void settleLayouts();

 signals:
  // The last running value came to rest (connect queued: it is told from
  // inside the value's own step).
  void rested();
  // A tick has stepped every running value and settled the layouts around
  // them: what is drawn elsewhere from where widgets stand now takes its
  // place before the window paints the frame.
  void ticked();

 private:
  friend class AnimatedValue;
  Animator();
  void add(AnimatedValue* value);
  void remove(AnimatedValue* value);

  std::vector<AnimatedValue*> running_;
  QTimer timer_;
  bool settleLayouts_ = false;
};

}  // namespace sorvel::design
