#pragma once
// The layout grid: with APP_GRID "1" the main window shows an 8-point grid
// and the outlines of the layout probes over its content: probes in pink
// with their names, areas in blue with a dashed line at their inset. It
// takes no mouse input and follows its window's size.
#include <QWidget>

namespace sorvel::devtools {

class GridOverlay : public QWidget {
  Q_OBJECT
 public:
  // APP_GRID is exactly "1" (read once).
  static bool enabled();
  // Lays an overlay over `window` when enabled; none otherwise.
  static GridOverlay* install(QWidget* window);

  explicit GridOverlay(QWidget* window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace sorvel::devtools
