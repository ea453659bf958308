#pragma once
// The focus ring: how a control the kit draws itself shows that it holds the
// keyboard focus, as the desktop's own styles draw a focus frame for theirs.
//
// One rule for every control: a control Tab stops on (`takesTab`) shows the
// ring while it holds the keyboard focus and the keyboard is what moves the
// focus in its window (the desktop's "focus visible"): from a key press
// there (Tab, Shift+Tab, the arrows, Home and End, Ctrl+<digit>, any key but
// a modifier alone) on, through every place the focus is handed to after it
// (a stage that comes in, a list rebuilt), until a mouse press there. A click
// therefore leaves no ring on screen, nor does a window whose focus nobody
// moved by keyboard (the snapshot run's pages).
//
// The ring is the orb's: `Ink::strokeStrong`, 2 px, stroked inside the
// control's own edge along its shape (a circle for a round control, the
// rounded rectangle of a card, pill or row at its radius), so it draws
// nothing outside the control and covers no neighbour. A control that keeps
// room around its shape draws it a little out from the shape, as the orb
// does around its disc (the pill, whose gradient would hide it inside).
//
// It costs nothing at rest: the keys and presses are only looked at as they
// come, and a change repaints the control that loses the focus and the one
// that takes it (Qt repaints both as the focus moves), or, where the ring
// comes or goes without the focus moving, the one control holding it.
//
// Main thread only.
#include <QEvent>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include "ui/design/tokens.h"

namespace sorvel::design {

// A control's ring: the edge it is stroked inside, a rectangle in the
// control's coordinates with its corners' radius (half its height for a
// capsule, half its side for a circle), and its ink (a form window that
// follows the desktop's appearance takes the same level in its own text
// colour).
struct FocusRing {
  QRectF edge;
  double radius = 0;
  QColor ink = Ink::strokeStrong;
};

// The ring of a control that is only its text (a link, a crumb): its
// rectangle, with small corners.
FocusRing textRing(const QRectF& rect);

// Starts watching the keys and presses that show and hide the rings, once
// for the application; every control that draws a ring calls it when it is
// made (`KitButton` does for its own).
void watchFocusRings();

// Whether the keyboard moves the focus in `widget`'s window now: a key was
// pressed there since its last mouse press (or the focus came by Tab).
bool keyboardFocusShown(const QWidget* widget);

// Whether `control` shows its ring now: it holds the keyboard focus, Tab
// stops on it and the keyboard moves the focus in its window.
bool showsFocusRing(const QWidget* control);

// Strokes `ring`.
void paintFocusRing(QPainter& painter, const FocusRing& ring);
// Strokes `control`'s ring when it shows it now.
void paintFocusRing(QPainter& painter, const QWidget* control, const FocusRing& ring);

// For a control made of other widgets that reach its edge (a row of an
// icon and texts): its ring is drawn on a layer over them, as large as the
// control, kept above its parts and taking no clicks; `radius` rounds the
// control's rectangle.
void ringOverParts(QWidget* control, double radius);

// Sent to the control holding a window's focus when its ring comes or goes
// while the focus stays (a key pressed after a click, a press after keys);
// the control has been asked to repaint already. A control whose look
// follows the focus further than its ring (the orb lifts its aura) reads it.
QEvent::Type focusRingChange();

}  // namespace sorvel::design
