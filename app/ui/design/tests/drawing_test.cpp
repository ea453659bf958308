#include "ui/design/drawing.h"

#include <gtest/gtest.h>

#include <QImage>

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

}  // namespace
}  // namespace sorvel::design
