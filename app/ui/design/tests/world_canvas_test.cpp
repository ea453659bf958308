#include "ui/design/world_canvas.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/live_clock.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::ActiveWindow;
using testing::distance;
using testing::grabAt;
using testing::ReducedMotion;
using testing::testClock;

TEST(Grain, XorshiftBytesAreFixedAndMadeOnce) {
  const QImage& grain = grainImage();
  ASSERT_FALSE(grain.isNull());
  EXPECT_EQ(grain.size(), QSize(160, 160));
  EXPECT_EQ(grain.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(grain.bytesPerLine(), 160);
  const uchar* first = grain.constScanLine(0);
  EXPECT_EQ(std::vector<int>(first, first + 8), (std::vector<int>{25, 62, 58, 181, 31, 55, 208, 191}));
  // The same image every time it is asked for (made once), and rows follow
  // one another in memory order: row 1 starts where the generator left row 0.
  EXPECT_EQ(&grainImage(), &grain);
  quint32 state = 0x9E3779B9u;
  for (int i = 0; i < 161; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
  }
  EXPECT_EQ(grain.constScanLine(1)[0], state & 0xFF);
}

TEST(LivingMesh, PointsAndLightsAtRestAndOverThePeriod) {
  const std::array<QPointF, 9> p = meshPoints(0);
  struct Row {
    int index;
    QPointF at;
  };
  for (Row r : {Row{1, {0.5, 0}}, Row{3, {0, 0.6}}, Row{4, {0.5, 0.62}}, Row{5, {1, 0.5}}, Row{7, {0.6, 1}},
                Row{0, {0, 0}}, Row{8, {1, 1}}}) {
    EXPECT_NEAR(p[r.index].x(), r.at.x(), 1e-12) << r.index;
    EXPECT_NEAR(p[r.index].y(), r.at.y(), 1e-12) << r.index;
  }
  const std::array<MeshLight, 2> lights = meshLights(WorldPalette::cleanup, 0, QSizeF(1000, 200));
  EXPECT_NEAR(lights[0].centre.x(), 720, 1e-9);
  EXPECT_NEAR(lights[0].centre.y(), 60, 1e-9);
  EXPECT_NEAR(lights[1].centre.x(), 520, 1e-9);
  EXPECT_NEAR(lights[1].centre.y(), 160, 1e-9);
  // Diameters follow the width only, so a wide short canvas has lights
  // taller than itself.
  EXPECT_DOUBLE_EQ(lights[0].diameter, 550);
  EXPECT_DOUBLE_EQ(lights[1].diameter, 450);
  EXPECT_DOUBLE_EQ(lights[0].opacity, 0.32);
  EXPECT_EQ(lights[1].color, WorldPalette::cleanup.glow);

  // The picture repeats every 140 s and not sooner at half of it.
  const double t = 800000123.25;
  const std::array<QPointF, 9> a = meshPoints(meshPhase(t)), b = meshPoints(meshPhase(t + 140)),
                               c = meshPoints(meshPhase(t + 70));
  double apart = 0;
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(a[i].x(), b[i].x(), 1e-9);
    EXPECT_NEAR(a[i].y(), b[i].y(), 1e-9);
    apart = std::max(apart, std::abs(a[i].x() - c[i].x()) + std::abs(a[i].y() - c[i].y()));
  }
  EXPECT_GT(apart, 0.01);
  EXPECT_NEAR(meshPhase(140), 0, 1e-12);
  EXPECT_NEAR(meshPhase(14), 2 * M_PI, 1e-12);
  EXPECT_NEAR(meshPhase(3.5), M_PI / 2, 1e-12);
}

TEST(LivingMesh, ColoursMixPerceptuallyAndTheMeshPassesThroughThem) {
  // Halfway from black to white in OKLab is a dark grey, not the sRGB
  // midpoint.
  const QColor grey = mixOklab(Qt::black, Qt::white, 0.5);
  EXPECT_NEAR(grey.red(), 99, 1);
  EXPECT_EQ(grey.red(), grey.blue());
  EXPECT_EQ(mixOklab(WorldPalette::speed.from, WorldPalette::speed.to, 0).rgb(), WorldPalette::speed.from.rgb());
  EXPECT_LE(distance(mixOklab(WorldPalette::speed.from, WorldPalette::speed.to, 1), WorldPalette::speed.to), 1);

  const WorldColors& w = WorldPalette::tuneup;
  const std::array<QColor, 9> colors = meshColors(w);
  EXPECT_EQ(colors[0], w.canvasTop);
  EXPECT_EQ(colors[8], w.canvasBottom);

  // At φ = 0 the middle-left point (0, 0.6) lies far from both lights: the
  // layer shows its colour exactly there, and the top-left corner's too.
  const QSizeF size(1180, 760);
  const QImage layer = meshLayer(w, 0, size);
  const int rows = layer.height();
  const QColor left = layer.pixelColor(0, static_cast<int>(std::lround(0.6 * (rows - 1))));
  EXPECT_LE(distance(left, colors[3]), 2) << left.name().toStdString() << " " << colors[3].name().toStdString();
  EXPECT_LE(distance(layer.pixelColor(0, 0), w.canvasTop), 1);
  // Smooth, not piecewise flat: no two neighbouring samples of the middle
  // column differ by much.
  for (int y = 1; y < rows; ++y)
    EXPECT_LE(distance(layer.pixelColor(layer.width() / 2, y), layer.pixelColor(layer.width() / 2, y - 1)), 6) << y;
}

