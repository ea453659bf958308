#include "ui/design/world_canvas.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "ui/design/live_clock.h"

namespace sorvel::design {

namespace {

// sRGB <-> OKLab, on components in [0, 1].
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
struct Lab {
  double L, a, b;
};
Lab toOklab(const QColor& color) {
  const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s, 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}
QColor fromOklab(Lab c, double alpha) {
  const double l = std::pow(c.L + 0.3963377774 * c.a + 0.2158037573 * c.b, 3);
  const double m = std::pow(c.L - 0.1055613458 * c.a - 0.0638541728 * c.b, 3);
  const double s = std::pow(c.L - 0.0894841775 * c.a - 1.2914855480 * c.b, 3);
  return QColor::fromRgbF(static_cast<float>(fromLinear(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
                          static_cast<float>(fromLinear(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
                          static_cast<float>(fromLinear(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)),
                          static_cast<float>(alpha));
}

// The weights of three nodes (at 0, 1, 2) in a C¹ cubic through them at
// s ∈ [0, 2], tangents by central differences (one-sided at the ends), and
// the weights' derivatives.
struct Weights {
  double w[3];
  double d[3];
};
Weights cubicWeights(double s) {
  const int k = s < 1 ? 0 : 1;
  const double u = s - k, u2 = u * u, u3 = u2 * u;
  const double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
  const double d00 = 6 * u2 - 6 * u, d10 = 3 * u2 - 4 * u + 1, d01 = -6 * u2 + 6 * u, d11 = 3 * u2 - 2 * u;
  if (k == 0) return {{h00 - h10 - h11 / 2, h10 + h01, h11 / 2}, {d00 - d10 - d11 / 2, d10 + d01, d11 / 2}};
  return {{-h10 / 2, h00 - h11, h10 / 2 + h01 + h11}, {-d10 / 2, d00 - d11, d10 / 2 + d01 + d11}};
}

constexpr double meshSample = 12;  // pixels between evaluated mesh samples
constexpr int maxSamples = 240;

QColor opaque(QColor c) {
  c.setAlphaF(1);
  return c;
}

}  // namespace

QColor mixOklab(const QColor& a, const QColor& b, double f) {
  const Lab x = toOklab(a), y = toOklab(b);
  return fromOklab({x.L + (y.L - x.L) * f, x.a + (y.a - x.a) * f, x.b + (y.b - x.b) * f},
                   a.alphaF() + (b.alphaF() - a.alphaF()) * f);
}

double meshPhase(double wallSeconds) {
  double t = std::fmod(wallSeconds, 140.0);
  if (t < 0) t += 140;
  return 2 * M_PI * t / 14;
}

std::array<QPointF, 9> meshPoints(double phi) {
  using std::cos;
  using std::sin;
  return {QPointF(0, 0),
          QPointF(0.5 + 0.1 * sin(phi), 0),
          QPointF(1, 0),
          QPointF(0, 0.5 + 0.1 * cos(0.8 * phi)),
          QPointF(0.5 + 0.14 * sin(0.7 * phi), 0.5 + 0.12 * cos(0.9 * phi)),
          QPointF(1, 0.5 + 0.1 * sin(1.1 * phi)),
          QPointF(0, 1),
          QPointF(0.5 + 0.1 * cos(0.6 * phi), 1),
          QPointF(1, 1)};
}

std::array<QColor, 9> meshColors(const WorldColors& w) {
  const QColor top = w.canvasTop, bottom = w.canvasBottom;
  return {top,
          mixOklab(top, w.from, 0.3),
          mixOklab(top, bottom, 0.35),
          mixOklab(top, bottom, 0.45),
          mixOklab(bottom, w.from, 0.28),
          mixOklab(bottom, w.to, 0.3),
          bottom,
          mixOklab(bottom, w.to, 0.32),
          bottom};
}

std::array<MeshLight, 2> meshLights(const WorldColors& world, double phi, QSizeF size) {
  const double W = size.width(), H = size.height();
  return {MeshLight{opaque(world.from), 0.32, 0.55 * W,
                    QPointF((0.72 + 0.1 * std::sin(1.3 * phi)) * W, (0.22 + 0.08 * std::cos(phi)) * H)},
          MeshLight{opaque(world.glow), 0.16, 0.45 * W,
                    QPointF((0.4 + 0.12 * std::cos(0.9 * phi)) * W, (0.8 + 0.06 * std::sin(1.2 * phi)) * H)}};
}

QImage meshLayer(const WorldColors& world, double phi, QSizeF size) {
  const int cols = std::clamp(static_cast<int>(std::ceil(size.width() / meshSample)) + 1, 2, maxSamples);
  const int rows = std::clamp(static_cast<int>(std::ceil(size.height() / meshSample)) + 1, 2, maxSamples);
  QImage image(cols, rows, QImage::Format_RGB32);
  const std::array<QPointF, 9> points = meshPoints(phi);
  const std::array<QColor, 9> colors = meshColors(world);
  double cr[9], cg[9], cb[9], px[9], py[9];
  for (int i = 0; i < 9; ++i) {
    cr[i] = colors[i].redF(), cg[i] = colors[i].greenF(), cb[i] = colors[i].blueF();
    px[i] = points[i].x(), py[i] = points[i].y();
  }
  auto combine = [](const double* v, const Weights& ws, const Weights& wt, bool ds, bool dt) {
    double sum = 0;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) sum += (ds ? ws.d[i] : ws.w[i]) * (dt ? wt.d[j] : wt.w[j]) * v[j * 3 + i];
    return sum;
  };
  // The mesh maps parameters (s, t) ∈ [0, 2]² to the picture; each sample
  // finds its parameters by Newton's method, starting from its neighbour's.
  double s = 0, t = 0;
  for (int y = 0; y < rows; ++y) {
    const double ty = static_cast<double>(y) / (rows - 1);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    s = 0;
    t = 2 * ty;
    for (int x = 0; x < cols; ++x) {
      const double tx = static_cast<double>(x) / (cols - 1);
      for (int step = 0; step < 4; ++step) {
        const Weights ws = cubicWeights(s), wt = cubicWeights(t);
        const double fx = combine(px, ws, wt, false, false) - tx, fy = combine(py, ws, wt, false, false) - ty;
        if (std::abs(fx) < 1e-5 && std::abs(fy) < 1e-5) break;
        const double a = combine(px, ws, wt, true, false), b = combine(px, ws, wt, false, true);
        const double c = combine(py, ws, wt, true, false), d = combine(py, ws, wt, false, true);
        const double det = a * d - b * c;
        if (std::abs(det) < 1e-9) break;
        s = std::clamp(s - (d * fx - b * fy) / det, 0.0, 2.0);
        t = std::clamp(t - (a * fy - c * fx) / det, 0.0, 2.0);
      }
      const Weights ws = cubicWeights(s), wt = cubicWeights(t);
      auto channel = [&](const double* v) {
        return std::clamp(static_cast<int>(std::lround(combine(v, ws, wt, false, false) * 255)), 0, 255);
      };
      line[x] = qRgb(channel(cr), channel(cg), channel(cb));
    }
  }
  // The lights, in the layer's own scale: sample (i, j) sits at
  // (i·cellX, j·cellY) of the picture.
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(0.5, 0.5);
  p.scale((cols - 1) / std::max(size.width(), 1.0), (rows - 1) / std::max(size.height(), 1.0));
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(Qt::NoPen);
  for (const MeshLight& light : meshLights(world, phi, size)) {
    QRadialGradient g(light.centre, light.diameter / 2);
    QColor centre = light.color, edge = light.color;
    centre.setAlphaF(static_cast<float>(light.opacity));
    edge.setAlphaF(0);
    g.setColorAt(0, centre);
    g.setColorAt(1, edge);
    p.setBrush(g);
    p.drawEllipse(light.centre, light.diameter / 2, light.diameter / 2);
  }
  return image;
}

namespace {
// The last few mesh layers: a repaint of what lies over a canvas (a hover, a
// count-up) repaints the canvas beneath it at the same phase.
QImage keptMeshLayer(const WorldColors& world, double phi, QSizeF size) {
  struct Kept {
    WorldColors world;
    double phi;
    QSizeF size;
    QImage layer;
  };
  static std::vector<Kept> kept;
  auto it = std::find_if(kept.begin(), kept.end(),
                         [&](const Kept& k) { return k.phi == phi && k.size == size && k.world == world; });
  if (it != kept.end()) return it->layer;
  if (kept.size() >= 4) kept.erase(kept.begin());
  kept.push_back({world, phi, size, meshLayer(world, phi, size)});
  return kept.back().layer;
}
}  // namespace

void paintLivingMesh(QPainter& painter, const QRectF& rect, const WorldColors& world, double phi) {
  if (rect.isEmpty()) return;
  const QImage layer = keptMeshLayer(world, phi, rect.size());
  // Sample centres land on the grid points: the image reaches half a cell
  // beyond the rectangle on every side.
  const double cellX = rect.width() / (layer.width() - 1), cellY = rect.height() / (layer.height() - 1);
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect.adjusted(-cellX / 2, -cellY / 2, cellX / 2, cellY / 2), layer);
  painter.restore();
}

QImage worldCanvasImage(const WorldColors& world, const WorldColors& previous, double fade, double phi, QSizeF size,
                        double ratio, bool shade) {
  const QSize pixels = (size * ratio).toSize();
  if (pixels.isEmpty()) return {};
  QImage frame(pixels, QImage::Format_RGB32);
  frame.setDevicePixelRatio(ratio);
  const QImage next = keptMeshLayer(world, phi, size);
  const QImage last = fade < 1 ? keptMeshLayer(previous, phi, size) : next;
  const float f = static_cast<float>(std::clamp(fade, 0.0, 1.0));
  const int cols = next.width(), rows = next.height();
  const double cellX = size.width() / (cols - 1), cellY = size.height() / (rows - 1);
  const QImage& grain = grainImage();
  // The grain's overlay at 5 % as a table: grain byte × colour byte.
  static const std::vector<uchar> overlay = [] {
    std::vector<uchar> table(256 * 256);
    for (int g = 0; g < 256; ++g)
      for (int v = 0; v < 256; ++v) {
        const float gf = g / 255.0f, vf = v / 255.0f;
        const float over = vf < 0.5f ? 2 * gf * vf : 1 - 2 * (1 - gf) * (1 - vf);
        table[static_cast<std::size_t>(g * 256 + v)] =
            static_cast<uchar>(std::clamp(static_cast<int>((vf + 0.05f * (over - vf)) * 255 + 0.5f), 0, 255));
      }
    return table;
  }();
  const double shadeWidth = shade ? 0.3 * size.width() : 0.0;
  // Per column: the left mesh sample, the weight of the right one, the grain
  // column and what the shade keeps (of 256).
  struct Column {
    int i0;
    float w;
    int grain;
    int keep;
  };
  std::vector<Column> columns(static_cast<std::size_t>(pixels.width()));
  for (int x = 0; x < pixels.width(); ++x) {
    const double lx = (x + 0.5) / ratio;
    const double u = std::clamp(lx / cellX, 0.0, cols - 1.0);
    const int i0 = std::min(static_cast<int>(u), cols - 2);
    const double dark = lx < shadeWidth ? 0.28 * (1 - lx / shadeWidth) : 0.0;
    columns[static_cast<std::size_t>(x)] = {i0, static_cast<float>(u - i0), static_cast<int>(lx) % 160,
                                            static_cast<int>(std::lround((1 - dark) * 256))};
  }
  // Each row first blends its two mesh rows (and the two worlds) into one
  // row of samples; the pixels then only interpolate across.
  std::vector<float> row(static_cast<std::size_t>(cols) * 3);
  for (int y = 0; y < pixels.height(); ++y) {
    const double ly = (y + 0.5) / ratio;
    const double v = std::clamp(ly / cellY, 0.0, rows - 1.0);
    const int j0 = std::min(static_cast<int>(v), rows - 2);
    const float wy = static_cast<float>(v - j0);
    const auto* n0 = reinterpret_cast<const QRgb*>(next.constScanLine(j0));
    const auto* n1 = reinterpret_cast<const QRgb*>(next.constScanLine(j0 + 1));
    const auto* l0 = reinterpret_cast<const QRgb*>(last.constScanLine(j0));
    const auto* l1 = reinterpret_cast<const QRgb*>(last.constScanLine(j0 + 1));
    for (int i = 0; i < cols; ++i) {
      const QRgb a = n0[i], b = n1[i], c = l0[i], d = l1[i];
      const float nr = qRed(a) + (qRed(b) - qRed(a)) * wy, ng = qGreen(a) + (qGreen(b) - qGreen(a)) * wy,
                  nb = qBlue(a) + (qBlue(b) - qBlue(a)) * wy;
      const float lr = qRed(c) + (qRed(d) - qRed(c)) * wy, lg = qGreen(c) + (qGreen(d) - qGreen(c)) * wy,
                  lb = qBlue(c) + (qBlue(d) - qBlue(c)) * wy;
      float* out = &row[static_cast<std::size_t>(i) * 3];
      out[0] = lr + (nr - lr) * f, out[1] = lg + (ng - lg) * f, out[2] = lb + (nb - lb) * f;
    }
    const uchar* grainRow = grain.isNull() ? nullptr : grain.constScanLine(static_cast<int>(ly) % 160);
    auto* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
    // Cell by cell, so the inner loop runs over pixels of one pair of samples.
    int x = 0;
    while (x < pixels.width()) {
      const int i0 = columns[static_cast<std::size_t>(x)].i0;
      const float* left = &row[static_cast<std::size_t>(i0) * 3];
      const float r0 = left[0] + 0.5f, g0 = left[1] + 0.5f, b0 = left[2] + 0.5f;
      const float dr = left[3] - left[0], dg = left[4] - left[1], db = left[5] - left[2];
      for (; x < pixels.width() && columns[static_cast<std::size_t>(x)].i0 == i0; ++x) {
        const Column& c = columns[static_cast<std::size_t>(x)];
        int r = static_cast<int>(r0 + dr * c.w), g = static_cast<int>(g0 + dg * c.w), b = static_cast<int>(b0 + db * c.w);
        if (grainRow) {
          const uchar* table = &overlay[static_cast<std::size_t>(grainRow[c.grain]) * 256];
          r = table[r], g = table[g], b = table[b];
        }
        if (c.keep != 256) {
          r = (r * c.keep + 128) >> 8, g = (g * c.keep + 128) >> 8, b = (b * c.keep + 128) >> 8;
        }
        out[x] = 0xFF000000u | (static_cast<QRgb>(r) << 16) | (static_cast<QRgb>(g) << 8) | static_cast<QRgb>(b);
      }
    }
  }
  return frame;
}

const QImage& grainImage() {
  static QImage image;
  static std::once_flag made;
  std::call_once(made, [] {
    QImage grain(160, 160, QImage::Format_Grayscale8);
    if (grain.isNull()) return;
    quint32 state = 0x9E3779B9u;
    for (int y = 0; y < 160; ++y) {
      uchar* line = grain.scanLine(y);
      for (int x = 0; x < 160; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        line[x] = static_cast<uchar>(state & 0xFF);
      }
    }
    image = grain;
  });
  return image;
}

void paintGrain(QPainter& painter, const QRectF& rect) {
  // The tile the painter blends, converted once from the grey bytes.
  static const QImage tile = grainImage().isNull() ? QImage() : grainImage().convertToFormat(QImage::Format_RGB32);
  if (tile.isNull()) return;
  painter.save();
  painter.setOpacity(painter.opacity() * 0.05);
  painter.setCompositionMode(QPainter::CompositionMode_Overlay);
  painter.setBrushOrigin(rect.topLeft());
  painter.fillRect(rect, QBrush(tile));
  painter.restore();
}

void paintLeadingShade(QPainter& painter, const QRectF& rect) {
  const double mid = rect.center().y();
  QLinearGradient g(QPointF(rect.left(), mid), QPointF(rect.left() + 0.3 * rect.width(), mid));
  g.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.28f));
  g.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
  painter.fillRect(QRectF(rect.left(), rect.top(), 0.3 * rect.width(), rect.height()), g);
}

// LivingMesh

LivingMesh::LivingMesh(const WorldColors& world, bool paused, QWidget* parent)
    : QWidget(parent), world_(world), clock_(new LiveClock(this)) {
  installKitAccessibility();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  clock_->setWanted(!paused);
}

void LivingMesh::setWorld(const WorldColors& world) {
  if (world == world_) return;
  world_ = world;
  update();
}

void LivingMesh::setPaused(bool paused) { clock_->setWanted(!paused); }

bool LivingMesh::moving() const { return clock_->moving(); }

void LivingMesh::paintEvent(QPaintEvent*) {
  const double t = clock_->wallTime();
  phase_ = LiveClock::reduceMotion() ? 0 : meshPhase(t);
  QPainter p(this);
  paintLivingMesh(p, rect(), world_, phase_);
}

// Grain

Grain::Grain(QWidget* parent) : QWidget(parent) {
  installKitAccessibility();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
}

void Grain::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintGrain(p, rect());
}

