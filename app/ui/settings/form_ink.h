#pragma once
// The ink of the settings forms. The main window and the widget are dark by
// design and draw in the kit's ink (`Ink`: white at a few opacities over the
// night canvas); the settings window is a form window and follows the
// system appearance, so it takes the same levels in its palette's text
// colour over its palette's window colour. Under the application's dark
// palette the two are the same.
#include <QColor>
#include <QPalette>

namespace sorvel::settings {

struct FormInk {
  QColor canvas;
  QColor textPrimary;
  QColor textSecondary;
  QColor textTertiary;
  QColor surface;
  QColor surfaceHover;
  QColor surfaceSelected;
  QColor stroke;

  // The kit's own ink.
  static FormInk kit();
  // The kit's levels in `palette`'s text colour over its window colour.
  static FormInk of(const QPalette& palette);
};

}  // namespace sorvel::settings
