#pragma once
// The design tokens: the colour worlds of the modules, the inks of texts and
// surfaces, the named animations and the looks a control part can show.
// Pages take every colour and curve from here; nothing repeats a value.
//
// All colours are sRGB. The inks are whites at partial opacity and assume a
// dark background (the night colours and the module canvases).
//
// Two values are inherited down the widget tree, the way a page hands them to
// everything inside it: `forcedPartState` (a control shows that look instead
// of the one it derives) and `entranceDelay` (seconds that entrances and
// count-ups wait before they start). A widget reads the value set on itself
// or its nearest ancestor, or the default (none, 0).
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "kit/core/engine_models.h"
#include "kit/core/module.h"

namespace sorvel::design {

// The colour world of one module.
struct WorldColors {
  QColor from;          // first accent colour; start of every accent gradient
  QColor to;            // second accent; end of pill and check-mark gradients, pill shadow
  QColor glow;          // light accent; end of the progress bar's gradient
  QColor canvasTop;     // top colour of the module's window canvas
  QColor canvasBottom;  // bottom colour of the module's window canvas
  bool operator==(const WorldColors&) const = default;
};

namespace Palette {
inline const QColor night950{0x04, 0x06, 0x0F};
inline const QColor night900{0x07, 0x0B, 0x1E};
inline const QColor healthExcellent{0x34, 0xD3, 0xFF};
inline const QColor healthGood{0x5E, 0xF2, 0xC9};
inline const QColor healthFair{0xC8, 0xF5, 0x6B};
inline const QColor healthAttention{0xFF, 0xD4, 0x3B};
inline const QColor healthCritical{0xFF, 0x5A, 0x5F};
// The health colours in the order of the health levels (excellent … critical).
inline const std::array<QColor, 5> health{healthExcellent, healthGood, healthFair, healthAttention, healthCritical};
// The colour of a health level.
const QColor& healthColor(kit::HealthStatus status);
}  // namespace Palette

namespace WorldPalette {
WorldColors make(unsigned from, unsigned to, unsigned glow, unsigned canvasTop, unsigned canvasBottom);
inline const WorldColors tuneup = make(0x00C2A8, 0x0E5BD8, 0x2EE6D6, 0x0A4A5C, 0x0A1446);
inline const WorldColors cleanup = make(0x3DDC97, 0x0F7C6B, 0x6BFFC0, 0x0B4A36, 0x041A14);
inline const WorldColors protection = make(0x5B8CFF, 0x1E2A78, 0x8FB0FF, 0x1E2A8A, 0x080B30);
inline const WorldColors speed = make(0xFFB547, 0xC2410C, 0xFFD08A, 0x7A2A0A, 0x2A0C05);
inline const WorldColors automation = make(0xA78BFA, 0x5B21B6, 0xDDD6FE, 0x3D1A8C, 0x120630);
inline const WorldColors apps = make(0x38BDF8, 0x1D4ED8, 0x7DD3FC, 0x0D4590, 0x07163C);
inline const WorldColors clutter = make(0xF472B6, 0x7C3AED, 0xF9A8D4, 0x6B1866, 0x200A36);
inline const WorldColors spacemap = make(0x22D3EE, 0x0F766E, 0x67E8F9, 0x075A63, 0x031E26);
inline const WorldColors cloud = make(0xA5B4FC, 0x4338CA, 0xC7D2FE, 0x33388F, 0x0D0F3A);
inline const WorldColors tools = make(0xA3E635, 0x3F6212, 0xD9F99D, 0x365710, 0x111D05);
inline const WorldColors activity = make(0xCBD5E1, 0x475569, 0xE2E8F0, 0x323D52, 0x0E121C);
}  // namespace WorldPalette

// The colour world of a module: the `WorldPalette` member of the same name.
const WorldColors& world(kit::Module module);

namespace Ink {
inline const QColor textPrimary = QColor::fromRgbF(1, 1, 1, 1.0f);
inline const QColor textSecondary = QColor::fromRgbF(1, 1, 1, 0.72f);
inline const QColor textTertiary = QColor::fromRgbF(1, 1, 1, 0.48f);
inline const QColor surface = QColor::fromRgbF(1, 1, 1, 0.06f);
inline const QColor surfaceHover = QColor::fromRgbF(1, 1, 1, 0.10f);
inline const QColor surfaceSelected = QColor::fromRgbF(1, 1, 1, 0.16f);
inline const QColor stroke = QColor::fromRgbF(1, 1, 1, 0.12f);
inline const QColor strokeStrong = QColor::fromRgbF(1, 1, 1, 0.24f);
inline const QColor canvasTop = Palette::night900;
inline const QColor canvasDeep = Palette::night950;
inline const QColor warning = Palette::healthAttention;
inline const QColor danger = Palette::healthCritical;
}  // namespace Ink

// White at an opacity: the one other colour controls draw with (glyphs,
// sheens, borders on accents).
QColor white(double opacity);

// A named animation curve.
struct Animation {
  enum class Curve { easeIn, easeOut, easeInOut, spring, linear };
  Curve curve = Curve::easeOut;
  double duration = 0;  // seconds, for the eases
  double response = 0;  // seconds, for springs
  double damping = 1;   // damping fraction, for springs
  double delay = 0;     // seconds before the animation starts
  Animation delayed(double seconds) const;
  bool operator==(const Animation&) const = default;
};

namespace Motion {
Animation easeIn(double duration);
Animation easeOut(double duration);
Animation easeInOut(double duration);
Animation spring(double response, double damping);
// Even speed from start to end (a scrolling chart).
Animation linear(double duration);

inline const Animation hover = easeOut(0.15);
inline const Animation page = easeInOut(0.32);
inline const Animation press = spring(0.25, 0.7);
inline const Animation pageExit = easeIn(0.2);
inline const Animation pageEnter = spring(0.38, 0.86).delayed(0.14);
inline const Animation worldFade = easeInOut(0.45);
inline const Animation phaseExit = easeIn(0.22);
inline const Animation phaseEnter = spring(0.46, 0.84).delayed(0.18);
inline const Animation heroGlide = spring(0.65, 0.82);
// A progress (a bar, an arc) easing to a new fraction.
inline const Animation progress = easeOut(0.25);
inline const Animation selection = spring(0.38, 0.8);
// What a page's content does when it changes under the user: a row taken
// out of a list (a login item removed) on its way out, the rows that close
// its place and the figures the removal changes; a notice that comes; cards
// that regroup.
inline const Animation rearrange = spring(0.4, 0.85);
// A figure that changes rolls from the old number to the new one; one that
// counts up when it first shows runs from zero.
inline const Animation figureRoll = easeOut(0.35);
inline const Animation countUp = easeOut(0.9);
}  // namespace Motion

// The look a control part shows.
enum class PartState { rest, hover, pressed, selected, focused, disabled };
inline constexpr std::array<PartState, 6> allPartStates{PartState::rest,     PartState::hover,   PartState::pressed,
                                                        PartState::selected, PartState::focused, PartState::disabled};
QString rawValue(PartState state);
// The state whose raw value is exactly `raw` (case-sensitive), or none.
std::optional<PartState> partStateFromRaw(const QString& raw);

// Inherited values (see the top of this file).
std::optional<PartState> forcedPartState(const QWidget* widget);
void setForcedPartState(QWidget* widget, std::optional<PartState> state);
double entranceDelay(const QWidget* widget);
void setEntranceDelay(QWidget* widget, double seconds);

}  // namespace sorvel::design
