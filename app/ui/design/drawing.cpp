#include "ui/design/drawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sorvel::design {

namespace {
// Extent of a continuous corner, in radii, and the control points of its
// three cubic segments (measured from the corner along and across the edge).
constexpr double extent = 1.52866483;
}  // namespace

QPainterPath continuousRect(const QRectF& rect, double radius) {
  QPainterPath path;
  const double shorter = std::min(rect.width(), rect.height());
  if (radius <= 0 || shorter <= 0) {
    path.addRect(rect);
    return path;
  }
  if (radius * extent > shorter / 2) {
    const double r = std::min(radius, shorter / 2);
    path.addRoundedRect(rect, r, r);
    return path;
  }
  const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  const double k = radius;
  // Points of one corner, in the corner's own frame: `a` runs along the edge
  // the path arrives on, `c` across towards the next edge.
  auto corner = [&](QPointF origin, QPointF along, QPointF across) {
    auto at = [&](double a, double c) { return origin + along * (a * k) + across * (c * k); };
    path.lineTo(at(extent, 0));
    path.cubicTo(at(1.08849323, 0), at(0.86840689, 0), at(0.63149399, 0.07491100));
    path.cubicTo(at(0.37282392, 0.16905899), at(0.16905899, 0.37282392), at(0.07491100, 0.63149399));
    path.cubicTo(at(0, 0.86840689), at(0, 1.08849323), at(0, extent));
  };
  path.moveTo(l + extent * k, t);
  corner({r, t}, {-1, 0}, {0, 1});   // top-right, arriving along the top edge
  corner({r, b}, {0, -1}, {-1, 0});  // bottom-right
  corner({l, b}, {1, 0}, {0, -1});   // bottom-left
  corner({l, t}, {0, 1}, {1, 0});    // top-left
  path.closeSubpath();
  return path;
}

QPainterPath capsule(const QRectF& rect) {
  QPainterPath path;
  const double r = std::min(rect.width(), rect.height()) / 2;
  path.addRoundedRect(rect, r, r);
  return path;
}

double blurSpread(double radius) { return radius <= 0 ? 0 : std::ceil(1.5 * radius); }

void gaussianBlur(QImage& image, double radius) {
  if (radius <= 0 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double sigma = radius / 2;
  const int half = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(static_cast<std::size_t>(2 * half + 1));
  float sum = 0;
  for (int i = -half; i <= half; ++i) {
    const float w = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    kernel[static_cast<std::size_t>(i + half)] = w;
    sum += w;
  }
  for (float& w : kernel) w /= sum;

  // Whole-image float buffers, four channels a pixel, both passes running
  // along rows so memory is read in order; pixels outside count as clear.
  const int width = image.width(), height = image.height();
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // The buffers are kept between calls: fresh page-sized allocations cost
  // more in page faults and clearing than the blur itself.
  static thread_local std::vector<float> source, across;
  const std::size_t size = stride * static_cast<std::size_t>(height);
  if (source.size() < size) source.resize(size);
  if (across.size() < size) across.resize(size);
  for (int y = 0; y < height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    float* out = &source[stride * static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x, out += 4) {
      out[0] = static_cast<float>(qAlpha(line[x]));
      out[1] = static_cast<float>(qRed(line[x]));
      out[2] = static_cast<float>(qGreen(line[x]));
      out[3] = static_cast<float>(qBlue(line[x]));
    }
  }
  // Each pass adds one tap at a time over a whole row, so its inner loop
  // runs along memory in order; every pixel still sums its taps from the
  // leftmost (or topmost) on, as a loop over its own taps would.
  for (int y = 0; y < height; ++y) {
    const float* in = &source[stride * static_cast<std::size_t>(y)];
    float* out = &across[stride * static_cast<std::size_t>(y)];
    std::fill(out, out + stride, 0.0f);
    for (int k = 0; k <= 2 * half; ++k) {
      const float w = kernel[static_cast<std::size_t>(k)];
      // Pixel x takes pixel x + k − half, where that lies in the row.
      const int shift = (k - half) * 4;
      const int first = std::max(0, -shift), end = std::min(static_cast<int>(stride), static_cast<int>(stride) - shift);
      for (int i = first; i < end; ++i) out[i] += w * in[i + shift];
    }
  }
  std::vector<float>& down = source;  // reused for the vertical pass
  for (int y = 0; y < height; ++y) {
    float* out = &down[stride * static_cast<std::size_t>(y)];
    const int lo = std::max(0, y - half), hi = std::min(height - 1, y + half);
    std::fill(out, out + stride, 0.0f);
    for (int j = lo; j <= hi; ++j) {
      const float w = kernel[static_cast<std::size_t>(j - y + half)];
      const float* in = &across[stride * static_cast<std::size_t>(j)];
      for (std::size_t i = 0; i < stride; ++i) out[i] += w * in[i];
    }
  }
  // Back to bytes; premultiplied colour never exceeds its alpha.
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const float* in = &down[stride * static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const float* p = in + static_cast<std::size_t>(x) * 4;
      auto c = [](float v) { return std::clamp(static_cast<int>(v + 0.5f), 0, 255); };
      const int a = c(p[0]), r = c(p[1]), g = c(p[2]), b = c(p[3]);
      line[x] = qRgba(std::min(r, a), std::min(g, a), std::min(b, a), a);
    }
  }
}

