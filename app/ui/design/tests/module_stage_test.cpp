#include "ui/design/module_stage.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <functional>
#include <optional>

#include "ui/design/choreography.h"
#include "ui/design/notice_line.h"
#include "ui/design/stage_words.h"
#include "ui/design/tests/art.h"
#include "ui/design/tests/frames.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/design/window_size.h"

namespace sorvel::design {
namespace {

using testing::advance;
using testing::distance;
using testing::grabAt;
using testing::grabPartWay;
using testing::ReducedMotion;

// A long notice is shown whole: it wraps within 420 px in the intro and
// within the words column in the done words, its rectangle tall enough for
// its lines and inside the stage.
TEST(ModuleStage, ALongNoticeWrapsWithinItsColumnAndShowsWhole) {
  const QString failure = QStringLiteral(
      "No se pudo analizar: permiso denegado al leer /home/marta/.local/share/Trash/files/proyecto-antiguo/fotos");
  const QString cloud = QStringLiteral(
      "3 elementos no se pudieron mover a la Papelera porque la carpeta de la nube estaba sincronizándose en "
      "ese momento.");
  struct Case {
    const char* name;
    int stageWidth;
    kit::StagePhase phase;
    std::function<QWidget*()> words;
    int widest;
  };
  const std::vector<Case> cases = {
      {"intro", 1100, kit::StagePhase::failed, [&] { return new IntroWords(kit::Module::tuneup, failure); }, 420},
      {"done", 820, kit::StagePhase::done,
       [&] { return new ModuleDoneWords(5'000'000, QStringLiteral("2 elementos menos"), 3, cloud); }, 820 - 468},
  };
  for (const Case& c : cases) {
    ModuleStage stage(kit::Module::tuneup, c.phase, c.words());
    grabAt(stage, QSize(c.stageWidth, 700));
    const auto* notice = stage.findChild<NoticeLine*>();
    ASSERT_TRUE(notice) << c.name;
    const QRect box(notice->mapTo(&stage, QPoint(0, 0)), notice->size());
    EXPECT_LE(box.width(), c.widest) << c.name;
    EXPECT_TRUE(stage.rect().contains(box)) << c.name;
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << c.name;
    const QStringList lines = notice->shownLines();
    EXPECT_GE(lines.size(), 2) << c.name;
    EXPECT_TRUE(lines.join(QString()).remove(QLatin1Char(' ')) == QString(notice->text()).remove(QLatin1Char(' ')))
        << c.name << ": " << lines.join(QLatin1Char('|')).toStdString();
  }
}

// Every module's intro words stand at one place, beside art of one size,
// whatever the length of its own title and features: on the page of a
// window at its least size (684 wide) as at its default (884), and no
// feature row is cut short. At the default size the art has its whole slot.
TEST(ModuleStage, IntroWordsStandAtOnePlaceOnEveryPage) {
  for (const QSize page : {QSize(684, 404), QSize(884, 524)}) {
    SCOPED_TRACE(page.width());
    std::optional<int> left;
    std::optional<double> size;
    for (const kit::Module module : kit::modules::allCases) {
      if (module == kit::Module::tools || module == kit::Module::activity) continue;
      SCOPED_TRACE(kit::modules::rawValue(module).toStdString());
      ModuleStage stage(module, kit::StagePhase::idle, new IntroWords(module, std::nullopt));
      grabAt(stage, page);
      const auto* title = stage.findChild<QLabel*>(QStringLiteral("intro-title"));
      ASSERT_TRUE(title);
      const int x = title->mapTo(&stage, QPoint()).x();
      if (!left) left = x, size = stage.shownArtSize();
      EXPECT_EQ(x, *left);
      EXPECT_EQ(stage.shownArtSize(), *size);
      for (const QLabel* label : stage.words()->findChildren<QLabel*>()) {
        if (label->wordWrap()) continue;
        const QRect box(label->mapTo(&stage, QPoint()), label->size());
        EXPECT_TRUE(stage.rect().contains(box)) << label->text().toStdString();
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
      }
    }
    if (page.width() == 884) {
      EXPECT_EQ(left, 420 + 48);
      EXPECT_EQ(size, 340);
    }
  }
}

// A busy stage's status reads whole whenever it fits in 420 px, whatever
// the first status was: each later text, longer or shorter, is cut in its
// middle only past 420 px, on a line centred under the title.
TEST(ModuleStage, EveryStatusReadsWholeUpTo420Px) {
  const QFontMetricsF metrics(kitFont(KitType::body));
  const QString longest = QStringLiteral("/home/marta/Proyectos/") + QString(60, QLatin1Char('a')) +
                          QStringLiteral("/informe-final.log");
  auto* words = new ProgressWords(WorldPalette::protection, QStringLiteral("Analizando…"), QStringLiteral("Un momento"),
                                  std::nullopt, std::nullopt);
  ModuleStage stage(kit::Module::protection, kit::StagePhase::busy, words);
  stage.show();
  grabAt(stage, QSize(760, 560));
  const QStringList statuses{
      QStringLiteral("Revisando lo que se abre al iniciar sesión…"),
      QStringLiteral("Comparando 224 duplicados posibles copias"),
      QStringLiteral("Un momento"),
      longest,
      QStringLiteral("102.125 elementos revisados"),
  };
  for (const QString& status : statuses) {
    words->setStatus(status);
    grabAt(stage);
    const QRect line = words->statusGeometry();
    EXPECT_EQ(line.width(), 420) << status.toStdString();
    EXPECT_NEAR(words->mapTo(&stage, line.center()).x(), 380, 1) << status.toStdString();
    if (metrics.horizontalAdvance(status) <= 420) {
      EXPECT_EQ(words->shownStatus(), status);
    } else {
      const QString shown = words->shownStatus();
      EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/marta/"))) << shown.toStdString();
      EXPECT_TRUE(shown.endsWith(QStringLiteral("informe-final.log"))) << shown.toStdString();
      EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
      EXPECT_LE(metrics.horizontalAdvance(shown), 420);
    }
  }
}

TEST(ModuleStage, BusyStacksSmallArtAboveOtherwiseLargeArtBeside) {
  ModuleStage stage(kit::Module::cleanup, kit::StagePhase::busy,
                    new ProgressWords(WorldPalette::cleanup, QStringLiteral("Analizando"), QStringLiteral("…"), 0.2,
                                      std::nullopt));
  grabAt(stage, QSize(1000, 700));
  const QRect art = stage.art()->geometry(), words = stage.words()->geometry();
  EXPECT_EQ(stage.art()->mode(), HeroArt::Mode::busy);
  EXPECT_EQ(stage.art()->artSize(), 200);
  EXPECT_NEAR(art.center().x(), 500, 1);
  // The 200 px art's slot ends 24 px above the words.
  EXPECT_NEAR(art.center().y() + 100 + 24, words.top(), 1);
  EXPECT_EQ(words.width(), 1000);

  stage.setPhase(kit::StagePhase::results, new IntroWords(kit::Module::cleanup, std::nullopt));
  grabAt(stage);
  const QRect art2 = stage.art()->geometry(), words2 = stage.words()->geometry();
  EXPECT_EQ(stage.art()->mode(), HeroArt::Mode::idle);
  EXPECT_EQ(stage.art()->artSize(), 340);
  EXPECT_NEAR(art2.center().x(), 210, 1);
  EXPECT_NEAR(art2.center().y(), 350, 1);
  EXPECT_EQ(words2.left(), 420 + 48);
  EXPECT_EQ(words2.right(), 999);
  EXPECT_NEAR(words2.center().y(), 350, 1);

  stage.setPhase(kit::StagePhase::failed, new IntroWords(kit::Module::cleanup, QStringLiteral("Falló")));
  EXPECT_EQ(stage.art()->mode(), HeroArt::Mode::idle);
  stage.setPhase(kit::StagePhase::done, new ModuleDoneWords(1, QStringLiteral("x"), 0, std::nullopt));
  EXPECT_EQ(stage.art()->mode(), HeroArt::Mode::done);
}

// A phase change keeps the stage and its one art, which glides from its
// place in the old arrangement to its place in the new one, resizing on
// the way, while only the words are swapped. Part-way the art stands
// between the two places at a size between the two; settled, the stage is
// drawn exactly as one made in the new phase. Under reduced motion the way
// is a 0.15 s ease-in-out, so half the time is half the way.
TEST(ModuleStage, TheArtGlidesBetweenArrangementsAndSettlesAsAStillStage) {
  using P = kit::StagePhase;
  const auto wordsFor = [](P phase) -> QWidget* {
    if (phase == P::busy)
      return new ProgressWords(WorldPalette::cleanup, QStringLiteral("Analizando…"), QStringLiteral("Cachés"), 0.3,
                               std::nullopt);
    return new IntroWords(kit::Module::cleanup, std::nullopt);
  };
  struct Case {
    const char* name;
    P from, to;
    bool reduce;
    double partWay;  // seconds into the glide
  };
  for (const Case& c : {Case{"a scan starts", P::idle, P::busy, false, 0.12},
                        Case{"a scan is stopped", P::busy, P::idle, false, 0.12},
                        Case{"less motion", P::idle, P::busy, true, 0.075}}) {
    SCOPED_TRACE(c.name);
    ReducedMotion motion(c.reduce);
    const QSize size(1000, 700);
    ModuleStage still(kit::Module::cleanup, c.to, wordsFor(c.to));
    ModuleStage stage(kit::Module::cleanup, c.from, wordsFor(c.from));
    for (ModuleStage* s : {&still, &stage}) {
      s->resize(size);
      s->show();
      grabAt(*s);
    }
    HeroArt* art = stage.art();
    const QWidget* words = stage.words();
    const QPointF from = stage.artCentre(), to = still.artCentre();
    const double fromSize = stage.shownArtSize(), toSize = still.shownArtSize();
    ASSERT_NE(from, to);
    const QImage before = grabPartWay(stage);

    stage.setPhase(c.to, wordsFor(c.to));
    ASSERT_TRUE(stage.gliding());
    EXPECT_EQ(stage.artCentre(), from);  // it sets off from where it stood
    EXPECT_EQ(stage.shownArtSize(), fromSize);
    advance(c.partWay);
    ASSERT_TRUE(stage.gliding());
    const QPointF at = stage.artCentre();
    const double share = (at.y() - from.y()) / (to.y() - from.y());
    EXPECT_GT(share, 0.05);
    EXPECT_LT(share, 0.95);
    // On the straight way between the two places, at the size reached as far.
    EXPECT_NEAR(at.x(), from.x() + share * (to.x() - from.x()), 0.5);
    EXPECT_NEAR(stage.shownArtSize(), fromSize + share * (toSize - fromSize), 0.5);
    if (c.reduce) {
      EXPECT_NEAR(share, 0.5, 1e-6);
    }
    EXPECT_NEAR(QRectF(art->geometry()).center().x(), at.x(), 1);
    EXPECT_NEAR(QRectF(art->geometry()).center().y(), at.y(), 1);
    EXPECT_EQ(stage.art(), art);  // the same art: it never leaves and comes back
    EXPECT_NE(stage.words(), words);
    const QImage partWay = grabPartWay(stage);
    EXPECT_NE(partWay, before);
    EXPECT_NE(partWay, grabPartWay(still));
    // New words for the same phase (a bar that appears) leave the art on its way.
    stage.setPhase(c.to, wordsFor(c.to));
    EXPECT_TRUE(stage.gliding());
    EXPECT_EQ(stage.artCentre(), at);

    advance(c.reduce ? 0.075 : 3);
    EXPECT_FALSE(stage.gliding());
    EXPECT_EQ(stage.artCentre(), to);
    EXPECT_EQ(stage.shownArtSize(), toSize);
    EXPECT_EQ(art->geometry(), still.art()->geometry());
    EXPECT_EQ(art->graphicsEffect(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(grabAt(stage) == grabAt(still));
  }
}

// Without its picture the art is the prism, drawn where the picture would
// be through a whole job: in the intro, on its glide to the busy stage and
// after it (where it came back at its own size over "Revisando…" once the
// glide was over), and on its way to the done words; at rest, never over
// the words. At the page's size in the default window and in the least one.
TEST(ModuleStage, WithoutItsPictureTheArtStaysInItsSquareAndOffTheWords) {
  testing::ArtFolder empty;
  testing::ActiveWindow active(true);
  const kit::Module module = kit::Module::protection;
  const WorldColors& w = world(module);
  for (const QSize size : {QSize(884, 524), QSize(684, 404)}) {
    SCOPED_TRACE(size.width());
    ModuleStage stage(module, kit::StagePhase::idle, new IntroWords(module, std::nullopt));
    stage.show();
    grabAt(stage, size);
    testing::ArtworkInk ink(w);
    int frames = 0;
    const auto check = [&](const char* when) {
      ++frames;
      HeroArt& art = *stage.art();
      const QRect drawn = ink.of(art).translated(art.pos());
      const QRect square = testing::artSquare(stage.artCentre(), art.artSize(), art.shownScale(), art.clockTime(),
                                              art.mode() == HeroArt::Mode::busy);
      EXPECT_TRUE(square.contains(drawn)) << when << " frame " << frames << ": drawn " << testing::rectText(drawn)
                                          << " outside " << testing::rectText(square);
      // On its way it crosses where the new words fade in, as a picture does.
      if (stage.gliding()) return;
      for (const QWidget* part : stage.words()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect text(part->mapTo(&stage, QPoint(0, 0)), part->size());
        EXPECT_FALSE(part->isVisible() && drawn.intersects(text))
            << when << " frame " << frames << ": drawn " << testing::rectText(drawn) << " over "
            << part->metaObject()->className() << " at " << testing::rectText(text);
      }
    };
    check("intro");
    stage.setPhase(kit::StagePhase::busy,
                   new ProgressWords(w, QStringLiteral("Revisando…"),
                                     QStringLiteral("Comprobando la firma de tus apps…"), std::nullopt, std::nullopt));
    // Every fourth frame of the glide and a while after it.
    for (int frame = 0; frame < 100; ++frame) {
      if (frame % 4 == 0) check("busy");
      advance(testing::frameSeconds);
    }
    EXPECT_FALSE(stage.gliding());
    stage.setPhase(kit::StagePhase::done, new ModuleDoneWords(1'200'000, QStringLiteral("Listo."), 0, std::nullopt));
    for (int frame = 0; frame < 80; ++frame) {
      if (frame % 4 == 0) check("done");
      advance(testing::frameSeconds);
    }
    check("done, at rest");
  }
}

// A stage that leaves while its art is still on its way and its words are
// still coming in (a short job, whose results come before the glide is
// over) is drawn whole in its first frame of leaving, just as in the frame
// before: what moved by an effect of its own inside the leaving stage was
// cut off at a line down the middle of the art, and the status line was
// gone. With the artwork's pictures, as without them.
TEST(ModuleStage, AStageLeavingOnItsGlideIsDrawnWhole) {
  // Where a page holds it in the window at its default size.
  QWidget window;
  window.resize(defaultWindowSize);
  auto* stage = new ModuleStage(kit::Module::automation, kit::StagePhase::idle,
                                new IntroWords(kit::Module::automation, std::nullopt), &window);
  stage->setGeometry(264, 48, 884, 524);
  window.show();
  grabAt(window);
  stage->setPhase(kit::StagePhase::busy,
                  new ProgressWords(world(kit::Module::automation), QStringLiteral("Reconociendo…"),
                                    QStringLiteral("Reconociendo tu Mac…"), std::nullopt, std::nullopt));
  advance(0.3);
  testing::letPaint();
  ASSERT_TRUE(stage->gliding());
  const auto composed = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
  const QImage before = composed();
  phaseOut(stage, [] {});
  testing::letPaint();
  const QImage leaving = composed();
  ASSERT_EQ(leaving.size(), before.size());
  // Drawn from a picture of the stage, its translucent parts may come out a
  // level or two off.
  int changed = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) changed += distance(leaving.pixelColor(x, y), before.pixelColor(x, y)) > 4;
  EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace sorvel::design
