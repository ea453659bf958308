#pragma once
// The clock of animated decorations (the living mesh, the hero art, the orb's
// spinner and aura): one shared ticker that repaints them about thirty times a
// second (or at the display's frame rate, for fast motion that asks for it),
// and a `LiveClock` per widget that says when its picture may move.
//
// A decoration moves only while its widget is shown, its window is the active
// one, the user has not asked for less motion, no snapshot run is on, and the
// widget itself wants to move (a paused mesh does not). Otherwise it is not ticked at all and keeps
// the picture it last drew: `wallTime()` stands at the last time it read.
// The ticker's timers run only while some clock is moving.
//
// Time is the kit clock's wall time, so a test moves pictures by moving the
// clock. Whether a window is active is the window system's answer, unless a
// test fixes it with `setActiveOverride`.
//
// A tick is one pass: the ticker first paints whatever else changed in the
// windows of the clocks due, then ticks them, then paints their windows at
// once. While a pass paints, nothing but the ticked hosts has changed, which
// is what lets a `StillLayer` show its kept picture of everything else. A
// tick therefore repaints its own host only.
//
// Main thread only.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace sorvel::design {

class LiveClock : public QObject {
  Q_OBJECT
 public:
  // Ticks at most thirty times a second.
  static constexpr int tickMilliseconds = 34;
  // The step of a picture that drifts slowly (the mesh, a bobbing hero, a
  // resting aura): ten frames a second move it a pixel or less each, which
  // the eye does not tell from thirty. Fast motion (a spinner, rings flying
  // out) takes every tick.
  static constexpr int calmStep = 3;

  // Repaints `host` at every tick while it moves.
  explicit LiveClock(QWidget* host);
  ~LiveClock() override;

  // Runs `tick` at every tick instead of repainting the host (it then
  // repaints the host itself when its picture changed).
  void setOnTick(std::function<void()> tick) { onTick_ = std::move(tick); }
  // Acts on every `step`-th tick only (counted on the shared ticker, so
  // clocks with one step move in the same pass and their pictures are
  // redrawn together): a step of 2 is about fifteen frames a second.
  void setTickStep(int step);
  int tickStep() const { return step_; }
  // Acts at every frame of the display its host is on (its refresh rate)
  // instead of on the ticker's steps: for motion fast enough that thirty
  // frames a second would show as steps (a spinning arc).
  void setDisplayRate(bool displayRate);
  bool displayRate() const { return displayRate_; }
  // The time between two frames of the display `widget` is on, in ms.
  static int frameMilliseconds(const QWidget* widget);
  // Whether the host wants its picture to move (true at creation).
  void setWanted(bool wanted);
  // The picture moves now: shown, active window, motion not reduced, wanted.
  bool moving() const { return moving_; }
  // Motion is reduced by the user's setting (decorations then draw their
  // resting picture).
  static bool reduceMotion();
  // The wall time the picture shows: now while moving, else the time last
  // read (now, the first time).
  double wallTime();

  // Whether the window of `widget` is the active one (or the override).
  static bool windowActive(const QWidget* widget);
  // Fixes the answer of `windowActive` for every widget; none returns to the
  // window system's.
  static void setActiveOverride(std::optional<bool> active);
  // How many clocks the ticker drives now.
  static int movingCount();
  // Inside a tick pass: the hosts ticked in it, for the painting it does
  // (nothing outside a pass).
  static bool inTickPass();
  // Runs one pass of every moving clock now, as the ticker would (tests).
  static void tickAllNow();
  static const std::vector<QPointer<QWidget>>& tickedHosts();

 signals:
  // The clock started or stopped moving.
  void movingChanged(bool moving);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class LiveTicker;
  void sync();
  void tick();

  QWidget* host_;
  bool wanted_ = true;
  bool moving_ = false;
  std::optional<double> frozenAt_;
  std::function<void()> onTick_;
  int step_ = 1;
  bool displayRate_ = false;
};

}  // namespace sorvel::design
