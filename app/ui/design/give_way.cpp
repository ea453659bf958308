#include "ui/design/give_way.h"

#include <QWidget>
#include <algorithm>

namespace sorvel::design {

double giveWay(const QWidget& part) {
  const int lost = defaultWindowSize.width() - part.window()->width();
  return std::clamp(static_cast<double>(lost) / (defaultWindowSize.width() - minimumWindowSize.width()), 0.0, 1.0);
}

}  // namespace sorvel::design
