#include "ui/design/give_way.h"

#include <QWidget>
#include <algorithm>

namespace sorvel::design {

int giveWay(const QWidget& part) { return std::max(0, defaultWindowSize.width() - part.window()->width()); }

}  // namespace sorvel::design