// WorldCanvas

WorldCanvas::WorldCanvas(kit::Module module, QWidget* parent)
    : QWidget(parent),
      module_(module),
      previous_(module),
      fade_(1, [this] { update(); }),
      clock_(new LiveClock(this)) {
  installKitAccessibility();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool WorldCanvas::moving() const { return clock_->moving(); }

void WorldCanvas::setModule(kit::Module module) {
  if (module == module_) return;
  // A change during a fade starts from the world now fading in.
  previous_ = module_;
  module_ = module;
  if (LiveClock::reduceMotion() || !isVisible()) {
    fade_.jumpTo(1);
  } else {
    fade_.jumpTo(0);
    fade_.animateTo(1, Motion::worldFade);
  }
  update();
}

void WorldCanvas::paintEvent(QPaintEvent* event) {
  const double t = clock_->wallTime();
  phase_ = LiveClock::reduceMotion() ? 0 : meshPhase(t);
  const double ratio = devicePixelRatioF();
  const FrameKey key{phase_, fade_.value(), module_, previous_, size(), ratio};
  if (frame_.isNull() || !(key == frameKey_)) {
    frame_ = worldCanvasImage(world(module_), world(previous_), key.fade, phase_, QSizeF(size()), ratio);
    frameKey_ = key;
  }
  QPainter p(this);
  p.setClipRegion(event->region());
  p.drawImage(QPointF(0, 0), frame_);
}

}  // namespace sorvel::design
