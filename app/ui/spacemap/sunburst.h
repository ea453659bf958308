#pragma once
// The space map's chart: the node shown as a hole with two rings around it
// (its children, and their children inside their arcs), unfolding
// clockwise from 12 o'clock when it first shows, with a glow in the space
// map's colour around it.
//
// It paints and forwards: hovering a slice highlights it and tells the page
// (`hoveredChanged`), a click on a slice asks to open its node, a click in
// the hole asks to go up. Only the disc inscribed in the chart's square
// takes the pointer. Every navigation gets a new chart, so each one unfolds
// again. With reduce motion, or in a snapshot run, it is whole at once.
//
// On a navigation the new chart comes in and the old one goes out: they
// fade while growing from, or shrinking to, 0.9 of their size about their
// centre. With reduce motion only the fade remains; in a snapshot run the
// change is at once.
//
// The widget is larger than the chart by its glow's margins on every side:
// `chartRect()` is the chart's own square, `side` across unless the page
// gives it less room (`setSide`).
#include <QImage>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

#include "kit/core/module_models.h"
#include "kit/spacemap/sunburst_geometry.h"
#include "ui/design/accessibility.h"
#include "ui/design/motion.h"

namespace sorvel::spacemap {

class Sunburst : public QWidget, public design::KitAccessible {
  Q_OBJECT

 public:
  static constexpr double side = 420;
  // The chart's square when the page has room for less than `side`.
  void setSide(double chartSide);
  double chartSide() const { return side_; }
  static constexpr double glowRadius = 24;
  static constexpr double glowOpacity = 0.35;
  // The glow's margin on each side of the chart's square.
  static double margin();

  explicit Sunburst(kit::LensNode node, QWidget* parent = nullptr);

  const kit::LensNode& node() const { return *node_; }
  const kit::SunburstLayout& layout() const { return *layout_; }
  void setSelection(const QSet<QString>& selection);
  // The node under the pointer; none when none.
  const kit::LensNode* hovered() const { return hovered_; }
  QRectF chartRect() const;
  // How far it has unfolded now (1 once settled).
  double progress() const;
  bool settled() const { return settled_; }

  static constexpr double awayScale = 0.9;
  // Comes in along `animation`, from nothing.
  void comeIn(const design::Animation& animation);
  // Goes out along `animation`, no longer taking the pointer nor telling
  // of it, then deletes itself.
  void goOut(const design::Animation& animation);
  // How far in it is now: 0 away, 1 in.
  double presence() const { return presence_.value(); }

  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Chart; }
  QString accessibleText() const override;

  // Frames are drawn on a worker thread and shown when ready. Page
  // snapshots and tests, which must see the frame of the state they set,
  // draw each frame on the spot instead.
  static void setDrawsInline(bool inlineFrames);
  // The frame shown is the one of the chart's state now.
  bool frameCurrent() const;

  // What one frame is drawn from, and the frame.
  struct FrameInput {
    std::shared_ptr<const kit::LensNode> node;  // keeps the slices' nodes alive
    std::shared_ptr<const kit::SunburstLayout> layout;
    double progress = 0;
    QString hoveredId;
    QSet<QString> selection;
    QSize pixels;
    double dpr = 1;
    QRectF chart;
    QImage glow;  // an earlier frame's glow to reuse; none: draw it
    bool sameAs(const FrameInput& other) const;
  };
  struct Frame {
    FrameInput input;
    QImage glow;
    QImage picture;  // glow and chart, the widget's whole size
  };

 signals:
  // At every pointer move and when the pointer leaves. `node` lives as long
  // as this chart; nullptr when nothing is hovered.
  void hoveredChanged(const sorvel::kit::LensNode* node);
  void openRequested(const sorvel::kit::LensNode& node);
  void upRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovered(const kit::LensNode* node);
  QPointF fromCentre(QPointF at) const;
  bool takesPointer(QPointF at) const;
  void tick();
  void settleIfDue();
  void presenceChanged();
  FrameInput wantedFrame() const;
  void requestFrame();
  void frameDrawn(Frame frame);

  std::shared_ptr<const kit::LensNode> node_;
  std::shared_ptr<const kit::SunburstLayout> layout_;
  double side_ = side;
  QSet<QString> selection_;
  const kit::LensNode* hovered_ = nullptr;
  bool pressedInside_ = false;

  std::optional<double> appearedAt_;  // the kit clock's monotonic seconds
  bool settled_;
  // Runs on the kit's animator for the unfolding's second: it redraws each
  // tick and settles the chart when it ends (also when motion is jumped to
  // its end).
  design::AnimatedValue unfolding_;
  design::AnimatedValue presence_;
  bool goingOut_ = false;

  std::optional<Frame> frame_;  // the frame shown
  bool drawing_ = false;        // a worker draws the next one
  bool again_ = false;          // the state changed while it did
};

}  // namespace sorvel::spacemap
