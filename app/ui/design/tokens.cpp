#include "ui/design/tokens.h"

#include <QVariant>

namespace sorvel::design {

namespace {
constexpr const char* forcedPartStateKey = "sorvelForcedPartState";
constexpr const char* entranceDelayKey = "sorvelEntranceDelay";

QVariant inherited(const QWidget* widget, const char* key) {
  for (const QObject* o = widget; o != nullptr; o = o->parent()) {
    QVariant v = o->property(key);
    if (v.isValid()) return v;
  }
  return {};
}
}  // namespace

WorldColors WorldPalette::make(unsigned from, unsigned to, unsigned glow, unsigned canvasTop, unsigned canvasBottom) {
  return {QColor::fromRgb(from), QColor::fromRgb(to), QColor::fromRgb(glow), QColor::fromRgb(canvasTop),
          QColor::fromRgb(canvasBottom)};
}

const QColor& Palette::healthColor(kit::HealthStatus status) { return health[static_cast<std::size_t>(status)]; }

const WorldColors& world(kit::Module module) {
  using kit::Module;
  switch (module) {
    case Module::tuneup:
      return WorldPalette::tuneup;
    case Module::cleanup:
      return WorldPalette::cleanup;
    case Module::protection:
      return WorldPalette::protection;
    case Module::speed:
      return WorldPalette::speed;
    case Module::automation:
      return WorldPalette::automation;
    case Module::apps:
      return WorldPalette::apps;
    case Module::clutter:
      return WorldPalette::clutter;
    case Module::spacemap:
      return WorldPalette::spacemap;
    case Module::cloud:
      return WorldPalette::cloud;
    case Module::tools:
      return WorldPalette::tools;
    case Module::activity:
      return WorldPalette::activity;
  }
  return WorldPalette::activity;
}

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }

Animation Animation::delayed(double seconds) const {
  Animation a = *this;
  a.delay = seconds;
  return a;
}

Animation Motion::easeIn(double duration) { return {Animation::Curve::easeIn, duration, 0, 1, 0}; }
Animation Motion::easeOut(double duration) { return {Animation::Curve::easeOut, duration, 0, 1, 0}; }
Animation Motion::easeInOut(double duration) { return {Animation::Curve::easeInOut, duration, 0, 1, 0}; }
Animation Motion::linear(double duration) { return {Animation::Curve::linear, duration, 0, 1, 0}; }
Animation Motion::spring(double response, double damping) {
  return {Animation::Curve::spring, 0, response, damping, 0};
}

QString rawValue(PartState state) {
  switch (state) {
    case PartState::rest:
      return QStringLiteral("rest");
    case PartState::hover:
      return QStringLiteral("hover");
    case PartState::pressed:
      return QStringLiteral("pressed");
    case PartState::selected:
      return QStringLiteral("selected");
    case PartState::focused:
      return QStringLiteral("focused");
    case PartState::disabled:
      return QStringLiteral("disabled");
  }
  return {};
}

std::optional<PartState> partStateFromRaw(const QString& raw) {
  for (PartState s : allPartStates)
    if (rawValue(s) == raw) return s;
  return std::nullopt;
}

std::optional<PartState> forcedPartState(const QWidget* widget) {
  QVariant v = inherited(widget, forcedPartStateKey);
  if (!v.isValid()) return std::nullopt;
  return partStateFromRaw(v.toString());
}

void setForcedPartState(QWidget* widget, std::optional<PartState> state) {
  // An empty string (rather than no property) stops the search here, so a
  // subtree can lift a state forced further up.
  widget->setProperty(forcedPartStateKey, state ? rawValue(*state) : QString());
  widget->update();
}

double entranceDelay(const QWidget* widget) {
  QVariant v = inherited(widget, entranceDelayKey);
  return v.isValid() ? v.toDouble() : 0.0;
}

void setEntranceDelay(QWidget* widget, double seconds) { widget->setProperty(entranceDelayKey, seconds); }

}  // namespace sorvel::design
