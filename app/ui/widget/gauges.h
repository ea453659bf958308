#pragma once
// The widget's three gauges: `Sparkline`, a history drawn as a smooth line
// (and optional area) that scrolls by one sample when a value arrives;
// `LevelBar`, a capsule filled to a fraction; `HealthRing`, a ring filled to
// a health score around the device artwork.
//
// Glows are drawn with the design kit's Gaussian helper. `LevelBar` and
// `HealthRing` keep `glowMargins()` around what they draw so a glow is never
// cut by their own frame: the gauge proper is `gaugeRect()`. The sparkline
// is clipped to its rectangle, as a chart strip should be.
//
// Springs and the slide are skipped when the user asked for less motion or
// in a snapshot run, and jump to their end when the gauge is hidden:
// nothing moves unseen.
#include <QImage>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "kit/core/engine_models.h"
#include "ui/design/accessibility.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::widget {

// A glow (a shape blurred in one colour) kept between paints: the panel's
// moving background repaints what lies over it many times a second, and a
// glow that has not changed is drawn again, not blurred again.
class GlowCache {
 public:
  void paint(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius);

 private:
  QPainterPath shape_;
  QColor color_;
  double radius_ = -1;
  double device_ = 0;
  QImage image_;
  QRectF bounds_;
};

// A widget's own picture kept between paints while what it shows stays the
// same (`key`, with the widget's size and pixel ratio): a repaint caused by
// the moving background behind copies the picture instead of drawing paths
// and gradients again.
class PictureCache {
 public:
  void paint(QPainter& painter, const QWidget& widget, std::vector<double> key,
             const std::function<void(QPainter&)>& draw);

 private:
  std::vector<double> key_;
  QImage image_;
};

// The two paths of one sparkline drawing.
struct SparkPath {
  QPainterPath line;
  QPainterPath area;
};

// The value at the top edge: the ceiling (at least 0.0001), else the
// largest value (at least 1).
double sparkTop(const std::vector<double>& values, std::optional<double> ceiling);
// The distance between points: width ÷ (count − 2) from 4 values on, else the width.
double sparkStep(double width, std::size_t count);
// The point of value i: x = step × (i − 1), y = H − 2 − (H − 4) × min(value ÷ top, 1).
QPointF sparkPoint(std::size_t i, double value, double top, double step, double height);
// The line through every point with horizontal-midpoint cubic curves, and
// the area under it down to the bottom edge. Both empty without values.
SparkPath sparkPath(const std::vector<double>& values, double top, double step, QSizeF size);

class Sparkline : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  Sparkline(QColor tint, std::optional<double> ceiling, bool filled, QWidget* parent = nullptr);
  // New values; with motion on the curve starts one step to the right and
  // slides into place over 2 s. The slide repaints only when the curve has
  // moved by a quarter of a device pixel, not at every animation frame.
  void setValues(std::vector<double> values);
  void setCeiling(std::optional<double> ceiling);
  const std::vector<double>& values() const { return values_; }
  double shift() const { return shift_.value(); }
  // The shift the curve is drawn at: `shift` to the quarter device pixel.
  double drawnShift() const;

  QSize sizeHint() const override { return {120, 20}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::vector<double> values_;
  QColor tint_;
  std::optional<double> ceiling_;
  bool filled_;
  bool shown_ = false;
  design::AnimatedValue shift_;
  double paintedShift_ = 0;
  double paintedRatio_ = 1;  // the device pixel ratio of the last paint
  GlowCache glow_;
};

// The level's width: the fraction (clamped to 0…1) of the width, never
// narrower than the bar is high.
double levelWidth(double fraction, double height, double width);

class LevelBar : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  LevelBar(double fraction, QColor tint, double height, QWidget* parent = nullptr);
  void setFraction(double fraction);
  void setTint(const QColor& tint);
  // The spring of a change (response in seconds; 0.6 unless set).
  void setSpring(double response, double damping);
  double fraction() const { return fraction_; }
  // The drawn level's width now (it springs towards the fraction).
  double drawnWidth() const;
  QRectF gaugeRect() const;
  static QMarginsF glowMargins();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  // "42 %": the fraction in whole per cent, halves away from zero.
  QString accessibleValue() const override;
  // That per cent as a number from 0 to 100.
  std::optional<design::AccessibleRange> accessibleRange() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double fraction_;
  QColor tint_;
  double height_;
  design::Animation spring_ = design::Motion::spring(0.6, 0.85);
  design::AnimatedValue drawn_;  // the clamped fraction drawn now
  double paintedWidth_ = -1;     // the level's width at the last paint
  double paintedRatio_ = 1;      // and the device pixel ratio
  GlowCache glow_;
};

class HealthRing : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  HealthRing(kit::HealthStatus status, int score, double size, QWidget* parent = nullptr);
  void set(kit::HealthStatus status, int score);
  kit::HealthStatus status() const { return status_; }
  int score() const { return score_; }
  // The arc drawn now, in hundredths (it springs towards the score).
  double drawnScore() const { return drawn_.value(); }
  QRectF gaugeRect() const;
  static QMarginsF glowMargins();
  static constexpr double lineWidth = 5;

  // The artwork in the middle (owned by the ring).
  void setArtwork(QWidget* artwork);

  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  // "Salud Requiere atención, 55 de 100".
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  kit::HealthStatus status_;
  int score_;
  double size_;
  design::AnimatedValue drawn_;
  QWidget* artwork_ = nullptr;
  GlowCache glow_;
  PictureCache picture_;
};

}  // namespace sorvel::widget
