#include <gtest/gtest.h>

#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include "kit/core/byte_format.h"
#include "kit/core/file_reveal.h"
#include "preset_session.h"
#include "ui/clutter/clutter_results.h"
#include "ui/design/file_row.h"
#include "ui/design/kit_type.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::clutter {
namespace {

using design::Animator;
using design::testing::grabAt;
using Kind = kit::LargeFile::Kind;

QStringList rowNames(const design::VirtualColumn* column) {
  QStringList names;
  for (const auto& [index, row] : column->rowsInView()) names << static_cast<design::FileRow*>(row)->file().name;
  return names;
}

TEST(ClutterPage, TheLargeTabShowsChipsRowsAndTheTickedFigure) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(f.session);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  grabAt(page, {900, 640});
  EXPECT_EQ(page.pills()->pill(0)->text(), QStringLiteral("Grandes y antiguos (7)"));
  EXPECT_EQ(page.pills()->pill(1)->text(),
            QStringLiteral("Duplicados (%1)").arg(f.session.duplicates()->groups.size()));
  EXPECT_EQ(page.pills()->chosenIndex(), 0);
  EXPECT_EQ(page.figure()->bytes(), f.session.selectedBytes());

  auto* list = qobject_cast<LargeList*>(page.list());
  ASSERT_TRUE(list);
  QStringList chips;
  for (const Chip* chip : list->chips()) chips << chip->text();
  // Only the kinds found, in the kinds' order.
  EXPECT_EQ(chips, (QStringList{"Todos", "Vídeos", "Audio", "Comprimidos", "Imágenes de disco", "Instaladores"}));
  EXPECT_TRUE(list->chips()[0]->active());
  ASSERT_FALSE(list->column()->rowsInView().empty());
  auto* first = static_cast<design::FileRow*>(list->column()->rowsInView().front().second);
  EXPECT_EQ(first->file().name, QStringLiteral("Windows 11.utm"));
  EXPECT_EQ(first->file().meta, QStringLiteral("Sin abrir desde hace 2 años"));
  // The third file is ticked by the preset.
  auto* third = static_cast<design::FileRow*>(list->column()->rowsInView()[2].second);
  EXPECT_TRUE(third->checkbox()->isChecked());

  // A kind chip filters the rows; ticking a row moves the figure.
  QTest::mouseClick(list->chips()[3], Qt::LeftButton);
  EXPECT_EQ(f.session.kindFilter(), Kind::archive);
  EXPECT_EQ(rowNames(list->column()), (QStringList{"Xcode_16.4.xip", "Copia fotos 2019.zip"}));
  EXPECT_TRUE(list->chips()[3]->active());
  EXPECT_FALSE(list->chips()[0]->active());
  const std::uint64_t before = f.session.selectedBytes();
  auto* copy = static_cast<design::FileRow*>(list->column()->rowsInView()[1].second);
  QTest::mouseClick(copy->checkbox(), Qt::LeftButton);
  EXPECT_EQ(page.figure()->bytes(), before + copy->file().bytes);

  // The switch hides what was used within the year; nothing left says so.
  QTest::mouseClick(list->chips()[1], Qt::LeftButton);  // videos: the wedding film, used 365 days and 200 s ago
  QTest::mouseClick(list->oldSwitch(), Qt::LeftButton);
  EXPECT_TRUE(f.session.onlyOld());
  EXPECT_EQ(rowNames(list->column()), QStringList{"Boda Lucía y Pablo 4K.mov"});
  QTest::mouseClick(list->chips()[2], Qt::LeftButton);  // audio, used three months ago
  EXPECT_TRUE(list->showsEmptyText());
  EXPECT_EQ(list->emptyText()->text(), QStringLiteral("Ningún archivo coincide con el filtro."));
}

// Past its last chip the chip strip shows the page under it, not a box of
// its own.
// The header is aligned on its first text baseline: the pills' titles
// stand on the figure's baseline, as the cloud page's total does.
TEST(ClutterPage, ThePillsStandOnTheFiguresBaseline) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(f.session);
  page.setAttribute(Qt::WA_TranslucentBackground);
  grabAt(page, {900, 640});
  const design::KitText number(QStringLiteral("0"), design::KitType::number);
  const design::KitText title(QStringLiteral("0"), design::KitType::label);
  const double figureBaseline = page.figure()->mapTo(&page, QPoint()).y() + number.ascent();
  const design::SegmentedPill* pill = page.pills()->pill(0);
  const double pillBaseline =
      pill->mapTo(&page, QPoint()).y() + (pill->height() - title.height()) / 2 + title.ascent();
  EXPECT_NEAR(pillBaseline, figureBaseline, 1.0);
}

