/*
 * Turns a system snapshot and related monitor state into the strings, tones, fractions and button
 * actions that the widget's pages paint, without touching any widget. Percentages go through
 * wholeNumber, so each figure shares one rounding rule. Byte sizes, rates and durations are handed
 * to ByteFormat. Tiles, row figures and memory kinds are built fresh on each call from their
 * arguments. Only systemName reads a file, line by line through shellValue, and deviceLine then
 * joins its result to the computer's name.
 */
#include "kit/monitor/widget_texts.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "kit/core/byte_format.h"
#include "kit/core/regular_file.h"

namespace sorvel::kit::WidgetTexts {

namespace {

// Rounds halves away from zero (12.5 → 13, -12.5 → -13); NaN and infinities print as "0" instead
// of reaching the integer cast.
QString wholeNumber(double value) {
  if (!std::isfinite(value)) value = 0;
  return QString::number(static_cast<long long>(std::round(value)));
}

// Linear membership test; reason lists are short, so no set is built.
bool holds(const std::vector<QuickHealth::Reason>& reasons, QuickHealth::Reason reason) {
  return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
}

// KEY=value lines of a shell-style configuration file; quotes taken off.
QString shellValue(const QString& path, const QString& key) {
  // These files are a few hundred bytes, read on the main thread.
  const std::optional<QByteArray> bytes = RegularFile::read(path, 64 * 1024);
  // A missing or unreadable file gives the same empty result as a missing key.
  if (!bytes) return {};
  // The '=' must follow the key directly, so "NAME =" does not match and "NAME_X=" is not taken
  // for NAME.
  const QString prefix = key + QLatin1Char('=');
  const QString text = QString::fromUtf8(*bytes);
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    // Lines are trimmed first, so indented keys still match; comments and other keys fall through.
    if (!line.startsWith(prefix)) continue;
    QString value = line.mid(prefix.size()).trimmed();
    // Quotes are removed only when both ends carry the same quote character: "\"Debian\"" →
    // "Debian", but "\"Debian'" is kept as written.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
      value = value.mid(1, value.size() - 2);
    // The first matching line wins; later repeats of the key are ignored.
    return value.trimmed();
  }
  return {};
}

}  // namespace

// Scales a 0–1 fraction to per cent first: 0.125 → 12.5 → "13 %".
QString percent(double fraction) { return percentValue(fraction * 100); }

QString percentValue(double value) { return wholeNumber(value) + QStringLiteral(" %"); }

QString pressureWords(MemoryPressure pressure) {
  switch (pressure) {
    case MemoryPressure::normal:
      return QStringLiteral("Presión normal");
    case MemoryPressure::warning:
      return QStringLiteral("Presión alta");
    case MemoryPressure::critical:
      return QStringLiteral("Presión crítica");
  }
  // Reached only for a value outside the named enumerators; gives no words.
  return {};
}

Tone pressureTone(MemoryPressure pressure) {
  switch (pressure) {
    case MemoryPressure::normal:
      return Tone::secondary;
    case MemoryPressure::warning:
      return Tone::warning;
    case MemoryPressure::critical:
      return Tone::danger;
  }
  return Tone::secondary;
}

QString thermalWords(ThermalLevel level) {
  switch (level) {
    case ThermalLevel::nominal:
      return QStringLiteral("Temperatura normal");
    case ThermalLevel::fair:
      return QStringLiteral("Algo templado");
    case ThermalLevel::serious:
      return QStringLiteral("Caliente");
    case ThermalLevel::critical:
      return QStringLiteral("Muy caliente");
  }
  return {};
}

Tone thermalTone(ThermalLevel level) {
  switch (level) {
    case ThermalLevel::nominal:
    case ThermalLevel::fair:
      return Tone::secondary;
    case ThermalLevel::serious:
      return Tone::warning;
    case ThermalLevel::critical:
      return Tone::danger;
  }
  return Tone::secondary;
}

