#pragma once
// Shared drawing: the one continuous-corner shape every card, tile, pill and
// plate uses, the one Gaussian blur behind blurs, glows and shadows, and the
// margins a widget reserves for what it draws outside its frame.
//
// Blur radii follow one convention: a radius r blurs with a Gaussian of standard
// deviation r / 2, which reaches about r outward visibly and is cut at 3σ.
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

class QPainter;

namespace sorvel::design {

// A rounded rectangle with continuous (smooth) corners: each corner's curve
// starts about 1.53 × radius from the corner, so the straight edges flow into
// the bend without a kink. A radius too large for that (a capsule) falls back
// to circular corners of at most half the shorter side.
QPainterPath continuousRect(const QRectF& rect, double radius);
// The capsule of a rectangle: corners of half the shorter side.
QPainterPath capsule(const QRectF& rect);

// How far a blur of `radius` spreads beyond what it blurs.
double blurSpread(double radius);

// Blurs a premultiplied ARGB image in place, edge pixels fading to clear.
void gaussianBlur(QImage& image, double radius);

// A blurred copy of an image, the same size. Wide blurs are computed on a
// coarser grid and enlarged smoothly (a Gaussian hides it), so blurring a
// whole page during a transition stays cheap.
QImage blurred(const QImage& image, double radius);

// Paints `shape` filled with `color`, blurred by `radius` and moved by
// `offset`: a drop shadow or a glow. Nothing happens for a clear colour.
void paintBlurredShape(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius,
                       QPointF offset);

// Strokes the continuous rectangle of `rect` and `radius` inside its own
// edge (the stroke never spills outside the shape).
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width);

// Paints what `draw` paints as one layer at `opacity`: overlapping shapes
// fade together, as a group, instead of showing through one another. The
// layer covers the painter's whole device and keeps its transform.
void paintFaded(QPainter& painter, double opacity, const std::function<void(QPainter&)>& draw);

// `a` toward `b` by w/256, byte by byte, into `out` (which may be either).
// Mixing premultiplied pixels keeps them premultiplied.
void mixBytes(const uchar* a, const uchar* b, uchar* out, int count, int w);

// Draws `image` with its top left at `at`, pixel for pixel, in bands of a
// few dozen rows, within `region` (logical coordinates; empty: everywhere).
// Qt hands the blending of a taller picture to its thread pool and waits
// for it: for a window-sized copy several times a second the hand-offs cost
// more than they save.
void drawImageInBands(QPainter& painter, QPointF at, const QImage& image, const QRegion& region = {});

// Runs `draw` once per band of a few dozen rows of what it covers, `area`
// (in the painter's coordinates), each time clipped to its band, for the
// reason `drawImageInBands` gives: a large picture drawn turned or scaled
// would go to Qt's thread pool. For drawings that cover no pixel twice.
void drawInBands(QPainter& painter, const QRectF& area, const std::function<void()>& draw);

// A stroke along a circle: the whole circle, or with round caps the arc
// that starts `startDegrees` clockwise from 3 o'clock and turns `sweep` of
// the circle clockwise (`sweep` 1 or more: the whole circle).
struct CircleStroke {
  QPointF centre;
  double radius = 0;  // of the stroke's middle line
  double width = 1;
  QColor color;
  double startDegrees = 0;
  double sweep = 1;
};
// Paints `strokes` in order, each smoothed by its distance from the pixels'
// centres, as Qt's pen would draw them, but computed here: Qt hands every
// large smoothed stroke to its thread pool and waits, which for rings
// redrawn many times a second costs more than the drawing. Drawn by Qt
// under a turned or unevenly scaled painter.
void paintCircleStrokes(QPainter& painter, const std::vector<CircleStroke>& strokes);

// The margins a widget reserves around its frame for a shadow of `radius`
// moved by `offset`.
QMarginsF shadowMargins(double radius, QPointF offset);

// `a` toward `b` by `t` (held to 0…1, so a spring's overshoot never passes
// either colour), channel by channel with the alpha: the way a look part way
// between two of the kit's inks is drawn.
QColor mix(const QColor& a, const QColor& b, double t);

// `color` with its alpha set to `alpha` (kept within 0…1).
inline QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

// The whole pixels a length takes: `length` rounded up.
inline int ceilInt(double length) { return static_cast<int>(std::ceil(length)); }

// The device pixels a rectangle of points covers at `ratio` device pixels
// per point.
inline QRect devicePixels(const QRectF& rect, double ratio) {
  return QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio).toAlignedRect();
}

}  // namespace sorvel::design
