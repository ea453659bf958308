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
  QColor strokeStrong;
  // What is granted ("Concedido", "Permitidos"): the system's green of the
  // appearance (the window colour's lightness tells which), darkened (or,
  // dark, lightened) where needed until it reads at 4.5 : 1 over the window
  // and over the form's rows on it.
  QColor granted;

  // The system's green in the light and the dark appearance.
  static inline const QColor systemGreenLight{0x34, 0xC7, 0x59};
  static inline const QColor systemGreenDark{0x30, 0xD1, 0x58};
  // The WCAG contrast ratio of two opaque colours (1 … 21).
  static double contrast(const QColor& a, const QColor& b);

  // The kit's own ink.
  static FormInk kit();
  // The kit's levels in `palette`'s text colour over its window colour.
  static FormInk of(const QPalette& palette);
};

}  // namespace sorvel::settings
