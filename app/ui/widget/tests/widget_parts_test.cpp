// A tile's figure rolls its digits when the number behind it changes, and
// only then; the cached pictures of surfaces follow what they show; rows
// kept by identity glide to their new places.
#include "ui/widget/widget_parts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <functional>

#include "ui/design/kit_type.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/widget/gauges.h"

namespace sorvel::widget {
namespace {

TEST(FitText, AFigureRollsOnlyWhenItsNumberChangesWhileShownWithMotion) {
  struct Case {
    const char* name;
    bool shown;
    bool reduced;
    double numeric;  // the new number (the figure starts at 12 for 0.12)
    bool rolls;
  };
  const Case cases[] = {
      {"a new number rolls", true, false, 0.13, true},
      {"a lower number rolls too", true, false, 0.11, true},
      {"the same number, written anew, does not", true, false, 0.12, false},
      {"reduced motion does not", true, true, 0.13, false},
      {"a hidden figure does not", false, false, 0.13, false},
  };
  for (const Case& c : cases) {
    design::testing::ReducedMotion motion(c.reduced);
    FitText figure(QStringLiteral("12 %"), design::KitType::title, Qt::white, 0.7);
    // Settle the figure at 0.12 while it is still hidden, so each case starts from the same number
    // and only the second roll can move.
    figure.roll(QStringLiteral("12 %"), 0.12);
    figure.resize(120, 26);
    if (c.shown) figure.show();
    // Every case writes the text "13 %", but the number varies, so the "same number" case shows
    // that rolling follows the number and not the text.
    figure.roll(QStringLiteral("13 %"), c.numeric);
    EXPECT_EQ(figure.rolling(), c.rolls) << c.name;
    EXPECT_EQ(figure.text(), QStringLiteral("13 %")) << c.name;  // read out at once
    // Driving every running animation to its end must leave the figure at rest with full progress,
    // whether or not this case rolled.
    design::Animator::instance().finishAll();
    EXPECT_FALSE(figure.rolling()) << c.name;
    EXPECT_EQ(figure.rollProgress(), 1) << c.name;
  }
}

// Pictures are taken before showing, right after the roll, partway through it, and at its end, and
// then compared band by band.
TEST(FitText, MidwayTheCommonStartStandsWhileTheChangedDigitIsBetweenOldAndNew) {
  design::testing::ReducedMotion motion(false);
  design::testing::ScopedClock clock(0, 50);
  FitText figure(QStringLiteral("18"), design::KitType::title, Qt::white, 0.7);
  figure.roll(QStringLiteral("18"), 18);
  const QSize size(60, 26);
  figure.resize(size);
  auto shot = [&] { return figure.grab().toImage(); };
  // The widget is grabbed before show(), so this is the picture of "18" before any motion.
  const QImage old = shot();
  figure.show();
  figure.roll(QStringLiteral("19"), 19);
  // No tick has run since the roll began, so this picture must still match the old figure.
  const QImage start = shot();
  // Advancing the clock by 0.12 s and ticking once leaves the roll between its start and its end,
  // which the next assertion checks.
  clock.advance(0.12);
  design::Animator::instance().tick();
  ASSERT_TRUE(figure.rolling());
  const QImage mid = shot();
  design::Animator::instance().finishAll();
  const QImage end = shot();
  // The figure's first digit is equal-width and common to both: it stands.
  const double digit = design::KitText(QStringLiteral("1"), design::KitType::title, true).width();
  // The head band stops one pixel short of the first digit's width, so it holds only the shared
  // "1". With a 10 px digit it covers x 0 to 8.
  const QRect head(0, 0, static_cast<int>(digit) - 1, size.height());
  // The tail band starts one pixel past the first digit, so it lies on the digit that changes.
  // With a 10 px digit it covers x 11 to 19.
  const QRect tail(static_cast<int>(digit) + 1, 0, static_cast<int>(digit) - 1, size.height());
  EXPECT_EQ(mid.copy(head), end.copy(head));
  EXPECT_NE(mid.copy(tail), end.copy(tail));
  EXPECT_EQ(start, old);  // the roll sets off from the old figure
  // Together with the line above, this places the changed digit strictly between its old and its
  // new picture.
  EXPECT_NE(mid.copy(tail), start.copy(tail));
  EXPECT_NE(old.copy(tail), end.copy(tail));
}

// A rolling figure and a springing level skip the slivers of their tails,
// yet the screen always ends on the rest picture: the last paint of the
// motion draws its end.
TEST(ContentTails, TheEndOfARollOrASpringIsAlwaysDrawn) {
  design::testing::ReducedMotion motion(false);
  design::testing::ScopedClock clock(0, 50);
  // In each case, make builds the widget under the host, start sets off its motion, drawn reads
  // what a paint would show now, and end gives the value at rest.
  struct Case {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    std::function<void(QWidget*)> start;
    std::function<double(QWidget*)> drawn;  // what a paint now shows
    std::function<double(QWidget*)> end;
  };
  // These casts rely on each case's make having built that very type.
  const auto figure = [](QWidget* w) { return static_cast<FitText*>(w); };
  const auto bar = [](QWidget* w) { return static_cast<LevelBar*>(w); };
  const Case cases[] = {
      {"a figure's roll",
       [](QWidget* host) {
         auto* f = new FitText(QStringLiteral("12 %"), design::KitType::title, Qt::white, 0.7, host);
         f->roll(QStringLiteral("12 %"), 0.12);
         return f;
       },
       [&](QWidget* w) { figure(w)->roll(QStringLiteral("13 %"), 0.13); },
       [&](QWidget* w) { return figure(w)->rollProgress(); }, [](QWidget*) { return 1.0; }},
      {"a level's spring", [](QWidget* host) { return new LevelBar(0.5, Qt::green, 6, host); },
       [&](QWidget* w) { bar(w)->setFraction(0.52); }, [&](QWidget* w) { return bar(w)->drawnWidth(); },
       [&](QWidget* w) { return levelWidth(0.52, 6, bar(w)->gaugeRect().width()); }},
  };
  // Records the drawn value at every paint event that reaches the widget. Returning false lets the
  // paint go on as usual.
  struct Paints : QObject {
    std::function<double()> drawn;
    std::vector<double> seen;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) seen.push_back(drawn());
      return false;
    }
  };
  for (const Case& c : cases) {
    QWidget host;
    host.resize(160, 40);
    QWidget* w = c.make(&host);
    w->setGeometry(0, 0, 160, 26);
    host.show();
    // The paints from first showing are flushed before the filter is installed, so only paints
    // caused by the motion are recorded.
    QCoreApplication::processEvents();
    Paints paints;
    paints.drawn = [&] { return c.drawn(w); };
    w->installEventFilter(&paints);
    c.start(w);
    int ticks = 0;
    // Ticks at 60 per second until the animator is idle, capped at 600 ticks, which is ten seconds
    // of clock time. processEvents delivers the repaints that each tick queued.
    for (; !design::Animator::instance().idle() && ticks < 600; ++ticks) {
      clock.advance(1.0 / 60);
      design::Animator::instance().tick();
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(design::Animator::instance().idle()) << c.name;
    // One more pass delivers any repaint that the final tick queued, so the last recorded value is
    // the end picture.
    QCoreApplication::processEvents();
    ASSERT_FALSE(paints.seen.empty()) << c.name;
    EXPECT_DOUBLE_EQ(paints.seen.back(), c.end(w)) << c.name;
    EXPECT_LT(static_cast<int>(paints.seen.size()), ticks) << c.name;  // the tail's slivers were skipped
  }
}

// Three 20 px bands in a column, one colour per item, kept by identity.
struct Bands {
  // Zero margins and spacing put the three 20 px bands at y 0, 20 and 40 in the 60 px host.
  Bands() {
    host.resize(40, 60);
    column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
  }
  // Each band is matched to an item through its "item" property. The factory builds a band only
  // for an item that no kept band matches, the update step does nothing, and glide is passed
  // through untouched.
  void show(const std::vector<int>& items, std::optional<design::Animation> glide = std::nullopt) {
    shown = keepByIdentity(
        column, std::move(shown), items, items.size(),
        [](const QWidget* band, int item) { return band->property("item").toInt() == item; },
        [&](std::size_t i) {
          auto* band = new QWidget(&host);
          band->setFixedHeight(20);
          band->setAutoFillBackground(true);
          QPalette colours = band->palette();
          // Hue is the item times 100, so items 1, 2 and 3 get hues 100, 200 and 300, which are
          // distinct colours.
          colours.setColor(QPalette::Window, QColor::fromHsv(items[i] * 100, 255, 255));
          band->setPalette(colours);
          band->setProperty("item", items[i]);
          return band;
        },
        [](QWidget*, std::size_t) {}, glide);
  }
  // Every grab is converted to one pixel format, so the image comparisons compare like with like.
  QImage shot() { return host.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

  QWidget host;
  QVBoxLayout* column;
  std::vector<QWidget*> shown;
};

TEST(KeepByIdentity, AMovedRowGlidesFromItsOldPlaceAndRestsWhereAStillListPutsIt) {
  design::testing::ReducedMotion motion(false);
  design::testing::ScopedClock clock(0, 50);

  // A separate column is shown straight away in the final order, without a glide, to give the rest
  // picture that the glide must end on.
  Bands still;
  still.show({3, 1, 2});
  still.host.show();
  still.column->activate();
  const QImage sorted = still.shot();

  Bands bands;
  bands.show({1, 2, 3});
  bands.host.show();
  bands.column->activate();
  const QImage unsorted = bands.shot();
  const std::vector<QWidget*> first = bands.shown;

  bands.show({3, 1, 2}, figureSpring);
  // The same widgets are reordered rather than rebuilt. first[2] was item 3 and now leads.
  ASSERT_EQ(bands.shown, (std::vector<QWidget*>{first[2], first[0], first[1]}));  // the same rows, moved
  // The layout already holds item 3 at the top, while its graphics effect still draws it at its
  // old place.
  EXPECT_EQ(bands.shown[0]->y(), 0);
  for (QWidget* band : bands.shown) EXPECT_NE(band->graphicsEffect(), nullptr);
  EXPECT_EQ(bands.shot(), unsorted);  // drawn where they stood
  clock.advance(0.1);
  design::Animator::instance().tick();
  const QImage mid = bands.shot();
  EXPECT_NE(mid, unsorted);
  EXPECT_NE(mid, sorted);
  // A further second of clock time ends the glide. The effects are then removed and the picture
  // matches the still column.
  clock.advance(1);
  design::Animator::instance().tick();
  for (QWidget* band : bands.shown) EXPECT_EQ(band->graphicsEffect(), nullptr);
  EXPECT_EQ(bands.shot(), sorted);

  // No glide under reduced motion, nor when the list changes length.
  motion.set(true);
  bands.show({1, 2, 3}, figureSpring);
  for (QWidget* band : bands.shown) EXPECT_EQ(band->graphicsEffect(), nullptr);
  motion.set(false);
  // Going from three items to two changes the length, so no band gets an effect even with motion
  // allowed.
  bands.show({2, 1}, figureSpring);
  for (QWidget* band : bands.shown) EXPECT_EQ(band->graphicsEffect(), nullptr);

}

}  // namespace
}  // namespace sorvel::widget