TEST(WorldCanvas, BottomRightIsTheCanvasBottomUnderGrainAndTheLeadingEdgeIsShaded) {
  WorldCanvas canvas(kit::Module::cleanup);
  const QImage image = grabAt(canvas, QSize(1180, 760));
  const WorldColors& w = WorldPalette::cleanup;
  // Grain at 5 % moves a channel by a few levels at most.
  EXPECT_LE(distance(image.pixelColor(1179, 759), w.canvasBottom), 4);
  // The shade darkens the leading edge against the mesh beneath it.
  const QImage layer = meshLayer(w, canvas.phase(), QSizeF(1180, 760));
  // Layer sample (i, j) lies at (i, j) × the cell of the picture.
  const double cellX = 1180.0 / (layer.width() - 1), cellY = 760.0 / (layer.height() - 1);
  const int j = (layer.height() - 1) / 2;
  const QColor lead = image.pixelColor(0, static_cast<int>(std::lround(j * cellY)));
  EXPECT_LT(lead.lightness(), 0.85 * layer.pixelColor(0, j).lightness());
  const int i = (layer.width() - 1) / 2;
  EXPECT_LE(distance(image.pixelColor(static_cast<int>(std::lround(i * cellX)), static_cast<int>(std::lround(cellY))),
                     layer.pixelColor(i, 1)),
            6);
  canvas.show();
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&canvas)->state().invisible);
}

TEST(WorldCanvas, OnePassPictureMatchesThePaintedLayers) {
  // The canvas draws in one pass what the popover paints layer by layer.
  const QSizeF size(600, 400);
  const double phi = meshPhase(800000037.0);
  QImage painted(size.toSize(), QImage::Format_RGB32);
  {
    QPainter p(&painted);
    paintLivingMesh(p, QRectF(QPointF(0, 0), size), WorldPalette::clutter, phi);
    paintGrain(p, QRectF(QPointF(0, 0), size));
    paintLeadingShade(p, QRectF(QPointF(0, 0), size));
  }
  const QImage once = worldCanvasImage(WorldPalette::clutter, WorldPalette::clutter, 1, phi, size, 1);
  int worst = 0;
  for (int y = 0; y < 400; y += 7)
    for (int x = 0; x < 600; x += 7) worst = std::max(worst, distance(once.pixelColor(x, y), painted.pixelColor(x, y)));
  EXPECT_LE(worst, 3);
  // Half way through a fade, half of each world.
  const QImage half = worldCanvasImage(WorldPalette::clutter, WorldPalette::tools, 0.5, phi, size, 1);
  const QImage other = worldCanvasImage(WorldPalette::tools, WorldPalette::tools, 1, phi, size, 1);
  const QColor h = half.pixelColor(500, 300), a = once.pixelColor(500, 300), b = other.pixelColor(500, 300);
  EXPECT_NEAR(h.red(), (a.red() + b.red()) / 2.0, 2);
  EXPECT_NEAR(h.green(), (a.green() + b.green()) / 2.0, 2);
}

