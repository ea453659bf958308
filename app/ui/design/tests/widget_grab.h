#pragma once
// Helpers of the widget tests: grab a widget at a fixed size with motion
// jumped to its end, composite it on the night canvas, and read the texts
// it tells assistive technology.
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QWidget>
#include <ostream>

#include "kit/core/motion_preference.h"
#include "ui/design/live_clock.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace sorvel::design::testing {

// The widget as drawn now, motion left where it stands, on the night canvas.
inline QImage grabPartWay(QWidget& widget) {
  QImage drawn = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage canvas(drawn.size(), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(drawn.devicePixelRatio());
  canvas.fill(Palette::night950);
  QPainter p(&canvas);
  p.drawImage(QPointF(0, 0), drawn);
  return canvas;
}

inline QImage grabAt(QWidget& widget, QSize size = {}) {
  if (size.isValid()) widget.resize(size);
  widget.ensurePolished();
  Animator::instance().finishAll();
  return grabPartWay(widget);
}

// The kit's manual clock, which the tests' main installs.
inline ManualKitClock& testClock() {
  return const_cast<ManualKitClock&>(dynamic_cast<const ManualKitClock&>(kitClock()));
}

// Moves the tests' clock on by `seconds` and steps every running animation
// to that moment.
inline void advance(double seconds) {
  testClock().advance(seconds);
  Animator::instance().tick();
}

// Every name and value in the accessibility tree below `widget`, in order.
inline QStringList accessibleTexts(QWidget& widget) {
  QStringList texts;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
    if (!a || a->state().invisible) return;
    if (const QString name = a->text(QAccessible::Name); !name.isEmpty()) texts << name;
    if (const QString value = a->text(QAccessible::Value); !value.isEmpty()) texts << value;
    for (int i = 0; i < a->childCount(); ++i) walk(a->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(&widget));
  return texts;
}

inline void hover(QWidget& widget, QPointF at) {
  QEnterEvent enter(at, widget.mapToGlobal(at), widget.mapToGlobal(at));
  QApplication::sendEvent(&widget, &enter);
}

inline void unhover(QWidget& widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&widget, &leave);
}

// Fixes whether windows count as active (so that their pictures move) for
// one scope.
class ActiveWindow {
 public:
  explicit ActiveWindow(bool active) { LiveClock::setActiveOverride(active); }
  ~ActiveWindow() { LiveClock::setActiveOverride(std::nullopt); }
  ActiveWindow(const ActiveWindow&) = delete;
  ActiveWindow& operator=(const ActiveWindow&) = delete;
};

// Installs a reduce-motion answer for one scope.
class ReducedMotion {
 public:
  explicit ReducedMotion(bool reduce) : before_(&kit::MotionPreference::current()), fixed_(reduce) {
    kit::MotionPreference::install(&fixed_);
  }
  ~ReducedMotion() { kit::MotionPreference::install(before_); }
  ReducedMotion(const ReducedMotion&) = delete;
  ReducedMotion& operator=(const ReducedMotion&) = delete;

  void set(bool reduce) { fixed_.set(reduce); }

 private:
  kit::MotionPreference* before_;
  kit::FixedMotionPreference fixed_;
};

// Installs a manual kit clock of its own for one scope, reading `wall` and
// `monotonic` seconds until moved on.
class ScopedClock {
 public:
  explicit ScopedClock(double wall, double monotonic) : before_(&kitClock()), clock_(wall, monotonic) {
    setKitClock(&clock_);
  }
  ~ScopedClock() { setKitClock(before_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  void advance(double seconds) { clock_.advance(seconds); }

 private:
  const KitClock* before_;
  ManualKitClock clock_;
};

// How close two colours are, channel by channel (0 = equal).
inline int distance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

}  // namespace sorvel::design::testing
