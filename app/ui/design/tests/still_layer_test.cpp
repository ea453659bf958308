#include "ui/design/still_layer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QTest>

#include "ui/design/live_clock.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

// A picture that moves on the shared clock and counts its paints.
class Moving : public QWidget {
 public:
  explicit Moving(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour), clock_(new LiveClock(this)) {}
  int paints = 0;
  LiveClock* clock() const { return clock_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), colour_);
  }

 private:
  QColor colour_;
  LiveClock* clock_;
};

// Counts the paints a widget receives.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// What `widget` paints by itself, on a clear picture.
QImage paintedAlone(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class StillLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LiveClock::setActiveOverride(true);
    window_.resize(320, 200);
    background_ = new Moving(Qt::darkBlue, &window_);
    background_->setGeometry(window_.rect());
    layer_ = new StillLayer(&window_);
    layer_->setGeometry(window_.rect());
    label_ = new QLabel(QStringLiteral("Uno"), layer_);
    label_->setStyleSheet(QStringLiteral("color: white"));
    label_->setGeometry(10, 10, 120, 30);
    inner_ = new Moving(Qt::red, layer_);
    inner_->setGeometry(220, 120, 60, 50);
    labelPaints_ = new PaintCount(label_);
    window_.show();
  }
  void TearDown() override { LiveClock::setActiveOverride(std::nullopt); }

  // Lets `ticks` more passes of the clock go by.
  void passTicks(int ticks) {
    const int until = background_->paints + ticks;
    QTRY_VERIFY_WITH_TIMEOUT(background_->paints >= until, 5000);
  }

  QWidget window_;
  Moving* background_;
  StillLayer* layer_;
  QLabel* label_;
  Moving* inner_;
  PaintCount* labelPaints_;
};

TEST_F(StillLayerTest, TicksRedrawOnlyWhatMovesInsideIt) {
  ASSERT_TRUE(layer_->keepsPicture());
  passTicks(2);
  const int labelPaints = labelPaints_->paints, innerPaints = inner_->paints;
  passTicks(4);
  // The background moved under the label, which was shown from the picture;
  // the moving picture inside the layer was drawn again, alone.
  EXPECT_EQ(labelPaints_->paints, labelPaints);
  EXPECT_GE(inner_->paints, innerPaints + 3);
  EXPECT_EQ(layer_->lastRedrawn(), QRegion(inner_->geometry()));
  // What a tick shows is what the children paint.
  const QImage shown = layer_->picture().copy(QRect(label_->geometry().topLeft(), label_->size()));
  EXPECT_EQ(shown, paintedAlone(*label_));
}

// A background moving at the display's frame rate, on the other timer, is
// drawn under the kept picture just the same.
TEST_F(StillLayerTest, FramesAtTheDisplaysRateLeaveTheStillContentAlone) {
  background_->clock()->setDisplayRate(true);
  passTicks(2);
  const int labelPaints = labelPaints_->paints, innerPaints = inner_->paints;
  passTicks(8);
  EXPECT_EQ(labelPaints_->paints, labelPaints);
  EXPECT_GT(inner_->paints, innerPaints);  // the stepped clock inside still moves
  background_->clock()->setDisplayRate(false);
  passTicks(2);
  EXPECT_EQ(labelPaints_->paints, labelPaints);
}

TEST_F(StillLayerTest, AChangedTextIsDrawnIntoThePictureTheTicksShow) {
  passTicks(2);
  const QRect at = label_->geometry();
  const QImage before = layer_->picture().copy(at);
  const int labelPaints = labelPaints_->paints;
  label_->setText(QStringLiteral("Dos y tres"));
  passTicks(3);
  EXPECT_GT(labelPaints_->paints, labelPaints);
  const QImage after = layer_->picture().copy(at);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, paintedAlone(*label_));
  // Moved or hidden, the picture follows.
  label_->move(10, 80);
  passTicks(3);
  EXPECT_EQ(layer_->picture().copy(at).pixel(5, 5), qRgba(0, 0, 0, 0));
  label_->hide();
  passTicks(3);
  for (int x = 0; x < label_->width(); x += 4)
    EXPECT_EQ(qAlpha(layer_->picture().pixel(10 + x, 95)), 0) << x;
}

// Only the picture's tiles with ink are shown over the background: a child
// moved into clear tiles shows there at once, and the tiles it leaves are
// clear again.
TEST_F(StillLayerTest, TheTilesShownFollowTheChildren) {
  passTicks(2);
  EXPECT_TRUE(layer_->inked().contains(label_->geometry()));
  EXPECT_TRUE(layer_->inked().contains(inner_->geometry()));
  const QPoint clear(150, 100);
  EXPECT_FALSE(layer_->inked().contains(clear));
  const QRect was = label_->geometry();
  label_->move(clear - QPoint(10, 10));
  passTicks(3);
  EXPECT_TRUE(layer_->inked().contains(label_->geometry()));
  EXPECT_FALSE(layer_->inked().contains(was.topLeft()));
  // The window shows the label's ink where it went.
  const QImage shown = window_.grab(label_->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
  int lit = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) lit += qRed(shown.pixel(x, y)) > 128;
  EXPECT_GT(lit, 10);
  label_->hide();
  passTicks(3);
  EXPECT_FALSE(layer_->inked().contains(clear));
}

TEST(StillLayer, ASnapshotRunPaintsTheChildrenStraight) {
  qputenv("APP_SNAPSHOT", "1");
  StillLayer layer;
  qunsetenv("APP_SNAPSHOT");
  EXPECT_FALSE(layer.keepsPicture());
  EXPECT_EQ(layer.graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace sorvel::design
