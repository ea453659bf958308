#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"

#include <QFontInfo>
#include <QPainter>
#include <QImage>

#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

TEST(Tokens, WeightBracketsAndTypeStyles) {
  struct Row {
    int numeric;
    QFont::Weight weight;
  };
  for (Row r : {Row{100, QFont::Thin}, Row{149, QFont::Thin}, Row{150, QFont::ExtraLight},
                Row{249, QFont::ExtraLight}, Row{250, QFont::Light}, Row{449, QFont::Normal},
                Row{450, QFont::Medium}, Row{649, QFont::DemiBold}, Row{650, QFont::Bold},
                Row{900, QFont::Bold}})
    EXPECT_EQ(fontWeight(r.numeric), r.weight) << r.numeric;

  // The seven styles resolve to light, extra-light (the design's thin),
  // semibold, semibold, regular, medium, medium, at their pixel sizes.
  const std::array<std::pair<int, QFont::Weight>, 7> expected{{{44, QFont::Light},
                                                              {56, QFont::ExtraLight},
                                                              {26, QFont::DemiBold},
                                                              {17, QFont::DemiBold},
                                                              {14, QFont::Normal},
                                                              {13, QFont::Medium},
                                                              {11, QFont::Medium}}};
  for (std::size_t i = 0; i < allKitTypes.size(); ++i) {
    const QFont f = kitFont(allKitTypes[i]);
    EXPECT_EQ(f.pixelSize(), expected[i].first);
    EXPECT_EQ(f.weight(), expected[i].second);
    EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
  }
  // Qt keeps letter spacing in 64ths of a pixel.
  EXPECT_NEAR(kitFont(KitType::number).letterSpacing(), -1.0, 1.0 / 64);
  EXPECT_NEAR(kitFont(KitType::meta).letterSpacing(), 0.2, 1.0 / 64);
  // The typeface is installed, so every machine draws the same letters.
  EXPECT_EQ(QFontInfo(kitFont(KitType::body)).family(), QStringLiteral("Inter"));
}

TEST(Tokens, NumberDigitsTakeEqualCellsDisplayDigitsDoNot) {
  // "1" is the narrowest digit of the typeface: a counting figure must not
  // change width when its digits change.
  EXPECT_DOUBLE_EQ(KitText("111", KitType::number).width(), KitText("888", KitType::number).width());
  EXPECT_LT(KitText("111", KitType::display).width(), KitText("888", KitType::display).width());
  // Non-digits keep their own widths beside the cells.
  EXPECT_DOUBLE_EQ(KitText("12,4", KitType::number).width(), KitText("80,0", KitType::number).width());
}

TEST(Tokens, PartStatesComeOnlyFromTheirExactRawValues) {
  EXPECT_EQ(partStateFromRaw("pressed"), PartState::pressed);
  EXPECT_EQ(partStateFromRaw("Pressed"), std::nullopt);
  EXPECT_EQ(partStateFromRaw(""), std::nullopt);
  for (PartState s : allPartStates) EXPECT_EQ(partStateFromRaw(rawValue(s)), s);
}

TEST(Tokens, InheritedValuesFollowTheParentChain) {
  QWidget page;
  QWidget card(&page);
  QWidget button(&card);
  EXPECT_EQ(forcedPartState(&button), std::nullopt);
  EXPECT_DOUBLE_EQ(entranceDelay(&button), 0.0);

  setForcedPartState(&page, PartState::hover);
  setEntranceDelay(&page, 0.18);
  EXPECT_EQ(forcedPartState(&button), PartState::hover);
  EXPECT_DOUBLE_EQ(entranceDelay(&button), 0.18);

  // A nearer ancestor wins, and can lift a forced state again.
  setEntranceDelay(&card, 0.5);
  setForcedPartState(&card, std::nullopt);
  EXPECT_DOUBLE_EQ(entranceDelay(&button), 0.5);
  EXPECT_EQ(forcedPartState(&button), std::nullopt);
  EXPECT_EQ(forcedPartState(&page), PartState::hover);
}

TEST(Tokens, InksAreWhitesAtTheirOpacities) {
  EXPECT_EQ(Ink::textSecondary.rgb() & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NEAR(Ink::textSecondary.alphaF(), 0.72, 0.002);
  EXPECT_NEAR(Ink::strokeStrong.alphaF(), 0.24, 0.002);
  EXPECT_EQ(Ink::danger, QColor(0xFF, 0x5A, 0x5F));
  EXPECT_EQ(Ink::canvasDeep, QColor(0x04, 0x06, 0x0F));
}

}  // namespace
}  // namespace sorvel::design
