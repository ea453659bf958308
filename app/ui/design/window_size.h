#pragma once
// The main window's size when it opens, and the least it may be: at the
// default size and larger every page is drawn as designed; below it the
// parts of a page may give way (give_way.h). And where a window goes to lie
// whole on its screen.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

namespace sorvel::design {

inline constexpr QSize defaultWindowSize{1180, 760};
inline constexpr QSize minimumWindowSize{980, 640};

// Where a window whose frame is `frame` goes to lie whole inside `room` (its
// screen's room for windows, the panels left clear): moved as little as it
// takes; one larger than the room keeps its top-left corner in it.
inline QPoint wholeInside(const QRect& frame, const QRect& room) {
  if (!room.isValid()) return frame.topLeft();
  return {std::max(room.left(), std::min(frame.x(), room.x() + room.width() - frame.width())),
          std::max(room.top(), std::min(frame.y(), room.y() + room.height() - frame.height()))};
}

}  // namespace sorvel::design
