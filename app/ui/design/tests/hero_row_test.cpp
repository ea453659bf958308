#include "ui/design/hero_row.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/design/hero_art.h"
#include "ui/design/line_text.h"
#include "ui/design/scrolling.h"
#include "ui/design/tests/grab.h"

namespace sorvel::design {
namespace {

using testing::grabAt;

// A column of one line of text beside 300 px art, in rows of several
// widths. Claiming only its least, the column takes what is left beside
// the whole slot and its line is cut while the art could still give way.
// Claiming what its line says, the slot narrows until the line is whole,
// or, when even the least slot leaves too little, down to the least slot,
// and only then is the line cut. A short line leaves the art its slot.
TEST(HeroRow, AColumnClaimingItsWholeRowsHasTheArtGiveWayFirst) {
  const QString longLine = QStringLiteral("Caché de npm, Caché de Cargo (Rust), Cachés de Gradle");
  const QString shortLine = QStringLiteral("Cachés de usuario");
  const int longWidth = LineText(longLine, KitType::meta, Ink::textTertiary).sizeHint().width();
  const int gap = HeroRow::gap;
  struct Case {
    const char* name;
    HeroRow::Claim claim;
    QString text;
    int width;
    bool whole;  // the line shows all its text
    int slot;    // the slot's width; 0: between the least and the whole slot
  };
  for (const Case& c :
       {Case{"least", HeroRow::Claim::least, longLine, HeroRow::slot + gap + longWidth / 2, false, HeroRow::slot},
        Case{"whole, room to give", HeroRow::Claim::whole, longLine, 300 + gap + longWidth, true, 0},
        Case{"whole, no more room", HeroRow::Claim::whole, longLine, HeroRow::leastSlot + gap + longWidth / 2, false,
             HeroRow::leastSlot},
        Case{"whole, short line", HeroRow::Claim::whole, shortLine, HeroRow::slot + gap + longWidth / 2, true,
             HeroRow::slot}}) {
    SCOPED_TRACE(c.name);
    QWidget page;
    auto* art = new HeroArt(Art::module(kit::Module::tuneup), WorldPalette::tuneup, HeroArt::Mode::idle, 300, &page);
    auto* column = new QWidget(&page);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* line = new LineText(c.text, KitType::meta, Ink::textTertiary, Qt::ElideRight, column);
    layout->addWidget(line);
    auto* row = new HeroRow(&page, art, column, 520, Qt::AlignVCenter, c.claim);
    page.show();
    grabAt(page, {c.width, 400});
    const int slot = column->x() - HeroRow::gap;
    EXPECT_EQ(line->shownText() == line->text(), c.whole) << line->shownText().toStdString();
    EXPECT_EQ(slot, HeroRow::slotWidth(c.width, row->columnClaim(c.width)));
    if (c.slot) {
      EXPECT_EQ(slot, c.slot);
    } else {
      EXPECT_GT(slot, HeroRow::leastSlot);
      EXPECT_LT(slot, HeroRow::slot);
      // No wider than the line needs: the art keeps all the rest.
      EXPECT_EQ(column->width(), line->sizeHint().width());
    }
    // The art keeps its share of the slot; the column stays inside the row.
    EXPECT_NEAR(art->artSize(), 300.0 * slot / HeroRow::slot, 0.5);
    EXPECT_LE(column->geometry().right(), c.width - 1);
  }
}

// A column as the protection page's: cards scrolled under a header, a card
// holding a row of a mark, a name over words that wrap and a path, and a
// button. Claiming its lines, the column has the art give way until the
// name shows whole, and no further: not for the words, which wrap, nor for
// a path longer than all the art could give, which stays cut in its middle
// (nor, in a row too narrow for it, for a name the art could not make
// whole).
TEST(HeroRow, AColumnClaimingItsLinesHasTheArtGiveWayOnlyForLinesItCanMakeWhole) {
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
  auto* hero = new HeroRow(&page, art, column, 560, {}, HeroRow::Claim::lines);
  page.show();

  // The name's width and a pixel (for a hint rounded down), with the card's
  // insets, the mark, the button and the spacing between them.
  const int needed = nameLine->sizeHint().width() + 1 + 16 + 20 + 12 + 12 + 8 + 60 + 16;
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
           Case{"the name cut even beside the least slot: the art gives nothing for it",
                HeroRow::leastSlot + HeroRow::gap + needed - 1, false, 0},
       }) {
    SCOPED_TRACE(c.name);
    grabAt(page, {c.width, 480});
    const int slot = column->x() - HeroRow::gap;
    EXPECT_EQ(nameLine->shownText() == name, c.whole) << nameLine->shownText().toStdString();
    if (c.whole) {
      EXPECT_EQ(nameLine->width(), nameLine->sizeHint().width() + 1);  // no wider: the art keeps the rest
    }
    const int least = column->minimumSizeHint().width();
    ASSERT_LT(least, needed);
    EXPECT_EQ(slot, c.slot ? c.slot : c.width - HeroRow::gap - least);
    EXPECT_GT(slot, HeroRow::leastSlot - (c.slot ? 1 : 0));
    EXPECT_EQ(slot, HeroRow::slotWidth(c.width, hero->columnClaim(c.width)));
    EXPECT_NE(pathLine->shownText(), path);
    EXPECT_NEAR(art->artSize(), 300.0 * slot / HeroRow::slot, 0.5);
    EXPECT_LE(column->geometry().right(), c.width - 1);
  }
}

}  // namespace
}  // namespace sorvel::design
