#pragma once
// Whether what a window shows is whole, read from its widgets as they are
// laid out now. A window is whole when, for every widget shown in it:
//
// - what it shows (its box: its rectangle less the room it keeps for a glow
//   or a shadow, see design/bleed.h) lies inside the widget that holds it,
//   and so inside its page and its window; the content of a scrolled view
//   may run past the view the one way it scrolls (by bar, wheel or keys);
// - it overlaps none of its siblings that a layout places beside it (what
//   is placed by hand on something else, a figure over its ring, is meant
//   to be there);
// - it is not smaller than the least it asks for (its minimum size hint):
//   a label's whole text, a figure's digits, a row's controls, and its size
//   hint when it does not say how small it may be. A label
//   that does not wrap shows its whole text on one line, and one that wraps
//   is as tall as its lines at its width. Text that is elided ends in "…"
//   by construction and asks only for an ellipsis' room.
//
// The snapshot check runs it over every capture, at the window's default
// size and at its minimum.
#include <QRect>
#include <QString>
#include <vector>

class QWidget;

namespace sorvel::devtools {

struct LayoutFault {
  enum class Kind { outside, overlap, squeezed, cutText };
  Kind kind;
  QString widget;  // class, object name and text of the widget at fault
  QString detail;  // what it leaves, overlaps or needs
  QRect rect;      // the widget's rectangle in the window
};

// Every fault of `window` now, in the order of its widget tree.
std::vector<LayoutFault> layoutFaults(const QWidget& window);

// One line per fault: "<kind> <widget> <rect>: <detail>".
QString describe(const LayoutFault& fault);

}  // namespace sorvel::devtools
