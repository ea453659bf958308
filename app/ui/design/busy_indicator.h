#pragma once
// The small indeterminate progress indicator of an action in flight (a row's
// removal, a tool's run): eight spokes, the brightest one turning about
// twelve steps a second while shown, still when the user asked for less
// motion. Says "En curso".
#include <QTimer>
#include <QWidget>

#include "ui/design/accessibility.h"

namespace sorvel::design {

class BusyIndicator : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  explicit BusyIndicator(double side = 16, QWidget* parent = nullptr);
  bool turning() const { return timer_.isActive(); }
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  QString accessibleText() const override { return QStringLiteral("En curso"); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double side_;
  QTimer timer_;
};

}  // namespace sorvel::design
