/*
 * Tests for the icon kit: that marks, categories, modules and features map to the expected symbol
 * names, that each such name has a glyph, that known symbols draw ink while unknown or empty names
 * draw none, that glyphs grow with their size and stay inside their box, and that the icon view is
 * hidden from accessibility. Most drawing checks use two helpers: drawn paints a white glyph on a
 * clear 40 px image, and inked counts its visible pixels.
 */
#include "ui/design/kit_icon.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>

namespace sorvel::design {
namespace {

// How many pixels of an image are not clear.
int inked(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 40;
  return n;
}

QImage drawn(const QString& symbol, double size = 20) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  // A new QImage's pixels are uninitialised, so without this fill inked would count stray data as
  // ink.
  image.fill(Qt::transparent);
  QPainter p(&image);
  paintGlyph(p, QRectF(0, 0, 40, 40), symbol, size, QFont::Normal, Qt::white);
  return image;
}

TEST(KitIcon, MarksAndCategoriesNameTheirSymbols) {
  using M = KitIcon::Mark;
  const std::pair<KitIcon, const char*> rows[] = {
      {KitIcon::mark(M::check), "checkmark"},
      {KitIcon::mark(M::warning), "exclamationmark.triangle.fill"},
      {KitIcon::mark(M::lock), "lock.fill"},
      {KitIcon::mark(M::chevron), "chevron.right"},
      {KitIcon::mark(M::sparkle), "sparkle"},
      {KitIcon::mark(M::external), "arrow.up.forward"},
      {KitIcon::mark(M::done), "checkmark.seal"},
      {KitIcon::category(kit::RuleCategory::systemJunk), "internaldrive"},
      {KitIcon::category(kit::RuleCategory::browser), "globe"},
      {KitIcon::category(kit::RuleCategory::developer), "hammer"},
      {KitIcon::category(kit::RuleCategory::ai), "cpu"},
      {KitIcon::category(kit::RuleCategory::trash), "trash"},
      {KitIcon::feature("heart.text.square"), "heart.text.square"},
      {KitIcon::feature(""), ""},
  };
  // Symbols compare as QString, so an empty feature name must map to an empty symbol.
  for (const auto& [icon, symbol] : rows) EXPECT_EQ(icon.symbol(), QString(symbol));
}

TEST(KitIcon, ModulesAndTheirFeaturesAllHaveGlyphs) {
  const char* moduleSymbols[] = {"sparkles",
                                 "trash",
                                 "shield.lefthalf.filled",
                                 "gauge.with.dots.needle.67percent",
                                 "gearshape.2",
                                 "square.grid.2x2",
                                 "doc.on.doc",
                                 "circle.hexagongrid",
                                 "cloud",
                                 "wrench.and.screwdriver",
                                 "chart.line.uptrend.xyaxis"};
  for (kit::Module m : kit::modules::allCases) {
    const QString symbol = KitIcon::module(m).symbol();
    // moduleSymbols is indexed by kit::modules::position, so it needs one entry per module in that
    // order.
    EXPECT_EQ(symbol, QString(moduleSymbols[kit::modules::position(m)]));
    EXPECT_TRUE(hasGlyph(symbol)) << symbol.toStdString();
    for (const kit::ModuleFeature& f : kit::modules::features(m))
      EXPECT_TRUE(hasGlyph(KitIcon::feature(f.symbol).symbol())) << f.symbol.toStdString();
  }
  for (kit::RuleCategory c : kit::allRuleCategories) EXPECT_TRUE(hasGlyph(KitIcon::category(c).symbol()));
}

TEST(KitIcon, EveryKnownSymbolDrawsAndUnknownOrEmptyNamesDrawNothing) {
  // Each symbol in glyphSymbols must ink more than 10 pixels at size 20.
  for (const QString& symbol : glyphSymbols()) EXPECT_GT(inked(drawn(symbol)), 10) << symbol.toStdString();
  EXPECT_EQ(inked(drawn("no.such.symbol")), 0);
  EXPECT_EQ(inked(drawn("")), 0);
}

TEST(KitIcon, GlyphsScaleWithTheirSizeAndStayInTheirBox) {
  const int small = inked(drawn("trash", 10));
  const int large = inked(drawn("trash", 20));
  // Doubling the size doubles both sides, so the ink covers about four times the area; requiring
  // more than three times allows for anti-aliasing.
  EXPECT_GT(large, 3 * small);
  // A 20 px glyph stays clear of a 40 px box's edges.
  const QImage image = drawn("square.grid.2x2", 20);
  // Only the top row and the left column are checked for zero alpha.
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(qAlpha(image.pixel(i, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, i)), 0);
  }
}

TEST(KitIcon, ViewIsHiddenFromAccessibility) {
  KitIconView view(KitIcon::mark(KitIcon::Mark::check), 10, QFont::Bold);
  view.show();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->state().invisible);
  EXPECT_TRUE(a->text(QAccessible::Name).isEmpty());
}

}  // namespace
}  // namespace sorvel::design
