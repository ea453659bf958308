/*
 * Tests the SegmentedPills row through a Picker that builds two pills, shows them at their size
 * hint and settles every animation, so each test starts with the background at rest on the first
 * pill. Layout checks measure each pill against its KitText label width plus 24 px. A tap reports
 * its value through the callback recorded in `written`, while setSelection moves the background
 * without calling it. The sliding background runs on Animator: tests move testClock, call tick to
 * sample it part way, and call finishAll to land it.
 */
#include "ui/design/segmented_pills.h"

#include <gtest/gtest.h>

#include <QTest>

#include "ui/design/kit_type.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::distance;
using testing::grabAt;

using testing::testClock;

// `other` has no pill, so selecting it leaves nothing chosen.
enum class Tab { large, duplicates, other };

struct Picker {
  std::vector<Tab> written;
  // The callback appends every value it is given, so a repeated tap shows up as a second entry.
  SegmentedPills<Tab> pills{{{Tab::large, QStringLiteral("Grandes y antiguos (3)")},
                             {Tab::duplicates, QStringLiteral("Duplicados (12)")}},
                            Tab::large,
                            [this](const Tab& tab) { written.push_back(tab); }};
  // Without finishAll the background could still be moving when a test first reads it.
  Picker() {
    pills.resize(pills.sizeHint());
    pills.show();
    Animator::instance().finishAll();
  }
  void tap(int index) { QTest::mouseClick(pills.pill(index), Qt::LeftButton); }
  // Reads the accessibility selected state, which must follow chosenIndex after taps, outside
  // changes and a value with no pill.
  bool selectedForAssistance(int index) {
    return QAccessible::queryAccessibleInterface(pills.pill(index))->state().selected;
  }
};

TEST(SegmentedPills, PillsAreTheirWholeTitlesInOneCapsule) {
  Picker picker;
  const SegmentedPills<Tab>& pills = picker.pills;
  ASSERT_EQ(pills.count(), 2);
  // Pills start at the inset and each next one sits 4 px past the previous one's right edge.
  double x = SegmentedPillsView::inset;
  for (int i = 0; i < 2; ++i) {
    const QRect frame = pills.pill(i)->geometry();
    // The frame may round up but by less than a pixel: with an ideal of 120.3 the width must be
    // 121.
    const double ideal = KitText(pills.pill(i)->text(), KitType::label).width() + 24;
    EXPECT_GE(frame.width(), ideal);
    EXPECT_LT(frame.width(), ideal + 1);
    EXPECT_EQ(frame.height(), 32);
    EXPECT_EQ(frame.top(), 4);
    EXPECT_NEAR(frame.left(), x, 0.5);
    x += frame.width() + 4;
  }
  // After two pills x is inset + w0 + 4 + w1 + 4, so the hint leaves 4 px after the last pill; the
  // height of 40 is 4 + 32 + 4.
  EXPECT_EQ(pills.sizeHint(), QSize(static_cast<int>(x), 40));

  // A longer title widens its pill and the row instead of being cut.
  SegmentedPills<Tab> longer({{Tab::large, QStringLiteral("Grandes y antiguos (3.456)")},
                              {Tab::duplicates, QStringLiteral("Duplicados (12)")}},
                             Tab::large, {});
  EXPECT_GT(longer.pill(0)->sizeHint().width(), pills.pill(0)->sizeHint().width());
  EXPECT_GT(longer.sizeHint().width(), pills.sizeHint().width());
  // The minimum equals the hint, so a tight layout cannot squeeze a pill below its whole title.
  EXPECT_EQ(longer.minimumSizeHint(), longer.sizeHint());
}

TEST(SegmentedPills, TheChosenPillIsLighterAndBrighter) {
  Picker picker;
  const QImage image = grabAt(picker.pills);
  // Sampled 14 px in and 4 px down, the colour comes from the pill's background rather than its
  // label.
  const QPoint chosenBackground = picker.pills.pill(0)->geometry().topLeft() + QPoint(14, 4);
  const QPoint otherBackground = picker.pills.pill(1)->geometry().topLeft() + QPoint(14, 4);
  const QColor chosen = image.pixelColor(chosenBackground);
  const QColor other = image.pixelColor(otherBackground);
  EXPECT_GT(chosen.lightness(), other.lightness() + 8);
  // The other pill still sits on the faint capsule, not bare night.
  EXPECT_GT(distance(other, Palette::night950), 5);

  // Label ink: the brightest pixel inside each label.
  auto brightest = [&](int index) {
    int best = 0;
    // Inset 12 px across and 6 px down so that only label pixels are scanned.
    const QRect frame = picker.pills.pill(index)->geometry().adjusted(12, 6, -12, -6);
    for (int y = frame.top(); y <= frame.bottom(); ++y)
      for (int x = frame.left(); x <= frame.right(); ++x) best = std::max(best, image.pixelColor(x, y).lightness());
    return best;
  };
  EXPECT_GT(brightest(0), brightest(1) + 25);
}