// Without a boot volume the title falls back to "Disco" and the figures come from a
// default-constructed VolumeStats; the tile still opens the disk page.
Tile diskTile(const SystemSnapshot& s) {
  const VolumeStats boot = s.boot.value_or(VolumeStats{});
  Tile t;
  t.title = s.boot ? boot.name : QStringLiteral("Disco");
  t.symbol = QStringLiteral("internaldrive");
  t.world = Module::spacemap;
  t.value = ByteFormat::string(boot.available);
  // The raw free-byte count is kept beside its formatted text.
  t.numeric = static_cast<double>(boot.available);
  t.detail = QStringLiteral("libres de ") + ByteFormat::string(boot.total);
  t.opens = WidgetPage::disk;
  return t;
}

Tile memoryTile(const SystemSnapshot& s) {
  Tile t;
  t.title = QStringLiteral("Memoria");
  t.symbol = QStringLiteral("memorychip");
  t.world = Module::clutter;
  t.value = percent(s.memory.usedFraction());
  t.numeric = s.memory.usedFraction();
  t.detail = pressureWords(s.memory.pressure);
  t.detailTone = pressureTone(s.memory.pressure);
  t.opens = WidgetPage::memory;
  return t;
}

Tile batteryTile(const SystemSnapshot& s) {
  Tile t;
  t.world = Module::cleanup;
  // A machine without a battery gets a power tile with no numeric value and no open button.
  if (!s.battery) {
    t.title = QStringLiteral("Energía");
    t.symbol = QStringLiteral("powerplug");
    t.value = QStringLiteral("Corriente");
    t.detail = QStringLiteral("Este Mac no tiene batería");
    return t;
  }
  const BatteryStats& b = *s.battery;
  t.title = QStringLiteral("Batería");
  t.symbol = b.isCharging ? QStringLiteral("battery.100percent.bolt") : QStringLiteral("battery.75percent");
  t.value = QString::number(b.percent) + QStringLiteral(" %");
  t.numeric = b.percent;
  // Charging is checked before onPower, so a charging battery never shows "Conectada a la
  // corriente"; that text is only for plugged in but not charging.
  if (b.isCharging) {
    t.detail = b.minutesRemaining ? QStringLiteral("Cargando · ") + ByteFormat::duration(*b.minutesRemaining)
                                  : QStringLiteral("Cargando");
  } else if (b.onPower) {
    t.detail = QStringLiteral("Conectada a la corriente");
  } else {
    t.detail = b.minutesRemaining ? ByteFormat::duration(*b.minutesRemaining) + QStringLiteral(" restantes")
                                  : QStringLiteral("Con batería");
  }
  return t;
}

Tile cpuTile(const SystemSnapshot& s) {
  Tile t;
  t.title = QStringLiteral("Procesador");
  t.symbol = QStringLiteral("cpu");
  t.world = Module::speed;
  t.value = percent(s.cpu.load);
  t.numeric = s.cpu.load;
  t.detail = thermalWords(s.cpu.thermal);
  t.detailTone = thermalTone(s.cpu.thermal);
  t.opens = WidgetPage::cpu;
  return t;
}

// Download rate is the headline and the numeric value; upload goes in the detail line. The tile
// has no open button.
Tile networkTile(const SystemSnapshot& s) {
  Tile t;
  t.title = QStringLiteral("Red");
  t.symbol = QStringLiteral("wifi");
  t.world = Module::apps;
  t.value = QStringLiteral("↓ ") + ByteFormat::rate(s.network.downBytesPerSecond);
  t.numeric = s.network.downBytesPerSecond;
  t.detail = QStringLiteral("↑ ") + ByteFormat::rate(s.network.upBytesPerSecond);
  return t;
}

Tile devicesTile(const SystemSnapshot& s) {
  Tile t;
  t.title = QStringLiteral("Dispositivos");
  t.symbol = QStringLiteral("externaldrive");
  t.world = Module::cloud;
  // With no external volume there is nothing to open, so opens stays empty.
  if (s.external.empty()) {
    t.value = QStringLiteral("Ninguno");
    t.detail = QStringLiteral("Conecta un disco o un USB");
    return t;
  }
  const VolumeStats& first = s.external.front();
  t.value = first.name;
  // The numeric value counts volumes, not bytes: three volumes give numeric 3, the first volume's
  // name and "y 2 más"; one volume shows its free space instead.
  t.numeric = static_cast<double>(s.external.size());
  t.detail = s.external.size() == 1
                 ? ByteFormat::string(first.available) + QStringLiteral(" libres")
                 : QStringLiteral("y ") + QString::number(s.external.size() - 1) + QStringLiteral(" más");
  t.opens = WidgetPage::devices;
  return t;
}

