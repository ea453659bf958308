#include "ui/settings/form_ink.h"

#include "ui/design/tokens.h"

namespace sorvel::settings {

namespace Ink = design::Ink;

FormInk FormInk::kit() {
  return {Ink::canvasTop,     Ink::textPrimary,  Ink::textSecondary,    Ink::textTertiary,
          Ink::surface,       Ink::surfaceHover, Ink::surfaceSelected, Ink::stroke};
}

FormInk FormInk::of(const QPalette& palette) {
  const QColor text = palette.color(QPalette::WindowText);
  const auto level = [&text](const QColor& kitLevel) {
    QColor c = text;
    c.setAlphaF(text.alphaF() * kitLevel.alphaF());
    return c;
  };
  return {palette.color(QPalette::Window), level(Ink::textPrimary), level(Ink::textSecondary),
          level(Ink::textTertiary),        level(Ink::surface),     level(Ink::surfaceHover),
          level(Ink::surfaceSelected),     level(Ink::stroke)};
}

}  // namespace sorvel::settings
