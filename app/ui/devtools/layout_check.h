#pragma once
// Whether what a window shows is whole, read from its widgets as they are
// laid out now. A window is whole when, for every widget shown in it:
//
// - what it shows (its box: its rectangle less the room it keeps for a glow
//   or a shadow, see design/bleed.h) lies inside the widget that holds it,
//   and so inside its page and its window; the content of a scrolled view
//   may run past the view the one way it scrolls (by bar, wheel or keys);
// - a view that scrolls sideways only, its content past its end, moves when
//   the wheel turns over it, plain or with Shift: an ordinary mouse has no
//   other way along it (the check turns the wheel over it and puts it
//   back);
// - it overlaps none of its siblings that a layout places beside it (what
//   is placed by hand on something else, a figure over its ring, is meant
//   to be there);
// - it is not smaller than the least it asks for (its minimum size hint):
//   a label's whole text, a figure's digits, a row's controls, and its size
//   hint when it does not say how small it may be. A label
//   that does not wrap shows its whole text on one line, and one that wraps
//   is as tall as its lines at its width;
// - every text it paints itself lies inside it (see painted_text.h): the
//   ink of the text, less what the widget's own clip hides, does not run
//   past the widget's edge. Text the widget clips inside itself on purpose,
//   or elides, stays inside;
// - text it elides (paints with an ellipsis its whole text does not have)
//   has no neighbour with room to give that would show it whole: in each
//   layout above it that sets things side by side (a horizontal box, a hero
//   row), while the part that holds the text could be wider, the parts
//   beside it together could not give what the text lacks (its size hint
//   past its width; any room, when its hint does not tell). Room to give
//   is a spacer's width past its least; a widget's or a nested layout's
//   width past its size hint (what it needs to show itself whole: past it,
//   it only fills); and a hero row's art slot past its least while the row
//   has begun to narrow it, as far as the column may still widen
//   (design/hero_row.h: the art gives way once the column has what it
//   claims; at its full slot the art stands as the page is drawn, and the
//   column has all the rest; what the slot gives past the column's maximum
//   goes to no text); an even row's parts (design/even_row.h) give none.
//   A neighbour at or under its
//   size hint gives nothing, though it might shrink further: it would be
//   cut in turn. So ordinary stretch is whole: a box hands out room past
//   the size hints only once every part has its hint, so a squeezed part
//   sits beside a widened one only where a size hint is wrong, which is
//   what this finds. Where even all the room beside it would leave the text
//   cut (a long path, elided in its middle), the ellipsis is the only way.
//   Grids share each column with other rows and are not read.
//
// The snapshot check runs it over every capture, and the real-home check
// over every page of results, at the window's default size and at its
// minimum. It paints each widget once more, into nothing,
// and turns the wheel over sideways strips; what the window shows after is
// what it showed before.
#include <QRect>
#include <QString>
#include <vector>

class QWidget;

namespace sorvel::devtools {

struct LayoutFault {
  enum class Kind { outside, overlap, squeezed, cutText, unreachable, elidedBesideRoom };
  Kind kind;
  QString widget;  // class, object name and text of the widget at fault
  QString detail;  // what it leaves, overlaps or needs
  QRect rect;      // the widget's rectangle in the window
};

// Every fault of `window` now, in the order of its widget tree.
std::vector<LayoutFault> layoutFaults(QWidget& window);

// One line per fault: "<kind> <widget> at <rect>: <detail>".
QString describe(const LayoutFault& fault);

}  // namespace sorvel::devtools
