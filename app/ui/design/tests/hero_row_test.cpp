#include "ui/design/hero_row.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/design/hero_art.h"
#include "ui/design/line_text.h"
#include "ui/design/scrolling.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/design/window_size.h"

namespace sorvel::design {
namespace {

using testing::grabAt;

// The longest line of rule titles in the meta style no wider than `width`.
QString lineOf(int width) {
  const QString titles = QStringLiteral("Caché de npm, Caché de Cargo (Rust), Cachés de Gradle, ");
  QString text;
  for (int i = 0;; ++i) {
    const QString longer = text + titles.at(i % titles.size());
    if (LineText(longer, KitType::meta, Ink::textTertiary).wholeWidth() > width) return text;
    text = longer;
  }
}

// A window that is a hero row: 300 px art beside a column of one line of
// text, which must stay whole or not. The window's width is the row's.
struct OneLineRow {
  OneLineRow(const QString& text, bool keepWhole, Qt::TextElideMode mode = Qt::ElideRight) {
    art = new HeroArt(Art::module(kit::Module::tuneup), WorldPalette::tuneup, HeroArt::Mode::idle, 300, &window);
    auto* column = new QWidget(&window);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    line = new LineText(text, KitType::meta, Ink::textTertiary, mode, column);
    line->keepWhole(keepWhole);
    layout->addWidget(line);
    row = new HeroRow(&window, art, column);
    window.show();
  }
  // The slot's width with the window `width` wide.
  int slotAt(int width) {
    grabAt(window, {width, 400});
    return line->parentWidget()->x() - HeroRow::gap;
  }
  QWidget window;
  HeroArt* art;
  LineText* line;
  HeroRow* row;
};

// A line the column needs whole, in a window that is a hero row. At the
// window's default width and above the art keeps its whole slot, even for a
// line that is then cut; below it the slot narrows just as far as the line
// needs, and no further than the window allows: in proportion to how far it
// has come from the default width toward the minimum, down to the least
// slot there. A line the art could not make whole takes all the room there
// is; one that need not stay whole claims nothing: the art keeps its slot.
TEST(HeroRow, TheArtGivesWayForAWholeLineOnlyBelowTheDefaultWidthAndOnlyAsFarAsTheWindowAllows) {
  const int wide = defaultWindowSize.width();
  // The column's width beside the whole slot at the default width.
  const int column = wide - HeroRow::slot - HeroRow::gap;
  const QString fits = lineOf(column - 20);
  const QString tooLong = lineOf(column + 60);
  const int whole = LineText(fits, KitType::meta, Ink::textTertiary).wholeWidth();
  struct Case {
    const char* name;
    QString text;
    bool keepWhole;
    int width;
    int slot;    // the slot's width
    bool shown;  // the line shows all its text
  };
  for (const Case& c : {
           Case{"default width, a line that fits", fits, true, wide, HeroRow::slot, true},
           Case{"default width, a line cut that narrower art would show", tooLong, true, wide, HeroRow::slot, false},
           Case{"wider", tooLong, true, wide + 400, HeroRow::slot, true},
           Case{"a little narrower, the line still fits", fits, true, wide - 10, HeroRow::slot, true},
           Case{"narrower: the slot gives what the line needs", fits, true, wide - 30, wide - 30 - HeroRow::gap - whole,
                true},
           Case{"much narrower", fits, true, wide - 130, wide - 130 - HeroRow::gap - whole, true},
           // A quarter of the way to the minimum width: a quarter of what the slot may give.
           Case{"a little narrower, a longer line: as far as the window allows", tooLong, true, wide - 50,
                HeroRow::slot - (HeroRow::slot - HeroRow::leastSlot) / 4, false},
           Case{"a line that need not stay whole", fits, false, wide - 130, HeroRow::slot, false},
           Case{"the least slot", fits, true, HeroRow::leastSlot + HeroRow::gap + whole, HeroRow::leastSlot, true},
           Case{"too narrow to make it whole: the line takes all the art gives", fits, true,
                HeroRow::leastSlot + HeroRow::gap + whole - 1, HeroRow::leastSlot, false},
       }) {
    SCOPED_TRACE(c.name);
    OneLineRow row(c.text, c.keepWhole);
    const int slot = row.slotAt(c.width);
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(row.line->shownText() == c.text, c.shown) << row.line->shownText().toStdString();
    // The art keeps its share of the slot.
    EXPECT_NEAR(row.art->artSize(), 300.0 * slot / HeroRow::slot, 0.5);
    // What the art may still give, as the wholeness check reads it.
    EXPECT_EQ(row.row->roomToGive(), slot - HeroRow::narrowestSlot(*row.line));
  }
}

// A window resized from past its default width to its least, 10 px at a
// time, beside a line that must stay whole: one that fits all along, one
// cut at its end even beside the least slot, a path cut in its middle that
// the least slot would show whole, and one that need not stay whole.
// Neither the slot nor the art changes by more than the window's step, so
// the column's lead moves no further; a line that fits stays whole.
TEST(HeroRow, NothingMovesFartherThanTheWindowsStep) {
  const int column = defaultWindowSize.width() - HeroRow::slot - HeroRow::gap;
  const struct {
    const char* name;
    QString text;
    Qt::TextElideMode mode;
    bool keepWhole;
    bool fits;  // shows whole all along
  } cases[] = {
      {"a line that fits", lineOf(column - 10), Qt::ElideRight, true, true},
      {"a line cut at its end", lineOf(column + 120), Qt::ElideRight, true, false},
      {"a path", lineOf(column + 40), Qt::ElideMiddle, true, false},
      {"a line that need not stay whole", lineOf(column + 40), Qt::ElideRight, false, false},
  };
  constexpr int step = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneLineRow row(c.text, c.keepWhole, c.mode);
    int slot = row.slotAt(defaultWindowSize.width() + step);
    double art = row.art->artSize();
    EXPECT_EQ(slot, HeroRow::slot);
    for (int width = defaultWindowSize.width(); width >= minimumWindowSize.width(); width -= step) {
      const int before = slot;
      const double artBefore = art;
      slot = row.slotAt(width);
      art = row.art->artSize();
      EXPECT_LE(std::abs(slot - before), step) << "at " << width;
      EXPECT_LE(std::abs(art - artBefore), step) << "at " << width;
      if (c.fits) {
        EXPECT_EQ(row.line->shownText(), c.text) << "at " << width;
      }
    }
  }
}

// A window narrowed 1 px at a time beside a line cut at its end even beside
// the least slot, which takes all the art gives: each pixel the window
// loses below its default width is one pixel of the slot, never two, down
// to the least slot at the minimum width.
TEST(HeroRow, TheSlotGivesAPixelForEachPixelTheWindowLoses) {
  const int column = defaultWindowSize.width() - HeroRow::slot - HeroRow::gap;
  OneLineRow row(lineOf(column + 240), true);
  int slot = row.slotAt(defaultWindowSize.width());
  EXPECT_EQ(slot, HeroRow::slot);
  for (int width = defaultWindowSize.width() - 1; width >= minimumWindowSize.width(); --width) {
    const int before = slot;
    slot = row.slotAt(width);
    EXPECT_EQ(before - slot, 1) << "from " << width + 1 << " to " << width;
  }
  EXPECT_EQ(slot, HeroRow::leastSlot);
}

// A column as the protection page's: cards scrolled under a header, a card
// holding a row of a mark, a name over words that wrap and a path, and a
// button, in a window at its minimum width and less. The art gives way
// until the name shows whole, and no further: not for the words, which
// wrap, nor for a path longer than all it could give, which stays cut in
// its middle. In a row too narrow for the name, the art gives all it has.
TEST(HeroRow, AWholeLineDeepInAColumnHasTheArtGiveWayAsFarAsItNeeds) {
  const QString name = QStringLiteral("Nextcloud Desktop Sync Client");
  const QString path = QStringLiteral(
      "\"/home/marta/.local/share/.wk/updater\" --silent --interval=3600 --log=/home/marta/.local/share/.wk/log");
  const QString words = QStringLiteral(
      "No está firmado por su desarrollador · Se esconde en una carpeta oculta de tu carpeta personal");
  QWidget page;
  auto* art = new HeroArt(Art::module(kit::Module::protection), WorldPalette::protection, HeroArt::Mode::idle, 300,
                          &page);
  auto* column = new QWidget(&page);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->addWidget(new QLabel(QStringLiteral("2 cosas que revisar"), column));
  QVBoxLayout* cards = nullptr;
  columnLayout->addWidget(cardColumn(column, 12, cards), 1);
  auto* card = new QWidget(cards->parentWidget());
  cards->insertWidget(0, card);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(12);
  auto* mark = new QWidget(card);
  mark->setFixedSize(20, 20);
  row->addWidget(mark, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* nameLine = new LineText(name, KitType::label, Ink::textPrimary, Qt::ElideRight, card);
  texts->addWidget(nameLine);
  auto* wrapping = new QLabel(words, card);
  wrapping->setWordWrap(true);
  texts->addWidget(wrapping);
  auto* pathLine = new LineText(path, KitType::meta, Ink::textTertiary, Qt::ElideMiddle, card);
  texts->addWidget(pathLine);
  row->addLayout(texts, 1);
  row->addSpacing(8);
  auto* button = new QWidget(card);
  button->setFixedSize(60, 20);
  row->addWidget(button, 0, Qt::AlignTop);
  nameLine->keepWhole();
  pathLine->keepWhole();
  auto* hero = new HeroRow(&page, art, column, 560);
  page.show();

  // The name's width, with the card's insets, the mark, the button and the
  // spacing between them.
  const int needed = nameLine->wholeWidth() + 16 + 20 + 12 + 12 + 8 + 60 + 16;
  struct Case {
    const char* name;
    int width;
    bool whole;  // the name shows all its text
    int slot;    // the slot's width; 0: what the column's least leaves
  };
  for (const Case& c : {
           Case{"the column a little short of the name beside the whole slot",
                HeroRow::slot + HeroRow::gap + needed - 40, true, HeroRow::slot - 40},
           Case{"the name whole beside the least slot", HeroRow::leastSlot + HeroRow::gap + needed, true,
                HeroRow::leastSlot},
           Case{"the name cut even beside the least slot: the art gives all it has",
                HeroRow::leastSlot + HeroRow::gap + needed - 1, false, HeroRow::leastSlot},
       }) {
    SCOPED_TRACE(c.name);
    grabAt(page, {c.width, 480});
    const int slot = column->x() - HeroRow::gap;
    EXPECT_EQ(nameLine->shownText() == name, c.whole) << nameLine->shownText().toStdString();
    if (c.whole) {
      EXPECT_EQ(nameLine->width(), nameLine->wholeWidth());  // no wider: the art keeps the rest
    }
    const int least = column->minimumSizeHint().width();
    ASSERT_LT(least, needed);
    EXPECT_EQ(slot, c.slot ? c.slot : c.width - HeroRow::gap - least);
    EXPECT_GT(slot, HeroRow::leastSlot - (c.slot ? 1 : 0));
    EXPECT_EQ(hero->roomToGive(), std::min(slot - HeroRow::narrowestSlot(*nameLine), 560 - column->width()));
    EXPECT_NE(pathLine->shownText(), path);
    EXPECT_NEAR(art->artSize(), 300.0 * slot / HeroRow::slot, 0.5);
    EXPECT_LE(column->geometry().right(), c.width - 1);
  }
}

}  // namespace
}  // namespace sorvel::design
