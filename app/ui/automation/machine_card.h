#pragma once
// The card that names the machine: a 40-px tile with a laptop or desktop
// glyph, the model and processor on one line and the system, memory and
// disk under it. It asks for the width of its whole words and, given less,
// elides each line at its end. Follows the session's listing; "Tu Mac" and
// an empty line before there is one.
#include <QWidget>

#include "kit/automation/automation_session.h"

namespace sorvel::design {
class IconTile;
}

namespace sorvel::automation {

class ElidedLine;

class MachineCard : public QWidget {
  Q_OBJECT
 public:
  explicit MachineCard(const kit::AutomationSession& session, QWidget* parent = nullptr);
  ElidedLine* title() const { return title_; }
  ElidedLine* detail() const { return detail_; }
  // The glyph the tile shows.
  QString symbol() const { return symbol_; }

  static constexpr double tileSize = 40;

 private:
  void refresh();

  const kit::AutomationSession& session_;
  design::IconTile* tile_;
  ElidedLine* title_;
  ElidedLine* detail_;
  QString symbol_;
};

}  // namespace sorvel::automation