// Lower-cases the whole title for use inside a sentence: "Memoria" → "Ver detalles de memoria".
QString openTooltip(const QString& tileTitle) { return QStringLiteral("Ver detalles de ") + tileTitle.toLower(); }

QString openAccessibleName(const QString& tileTitle) { return QStringLiteral("Detalles de ") + tileTitle; }

BatteryFoot batteryFoot(const BatteryStats& b) {
  BatteryFoot f;
  f.fraction = b.percent / 100.0;
  // Warns only at 20 % or below while on battery: 20 % unplugged warns, 21 % or any level on power
  // does not.
  f.lowWarning = !(b.percent > 20 || b.onPower);
  if (b.health) {
    f.health = QStringLiteral("Salud ") + percent(*b.health);
    // Health is a 0–1 fraction: 0.79 gives "Salud 79 %" and a warning, 0.80 does not warn.
    f.healthWarning = *b.health < 0.8;
  }
  return f;
}

double networkCeiling(const std::vector<double>& up, const std::vector<double>& down) {
  // The 2048 floor keeps near-idle traffic from filling the graph; with both histories empty the
  // ceiling is 2048.
  double top = 2048;
  for (double v : up) top = std::max(top, v);
  for (double v : down) top = std::max(top, v);
  return top;
}

QString healthLabel(HealthStatus status, int score) {
  return QStringLiteral("Salud ") + title(status) + QStringLiteral(", ") + QString::number(score) +
         QStringLiteral(" de 100");
}

// No header figure at all for zero volumes, rather than "0 conectados".
std::optional<QString> connectedCount(std::size_t volumes) {
  if (volumes == 0) return std::nullopt;
  if (volumes == 1) return QStringLiteral("1 conectado");
  return QString::number(volumes) + QStringLiteral(" conectados");
}

RowFigure memoryFigure(const ProcessUsage& row, const ProcessUsage& top) {
  // The top row's memory is the reference, floored at 1 byte so a zero top avoids division by
  // zero: top 4 GiB, row 1 GiB → 0.25.
  const double reference = std::max(static_cast<double>(top.memory), 1.0);
  return {ByteFormat::memory(row.memory), static_cast<double>(row.memory) / reference};
}

RowFigure cpuFigure(const ProcessUsage& row, const ProcessUsage& top) {
  // The divisor is at least 100 %, so a light list is not stretched: top 40 %, row 20 % → 0.2; top
  // 250 %, row 50 % → 0.2.
  return {percentValue(row.cpuPercent), row.cpuPercent / std::max(top.cpuPercent, 100.0)};
}

std::vector<MemoryKind> memoryKinds(const MemoryStats& m) {
  auto kind = [&](QString label, std::uint64_t bytes) {
    // Each kind is a share of the total, clamped to 1; a zero total gives 0 for every kind.
    const double f = m.total == 0 ? 0.0 : std::min(static_cast<double>(bytes) / static_cast<double>(m.total), 1.0);
    return MemoryKind{std::move(label), bytes, f};
  };
  return {kind(QStringLiteral("Apps"), m.app), kind(QStringLiteral("Comprimida"), m.compressed),
          kind(QStringLiteral("Del sistema"), m.wired), kind(QStringLiteral("Caché"), m.cached)};
}

// The reference is the largest measured folder; unmeasured ones (no bytes yet) are skipped.
double folderFraction(std::uint64_t bytes, const std::vector<WidgetModel::Folder>& folders) {
  std::uint64_t top = 0;
  bool any = false;
  for (const auto& f : folders) {
    if (!f.bytes) continue;
    top = any ? std::max(top, *f.bytes) : *f.bytes;
    any = true;
  }
  // With nothing measured, or a largest of 0, the reference is 1, so the result equals `bytes`.
  // Folders of 2 GB, unmeasured and 500 MB: a 500 MB row gets 0.25.
  const double reference = std::max(any ? static_cast<double>(top) : 1.0, 1.0);
  return static_cast<double>(bytes) / reference;
}