TEST(ClutterPage, TheChipStripLetsThePageShowThrough) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(f.session);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  const QImage shot = grabAt(page, {900, 640});
  auto* list = qobject_cast<LargeList*>(page.list());
  ASSERT_TRUE(list);
  auto* strip = list->findChild<QScrollArea*>();
  ASSERT_TRUE(strip);
  const QRect box(strip->mapTo(&page, QPoint(0, 0)), strip->size());
  const QPoint inside(box.right() - 4, box.center().y());  // past the switch
  const QPoint above(inside.x(), box.top() - 4);
  EXPECT_LT(design::testing::distance(shot.pixelColor(inside), shot.pixelColor(above)), 6)
      << shot.pixelColor(inside).name().toStdString() << " against " << shot.pixelColor(above).name().toStdString();
}

// At the window's least width the chips outrun their strip and the switch
// at its end is out of sight. A mouse's wheel over the strip, plain or with
// Shift, scrolls it notch by notch on to its end, where the switch shows
// whole, as a touchpad's swipe does; turned on there, the strip leaves the
// turn to the page (it does not take it); turned back, it returns to its
// start.
TEST(ClutterPage, TheWheelScrollsTheChipStripToItsSwitch) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(f.session);
  grabAt(page, {684, 404});
  auto* list = qobject_cast<LargeList*>(page.list());
  ASSERT_TRUE(list);
  auto* strip = list->findChild<QScrollArea*>();
  ASSERT_TRUE(strip);
  QScrollBar* bar = strip->horizontalScrollBar();
  const QWidget* toggle = list->oldSwitch();
  const auto switchShown = [&] {
    const QRect box(toggle->mapTo(strip->viewport(), QPoint()), toggle->size());
    return strip->viewport()->rect().contains(box);
  };
  // A turn over the middle of the strip, as the window hands it on from
  // the chip under the pointer, `notches` towards the end (a mouse's wheel
  // turned down, a touchpad swiped right); whether the strip took it.
  struct Way {
    const char* name;
    QPoint notch;  // one notch towards the start
    Qt::KeyboardModifiers modifiers;
  };
  const auto turn = [&](const Way& way, int notches) {
    const QPointF at(strip->viewport()->width() / 2.0, strip->viewport()->height() / 2.0);
    QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), -notches * way.notch, Qt::NoButton,
                      way.modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    return wheel.isAccepted();
  };
  ASSERT_GT(bar->maximum(), 0);
  ASSERT_FALSE(switchShown());
  for (const Way& way : {Way{"wheel", {0, 120}, {}}, Way{"shift and wheel", {0, 120}, Qt::ShiftModifier},
                         Way{"swipe", {120, 0}, {}}}) {
    SCOPED_TRACE(way.name);
    bar->setValue(0);
    int notches = 0;
    while (bar->value() < bar->maximum() && notches < 40) {
      const int before = bar->value();
      EXPECT_TRUE(turn(way, 1));
      ++notches;
      ASSERT_GT(bar->value(), before);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(switchShown());
    EXPECT_GT(notches, 1);  // by steps, not a whole strip at once
    EXPECT_FALSE(turn(way, 1));
    EXPECT_EQ(bar->value(), bar->maximum());
    for (int i = 0; i < notches; ++i) EXPECT_TRUE(turn(way, -1));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(turn(way, -1));
  }
}

// A file shower that can or cannot show a file.
struct Shower : kit::FileRevealer {
  bool can = true;
  void reveal(const QString&) override {}
  bool canReveal() override { return can; }
};

