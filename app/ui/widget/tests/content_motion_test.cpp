// Contents that change in motion, on the kit's manual clock: the tip's
// cross-fade, a label's rolling figure and a tile's eased hover. Part-way a
// grab shows both the old and the new content; once settled it equals a
// still widget showing the new content, and a change that must not move
// shows at once.
#include "ui/widget/content_motion.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "kit/core/kit_clock.h"
#include "kit/core/motion_preference.h"
#include "ui/design/choreography.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/widget/widget_parts.h"

namespace sorvel::widget {
namespace {

namespace WT = kit::WidgetTexts;

// Motion on and a clock that stands until the test moves it.
class ContentMotionTest : public ::testing::Test {
 protected:
  ContentMotionTest() {
    kit::MotionPreference::install(&motion);
    kit::setKitClock(&clock);
  }
  ~ContentMotionTest() override {
    design::Animator::instance().finishAll();
    kit::setKitClock(&before);
    kit::MotionPreference::install(&beforeMotion);
  }
  void advance(double seconds) {
    clock.advance(seconds);
    design::Animator::instance().tick();
  }

  const kit::KitClock& before = kit::kitClock();
  kit::MotionPreference& beforeMotion = kit::MotionPreference::current();
  kit::FixedMotionPreference motion{false};
  kit::ManualKitClock clock{800000000.0, 5000.0};
};

// A grab of a clear window of its own (the tip card and the tile are).
QImage shot(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

WT::Tip tip(const QString& title, const QString& body, kit::Module world) {
  WT::Tip t;
  t.art = world;
  t.world = world;
  t.title = title;
  t.body = body;
  t.action = QStringLiteral("Analizar");
  return t;
}

const WT::Tip calm = tip(QStringLiteral("Todo en orden"), QStringLiteral("Una puesta a punto de vez en cuando."),
                         kit::Module::tuneup);
const WT::Tip hot = tip(QStringLiteral("Tu Mac está caliente"),
                        QStringLiteral("Alguna app está trabajando mucho. Mira cuál es."), kit::Module::speed);

TEST_F(ContentMotionTest, AnotherTipFadesOverTheOldCardAndSettlesAsAStillCard) {
  const QSize size(348, 72);
  TipCard still;
  still.setTip(hot);
  still.resize(size);
  still.show();
  const QImage hotStill = shot(still);

  TipCard card;
  card.setTip(calm);
  card.resize(size);
  card.show();
  const QImage calmStill = shot(card);

  card.setTip(hot);
  ASSERT_TRUE(changing(&card));
  EXPECT_EQ(card.tip(), hot);  // the card holds the new tip at once
  EXPECT_EQ(shot(card), calmStill);  // and sets off from the old picture

  advance(contentFade.duration / 2);
  ASSERT_TRUE(changing(&card));
  const QImage mid = shot(card);
  // Both titles show through each other: the title line is neither the old one nor the new one.
  const QRect title(12 + 40 + 12, 12, 150, 18);
  EXPECT_NE(mid.copy(title), calmStill.copy(title));
  EXPECT_NE(mid.copy(title), hotStill.copy(title));
  int between = 0, outside = 0;
  for (int y = title.top(); y <= title.bottom(); ++y)
    for (int x = title.left(); x <= title.right(); ++x) {
      const int a = qAlpha(calmStill.pixel(x, y)), b = qAlpha(hotStill.pixel(x, y)), m = qAlpha(mid.pixel(x, y));
      if (std::abs(a - b) < 40) continue;
      if (m > std::min(a, b) + 5 && m < std::max(a, b) - 5)
        ++between;
      else
        ++outside;
    }
  EXPECT_GT(between, 10 * std::max(outside, 1));

  advance(contentFade.duration);
  EXPECT_FALSE(changing(&card));
  EXPECT_EQ(card.graphicsEffect(), nullptr);
  EXPECT_EQ(shot(card), hotStill);
}

TEST_F(ContentMotionTest, AChangeShowsAtOnceWhenItMustNotMove) {
  struct Case {
    const char* name;
    bool shown;
    bool reduced;
    bool snapshotRun;
    bool entering;  // another effect is on the widget
    bool moves;
  };
  const Case cases[] = {
      {"shown, with motion", true, false, false, false, true},
      {"hidden", false, false, false, false, false},
      {"reduced motion", true, true, false, false, false},
      {"a snapshot run", true, false, true, false, false},
      {"while its entrance plays", true, false, false, true, false},
  };
  for (const Case& c : cases) {
    motion.set(c.reduced);
    if (c.snapshotRun) qputenv("APP_SNAPSHOT", "/tmp/sorvel-no-snapshot");
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    QLabel* word = design::kitLabel(QStringLiteral("Buena"), design::KitType::title, Qt::white, &host);
    RollingLabel* figure = new RollingLabel(design::KitType::title, Qt::white, figureSpring, &host);
    figure->roll(QStringLiteral("12 %"), 0.12);
    column->addWidget(word);
    column->addWidget(figure);
    if (c.entering) {
      design::staggerIn(word, 3);
      design::staggerIn(figure, 3);
    }
    if (c.shown) host.show();
    if (c.entering) {
      ASSERT_NE(word->graphicsEffect(), nullptr) << c.name;
    }

    fadeChange(word, contentFade, [&] { word->setText(QStringLiteral("Excelente")); });
    figure->roll(QStringLiteral("13 %"), 0.13);
    EXPECT_EQ(word->text(), QStringLiteral("Excelente")) << c.name;
    EXPECT_EQ(figure->text(), QStringLiteral("13 %")) << c.name;
    EXPECT_EQ(changing(word), c.moves) << c.name;
    EXPECT_EQ(changing(figure), c.moves) << c.name;

    // Hiding ends a change under way: nothing moves unseen.
    host.hide();
    EXPECT_FALSE(changing(word)) << c.name;
    EXPECT_FALSE(changing(figure)) << c.name;
    design::Animator::instance().finishAll();
    qunsetenv("APP_SNAPSHOT");
  }
}

TEST_F(ContentMotionTest, AFigureRollsOnlyWhenItsNumberChanged) {
  struct Case {
    const char* name;
    QString text;
    double numeric;
    bool rolls;
  };
  const Case cases[] = {
      {"a higher number", QStringLiteral("58 %"), 0.58, true},
      {"a lower number", QStringLiteral("51 %"), 0.51, true},
      {"the same number written anew", QStringLiteral("55,0 %"), 0.55, false},
      {"the same figure for another number", QStringLiteral("55 %"), 0.551, false},
  };
  for (const Case& c : cases) {
    RollingLabel figure(design::KitType::label, Qt::white, figureSpring);
    figure.roll(QStringLiteral("55 %"), 0.55);
    figure.resize(60, 18);
    figure.show();
    figure.roll(c.text, c.numeric);
    EXPECT_EQ(figure.text(), c.text) << c.name;
    EXPECT_EQ(changing(&figure), c.rolls) << c.name;
    design::Animator::instance().finishAll();
  }
}

// A label drawn inside a clear window, as on the panel (a grab of the label
// alone would fill it with its palette's window colour first).
struct Clear {
  Clear() {
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(100, 40);
  }
  template <class Label>
  Label* hold(Label* label, QSize size) {
    label->setParent(&window);
    label->setGeometry(QRect(QPoint(4, 4), size));
    window.show();
    return label;
  }
  QImage shot(QWidget& label) { return ::sorvel::widget::shot(window).copy(label.geometry()); }
  QWidget window;
};

TEST_F(ContentMotionTest, MidRollTheCommonStartStandsAndTheSettledFigureIsAPlainLabel) {
  const QSize size(60, 18);
  auto plain = [&](const QString& text) {
    Clear clear;
    QLabel* label = clear.hold(design::kitLabel(text, design::KitType::label, Qt::white), size);
    return clear.shot(*label);
  };
  const QImage from = plain(QStringLiteral("55 %")), to = plain(QStringLiteral("58 %"));

  Clear clear;
  auto* figure = new RollingLabel(design::KitType::label, Qt::white, figureSpring);
  figure->roll(QStringLiteral("55 %"), 0.55);
  clear.hold(figure, size);
  EXPECT_EQ(clear.shot(*figure), from);  // at rest it draws as a plain label

  figure->roll(QStringLiteral("58 %"), 0.58);
  EXPECT_EQ(clear.shot(*figure), from);  // the roll sets off from the old figure
  advance(0.12);
  ASSERT_TRUE(changing(figure));
  const QImage mid = clear.shot(*figure);
  const int digit = static_cast<int>(QFontMetricsF(figure->font()).horizontalAdvance(QLatin1Char('5')));
  const QRect head(0, 0, digit - 1, size.height());
  const QRect tail(digit + 1, 0, digit - 1, size.height());
  EXPECT_EQ(mid.copy(head), to.copy(head));
  EXPECT_NE(mid.copy(tail), to.copy(tail));
  EXPECT_NE(mid.copy(tail), from.copy(tail));
  advance(1.0);
  EXPECT_FALSE(changing(figure));
  EXPECT_EQ(clear.shot(*figure), to);
}

TEST_F(ContentMotionTest, AFigureWhereNoneWasRisesIntoPlace) {
  Clear clear;
  auto* figure = clear.hold(new RollingLabel(design::KitType::meta, Qt::white, folderSpring), QSize(64, 16));
  figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const QImage empty = clear.shot(*figure);
  figure->roll(QStringLiteral("61,4 GB"), 61.4e9);
  ASSERT_TRUE(changing(figure));
  EXPECT_EQ(clear.shot(*figure), empty);  // nothing shows yet
  advance(0.1);
  const QImage mid = clear.shot(*figure);
  advance(1.0);
  const QImage rest = clear.shot(*figure);
  // Where the ink lies, from the top: part-way lower than at rest.
  auto inkDepth = [](const QImage& image) {
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        sum += y * qAlpha(image.pixel(x, y));
        weight += qAlpha(image.pixel(x, y));
      }
    return weight > 0 ? sum / weight : -1.0;
  };
  EXPECT_GT(inkDepth(mid), inkDepth(rest) + 1);
  EXPECT_GT(inkDepth(rest), 0);
}

TEST_F(ContentMotionTest, ATileEasesIntoItsHoverLookAndRestsOnTheStillOne) {
  const QSize size(170, WidgetTile::fixedHeight);
  WT::Tile look;
  look.title = QStringLiteral("Memoria");
  look.symbol = QStringLiteral("memorychip");
  look.value = QStringLiteral("50 %");
  look.numeric = 0.5;
  look.detail = QStringLiteral("Presión normal");
  look.opens = kit::WidgetPage::memory;
  WidgetTile tile(look, nullptr);
  tile.resize(size);
  tile.show();
  const QImage rest = shot(tile);
  // The corner of the card, clear of every text and of the icon.
  const QPoint fill(tile.width() / 2, WidgetTile::fixedHeight - 6);

  design::testing::hover(tile, QPointF(40, 40));
  EXPECT_TRUE(tile.hovering());
  EXPECT_EQ(tile.hoverAmount(), 0);
  advance(design::Motion::hover.duration / 2);
  const double midway = tile.hoverAmount();
  EXPECT_GT(midway, 0.1);
  EXPECT_LT(midway, 0.99);
  const QImage mid = shot(tile);
  advance(design::Motion::hover.duration);
  const QImage hovered = shot(tile);
  const int restAlpha = qAlpha(rest.pixel(fill)), midAlpha = qAlpha(mid.pixel(fill)),
            hoverAlpha = qAlpha(hovered.pixel(fill));
  EXPECT_GT(hoverAlpha, restAlpha);
  EXPECT_GT(midAlpha, restAlpha);
  EXPECT_LT(midAlpha, hoverAlpha);

  design::testing::unhover(tile);
  advance(design::Motion::hover.duration);
  EXPECT_EQ(shot(tile), rest);
}

}  // namespace
}  // namespace sorvel::widget