QImage blurred(const QImage& image, double radius) {
  if (radius <= 0 || image.isNull()) return image;
  // A page-sized picture is halved even for slight blurs: a transition runs
  // through them in a few frames, where a full-size pass would stall it.
  const bool large = static_cast<qint64>(image.width()) * image.height() > 250000;
  const int coarse = std::max(large ? 2 : 1, static_cast<int>(std::floor(radius / 2)));
  if (coarse == 1) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    gaussianBlur(copy, radius);
    return copy;
  }
  QImage small = image
                     .scaled(std::max(1, image.width() / coarse), std::max(1, image.height() / coarse),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  gaussianBlur(small, radius / coarse);
  QImage result = small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  result.setDevicePixelRatio(image.devicePixelRatio());
  return result;
}

void paintBlurredShape(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius,
                       QPointF offset) {
  if (color.alpha() == 0 || shape.isEmpty()) return;
  if (radius <= 0) {
    painter.save();
    painter.translate(offset);
    painter.fillPath(shape, color);
    painter.restore();
    return;
  }
  const double spread = blurSpread(radius);
  const QRectF bounds = shape.boundingRect().adjusted(-spread, -spread, spread, spread);
  // Rendered at the painter's device scale so blurs stay sharp on dense
  // screens; wide blurs are computed on a coarser grid and drawn smoothly
  // enlarged, which a Gaussian hides and which keeps glows cheap.
  const double device = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
  const double coarse = std::max(1.0, std::floor(radius * device / 12));
  const double scale = device / coarse;
  QImage image((bounds.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-bounds.topLeft());
    p.fillPath(shape, color);
  }
  gaussianBlur(image, radius * scale);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(bounds.topLeft() + offset, QSizeF(image.size()) / scale), image);
  painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
  const double h = width / 2;
  painter.save();
  painter.setPen(QPen(color, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(continuousRect(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h)));
  painter.restore();
}

void paintFaded(QPainter& painter, double opacity, const std::function<void(QPainter&)>& draw) {
  if (opacity >= 1) {
    draw(painter);
    return;
  }
  QPaintDevice* device = painter.device();
  const double ratio = device->devicePixelRatioF();
  QImage layer(QSize(device->width(), device->height()) * ratio, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHints(painter.renderHints());
    p.setTransform(painter.worldTransform());
    draw(p);
  }
  painter.save();
  painter.resetTransform();
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawImage(QPointF(0, 0), layer);
  painter.restore();
}

__attribute__((target_clones("avx2", "default"))) void mixBytes(const uchar* a, const uchar* b, uchar* out,
                                                                int count, int w) {
  const auto keep = static_cast<std::uint16_t>(256 - w), take = static_cast<std::uint16_t>(w);
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<uchar>(static_cast<std::uint16_t>(a[i] * keep + b[i] * take) >> 8);
}

