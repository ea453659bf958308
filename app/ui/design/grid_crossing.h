#pragma once
// Where the items of a regrouping grid (adaptive_grid.h) cross, the one on
// top hides what lies beneath it.
//
// A card's surface is a white of a few percent: drawn over another card, it
// would show that card's title, text and button through its own. So an
// item is masked where items above it cover it (its children with it): what
// shows through the one on top is the page, as where it passes over
// nothing, and it reads as it does at rest. An item covers what lies within
// its shape: the rounded one of an item that draws the card surface
// (`SurfaceFrame`), else its rectangle, grown as its graphics effect draws
// it (a card grown under the pointer). An item that nothing covers is drawn
// as it always is.
//
// Main thread only.
#include <QWidget>
#include <vector>

namespace sorvel::design {

// Masks each of `items` (children of one parent, stacked as it stacks them)
// where those above it cover it, and unmasks the others.
void hideBeneath(const std::vector<QWidget*>& items);
// Unmasks each of `items`.
void showWhole(const std::vector<QWidget*>& items);

}  // namespace sorvel::design
