#pragma once
// The action orb: the large round button of a module page that starts,
// cancels or confirms the module's work. The page decides its label, action,
// whether it is enabled and how far the work has come; this button draws it:
//
// - the aura behind it (`OrbAura`: live, or still in a snapshot run), left
//   out entirely while disabled;
// - a 116 px disc in the world's gradient with a gloss, a hairline rim and a
//   coloured shadow;
// - a ring when progress is given: a spinning 22 % arc (one turn per 1.5 s)
//   for negative progress, else a filling arc from 12 o'clock (at least 2 %,
//   at most the full circle) over a faint track, easing over 0.25 s;
// - the label in white, one line, shrinking to 70 % and then truncated;
// - a focus ring while it shows the keyboard focus (`showsFocusRing`: it
//   holds it and the keyboard brought it there), or the focused look is
//   forced, its aura lifted as under the pointer.
//
// Its look follows `orbState`: hover 1.04, press 0.96, disabled 0.4 opacity,
// eased with `Motion::press`, or at once when the user asked for less motion
// (or the orb is hidden). Only the 116 px disc hovers and clicks.
//
// The widget is `side` pixels square so that the aura and shadow fit inside
// it; the orb's own 180 px frame sits at its centre (a layout that wants the
// 180 px frame gives it negative margins of `overhang`).
#include <QAbstractButton>
#include <optional>

#include "ui/design/aura.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

class LiveClock;

enum class OrbRingKind { none, spinning, filling };
struct OrbRing {
  OrbRingKind kind = OrbRingKind::none;
  double sweep = 0;  // the arc's share of the circle
  bool operator==(const OrbRing&) const = default;
};
// The ring for a progress value: none when absent, spinning for a negative
// one, else filling by the value clamped to [0.02, 1].
OrbRing orbRing(std::optional<double> progress);
// The spinning arc's clockwise turn at a wall time: 240° per second.
double spinnerDegrees(double wallSeconds);

// The state the orb shows: forced, else disabled, pressed, focused (it
// shows the keyboard focus), hover, rest.
PartState orbState(std::optional<PartState> forced, bool enabled, bool pressed, bool focused, bool hovering);
struct OrbLook {
  double scale;
  double opacity;
  bool aura;
  bool lifted;
  bool focusRing;
};
OrbLook orbLook(PartState state);

class OrbButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double discDiameter = 116;
  static constexpr double frameSide = 180;
  static constexpr double ringSide = 132;
  static constexpr double focusSide = 124;
  static constexpr double labelWidth = 100;
  static constexpr int side = 264;
  static constexpr int overhang = (side - static_cast<int>(frameSide)) / 2;

  OrbButton(const WorldColors& world, std::optional<double> progress, QWidget* parent = nullptr);

  void setWorld(const WorldColors& world);
  void setProgress(std::optional<double> progress);
  std::optional<double> progress() const { return progress_; }
  // Changes the label with a cross-fade.
  void setLabel(const QString& label);

  PartState state() const;
  bool hovering() const { return hovering_; }
  const OrbAura& aura() const { return aura_; }
  bool auraShown() const { return orbLook(state()).aura; }
  // The scale and opacity shown now (they ease between states).
  double shownScale() const { return scale_.value(); }
  double shownOpacity() const { return opacity_.value(); }
  // The filling arc's sweep shown now.
  double shownSweep() const { return sweep_.value(); }
  // The label's point size and text as drawn in the 100 px line.
  struct LabelFit {
    double size;
    QString text;
  };
  LabelFit labelFit() const;
  bool moving() const;
  // The clock its aura and arc move on.
  const LiveClock& liveClock() const { return *clock_; }

  QSize sizeHint() const override { return {side, side}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QPointF centre() const;
  void setHovering(bool hovering);
  void stateMaybeChanged();
  void followPace();
  // What the spinning arc covers, at the orb's current scale.
  QRect ringBounds() const;
  // The shadow, disc, gloss and rim at `ratio`, drawn once per world and
  // density.
  const QImage& disc(double ratio);
  void paintDisc(QPainter& painter);
  // The disc with the current label on it, drawn again when either changes.
  const QImage& discWithLabel(const QPainter& painter);
  void paintRing(QPainter& painter);
  void paintLabel(QPainter& painter, const QString& text, double opacity);
  LabelFit measureLabel() const;

  WorldColors world_;
  std::optional<double> progress_;
  bool hovering_ = false;
  LiveClock* clock_;
  int frames_ = 0;  // frames shown at the display's rate, for the aura's pace
  OrbAura aura_;
  AnimatedValue scale_;
  AnimatedValue opacity_;
  AnimatedValue sweep_;
  AnimatedValue labelFade_;
  QString previousLabel_;
  PartState shownState_ = PartState::rest;
  QImage disc_;  // shadow, disc, gloss and rim, drawn once per world and density
  // The fit of the label last measured, and its text: measuring shapes the
  // text, which the aura's frames should not repeat.
  mutable QString fitText_;
  mutable std::optional<LabelFit> fit_;
  QImage discLabel_;
  struct {
    qint64 disc = 0;
    QString text;
    double size = 0;
  } discLabelKey_;
};

}  // namespace sorvel::design