TEST(WorldCanvas, PaintsIntoAPictureWholeOrInPartTheSamePixelsAsItsFrame) {
  // A whole repaint writes the painter's picture itself, a partial one
  // shows the kept frame: both at the canvas's place in the picture, and
  // nothing beside it.
  WorldCanvas canvas(kit::Module::protection);
  canvas.resize(420, 260);
  const QImage frame = grabAt(canvas).convertToFormat(QImage::Format_RGB32);
  const QImage expected = worldCanvasImage(WorldPalette::protection, WorldPalette::protection, 1, canvas.phase(),
                                           QSizeF(420, 260), 1);
  ASSERT_EQ(frame, expected);
  const QRgb untouched = qRgb(255, 0, 255);
  struct Case {
    QImage::Format format;
    QPoint at;
    QRegion part;  // in the canvas; empty: all of it
  };
  const Case cases[] = {{QImage::Format_RGB32, QPoint(17, 23), {}},
                        {QImage::Format_ARGB32_Premultiplied, QPoint(0, 0), {}},
                        {QImage::Format_RGB32, QPoint(5, 9), QRegion(100, 50, 60, 40) + QRegion(300, 200, 120, 60)},
                        {QImage::Format_RGB16, QPoint(3, 4), {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.x());
    QImage target(460, 300, c.format);
    target.fill(QColor(untouched));
    // The part's top left lands at `at`.
    canvas.render(&target, c.at, c.part);
    const QPoint origin = c.at - c.part.boundingRect().topLeft();
    const QImage shown = target.convertToFormat(QImage::Format_RGB32);
    const QRegion painted = c.part.isEmpty() ? QRegion(canvas.rect()) : c.part;
    int wrong = 0, spilt = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QPoint inCanvas = QPoint(x, y) - origin;
        if (painted.contains(inCanvas)) {
          const QRgb want = expected.pixel(inCanvas);
          // A 16-bit picture keeps fewer levels.
          wrong += c.format == QImage::Format_RGB16 ? distance(QColor(shown.pixel(x, y)), QColor(want)) > 8
                                                    : shown.pixel(x, y) != want;
        } else {
          spilt += shown.pixel(x, y) != untouched;
        }
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(spilt, 0);
  }
}

TEST(WorldCanvas, StandsStillWhileTheWindowIsInactiveOrMotionReducedOrHidden) {
  ActiveWindow inactive(false);
  WorldCanvas canvas(kit::Module::speed);
  canvas.resize(300, 200);
  canvas.show();
  EXPECT_FALSE(canvas.moving());
  EXPECT_EQ(LiveClock::movingCount(), 0);
  grabAt(canvas);
  const double frozen = canvas.phase();
  testClock().advance(3);
  grabAt(canvas);
  EXPECT_DOUBLE_EQ(canvas.phase(), frozen);  // the last picture stays

  LiveClock::setActiveOverride(true);
  EXPECT_TRUE(canvas.moving());
  EXPECT_EQ(LiveClock::movingCount(), 1);
  grabAt(canvas);
  EXPECT_NEAR(canvas.phase(), meshPhase(kitClock().wallSeconds()), 1e-12);
  EXPECT_NE(canvas.phase(), frozen);

  canvas.hide();
  EXPECT_FALSE(canvas.moving());
  EXPECT_EQ(LiveClock::movingCount(), 0);
  canvas.show();
  EXPECT_TRUE(canvas.moving());
  {
    qputenv("APP_SNAPSHOT", "1");
    WorldCanvas held(kit::Module::speed);
    held.show();
    EXPECT_FALSE(held.moving());
    qunsetenv("APP_SNAPSHOT");
  }
  {
    ReducedMotion reduce(true);
    WorldCanvas still(kit::Module::speed);
    still.show();
    EXPECT_FALSE(still.moving());
    grabAt(still, QSize(200, 100));
    EXPECT_EQ(still.phase(), 0);
  }
}

TEST(WorldCanvas, ModuleChangeCrossFadesUnlessMotionIsReduced) {
  ActiveWindow active(true);
  WorldCanvas canvas(kit::Module::tuneup);
  canvas.resize(400, 300);
  canvas.show();
  canvas.setModule(kit::Module::cleanup);
  EXPECT_EQ(canvas.module(), kit::Module::cleanup);
  EXPECT_DOUBLE_EQ(canvas.fade(), 0);
  testClock().advance(0.225);
  Animator::instance().tick();
  EXPECT_NEAR(canvas.fade(), 0.5, 1e-3);  // ease-in-out, half way at half time
  // Half faded: the bottom-right corner lies between the two worlds.
  QImage half = canvas.grab().toImage();
  const QColor mid = half.pixelColor(399, 299);
  EXPECT_GT(distance(mid, WorldPalette::tuneup.canvasBottom), 3);
  EXPECT_GT(distance(mid, WorldPalette::cleanup.canvasBottom), 3);
  testClock().advance(0.3);
  Animator::instance().tick();
  EXPECT_DOUBLE_EQ(canvas.fade(), 1);

  ReducedMotion reduce(true);
  canvas.setModule(kit::Module::apps);
  EXPECT_DOUBLE_EQ(canvas.fade(), 1);
  EXPECT_LE(distance(grabAt(canvas).pixelColor(399, 299), WorldPalette::apps.canvasBottom), 4);
}

}  // namespace
}  // namespace sorvel::design
