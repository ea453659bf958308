/*
 * Checks the design tokens against fixed numbers: numeric weights map to Qt weight brackets, and
 * each kit type style has a pixel size, a weight and absolute letter spacing. Number-style digits
 * take equal cells, and styleLabel shows text as plain, in its ink, even inside a button. Part
 * states parse only from their exact raw values, and a forced state and an entrance delay are read
 * from the nearest ancestor that sets them. Each module has its own world colours, and the inks
 * have fixed values.
 */
#include "ui/design/tokens.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/design/kit_type.h"

namespace sorvel::design {
namespace {

TEST(Tokens, WeightBracketsAndTypeStyles) {
  struct Row {
    int numeric;
    QFont::Weight weight;
  };
  // Each bracket ends at a value ending in 49: 149 is still Thin and 150 is already ExtraLight,
  // while 650 and everything above it, up to 900, is Bold.
  for (Row r : {Row{100, QFont::Thin}, Row{149, QFont::Thin}, Row{150, QFont::ExtraLight}, Row{249, QFont::ExtraLight},
                Row{250, QFont::Light}, Row{449, QFont::Normal}, Row{450, QFont::Medium}, Row{649, QFont::DemiBold},
                Row{650, QFont::Bold}, Row{900, QFont::Bold}})
    EXPECT_EQ(fontWeight(r.numeric), r.weight) << r.numeric;

  // The seven styles resolve to light, extra-light (the thin bracket),
  // semibold, semibold, regular, medium, medium, at their pixel sizes.
  const std::array<std::pair<int, QFont::Weight>, 7> expected{{{44, QFont::Light},
                                                               {56, QFont::ExtraLight},
                                                               {26, QFont::DemiBold},
                                                               {17, QFont::DemiBold},
                                                               {14, QFont::Normal},
                                                               {13, QFont::Medium},
                                                               {11, QFont::Medium}}};
  // Pairs allKitTypes with `expected` by position, so both must list the seven styles in the same
  // order.
  for (std::size_t i = 0; i < allKitTypes.size(); ++i) {
    const QFont f = kitFont(allKitTypes[i]);
    EXPECT_EQ(f.pixelSize(), expected[i].first);
    EXPECT_EQ(f.weight(), expected[i].second);
    EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
  }
  // Qt keeps letter spacing in 64ths of a pixel.
  EXPECT_NEAR(kitFont(KitType::number).letterSpacing(), -1.0, 1.0 / 64);
  // 0.2 px is 12.8 sixty-fourths, stored as 13/64 ≈ 0.203, which is within the one-step tolerance.
  EXPECT_NEAR(kitFont(KitType::meta).letterSpacing(), 0.2, 1.0 / 64);
  // The typeface is installed, so every machine draws the same letters.
  EXPECT_EQ(QFontInfo(kitFont(KitType::body)).family(), QStringLiteral("Inter"));
}

TEST(Tokens, NumberDigitsTakeEqualCellsDisplayDigitsDoNot) {
  // "1" is the narrowest digit of the typeface: a counting figure must not
  // change width when its digits change.
  EXPECT_DOUBLE_EQ(KitText("111", KitType::number).width(), KitText("888", KitType::number).width());
  // Display digits keep their natural widths, so three narrow "1"s must come out narrower than
  // three "8"s.
  EXPECT_LT(KitText("111", KitType::display).width(), KitText("888", KitType::display).width());
  // Non-digits keep their own widths beside the cells.
  EXPECT_DOUBLE_EQ(KitText("12,4", KitType::number).width(), KitText("80,0", KitType::number).width());
}

TEST(Tokens, StyledLabelsShowMarkupAsPlainText) {
  QLabel label(QStringLiteral("<b>Chrome</b>"));
  styleLabel(&label, KitType::label, Ink::textSecondary);
  // Plain text makes "<b>Chrome</b>" show with its tags as letters rather than in bold.
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.font().pixelSize(), 13);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), Ink::textSecondary);
}

// A label in a button inherits the button's roles; its text still comes out
// in the colour it was styled with, whatever the application's ButtonText.
TEST(Tokens, StyledLabelsInsideButtonsKeepTheirColour) {
  // Keeps the application palette so it can be put back after rendering.
  QPalette app = QApplication::palette();
  QPalette buttonTextBlack = app;
  buttonTextBlack.setColor(QPalette::ButtonText, Qt::black);
  // The palette with black ButtonText is set before the button is made, so the button inherits it.
  QApplication::setPalette(buttonTextBlack);
  QPushButton button;
  button.setFlat(true);
  button.resize(200, 60);
  // Full-block glyphs make most of the label's area ink, giving many coloured pixels to count.
  QLabel label(QStringLiteral("████"), &button);
  styleLabel(&label, KitType::title, QColor(255, 0, 0));
  label.setGeometry(0, 0, 200, 60);
  QImage image(button.size(), QImage::Format_ARGB32);
  // A white background means any near-black pixel can only be the label's text.
  image.fill(Qt::white);
  label.render(&image);
  // Restores the palette once the picture is taken, so later tests see the original one.
  QApplication::setPalette(app);
  int red = 0, black = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60) ++red;
      // Near-black pixels would show the text drawn in ButtonText instead of its own ink.
      if (c.red() < 60 && c.green() < 60) ++black;
    }
  EXPECT_GT(red, 50);
  EXPECT_EQ(black, 0);
}

