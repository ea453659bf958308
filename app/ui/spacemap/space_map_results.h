#pragma once
// The space map's results screen: the breadcrumbs on top, below them the
// chart of the node shown with its centre label, and the list of its
// children beside it. It shows the session's state and forwards every
// action to it; nothing is shown while the session has no tree.
//
// On a navigation the new node's chart comes in while the old one goes out
// (`Sunburst`), on the navigation's spring.
//
// The chart's glow reaches beyond its square: the screen keeps the glow's
// margin free on its left and at its bottom, so the chart's square starts
// `glowMargin()` in from the screen's left edge.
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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void stackChanged();
  void selectionChanged();
  void describe();
  void place();

  kit::SpaceMapSession* session_;
  Breadcrumbs* crumbs_;
  Sunburst* chart_ = nullptr;
  CenterLabel* label_;
  NodeList* list_;
  std::optional<kit::LensNode> hovered_;
};

}  // namespace sorvel::spacemap
