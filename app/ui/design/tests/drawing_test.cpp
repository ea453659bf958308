#include "ui/design/drawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

namespace sorvel::design {
namespace {

TEST(Drawing, BlurSpreadsEvenlyAndKeepsWhatItBlurs) {
  QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = 18; y < 23; ++y)
    for (int x = 18; x < 23; ++x) image.setPixel(x, y, qRgba(255, 255, 255, 255));
  gaussianBlur(image, 4);  // σ = 2
  long total = 0;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 41; ++x) {
      const QRgb p = image.pixel(x, y);
      total += qAlpha(p);
      EXPECT_LE(qRed(p), qAlpha(p));  // stays premultiplied
    }
  EXPECT_NEAR(total, 25 * 255, 25 * 255 * 0.02);  // only 8-bit rounding is lost
  EXPECT_LT(qAlpha(image.pixel(20, 20)), 255);
  EXPECT_EQ(qAlpha(image.pixel(17, 20)), qAlpha(image.pixel(23, 20)));
  EXPECT_EQ(qAlpha(image.pixel(20, 17)), qAlpha(image.pixel(17, 20)));
  EXPECT_EQ(qAlpha(image.pixel(20, 8)), 0);  // beyond 3σ
}

// At the picture's edges, and in a picture narrower than the blur reaches,
// what lies outside counts as clear and nothing wraps from one row to the
// next: every pixel is the Gaussian sum of the pixels inside, to within
// rounding.
TEST(Drawing, BlurCountsWhatLiesOutsideAsClear) {
  struct Case {
    const char* name;
    QSize size;
    double radius;
  };
  const Case cases[] = {{"ink on every edge", {24, 16}, 6}, {"narrower than the blur", {5, 30}, 8}, {"one row", {30, 1}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const int a = (x * 37 + y * 91) % 256;
        image.setPixel(x, y, qRgba(a * ((x + y) % 3) / 2, a / 3, a, a));
      }
    const QImage source = image;
    gaussianBlur(image, c.radius);
    const double sigma = c.radius / 2;
    const int half = static_cast<int>(std::ceil(3 * sigma));
    double norm = 0;
    for (int i = -half; i <= half; ++i) norm += std::exp(-(i * i) / (2 * sigma * sigma));
    auto weight = [&](int d) { return std::abs(d) > half ? 0.0 : std::exp(-(d * d) / (2 * sigma * sigma)) / norm; };
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        double alpha = 0, blue = 0;
        for (int v = 0; v < image.height(); ++v)
          for (int u = 0; u < image.width(); ++u) {
            const double w = weight(u - x) * weight(v - y);
            alpha += w * qAlpha(source.pixel(u, v));
            blue += w * qBlue(source.pixel(u, v));
          }
        EXPECT_NEAR(qAlpha(image.pixel(x, y)), alpha, 1.0) << x << "," << y;
        EXPECT_NEAR(qBlue(image.pixel(x, y)), blue, 1.0) << x << "," << y;
      }
  }
}

TEST(Drawing, ContinuousCornersAndCapsules) {
  const QRectF rect(0, 0, 100, 60);
  const QPainterPath card = continuousRect(rect, 10);
  EXPECT_TRUE(card.contains(QPointF(50, 30)));
  EXPECT_FALSE(card.contains(QPointF(1, 1)));
  EXPECT_TRUE(card.contains(QPointF(16, 1)));
  EXPECT_EQ(card.boundingRect(), rect);
  // A radius too large for smooth corners gives a capsule.
  const QPainterPath pill = continuousRect(rect, 40);
  EXPECT_TRUE(pill.contains(QPointF(30, 30)));
  EXPECT_FALSE(pill.contains(QPointF(4, 4)));
  EXPECT_EQ(pill.boundingRect(), rect);
}

// Circle strokes drawn by hand look as Qt's pen draws them: the same pixels
// but for a small difference at the smoothed edges, the stroke's true area
// in ink, each pixel blended once even on the rows that pass above the
// ring's hole, arcs turned the same way, and a scaled painter scaling the
// stroke.
TEST(Drawing, CircleStrokesMatchQtsPen) {
  struct Case {
    const char* name;
    CircleStroke stroke;
    double scale;
  };
  const QColor glow(90, 220, 255, 140);
  const Case cases[] = {
      {"whole ring, translucent", {QPointF(60, 60), 45, 2, glow}, 1},
      {"arc from 12 o'clock", {QPointF(60, 60), 40, 4, Qt::white, -90, 0.3}, 1},
      {"arc across 3 o'clock", {QPointF(60, 60), 40, 4, Qt::white, 300, 0.22}, 1},
      {"arc of the whole circle", {QPointF(60, 60), 40, 4, Qt::white, -90, 1}, 1},
      {"scaled ring", {QPointF(50, 50), 40, 2, glow}, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage byQt(120, 120, QImage::Format_ARGB32_Premultiplied), byHand = byQt;
    byQt.fill(Qt::transparent);
    byHand.fill(Qt::transparent);
    {
      QPainter p(&byQt);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(c.scale, c.scale);
      const double r = c.stroke.radius;
      const QRectF box(c.stroke.centre.x() - r, c.stroke.centre.y() - r, 2 * r, 2 * r);
      if (c.stroke.sweep >= 1) {
        p.setPen(QPen(c.stroke.color, c.stroke.width));
        p.drawEllipse(box);
      } else {
        p.setPen(QPen(c.stroke.color, c.stroke.width, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(box, static_cast<int>(std::lround(-c.stroke.startDegrees * 16)),
                  static_cast<int>(std::lround(-c.stroke.sweep * 5760)));
      }
    }
    {
      QPainter p(&byHand);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(c.scale, c.scale);
      paintCircleStrokes(p, {c.stroke});
    }
    long inkQt = 0, inkHand = 0;
    int worst = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) {
        const QRgb a = byQt.pixel(x, y), b = byHand.pixel(x, y);
        inkQt += qAlpha(a);
        inkHand += qAlpha(b);
        worst = std::max(worst, std::abs(qAlpha(a) - qAlpha(b)));
        EXPECT_LE(qAlpha(b), c.stroke.color.alpha()) << x << "," << y;
      }
    // The ink is the stroke's true area (Qt's flattened curves lose a few
    // per cent of it).
    const CircleStroke& k = c.stroke;
    const double band = 2 * M_PI * k.radius * k.width;
    const double area = (k.sweep >= 1 ? band : k.sweep * band + M_PI * k.width * k.width / 4) * c.scale * c.scale;
    const double ink = area * k.color.alpha();
    EXPECT_NEAR(static_cast<double>(inkHand), ink, 0.01 * ink);
    EXPECT_NEAR(static_cast<double>(inkHand), static_cast<double>(inkQt), 0.06 * static_cast<double>(inkQt));
    EXPECT_LE(worst, 80);
  }
}

}  // namespace
}  // namespace sorvel::design