TEST(Tokens, PartStatesComeOnlyFromTheirExactRawValues) {
  EXPECT_EQ(partStateFromRaw("pressed"), PartState::pressed);
  // The match is case-sensitive, and the empty string gives no state.
  EXPECT_EQ(partStateFromRaw("Pressed"), std::nullopt);
  EXPECT_EQ(partStateFromRaw(""), std::nullopt);
  // Every state round-trips through its raw value.
  for (PartState s : allPartStates) EXPECT_EQ(partStateFromRaw(rawValue(s)), s);
}

TEST(Tokens, InheritedValuesFollowTheParentChain) {
  QWidget page;
  QWidget card(&page);
  QWidget button(&card);
  // With nothing set on any ancestor, the defaults are no forced state and a zero delay.
  EXPECT_EQ(forcedPartState(&button), std::nullopt);
  EXPECT_DOUBLE_EQ(entranceDelay(&button), 0.0);

  setForcedPartState(&page, PartState::hover);
  setEntranceDelay(&page, 0.18);
  EXPECT_EQ(forcedPartState(&button), PartState::hover);
  EXPECT_DOUBLE_EQ(entranceDelay(&button), 0.18);

  // A nearer ancestor wins, and can lift a forced state again.
  setEntranceDelay(&card, 0.5);
  // A nullopt set on the card stops the search there and hides the page's hover from the button;
  // the page itself keeps hover.
  setForcedPartState(&card, std::nullopt);
  EXPECT_DOUBLE_EQ(entranceDelay(&button), 0.5);
  EXPECT_EQ(forcedPartState(&button), std::nullopt);
  EXPECT_EQ(forcedPartState(&page), PartState::hover);
}

TEST(Tokens, EveryModuleHasItsOwnWorld) {
  using kit::Module;
  struct Row {
    Module module;
    unsigned from, to, glow, canvasTop, canvasBottom;
  };
  const Row rows[] = {
      {Module::tuneup, 0x00C2A8, 0x0E5BD8, 0x2EE6D6, 0x0A4A5C, 0x0A1446},
      {Module::cleanup, 0x3DDC97, 0x0F7C6B, 0x6BFFC0, 0x0B4A36, 0x041A14},
      {Module::protection, 0x5B8CFF, 0x1E2A78, 0x8FB0FF, 0x1E2A8A, 0x080B30},
      {Module::speed, 0xFFB547, 0xC2410C, 0xFFD08A, 0x7A2A0A, 0x2A0C05},
      {Module::automation, 0xA78BFA, 0x5B21B6, 0xDDD6FE, 0x3D1A8C, 0x120630},
      {Module::apps, 0x38BDF8, 0x1D4ED8, 0x7DD3FC, 0x0D4590, 0x07163C},
      {Module::clutter, 0xF472B6, 0x7C3AED, 0xF9A8D4, 0x6B1866, 0x200A36},
      {Module::spacemap, 0x22D3EE, 0x0F766E, 0x67E8F9, 0x075A63, 0x031E26},
      {Module::cloud, 0xA5B4FC, 0x4338CA, 0xC7D2FE, 0x33388F, 0x0D0F3A},
      {Module::tools, 0xA3E635, 0x3F6212, 0xD9F99D, 0x365710, 0x111D05},
      {Module::activity, 0xCBD5E1, 0x475569, 0xE2E8F0, 0x323D52, 0x0E121C},
  };
  // The table size must equal the module count, so a module added without a row fails here.
  ASSERT_EQ(std::size(rows), kit::modules::allCases.size());
  for (const Row& r : rows) {
    SCOPED_TRACE(kit::modules::rawValue(r.module).toStdString());
    const WorldColors& w = world(r.module);
    EXPECT_EQ(w.from, QColor::fromRgb(r.from));
    EXPECT_EQ(w.to, QColor::fromRgb(r.to));
    EXPECT_EQ(w.glow, QColor::fromRgb(r.glow));
    EXPECT_EQ(w.canvasTop, QColor::fromRgb(r.canvasTop));
    EXPECT_EQ(w.canvasBottom, QColor::fromRgb(r.canvasBottom));
    for (const Row& other : rows) {
      if (other.module != r.module) {
        // Every world must differ from every other world, not only the neighbouring ones.
        EXPECT_FALSE(world(other.module) == w);
      }
    }
  }
}

TEST(Tokens, InksAreWhitesAtTheirOpacities) {
  // The mask drops the alpha channel, leaving pure white.
  EXPECT_EQ(Ink::textSecondary.rgb() & 0xFFFFFF, 0xFFFFFFu);
  // Alpha is kept in 8 bits, so 0.72 becomes 184/255 ≈ 0.7216, which is inside the 0.002
  // tolerance.
  EXPECT_NEAR(Ink::textSecondary.alphaF(), 0.72, 0.002);
  EXPECT_NEAR(Ink::strokeStrong.alphaF(), 0.24, 0.002);
  EXPECT_EQ(Ink::danger, QColor(0xFF, 0x5A, 0x5F));
  EXPECT_EQ(Ink::canvasDeep, QColor(0x04, 0x06, 0x0F));
  EXPECT_EQ(Palette::healthColor(kit::HealthStatus::excellent), QColor(0x34, 0xD3, 0xFF));
  // The critical health colour is the danger ink itself.
  EXPECT_EQ(Palette::healthColor(kit::HealthStatus::critical), Ink::danger);
}

}  // namespace
}  // namespace sorvel::design
