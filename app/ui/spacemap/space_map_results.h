#pragma once
// The space map's results screen: the breadcrumbs on top, below them the
// chart of the node shown with its centre label, and the list of its
// children beside it. It shows the session's state and forwards every
// action to it; nothing is shown while the session has no tree.
//
// On a navigation the new node's chart comes in while the old one goes out
// (`Sunburst`), on the navigation's spring.
//
// The chart's glow reaches beyond its square: the screen reaches past its
// box by the glow's margin on its left and at its bottom (its bleed, see
// design/bleed.h), so the chart's square starts at the box's left edge,
// where the other pages start.
//
// The chart's square is 420 across. In a window narrower than its default
// size the square gives way to the list beside it, as far as the window
// lets a page give way (design/give_way.h), so that the list keeps the
// least it needs and its header shows whole; in a window lower than that it shrinks to the height
// left. It is never smaller than `leastSide`. At the default size and
// larger it is 420 whatever the list holds.
#include <QWidget>
#include <optional>

#include "kit/core/module_models.h"
#include "ui/design/motion.h"

namespace sorvel::kit {
class SpaceMapSession;
}

namespace sorvel::spacemap {

class Breadcrumbs;
class CenterLabel;
class NodeList;
class Sunburst;

class SpaceMapResults : public QWidget {
  Q_OBJECT
 public:
  static constexpr int spacing = 16;       // crumbs to chart
  static constexpr int chartSpacing = 32;  // chart to list
  static constexpr int leastSide = 240;    // the chart's square at the least
  // How the chart of one node gives way to the next.
  static inline const design::Animation navigation = design::Motion::spring(0.55, 0.86);
  static double glowMargin();

  explicit SpaceMapResults(kit::SpaceMapSession& session, QWidget* parent = nullptr);

  Breadcrumbs* breadcrumbs() const { return crumbs_; }
  Sunburst* chart() const { return chart_; }
  CenterLabel* centerLabel() const { return label_; }
  NodeList* list() const { return list_; }
  // The chart's square, in this widget's coordinates.
  QRectF chartFrame() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void stackChanged();
  void selectionChanged();
  void describe();
  void place();
  // The chart's square's side for the current size.
  double chartSide() const;
  // Where the crumbs end and the chart begins.
  double chartTop() const;

  kit::SpaceMapSession* session_;
  Breadcrumbs* crumbs_;
  Sunburst* chart_ = nullptr;
  CenterLabel* label_;
  NodeList* list_;
  std::optional<kit::LensNode> hovered_;
};

}  // namespace sorvel::spacemap
