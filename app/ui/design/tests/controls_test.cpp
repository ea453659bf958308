#include "ui/design/controls.h"

#include <gtest/gtest.h>

#include <QTest>

#include "kit/core/file_reveal.h"
#include "kit/core/motion_preference.h"
#include "ui/design/kit_type.h"
#include "ui/design/reveal_button.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::accessibleTexts;
using testing::distance;
using testing::grabAt;

TEST(RoundCheckbox, MarkOrLabelClickTogglesAndTheValueFollows) {
  RoundCheckbox box(QStringLiteral("Cachés del sistema"), WorldPalette::cleanup);
  box.resize(box.sizeHint());
  box.show();
  box.setChecked(true);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&box);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Cachés del sistema"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Marcado"));

  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, box.height() / 2));  // the mark
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Sin marcar"));
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 5, box.height() / 2));  // the label
  EXPECT_TRUE(box.isChecked());
  EXPECT_FALSE(a->state().invisible);
  EXPECT_TRUE(a->state().checked);
}

TEST(RoundCheckbox, OnOffAndDisabledLooks) {
  RoundCheckbox box(QString(), WorldPalette::cleanup);
  const QSize size(20, 20);
  EXPECT_EQ(box.sizeHint(), size);
  // Off: a thin ring, a clear middle.
  QImage off = grabAt(box, size);
  EXPECT_LT(distance(off.pixelColor(10, 10), Palette::night950), 4);
  EXPECT_GT(off.pixelColor(10, 1).lightness(), 60);

  // On: the world gradient fills the circle (from top-left to bottom-right)
  // with the white check in the middle.
  box.setChecked(true);
  QImage on = grabAt(box, size);
  EXPECT_LT(distance(on.pixelColor(5, 5), WorldPalette::cleanup.from), 40);
  EXPECT_LT(distance(on.pixelColor(15, 15), WorldPalette::cleanup.to), 40);
  int white = 0;
  for (int y = 6; y < 14; ++y)
    for (int x = 6; x < 14; ++x) white += on.pixelColor(x, y).lightness() > 230;
  EXPECT_GT(white, 4);

  // Disabled: the same mark at 0.4 opacity over the canvas, and no toggling.
  box.setEnabled(false);
  QImage dim = grabAt(box, size);
  const QColor full = on.pixelColor(5, 5), faded = dim.pixelColor(5, 5);
  const QColor expected = QColor::fromRgbF(static_cast<float>(0.4 * full.redF() + 0.6 * Palette::night950.redF()),
                                           static_cast<float>(0.4 * full.greenF() + 0.6 * Palette::night950.greenF()),
                                           static_cast<float>(0.4 * full.blueF() + 0.6 * Palette::night950.blueF()));
  EXPECT_LT(distance(faded, expected), 6);
  box.show();
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(box.isChecked());
}

TEST(PillButton, OneWordPillKeepsItsMinimumAndPressedBeatsHover) {
  PillButton pill(QStringLiteral("Limpiar"), WorldPalette::cleanup);
  pill.resize(pill.sizeHint());
  pill.show();
  EXPECT_EQ(pill.pillRect().size(), QSizeF(220, 44));
  const QPointF centre = pill.pillRect().center();
  const double y = centre.y();
  const double left = pill.pillRect().left();

  testing::hover(pill, centre);
  QImage hovered = grabAt(pill);
  EXPECT_TRUE(pill.hovering());
  EXPECT_DOUBLE_EQ(pill.scale(), 1.02);

  QTest::mousePress(&pill, Qt::LeftButton, {}, centre.toPoint());
  QImage pressed = grabAt(pill);
  EXPECT_DOUBLE_EQ(pill.scale(), 0.97);
  // 0.97 of 220 pulls the left end in by 3.3 px: 2 px inside the resting
  // edge is pill colour when hovered, shadow-dark when pressed.
  const QPoint probe(static_cast<int>(left + 2), static_cast<int>(y));
  EXPECT_LT(distance(hovered.pixelColor(probe), WorldPalette::cleanup.from), 60);
  EXPECT_GT(distance(pressed.pixelColor(probe), WorldPalette::cleanup.from), 100);

  QTest::mouseRelease(&pill, Qt::LeftButton, {}, centre.toPoint());
  grabAt(pill);
  EXPECT_DOUBLE_EQ(pill.scale(), 1.02);
  testing::unhover(pill);
  grabAt(pill);
  EXPECT_DOUBLE_EQ(pill.scale(), 1.0);

  // Only the capsule is the button: its corner box is not.
  int clicks = 0;
  QObject::connect(&pill, &QAbstractButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(&pill, Qt::LeftButton, {}, (pill.pillRect().topLeft() + QPointF(2, 2)).toPoint());
  QTest::mouseClick(&pill, Qt::LeftButton, {}, centre.toPoint());
  EXPECT_EQ(clicks, 1);

  EXPECT_TRUE(accessibleTexts(pill).contains(QStringLiteral("Limpiar")));
}

TEST(PillButton, DisabledPillIsDimAndIgnoresPresses) {
  PillButton pill(QStringLiteral("Limpiar"), WorldPalette::cleanup);
  pill.resize(pill.sizeHint());
  pill.show();
  const QPoint centre = pill.pillRect().center().toPoint();
  const QColor lit = grabAt(pill).pixelColor(centre.x() - 100, centre.y() + 10);
  pill.setEnabled(false);
  int clicks = 0;
  QObject::connect(&pill, &QAbstractButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(&pill, Qt::LeftButton, {}, centre);
  EXPECT_EQ(clicks, 0);
  const QColor dim = grabAt(pill).pixelColor(centre.x() - 100, centre.y() + 10);
  EXPECT_NEAR(dim.greenF(), 0.4 * lit.greenF() + 0.6 * Palette::night950.greenF(), 0.03);
  EXPECT_DOUBLE_EQ(pill.scale(), 1.0);
}

TEST(PillButton, LongerLabelsGrowThePill) {
  PillButton pill(QStringLiteral("Revisar y limpiar todo lo seleccionado ahora"), WorldPalette::cleanup);
  pill.resize(pill.sizeHint());
  EXPECT_GT(pill.pillRect().width(), 220);
  EXPECT_EQ(pill.pillRect().height(), 44);
}

TEST(LinkButton, PressedWithoutHoverShowsTheSelectedFillAndAFadedOneIsFainter) {
  LinkButton link(QStringLiteral("Ver detalles"));
  link.resize(link.sizeHint());
  link.show();
  EXPECT_EQ(link.height(), 28);
  const QPoint inside(link.width() / 2, 4);  // above the text, inside the capsule
  const QColor rest = grabAt(link).pixelColor(inside);
  QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(link.width() / 2, 14));
  const QColor pressed = grabAt(link).pixelColor(inside);
  QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(link.width() / 2, 14));
  // White at 0.16 over the canvas against white at 0.06.
  auto over = [](double alpha) { return static_cast<int>(std::lround(alpha * 255 + (1 - alpha) * 0x04)); };
  EXPECT_NEAR(rest.red(), over(0.06), 2);
  EXPECT_NEAR(pressed.red(), over(0.16), 2);
  EXPECT_FALSE(link.hovering());
  // Faded with its row: the capsule and the label at 0.6.
  link.setOpacity(0.6);
  EXPECT_NEAR(grabAt(link).pixelColor(inside).red(), over(0.06 * 0.6), 2);
}