// The glass shows only over its row, and only where a file can be shown at
// all (a file manager on the bus, or xdg-open).
TEST(ClutterPage, TheRevealGlassShowsOnlyOverItsRow) {
  Shower shower;
  kit::FileRevealer::install(&shower);
  const auto restore = qScopeGuard([] { kit::FileRevealer::install(nullptr); });
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(f.session);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  grabAt(page, {900, 640});
  auto* list = qobject_cast<LargeList*>(page.list());
  auto* row = static_cast<design::FileRow*>(list->column()->rowsInView().front().second);
  auto inkOfGlass = [&] {
    const QImage image = grabAt(page);
    const QRect glass(row->revealButton()->mapTo(&page, QPoint(0, 0)), row->revealButton()->size());
    int best = 0;
    for (int y = glass.top(); y <= glass.bottom(); ++y)
      for (int x = glass.left(); x <= glass.right(); ++x) best = std::max(best, image.pixelColor(x, y).lightness());
    return best;
  };
  const int resting = inkOfGlass();
  design::testing::hover(*row, {10, 10});
  EXPECT_TRUE(row->hovering());
  EXPECT_GT(inkOfGlass(), resting + 40);
  EXPECT_EQ(row->revealButton()->toolTip(), QStringLiteral("Mostrar en Finder"));

  // Nowhere to show it: no glass drawn, nothing there to click.
  shower.can = false;
  design::testing::unhover(*row);
  design::testing::hover(*row, {10, 10});
  EXPECT_TRUE(row->hovering());
  EXPECT_LT(inkOfGlass(), resting + 20);  // the hovered row's fill alone
  EXPECT_FALSE(row->revealButton()->isVisible());
}

// The magnifier comes and goes with its row's eased hover: part-way in and
// part-way out it is drawn fainter than over a hovered row, and it is gone
// once the pointer has left. With less motion it shows and goes at once.
TEST(ClutterPage, TheRevealGlassFollowsItsRowsEasedHover) {
  Shower shower;
  kit::FileRevealer::install(&shower);
  const auto restore = qScopeGuard([] { kit::FileRevealer::install(nullptr); });
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "less motion" : "motion");
    design::testing::ReducedMotion preference(reduce);
    testing::PresetSession f;
    f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
    ClutterResults page(f.session);
    page.setAttribute(Qt::WA_TranslucentBackground);
    grabAt(page, {900, 640});
    auto* list = qobject_cast<LargeList*>(page.list());
    auto* row = static_cast<design::FileRow*>(list->column()->rowsInView().front().second);
    // The glass's brightest pixel, as drawn now.
    const auto glass = [&] {
      const QImage image = design::testing::grabPartWay(page);
      const QRect area(row->revealButton()->mapTo(&page, QPoint(0, 0)), row->revealButton()->size());
      int best = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, image.pixelColor(x, y).lightness());
      return best;
    };
    const int resting = glass();

    design::testing::hover(*row, {10, 10});
    design::testing::advance(0.05);
    const int coming = glass();
    const double shownComing = row->revealButton()->shown();
    design::testing::advance(1);
    const int hovered = glass();
    EXPECT_GT(hovered, resting + 40);
    design::testing::unhover(*row);
    design::testing::advance(0.05);
    const int going = glass();
    if (reduce) {
      EXPECT_EQ(shownComing, 1);
      EXPECT_EQ(coming, hovered);
      EXPECT_EQ(going, resting);
    } else {
      EXPECT_GT(shownComing, 0.1);
      EXPECT_LT(shownComing, 0.9);
      for (const int partWay : {coming, going}) {
        EXPECT_GT(partWay, resting + 5);
        EXPECT_LT(partWay, hovered - 5);
      }
    }
    design::testing::advance(1);
    EXPECT_EQ(glass(), resting);
    EXPECT_EQ(row->revealButton()->shown(), 0);
  }
}

