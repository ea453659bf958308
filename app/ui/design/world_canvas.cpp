#include "ui/design/world_canvas.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ui/design/drawing.h"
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
  // The nine products of the weights along s and along t, and those of their
  // derivatives, for sums over the nine points.
  struct Products {
    double w[9], ds[9], dt[9];
    explicit Products(double s, double t) {
      const Weights ws = cubicWeights(s), wt = cubicWeights(t);
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          w[j * 3 + i] = ws.w[i] * wt.w[j];
          ds[j * 3 + i] = ws.d[i] * wt.w[j];
          dt[j * 3 + i] = ws.w[i] * wt.d[j];
        }
    }
  };
  auto sum = [](const double* weights, const double* v) {
    double total = 0;
    for (int k = 0; k < 9; ++k) total += weights[k] * v[k];
    return total;
  };
  // The mesh maps parameters (s, t) ∈ [0, 2]² to the picture; each sample
  // finds its parameters by Newton's method, starting from where its two
  // neighbours' lead.
  for (int y = 0; y < rows; ++y) {
    const double ty = static_cast<double>(y) / (rows - 1);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    double s = 0, t = 2 * ty, lastS = 0, lastT = t;
    for (int x = 0; x < cols; ++x) {
      const double tx = static_cast<double>(x) / (cols - 1);
      if (x >= 2) {
        const double guessS = std::clamp(2 * s - lastS, 0.0, 2.0), guessT = std::clamp(2 * t - lastT, 0.0, 2.0);
        lastS = s, lastT = t;
        s = guessS, t = guessT;
      } else {
        lastS = s, lastT = t;
      }
      Products at(s, t);
      for (int step = 0; step < 4; ++step) {
        const double fx = sum(at.w, px) - tx, fy = sum(at.w, py) - ty;
        if (std::abs(fx) < 1e-5 && std::abs(fy) < 1e-5) break;
        const double a = sum(at.ds, px), b = sum(at.dt, px);
        const double c = sum(at.ds, py), d = sum(at.dt, py);
        const double det = a * d - b * c;
        if (std::abs(det) < 1e-9) break;
        s = std::clamp(s - (d * fx - b * fy) / det, 0.0, 2.0);
        t = std::clamp(t - (a * fy - c * fx) / det, 0.0, 2.0);
        at = Products(s, t);
      }
      auto channel = [&](const double* v) {
        return std::clamp(static_cast<int>(std::lround(sum(at.w, v) * 255)), 0, 255);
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
  if (kept.size() >= 8) kept.erase(kept.begin());
  kept.push_back({world, phi, size, meshLayer(world, phi, size)});
  return kept.back().layer;
}

// The mesh at a phase: the exact layer, or for a moving canvas the exact
// layers at the phases of 0.4 s of drift either side and how far the phase
// lies between them. The mesh moves so slowly and smoothly that their mix
// stays within a tenth of a level of the exact mesh, and a moving frame
// evaluates no mesh but every fourth.
struct Drift {
  QImage before, after;
  float share;  // of `after`
};
Drift drift(const WorldColors& world, double phi, QSizeF size, bool moving) {
  if (!moving) {
    const QImage exact = keptMeshLayer(world, phi, size);
    return {exact, exact, 0};
  }
  constexpr double step = 2 * M_PI * 0.4 / 14;  // 350 steps make the 140 s period
  const double k = std::floor(phi / step);
  const auto share = static_cast<float>(phi / step - k);
  const QImage before = keptMeshLayer(world, k * step, size);
  return {before, share > 0 ? keptMeshLayer(world, (k + 1) * step, size) : before, share};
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

namespace {

// The grain's overlay at 5 % on a colour byte v, with grain byte g: v moves
// by 0.05 · min(v, 255 − v) · (2g/255 − 1), the overlay blend written out
// (it keys on whether v is below the middle). Each grain byte becomes a
// strength s in 2048ths, so the move is min(v, 255 − v) · s / 2048, which
// stays within 16 bits.
std::int16_t grainStrength(int g) {
  return static_cast<std::int16_t>(std::lround(2048 * 0.05 * (2 * g / 255.0 - 1)));
}

// What a frame `width` pixels wide at `ratio` needs of its columns, kept
// for the last size asked: the runs of columns between two mesh samples,
// each column's weight of the right sample, what the shade keeps (of 256:
// all of it beyond the shade) of each column, and the grain's strengths
// under each column for each of the tile's 160 rows (0 without a tile).
struct Columns {
  struct Run {
    int sample, begin, end;
  };
  int width = 0, cols = 0;
  double ratio = 0, shadeWidth = -1;
  std::vector<Run> runs;
  std::vector<float> weight;
  std::vector<std::int16_t> keep;
  std::vector<std::int16_t> strength;
};

const Columns& columnsFor(int width, int cols, double cellX, double ratio, double shadeWidth) {
  static Columns kept;
  if (kept.width == width && kept.cols == cols && kept.ratio == ratio && kept.shadeWidth == shadeWidth) return kept;
  Columns c;
  c.width = width, c.cols = cols, c.ratio = ratio, c.shadeWidth = shadeWidth;
  c.weight.resize(static_cast<std::size_t>(width));
  c.keep.resize(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double lx = (x + 0.5) / ratio;
    const double u = std::clamp(lx / cellX, 0.0, cols - 1.0);
    const int i0 = std::min(static_cast<int>(u), cols - 2);
    if (c.runs.empty() || c.runs.back().sample != i0) c.runs.push_back({i0, x, x});
    c.runs.back().end = x + 1;
    c.weight[static_cast<std::size_t>(x)] = static_cast<float>(u - i0);
    c.keep[static_cast<std::size_t>(x)] =
        lx < shadeWidth ? static_cast<std::int16_t>(std::lround((1 - 0.28 * (1 - lx / shadeWidth)) * 256)) : 256;
  }
  // Without a grain tile every strength is 0, which moves nothing. The
  // strengths of the 256 grain bytes and each column's place in the tile
  // are worked out once, not for each of the table's entries.
  const QImage& grain = grainImage();
  c.strength.assign(static_cast<std::size_t>(width) * 160, 0);
  if (!grain.isNull()) {
    std::array<std::int16_t, 256> byByte{};
    for (int g = 0; g < 256; ++g) byByte[static_cast<std::size_t>(g)] = grainStrength(g);
    std::vector<int> tileColumn(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) tileColumn[static_cast<std::size_t>(x)] = static_cast<int>((x + 0.5) / ratio) % 160;
    for (int row = 0; row < 160; ++row) {
      const uchar* line = grain.constScanLine(row);
      std::int16_t* out = &c.strength[static_cast<std::size_t>(row * width)];
      for (int x = 0; x < width; ++x) out[x] = byByte[line[tileColumn[static_cast<std::size_t>(x)]]];
    }
  }
  kept = std::move(c);
  return kept;
}

}  // namespace

// Its loops over 16-bit channels run twice as wide where the processor has
// AVX2 (integer arithmetic: the same pixels either way).
__attribute__((target_clones("avx2", "default"))) void drawWorldCanvasArea(
    QImage& target, QPoint origin, const QRect& area, const WorldColors& world, const WorldColors& previous,
    double fade, double phi, QSizeF size, double ratio, bool shade, bool moving) {
  const QSize pixels = (size * ratio).toSize();
  const QRect part = area & QRect(QPoint(0, 0), pixels) & target.rect().translated(-origin);
  if (part.isEmpty()) return;
  // The mesh samples, channel by channel in 64ths of a level: the drifting
  // mesh of each world, the world faded in over the one before.
  const Drift next = drift(world, phi, size, moving);
  const Drift last = fade < 1 ? drift(previous, phi, size, moving) : next;
  const float f = static_cast<float>(std::clamp(fade, 0.0, 1.0));
  const int cols = next.before.width(), rows = next.before.height();
  const double cellX = size.width() / (cols - 1), cellY = size.height() / (rows - 1);
  // The mesh row above a frame row, and its share of the row below.
  auto meshRow = [&](int y) {
    const double v = std::clamp((y + 0.5) / ratio / cellY, 0.0, rows - 1.0);
    const int j0 = std::min(static_cast<int>(v), rows - 2);
    return std::pair(j0, v - j0);
  };
  const int firstRow = meshRow(part.top()).first, lastRow = meshRow(part.bottom()).first + 1;
  static std::vector<float> samples;
  samples.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 3);
  for (int j = firstRow; j <= lastRow; ++j) {
    const QRgb* layers[4] = {reinterpret_cast<const QRgb*>(last.before.constScanLine(j)),
                             reinterpret_cast<const QRgb*>(last.after.constScanLine(j)),
                             reinterpret_cast<const QRgb*>(next.before.constScanLine(j)),
                             reinterpret_cast<const QRgb*>(next.after.constScanLine(j))};
    for (int i = 0; i < cols; ++i) {
      float* out = &samples[(static_cast<std::size_t>(j) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(i)) * 3];
      for (int c = 0; c < 3; ++c) {
        auto channel = [c](QRgb v) { return static_cast<float>(c == 0 ? qRed(v) : c == 1 ? qGreen(v) : qBlue(v)); };
        const float was = channel(layers[0][i]) + (channel(layers[1][i]) - channel(layers[0][i])) * last.share;
        const float now = channel(layers[2][i]) + (channel(layers[3][i]) - channel(layers[2][i])) * next.share;
        out[c] = 64 * (was + (now - was) * f) + 0.5f;
      }
    }
  }
  const int width = pixels.width();
  const int x0 = part.left(), x1 = part.right() + 1;
  const Columns& columns = columnsFor(width, cols, cellX, ratio, shade ? 0.3 * size.width() : 0.0);
  // The mesh rows the part needs enlarged across it, channel by channel: the
  // pixels of a frame row then mix two of these rows in 16 bits.
  static std::vector<std::int16_t> across;
  across.resize(static_cast<std::size_t>(rows) * 3 * static_cast<std::size_t>(width));
  for (int j = firstRow; j <= lastRow; ++j) {
    const float* row = &samples[static_cast<std::size_t>(j) * static_cast<std::size_t>(cols) * 3];
    for (const Columns::Run& run : columns.runs) {
      const int begin = std::max(run.begin, x0), end = std::min(run.end, x1);
      if (begin >= end) continue;
      for (int c = 0; c < 3; ++c) {
        const float l0 = row[run.sample * 3 + c], d = row[(run.sample + 1) * 3 + c] - l0;
        std::int16_t* out = &across[(static_cast<std::size_t>(j) * 3 + static_cast<std::size_t>(c)) * static_cast<std::size_t>(width)];
        for (int x = begin; x < end; ++x)
          out[x] = static_cast<std::int16_t>(l0 + d * columns.weight[static_cast<std::size_t>(x)]);
      }
    }
  }
  // Each frame pixel in one pass: mix its two mesh rows, lay the grain over
  // each channel, shade it, pack it. A column without grain or shade takes
  // a strength of 0 and keeps 256 of 256, which leave it as it is.
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const double ly = (y + 0.5) / ratio;
    const auto [j0, share] = meshRow(y);
    // The lower row's share in 32768ths, halved by the product's high half.
    const auto wy = static_cast<std::int16_t>(std::min(32767L, std::lround(share * 32768)));
    const std::int16_t* strength = &columns.strength[static_cast<std::size_t>(static_cast<int>(ly) % 160 * width)];
    const std::int16_t* top[3];
    for (int c = 0; c < 3; ++c)
      top[c] = &across[(static_cast<std::size_t>(j0) * 3 + static_cast<std::size_t>(c)) * static_cast<std::size_t>(width)];
    const std::size_t down = 3 * static_cast<std::size_t>(width);
    const std::int16_t* keep = columns.keep.data();
    auto* out = reinterpret_cast<std::uint32_t*>(target.scanLine(y + origin.y())) + origin.x();
    for (int x = x0; x < x1; ++x) {
      std::uint32_t pixel = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        // All in 16 bits: levels below 256 in 64ths stay below 2^14.
        const std::int16_t above = top[c][x], below = top[c][x + down];
        const auto rise = static_cast<std::int16_t>(below - above);
        const auto half = static_cast<std::int16_t>((static_cast<std::int32_t>(rise) * wy) >> 16);
        const auto mixed = static_cast<std::int16_t>(above + half + half + 32);
        std::int16_t value = static_cast<std::int16_t>(mixed >> 6);
        const std::int16_t room = static_cast<std::int16_t>(255 - value);
        const std::int16_t m = value < room ? value : room;
        const auto moved = static_cast<std::int16_t>(static_cast<std::int16_t>(m * strength[x]) + 1024);
        value = static_cast<std::int16_t>(value + (moved >> 11));
        const auto kept = static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) * static_cast<std::uint16_t>(keep[x]));
        pixel |= static_cast<std::uint32_t>(static_cast<std::uint16_t>(kept + 128) >> 8) << (16 - 8 * c);
      }
      out[x] = pixel;
    }
  }
}

