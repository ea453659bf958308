#pragma once
// The canvas every page stands on, painted in the module's colour world:
//
// - `LivingMesh`: a 3 × 3 mesh of colours drifting slowly (its phase is
//   φ = 2π·t/14 of the wall time t, so the picture repeats every 140 s),
//   with two soft lights added over it. Paused (or with motion reduced, when
//   it stands at φ = 0) it keeps its last picture.
// - `Grain`: a fine static noise tile (`grainImage`), overlaid at 5 %.
// - `WorldCanvas`: the mesh of a module, the grain and a shade over the
//   leading 30 %; a module change cross-fades the two meshes over 0.45 s (at
//   once with motion reduced); the mesh holds still while the window is not
//   the active one.
//
// All three fill whatever rectangle they are given, take no input and are
// hidden from accessibility. The painting functions below draw the same
// pictures for widgets that paint their own background (the popover).
//
// The mesh is evaluated on a coarse grid (one sample per 12 px) with smooth
// (cubic, not bilinear) interpolation between its points, then enlarged
// smoothly: a mesh this soft loses nothing, and a frame costs a few
// milliseconds at window size.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QWidget>
#include <array>
#include <optional>

#include "kit/core/module.h"
#include "ui/design/accessibility.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

class QPainter;

namespace sorvel::design {

class LiveClock;

// `a` toward `b` by `f`, mixed in the OKLab colour space.
QColor mixOklab(const QColor& a, const QColor& b, double f);

// The mesh phase at a wall time: 2π·t/14, taken over the 140 s in which the
// whole picture repeats.
double meshPhase(double wallSeconds);

// The nine mesh points in unit coordinates (x right, y down), row by row
// from the top left, at phase φ.
std::array<QPointF, 9> meshPoints(double phi);
// The nine point colours of a world, in the same order.
std::array<QColor, 9> meshColors(const WorldColors& world);

struct MeshLight {
  QColor color;  // opaque; `opacity` applies at the centre
  double opacity;
  double diameter;  // pixels
  QPointF centre;   // pixels
};
// The two lights over a mesh of `size` at phase φ. Their diameters follow
// the width only.
std::array<MeshLight, 2> meshLights(const WorldColors& world, double phi, QSizeF size);

// The mesh with its lights as a small opaque image, to be enlarged to `size`.
QImage meshLayer(const WorldColors& world, double phi, QSizeF size);
// Paints the mesh with its lights over `rect`.
void paintLivingMesh(QPainter& painter, const QRectF& rect, const WorldColors& world, double phi);

// The whole canvas at `ratio` device pixels per point: the mesh of `world`
// faded in by `fade` over the mesh of `previous`, the grain and (unless
// `shade` is false) the shade. One pass over the pixels, the same picture
// the painting functions give.
QImage worldCanvasImage(const WorldColors& world, const WorldColors& previous, double fade, double phi, QSizeF size,
                        double ratio, bool shade = true);
// The same picture drawn into `frame`, reusing its pixels when it already
// has the size. A `moving` canvas takes its mesh from exact meshes a little
// apart in time, mixed (within a tenth of a level of the exact one, at a
// quarter of the work).
void drawWorldCanvas(QImage& frame, const WorldColors& world, const WorldColors& previous, double fade, double phi,
                     QSizeF size, double ratio, bool shade = true, bool moving = false);
// Only the pixels `area` of that picture (in its device pixels), drawn
// into `target` with the picture's top left at `origin`: the same pixels
// `drawWorldCanvas` gives there. What falls outside the picture or the
// target is left alone. `target` holds 32-bit pixels (RGB32 or ARGB32).
void drawWorldCanvasArea(QImage& target, QPoint origin, const QRect& area, const WorldColors& world,
                         const WorldColors& previous, double fade, double phi, QSizeF size, double ratio,
                         bool shade = true, bool moving = false);

// The grain tile: 160 × 160 grey bytes from a xorshift generator, made once
// per process on first use (from any number of places at once); null if it
// could not be made.
const QImage& grainImage();
// Tiles the grain over `rect` at 5 % with the overlay blend.
void paintGrain(QPainter& painter, const QRectF& rect);
// The shade over the leading 30 % of `rect`: black at 0.28 fading to clear.
void paintLeadingShade(QPainter& painter, const QRectF& rect);

class LivingMesh : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  LivingMesh(const WorldColors& world, bool paused, QWidget* parent = nullptr);
  void setWorld(const WorldColors& world);
  void setPaused(bool paused);
  // The phase the mesh shows (after its last paint).
  double phase() const { return phase_; }
  bool moving() const;

  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WorldColors world_;
  LiveClock* clock_;
  double phase_ = 0;
};

class Grain : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  explicit Grain(QWidget* parent = nullptr);
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class WorldCanvas : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  explicit WorldCanvas(kit::Module module, QWidget* parent = nullptr);
  kit::Module module() const { return module_; }
  // Cross-fades to the module's world with `Motion::worldFade` (at once when
  // motion is reduced).
  void setModule(kit::Module module);
  // How far the new world has faded in (1 when no change is running).
  double fade() const { return fade_.value(); }
  double phase() const { return phase_; }
  bool moving() const;

  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct FrameKey {
    double phase;
    double fade;
    kit::Module module;
    kit::Module previous;
    QSize size;
    double ratio;
    bool operator==(const FrameKey&) const = default;
  };
  kit::Module module_;
  kit::Module previous_;
  AnimatedValue fade_;
  LiveClock* clock_;
  double phase_ = 0;
  std::optional<double> tickPhase_;  // the phase of the last tick that moved the mesh
  // Draws the canvas's `region` straight into the pixels the painter draws
  // into, when they are a picture it can write; false otherwise.
  bool drawStraight(QPainter& painter, const QRegion& region);
  QImage frame_;    // the picture of `frameKey_`, shown again for partial repaints
  QRegion framed_;  // what of it is drawn
  FrameKey frameKey_{};
};

}  // namespace sorvel::design