bool offersMeasure(const std::vector<WidgetModel::Folder>& folders, bool measuring) {
  // An empty list always offers measuring, even while a measurement runs.
  if (folders.empty()) return true;
  if (measuring) return false;
  // Otherwise it is offered only when some folder still has no size and nothing is measuring.
  return std::any_of(folders.begin(), folders.end(), [](const auto& f) { return !f.bytes.has_value(); });
}

Tip tip(const SystemSnapshot& s, const std::vector<QuickHealth::Reason>& reasons, std::uint64_t readyBytes) {
  using R = QuickHealth::Reason;
  // openApp tips leave the page at overview and go tips leave the module at tuneup; each kind
  // reads only its own fields.
  auto openApp = [](Module m, bool scan) { return TipRun{TipRun::Kind::openApp, m, scan, WidgetPage::overview}; };
  auto go = [](WidgetPage page) { return TipRun{TipRun::Kind::go, Module::tuneup, false, page}; };
  // Very low and low disk share one tip; a missing boot volume reports 0 bytes left.
  if (holds(reasons, R::veryLowDisk) || holds(reasons, R::lowDisk)) {
    const std::uint64_t available = s.boot ? s.boot->available : 0;
    return {Module::tuneup,
            Module::tuneup,
            QStringLiteral("Te queda poco espacio"),
            QStringLiteral("Quedan ") + ByteFormat::string(available) +
                QStringLiteral(". Una puesta a punto puede recuperar bastante."),
            QStringLiteral("Liberar"),
            openApp(Module::tuneup, true)};
  }
  // The threshold is decimal: 1,000,000,000 bytes or more, not 1 GiB.
  if (readyBytes >= 1'000'000'000ULL) {
    return {Module::cleanup,
            Module::cleanup,
            ByteFormat::string(readyBytes) + QStringLiteral(" listos para limpiar"),
            QStringLiteral("Lo encontraste en el último análisis. Revísalo y limpia en un clic."),
            QStringLiteral("Revisar"),
            openApp(Module::cleanup, false)};
  }
  if (holds(reasons, R::memoryPressure)) {
    return {Module::speed,
            Module::speed,
            QStringLiteral("La memoria va justa"),
            QStringLiteral("Cierra las apps que no uses y todo irá más fluido."),
            QStringLiteral("Ver apps"),
            go(WidgetPage::memory)};
  }
  if (holds(reasons, R::hot)) {
    return {Module::speed,
            Module::speed,
            QStringLiteral("Tu Mac está caliente"),
            QStringLiteral("Alguna app está trabajando mucho. Mira cuál es."),
            QStringLiteral("Ver apps"),
            go(WidgetPage::cpu)};
  }
  if (holds(reasons, R::batteryWorn) && s.battery && s.battery->health) {
    // No artwork module and no button: this tip only informs, so run stays at its default.
    return {std::nullopt,
            Module::cleanup,
            QStringLiteral("La batería se ha desgastado"),
            QStringLiteral("Conserva el ") + wholeNumber(*s.battery->health * 100) +
                QStringLiteral(" % de su capacidad original."),
            std::nullopt,
            TipRun{}};
  }
  return {Module::tuneup,
          Module::tuneup,
          QStringLiteral("Todo en orden"),
          QStringLiteral("Una puesta a punto de vez en cuando lo mantiene así."),
          QStringLiteral("Analizar"),
          openApp(Module::tuneup, true)};
}

// Any other cleanup phase refuses a new scan.
bool scanAllowed(CleanupPhase::Kind phase) {
  using K = CleanupPhase::Kind;
  return phase == K::idle || phase == K::done || phase == K::failed;
}

// Reads the file once per key; the \S filter drops whichever part is empty, so a file with only
// NAME gives just the name and neither gives "".
QString systemName(const QString& osReleasePath) {
  return QStringList{shellValue(osReleasePath, QStringLiteral("NAME")),
                     shellValue(osReleasePath, QStringLiteral("VERSION_ID"))}
      .filter(QRegularExpression(QStringLiteral("\\S")))
      .join(QLatin1Char(' '));
}

QString deviceLine(const std::optional<QString>& computerName, const QString& system) {
  const QString name = computerName.value_or(QStringLiteral("Mac"));
  // An empty system string gives the bare name, with no dangling " · ".
  return system.isEmpty() ? name : name + QStringLiteral(" · ") + system;
}

}  // namespace sorvel::kit::WidgetTexts