void drawImageInBands(QPainter& painter, QPointF at, const QImage& image, const QRegion& region) {
  constexpr int band = 48;  // rows; Qt shares out blits of 96 rows or more
  const double ratio = image.devicePixelRatio();
  QRect rows(0, 0, image.width(), image.height());
  if (!region.isEmpty()) {
    const QRectF wanted = QRectF(region.boundingRect()).translated(-at);
    rows &= devicePixels(wanted, ratio);
  }
  for (int y = rows.top(); y <= rows.bottom(); y += band) {
    const QRectF source(rows.left(), y, rows.width(), std::min(band, rows.bottom() + 1 - y));
    painter.drawImage(QRectF(at + source.topLeft() / ratio, source.size() / ratio), image, source);
  }
}

void drawInBands(QPainter& painter, const QRectF& area, const std::function<void()>& draw) {
  const QTransform transform = painter.worldTransform();
  const QRectF covered = transform.mapRect(area).adjusted(-1, -1, 1, 1);
  const double band = 48 / painter.device()->devicePixelRatioF();
  for (double y = covered.top(); y < covered.bottom(); y += band) {
    painter.save();
    painter.resetTransform();
    painter.setClipRect(QRectF(covered.left(), y, covered.width(), band), Qt::IntersectClip);
    painter.setTransform(transform);
    draw();
    painter.restore();
  }
}