void drawWorldCanvas(QImage& frame, const WorldColors& world, const WorldColors& previous, double fade, double phi,
                     QSizeF size, double ratio, bool shade, bool moving) {
  const QSize pixels = (size * ratio).toSize();
  if (pixels.isEmpty()) {
    frame = QImage();
    return;
  }
  if (frame.size() != pixels || frame.format() != QImage::Format_RGB32) frame = QImage(pixels, QImage::Format_RGB32);
  frame.setDevicePixelRatio(ratio);
  drawWorldCanvasArea(frame, QPoint(0, 0), frame.rect(), world, previous, fade, phi, size, ratio, shade, moving);
}

QImage worldCanvasImage(const WorldColors& world, const WorldColors& previous, double fade, double phi, QSizeF size,
                        double ratio, bool shade) {
  QImage frame;
  drawWorldCanvas(frame, world, previous, fade, phi, size, ratio, shade);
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
  // The mesh drifts a few points a second and is soft throughout: it moves
  // on calm ticks only, and a repaint in between (of what lies over it)
  // shows the frame already drawn.
  clock_->setTickStep(LiveClock::calmStep);
  clock_->setOnTick([this] {
    tickPhase_ = meshPhase(clock_->wallTime());
    update();
  });
  connect(clock_, &LiveClock::movingChanged, this, [this] { tickPhase_.reset(); });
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
  if (!tickPhase_) tickPhase_ = meshPhase(clock_->wallTime());
  phase_ = LiveClock::reduceMotion() ? 0 : *tickPhase_;
  const double ratio = devicePixelRatioF();
  const FrameKey key{phase_, fade_.value(), module_, previous_, size(), ratio};
  if (!(key == frameKey_)) {
    framed_ = QRegion();
    frameKey_ = key;
  }
  QPainter p(this);
  const QRegion region = event->region() & rect();
  if (region.isEmpty()) return;
  // A new frame over the whole canvas (a tick) goes straight into the
  // window's pixels; the kept frame serves the partial repaints between
  // ticks, filled as they ask for it.
  if (region == QRegion(rect()) && drawStraight(p, region)) return;
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (frame_.size() != pixels || frame_.format() != QImage::Format_RGB32) {
    frame_ = QImage(pixels, QImage::Format_RGB32);
    framed_ = QRegion();
  }
  frame_.setDevicePixelRatio(ratio);
  const QRegion missing = region - framed_;
  for (const QRect& r : missing)
    drawWorldCanvasArea(frame_, QPoint(0, 0), devicePixels(r, ratio), world(module_), world(previous_), key.fade,
                        phase_, QSizeF(size()), ratio, true, clock_->moving());
  framed_ += missing;
  p.setClipRegion(region);
  drawImageInBands(p, QPointF(0, 0), frame_, region);
}

bool WorldCanvas::drawStraight(QPainter& painter, const QRegion& region) {
  // Only a plain 32-bit picture drawn without turning or scaling beyond the
  // screen's own ratio, whose pixels are the painter's own (not shared).
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
       format != QImage::Format_ARGB32_Premultiplied) ||
      !image->isDetached())
    return false;
  const double ratio = devicePixelRatioF();
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio || t.dx() != std::floor(t.dx()) ||
      t.dy() != std::floor(t.dy()))
    return false;
  const QPoint origin(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  QRegion pixels;
  for (const QRect& r : region) pixels += devicePixels(r, ratio);
  if (const QRegion clip = engine->systemClip(); !clip.isEmpty()) pixels &= clip.translated(-origin);
  for (const QRect& r : pixels)
    drawWorldCanvasArea(*image, origin, r, world(module_), world(previous_), frameKey_.fade, phase_, QSizeF(size()),
                        ratio, true, clock_->moving());
  return true;
}

}  // namespace sorvel::design

#include "moc_world_canvas.cpp"
