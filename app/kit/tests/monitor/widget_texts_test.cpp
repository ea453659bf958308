// What the widget's pages say about canned snapshots: the tip's rules in
// order, the tiles' texts and tones, the row figures, the folder card's
// offer to measure, and the device line from the computer's name and the
// system's file.
#include "kit/monitor/widget_texts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "kit/core/byte_format.h"

namespace sorvel::kit::WidgetTexts {
namespace {

using R = QuickHealth::Reason;

SystemSnapshot withBoot(std::uint64_t total, std::uint64_t available) {
  SystemSnapshot s;
  s.boot = VolumeStats{QStringLiteral("Macintosh HD"), QStringLiteral("/"), total, available, false};
  return s;
}

SystemSnapshot withBattery(BatteryStats b) {
  SystemSnapshot s;
  s.battery = b;
  return s;
}

TEST(WidgetTip, RulesApplyInOrderAndTheFirstWins) {
  BatteryStats worn;
  worn.percent = 80;
  worn.health = 0.734;
  BatteryStats unknownHealth;
  unknownHealth.percent = 80;
  struct Case {
    const char* what;
    SystemSnapshot snapshot;
    std::vector<R> reasons;
    std::uint64_t ready;
    QString title;
    std::optional<QString> action;
    TipRun run;
  };
  const TipRun freeSpace{TipRun::Kind::openApp, Module::tuneup, true, WidgetPage::overview};
  const TipRun review{TipRun::Kind::openApp, Module::cleanup, false, WidgetPage::overview};
  const TipRun memoryPage{TipRun::Kind::go, Module::tuneup, false, WidgetPage::memory};
  const TipRun cpuPage{TipRun::Kind::go, Module::tuneup, false, WidgetPage::cpu};
  const Case cases[] = {
      {"low disk beats all",
       withBoot(500e9, 20e9),
       {R::memoryPressure, R::lowDisk},
       5'000'000'000,
       "Te queda poco espacio",
       "Liberar",
       freeSpace},
      {"very low disk", {}, {R::veryLowDisk}, 0, "Te queda poco espacio", "Liberar", freeSpace},
      {"just below a billion falls to heat", {}, {R::hot}, 999'999'999, "Tu Mac está caliente", "Ver apps", cpuPage},
      {"a billion ready",
       {},
       {R::hot},
       1'000'000'000,
       ByteFormat::string(1'000'000'000) + " listos para limpiar",
       "Revisar",
       review},
      {"memory before heat, in any order",
       {},
       {R::hot, R::memoryPressure},
       0,
       "La memoria va justa",
       "Ver apps",
       memoryPage},
      {"worn battery", withBattery(worn), {R::batteryWorn}, 0, "La batería se ha desgastado", std::nullopt, TipRun{}},
      {"worn without a health figure falls through",
       withBattery(unknownHealth),
       {R::batteryWorn},
       0,
       "Todo en orden",
       "Analizar",
       freeSpace},
      {"worn without a battery falls through", {}, {R::batteryWorn}, 0, "Todo en orden", "Analizar", freeSpace},
      {"nothing to say", {}, {}, 0, "Todo en orden", "Analizar", freeSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tip t = tip(c.snapshot, c.reasons, c.ready);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.action, c.action);
    EXPECT_EQ(t.run, c.run);
  }
  EXPECT_EQ(tip(withBoot(500e9, 20e9), {R::lowDisk}, 0).body,
            "Quedan " + ByteFormat::string(20'000'000'000) + ". Una puesta a punto puede recuperar bastante.");
  EXPECT_EQ(tip({}, {R::lowDisk}, 0).body, "Quedan 0 B. Una puesta a punto puede recuperar bastante.");
  const Tip battery = tip(withBattery(worn), {R::batteryWorn}, 0);
  EXPECT_EQ(battery.body, "Conserva el 73 % de su capacidad original.");
  EXPECT_EQ(battery.art, std::nullopt);
  EXPECT_EQ(battery.world, Module::cleanup);
}

TEST(WidgetTip, ScanStartsOnlyFromARestingSession) {
  using K = CleanupPhase::Kind;
  EXPECT_TRUE(scanAllowed(K::idle));
  EXPECT_TRUE(scanAllowed(K::done));
  EXPECT_TRUE(scanAllowed(K::failed));
  EXPECT_FALSE(scanAllowed(K::scanning));
  EXPECT_FALSE(scanAllowed(K::results));
  EXPECT_FALSE(scanAllowed(K::cleaning));
}

TEST(WidgetTiles, TextsAndTonesOfCannedSnapshots) {
  SystemSnapshot s = withBoot(500'000'000'000, 100'000'000'000);
  s.memory = {16, 5, 2, 1, 6, MemoryPressure::warning};
  s.cpu = {0.125, 8, ThermalLevel::serious};
  s.network = {1500, 2'500'000};
  EXPECT_EQ(diskTile(s), (Tile{"Macintosh HD", "internaldrive", Module::spacemap, "100 GB", 1e11, "libres de 500 GB",
                               Tone::secondary, WidgetPage::disk}));
  EXPECT_EQ(diskTile({}).title, "Disco");
  EXPECT_EQ(diskTile({}).value, "0 B");
  const Tile memory = memoryTile(s);
  EXPECT_EQ(memory.value, "50 %");
  EXPECT_EQ(memory.detail, "Presión alta");
  EXPECT_EQ(memory.detailTone, Tone::warning);
  const Tile cpu = cpuTile(s);
  EXPECT_EQ(cpu.value, "13 %");
  EXPECT_EQ(cpu.detail, "Caliente");
  EXPECT_EQ(cpu.detailTone, Tone::warning);
  s.cpu.load = 0.124;
  EXPECT_EQ(cpuTile(s).value, "12 %");
  const Tile net = networkTile(s);
  EXPECT_EQ(net.value, "↓ 2,5 MB/s");
  EXPECT_EQ(net.detail, "↑ 1,5 KB/s");
  EXPECT_EQ(net.opens, std::nullopt);

  EXPECT_EQ(batteryTile({}), (Tile{"Energía", "powerplug", Module::cleanup, "Corriente", 0, "Este Mac no tiene batería",
                                   Tone::secondary, std::nullopt}));
  struct BatteryCase {
    bool charging, onPower;
    std::optional<int> minutes;
    QString detail;
  };
  const BatteryCase batteries[] = {
      {true, true, 45, "Cargando · " + ByteFormat::duration(45)},
      {true, true, std::nullopt, "Cargando"},
      {false, true, 30, "Conectada a la corriente"},
      {false, false, 130, ByteFormat::duration(130) + " restantes"},
      {false, false, std::nullopt, "Con batería"},
  };
  for (const auto& c : batteries) {
    BatteryStats b;
    b.percent = 64;
    b.isCharging = c.charging;
    b.onPower = c.onPower;
    b.minutesRemaining = c.minutes;
    const Tile t = batteryTile(withBattery(b));
    EXPECT_EQ(t.detail, c.detail);
    EXPECT_EQ(t.value, "64 %");
    EXPECT_EQ(t.symbol, c.charging ? "battery.100percent.bolt" : "battery.75percent");
  }

  EXPECT_EQ(devicesTile({}).value, "Ninguno");
  EXPECT_EQ(devicesTile({}).opens, std::nullopt);
  SystemSnapshot d;
  d.external = {{"Copias", "/media/a", 64'000'000'000, 12'000'000'000, true}};
  EXPECT_EQ(devicesTile(d).detail, "12,0 GB libres");
  EXPECT_EQ(devicesTile(d).opens, WidgetPage::devices);
  d.external.push_back({"Fotos", "/media/b", 1, 1, false});
  d.external.push_back({"Música", "/media/c", 1, 1, false});
  EXPECT_EQ(devicesTile(d).value, "Copias");
  EXPECT_EQ(devicesTile(d).detail, "y 2 más");
  EXPECT_EQ(devicesTile(d).numeric, 3);

  EXPECT_EQ(openTooltip("Memoria"), "Ver detalles de memoria");
  EXPECT_EQ(openAccessibleName("Memoria"), "Detalles de Memoria");
}

TEST(WidgetTiles, BatteryFootWarnsAtTwentyOnBatteryAndBelowEightyHealth) {
  BatteryStats b;
  b.percent = 20;
  EXPECT_TRUE(batteryFoot(b).lowWarning);
  b.onPower = true;
  EXPECT_FALSE(batteryFoot(b).lowWarning);
  b.onPower = false;
  b.percent = 21;
  EXPECT_FALSE(batteryFoot(b).lowWarning);
  EXPECT_EQ(batteryFoot(b).health, std::nullopt);
  b.health = 0.79;
  EXPECT_EQ(batteryFoot(b).health, "Salud 79 %");
  EXPECT_TRUE(batteryFoot(b).healthWarning);
  b.health = 0.8;
  EXPECT_EQ(batteryFoot(b).health, "Salud 80 %");
  EXPECT_FALSE(batteryFoot(b).healthWarning);
}

TEST(WidgetTexts, FiguresLabelsAndCeilings) {
  EXPECT_EQ(percent(0.424), "42 %");
  EXPECT_EQ(percent(0.125), "13 %");
  EXPECT_EQ(percent(0.004), "0 %");
  EXPECT_EQ(healthLabel(HealthStatus::attention, 55), "Salud Requiere atención, 55 de 100");
  EXPECT_EQ(connectedCount(0), std::nullopt);
  EXPECT_EQ(connectedCount(1), "1 conectado");
  EXPECT_EQ(connectedCount(3), "3 conectados");
  EXPECT_EQ(networkCeiling(std::vector<double>(40, 0), std::vector<double>(40, 100)), 2048);
  std::vector<double> down(40, 0);
  down[7] = 1e6;
  EXPECT_EQ(networkCeiling(std::vector<double>(40, 0), down), 1e6);

  ProcessUsage a, b;
  a.memory = 2'000'000'000;
  b.memory = 500'000'000;
  EXPECT_DOUBLE_EQ(memoryFigure(b, a).fraction, 0.25);
  EXPECT_DOUBLE_EQ(memoryFigure(a, a).fraction, 1);
  ProcessUsage none;
  EXPECT_DOUBLE_EQ(memoryFigure(none, none).fraction, 0);
  a.cpuPercent = 40;
  b.cpuPercent = 10;
  EXPECT_EQ(cpuFigure(a, a), (RowFigure{"40 %", 0.4}));
  EXPECT_DOUBLE_EQ(cpuFigure(b, a).fraction, 0.1);
  ProcessUsage busy;
  busy.cpuPercent = 250;
  EXPECT_DOUBLE_EQ(cpuFigure(busy, busy).fraction, 1);
  EXPECT_DOUBLE_EQ(cpuFigure(a, busy).fraction, 0.16);

  MemoryStats m{0, 5, 2, 1, 6, MemoryPressure::normal};
  for (const MemoryKind& k : memoryKinds(m)) EXPECT_EQ(k.fraction, 0);
  m.total = 10;
  m.cached = 40;
  const auto kinds = memoryKinds(m);
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[0].label, "Apps");
  EXPECT_EQ(kinds[1].label, "Comprimida");
  EXPECT_DOUBLE_EQ(kinds[1].fraction, 0.1);
  EXPECT_EQ(kinds[2].label, "Del sistema");
  EXPECT_EQ(kinds[3].label, "Caché");
  EXPECT_DOUBLE_EQ(kinds[3].fraction, 1);
}

TEST(WidgetTexts, FolderCardOffersMeasureForEmptyAndCutShortLists) {
  using F = WidgetModel::Folder;
  const std::vector<F> measured{{"Biblioteca", "/h/L", 61'400'000'000},
                                {"Películas", "/h/M", 38'200'000'000},
                                {"Escritorio", "/h/D", 840'000'000}};
  EXPECT_DOUBLE_EQ(folderFraction(61'400'000'000, measured), 1);
  EXPECT_NEAR(folderFraction(38'200'000'000, measured), 0.622, 0.001);
  EXPECT_NEAR(folderFraction(840'000'000, measured), 0.0137, 0.0001);
  const std::vector<F> partial{{"Documentos", "/h/Doc", 5}, {"Descargas", "/h/Dl", std::nullopt}};
  EXPECT_DOUBLE_EQ(folderFraction(5, {{"Documentos", "/h/Doc", std::nullopt}}), 5);  // reference 1 when none measured

  EXPECT_TRUE(offersMeasure({}, false));
  EXPECT_TRUE(offersMeasure({}, true));
  EXPECT_FALSE(offersMeasure(measured, false));
  EXPECT_FALSE(offersMeasure(partial, true));  // measuring: spinners, no button
  EXPECT_TRUE(offersMeasure(partial, false));  // cut short: measure again
}

TEST(WidgetTexts, DeviceLineFromTheComputersNameAndTheSystemsFile) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return dir.filePath(name);
  };
  const QString os = write("os-release",
                           "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                           "VERSION_ID=\"12\"\nID=debian\n");
  const QString noVersion = write("no-version", "NAME='Arch Linux'\nID=arch\n");
  const QString missing = dir.filePath("absent");
  EXPECT_EQ(systemName(os), "Debian GNU/Linux 12");
  EXPECT_EQ(systemName(noVersion), "Arch Linux");
  EXPECT_EQ(systemName(missing), "");
  EXPECT_EQ(deviceLine(QStringLiteral("estudio"), systemName(os)), "estudio · Debian GNU/Linux 12");
  EXPECT_EQ(deviceLine(std::nullopt, systemName(os)), "Mac · Debian GNU/Linux 12");
  EXPECT_EQ(deviceLine(QStringLiteral("estudio"), systemName(missing)), "estudio");
}

}  // namespace
}  // namespace sorvel::kit::WidgetTexts
