#pragma once
// How far the parts of a page may give way for a line of text to show
// whole (the art slot beside a hero row narrower, the space map's wheel
// smaller). A window at its default size or larger shows every page as
// designed, whatever its data: nothing gives way, and a line that does not
// fit is cut or wrapped. Below the default width a part may give way in
// proportion to how far the window has come from its default toward its
// minimum width, so the room grows pixel by pixel as the window narrows
// (nothing jumps when a resize crosses the default), and at the window's
// minimum size a part may give all it has.
#include "ui/design/window_size.h"

class QWidget;

namespace sorvel::design {

// The share of what it could give that a part shown in `part`'s window may
// give: 0 at the default width and wider, 1 at the minimum width and
// narrower, and in proportion between.
double giveWay(const QWidget& part);

// How many pixels narrower than its default width `part`'s window is: 0 at
// the default width and wider.
int narrowedBy(const QWidget& part);

}  // namespace sorvel::design
