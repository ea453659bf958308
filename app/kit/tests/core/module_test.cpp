/*
 * Checks the module list: eleven cases in a fixed sidebar order, each with its raw value, title,
 * optional digit shortcut, features and subtitle. It also checks that only an exactly matching raw
 * value parses back to a module. A table of expected rows, indexed in the same order as the list,
 * drives the first test.
 */
#include "kit/core/module.h"

#include <gtest/gtest.h>

#include <QSet>

namespace sorvel::kit {
namespace {

// One expected module. The shortcut is empty for a module without a digit key.
struct ModuleRow {
  Module module;
  const char* raw;
  const char* title;
  std::optional<char> shortcut;
  const char* firstFeature;
};

// The order must match modules::allCases, since rows are compared by index. Digits run 1 to 9,
// then 0, and the eleventh module has none.
const ModuleRow rows[] = {
    {Module::tuneup, "tuneup", "Puesta a punto", '1', "Limpieza de basura"},
    {Module::cleanup, "cleanup", "Limpieza", '2', "Cachés y registros"},
    {Module::protection, "protection", "Protección", '3', "Defensas de macOS"},
    {Module::speed, "speed", "Velocidad", '4', "Elementos de inicio"},
    {Module::automation, "automation", "Automatización", '5', "Recomendados para tu Mac"},
    {Module::apps, "apps", "Aplicaciones", '6', "Desinstalador"},
    {Module::clutter, "clutter", "Desorden", '7', "Duplicados"},
    {Module::spacemap, "spacemap", "Mapa de espacio", '8', "Mapa visual"},
    {Module::cloud, "cloud", "Nube", '9', "iCloud Drive"},
    {Module::tools, "tools", "Herramientas", '0', "Pestañas del navegador"},
    {Module::activity, "activity", "Actividad", std::nullopt, "Espacio liberado"},
};

TEST(Module, ElevenCasesInSidebarOrderWithTheirWords) {
  ASSERT_EQ(modules::allCases.size(), std::size(rows));
  QSet<QString> subtitles;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const ModuleRow& row = rows[i];
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(modules::allCases[i], row.module);
    // position gives a module's index in allCases, so it must agree with the row's index.
    EXPECT_EQ(modules::position(row.module), static_cast<int>(i));
    EXPECT_EQ(modules::rawValue(row.module), QString::fromLatin1(row.raw));
    EXPECT_EQ(modules::fromRawValue(QString::fromLatin1(row.raw)), row.module);
    EXPECT_EQ(modules::title(row.module), QString::fromUtf8(row.title));
    if (row.shortcut) {
      EXPECT_EQ(modules::shortcut(row.module), QChar::fromLatin1(*row.shortcut));
    } else {
      EXPECT_FALSE(modules::shortcut(row.module).has_value());
    }
    const auto features = modules::features(row.module);
    EXPECT_EQ(features[0].text, QString::fromUtf8(row.firstFeature));
    // Every feature needs both a symbol and text, not only the first one.
    for (const ModuleFeature& f : features) EXPECT_FALSE(f.symbol.isEmpty() || f.text.isEmpty());
    EXPECT_TRUE(modules::subtitle(row.module).endsWith(QLatin1Char('.')));
    subtitles.insert(modules::subtitle(row.module));
  }
  // Eleven distinct subtitles means no two modules share one.
  EXPECT_EQ(subtitles.size(), 11);
  EXPECT_EQ(modules::subtitle(Module::spacemap), QString::fromUtf8("Ve de un vistazo qué ocupa tu disco."));
  EXPECT_EQ(modules::features(Module::cloud)[1], (ModuleFeature{QStringLiteral("externaldrive.badge.icloud"),
                                                                QStringLiteral("Google Drive, OneDrive, Dropbox")}));
}

TEST(Module, OnlyTheExactRawValueNamesAModule) {
  // Changed case, surrounding or inner spaces, a dash, the empty string and a digit all fail.
  // Nothing is trimmed or case-folded.
  for (const char* text : {"Spacemap", "SPACEMAP", " spacemap", "spacemap ", "space map", "", "tune-up", "0"}) {
    EXPECT_FALSE(modules::fromRawValue(QString::fromLatin1(text)).has_value()) << text;
  }
}

}  // namespace
}  // namespace sorvel::kit