// A link asks for its whole label and takes no less; one that may be cut,
// given less, keeps its capsule's padding and cuts its label at its end,
// and still reads its whole label to assistive technology.
TEST(LinkButton, OnlyACuttableLinkCutsItsLabelAtItsEnd) {
  const QString label = QStringLiteral("Cerrar Gestor de copias de seguridad familiares");
  LinkButton link(label);
  EXPECT_EQ(link.minimumSizeHint(), link.sizeHint());
  EXPECT_EQ(link.shownText(), label);
  link.setCuttable();
  EXPECT_LT(link.minimumSizeHint().width(), 60);
  link.resize(160, 28);
  link.show();
  grabAt(link, link.size());
  const QString shown = link.shownText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && label.startsWith(shown.chopped(1))) << shown.toStdString();
  EXPECT_LE(KitText(shown, KitType::label).width(), link.width() - 2 * LinkButton::padding);
  EXPECT_TRUE(accessibleTexts(link).contains(label));
  // Given its whole width it shows its whole label.
  link.resize(link.sizeHint());
  EXPECT_EQ(link.shownText(), label);
}

// A file row's magnifier, seen only under the pointer, is seen whole while
// it holds the keyboard focus, its row not hovered: the control the keys
// act on is drawn. The focus gone, it is not drawn again.
TEST(RevealButton, WithTheKeyboardFocusTheMagnifierIsDrawn) {
  struct Shows : kit::FileRevealer {
    Shows() { install(this); }
    ~Shows() override { install(nullptr); }
    void reveal(const QString&) override {}
  } files;
  QWidget row;
  auto* magnifier = new RevealButton(&row, [] { return 0.0; });
  magnifier->setGeometry(10, 10, 20, 20);
  testing::showActive(row, QSize(40, 40));
  const auto drawn = [&] {
    const QImage picture = grabAt(*magnifier, magnifier->size());
    int away = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (distance(picture.pixelColor(x, y), Palette::night950) > 30) ++away;
    return away;
  };
  magnifier->clearFocus();  // which the window gave it as it became active
  EXPECT_EQ(drawn(), 0);
  magnifier->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(magnifier->hasFocus());
  EXPECT_DOUBLE_EQ(magnifier->shown(), 1);
  EXPECT_GT(drawn(), 8);
  magnifier->clearFocus();
  EXPECT_EQ(drawn(), 0);
}

TEST(Controls, ReduceMotionJumpsHoverAndPress) {
  kit::MotionPreference* before = &kit::MotionPreference::current();
  kit::FixedMotionPreference reduce(true);
  kit::MotionPreference::install(&reduce);
  PillButton pill(QStringLiteral("Limpiar"), WorldPalette::cleanup);
  pill.resize(pill.sizeHint());
  testing::hover(pill, pill.pillRect().center());
  EXPECT_DOUBLE_EQ(pill.scale(), 1.02);  // without any animation step
  EXPECT_TRUE(Animator::instance().idle());
  kit::MotionPreference::install(before);
}

}  // namespace
}  // namespace sorvel::design
