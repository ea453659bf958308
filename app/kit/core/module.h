#pragma once
// The application's eleven modules. Their order is the sidebar's order, and
// every other list of modules (pages, shortcut keys, colour worlds, the
// direction of a page change) follows it. Each module carries the fixed
// Spanish words its sidebar row and its introduction show.
#include <QChar>
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace sorvel::kit {

enum class Module { tuneup, cleanup, protection, speed, automation, apps, clutter, spacemap, cloud, tools, activity };

// One line of a module's introduction: a symbol name and its text.
struct ModuleFeature {
  QString symbol;
  QString text;
  bool operator==(const ModuleFeature&) const = default;
};

namespace modules {

inline constexpr std::array<Module, 11> allCases = {
    Module::tuneup,  Module::cleanup,  Module::protection, Module::speed, Module::automation, Module::apps,
    Module::clutter, Module::spacemap, Module::cloud,      Module::tools, Module::activity};

// 0 for the first module of the sidebar, 10 for the last.
constexpr int position(Module m) { return static_cast<int>(m); }

// The text identity ("tuneup", "spacemap", ...), also the module's id.
QString rawValue(Module m);
// The module whose raw value is exactly `raw` (case and blanks count).
std::optional<Module> fromRawValue(QStringView raw);

QString title(Module m);
QString subtitle(Module m);
// The key bound with the command modifier: "1" to "9", "0" for tools, none
// for activity.
std::optional<QChar> shortcut(Module m);
// Exactly three, in the order the introduction lists them.
std::array<ModuleFeature, 3> features(Module m);

}  // namespace modules

inline size_t qHash(Module m, size_t seed = 0) noexcept { return ::qHash(modules::rawValue(m), seed); }

}  // namespace sorvel::kit