TEST(SegmentedPills, ATapWritesTheValueAndTheBackgroundSlidesThere) {
  Picker picker;
  SegmentedPills<Tab>& pills = picker.pills;
  // At rest the background covers the chosen pill exactly.
  const QRectF first = pills.backgroundRect();
  EXPECT_EQ(first, QRectF(pills.pill(0)->geometry()));
  EXPECT_TRUE(picker.selectedForAssistance(0));
  EXPECT_FALSE(picker.selectedForAssistance(1));

  picker.tap(1);
  EXPECT_EQ(picker.written, std::vector<Tab>{Tab::duplicates});
  EXPECT_EQ(pills.selection(), Tab::duplicates);
  EXPECT_EQ(pills.chosenIndex(), 1);
  EXPECT_FALSE(picker.selectedForAssistance(0));
  EXPECT_TRUE(picker.selectedForAssistance(1));

  // Part way through the spring the capsule is between the two pills.
  testClock().advance(0.08);
  Animator::instance().tick();
  const QRectF moving = pills.backgroundRect();
  EXPECT_GT(moving.left(), first.left() + 1);
  EXPECT_LT(moving.left(), pills.pill(1)->geometry().left() - 1);
  Animator::instance().finishAll();
  EXPECT_EQ(pills.backgroundRect(), QRectF(pills.pill(1)->geometry()));

  // Tapping the chosen pill writes the same value again; nothing moves.
  picker.tap(1);
  // A repeated tap still calls the callback with the same value.
  EXPECT_EQ(picker.written, (std::vector<Tab>{Tab::duplicates, Tab::duplicates}));
  testClock().advance(0.08);
  Animator::instance().tick();
  // Still at the pill after a tick, so the repeated tap started no slide.
  EXPECT_EQ(pills.backgroundRect(), QRectF(pills.pill(1)->geometry()));
}

TEST(SegmentedPills, AnOutsideChangeMovesTheBackgroundWithoutWriting) {
  Picker picker;
  SegmentedPills<Tab>& pills = picker.pills;
  // A change from outside moves the background but does not call the callback.
  pills.setSelection(Tab::duplicates);
  Animator::instance().finishAll();
  EXPECT_TRUE(picker.written.empty());
  EXPECT_EQ(pills.backgroundRect(), QRectF(pills.pill(1)->geometry()));
  EXPECT_TRUE(picker.selectedForAssistance(1));

  // A value no pill has: none chosen, no background.
  pills.setSelection(Tab::other);
  // -1 means no pill holds the value.
  EXPECT_EQ(pills.chosenIndex(), -1);
  EXPECT_TRUE(pills.backgroundRect().isEmpty());
  EXPECT_FALSE(picker.selectedForAssistance(0));
  EXPECT_FALSE(picker.selectedForAssistance(1));
  const QImage image = grabAt(pills);
  // With none chosen, both pills show the same faint capsule, within 3.
  EXPECT_LT(distance(image.pixelColor(pills.pill(0)->geometry().topLeft() + QPoint(14, 4)),
                     image.pixelColor(pills.pill(1)->geometry().topLeft() + QPoint(14, 4))),
            3);

  // From none, the background appears at once where the value now points.
  pills.setSelection(Tab::large);
  // No finishAll before this check: with nothing to slide from, the background is placed at once.
  EXPECT_EQ(pills.backgroundRect(), QRectF(pills.pill(0)->geometry()));
}

// New counts in the titles: the same pills take them, so the one holding
// the keyboard focus keeps it; they widen to their whole titles and the
// lighter capsule follows the chosen one. The bound value stays.
TEST(SegmentedPills, NewTitlesKeepThePillsAndTheFocus) {
  Picker picker;
  SegmentedPills<Tab>& pills = picker.pills;
  // The pointer is kept to prove setItems retitles this same widget instead of replacing it.
  SegmentedPill* focused = pills.pill(1);
  focused->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(pills.focusWidget(), focused);
  pills.setSelection(Tab::duplicates);
  pills.setItems({{Tab::large, QStringLiteral("Grandes y antiguos (3.456)")},
                  {Tab::duplicates, QStringLiteral("Duplicados (1.200)")}});
  pills.resize(pills.sizeHint());
  Animator::instance().finishAll();
  ASSERT_EQ(pills.count(), 2);
  EXPECT_EQ(pills.pill(1), focused);
  EXPECT_EQ(pills.focusWidget(), focused);
  EXPECT_EQ(focused->text(), QStringLiteral("Duplicados (1.200)"));
  EXPECT_GE(focused->width(), KitText(focused->text(), KitType::label).width() + 24);
  // QRect::right is inclusive, so right() + 1 is the first column past pill 0, plus the 4 px gap.
  EXPECT_EQ(pills.pill(0)->geometry().right() + 1 + 4, focused->geometry().left());
  EXPECT_EQ(pills.selection(), Tab::duplicates);
  EXPECT_EQ(pills.backgroundRect(), QRectF(focused->geometry()));
  EXPECT_TRUE(picker.written.empty());
}

TEST(SegmentedPills, AWiderFrameCentresTheRow) {
  // QString values show the row works for value types other than the enum; the empty callback is
  // never called.
  SegmentedPills<QString> pills({{QStringLiteral("a"), QStringLiteral("Uno")}, {QStringLiteral("b"), QStringLiteral("Dos")}},
                                QStringLiteral("b"), {});
  const QSize hint = pills.sizeHint();
  pills.resize(hint + QSize(100, 20));
  pills.show();
  // 100 px of extra width split evenly gives 50 on each side, then the 4 px inset; 20 px of extra
  // height gives 10 + 4.
  EXPECT_EQ(pills.pill(0)->geometry().left(), 50 + 4);
  EXPECT_EQ(pills.pill(0)->geometry().top(), 10 + 4);
  Animator::instance().finishAll();
  EXPECT_EQ(pills.backgroundRect(), QRectF(pills.pill(1)->geometry()));
}

}  // namespace
}  // namespace sorvel::design
