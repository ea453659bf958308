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
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/design/choreography.h"
#include "ui/design/motion.h"
#include "ui/design/small_spinner.h"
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

// The picture `window` shows now, as the window system has it.
inline QImage windowPicture(QWidget& window) {
  return window.screen()->grabWindow(window.winId()).toImage();
}

// How a part of a row on its way (its tile, its spinner) shows in
// `picture`, the picture of `window` now: how strongly it should show (the
// fades it is drawn through, its own and those of what holds it), and how
// far the pixels of the middle of the part, drawn where the row's offset
// puts it, stand from those of `beside` (a strip of the row next to the
// part, in the part's coordinates, where the row draws nothing), summed
// over the three channels; or, for a part drawn of thin strokes (a
// spinner), how far its strongest pixel stands from them. None while the
// part is not wholly where the
// design lets a row be seen on its way (the window, across the height of
// the scrolled views it is in), or stands over `avoid` (what is drawn
// under it there, an artwork, is no plain background).
struct PartInk {
  double expected = 0;
  double ink = 0;
  QRect at;  // where the part is drawn, in the window
};
inline std::optional<PartInk> inkOf(const QImage& picture, QWidget& window, const QWidget* row,
                                     const QWidget* part, QRect beside, const QWidget* avoid = nullptr,
                                     bool peak = false) {
  if (!row || !part || !row->isVisible() || !part->isVisibleTo(row)) return std::nullopt;
  PartInk out{1, 0, {}};
  QPointF moved;
  for (const QWidget* w = row; w && w != &window; w = w->parentWidget()) {
    if (const auto* effect = qobject_cast<const StepEffect*>(w->graphicsEffect())) {
      out.expected *= effect->look().opacity;
      moved += QPointF(effect->look().offsetX, effect->look().offsetY);
    }
  }
  const QPoint shift = moved.toPoint();
  out.at = QRect(part->mapTo(&window, QPoint()), part->size()).translated(shift);
  const QRect strip = beside.translated(part->mapTo(&window, QPoint()) + shift);
  QRect seen = window.rect();
  for (const QWidget* w = row->parentWidget(); w && w != &window; w = w->parentWidget()) {
    const auto* view = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    if (view && view->viewport() == w) {
      const int top = w->mapTo(&window, QPoint()).y();
      seen &= QRect(0, top, window.width(), w->height());
    }
  }
  if (!seen.contains(out.at) || !seen.contains(strip)) return std::nullopt;
  if (avoid && QRect(avoid->mapTo(&window, QPoint()), avoid->size()).intersects(out.at.united(strip)))
    return std::nullopt;
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const auto mean = [&](const QRect& r) {
    double sum[3] = {0, 0, 0};
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QRgb p = rgb.pixel(x, y);
        sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
      }
    const double n = static_cast<double>(r.width()) * r.height();
    return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
  };
  const auto behind = mean(strip);
  const auto from = [&](const std::array<double, 3>& c) {
    return std::abs(c[0] - behind[0]) + std::abs(c[1] - behind[1]) + std::abs(c[2] - behind[2]);
  };
  if (peak) {
    for (int y = out.at.top(); y <= out.at.bottom(); ++y)
      for (int x = out.at.left(); x <= out.at.right(); ++x) {
        const QRgb p = rgb.pixel(x, y);
        out.ink = std::max(out.ink, from({double(qRed(p)), double(qGreen(p)), double(qBlue(p))}));
      }
    return out;
  }
  out.ink = from(mean(out.at.adjusted(out.at.width() / 4, out.at.height() / 4, -out.at.width() / 4,
                                      -out.at.height() / 4)));
  return out;
}

// Reads, picture by picture, how a row that goes out shows in its window:
// its leading mark (`lead`, with a strip `beside` it where the row draws
// nothing) and, while it has one, its spinner, each as strongly as its
// fades say, where its offset puts it: never cut where it stands in the
// window, never gone for a while to come back, the spinner with the rest.
// The first picture of each, at full strength, is the measure of the
// later ones.
class RowPictures {
 public:
  RowPictures(QWidget& window, QWidget* row, const QWidget* lead, QRect beside, const QWidget* avoid)
      : window_(window), row_(row), lead_(lead), beside_(beside), avoid_(avoid) {}

  // Reads the window's picture now; `when` names it in failures.
  void read(const std::string& when) {
    if (!row_) return;
    const QImage picture = windowPicture(window_);
    check(picture, lead_, beside_, false, leadBefore_, leads_, when + ", its mark");
    const auto* spinner = row_->findChild<SmallSpinner*>();
    if (spinner && spinner->isVisibleTo(row_) && spinner->parentWidget()) {
      // The spinner stands in its busy link's place, which it leaves clear
      // at its sides.
      const QRect side(spinner->mapFrom(spinner->parentWidget(), QPoint(2, 2)),
                       QSize(4, spinner->height() - 4));
      check(picture, spinner, side, true, spinnerBefore_, spinners_, when + ", its spinner");
    }
  }
  // How many pictures each was read in, the first included.
  int leadsRead() const { return leads_; }
  int spinnersRead() const { return spinners_; }

 private:
  void check(const QImage& picture, const QWidget* part, QRect beside, bool peak, std::optional<double>& before,
             int& read, const std::string& what) {
    const std::optional<PartInk> now = inkOf(picture, window_, row_, part, beside, avoid_, peak);
    if (!now) return;
    if (!before) {
      if (now->expected < 0.98) return;
      before = now->ink;
      ++read;
      return;
    }
    if (now->expected < 0.2) return;
    ++read;
    EXPECT_GE(now->ink, 0.5 * now->expected * *before)
        << what << ": drawn at " << now->ink / *before << " of its look at " << now->at.x() << ","
        << now->at.y() << ", not at " << now->expected;
  }

  QWidget& window_;
  QPointer<QWidget> row_;
  const QWidget* lead_;
  QRect beside_;
  const QWidget* avoid_;
  std::optional<double> leadBefore_, spinnerBefore_;
  int leads_ = 0, spinners_ = 0;
};

}  // namespace sorvel::design::testing