namespace {

void strokeWithPen(QPainter& painter, const CircleStroke& stroke) {
  const double r = stroke.radius;
  const QRectF box(stroke.centre.x() - r, stroke.centre.y() - r, 2 * r, 2 * r);
  painter.save();
  painter.setBrush(Qt::NoBrush);
  if (stroke.sweep >= 1) {
    painter.setPen(QPen(stroke.color, stroke.width));
    painter.drawEllipse(box);
  } else {
    // Qt turns counter-clockwise in sixteenths of a degree.
    painter.setPen(QPen(stroke.color, stroke.width, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, static_cast<int>(std::lround(-stroke.startDegrees * 16)),
                    static_cast<int>(std::lround(-stroke.sweep * 5760)));
  }
  painter.restore();
}

// The share of a pixel on the near side of a straight edge that passes at
// `s` from its centre (positive: the centre is on the near side), the edge
// running across the unit normal (nx, ny): the pixel's exact covered area.
double edgeCover(double s, double nx, double ny) {
  const double a = std::max(std::abs(nx), std::abs(ny)), b = std::min(std::abs(nx), std::abs(ny));
  const double u = s + (a + b) / 2;  // from the pixel's farthest corner
  if (u <= 0) return 0;
  if (u >= a + b) return 1;
  if (b < 1e-6) return std::clamp(u / a, 0.0, 1.0);
  if (u < b) return u * u / (2 * a * b);
  if (u <= a) return (u - b / 2) / a;
  const double v = a + b - u;
  return 1 - v * v / (2 * a * b);
}

// One stroke laid over `layer`, whose top left pixel sits at `origin`
// device pixels; `scale` device pixels per painter unit.
void strokeInto(QImage& layer, QPoint origin, const CircleStroke& stroke, QPointF centre, double scale) {
  const double r = stroke.radius * scale, half = stroke.width * scale / 2;
  const double outer = r + half + 0.5, inner = std::max(0.0, r - half - 0.5);
  const bool whole = stroke.sweep >= 1;
  const double start = stroke.startDegrees, span = stroke.sweep * 360;
  const auto at = [&](double degrees) {
    const double a = degrees * M_PI / 180;
    return QPointF(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
  };
  const QPointF head = at(start), tail = at(start + span);
  const double red = stroke.color.redF(), green = stroke.color.greenF(), blue = stroke.color.blueF();
  const double alpha = stroke.color.alphaF();
  const int top = std::max(0, static_cast<int>(std::floor(centre.y() - outer)) - origin.y());
  const int bottom = std::min(layer.height() - 1, static_cast<int>(std::ceil(centre.y() + outer)) - origin.y());
  for (int y = top; y <= bottom; ++y) {
    const double dy = origin.y() + y + 0.5 - centre.y();
    if (std::abs(dy) >= outer) continue;
    const double across = std::sqrt(outer * outer - dy * dy);
    const double hole = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0;
    auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
    // The runs of the row the ring can touch: left and right of its hole,
    // one run where the row passes above or below the hole.
    const auto column = [&](double at) { return static_cast<int>(std::floor(at)) - origin.x(); };
    const int leftEnd = column(centre.x() - hole), rightStart = column(centre.x() + hole);
    const bool split = rightStart > leftEnd + 1;
    const std::pair<int, int> runs[2] = {{column(centre.x() - across), split ? leftEnd : column(centre.x() + across)},
                                          {split ? rightStart : 1, split ? column(centre.x() + across) : 0}};
    for (const auto& [first, last] : runs) {
      const int from = std::max(0, first), to = std::min(layer.width() - 1, last);
      for (int x = from; x <= to; ++x) {
        const double px = origin.x() + x + 0.5, py = origin.y() + y + 0.5;
        const double dx = px - centre.x();
        const double d = std::hypot(dx, dy);
        const double nx = d > 0 ? dx / d : 1, ny = d > 0 ? dy / d : 0;
        // The band between the circles r ± half, its edges taken as straight
        // across the pixel.
        double cover = edgeCover(r + half - d, nx, ny) - edgeCover(r - half - d, nx, ny);
        if (!whole) {
          double turned = std::fmod(std::atan2(dy, dx) * 180 / M_PI - start, 360.0);
          if (turned < 0) turned += 360;
          const double toCap = std::min(std::hypot(px - head.x(), py - head.y()), std::hypot(px - tail.x(), py - tail.y()));
          cover = std::max(turned <= span ? cover : 0.0, std::clamp(half + 0.5 - toCap, 0.0, 1.0));
        }
        if (cover <= 0) continue;
        // Source over, premultiplied.
        const double a = alpha * cover, keep = 1 - a;
        const QRgb under = line[x];
        const auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
        line[x] = qRgba(channel(255 * red * a + qRed(under) * keep), channel(255 * green * a + qGreen(under) * keep),
                        channel(255 * blue * a + qBlue(under) * keep), channel(255 * a + qAlpha(under) * keep));
      }
    }
  }
}

}  // namespace

void paintCircleStrokes(QPainter& painter, const std::vector<CircleStroke>& strokes) {
  if (strokes.empty()) return;
  const QTransform transform = painter.worldTransform();
  const bool even = transform.type() <= QTransform::TxScale && transform.m11() > 0 &&
                    std::abs(transform.m11() - transform.m22()) < 1e-9;
  if (!even) {
    for (const CircleStroke& stroke : strokes) strokeWithPen(painter, stroke);
    return;
  }
  const double ratio = painter.device()->devicePixelRatioF();
  const double scale = transform.m11() * ratio;
  std::vector<QPointF> centres;
  QRectF covered;
  for (const CircleStroke& stroke : strokes) {
    const QPointF c = transform.map(stroke.centre) * ratio;
    const double reach = (stroke.radius + stroke.width / 2) * scale + 1;
    centres.push_back(c);
    covered |= QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
  }
  const QRect pixels = covered.toAlignedRect();
  if (pixels.isEmpty()) return;
  QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return;
  layer.fill(Qt::transparent);
  for (std::size_t i = 0; i < strokes.size(); ++i) strokeInto(layer, pixels.topLeft(), strokes[i], centres[i], scale);
  layer.setDevicePixelRatio(ratio);
  painter.save();
  painter.resetTransform();
  drawImageInBands(painter, QPointF(pixels.topLeft()) / ratio, layer);
  painter.restore();
}

QMarginsF shadowMargins(double radius, QPointF offset) {
  const double s = blurSpread(radius);
  return {std::max(0.0, s - offset.x()), std::max(0.0, s - offset.y()), std::max(0.0, s + offset.x()),
          std::max(0.0, s + offset.y())};
}

QColor mix(const QColor& a, const QColor& b, double t) {
  const double f = std::clamp(t, 0.0, 1.0);
  const auto channel = [f](double from, double to) { return static_cast<float>(from + (to - from) * f); };
  return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                          channel(a.blueF(), b.blueF()), channel(a.alphaF(), b.alphaF()));
}

}  // namespace sorvel::design