TEST(ClutterPage, TheDuplicatesTabShowsEachGroupWithItsKeptCopy) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(f.session);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  grabAt(page, {900, 800});
  QTest::mouseClick(page.pills()->pill(1), Qt::LeftButton);
  EXPECT_EQ(f.session.tab(), kit::ClutterTab::duplicates);
  auto* list = qobject_cast<DuplicateList*>(page.list());
  ASSERT_TRUE(list);
  grabAt(page, {900, 800});
  const auto cards = list->column()->rowsInView();
  ASSERT_FALSE(cards.empty());
  const kit::DupGroup& first = f.session.duplicates()->groups.front();
  auto* card = static_cast<GroupCard*>(cards.front().second);
  EXPECT_EQ(card->height(), GroupCard::heightFor(first));
  EXPECT_EQ(card->caption(), QStringLiteral("%1 copias de %2 · %3 recuperables")
                                 .arg(first.files.size())
                                 .arg(kit::ByteFormat::string(first.bytes), kit::ByteFormat::string(first.wasted)));
  const QImage image = grabAt(*card);
  for (std::size_t i = 0; i < first.files.size(); ++i) {
    EXPECT_EQ(card->checkboxes()[i]->isChecked(), !first.files[i].keep) << i;
    const QRectF badge = card->badgeRect(int(i));
    EXPECT_EQ(!badge.isEmpty(), first.files[i].keep) << i;
    if (badge.isEmpty()) continue;
    // The badge's tinted capsule: greener than the card around it.
    const QColor fill = image.pixelColor(badge.toRect().topLeft() + QPoint(3, int(badge.height() / 2)));
    EXPECT_GT(fill.green(), fill.red() + 10) << i;
  }
  // A copy's tick goes to the session.
  QTest::mouseClick(card->checkboxes()[0], Qt::LeftButton);
  EXPECT_EQ(f.session.selection().contains(first.files[0].path), first.files[0].keep);
}

TEST(ClutterPage, EmptyListsSayWhy) {
  testing::PresetSession f;
  f.session.setLarge(kit::LargeFilesReport{});
  f.session.setDuplicates(kit::DuplicatesReport{});
  f.session.setPhase(kit::ClutterPhaseKind::ready);
  ClutterResults page(f.session);
  page.setAttribute(Qt::WA_TranslucentBackground);  // the page draws on its module's canvas
  grabAt(page, {900, 640});
  EXPECT_EQ(page.pills()->pill(0)->text(), QStringLiteral("Grandes y antiguos (0)"));
  EXPECT_EQ(page.pills()->pill(1)->text(), QStringLiteral("Duplicados (0)"));
  auto* list = qobject_cast<LargeList*>(page.list());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->chips().size(), 1u);
  EXPECT_FALSE(list->oldSwitch()->isHidden());
  EXPECT_TRUE(list->showsEmptyText());
  EXPECT_EQ(list->emptyText()->text(), QStringLiteral("No hay archivos de más de 50 MB fuera de las carpetas del sistema."));
  f.session.setTab(kit::ClutterTab::duplicates);
  EXPECT_EQ(page.pills()->chosenIndex(), 1);  // the pills follow the session
  auto* copies = qobject_cast<DuplicateList*>(page.list());
  ASSERT_TRUE(copies);
  EXPECT_TRUE(copies->showsEmptyText());
  EXPECT_EQ(copies->emptyText()->text(), QStringLiteral("No hay archivos repetidos de más de 1 MB en tus carpetas."));
}

// A tab change: the old list sinks away over the new one rising in, then
// goes; the new list's rows are at rest once the motion ends.
TEST(ClutterPage, ATabChangeTradesTheListsInPlace) {
  testing::PresetSession f;
  f.session.setLarge(kit::LargeFilesReport{});
  f.session.setDuplicates(kit::DuplicatesReport{});
  f.session.setPhase(kit::ClutterPhaseKind::ready);
  ClutterResults page(f.session);
  grabAt(page, {900, 640});
  QPointer<QWidget> large = page.list();
  const QRect place = large->geometry();
  f.session.setTab(kit::ClutterTab::duplicates);
  ASSERT_TRUE(large);
  EXPECT_NE(page.list(), large.data());
  EXPECT_EQ(large->geometry(), place);  // sinking from where it was
  EXPECT_NE(large->graphicsEffect(), nullptr);
  EXPECT_NE(page.list()->graphicsEffect(), nullptr);
  Animator::instance().finishAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(large);
  EXPECT_EQ(page.list()->graphicsEffect(), nullptr);
  grabAt(page);
  EXPECT_EQ(page.list()->geometry(), place);
}

TEST(ClutterPage, AFileWithoutDatesShowsItsPath) {
  kit::LargeFile file;
  file.path = QStringLiteral("/home/ana/<b>raro</b>.bin");
  file.name = QStringLiteral("<b>raro</b>.bin");
  EXPECT_EQ(LargeList::metaText(file), file.path);
}

}  // namespace
}  // namespace sorvel::clutter
