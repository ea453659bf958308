#pragma once
// The label in the hole of the space map's chart: the size and name of the
// node hovered or shown ("<n> elementos más" for the folded rest), the hint
// to go up below the root, or only a small spinner while a deeper folder
// loads. It never takes the pointer: clicks reach the chart below it.
//
// When it comes to describe another node, the size rolls from the figure
// shown to the new one (ease-out, 0.15 s); it jumps when motion is reduced,
// and after the spinner.
//
// Its words stay in the hole it stands in: the name and the hint are cut at
// their ends where the hole is narrower than they are at their line (the
// name also at 140 px), as it is when the chart gives way below the
// window's default size.
#include <QWidget>
#include <limits>

#include "kit/core/module_models.h"
#include "ui/design/accessibility.h"
#include "ui/design/figures.h"

namespace sorvel::design {
class SmallSpinner;
}

namespace sorvel::spacemap {

class CenterLabel : public QWidget, public design::KitAccessible {
  Q_OBJECT

 public:
  static constexpr double nameWidth = 140;
  static constexpr double spacing = 2;
  // How far inside the hole's edge the words keep.
  static constexpr double holeInset = 2;
  static inline const design::Animation roll = design::Motion::easeOut(0.15);
  static inline const QString upHint = QStringLiteral("Clic en el centro para subir");

  explicit CenterLabel(QWidget* parent = nullptr);

  void describe(const kit::LensNode& node, bool isRoot, bool loading);
  // The radius of the hole, about the label's centre; none: no bound.
  void setHole(double radius);
  // The lines, top to bottom, with the size as it ends its roll; empty
  // while loading.
  const QStringList& lines() const { return lines_; }
  // The size as drawn now.
  QString shownSize() const;
  bool loading() const { return loading_; }

  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override {
    return loading_ ? QAccessible::ProgressBar : QAccessible::StaticText;
  }
  QString accessibleText() const override { return lines_.join(QLatin1Char('\n')); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStringList lines_;
  bool loading_ = false;
  QString nodeId_;  // the node described
  double hole_ = std::numeric_limits<double>::infinity();
  design::RollingFigure* size_;
  design::SmallSpinner* spinner_;  // shown while loading, in the middle
};

}  // namespace sorvel::spacemap
