#pragma once
// Frame by frame: what a window shows at each of its repaints, and how far
// a spring may move anything between two frames.
//
//   FrameRecorder<Look> frames(window, [&] { return Look{...}; });
//   ... drive the window, stepping its motion with `stepFrame()` ...
//   for (const Look& look : frames.frames()) ...
//
// The recorder reads the window when Qt is about to paint it (its update
// request), so it sees every picture the window would show, also those
// between two steps of the motion clock (a reply that comes from another
// thread), and no state a paint never sees.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ui/design/choreography.h"
#include "ui/design/motion.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design::testing {

// The frame rate the tests step motion at.
inline constexpr double frameSeconds = 1.0 / 60;

template <class Look>
class FrameRecorder : public QObject {
 public:
  FrameRecorder(QWidget& window, std::function<Look()> look) : window_(window), look_(std::move(look)) {
    window.installEventFilter(this);
  }
  const std::vector<Look>& frames() const { return frames_; }
  void clear() { frames_.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::UpdateRequest) frames_.push_back(look_());
    return false;
  }

 private:
  QWidget& window_;
  std::function<Look()> look_;
  std::vector<Look> frames_;
};

// Lets what was asked of the window happen: its layouts, its deferred
// deletions and its repaint.
inline void letPaint() {
  for (int pass = 0; pass < 4; ++pass) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// One frame: the motion clock moves on by a frame, then the window paints.
inline void stepFrame() {
  advance(frameSeconds);
  letPaint();
}

// The most a spring released at rest moves between two frames, as a share
// of the way it goes.
inline double largestSpringStep(const Animation& spring, double frame = frameSeconds) {
  double most = 0;
  const double end = springSettleTime(spring.response, spring.damping);
  for (double t = 0; t < end; t += frame / 16)
    most = std::max(most, std::abs(springProgress(spring.response, spring.damping, t + frame) -
                                   springProgress(spring.response, spring.damping, t)));
  return most;
}

// The most a widget that goes `distance` px on `spring` may move between
// two frames: the spring's largest step, and a pixel for rounding to the
// pixel grid.
inline int springStepBound(const Animation& spring, double distance) {
  return static_cast<int>(std::ceil(std::abs(distance) * largestSpringStep(spring))) + 1;
}

// How far past its end a spring released at rest goes, as a share of the
// way it goes.
inline double springOvershoot(const Animation& spring) {
  double most = 1;
  const double end = springSettleTime(spring.response, spring.damping);
  for (double t = 0; t < end; t += frameSeconds / 16)
    most = std::max(most, springProgress(spring.response, spring.damping, t));
  return most - 1;
}

// How a position moved over the frames it was seen in: how far in all, its
// largest step between two frames, and how far it went against its way
// (the lesser of its moves up and down).
struct Travel {
  int distance = 0;
  int largestStep = 0;
  int turnedBack = 0;
};
inline Travel travelOf(const std::vector<int>& positions) {
  Travel travel;
  if (positions.empty()) return travel;
  int up = 0, down = 0;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    const int step = positions[i] - positions[i - 1];
    travel.largestStep = std::max(travel.largestStep, std::abs(step));
    (step < 0 ? up : down) += std::abs(step);
  }
  travel.distance = std::abs(positions.back() - positions.front());
  travel.turnedBack = std::min(up, down);
  return travel;
}

// Whether a position that went `distance` px on `spring` moved as the spring
// moves it: never more in a frame than the spring's largest step, never
// back more than its overshoot (a pixel more each for rounding).
inline ::testing::AssertionResult movesOnSpring(const Travel& travel, const Animation& spring, int distance) {
  const int step = springStepBound(spring, distance);
  const int back = static_cast<int>(std::ceil(springOvershoot(spring) * distance)) + 1;
  if (travel.largestStep <= step && travel.turnedBack <= back) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "went " << travel.distance << " px, once " << travel.largestStep
                                       << " px between two repaints (at most " << step << "), " << travel.turnedBack
                                       << " px back (at most " << back << ")";
}

// The height `widget`'s content asks for at its width (a scrolled column's
// content is never shorter than its view, whatever it asks for).
inline int naturalHeight(const QWidget& widget) {
  return widget.hasHeightForWidth() ? widget.heightForWidth(widget.width()) : widget.sizeHint().height();
}

// How strongly `widget` is drawn now: 0 while hidden, its entrance or exit
// effect's opacity while it has one, else 1.
inline double strength(const QWidget* widget) {
  if (!widget || !widget->isVisible()) return 0;
  const auto* effect = qobject_cast<const StepEffect*>(widget->graphicsEffect());
  return effect ? effect->look().opacity : 1.0;
}

// The "Quitar" a row offers now, or none.
inline QAbstractButton* quitarOf(QWidget* row) {
  if (!row) return nullptr;
  for (auto* button : row->findChildren<QAbstractButton*>())
    if (button->text() == QLatin1String("Quitar") && button->isVisibleTo(row)) return button;
  return nullptr;
}

}  // namespace sorvel::design::testing
