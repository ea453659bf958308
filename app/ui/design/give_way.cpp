/*
 * Turns how far the window is narrower than its default width into a share, capped at 1.
 */
#include "ui/design/give_way.h"

#include <QWidget>
#include <algorithm>

namespace sorvel::design {

double giveWay(const QWidget& part) {
  // A window halfway from its default to its minimum width gives 0.5.
  return std::min(1.0, static_cast<double>(narrowedBy(part)) /
                           (defaultWindowSize.width() - minimumWindowSize.width()));
}

int narrowedBy(const QWidget& part) { return std::max(0, defaultWindowSize.width() - part.window()->width()); }

}  // namespace sorvel::design
