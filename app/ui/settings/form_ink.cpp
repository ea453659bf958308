/*
 * Builds the settings forms' set of colours in one of two ways: from the design kit's fixed
 * tokens, or from a palette. The palette path keeps each kit level's opacity but applies it to the
 * palette's text colour over its window colour. Both paths finish in grantedOn. It starts from the
 * system green that suits the window's lightness and steps that green darker or lighter until it
 * reaches a 4.5 contrast ratio against the window and against each row blended onto it. contrast
 * and luminance apply the WCAG relative-luminance formula to sRGB channels.
 */
#include "ui/settings/form_ink.h"

#include <algorithm>
#include <cmath>

#include "ui/design/tokens.h"

namespace sorvel::settings {

namespace Ink = design::Ink;

namespace {

// Alpha is ignored here, so a translucent colour has to be flattened with over before it is
// measured.
double luminance(const QColor& c) {
  // Below 0.03928 a channel is on the linear part of the sRGB curve; above it, the 2.4 gamma power
  // applies.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// `over` drawn on the opaque `under`.
QColor over(const QColor& top, const QColor& under) {
  // Only the top colour's alpha is used, and fromRgbF with three channels gives an opaque result.
  // For example, white at alpha 0.1 over black gives 0.1 in each channel.
  const double a = top.alphaF();
  const auto mixed = [a](double t, double u) { return t * a + u * (1 - a); };
  return QColor::fromRgbF(static_cast<float>(mixed(top.redF(), under.redF())),
                          static_cast<float>(mixed(top.greenF(), under.greenF())),
                          static_cast<float>(mixed(top.blueF(), under.blueF())));
}

// Over the window and over a form's rows, hovered ones too.
QColor grantedOn(const QColor& window, const std::initializer_list<QColor>& rows) {
  // A window lightness below 0.5 counts as the dark appearance, which picks the dark green and
  // makes the loop lighten it.
  const bool dark = window.lightnessF() < 0.5;
  QColor green = dark ? FormInk::systemGreenDark : FormInk::systemGreenLight;
  const auto reads = [&] {
    if (FormInk::contrast(green, window) < 4.5) return false;
    for (const QColor& row : rows)
      if (FormInk::contrast(green, over(row, window)) < 4.5) return false;
    return true;
  };
  // Each step changes the green by 3%. After 100 steps the loop stops even if 4.5 is never
  // reached, and returns the last shade it tried.
  for (int step = 0; step < 100 && !reads(); ++step) green = dark ? green.lighter(103) : green.darker(103);
  return green;
}

}  // namespace

double FormInk::contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  // The order of the arguments does not matter. White on black gives 1.05 / 0.05 = 21, and two
  // identical colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

FormInk FormInk::kit() {
  return {Ink::canvasTop,     Ink::textPrimary,  Ink::textSecondary,    Ink::textTertiary,
          Ink::surface,       Ink::surfaceHover, Ink::surfaceSelected, Ink::stroke,
          Ink::strokeStrong,  grantedOn(Ink::canvasTop, {Ink::surface, Ink::surfaceHover})};
}

FormInk FormInk::of(const QPalette& palette) {
  const QColor text = palette.color(QPalette::WindowText);
  const auto level = [&text](const QColor& kitLevel) {
    QColor c = text;
    // The opacities multiply: a text alpha of 1 with a kit level of 0.6 gives 0.6 in the palette's
    // text hue.
    c.setAlphaF(text.alphaF() * kitLevel.alphaF());
    return c;
  };
  const QColor window = palette.color(QPalette::Window);
  return {window,
          level(Ink::textPrimary),
          level(Ink::textSecondary),
          level(Ink::textTertiary),
          level(Ink::surface),
          level(Ink::surfaceHover),
          level(Ink::surfaceSelected),
          level(Ink::stroke),
          level(Ink::strokeStrong),
          grantedOn(window, {level(Ink::surface), level(Ink::surfaceHover)})};
}

}  // namespace sorvel::settings
